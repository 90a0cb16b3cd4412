// From launch to the first screen on the real retail host window, offscreen:
// the host's window, its frame commands and plug-ins, the root screen and the
// page it chooses, in one process. The window changes size once, from the
// start frame to the page's own frame, and the page is first painted at the
// size it keeps.

#include <host/engine_host_window.h>
#include <tests/host/qt_print.h>
#include <tests/support/records.h>
#include <tests/support/root_screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_tree.h>

#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/startup/root_screen.h>
#include <app/store/models.h>
#include <app/ui/engine_root.h>
#include <app/ui/navigator.h>
#include <app/ui/toast.h>
#include <app/users_pages/create_account_pages.h>
#include <app/users_pages/login_page.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>

namespace {

// The application's entry point as far as the window goes: the root screen
// under the image asset bundle. The data folder, the lock and the languages
// that the real entry point sets up first come from the fixture.
int startRootScreen() {
  auto* root = new startup::MyApp;
  return ui::runOrbayProtectedApp(root) ? 0 : 1;
}

// The same, with the engine's first frame (which shows the window) late:
// the accounts are read and the login has sized the window inside its frame
// before the window first appears.
int startRootScreenWithLateFirstFrame() {
  auto* root = new startup::MyApp;
  QTimer::singleShot(400, [root] { ui::runOrbayProtectedApp(root); });
  return 0;
}

QString text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What the main window and the first page go through from launch on: each
// new geometry of the window while it is on screen, and the sizes at the
// page's first paint.
struct StartRecord {
  std::optional<QRect> shownAt;  // the window's geometry when it first appeared
  QStringList geometries;        // every later geometry, in order ("x,y WxH")
  int sizeChanges = 0;
  int sizeChangesAtFirstPaint = -1;
  std::optional<QSize> pageAtFirstPaint;
  std::optional<QSize> windowAtFirstPaint;
  QString firstFrame;  // the picture of the window right after that paint
  QSize pageAtEnd;
  QSize windowAtEnd;
  bool settled = false;
};

class StartRecorder : public QObject {
 public:
  using Probe = std::function<QWidget*(QObject*)>;  // the page, when the object is one
  StartRecorder(QWidget& window, Probe asPage, std::function<bool(QWidget* page)> settled, QString shotName)
      : window_(window),
        asPage_(std::move(asPage)),
        settled_(std::move(settled)),
        shotName_(std::move(shotName)) {
    qApp->installEventFilter(this);
  }
  ~StartRecorder() override { qApp->removeEventFilter(this); }

  StartRecord record;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &window_) {
      if (e->type() == QEvent::Show && !record.shownAt) {
        record.shownAt = last_ = window_.geometry();
      } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && record.shownAt &&
                 window_.geometry() != last_) {
        if (window_.size() != last_.size()) ++record.sizeChanges;
        last_ = window_.geometry();
        record.geometries << text(last_);
      }
      check();
    } else if (e->type() == QEvent::Paint) {
      if (QWidget* page = asPage_(watched)) {
        if (!page_) {
          page_ = page;
          record.pageAtFirstPaint = page->size();
          record.windowAtFirstPaint = window_.size();
          record.sizeChangesAtFirstPaint = record.sizeChanges;
          // The window right after that first frame, for a person to look at.
          QMetaObject::invokeMethod(
              this,
              [this] {
                record.firstFrame = test_support::saveScreenshotTo(
                    &window_, (test_support::testOutputDir() + QStringLiteral("/screenshots")), shotName_);
              },
              Qt::QueuedConnection);
        }
        check();
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  // Once the page has been painted and has settled, a few more turns of the
  // loop (whatever is still queued shows in the record), then the loop ends.
  void check() {
    if (ending_ || !page_ || !settled_(page_)) return;
    ending_ = true;
    hop(5);
  }
  void hop(int left) {
    QMetaObject::invokeMethod(
        this,
        [this, left] {
          if (left > 0) return hop(left - 1);
          record.settled = true;
          if (page_) record.pageAtEnd = page_->size();
          record.windowAtEnd = window_.size();
          QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
  }

  QWidget& window_;
  Probe asPage_;
  std::function<bool(QWidget*)> settled_;
  QString shotName_;
  QPointer<QWidget> page_;
  QRect last_;
  bool ending_ = false;
};

class StartWindow : public test_support::RootScreenTest {
 protected:
  // Launches the retail host window with the root screen in it and runs the
  // host's message loop until the page has settled.
  // The icon's pictures come from `icon`, by default as the executable has
  // them: decoded on a worker once the window is on show, and set then.
  template <class Page>
  StartRecord launch(std::function<bool(Page*)> settled, const QString& shotName,
                     int (*entry)() = &startRootScreen, std::future<QList<QImage>> icon = {}) {
    QApplication::setWindowIcon(QIcon());
    if (!icon.valid()) icon = std::async(std::launch::deferred, &host::applicationIconPictures);
    host::EngineHostWindow window(engine::Project::forExecutable(test_support::binDir()),
                                  host::Edition::Retail, std::move(icon));
    window.setAppEntry(entry);
    StartRecorder recorder(
        window, [](QObject* o) -> QWidget* { return qobject_cast<Page*>(o); },
        [settled](QWidget* page) { return settled(static_cast<Page*>(page)); }, shotName);
    EXPECT_TRUE(window.create(QStringLiteral("OrbayRetail POS"), QPoint(10, 10), QSize(1280, 720)));
    // Ends the loop should the page never settle.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20000);
    EXPECT_EQ(window.runMessageLoop(), 0) << "the page did not settle";
    if (beforeIcon_) beforeIcon_(window);
    // Set once the worker has decoded it, which the page does not wait for.
    QElapsedTimer iconWait;
    iconWait.start();
    while (!window.windowIcon().availableSizes().contains(QSize(256, 256)) && iconWait.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(256, 256))) << "the application icon";
    return recorder.record;
  }

  static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // Runs once the page has settled, before the icon is waited for.
  std::function<void(host::EngineHostWindow&)> beforeIcon_;
};

TEST_F(StartWindow, AnAccountGivesTheLoginInItsFrameWithOneChangeOfSize) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  const StartRecord r = launch<users::LoginPage>(
      [](users::LoginPage* page) { return page->loaded() && page->savedBounds().has_value(); },
      QStringLiteral("start_login_first_frame"));
  ASSERT_TRUE(r.settled);
  ASSERT_TRUE(r.shownAt);

  // Shown as the start frame; then, in one step, the login's 16:9 frame
  // inside the compact frame (1280 x 720 clamped to the work area), centred.
  // When the accounts are read before the first frame, the login has its
  // frame before the window is first shown, and keeps it.
  const QRect area = workArea();
  const QSizeF compact(std::min(1280, area.width()), std::min(720, area.height()));
  const qreal s = std::clamp(std::min(compact.width() / 920, compact.height() / 517.5), 0.1, 1.0);
  const QSize login(qRound(920 * s), qRound(517.5 * s));
  const QRect centred(
      area.topLeft() + QPoint((area.width() - login.width()) / 2, (area.height() - login.height()) / 2),
      login);
  const bool shownInLoginFrame = r.geometries.isEmpty();
  if (shownInLoginFrame) {
    EXPECT_EQ(r.shownAt->size(), login);
  } else {
    EXPECT_EQ(r.shownAt->size(), QSize(std::min(500, area.width()), std::min(575, area.height())));
    EXPECT_EQ(r.geometries, QStringList{text(centred)}) << "one move and one resize";
  }

  ASSERT_TRUE(r.pageAtFirstPaint);
  EXPECT_EQ(r.sizeChangesAtFirstPaint, shownInLoginFrame ? 0 : 1) << "not drawn in the start frame";
  EXPECT_EQ(*r.windowAtFirstPaint, login);
  EXPECT_EQ(*r.pageAtFirstPaint, r.pageAtEnd) << "first drawn at the size it keeps";
  EXPECT_FALSE(r.firstFrame.isEmpty());
}

TEST_F(StartWindow, TheFirstScreenDoesNotWaitForTheIconsPictures) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  // A worker that has not decoded them by the time the login is in place.
  std::promise<QList<QImage>> pictures;
  bool iconBeforeDecoded = true;
  beforeIcon_ = [&](host::EngineHostWindow& window) {
    iconBeforeDecoded = window.windowIcon().availableSizes().contains(QSize(256, 256));
    pictures.set_value(host::applicationIconPictures());
  };
  const StartRecord r = launch<users::LoginPage>(
      [](users::LoginPage* page) { return page->loaded() && page->savedBounds().has_value(); },
      QStringLiteral("start_login_icon_late"), &startRootScreen, pictures.get_future());
  EXPECT_TRUE(r.settled) << "the login waited for the icon";
  EXPECT_FALSE(iconBeforeDecoded);
}

TEST_F(StartWindow, ALoginSizedBeforeTheFirstFrameKeepsItsFrame) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  const StartRecord r = launch<users::LoginPage>(
      [](users::LoginPage* page) { return page->loaded() && page->savedBounds().has_value(); },
      QStringLiteral("start_login_sized_first"), &startRootScreenWithLateFirstFrame);
  ASSERT_TRUE(r.settled);
  ASSERT_TRUE(r.shownAt);
  const QRect area = workArea();
  const QSizeF compact(std::min(1280, area.width()), std::min(720, area.height()));
  const qreal s = std::clamp(std::min(compact.width() / 920, compact.height() / 517.5), 0.1, 1.0);
  const QSize login(qRound(920 * s), qRound(517.5 * s));
  EXPECT_EQ(r.shownAt->size(), login) << "shown in the login's frame";
  EXPECT_TRUE(r.geometries.isEmpty()) << r.geometries.join(", ").toStdString();
  ASSERT_TRUE(r.windowAtFirstPaint);
  EXPECT_EQ(*r.windowAtFirstPaint, login);
  EXPECT_EQ(r.windowAtEnd, login);
}

TEST_F(StartWindow, NoAccountGivesTheWizardFirstDrawnMaximised) {
  const StartRecord r = launch<users::CreateAccount1Page>(
      [](users::CreateAccount1Page* page) { return page->window()->windowState() & Qt::WindowMaximized; },
      QStringLiteral("start_wizard_first_frame"));
  ASSERT_TRUE(r.settled);
  ASSERT_TRUE(r.shownAt);
  ASSERT_TRUE(r.pageAtFirstPaint);
  // The host places the framed window over the work area and maximises it;
  // the page is drawn only after that. (Where the window system maximises
  // later, as offscreen does, the decorations then take their border off
  // the placed size: a second, smaller change.)
  EXPECT_GE(r.sizeChangesAtFirstPaint, 1) << "not drawn in the start frame";
  // Which of the two it is first drawn at depends on when the decorations
  // arrive; either way not at the start frame's size.
  EXPECT_TRUE(*r.windowAtFirstPaint == workArea().size() || *r.windowAtFirstPaint == r.windowAtEnd)
      << r.geometries.join(", ").toStdString();
  EXPECT_LE(r.sizeChanges, 2) << r.geometries.join(", ").toStdString();
  EXPECT_EQ(*r.pageAtFirstPaint, *r.windowAtFirstPaint);
  EXPECT_FALSE(r.firstFrame.isEmpty());
}

}  // namespace
