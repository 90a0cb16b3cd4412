// Pictures of the wizard's screens in English and Arabic, for a person to
// look at (screenshots/ of the build tree), each checked for what it must
// show: the step's number at the end of the top bar and the back arrow at
// its start, the blue button, the texts of the step in the language.

#include <app/ui/controls_buttons.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/create_account_widgets.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace users;

// Texts the screens must show, as the translation tables give them.
struct Shown {
  const char* step;  // "%1" is the step's number
  const char* cont;
  const char* registration;
  const char* congratulations;
  const char* notCreated;
  const char* finish;
};
const Shown& shownIn(const QString& code) {
  static const Shown english{
      "Step %1/4", "Continue", "Registration info", "Congratulations", "Account could not be created",
      "Finish"};
  static const Shown arabic{"الخطوة %1/4",       "متابعة", "معلومات التسجيل", "تهانينا",
                            "تعذر إنشاء الحساب", "إنهاء"};
  return code == "ar" ? arabic : english;
}

class WizardScreens : public test_support::DataTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    QCursor::setPos(5000, 5000);  // no hover where the pointer would rest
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

  bool arabic() const { return QString(GetParam()) == "ar"; }
  const Shown& shown() const { return shownIn(GetParam()); }
  QString tr(const char* text) const { return QString::fromUtf8(text); }

  // The picture of `page` on the navigator, checked for its size and its
  // direction.
  test_support::Screenshot shoot(QWidget* page, const QString& name, QSize size = {}) {
    nav_->replaceAll(page);
    if (size.isValid()) nav_->resize(size);
    QCoreApplication::processEvents();
    test_support::Screenshot shot = takeScreenshot(nav_.get(), name + "_" + GetParam());
    EXPECT_TRUE(shot.saved()) << name.toStdString();
    EXPECT_EQ(shot.size(), nav_->size()) << name.toStdString();
    EXPECT_EQ(page->layoutDirection(), arabic() ? Qt::RightToLeft : Qt::LeftToRight) << name.toStdString();
    return shot;
  }
  // `area` lies on the side of `within` where a line of the language starts.
  ::testing::AssertionResult atStart(QRect area, QRect within) const {
    return test_support::onStartSide(area, within, arabic() ? Qt::RightToLeft : Qt::LeftToRight);
  }
  // What every step shows: "Step n/4" at the end of the top bar, the back
  // arrow (from step 2) at its start, and the step's blue button.
  void expectStep(const test_support::Screenshot& shot, CreateAccountStepPage* page, const char* action) {
    const QString step = tr(shown().step).arg(page->step());
    EXPECT_TRUE(test_support::showsText(page, step));
    EXPECT_FALSE(atStart(shot.rectOf(page->stepLabel()), nav_->rect())) << step.toStdString();
    if (page->step() > 1) {
      ASSERT_NE(page->backButton(), nullptr);
      EXPECT_TRUE(atStart(shot.rectOf(page->backButton()), nav_->rect()))
          << "back arrow of " << step.toStdString();
    }
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(page->actionButton()), ui::ColorStyle::primary));
    EXPECT_TRUE(test_support::showsText(page->actionButton(), tr(action)));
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
  auto shot = shoot(p1, "create_account_1");
  expectStep(shot, p1, shown().cont);
  EXPECT_TRUE(test_support::showsText(p1, "Al Noor Trading"));
  EXPECT_GT(shot.inkBounds(shot.rectOf(p1->nameField()->editor())).width(), 40) << "typed text is dark";
  EXPECT_EQ(p1->backButton(), nullptr) << "nothing before the first step";

  auto* empty = new CreateAccount1Page;
  shot = shoot(empty, "create_account_1_empty");
  expectStep(shot, empty, shown().cont);
  EXPECT_LE(shot.inkBounds(shot.rectOf(empty->nameField()->editor())).width(), 2)
      << "a new wizard starts empty: only the light hint (and the caret) shows";

  auto* p2 = new CreateAccount2Page(entries());
  p2->pinField()->setText("12");
  shot = shoot(p2, "create_account_2");
  expectStep(shot, p2, shown().cont);
  EXPECT_FALSE(test_support::showsText(p2, "12")) << "the PIN shows as dots";

  auto* vat = new CreateAccount3Page(entries());
  shot = shoot(vat, "create_account_3");
  expectStep(shot, vat, shown().cont);
  EXPECT_TRUE(test_support::showsText(vat, tr(shown().registration)));
  EXPECT_EQ(shot.pixelsOf(ui::ColorStyle::primary, vat->taxToggle(), 12), 0) << "the switch is off (VAT)";
  auto* gst = new CreateAccount3Page(entries());
  gst->taxToggle()->click();
  gst->taxRateField()->setText("15");
  shot = shoot(gst, "create_account_3_gst");
  expectStep(shot, gst, shown().cont);
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::primary, gst->taxToggle(), 12), 0) << "the switch is on (GST)";
  EXPECT_EQ(gst->taxToggle()->shownText(), "GST");
  EXPECT_TRUE(test_support::showsText(gst, "15"));

  // The currency list open over the page, the chosen currency in view and
  // marked.
  gst->currencyList()->showPopup();
  QCoreApplication::processEvents();
  QAbstractItemView* list = gst->currencyList()->view();
  QWidget* popup = list->window();
  const auto listShot = takeScreenshot(popup, QStringLiteral("create_account_3_currencies_") + GetParam());
  EXPECT_TRUE(listShot.saved());
  EXPECT_EQ(listShot.size(), popup->size());
  EXPECT_TRUE(gst->currencyList()->currentText().contains("SAR"))
      << gst->currencyList()->currentText().toStdString();
  const QRect chosen = list->visualRect(gst->currencyList()->view()->currentIndex());
  ASSERT_TRUE(list->viewport()->rect().contains(chosen.center()))
      << "the chosen currency is scrolled into view";
  const QRect chosenInShot = chosen.translated(listShot.rectOf(list->viewport()).topLeft());
  EXPECT_FALSE(test_support::sameColour(listShot.dominantColour(chosenInShot), listShot.dominantColour()))
      << "the chosen row is marked apart from the others";
  gst->currencyList()->hidePopup();

  auto* p4 = new CreateAccount4Page(entries());
  shot = shoot(p4, "create_account_4");
  expectStep(shot, p4, shown().finish);
  auto* low = new CreateAccount4Page(entries());
  shot = shoot(low, "create_account_4_low", QSize(900, 420));
  EXPECT_TRUE(shot.rectOf(low->actionButton()).bottom() < 420) << "the button stays on a low window";
  nav_->resize(1280, 760);

  auto* done = new CreateAccountResultPage(true);
  shot = shoot(done, "create_account_result");
  EXPECT_TRUE(test_support::showsText(done, tr(shown().congratulations)));
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(done->actionButton()), ui::ColorStyle::primary));
  EXPECT_EQ(shot.pixelsOf(ui::ColorStyle::error, done, 12), 0) << "no warning on success";
  auto* failed = new CreateAccountResultPage(false);
  shot = shoot(failed, "create_account_result_failed");
  EXPECT_TRUE(test_support::showsText(failed, tr(shown().notCreated)));
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::error, failed, 12), 100) << "the red warning sign";
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(failed->actionButton()), ui::ColorStyle::primary));
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardScreens, testing::Values("en", "ar"));

}  // namespace
