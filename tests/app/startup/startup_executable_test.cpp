// The real retail executable started offscreen on a data folder of its own:
// an empty folder leads to the wizard, an account to the login, and a second
// copy on the same folder stops with the lock message and a non-zero code.

#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A copy of orbay_retail_pos in `folder`, with the application library and
// its assets beside it as an installation has them. The folder is the
// executable's folder, and so the database folder.
bool stageExecutable(const QString& folder) {
  const QString bin = QStringLiteral(ORBAY_BIN_DIR);
  if (!QFile::copy(bin + "/orbay_retail_pos", folder + "/orbay_retail_pos")) return false;
  QFile::link(bin + "/liborbay_engine.so", folder + "/liborbay_engine.so");
  QDir().mkpath(folder + "/data");
  QFile::link(bin + "/data/app_assets", folder + "/data/app_assets");
  return QFile::link(bin + "/data/app.so", folder + "/data/app.so");
}

struct ProcessRun {
  bool finished = false;
  int exitCode = -1;
  QString output;
};

// Runs the staged executable until `until` shows in its output (then stops
// it) or until it ends by itself.
ProcessRun runExecutable(const QString& folder, const QString& until) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LOCALAPPDATA", folder + "/local");  // holds no data: the executable's folder is chosen
  env.insert("HOME", folder + "/home");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(folder + "/orbay_retail_pos", {});
  ProcessRun run;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20000) {
    if (p.waitForFinished(50)) {
      run.finished = true;
      break;
    }
    run.output += QString::fromUtf8(p.readAll());
    if (!until.isEmpty() && run.output.contains(until)) break;
  }
  run.output += QString::fromUtf8(p.readAll());
  if (run.finished) {
    run.exitCode = p.exitCode();
  } else {
    p.kill();
    p.waitForFinished();
  }
  return run;
}

class Executable : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    QDir().mkpath(data().path("local"));
    QDir().mkpath(data().path("home"));
    ASSERT_TRUE(stageExecutable(data().root()));
  }
};

TEST_F(Executable, AnEmptyFolderStartsTheWizard) {
  ProcessRun run = runExecutable(data().root(), "First screen: ");
  EXPECT_TRUE(run.output.contains("[EXE DATA V3] " + data().root() + "/TillwisePOS.db"))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("First screen: the first-run wizard")) << run.output.toStdString();
  EXPECT_TRUE(QFileInfo(data().databaseFile()).isFile()) << "the folder became the database folder";
}

TEST_F(Executable, AnAccountStartsTheLogin) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  store::Database::closeForTesting();
  ProcessRun run = runExecutable(data().root(), "First screen: ");
  EXPECT_TRUE(run.output.contains("First screen: the login")) << run.output.toStdString();
}

TEST_F(Executable, ASecondCopyOnTheSameFolderStopsWithTheLockMessage) {
  platform::InstanceLock::acquire(data().root());  // this process is the first copy
  ProcessRun run = runExecutable(data().root(), {});
  ASSERT_TRUE(run.finished) << "no invisible process is left running";
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.output.contains(platform::kLockRefusedMessage)) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("First screen: "));
}

TEST_F(Executable, AMissingTranslationFileStopsWithItsSentence) {
  QFile::remove(data().path("data/app_assets"));
  QDir().mkpath(data().path("data/app_assets/assets"));
  ProcessRun run = runExecutable(data().root(), {});
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.output.contains("Start-up stopped: ")) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("_auto.json")) << "the sentence names the file";
}

}  // namespace
