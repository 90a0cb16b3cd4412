// The root screen: the first screen it chooses, services that fail to start,
// the confirmation before the window closes, and the catch-up on resume.

#include <tests/support/dialog_wait.h>
#include <tests/support/fake_window_manager.h>
#include <tests/support/read_only_folder.h>
#include <tests/support/records.h>
#include <tests/support/root_screen_test.h>
#include <tests/support/run_task.h>

#include <app/cloud/retail_cloud_sync.h>
#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/data_paths.h>
#include <app/startup/root_screen.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/failure_text.h>
#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/login_page.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using test_support::visibleDialog;
using test_support::waitForDialog;

// Counts the paint events a widget receives.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w, std::function<void()> onPaint = {})
      : QObject(w), onPaint_(std::move(onPaint)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    ++paints;
    if (onPaint_) onPaint_();
    return false;
  }
  int paints = 0;

 private:
  std::function<void()> onPaint_;
};

class RootScreen : public test_support::RootScreenTest {
 protected:
  void TearDown() override {
    app.reset();
    RootScreenTest::TearDown();
  }
  void addAccount() { ASSERT_TRUE(store::Account::add(test_support::accountRecord())); }
  // Starts the root screen and waits for its first screen; `onShown` sees
  // the moment it comes on show.
  QWidget* start(std::function<void(QWidget*)> onShown = {}) {
    QWidget* first = nullptr;
    app = std::make_unique<startup::MyApp>();
    QObject::connect(app.get(), &startup::MyApp::firstScreenShown, app.get(), [&, onShown](QWidget* p) {
      first = p;
      if (onShown) onShown(p);
    });
    // The first screen may have come on show before the constructor returned.
    if (app->startupFinished() && !app->navigator()->isHidden()) first = app->navigator()->top();
    app->resize(1280, 720);
    app->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first != nullptr; }, 5000));
    QCoreApplication::processEvents();  // the after-first-frame actions
    return first;
  }
  // The services start once the first screen has been drawn.
  void waitForServices() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->backgroundServicesStarted(); }, 5000));
  }
  void closeAndSettle() {
    bool handled = false;
    auto c =
        QObject::connect(app.get(), &startup::MyApp::windowCloseHandled, app.get(), [&] { handled = true; });
    wm->requestClose();
    if (!visibleDialog()) (void)QTest::qWaitFor([&] { return handled || visibleDialog(); }, 2000);
    QObject::disconnect(c);
  }

  test_support::FakeWindowManagerScope wm;
  std::unique_ptr<startup::MyApp> app;
};

TEST_F(RootScreen, NoAccountShowsTheWizardMaximised) {
  QWidget* first = start();
  EXPECT_NE(qobject_cast<users::CreateAccount1Page*>(first), nullptr);
  EXPECT_EQ(app->windowModeRequests(), 1) << "mode 2 for the wizard";
  EXPECT_FALSE(app->orderReceiverStarted());
  EXPECT_TRUE(wm->preventClose) << "closing is intercepted from the start";
  app->update();
  QCoreApplication::processEvents();
  EXPECT_EQ(app->windowModeRequests(), 1) << "rebuilds do not ask again";
}

TEST_F(RootScreen, AnAccountShowsTheLoginAndStartsTheOrderReceiver) {
  addAccount();
  QWidget* first = start();
  EXPECT_NE(qobject_cast<users::LoginPage*>(first), nullptr);
  EXPECT_EQ(app->windowModeRequests(), 0) << "the login asks for its own frame";
  waitForServices();
  EXPECT_TRUE(app->orderReceiverStarted());
  EXPECT_TRUE(cloud::RetailCloudSync::receiverRunning());
}

// The splash stays in view until the first screen has its window frame: the
// wizard's maximised window asked for, the login's window compacted.
TEST_F(RootScreen, TheFirstScreenComesOnShowInItsOwnFrame) {
  for (bool withAccount : {false, true}) {
    SCOPED_TRACE(withAccount ? "login" : "wizard");
    app.reset();
    wm->boundsSet.clear();
    if (withAccount) addAccount();
    int modeRequestsWhenShown = -1;
    size_t compactionsWhenShown = 0;
    bool navigatorShown = false;
    start([&](QWidget*) {
      modeRequestsWhenShown = app->windowModeRequests();
      compactionsWhenShown = wm->boundsSet.size();
      navigatorShown = !app->navigator()->isHidden();
    });
    EXPECT_TRUE(navigatorShown);
    EXPECT_EQ(modeRequestsWhenShown, withAccount ? 0 : 1);
    EXPECT_EQ(compactionsWhenShown, withAccount ? 1u : 0u);
  }
}

// The splash's animation never holds a frame of the start: it begins once
// the first frame (the still of its first picture) is out, and it stops
// where it is once the first screen is made behind it.
TEST_F(RootScreen, TheSplashAnimatesOnlyBetweenItsFirstFrameAndTheFirstScreen) {
  startup::SplashView splash;
  splash.resize(500, 575);
  ASSERT_TRUE(splash.hasPictures());
  splash.show();
  EXPECT_FALSE(splash.animating()) << "started before its first frame";
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash.animating(); }, 2000));
  splash.settle();
  EXPECT_FALSE(splash.animating());
  QCoreApplication::processEvents();  // a frame asked for before
  PaintCount paints(&splash);
  QTest::qWait(300);
  EXPECT_FALSE(splash.animating());
  EXPECT_EQ(paints.paints, 0) << "frames drawn after the first screen was made";
  // A splash settled before its first frame never starts.
  startup::SplashView early;
  early.resize(500, 575);
  early.show();
  early.settle();
  QTest::qWait(100);
  EXPECT_FALSE(early.animating());
}

// Once the first screen's data is in, the splash's first frame is its last:
// its animation would decode its first picture again before that screen.
TEST_F(RootScreen, TheSplashAnimatesOnlyWhileTheFirstScreenIsNotDue) {
  for (const bool due : {false, true}) {
    startup::SplashView splash;
    splash.resize(500, 575);
    splash.holdWhen([due] { return due; });
    PaintCount paints(&splash);
    splash.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.paints > 0; }, 2000)) << due;
    if (due) {
      QTest::qWait(300);
      EXPECT_FALSE(splash.animating()) << "started with the first screen due";
      EXPECT_LT(splash.animationFrame(), 1);
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return splash.animating(); }, 2000)) << "never started";
    }
  }
}

// The still is the animation's first frame: starting the animation draws
// nothing until its second frame.
TEST_F(RootScreen, TheSplashIsDrawnAgainOnlyForTheAnimationsLaterFrames) {
  startup::SplashView splash;
  splash.resize(500, 575);
  ASSERT_TRUE(splash.hasPictures());
  int firstFramePaints = 0, laterFramePaints = 0;
  PaintCount paints(&splash, [&] {
    if (splash.animationFrame() == 0) ++firstFramePaints;
    if (splash.animationFrame() > 0) ++laterFramePaints;
  });
  splash.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return laterFramePaints > 0; }, 3000)) << "the animation never moved";
  EXPECT_EQ(firstFramePaints, 0) << "the first frame was drawn again when the animation started";
}

// The login needs none of the background services: they start once the
// first screen has been drawn, so the start does not wait for them; for the
// login, once its keypad has been drawn, so that they do not share the
// cores with the building of the keypad.
TEST_F(RootScreen, TheBackgroundServicesStartAfterTheFirstScreenIsDrawn) {
  for (bool withAccount : {false, true}) {
    SCOPED_TRACE(withAccount ? "login" : "wizard");
    app.reset();
    lan_server::LocalPOSServer::stopServer();
    zatca::ZatcaSubmissionQueue::stop();
    if (withAccount) addAccount();
    bool lanWhenShown = true, queueWhenShown = true, receiverWhenShown = true;
    bool paintedWhenStarted = false;
    bool keypadPainted = false, begunByKeypad = true;
    PaintCount* paints = nullptr;
    start([&](QWidget* page) {
      auto* login = qobject_cast<users::LoginPage*>(page);
      paints = new PaintCount(page, [&, login] {
        if (!login || !login->loaded() || keypadPainted) return;
        keypadPainted = true;
        begunByKeypad = app->backgroundServicesBegun();
      });
      lanWhenShown = lan_server::LocalPOSServer::isRunning();
      queueWhenShown = zatca::ZatcaSubmissionQueue::initialized();
      receiverWhenShown = app->orderReceiverStarted();
    });
    QObject::connect(app.get(), &startup::MyApp::backgroundServicesReady, app.get(),
                     [&] { paintedWhenStarted = paints && paints->paints > 0; });
    waitForServices();
    EXPECT_FALSE(lanWhenShown);
    EXPECT_FALSE(queueWhenShown);
    EXPECT_FALSE(receiverWhenShown);
    EXPECT_TRUE(paintedWhenStarted) << "the first frame of the first screen comes first";
    EXPECT_TRUE(lan_server::LocalPOSServer::isRunning());
    EXPECT_TRUE(zatca::ZatcaSubmissionQueue::initialized());
    EXPECT_EQ(app->orderReceiverStarted(), withAccount);
    if (withAccount) {
      EXPECT_TRUE(keypadPainted);
      EXPECT_FALSE(begunByKeypad) << "the services began before the keypad was drawn";
    }
  }
}

TEST_F(RootScreen, AnUnreadableDatabaseIsNotAFirstRun) {
  store::Database::closeForTesting();
  {
    QFile f(data().databaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));
  }
  test_support::LogCapture log;
  QWidget* first = start();
  auto* error = qobject_cast<startup::DatabaseErrorPage*>(first);
  ASSERT_NE(error, nullptr) << "the wizard would make a second shop over data that is only unreadable";
  EXPECT_EQ(error->message(), ui::storageProblemText(store::StorageProblem::Damaged));
  auto* file = error->findChild<QLabel*>("databaseFile");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->text().contains(data().databaseFile()));
  EXPECT_FALSE(log.startingWith("Account fetch error or DB not created yet: ").isEmpty());
  EXPECT_EQ(QFileInfo(data().databaseFile()).size(), 8192) << "nothing was written over it";

  // Once the file can be read, Retry goes on to the first screen.
  store::Database::closeForTesting();
  QFile::remove(data().databaseFile());
  addAccount();
  error->findChild<QAbstractButton*>("retry")->click();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<users::LoginPage*>(app->navigator()->top()) != nullptr; }, 5000));
}

// Damage found by the check of the whole file, which runs behind the first
// screen on a large file, takes the place of whatever is on show.
TEST_F(RootScreen, DamageFoundAfterTheStartShowsTheErrorPage) {
  store::Database::closeForTesting();
  const QString file = data().databaseFile();
  {
    SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("PRAGMA journal_mode = WAL");
    raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion()));
  }
  addAccount();
  store::Database::write([](SQLite::Database& db) {
    SQLite::Statement insert(db, "INSERT INTO orders VALUES (?, ?)");
    for (int i = 0; i < 100; ++i) {
      insert.bind(1, "o" + std::to_string(i));
      insert.bind(2, std::string(1000, 'o'));
      insert.exec();
      insert.reset();
    }
  });
  store::Database::closeForTesting();
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 4096 / 2 * 4096);
    f.write(QByteArray(4096, char(0x5a)));
  }
  store::Database::setInlineCheckLimitForTesting(0);
  test_support::LogCapture log;
  start();
  const bool shown = QTest::qWaitFor(
      [&] { return qobject_cast<startup::DatabaseErrorPage*>(app->navigator()->top()) != nullptr; }, 5000);
  store::Database::setInlineCheckLimitForTesting(16 * 1024 * 1024);
  ASSERT_TRUE(shown);
  auto* page = qobject_cast<startup::DatabaseErrorPage*>(app->navigator()->top());
  EXPECT_EQ(page->message(), ui::storageProblemText(store::StorageProblem::Damaged));
  EXPECT_EQ(log.startingWith("The database was found damaged: ").size(), 1);
}

// Data in a folder this user may not write in: neither the wizard nor the
// login (nothing done there could be kept) but the reason in plain words;
// Retry goes on, lock first, once the user may write there.
TEST_F(RootScreen, AFolderThisUserMayNotWriteInIsToldAndRetryGoesOnOnceItCan) {
  if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes in any folder";
  addAccount();
  store::Database::closeForTesting();
  test_support::ReadOnlyFolder locked(data().root());
  test_support::LogCapture log;
  QWidget* first = start();
  auto* error = qobject_cast<startup::DatabaseErrorPage*>(first);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->problem(), startup::DatabaseErrorPage::Problem::FolderNotWritable);
  EXPECT_TRUE(error->message().contains(data().root())) << error->message().toStdString();
  EXPECT_EQ(log.startingWith("Accounts not read: This user may not write in the database folder ").size(), 1);
  EXPECT_TRUE(log.contains("First screen: the database folder cannot be written"));

  auto* retry = error->findChild<QAbstractButton*>("retry");
  ASSERT_NE(retry, nullptr);
  retry->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(app->navigator()->top(), error) << "still not writable: the page stays";
  EXPECT_FALSE(platform::InstanceLock::held());

  locked.restore();
  retry->click();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<users::LoginPage*>(app->navigator()->top()); }, 5000));
  EXPECT_TRUE(platform::InstanceLock::held()) << "taken before the tables are read";
}

TEST_F(RootScreen, ATakenPortIsLoggedAndTheWizardStillComes) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 0));
  lan_server::LocalPOSServer::setPort(squatter.serverPort());
  test_support::LogCapture log;
  QWidget* first = start();
  EXPECT_NE(qobject_cast<users::CreateAccount1Page*>(first), nullptr);
  waitForServices();
  EXPECT_EQ(log.startingWith("LAN order server could not start: ").size(), 1);
  EXPECT_FALSE(lan_server::LocalPOSServer::isRunning());
}

TEST_F(RootScreen, CloseOnTheFirstScreenAsksAndCancelKeepsItOpen) {
  start();
  closeAndSettle();
  ui::DialogBox* box = waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->sourceText(), "Exit application?");
  EXPECT_EQ(box->contentText()->sourceText(), "Do you want to close the POS?");
  wm->requestClose();  // a second click while the dialog is open starts nothing
  box->findChild<QAbstractButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->closeInProgress(); }, 2000));
  EXPECT_FALSE(wm->closed);
  EXPECT_TRUE(wm->preventClose);
  EXPECT_FALSE(wm->calls.contains("close"));
}

TEST_F(RootScreen, ExitStopsInterceptingThenCloses) {
  start();
  closeAndSettle();
  ui::DialogBox* box = waitForDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QAbstractButton*>("exit")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return wm->closed; }, 2000));
  EXPECT_EQ(wm->calls.mid(wm->calls.indexOf("setPreventClose(false)")),
            QStringList({"setPreventClose(false)", "close"}));
}

TEST_F(RootScreen, CloseWithAPageOpenActsAsBack) {
  start();
  auto* page = new QLabel("pushed");
  app->navigator()->push(page);
  closeAndSettle();
  EXPECT_EQ(visibleDialog(), nullptr);
  EXPECT_NE(app->navigator()->top(), page);
  EXPECT_EQ(app->navigator()->depth(), 1);
}

TEST_F(RootScreen, CloseOnTheLoginStartsTheLoginsOwnExitFlow) {
  addAccount();
  start();
  closeAndSettle();
  ui::DialogBox* box = waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->titleText()->sourceText(), "Close Application?");
  box->reject();
}

TEST_F(RootScreen, ResumeProcessesTheQueueAndRestartsTheReceiverOnlyWithAnAccount) {
  for (bool withAccount : {false, true}) {
    SCOPED_TRACE(withAccount ? "with an account" : "without an account");
    app.reset();
    if (withAccount) addAccount();
    start();
    waitForServices();
    using queue = zatca::ZatcaSubmissionQueue;
    // The queue's first run, started with its service, saves off the UI
    // thread and may still be under way; a resume during it joins it.
    test_support::runTask(queue::processPending());
    const int runs = queue::runCount();
    const int polls = cloud::RetailCloudSync::pollCount();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(queue::runCount(), runs + 1);
    EXPECT_EQ(cloud::RetailCloudSync::pollCount(), polls + (withAccount ? 1 : 0));
  }
}

}  // namespace
