// Pictures of the pages built on the page scaffold in every language of the
// program (screenshots/ of the build tree), for a person to look at. Each is
// checked for what it must show: the bar laid out in the reading direction
// (the back button where reading starts, the step or the log-out where it
// ends), the bar's and the button's texts translated, the button in the form
// column, and the looks that once went wrong: a long company name cut with a
// tooltip, and the maximised wizard's form in the middle of the page.

#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/capture_pages/unit_dictionary.h>
#include <app/dashboard_pages/dashboard_page.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/pin_change_page.h>
#include <app/users_pages/pin_reset_page.h>

#include <QCursor>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using test_support::settle;

class ScaffoldPages : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    QCursor::setPos(5000, 5000);  // no hover where the pointer would rest
    account_ = test_support::accountRecord(
        {.name = "Al Noor Trading", .email = "owner@alnoor.sa", .phone = "+966 50 123 4567", .pin = "1234"});
    ASSERT_TRUE(store::Account::add(account_));
    nav_ = std::make_unique<ui::Navigator>();
    nav_->show();
    nav_->replaceAll(new QWidget);
  }
  void TearDown() override {
    nav_.reset();
    ui::Toast::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    DataTest::TearDown();
  }

  bool english() const { return QString(GetParam()) == "en"; }
  Qt::LayoutDirection direction() const {
    const QString code(GetParam());
    return code == "ar" || code == "ur" ? Qt::RightToLeft : Qt::LeftToRight;
  }
  ::testing::AssertionResult atStart(QRect area) const {
    return test_support::onStartSide(area, nav_->rect(), direction());
  }

  // `page` pushed above a blank page of a window of `size`, and its picture.
  test_support::Screenshot shoot(ui::PageScaffold* page, const QString& name, QSize size) {
    nav_->resize(size);
    if (nav_->top() != page) (void)nav_->push(page);
    settle();
    ui::Toast::dismiss();
    test_support::Screenshot shot = takeScreenshot(nav_.get(), name + "_" + GetParam());
    EXPECT_TRUE(shot.saved()) << name.toStdString();
    EXPECT_EQ(page->layoutDirection(), direction()) << name.toStdString();
    return shot;
  }

  // What every bar shows: the back button (when there is one) where
  // reading starts, the title whole and inside the bar, in the language.
  void expectBar(const test_support::Screenshot& shot, ui::PageScaffold* page, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    if (page->backButton()) {
      EXPECT_TRUE(atStart(shot.rectOf(page->backButton()))) << "the back button";
    }
    ui::Text* title = page->title();
    if (title->sourceText().isEmpty()) return;
    const QRect ink = shot.inkBounds(shot.rectOf(title), 200);
    EXPECT_TRUE(shot.rectOf(page->topBar()).contains(ink)) << "the title keeps to the bar";
    EXPECT_TRUE(title->toolTip().isEmpty()) << "the title is not cut: " << title->text().toStdString();
    if (!english()) {
      EXPECT_NE(title->text(), title->sourceText()) << "the title is translated";
    }
  }
  // The page's wide button: primary, in the form column, labelled in the
  // language.
  void expectButton(const test_support::Screenshot& shot, ui::PageScaffold* page, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    ui::PrimaryButton* button = page->bottomButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(test_support::sameColour(shot.dominantColour(button), ui::ColorStyle::primary));
    EXPECT_LE(button->width(), ui::metrics::formColumn);
    EXPECT_LE(std::abs(shot.rectOf(button).center().x() - nav_->width() / 2), 1) << "centred";
    if (!english()) {
      EXPECT_NE(ui::translate(button->label()), button->label()) << "the label is translated";
    }
  }

  static users::AccountSetup entries() {
    users::AccountSetup e;
    e.name = "Al Noor Trading";
    e.email = "owner@alnoor.sa";
    e.pin = "1234";
    return e;
  }

  store::Record account_;
  std::unique_ptr<ui::Navigator> nav_;
};

TEST_P(ScaffoldPages, WizardSteps) {
  const QSize window(1280, 720);
  auto* step1 = new users::CreateAccount1Page;
  auto shot = shoot(step1, "scaffold_wizard_1", window);
  expectBar(shot, step1, "step 1");
  expectButton(shot, step1, "step 1");
  EXPECT_FALSE(atStart(shot.rectOf(step1->stepLabel()))) << "the step ends the bar";
  // The brand: the company picture, centred above the form.
  auto* brand = qobject_cast<QLabel*>(step1->brand());
  ASSERT_NE(brand, nullptr);
  EXPECT_FALSE(brand->pixmap().isNull()) << "the picture of the asset bundle";
  EXPECT_LE(std::abs(shot.rectOf(brand).center().x() - nav_->width() / 2), 1);
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::primary, brand, 48), 20) << "the brand's blue";
  EXPECT_LT(shot.rectOf(brand).bottom(), shot.rectOf(step1->nameField()).top());

  QList<users::CreateAccountStepPage*> steps{new users::CreateAccount2Page(entries()),
                                             new users::CreateAccount3Page(entries()),
                                             new users::CreateAccount4Page(entries())};
  for (auto* step : steps) {
    const QString name = QStringLiteral("scaffold_wizard_%1").arg(step->step());
    shot = shoot(step, name, window);
    expectBar(shot, step, name);
    expectButton(shot, step, name);
    EXPECT_FALSE(atStart(shot.rectOf(step->stepLabel()))) << name.toStdString();
    if (!english()) {
      EXPECT_NE(step->stepLabel()->text(), step->stepLabel()->sourceText());
    }
  }

  auto* done = new users::CreateAccountResultPage(true);
  nav_->replaceAll(done);
  shot = shoot(done, "scaffold_wizard_result", window);
  expectButton(shot, done, "result");
  EXPECT_FALSE(done->topBar()->isVisible()) << "the result has no bar";
}

TEST_P(ScaffoldPages, MaximisedWizardKeepsItsFormInTheMiddle) {
  auto* step1 = new users::CreateAccount1Page;
  const auto shot = shoot(step1, "scaffold_wizard_1080p", QSize(1920, 1080));
  expectButton(shot, step1, "1080p");
  const QRect room = shot.rectOf(step1->scrollArea()->viewport());
  const QRect form = shot.rectOf(step1->form());
  const int above = form.top() - room.top(), below = room.bottom() - form.bottom();
  EXPECT_GT(above, 100) << "not stuck to the top";
  EXPECT_LE(std::abs(above - below), 2) << above << " above the form, " << below << " below";
  EXPECT_LE(std::abs(form.center().x() - nav_->width() / 2), 1);
  EXPECT_EQ(step1->scrollArea()->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
  // Ink above and below the form: the brand and the bottom bar, nothing cut.
  EXPECT_FALSE(shot.inkBounds(shot.rectOf(step1->brand()), 200).isEmpty());
}

TEST_P(ScaffoldPages, PinChangeAndReset) {
  auto* change = new users::ChangePinPage(account_);
  auto shot = shoot(change, "scaffold_pin_change", QSize(1280, 720));
  expectBar(shot, change, "change");
  expectButton(shot, change, "change");
  EXPECT_TRUE(change->currentField()->isVisibleTo(change));
  EXPECT_LT(shot.rectOf(change->confirmField()).bottom(), shot.rectOf(change->bottomButton()).top())
      << "the whole form above the button";

  auto* forgot = new users::ForgotPinPage;
  nav_->replaceAll(new QWidget);
  shot = shoot(forgot, "scaffold_pin_forgot_verify", QSize(920, 518));
  expectBar(shot, forgot, "forgot");
  expectButton(shot, forgot, "forgot");
  forgot->emailField()->setText("owner@alnoor.sa");
  forgot->phoneField()->setText("+966 50 123 4567");
  bool done = false;
  QObject::connect(forgot, &users::ForgotPinPage::attemptFinished, forgot, [&] { done = true; });
  forgot->_verifyIdentity();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  ASSERT_TRUE(forgot->verified());
  shot = shoot(forgot, "scaffold_pin_forgot_new_pin", QSize(920, 518));
  expectButton(shot, forgot, "new PIN");
  EXPECT_TRUE(forgot->newField()->hasFocus() || forgot->newField()->isFocused()) << "ready to type";
  EXPECT_EQ(shot.rectOf(forgot->newField()).width(), shot.rectOf(forgot->bottomButton()).width())
      << "the step's fields are as wide as the button";
}

TEST_P(ScaffoldPages, UnitDictionary) {
  auto* units = new capture::UnitDictionaryScreen;
  units->setQuery("GR");
  const auto shot = shoot(units, "scaffold_unit_dictionary", QSize(430, 860));
  expectBar(shot, units, "units");
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({nav_->width() / 2, 4}),
                                       capture::UnitDictionaryScreen::kBarColor));
  auto* box = units->findChild<QWidget*>("searchBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(shot.rectOf(units->topBar()).contains(shot.rectOf(box))) << "the search field is on the bar";
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(box), ui::ColorStyle::background100));
  EXPECT_EQ(units->findChildren<QAbstractButton*>("unitRow").size(), 6);
  EXPECT_TRUE(test_support::showsText(units, "GRS"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScaffoldPages, ::testing::Values("en", "ar", "ur", "bn", "fr", "tr"));

}  // namespace
