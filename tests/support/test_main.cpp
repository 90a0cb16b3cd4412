// Shared main of every test binary: widgets run offscreen, so discovery and
// runs work on a headless machine.

#include <tests/support/crash_point.h>
#include <tests/support/source_tree.h>
#include <tests/support/thread_warnings.h>

#include <app/platform/asset_bundle.h>
#include <app/startup/background_services.h>
#include <app/startup/route_table.h>
#include <app/store/ui_commit_rule.h>
#include <app/ui/theme.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Counts the events being delivered on the UI thread, so the UI commit rule
// sees a page's work that a test drives without an event loop of its own
// (QTest::mouseClick, QTest::qWait, processEvents).
int deliveryDepth = 0;

class TestApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const bool uiThread = QThread::currentThread() == thread();
    if (uiThread) ++deliveryDepth;
    const bool handled = QApplication::notify(receiver, event);
    if (uiThread) --deliveryDepth;
    return handled;
  }
};

bool deliveringEvent() { return deliveryDepth > 0; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString dir = QDir::temp().filePath("orbay-test-runtime");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
  }
  TestApplication app(argc, argv);
  // A crash test's child runs its one scenario, not the tests.
  if (int status = 0; test_support::runCrashScenarioIfAsked(status)) return status;
  // The program's look, so screenshots and geometry are those of the program.
  ui::applyTheme();
  // The program's pictures and texts, read from the source tree; the fonts
  // that the build copies from the font packages, from the build's folder.
  platform::orbayProtectedAssets().useLooseFilesForTesting(test_support::sourceDir(),
                                                           test_support::builtAssetsDir());
  // Screens open each other by route name, as in the program.
  startup::registerRoutes();
  // What the program's rules announce runs as in the program.
  startup::BackgroundServices::wireAnnouncements();
  // The program's rule that the UI thread never commits, for everything a
  // test runs through the event loop (a test's own set-up outside the loop
  // writes as it likes), in every build: a test that drives a page into a
  // commit on the UI thread stops there. ORBAY_UI_COMMIT_RULE=log lists
  // every one instead of stopping at the first.
  store::setUiCommitRule(store::UiCommitRule::InsideEventLoop);
  store::setEventDeliveryProbe(&deliveringEvent);
  if (qgetenv("ORBAY_UI_COMMIT_RULE") == "log") store::setUiCommitAnswer(store::UiCommitAnswer::Log);
  ::testing::InitGoogleMock(&argc, argv);
  test_support::failTestsOnWrongThreadWarnings();
  const int status = RUN_ALL_TESTS();
  // Work a test left on the pool ends while the application's fonts are
  // there, not while the application object is torn down.
  QThreadPool::globalInstance()->waitForDone(10000);
  return status;
}
