// Pictures of the start-up screens in English and Arabic and of the login in
// all six languages, for a person to look at (screenshots/ of the build
// tree). The binary runs its screens inside an engine whose assets folder is
// the source tree, so the pictures come from assets/images as the pack
// carries them. Each picture is checked for what it must show: the screen's
// texts in the language, the fills of its main buttons, and the side its
// controls sit on.

#include <tests/support/dialog_wait.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/records.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/dashboard_pages/dashboard_page.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/translations.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/startup/root_screen.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/fonts.h>
#include <app/users_pages/login_page.h>
#include <app/users_pages/login_widgets.h>
#include <app/users_pages/pin_change_page.h>
#include <app/users_pages/pin_reset_page.h>

#include <engine/engine.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Before any test: the engine with the source tree as assets folder and a
// data folder without a pack, so image keys are read as loose files. The
// data folder holds the built modules, as the program's does (a PIN check
// loads the crypto module from there).
class ScreensEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    engine::Project project = engine::Project::forExecutable(dataDir_.path());
    project.dataDir = dataDir_.path();
    const QDir built((test_support::binDir() + QStringLiteral("/data")));
    for (const QString& module : built.entryList({QStringLiteral("*.so")}, QDir::Files))
      QFile::link(built.filePath(module), QDir(dataDir_.path()).filePath(module));
    project.assetsDir = test_support::sourceDir();
    engine_ = std::make_unique<engine::Engine>(project);
    platform::orbayProtectedAssets().assetsDir();  // fixes the bundle on this engine
  }
  void TearDown() override { engine_.reset(); }

 private:
  QTemporaryDir dataDir_;
  std::unique_ptr<engine::Engine> engine_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);

// Texts the screens must show, as the translation tables give them.
struct Shown {
  const char* loginTitle;
  const char* closeApp;
  const char* userName;
  const char* forgotPin;
  const char* setNewPin;
  const char* updatePin;
  const char* logout;
  const char* admin;
  const char* retry;
  const char* step1;
  const char* exitApp;
};
const Shown kEnglish{"Login Page",
                     "Close Application?",
                     "Username",
                     "Forgot PIN",
                     "Set New PIN",
                     "Update Security PIN",
                     "Logout",
                     "Admin",
                     "Retry",
                     "Step 1/4",
                     "Exit application?"};
const Shown kArabic{"صفحة تسجيل الدخول", "إغلاق التطبيق؟",   "اسم المستخدم",      "نسيت الرمز",
                    "تعيين رمز جديد",    "تحديث رمز الأمان", "تسجيل الخروج",      "المسؤول",
                    "إعادة المحاولة",    "الخطوة 1/4",       "الخروج من التطبيق؟"};

class Screens : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    account = test_support::accountRecord(
        {.name = "Al Noor Trading", .email = "owner@alnoor.sa", .phone = "+966 50 123 4567", .pin = "1234"});
    ASSERT_TRUE(store::Account::add(account));
    nav = std::make_unique<ui::Navigator>();
  }
  void TearDown() override {
    nav.reset();
    ui::Toast::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  QString name(const QString& base) const { return base + "_" + GetParam(); }
  bool arabic() const { return QString(GetParam()) == "ar"; }
  const Shown& shown() const { return arabic() ? kArabic : kEnglish; }
  static QString tr(const char* text) { return QString::fromUtf8(text); }

  test_support::Screenshot shoot(QWidget* w, const QString& base) {
    QTest::qWait(60);  // animations settle, pictures decode
    ui::Toast::dismiss();
    test_support::Screenshot shot = takeScreenshot(w, name(base));
    EXPECT_TRUE(shot.saved()) << base.toStdString();
    EXPECT_EQ(shot.size(), w->size()) << base.toStdString();
    return shot;
  }
  // `area` lies on the side of `within` where a line of the language starts.
  ::testing::AssertionResult atStart(QRect area, QRect within) const {
    return test_support::onStartSide(area, within, arabic() ? Qt::RightToLeft : Qt::LeftToRight);
  }
  static QLabel* labelShowing(QWidget* root, const QString& text) {
    for (auto* l : root->findChildren<QLabel*>())
      if (l->text() == text && l->isVisibleTo(root)) return l;
    return nullptr;
  }
  // The page's back arrow: its first visible button without a text along
  // the top edge.
  static QAbstractButton* backArrow(QWidget* page) {
    for (auto* b : page->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(page) && b->mapTo(page, QPoint(0, 0)).y() < 20 && b->text().isEmpty()) return b;
    return nullptr;
  }
  void show(QWidget* page, QSize size) {
    nav->resize(size);
    nav->show();
    nav->replaceAll(page);
  }
  test_support::FakeWindowManagerScope wm;
  std::unique_ptr<ui::Navigator> nav;
  store::Record account;
};

// The login's two forms and its exit dialog in each of the six languages,
// with the texts they must show; Arabic and Urdu read right to left.
struct LoginLanguage {
  const char* code;
  Qt::LayoutDirection direction;
  const char* title;     // "Login Page"
  const char* userName;  // "Username"
  const char* closeApp;  // "Close Application?"
};
void PrintTo(const LoginLanguage& l, std::ostream* os) { *os << l.code; }
const LoginLanguage kLoginLanguages[] = {
    {"en", Qt::LeftToRight, "Login Page", "Username", "Close Application?"},
    {"ar", Qt::RightToLeft, "صفحة تسجيل الدخول", "اسم المستخدم", "إغلاق التطبيق؟"},
    {"ur", Qt::RightToLeft, "لاگ اِن صفحہ", "صارف نام", "ایپ بند کریں؟"},
    {"bn", Qt::LeftToRight, "লগইন পৃষ্ঠা", "ব্যবহারকারীর নাম", "অ্যাপ বন্ধ করবেন?"},
    {"fr", Qt::LeftToRight, "Page de connexion", "Nom d’utilisateur", "Fermer l’application ?"},
    {"tr", Qt::LeftToRight, "Giriş Sayfası", "Kullanıcı adı", "Uygulama kapatılsın mı?"},
};

class LoginScreens : public test_support::DataTest, public ::testing::WithParamInterface<LoginLanguage> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam().code);
    ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Al Noor Trading",
                                                                 .email = "owner@alnoor.sa",
                                                                 .phone = "+966 50 123 4567",
                                                                 .pin = "1234"})));
    // A steady caret, so that the picture shows it.
    flashTime_ = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    nav = std::make_unique<ui::Navigator>();
    nav->resize(920, 518);
    nav->show();
    // The focused field draws its focus only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  }
  void TearDown() override {
    nav.reset();
    ui::Toast::dismiss();
    QApplication::setCursorFlashTime(flashTime_);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
    DataTest::TearDown();
  }
  users::LoginPage* openLogin() {
    auto* login = new users::LoginPage;
    nav->replaceAll(login);
    EXPECT_TRUE(QTest::qWaitFor([&] { return login->loaded(); }, 3000));
    return login;
  }
  test_support::Screenshot shoot(QWidget* w, const QString& base) {
    QTest::qWait(60);  // animations settle, pictures decode
    ui::Toast::dismiss();
    test_support::Screenshot shot = takeScreenshot(w, base + "_" + GetParam().code);
    EXPECT_TRUE(shot.saved()) << base.toStdString();
    EXPECT_EQ(shot.size(), w->size()) << base.toStdString();
    return shot;
  }
  QString text(const char* utf8) const { return QString::fromUtf8(utf8); }
  static QLabel* labelShowing(QWidget* root, const QString& shown) {
    for (auto* l : root->findChildren<QLabel*>())
      if (l->text() == shown && l->isVisibleTo(root)) return l;
    return nullptr;
  }
  bool rtl() const { return GetParam().direction == Qt::RightToLeft; }
  ::testing::AssertionResult atStart(QRect area, QRect within) const {
    return test_support::onStartSide(area, within, GetParam().direction);
  }
  // The half of `box` where a line starts, and the other one.
  QRect startHalf(QRect box) const {
    return rtl() ? box.adjusted(box.width() / 2, 0, 0, 0) : box.adjusted(0, 0, -box.width() / 2, 0);
  }
  QRect endHalf(QRect box) const {
    return rtl() ? box.adjusted(0, 0, -box.width() / 2, 0) : box.adjusted(box.width() / 2, 0, 0, 0);
  }

  std::unique_ptr<ui::Navigator> nav;
  test_support::FakeWindowManagerScope wm;

 private:
  int flashTime_ = 0;
};

TEST_P(LoginScreens, Keypad) {
  auto* login = openLogin();
  login->_onNumPress(1);
  login->_onNumPress(2);
  QTest::qWait(250);
  const auto shot = shoot(nav.get(), "login_keypad");
  EXPECT_TRUE(test_support::showsText(login, text(GetParam().title)));
  // Every digit key carries its dark digit in its middle.
  QRect keypad;
  for (int d = 0; d <= 9; ++d) {
    auto* key = login->findChild<QAbstractButton*>(QStringLiteral("key%1").arg(d));
    ASSERT_NE(key, nullptr) << d;
    const QRect box = shot.rectOf(key);
    keypad = keypad.united(box);
    const QRect ink = shot.inkBounds(box.adjusted(4, 4, -4, -4));
    EXPECT_FALSE(ink.isEmpty()) << "key " << d;
    EXPECT_LE(std::abs(ink.center().x() - box.center().x()), 3) << "key " << d;
  }
  // The keypad half on the reading side, the pictures on the other; the
  // digits in the telephone's order all the same.
  auto* one = login->findChild<QAbstractButton*>("key1");
  auto* three = login->findChild<QAbstractButton*>("key3");
  EXPECT_LT(shot.inkBounds(shot.rectOf(one)).center().x(), shot.inkBounds(shot.rectOf(three)).center().x());
  EXPECT_TRUE(atStart(keypad, nav->rect())) << "the keypad half";
  auto* logo = login->findChild<QWidget*>("loginLogo");
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(atStart(shot.rectOf(logo), nav->rect())) << "the logo half";
  // Two typed digits fill the first two of the four dots in reading order.
  auto* dots = login->findChild<users::PinDots*>();
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->count(), 2);
  const QRect row = shot.rectOf(dots);
  const int first = shot.pixelsOf(ui::Palette::loginGreen, startHalf(row), 16);
  const int last = shot.pixelsOf(ui::Palette::loginGreen, endHalf(row), 16);
  EXPECT_GT(first, 3 * last) << first << " green pixels in the starting half, " << last << " in the other";
  EXPECT_TRUE(test_support::sameColour(shot.colourAt({nav->width() / 2, nav->height() / 2}),
                                       ui::ColorStyle::background100))
      << "the white board";

  login->_exitApp();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  const auto boxShot = shoot(box, "login_exit_dialog");
  EXPECT_TRUE(test_support::showsText(box, text(GetParam().closeApp)));
  EXPECT_EQ(box->layoutDirection(), GetParam().direction);
  EXPECT_TRUE(atStart(boxShot.inkBounds(boxShot.rectOf(box->titleText())), boxShot.rectOf(box)))
      << "the title starts on the reading side";
  box->reject();
}

TEST_P(LoginScreens, CredentialForm) {
  platform::Preferences::setString("orbay_retail_pos_layout_active", "pos4");
  auto* login = openLogin();
  QLineEdit* user = login->userNameField();
  QLineEdit* password = login->passwordField();
  ASSERT_TRUE(password->hasFocus()) << "the password is focused at the start";
  const auto shot = shoot(nav.get(), "login_credentials");
  auto* button = login->findChild<QAbstractButton*>("loginButton");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(button), ui::Palette::loginGreen));
  EXPECT_TRUE(test_support::showsText(user, "admin"));
  QLabel* userLabel = labelShowing(login, text(GetParam().userName));
  ASSERT_NE(userLabel, nullptr) << test_support::visibleTexts(login).join(" | ").toStdString();
  const QRect userBox = shot.rectOf(user);
  EXPECT_TRUE(atStart(shot.inkBounds(shot.rectOf(userLabel)), userBox))
      << "the field's label starts on the reading side";
  // Dark text only: the field's green sign is lighter.
  const int textInk = 60;
  EXPECT_TRUE(atStart(shot.inkBounds(userBox.adjusted(4, 4, -4, -4), textInk), userBox))
      << "\"admin\" starts on the reading side";
  // The focused field is ringed in the full green two pixels wide, the other
  // one in the light green; the empty field's caret stands where typing
  // starts.
  const QRect passwordBox = shot.rectOf(password);
  for (int y : {0, 1})
    EXPECT_TRUE(test_support::sameColour(shot.colourAt(password, {password->width() / 2, y}),
                                         ui::Palette::loginGreen))
        << "the password's focus mark, row " << y;
  EXPECT_TRUE(
      test_support::sameColour(shot.colourAt(user, {user->width() / 2, 0}), ui::Palette::loginGreenLight))
      << "the user name's border";
  const QRect inside = passwordBox.adjusted(4, 4, -4, -4);
  ASSERT_GT(shot.pixelsOf(ui::Palette::ink, inside, textInk), 0) << "the caret is drawn";
  const QRect caret = shot.inkBounds(inside, textInk);
  EXPECT_LE(caret.width(), 3) << "the caret alone";
  EXPECT_TRUE(atStart(caret, passwordBox)) << "the caret of the empty password";

  password->setText("12");
  EXPECT_FALSE(test_support::showsText(password, "12")) << "the password shows as dots";
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginScreens, ::testing::ValuesIn(kLoginLanguages),
                         [](const ::testing::TestParamInfo<LoginLanguage>& language) {
                           return std::string(language.param.code);
                         });

TEST_P(Screens, PinPages) {
  nav->resize(920, 518);
  nav->show();
  nav->replaceAll(new QWidget);
  auto* forgot = new users::ForgotPinPage;
  nav->push(forgot);
  forgot->emailField()->setText("owner@alnoor.sa");
  auto shot = shoot(nav.get(), "pin_forgot_verify");
  EXPECT_EQ(forgot->layoutDirection(), arabic() ? Qt::RightToLeft : Qt::LeftToRight);
  EXPECT_TRUE(test_support::showsText(forgot, tr(shown().forgotPin)));
  EXPECT_TRUE(test_support::showsText(forgot, "owner@alnoor.sa"));
  QAbstractButton* back = backArrow(forgot);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(atStart(shot.rectOf(back), nav->rect())) << "the back arrow";
  forgot->phoneField()->setText("+966 50 123 4567");
  bool done = false;
  QObject::connect(forgot, &users::ForgotPinPage::attemptFinished, forgot, [&] { done = true; });
  forgot->_verifyIdentity();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  shot = shoot(nav.get(), "pin_forgot_new_pin");
  EXPECT_TRUE(forgot->verified());
  EXPECT_TRUE(test_support::showsText(forgot, tr(shown().setNewPin)));
  EXPECT_TRUE(forgot->newField()->isVisibleTo(forgot));
  EXPECT_FALSE(forgot->emailField()->isVisibleTo(forgot)) << "the identity step has gone";
  nav->replaceAll(new QWidget);
  nav->resize(1280, 720);
  auto* change = new users::ChangePinPage(account);
  nav->push(change);
  shot = shoot(nav.get(), "pin_change");
  EXPECT_TRUE(test_support::showsText(change, tr(shown().updatePin)));
  QList<ui::PrimaryButton*> buttons = change->findChildren<ui::PrimaryButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(buttons[0]), ui::ColorStyle::primary));
}

TEST_P(Screens, DashboardHub) {
  auto* page = new dashboard::DashboardPage(account);
  show(page, QSize(1280, 720));
  shoot(nav.get(), "dashboard_hub");
  auto* logout = page->findChild<QAbstractButton*>("bar_logout");
  ASSERT_NE(logout, nullptr);
  EXPECT_NE(page->findChild<QWidget*>("homeGrid"), nullptr) << "no section open: the home grid";
}

TEST_P(Screens, SplashAndStartupPages) {
  startup::SplashView splash;
  splash.resize(500, 575);
  splash.show();
  EXPECT_TRUE(splash.hasPictures());
  auto shot = shoot(&splash, "splash");
  // The pictures show: far from one flat colour, with the brand's blue.
  const QColor backdrop = shot.dominantColour();
  const int area = shot.size().width() * shot.size().height();
  EXPECT_LT(shot.pixelsOf(backdrop), area * 9 / 10);
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::primary, QRect(), 24), 0);
  startup::DatabaseErrorPage error(QStringLiteral("file is not a database"));
  error.resize(920, 518);
  error.show();
  shot = shoot(&error, "startup_database_error");
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::error, &error, 12), 100) << "the red title";
  // The store's English reason is told as its kind, in the screen's language.
  EXPECT_FALSE(test_support::showsText(&error, "file is not a database"));
  EXPECT_TRUE(test_support::showsText(
      &error, ui::translate(QStringLiteral("the database file is damaged or is not a database"))));
  EXPECT_TRUE(test_support::showsText(&error, data().databaseFile())) << "names the file";
  auto* retry = error.findChild<ui::PrimaryButton*>();
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(test_support::sameColour(shot.dominantColour(retry), ui::ColorStyle::primary));
  EXPECT_TRUE(test_support::showsText(&error, tr(shown().retry)));

  // A file the program must not write to is told as what to do about it,
  // with the file named below.
  startup::DatabaseErrorPage damaged(QStringLiteral("The database file is cut short."),
                                     store::StorageProblem::Damaged);
  damaged.resize(920, 518);
  damaged.show();
  shoot(&damaged, "startup_database_damaged");
  EXPECT_TRUE(test_support::showsText(&damaged, ui::storageProblemText(store::StorageProblem::Damaged)));
  EXPECT_FALSE(test_support::showsText(&damaged, "cut short"));
  EXPECT_TRUE(test_support::showsText(&damaged, data().databaseFile()));
}

// A folder this user may not write in: its own title and sentence, with the
// folder named, in the screen's language.
TEST_P(Screens, StartupPageOfAFolderThatCannotBeWritten) {
  startup::DatabaseErrorPage error(platform::DataFolderNotWritable(data().root()).text(),
                                   startup::DatabaseErrorPage::Problem::FolderNotWritable);
  error.resize(920, 518);
  error.show();
  const auto shot = shoot(&error, "startup_folder_not_writable");
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::error, &error, 12), 100) << "the red title";
  EXPECT_TRUE(test_support::showsText(&error, ui::translate(error.title())));
  EXPECT_NE(ui::translate(error.title()),
            ui::translate(QStringLiteral("The data of this installation could not be read")));
  const QString sentence = ui::translate(
      QStringLiteral("This user may not write in the folder @folder, where this installation keeps its data. "
                     "Nothing was changed. Give this user the right to change that folder, or start the "
                     "program as a user who has it, then press Retry."),
      {{QStringLiteral("folder"), QChar(0x2066) + data().root() + QChar(0x2069)}});
  EXPECT_EQ(arabic(), sentence.contains(QChar(0x0644))) << "translated: " << sentence.toStdString();
  EXPECT_TRUE(test_support::showsText(&error, sentence));
  EXPECT_FALSE(test_support::showsText(&error, platform::DataFolderNotWritable(data().root()).text()))
      << "the English log text stays in the log";
  EXPECT_TRUE(test_support::showsText(&error, tr(shown().retry)));
}

TEST_P(Screens, ExitConfirmationOverTheWizard) {
  store::Database::closeForTesting();
  QFile::remove(data().databaseFile());
  lan_server::LocalPOSServer::setPort(0);
  startup::MyApp app;
  app.resize(1280, 720);
  app.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.startupFinished(); }, 3000));
  QTest::qWait(100);
  shoot(&app, "startup_wizard");
  EXPECT_TRUE(test_support::showsText(&app, tr(shown().step1))) << "an empty folder starts the wizard";
  wm->requestClose();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  const auto shot = shoot(box, "startup_exit_dialog");
  EXPECT_TRUE(test_support::showsText(box, tr(shown().exitApp)));
  EXPECT_GT(shot.pixelsOf(ui::ColorStyle::error, box, 16), 0) << "the red Exit action";
  box->reject();
  lan_server::LocalPOSServer::stopServer();
  lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::Values("en", "ar"));

}  // namespace
