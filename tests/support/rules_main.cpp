// Shared main of the rules' test binaries. Rules hold no widgets, so these
// binaries start without the widget toolkit; paper and PDF pages still draw,
// offscreen, with the program's fonts, so printed text measures as it does
// in the program.

#include <tests/support/crash_point.h>
#include <tests/support/source_tree.h>
#include <tests/support/thread_warnings.h>

#include <app/platform/asset_bundle.h>
#include <app/ui_base/fonts.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString dir = QDir::temp().filePath("orbay-test-runtime");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
  }
  QGuiApplication app(argc, argv);
  // A crash test's child runs its one scenario, not the tests.
  if (int status = 0; test_support::runCrashScenarioIfAsked(status)) return status;
  ui::Fonts::install();
  platform::orbayProtectedAssets().useLooseFilesForTesting(test_support::sourceDir(),
                                                           test_support::builtAssetsDir());
  ::testing::InitGoogleMock(&argc, argv);
  test_support::failTestsOnWrongThreadWarnings();
  const int status = RUN_ALL_TESTS();
  // Work a test left on the pool ends while the application's fonts are
  // there, not while the application object is torn down.
  QThreadPool::globalInstance()->waitForDone(10000);
  return status;
}
