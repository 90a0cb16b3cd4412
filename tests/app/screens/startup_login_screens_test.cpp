// Pictures of the start-up and login screens in English and Arabic, for a
// person to look at (screenshots/ in the source tree). The binary runs its
// screens inside an engine whose assets folder is the source tree, so the
// pictures come from assets/images as the pack carries them. The tests
// assert only that the pictures were written.

#include <tests/support/dialog_wait.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/fonts.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/platform/preferences.h>
#include <app/startup/root_screen.h>
#include <app/ui/toast.h>
#include <app/i18n/translations.h>
#include <app/store/database.h>
#include <app/dashboard/dashboard_page.h>
#include <app/lan_server/local_pos_server.h>
#include <app/users/login_page.h>
#include <app/users/pin.h>
#include <app/users/pin_change_page.h>
#include <app/users/pin_reset_page.h>

#include <engine/engine.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Before any test: the engine with the source tree as assets folder and a
// data folder without a pack, so image keys are read as loose files.
class ScreensEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    engine::Project project = engine::Project::forExecutable(dataDir_.path());
    project.dataDir = dataDir_.path();
    project.assetsDir = QStringLiteral(ORBAY_SOURCE_DIR);
    engine_ = std::make_unique<engine::Engine>(project);
    platform::orbayProtectedAssets().assetsDir();  // fixes the bundle on this engine
  }
  void TearDown() override { engine_.reset(); }

 private:
  QTemporaryDir dataDir_;
  std::unique_ptr<engine::Engine> engine_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);

class Screens : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test_support::startSourceLanguage(GetParam());
    account = {{"name", "Al Noor Trading"}, {"email", "owner@alnoor.sa"}, {"phone", "+966 50 123 4567"}};
    account["pin"] = users::makeStoredPin("1234").toStdString();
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
  void shoot(QWidget* w, const QString& base) {
    QTest::qWait(60);  // animations settle, pictures decode
    ui::Toast::dismiss();
    EXPECT_FALSE(saveScreenshot(w, name(base)).isEmpty()) << base.toStdString();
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

TEST_P(Screens, LoginKeypad) {
  auto* login = new users::LoginPage;
  show(login, QSize(920, 518));
  ASSERT_TRUE(QTest::qWaitFor([&] { return login->loaded(); }, 3000));
  login->_onNumPress(1);
  login->_onNumPress(2);
  QTest::qWait(250);
  shoot(nav.get(), "login_keypad");
  login->_exitApp();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  shoot(box, "login_exit_dialog");
  box->reject();
}

TEST_P(Screens, LoginCredentialForm) {
  platform::Preferences::setString("orbay_retail_pos_layout_active", "pos4");
  auto* login = new users::LoginPage;
  show(login, QSize(920, 518));
  ASSERT_TRUE(QTest::qWaitFor([&] { return login->loaded(); }, 3000));
  login->passwordField()->setText("12");
  shoot(nav.get(), "login_credentials");
}

TEST_P(Screens, PinPages) {
  nav->resize(920, 518);
  nav->show();
  nav->replaceAll(new QWidget);
  auto* forgot = new users::ForgotPinPage;
  nav->push(forgot);
  forgot->emailField()->setText("owner@alnoor.sa");
  shoot(nav.get(), "pin_forgot_verify");
  forgot->phoneField()->setText("+966 50 123 4567");
  bool done = false;
  QObject::connect(forgot, &users::ForgotPinPage::attemptFinished, forgot, [&] { done = true; });
  forgot->_verifyIdentity();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  shoot(nav.get(), "pin_forgot_new_pin");
  nav->replaceAll(new QWidget);
  nav->resize(1280, 720);
  nav->push(new users::ChangePinPage(account));
  shoot(nav.get(), "pin_change");
}

TEST_P(Screens, DashboardPlaceholder) {
  show(new dashboard::DashboardPage(account), QSize(1280, 720));
  shoot(nav.get(), "dashboard_placeholder");
}

TEST_P(Screens, SplashAndStartupPages) {
  startup::SplashView splash;
  splash.resize(500, 575);
  splash.show();
  EXPECT_TRUE(splash.hasPictures());
  shoot(&splash, "splash");
  startup::DatabaseErrorPage error(QStringLiteral("file is not a database"));
  error.resize(920, 518);
  error.show();
  shoot(&error, "startup_database_error");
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
  wm->requestClose();
  auto* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  shoot(box, "startup_exit_dialog");
  box->reject();
  lan_server::LocalPOSServer::stopServer();
  lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screens, ::testing::Values("en", "ar"));

}  // namespace
