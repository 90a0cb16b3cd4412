// A checkpoint copies the log's pages back into the database file in page
// order, page 1 (with the new page count) first, so between its first and
// its last write the file is shorter than its header says while the log is
// still whole. A process killed at any of those writes leaves a file that
// SQLite reads whole through its log: the program opens it with every
// committed row, whether the state is made from the checkpoint's page
// writes or left by a writer killed at one of them. A file that is really
// cut short is still refused.

#include <app/core/crash_point.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/crash_point.h>
#include <tests/support/temp_data_root.h>

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace checkpoint_states {

using store::Database;

constexpr int kPage = 4096;
constexpr int kRows = 60;
constexpr int kRowsPerCommit = 20;

QByteArray readAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

std::uint32_t bigEndian32(const QByteArray& b, qint64 at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

// The page numbers of the log's frames, in the order a checkpoint writes
// them: ascending, each once.
std::vector<std::uint32_t> pagesOfLog(const QByteArray& wal) {
  std::set<std::uint32_t> pages;
  for (qint64 at = 32; at + 24 + kPage <= wal.size(); at += 24 + kPage) pages.insert(bigEndian32(wal, at));
  return {pages.begin(), pages.end()};
}

struct Files {
  QByteArray before;  // the database file before the checkpoint
  QByteArray wal;     // its log, holding the rows not yet checkpointed
  QByteArray after;   // the database file once the checkpoint is done
};

// A database the program made, then rows committed by a writer whose log
// was never checkpointed (autocheckpoint off, none at its close), growing
// the file by many pages.
Files makeFiles(const QString& file) {
  Files out;
  {
    Database::open();
    Database::closeForTesting();
    SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA wal_autocheckpoint = 0");
    sqlite3_db_config(raw.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    raw.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, note TEXT)");
    SQLite::Statement insert(raw, "INSERT INTO sales (note) VALUES (?)");
    for (int i = 0; i < kRows; ++i) {
      if (i % kRowsPerCommit == 0) raw.exec("BEGIN");
      insert.bind(1, std::string(3000, char('a' + i % 26)));
      insert.exec();
      insert.reset();
      if (i % kRowsPerCommit == kRowsPerCommit - 1) raw.exec("COMMIT");
    }
  }
  QFile::remove(file + "-shm");  // a killed run's is rebuilt from the log
  out.before = readAll(file);
  out.wal = readAll(file + "-wal");
  QTemporaryDir scratch;
  const QString copy = scratch.filePath("copy.db");
  writeAll(copy, out.before);
  writeAll(copy + "-wal", out.wal);
  {
    SQLite::Database raw(copy.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  out.after = readAll(copy);
  return out;
}

// The file as a checkpoint killed after its first `writes` page writes
// leaves it.
QByteArray killedAfter(const Files& f, const std::vector<std::uint32_t>& order, std::size_t writes) {
  QByteArray file = f.before;
  for (std::size_t i = 0; i < writes; ++i) {
    const qint64 at = qint64(order[i] - 1) * kPage;
    if (file.size() < at + kPage) file.resize(at + kPage, '\0');
    file.replace(at, kPage, f.after.mid(at, kPage));
  }
  return file;
}

int salesIn(const QString& file) {
  SQLite::Database raw(file.toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("PRAGMA integrity_check").getString(), "ok");
  return raw.execAndGet("SELECT COUNT(*) FROM sales").getInt();
}

// The next start opens the file, and it holds every committed row.
void expectStartWithEveryRow(const QString& file) {
  try {
    Database::open();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  Database::closeForTesting();
  EXPECT_EQ(salesIn(file), kRows);
}

class CheckpointStates : public test_support::DataTest {};

TEST_F(CheckpointStates, EveryStateOfAKilledCheckpointOpensWithEveryCommittedRow) {
  const QString file = data().databaseFile();
  const Files f = makeFiles(file);
  const std::vector<std::uint32_t> order = pagesOfLog(f.wal);
  ASSERT_GT(order.size(), 40u);
  ASSERT_EQ(order.front(), 1u);
  ASSERT_GT(f.after.size(), f.before.size());
  // The writes replayed to their end are the checkpoint's own result.
  ASSERT_EQ(killedAfter(f, order, order.size()), f.after);

  int shorter = 0;
  for (std::size_t writes = 0; writes < order.size(); ++writes) {
    SCOPED_TRACE("killed after " + std::to_string(writes) + " of " + std::to_string(order.size()) +
                 " page writes");
    const QByteArray left = killedAfter(f, order, writes);
    writeAll(file, left);
    writeAll(file + "-wal", f.wal);
    QFile::remove(file + "-shm");
    if (left.size() < f.after.size() && writes > 0) ++shorter;
    expectStartWithEveryRow(file);
  }
  EXPECT_GT(shorter, 10) << "few states were shorter than their header says";
}

// A file shorter than its header says with no log that holds the missing
// pages is cut short, whatever else lies beside it.
TEST_F(CheckpointStates, AFileCutShortIsStillRefused) {
  const QString file = data().databaseFile();
  const Files f = makeFiles(file);
  const std::vector<std::uint32_t> order = pagesOfLog(f.wal);
  const QByteArray half = killedAfter(f, order, order.size() / 2);
  ASSERT_LT(half.size(), f.after.size());
  struct Case {
    const char* name;
    QByteArray wal;
  };
  const std::vector<Case> cases = {
      {"no log", {}},
      {"a log that lost its commits", f.wal.left(32 + 24 + kPage)},
      {"a log of another file",
       [&] {
         QByteArray other = f.wal;
         other[16] = char(other[16] ^ 0x5a);  // its salt: no frame belongs to it
         return other;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(file, half);
    QFile::remove(file + "-wal");
    QFile::remove(file + "-shm");
    if (!c.wal.isEmpty()) writeAll(file + "-wal", c.wal);
    try {
      Database::open();
      ADD_FAILURE() << "the file was opened";
    } catch (const store::DatabaseError& e) {
      EXPECT_EQ(e.problem(), store::StorageProblem::Damaged);
      EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
    Database::closeForTesting();
    EXPECT_EQ(readAll(file), half);
  }
}

// ---- a real writer, killed at a page write of its checkpoint

constexpr const char* kPageWritten = "checkpoint.page-written";
constexpr const char* kKillAtVar = "ORBAY_TEST_KILL_AT_PAGE_WRITE";

// The system calls SQLite's file layer writes with, wrapped to count the
// page writes into the database file (not its log) and stop at the asked one.
ino_t databaseInode = 0;
int killAt = 0, pagesWritten = 0;
ssize_t (*realPwrite)(int, const void*, size_t, off_t) = nullptr;
ssize_t (*realPwrite64)(int, const void*, size_t, off_t) = nullptr;
ssize_t (*realWrite)(int, const void*, size_t) = nullptr;

void noteWrite(int fd, ssize_t written) {
  struct stat st {};
  if (written != kPage || ::fstat(fd, &st) != 0 || st.st_ino != databaseInode) return;
  if (++pagesWritten == killAt) core::crashPoint(kPageWritten);
}
ssize_t countedPwrite(int fd, const void* b, size_t n, off_t at) {
  const ssize_t r = realPwrite(fd, b, n, at);
  noteWrite(fd, r);
  return r;
}
ssize_t countedPwrite64(int fd, const void* b, size_t n, off_t at) {
  const ssize_t r = realPwrite64(fd, b, n, at);
  noteWrite(fd, r);
  return r;
}
ssize_t countedWrite(int fd, const void* b, size_t n) {
  const ssize_t r = realWrite(fd, b, n);
  noteWrite(fd, r);
  return r;
}

template <class Call>
void wrapSystemCall(sqlite3_vfs* vfs, const char* name, Call& real, Call counted) {
  if (const sqlite3_syscall_ptr found = vfs->xGetSystemCall(vfs, name)) {
    real = reinterpret_cast<Call>(found);
    vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(counted));
  }
}

ORBAY_CRASH_SCENARIO(checkpointKilledAtAPageWrite) {
  const std::string file = platform::databaseFilePath().toStdString();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("no database");
  databaseInode = st.st_ino;
  killAt = qEnvironmentVariableIntValue(kKillAtVar);
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  wrapSystemCall(vfs, "pwrite", realPwrite, &countedPwrite);
  wrapSystemCall(vfs, "pwrite64", realPwrite64, &countedPwrite64);
  wrapSystemCall(vfs, "write", realWrite, &countedWrite);
  SQLite::Database raw(file, SQLite::OPEN_READWRITE);
  raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

class CheckpointKilled : public CheckpointStates, public ::testing::WithParamInterface<int> {};

TEST_P(CheckpointKilled, TheNextStartOpensWithEveryCommittedRow) {
  const QString file = data().databaseFile();
  const Files f = makeFiles(file);
  qputenv(kKillAtVar, QByteArray::number(GetParam()));
  const auto run =
      test_support::runUntilCrashPoint("checkpointKilledAtAPageWrite", data().root(), kPageWritten);
  qunsetenv(kKillAtVar);
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  const QByteArray left = readAll(file);
  EXPECT_NE(left, f.before) << "the checkpoint had begun";
  EXPECT_LT(left.size(), f.after.size()) << "the file is shorter than its header says";
  expectStartWithEveryRow(file);
}

INSTANTIATE_TEST_SUITE_P(PageWrites, CheckpointKilled, ::testing::Values(1, 2, 20));

}  // namespace checkpoint_states
