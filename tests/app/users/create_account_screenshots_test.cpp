// Pictures of the wizard's screens in English and Arabic, for a person to
// look at (screenshots/ in the source tree). They assert only that the
// pictures were written.

#include <app/ui/navigator.h>
#include <app/ui/controls_buttons.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>
#include <app/users/create_account_pages.h>
#include <app/users/create_account_widgets.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace users;

class WizardScreens : public test_support::DataTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    nav_ = std::make_unique<ui::Navigator>();
    nav_->resize(1280, 760);
    nav_->show();
  }
  void TearDown() override {
    nav_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    DataTest::TearDown();
  }

  void shoot(QWidget* page, const QString& name, QSize size = {}) {
    nav_->replaceAll(page);
    if (size.isValid()) nav_->resize(size);
    QCoreApplication::processEvents();
    const QString file = saveScreenshot(nav_.get(), name + "_" + GetParam());
    EXPECT_FALSE(file.isEmpty()) << name.toStdString();
  }

  static AccountSetup entries() {
    AccountSetup e;
    e.name = "Al Noor Trading";
    e.email = "owner@alnoor.sa";
    e.phone = "+966 50 123 4567";
    e.address = "King Fahd Road, Riyadh";
    e.pin = "1234";
    return e;
  }

  std::unique_ptr<ui::Navigator> nav_;
};

TEST_P(WizardScreens, EveryStep) {
  auto* p1 = new CreateAccount1Page;
  p1->nameField()->setText("Al Noor Trading");
  p1->emailField()->setText("owner@alnoor.sa");
  shoot(p1, "create_account_1");

  shoot(new CreateAccount1Page, "create_account_1_empty");

  auto* p2 = new CreateAccount2Page(entries());
  p2->pinField()->setText("12");
  shoot(p2, "create_account_2");

  shoot(new CreateAccount3Page(entries()), "create_account_3");
  auto* gst = new CreateAccount3Page(entries());
  gst->taxToggle()->click();
  gst->taxRateField()->setText("15");
  shoot(gst, "create_account_3_gst");

  // The currency list open over the page.
  gst->currencyList()->showPopup();
  QCoreApplication::processEvents();
  QWidget* popup = gst->currencyList()->view()->window();
  EXPECT_FALSE(saveScreenshot(popup, QStringLiteral("create_account_3_currencies_") + GetParam()).isEmpty());
  gst->currencyList()->hidePopup();

  shoot(new CreateAccount4Page(entries()), "create_account_4");
  shoot(new CreateAccount4Page(entries()), "create_account_4_low", QSize(900, 420));
  nav_->resize(1280, 760);
  shoot(new CreateAccountResultPage(true), "create_account_result");
  shoot(new CreateAccountResultPage(false), "create_account_result_failed");
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardScreens, testing::Values("en", "ar"));

}  // namespace
