// Files that hold shop data are owner-only from their first moment, whatever
// the process's umask, appear whole or not at all, and the program's own
// temporary folder is cleared at start of what dead earlier runs left there,
// never of a run that is still alive.

#include <app/platform/data_paths.h>
#include <app/platform/data_paths_lock.h>
#include <app/platform/private_files.h>

#include <tests/support/file_mode.h>
#include <tests/support/read_only_folder.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace {

using test_support::DataTest;

// A plain write that sets no permissions, so a file it creates gets whatever the umask allows; the
// cases below rely on that. A short write counts as failure.
bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file is there.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using test_support::modeOf;

class PrivateFiles : public DataTest {
 protected:
  // Every name in `folder`, the part files of an unfinished write included.
  QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

struct MadeCase {
  const char* name;
  // Makes something under the data root and answers its path.
  std::function<QString(const QString& root)> make;
  // Expected permission bits in octal: 0600 for a file, 0700 for a folder, which needs the execute
  // bit to be entered.
  unsigned mode;
};
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class PrivateFilesMade : public PrivateFiles, public ::testing::WithParamInterface<MadeCase> {};

TEST_P(PrivateFilesMade, AreOwnerOnlyWhateverTheUmask) {
  // A umask that lets everybody read what is made: the helpers must not
  // count on the process's own.
  const test_support::UmaskScope open(0);
  // With umask 0 a plain create would leave a file at 0666, so a 0600 result can only come from
  // the helper under test.
  const QString path = GetParam().make(data().root());
  ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_EQ(modeOf(path), GetParam().mode) << std::oct << modeOf(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrivateFilesMade,
    ::testing::Values(
        MadeCase{"aWrittenFile",
                 [](const QString& root) {
                   platform::writePrivateFile(root + "/records.csv", "S.No\n");
                   return root + "/records.csv";
                 },
                 0600},
        MadeCase{"aFileWrittenOverAReadableOne",
                 [](const QString& root) {
                   writeAll(root + "/records.csv", "old");
                   // Mode 0644: the new content must not take over the rights of the file it
                   // replaces.
                   QFile::setPermissions(root + "/records.csv", QFile::ReadOwner | QFile::WriteOwner |
                                                                    QFile::ReadGroup | QFile::ReadOther);
                   platform::writePrivateFile(root + "/records.csv", "new");
                   return root + "/records.csv";
                 },
                 0600},
        MadeCase{"aCopyOfAReadableFile",
                 [](const QString& root) {
                   writeAll(root + "/shop.db", "data");
                   // The source is 0644 too; the copy must not inherit its mode.
                   QFile::setPermissions(root + "/shop.db", QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadGroup | QFile::ReadOther);
                   platform::copyPrivateFile(root + "/shop.db", root + "/copy.db", true);
                   return root + "/copy.db";
                 },
                 0600},
        MadeCase{"eachFolderMadeOnTheWay",
                 [](const QString& root) {
                   platform::makePrivateFolder(root + "/Downloads/OrbayRetail_Backup");
                   // Answers the folder in between, not the innermost one, to check the parents
                   // that were made on the way.
                   return root + "/Downloads";
                 },
                 0700},
        MadeCase{"theTemporaryFolder",
                 [](const QString&) { return QFileInfo(platform::privateTempFolder()).path(); }, 0700},
        MadeCase{"thisRunsFolder", [](const QString&) { return platform::privateTempFolder(); }, 0700},
        MadeCase{"aFileMadeByAnyoneOnceRestricted",
                 [](const QString& root) {
                   platform::restrictNewFiles();
                   // Written by the plain helper, so restrictNewFiles() has to work for files made
                   // by code that knows nothing of it.
                   writeAll(root + "/library.zip", "zip");
                   return root + "/library.zip";
                 },
                 0600}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PrivateFiles, TheTemporaryFolderLiesInTheDataRoot) {
  const QString run = platform::privateTempFolder();
  EXPECT_EQ(QFileInfo(run).path(), data().path(platform::kPrivateTempFolderName));
  EXPECT_EQ(platform::privateTempFolder(), run) << "one folder for the run";
}

TEST_F(PrivateFiles, AWriteOrCopyThatFailsLeavesNothingBehind) {
  writeAll(data().path("kept.csv"), "old content");
  // The source is missing but the target exists, so the copy must fail before it touches the
  // target.
  EXPECT_THROW(platform::copyPrivateFile(data().path("missing.zip"), data().path("kept.csv")),
               std::runtime_error);
  EXPECT_EQ(readAll(data().path("kept.csv")), "old content") << "the file it would replace stays whole";

  // The first half above has already been checked; only the part that needs a locked folder is
  // skipped.
  if (!test_support::ReadOnlyFolder::rightsApply()) GTEST_SKIP() << "root writes anywhere";
  QDir().mkpath(data().path("locked"));
  const test_support::ReadOnlyFolder locked(data().path("locked"));
  try {
    platform::writePrivateFile(data().path("locked/records.csv"), "S.No\n");
    ADD_FAILURE() << "written into a folder this user may not write in";
  } catch (const std::runtime_error& e) {
    // Only the beginning is compared, which leaves room for a reason after the path.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot write " + data().path("locked/records.csv")))
        << e.what();
  }
  EXPECT_TRUE(namesIn(data().path("locked")).isEmpty())
      << namesIn(data().path("locked")).join(", ").toStdString();
  EXPECT_THROW(platform::makePrivateFolder(data().path("locked/OrbayRetail_Backup")), std::runtime_error);
}

// ---- the start's sweep

struct EarlierRun {
  const char* name;
  // Goes into the name of the run's folder, which is how the sweep can tell an earlier run from a
  // later one.
  qint64 stamp;  // microseconds since the epoch; 0: newer than this run
  bool held;     // its process still runs
  bool removed;
};
void PrintTo(const EarlierRun& c, std::ostream* os) { *os << c.name; }

class PrivateTempSweep : public PrivateFiles, public ::testing::WithParamInterface<EarlierRun> {};

TEST_P(PrivateTempSweep, RemovesOnlyWhatDeadEarlierRunsLeft) {
  const EarlierRun& c = GetParam();
  // Asked for first, so that this run has its own folder in place before the sweep and the other
  // run is laid beside it.
  const QString own = platform::privateTempFolder();
  ASSERT_TRUE(writeAll(own + "/mine.zip", "in use"));
  const QString temp = QFileInfo(own).path();
  // For 0 the stamp is the current time in microseconds plus 3600'000'000, one hour ahead, so it
  // is later than this run's. The other rows use 1000, one millisecond after the epoch.
  const qint64 stamp = c.stamp ? c.stamp : QDateTime::currentMSecsSinceEpoch() * 1000 + 3600'000'000LL;
  const QString run = temp + QStringLiteral("/run_%1_4242").arg(stamp);
  // A nested folder with a file in it: the sweep has to remove the whole tree, not just an empty
  // folder.
  ASSERT_TRUE(QDir().mkpath(run + "/backup_x"));
  ASSERT_TRUE(writeAll(run + "/backup_x/TillwisePOS.db", "a whole copy of the shop"));
  ASSERT_TRUE(writeAll(run + ".lock", ""));
  std::intptr_t holder = -1;
  if (c.held) {
    // A lock on the run's .lock file is the sign of life. It is taken here through a handle of its
    // own, standing in for the process of that run.
    const auto lock = platform::os::lockWholeFile((run + ".lock").toStdString());
    ASSERT_EQ(lock.status, platform::os::LockStatus::Locked);
    holder = lock.handle;
  }

  // Counts runs, not files: the folder and its .lock file go together and make 1.
  EXPECT_EQ(platform::sweepPrivateTemp(), c.removed ? 1 : 0);
  EXPECT_EQ(QFileInfo::exists(run), !c.removed);
  EXPECT_EQ(QFileInfo::exists(run + ".lock"), !c.removed);
  EXPECT_EQ(readAll(own + "/mine.zip"), "in use") << "this run's own work stays";
  // Closed only after the checks, since the lock must last through the sweep; holder is still -1
  // when none was taken.
  platform::os::closeLockHandle(holder);
}

// With stamp 1000 and no lock, run_1000_4242 is removed; the same folder with its lock held stays.
// The last row holds no lock either and stays for its later stamp alone.
INSTANTIATE_TEST_SUITE_P(Table, PrivateTempSweep,
                         ::testing::Values(EarlierRun{"killedEarlier", 1000, false, true},
                                           EarlierRun{"stillRunning", 1000, true, false},
                                           EarlierRun{"startedAfterThisOne", 0, false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
