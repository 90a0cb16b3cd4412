/*
 * Checks how the platform code compares paths, picks the database folder, finds the data root and
 * keeps a second program off the same data. The folder tests lay out an executable folder and a
 * local data folder under a temporary root, put a database or a pending restore in one or both,
 * and ask which is chosen. Choosing only answers a path, while selecting also creates the folder,
 * stores it as the databases path and logs it, and the data root is worked out from that stored
 * path. The lock tests run the start-up step and use separate processes as the other program,
 * since the lock has to hold between processes.
 */
#include <app/platform/data_paths.h>

#include <tests/support/outside_tool.h>
#include <tests/support/read_only_folder.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

using test_support::TempDataRoot;

// Leaves an empty file at `path`, making missing parent folders first; an existing file would be
// truncated. The ASSERT only returns from this helper: a failure is recorded, but the calling test
// runs on.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

using test_support::runTask;

struct SamePathCase {
  const char* a;
  const char* b;
  bool same;
};
// googletest finds this through the argument's namespace and names a failing row by its two paths.
void PrintTo(const SamePathCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }
class SamePath : public ::testing::TestWithParam<SamePathCase> {};

// Both argument orders are checked, so a comparison that normalises just one side fails here.
TEST_P(SamePath, NormalisesAndIgnoresCaseAndSlashDirection) {
  EXPECT_EQ(platform::samePath(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(platform::samePath(GetParam().b, GetParam().a), GetParam().same);
}
// Worked rows: in `C:\Orbay\.\bin\..\data` the "." drops out and ".." cancels "bin", leaving
// C:/Orbay/data. In "a/../../data" the first ".." cancels "a" and the second has nothing left to
// cancel, so "../data" remains. The orbay and orbay2 row guards against comparing by prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, SamePath,
    ::testing::Values(SamePathCase{R"(C:\Program Files\Orbay)", "c:/program files/orbay/", true},
                      SamePathCase{R"(C:\Orbay\.\bin\..\data)", "C:/Orbay/data", true},
                      SamePathCase{"/opt//orbay///data", "/opt/orbay/data", true},
                      SamePathCase{"/opt/orbay", "/opt/orbay2", false},
                      SamePathCase{"/opt/orbay/images", "/opt/orbay", false}, SamePathCase{"", "/opt", false},
                      SamePathCase{"relative/a", "relative\\A", true},
                      // ".." with nothing left to climb over stays.
                      SamePathCase{"../data", "data", false}, SamePathCase{"a/../../data", "../data", true}));

class FolderChoice : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so the folders of one test are not seen
  // by the next.
  TempDataRoot data;
  QString exe() { return data.path("exe"); }
  QString local() { return data.path("local"); }
  // SetUp makes local() but not this folder below it; a test that wants a database here gets the
  // folder through touch().
  QString localDb() { return local() + "/OrbayRetail/Database"; }
  void SetUp() override {
    QDir().mkpath(exe());
    QDir().mkpath(local());
  }
};

// With no data in either place the executable folder is the default, whether or not a local data
// folder is known.
TEST_F(FolderChoice, FirstStartTakesTheExecutableFolder) {
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), exe());
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), std::nullopt), exe());
}

// A waiting restore counts as data: it outweighs even a real database in the local folder.
// Otherwise the start would open the other folder and the restore would never be applied.
TEST_F(FolderChoice, ExecutableFolderWithOnlyAPendingRestoreIsChosen) {
  QDir().mkpath(exe() + "/.restore_pending");
  touch(localDb() + "/TillwisePOS.db");
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), exe());
}

TEST_F(FolderChoice, LocalDataFolderHoldingTheDatabaseIsChosen) {
  touch(localDb() + "/TillwisePOS.db");
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), localDb());
  // The ".." leads back into the same Database folder, so this puts a pending restore beside the
  // local database. The executable folder is still empty and the choice must not change.
  QDir().mkpath(localDb() + "/../Database/.restore_pending");
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), localDb());
}

TEST_F(FolderChoice, DataInBothPlacesTheExecutableFolderWins) {
  touch(exe() + "/TillwisePOS.db");
  touch(localDb() + "/TillwisePOS.db");
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), exe());
}

// A directory with the database's name must not pass for the database, so testing that the path
// merely exists is not enough.
TEST_F(FolderChoice, AFolderNamedLikeTheDatabaseIsNoData) {
  QDir().mkpath(exe() + "/TillwisePOS.db");
  touch(localDb() + "/TillwisePOS.db");
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), local()), localDb());
}

// An empty variable must give no value rather than an empty path, from which folders such as
// "/OrbayRetail" would be built.
TEST_F(FolderChoice, EmptyLocalAppDataCountsAsUnset) {
  qputenv("LOCALAPPDATA", "");
  EXPECT_FALSE(platform::localAppData().has_value());
  qputenv("LOCALAPPDATA", local().toUtf8());
  EXPECT_EQ(platform::localAppData(), local());
  qunsetenv("LOCALAPPDATA");
  EXPECT_FALSE(platform::localAppData().has_value());
}

TEST_F(FolderChoice, SelectionCreatesTheFolderAndLogsIt) {
  // The folder from SetUp is removed so that the isDir check below proves that the selection
  // itself made it.
  QDir(exe()).removeRecursively();
  platform::setExecutableFolderForTesting(exe());
  qunsetenv("LOCALAPPDATA");
  test_support::LogCapture log;
  EXPECT_EQ(platform::selectDatabaseFolder(), exe());
  EXPECT_TRUE(QFileInfo(exe()).isDir());
  EXPECT_EQ(platform::databasesPath(), exe());
  EXPECT_EQ(platform::databaseFilePath(), exe() + "/TillwisePOS.db");
  EXPECT_TRUE(log.lines().contains("[EXE DATA V3] " + exe() + "/TillwisePOS.db"));
}

TEST_F(FolderChoice, DataRootIsTheExecutableFolderWhenTheDatabaseLiesThere) {
  platform::setExecutableFolderForTesting(exe());
  // exe() returns a fresh string, so replace() changes only this copy. The root must come back in
  // the spelling of the executable folder, not in the upper-case one stored here.
  platform::setDatabasesPath(exe().replace('/', '\\').toUpper());  // same place, other spelling
  qunsetenv("LOCALAPPDATA");
  EXPECT_EQ(platform::AppFileSystem::appDataRoot(), exe());
  const QString images = platform::AppFileSystem::getResourcesDir();
  EXPECT_EQ(images, exe() + "/images");
  EXPECT_TRUE(QFileInfo(images).isDir());
}

TEST_F(FolderChoice, DataRootIsUnderLocalAppDataOtherwise) {
  touch(localDb() + "/TillwisePOS.db");
  platform::setExecutableFolderForTesting(exe());
  qputenv("LOCALAPPDATA", local().toUtf8());
  EXPECT_EQ(platform::selectDatabaseFolder(), localDb());
  // The root is the parent of the database folder: with the database in OrbayRetail/Database, the
  // images go to OrbayRetail/images beside it.
  EXPECT_EQ(platform::AppFileSystem::appDataRoot(), local() + "/OrbayRetail");
  EXPECT_EQ(platform::AppFileSystem::getResourcesDir(), local() + "/OrbayRetail/images");
  EXPECT_TRUE(QFileInfo(local() + "/OrbayRetail/images").isDir());
}

TEST_F(FolderChoice, DataRootNeedsLocalAppDataWhenTheDatabaseIsElsewhere) {
  platform::setExecutableFolderForTesting(exe());
  platform::setDatabasesPath(localDb());
  // nullptr stands for an unset variable, which qputenv cannot express; the empty and the unset
  // case must fail in the same way.
  for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
    if (value)
      qputenv("LOCALAPPDATA", value);
    else
      qunsetenv("LOCALAPPDATA");
    try {
      platform::AppFileSystem::appDataRoot();
      // Reached only when appDataRoot() returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const platform::DataPathError& e) {
      EXPECT_STREQ(e.what(), "LOCALAPPDATA unavailable");
    }
    EXPECT_THROW(platform::AppFileSystem::getResourcesDir(), platform::DataPathError);
    // The same question without an exception: callers that can do without a root get an empty
    // optional.
    EXPECT_FALSE(platform::AppFileSystem::knownAppDataRoot().has_value());
  }
}

// ------------------------------------------ a folder this user may not write

TEST_F(FolderChoice, TheWriteCheckLeavesNothingBehind) {
  EXPECT_TRUE(platform::folder_rule::folderWritable(exe().toStdString()));
  // Hidden is needed in the filter, or a leftover probe file whose name starts with a dot would go
  // unnoticed.
  EXPECT_TRUE(QDir(exe()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_FALSE(platform::folder_rule::folderWritable(data.path("missing").toStdString()));
  EXPECT_FALSE(platform::folder_rule::folderWritable(""));
  if (!test_support::ReadOnlyFolder::rightsApply()) return;  // root writes anywhere
  test_support::ReadOnlyFolder locked(exe());
  EXPECT_FALSE(platform::folder_rule::folderWritable(exe().toStdString()));
  // Gives the rights back before the scope ends, to show that the answer follows the folder's
  // present state and is not remembered from the refusal.
  locked.restore();
  EXPECT_TRUE(platform::folder_rule::folderWritable(exe().toStdString()));
}

// What fill() puts into a folder before the start-up code looks at it.
enum class Holds { Nothing, Database, PendingRestore };

struct ReadOnlyCase {
  const char* name;
  Holds exe;    // in the executable folder, which this user may not write in
  Holds local;  // in LOCALAPPDATA/OrbayRetail/Database
  bool localAppData;
  // Also the expected answer of databaseFolderWritable(), because the executable folder is the one
  // that gets locked.
  bool choosesLocal;
  bool passedOver;  // the executable folder was passed over for the user's own folder
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because FolderChoice already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class ReadOnlyExecutableFolder : public FolderChoice, public ::testing::WithParamInterface<ReadOnlyCase> {
 protected:
  void SetUp() override {
    FolderChoice::SetUp();
    // A skip in SetUp keeps the test body from running at all; as root the locked folder would
    // still accept writes and each expectation would be wrong.
    if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes in any folder";
  }
  // Nothing leaves the folder as it is, so for a fresh install localDb() does not exist yet when
  // the choice is made.
  void fill(const QString& folder, Holds what) {
    if (what == Holds::Database) touch(folder + "/TillwisePOS.db");
    if (what == Holds::PendingRestore) QDir().mkpath(folder + "/.restore_pending");
  }
};

// Program Files: a fresh install lives in the user's own folder; data that
// already lies beside the program stays there, and the start-up is told that
// nothing can be saved.
TEST_P(ReadOnlyExecutableFolder, AFreshInstallLivesInTheUsersFolderAndDataStaysWhereItIs) {
  const ReadOnlyCase& c = GetParam();
  fill(exe(), c.exe);
  fill(localDb(), c.local);
  // Must come after fill(), which could no longer write into the executable folder once it is
  // locked.
  test_support::ReadOnlyFolder locked(exe());
  platform::setExecutableFolderForTesting(exe());
  if (c.localAppData)
    qputenv("LOCALAPPDATA", local().toUtf8());
  else
    qunsetenv("LOCALAPPDATA");

  test_support::LogCapture log;
  const QString chosen = c.choosesLocal ? localDb() : exe();
  // Asks for the bare choice first and then for the selection, which must agree with it and store
  // the same folder.
  EXPECT_EQ(platform::chooseDatabaseFolder(exe(), platform::localAppData()), chosen);
  EXPECT_EQ(platform::selectDatabaseFolder(), chosen);
  EXPECT_EQ(platform::databasesPath(), chosen);
  EXPECT_EQ(platform::databaseFolderWritable(), c.choosesLocal);
  // Comparing with passedOver demands the line in the rows that expect it and its absence in the
  // others. A database already in the user's folder is chosen for its own sake, so that row
  // expects no such line.
  EXPECT_EQ(log.contains("[EXE DATA V3] The program's folder " + exe() +
                         " holds no data and this user may not write in it: the data goes to the user's own "
                         "folder " +
                         localDb()),
            c.passedOver)
      << log.lines().join('\n').toStdString();
  // Expected in each row that stays with the locked folder. For "fresh install without
  // LOCALAPPDATA" there is nowhere else to go: chosen is exe(), passedOver is false and this
  // warning is the one that must appear.
  EXPECT_EQ(log.contains("[EXE DATA V3] This user may not write in the database folder " + exe() +
                         ": nothing can be saved there until that changes"),
            !c.choosesLocal)
      << log.lines().join('\n').toStdString();
  if (c.choosesLocal) {
    // Nothing made this folder beforehand in the fresh install row, so it shows that the selection
    // creates it.
    EXPECT_TRUE(QFileInfo(localDb()).isDir());
    EXPECT_EQ(platform::AppFileSystem::appDataRoot(), local() + "/OrbayRetail") << "pictures go there too";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyExecutableFolder,
    ::testing::Values(
        ReadOnlyCase{"fresh install", Holds::Nothing, Holds::Nothing, true, true, true},
        ReadOnlyCase{"fresh install without LOCALAPPDATA", Holds::Nothing, Holds::Nothing, false, false,
                     false},
        ReadOnlyCase{"database beside the program", Holds::Database, Holds::Nothing, true, false, false},
        ReadOnlyCase{"pending restore beside the program", Holds::PendingRestore, Holds::Nothing, true, false,
                     false},
        ReadOnlyCase{"database in the user's folder", Holds::Nothing, Holds::Database, true, true, false}),
    [](const auto& param_info) {
      // googletest allows only letters, digits and underscores in a parameter name, so the rest is
      // dropped: "database in the user's folder" becomes "databaseintheusersfolder". Two rows must
      // not shrink to the same name.
      std::string name;
      for (char ch : std::string(param_info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name;
    });

class InstanceLockTest : public test_support::DataTest {
 protected:
  QString lockFile() { return data().path(".pos_instance.lock"); }
  // `flock -n` from another process: 0 when it got the lock.
  int otherProcessTakesLock() {
    const QString flock = test_support::outsideTool("flock");
    // Callers read any value but 0 as "lock refused", so a missing tool would look like a held
    // lock. Each test that uses this therefore checks for the tool first.
    if (flock.isEmpty()) return -1;
    // With -n flock fails at once instead of waiting. When it gets the lock it runs `true` and
    // exits, which frees the lock again, so a successful probe leaves nothing held.
    return QProcess::execute(flock, {"-n", lockFile(), "true"});
  }
};

TEST_F(InstanceLockTest, InitializeTakesTheLockThatAnotherProcessCannotTake) {
  if (test_support::outsideTool("flock").isEmpty()) return;
  EXPECT_EQ(otherProcessTakesLock(), 0);  // free before
  runTask(platform::WindowsRestore::initialize());
  EXPECT_TRUE(platform::InstanceLock::held());
  EXPECT_TRUE(QFileInfo(lockFile()).isFile());
  // The lock lies on the open file, not in its content, so the file stays empty.
  EXPECT_EQ(QFileInfo(lockFile()).size(), 0);
  EXPECT_NE(otherProcessTakesLock(), 0);  // refused while held
  platform::InstanceLock::releaseForTesting();
  EXPECT_EQ(otherProcessTakesLock(), 0);  // the lock ends with the handle
}

TEST_F(InstanceLockTest, RefusedWhileAnotherHandleHoldsIt) {
  // flock locks belong to the open file, so a second open in this process
  // stands in for a second program: hold it with a separate process.
  const QString flock = test_support::outsideTool("flock");
  if (flock.isEmpty()) return;
  // The shell takes the lock on its own descriptor and becomes `sleep`, so
  // the lock lives exactly as long as this one process.
  QProcess holder;
  // sh hands the argument after the script over as $0, here the lock file. ">>" creates the file
  // if need be without truncating it, and descriptor 9 stays open across exec, so killing the
  // process ends the lock.
  holder.start("sh", {"-c", "exec 9>>\"$0\"; flock 9; exec sleep 30", lockFile()});
  ASSERT_TRUE(holder.waitForStarted());
  // A loaded machine may take seconds to start the shell: wait on time, and
  // say so plainly if the holder never got the lock, rather than blaming the
  // program for granting a lock nobody held.
  QElapsedTimer waited;
  waited.start();
  // waitForStarted() tells only that the shell runs, not that it has the lock. The loop probes
  // until flock is refused; a probe that briefly wins the lock does no harm, because the shell's
  // own `flock 9` waits for its turn.
  bool heldOutside = false;
  while (!(heldOutside = otherProcessTakesLock() != 0) && waited.elapsed() < 60'000) QThread::msleep(20);
  ASSERT_TRUE(heldOutside) << "the holder process never took the lock";
  try {
    runTask(platform::WindowsRestore::initialize());
    ADD_FAILURE() << "lock granted";
  } catch (const platform::DataPathError& e) {
    EXPECT_STREQ(e.what(), "Close the other OrbayRetail window before opening this one");
  }
  EXPECT_FALSE(platform::InstanceLock::held());
  holder.kill();
  // kill() only sends the signal; the lock is certain to be gone once the process has ended.
  holder.waitForFinished();
  // The holder is gone; a lock file left behind does not refuse.
  EXPECT_NO_THROW(runTask(platform::WindowsRestore::initialize()));
  EXPECT_TRUE(platform::InstanceLock::held());
}

// Every start names its database folder and whether a restore waits there;
// applying it is the installed step's (tests/app/backup), and without one the
// folder stays for a build that has it.
TEST_F(InstanceLockTest, EveryStartTellsItsDatabaseFolderAndWhetherARestoreWaits) {
  {
    test_support::LogCapture log;
    runTask(platform::WindowsRestore::initialize());
    // Comparing the whole list demands exactly one such line per start, not just that one is
    // present.
    EXPECT_EQ(log.startingWith("[RESTORE] startup database: "),
              QStringList({"[RESTORE] startup database: " + data().root() + "; pending: false"}));
  }
  QDir().mkpath(data().path(".restore_pending"));
  test_support::LogCapture log;
  // A second start while this process already holds the lock from the first: its own lock must not
  // refuse it.
  runTask(platform::WindowsRestore::initialize());
  EXPECT_TRUE(log.contains("[RESTORE] startup database: " + data().root() + "; pending: true"));
  EXPECT_TRUE(QFileInfo(data().path(".restore_pending")).isDir());
}

// Data beside the program in a folder this user may not write in: the lock
// file cannot be made, and the caller learns why rather than a system text.
TEST_F(InstanceLockTest, AFolderThisUserMayNotWriteInIsToldAsSuch) {
  if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes in any folder";
  // The database must exist before the folder is locked, since touch() could not create it
  // afterwards.
  touch(data().databaseFile());
  test_support::ReadOnlyFolder locked(data().root());
  try {
    runTask(platform::WindowsRestore::initialize());
    ADD_FAILURE() << "lock granted";
  } catch (const platform::DataFolderNotWritable& e) {
    EXPECT_EQ(e.folder(), data().root());
    EXPECT_EQ(e.text(), "This user may not write in the database folder " + data().root());
  }
  EXPECT_FALSE(platform::InstanceLock::held());
  locked.restore();
  // With the rights back the same call succeeds, so the refusal leaves no state behind that blocks
  // a later try.
  EXPECT_NO_THROW(runTask(platform::WindowsRestore::initialize()));
  EXPECT_TRUE(platform::InstanceLock::held());
}

TEST_F(InstanceLockTest, UnchosenDatabaseFolderIsAnError) {
  // An empty path stands for a start that never selected a folder; there is then no place for a
  // lock file, and none may be reported as held.
  platform::setDatabasesPath(QString());
  EXPECT_THROW(runTask(platform::WindowsRestore::initialize()), platform::DataPathError);
  EXPECT_FALSE(platform::InstanceLock::held());
}

}  // namespace
