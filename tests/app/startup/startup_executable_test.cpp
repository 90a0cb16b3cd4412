// The real retail executable started offscreen on a data folder of its own:
// an empty folder leads to the wizard, an account to the login, each shown in
// its own frame right after the start frame, and a second copy on the same
// folder stops with the lock message and a non-zero code.

#include <tests/support/file_mode.h>
#include <tests/support/read_only_folder.h>
#include <tests/support/records.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/backup/staged_restore.h>
#include <app/platform/data_paths.h>
#include <app/platform/data_paths_lock.h>
#include <app/platform/private_files.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A copy of orbay_retail_pos in `folder`, with the application library and
// its assets beside it as an installation has them. The folder is the
// executable's folder, and so the database folder.
bool stageExecutable(const QString& folder) {
  const QString bin = test_support::binDir();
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

// A 1920 x 1040 screen at 96 DPI whose windows have no decorations.
constexpr const char* kScreen1920x1040 =
    R"({"windowFrameMargins": false, "screens": [{"name": "s", "x": 0, "y": 0,
        "width": 1920, "height": 1040, "logicalDpi": 96, "logicalBaseDpi": 96}]})";

// Runs the staged executable until `until` shows in its output (then stops
// it) or until it ends by itself; on the given offscreen screen, if any.
// LOCALAPPDATA is `localAppData`, else folder/local.
ProcessRun runExecutable(const QString& folder, const QString& until, const char* screen = nullptr,
                         const QString& localAppData = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (screen) {
    QFile config(folder + "/screen.json");
    if (config.open(QIODevice::WriteOnly)) config.write(screen);
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
  }
  // Holds no data: the executable's folder is chosen.
  env.insert("LOCALAPPDATA", localAppData.isEmpty() ? folder + "/local" : localAppData);
  env.insert("HOME", (localAppData.isEmpty() ? folder : localAppData) + "/home");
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

TEST_F(Executable, AStartClearsWhatKilledRunsLeftInItsTemporaryFolderAndKeepsItsDataPrivate) {
  const QString temp = data().path(platform::kPrivateTempFolderName);
  // A run killed halfway through a backup, and one that still runs.
  for (const QString& run : {temp + "/run_1000_11", temp + "/run_2000_22"}) {
    ASSERT_TRUE(QDir().mkpath(run + "/backup_x"));
    QFile copy(run + "/backup_x/TillwisePOS.db");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("a whole copy of the shop");
  }
  const auto alive = platform::os::lockWholeFile((temp + "/run_2000_22.lock").toStdString());
  ASSERT_EQ(alive.status, platform::os::LockStatus::Locked);
  ProcessRun run = runExecutable(data().root(), "First screen: ");
  EXPECT_TRUE(run.output.contains("First screen: the first-run wizard")) << run.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(temp + "/run_1000_11")) << run.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(temp + "/run_2000_22/backup_x/TillwisePOS.db"))
      << "a running copy's work stays";
  platform::os::closeLockHandle(alive.handle);
  EXPECT_EQ(test_support::modeOf(data().databaseFile()), 0600u);
}

TEST_F(Executable, AnAccountStartsTheLogin) {
  ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
  store::Database::closeForTesting();
  ProcessRun run = runExecutable(data().root(), "First screen: ");
  EXPECT_TRUE(run.output.contains("First screen: the login")) << run.output.toStdString();
}

// The frames the window shows from its first appearance on, each once.
QStringList shownFrames(const QString& output) {
  QStringList frames;
  bool shown = false;
  for (const QString& line : output.split('\n')) {
    if (line.startsWith("[HOST] first frame")) shown = true;
    if (!shown || !line.startsWith("[HOST] frame ")) continue;
    const QString frame = line.mid(13).trimmed();
    if (frames.isEmpty() || frames.last() != frame) frames << frame;
  }
  return frames;
}

struct FirstFrameCase {
  const char* name;
  bool account;
  const char* pageFrame;
};
void PrintTo(const FirstFrameCase& c, std::ostream* os) { *os << c.name; }
class FirstScreenFrame : public Executable, public ::testing::WithParamInterface<FirstFrameCase> {};

// From the start frame straight to the first screen's frame: the login's
// 920 x 518 centred, or the wizard's maximised window, with nothing between.
TEST_P(FirstScreenFrame, FollowsTheStartFrameWithNothingBetween) {
  if (GetParam().account) {
    ASSERT_TRUE(store::Account::add(test_support::accountRecord()));
    store::Database::closeForTesting();
  }
  const QString page = QString::fromLatin1(GetParam().pageFrame);
  ProcessRun run = runExecutable(data().root(), "[HOST] frame " + page, kScreen1920x1040);
  const QString start = "710,232 500x575 borderless normal visible dpi 96";
  EXPECT_EQ(shownFrames(run.output).join(" | ").toStdString(), (start + " | " + page).toStdString())
      << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstScreenFrame,
    ::testing::Values(FirstFrameCase{"login", true, "500,261 920x518 borderless normal visible dpi 96"},
                      FirstFrameCase{"wizard", false, "0,0 1920x1040 framed maximized visible dpi 96"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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

// A restore staged while the program ran is applied by the next start of
// the real executable, before the database opens.
class RestoreAtStart : public Executable {
 protected:
  void SetUp() override {
    Executable::SetUp();
    ASSERT_TRUE(store::Account::add(test_support::accountRecord({.name = "Live Shop"})));
    store::Database::closeForTesting();
    QFile::copy(data().databaseFile(), data().path("backup.db"));
    ASSERT_NO_THROW(backup::WindowsRestore::stage(data().path("backup.db")));
    QFile tagFile(data().path(".restore_pending/tag"));
    ASSERT_TRUE(tagFile.open(QIODevice::ReadOnly));
    tag = QString::fromUtf8(tagFile.readAll());
  }
  QString tag;
};

TEST_F(RestoreAtStart, APendingRestoreIsAppliedBeforeTheFirstScreen) {
  ProcessRun run = runExecutable(data().root(), "First screen: ");
  EXPECT_TRUE(run.output.contains("[RESTORE] startup database: " + data().root() + "; pending: true"))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("[RESTORE] Pending restore applied successfully."))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("First screen: the login")) << run.output.toStdString();
  EXPECT_TRUE(QFileInfo(data().path("RestoreBackups/" + tag + "/backup_complete")).isFile());
  EXPECT_FALSE(QFileInfo::exists(data().path(".restore_pending")));
}

TEST_F(RestoreAtStart, AnInvalidMarkerStopsTheStartWithItsSentence) {
  QFile tagFile(data().path(".restore_pending/tag"));
  ASSERT_TRUE(tagFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
  tagFile.write("restore_12_ ");
  tagFile.close();
  ProcessRun run = runExecutable(data().root(), {});
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.contains("Start-up stopped: Invalid restore marker")) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("First screen: "));
  EXPECT_TRUE(QFileInfo(data().path(".restore_pending")).isDir()) << "left for the next start";
}

// Installed where this user may not write (Program Files): a fresh install
// starts in the user's own folder; data already beside the program stays
// there and the first screen says why nothing can be saved.
class ReadOnlyInstall : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes in any folder";
    QDir().mkpath(program());
    QDir().mkpath(local() + "/home");
    ASSERT_TRUE(stageExecutable(program()));
  }
  QString program() { return data().path("program"); }
  QString local() { return data().path("local"); }
};

TEST_F(ReadOnlyInstall, AFreshInstallStartsTheWizardInTheUsersFolder) {
  test_support::ReadOnlyFolder locked(program());
  ProcessRun run = runExecutable(program(), "First screen: ", nullptr, local());
  const QString chosen = local() + "/OrbayRetail/Database";
  EXPECT_TRUE(run.output.contains("[EXE DATA V3] The program's folder " + program()))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("[EXE DATA V3] " + chosen + "/TillwisePOS.db")) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("First screen: the first-run wizard")) << run.output.toStdString();
  EXPECT_TRUE(QFileInfo(chosen + "/.pos_instance.lock").isFile()) << "the lock lies beside the data";
}

TEST_F(ReadOnlyInstall, DataBesideTheProgramShowsWhyItCannotBeSaved) {
  QFile db(program() + "/TillwisePOS.db");
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  db.close();
  test_support::ReadOnlyFolder locked(program());
  ProcessRun run = runExecutable(program(), "First screen: ", nullptr, local());
  EXPECT_FALSE(run.finished) << "the program runs on, showing the page: " << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("First screen: the database folder cannot be written"))
      << run.output.toStdString();
  EXPECT_FALSE(QFileInfo(local() + "/OrbayRetail").exists()) << "the data is not left behind for a new shop";
}

}  // namespace
