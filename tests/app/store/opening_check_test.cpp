// An existing database file is checked before anything is written to it: a
// file of a newer program, of another program, cut short or damaged is
// refused with the kind of problem it has, and keeps its bytes. A file the
// program makes is its owner's only; a full or read-only disk is told as such.

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/small_disk.h>
#include <tests/support/temp_data_root.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using store::Database;
using store::Record;
using store::StorageProblem;
using test_support::LogCapture;

QByteArray sha256(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Writes `count` orders of about 1 KB each, and a few accounts before them,
// so that the accounts' pages come first in the file.
void fillFile(SQLite::Database& raw, int count) {
  raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
  raw.exec(R"(INSERT INTO accounts VALUES ('a1', '{"id":"a1","email":"owner@shop.sa"}'))");
  raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
  SQLite::Statement insert(raw, "INSERT INTO orders VALUES (?, ?)");
  raw.exec("BEGIN");
  for (int i = 0; i < count; ++i) {
    insert.bind(1, "o" + std::to_string(i));
    insert.bind(2, R"({"note":")" + std::string(1000, char('a' + i % 26)) + "\"}");
    insert.exec();
    insert.reset();
  }
  raw.exec("COMMIT");
}

// Overwrites one page in the middle of the file, away from the header and
// the first tables' pages.
void damagePage(const QString& file) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 pages = f.size() / 4096;
  ASSERT_GT(pages, 20);
  f.seek((pages / 2) * 4096);
  f.write(QByteArray(4096, char(0x5a)));
}

struct RefusedFile {
  const char* name;
  std::function<void(const QString& file)> make;
  StorageProblem problem;
  const char* logged;  // a piece of the technical text in the log
};

class Refused : public test_support::DataTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(Refused, IsToldAsItsKindAndKeepsItsBytes) {
  Database::closeForTesting();
  const QString file = data().databaseFile();
  GetParam().make(file);
  const QByteArray before = sha256(file);
  ASSERT_FALSE(before.isEmpty());
  try {
    Database::open();
    ADD_FAILURE() << "the file was opened";
  } catch (const store::DatabaseError& e) {
    EXPECT_EQ(e.problem(), GetParam().problem) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().logged), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Nothing was changed."), std::string::npos) << e.what();
  }
  LogCapture log;
  const auto read = store::Account::getAllChecked();
  EXPECT_TRUE(read.failed);
  EXPECT_EQ(read.problem, GetParam().problem);
  Record doc{{"id", "c1"}};
  const auto write = store::Customer::addChecked(doc);
  EXPECT_TRUE(write.failed);
  EXPECT_EQ(log.startingWith("SQLite Account GetAll Error: ").size(), 1);
  Database::closeForTesting();
  EXPECT_EQ(sha256(file), before);
  EXPECT_FALSE(QFile::exists(file + "-wal") && QFile(file + "-wal").size() > 0);
}

// The start's first read, on the connection that checks the file before
// the writer is made, is refused the same way and reads nothing.
TEST_P(Refused, TheReadBeforeTheWriterIsRefusedAlikeAndReadsNothing) {
  Database::closeForTesting();
  const QString file = data().databaseFile();
  GetParam().make(file);
  const QByteArray before = sha256(file);
  ASSERT_FALSE(before.isEmpty());
  bool read = false;
  try {
    Database::readBeforeWriting([&](SQLite::Database&) { read = true; });
    ADD_FAILURE() << "the file was read";
  } catch (const store::DatabaseError& e) {
    EXPECT_EQ(e.problem(), GetParam().problem) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().logged), std::string::npos) << e.what();
  }
  EXPECT_FALSE(read);
  Database::closeForTesting();
  EXPECT_EQ(sha256(file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedFile{"NewerVersion",
                    [](const QString& file) {
                      SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                      raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
                      raw.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion() + 1));
                    },
                    StorageProblem::Newer, "written by a newer version of the program"},
        RefusedFile{"AccountsOfAnotherShape",
                    [](const QString& file) {
                      SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                      raw.exec("CREATE TABLE accounts (id, name)");
                      raw.exec("INSERT INTO accounts VALUES ('a', 'Omar')");
                    },
                    StorageProblem::Damaged, "The table accounts has no column data"},
        RefusedFile{"CutInHalf",
                    [](const QString& file) {
                      {
                        SQLite::Database raw(file.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                        fillFile(raw, 200);
                      }
                      QFile f(file);
                      ASSERT_TRUE(f.resize(f.size() / 2 / 4096 * 4096));
                    },
                    StorageProblem::Damaged, "cut short"},
        RefusedFile{"CutMidPage",
                    [](const QString& file) {
                      {
                        SQLite::Database raw(file.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                        fillFile(raw, 50);
                      }
                      QFile f(file);
                      ASSERT_TRUE(f.resize(f.size() - 1000));
                    },
                    StorageProblem::Damaged, "cut short"},
        RefusedFile{"ADamagedPage",
                    [](const QString& file) {
                      {
                        SQLite::Database raw(file.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                        fillFile(raw, 200);
                      }
                      damagePage(file);
                    },
                    StorageProblem::Damaged, "damaged"},
        RefusedFile{"NotADatabase",
                    [](const QString& file) {
                      QFile f(file);
                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                      f.write(QByteArray(8192, 'x'));
                    },
                    StorageProblem::Damaged, "not a database"}),
    [](const auto& p) { return std::string(p.param.name); });

// A large file already in WAL mode opens at once; the check of every page
// runs behind, and the damage it finds stops every later read and write.
TEST_F(Refused, DamageFoundBehindTheOpenStopsReadsAndWrites) {
  Database::closeForTesting();
  const QString file = data().databaseFile();
  {
    SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("PRAGMA journal_mode = WAL");
    fillFile(raw, 200);
    raw.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion()));
  }
  damagePage(file);
  const QByteArray before = sha256(file);
  std::atomic<int> reported{0};
  Database::setDamageHandler([&](const store::DatabaseError& e) {
    EXPECT_EQ(e.problem(), StorageProblem::Damaged);
    ++reported;
  });
  Database::setInlineCheckLimitForTesting(0);
  EXPECT_EQ(store::Account::getAll().size(), 1u) << "the accounts are checked before the open";
  Database::waitForFileCheck();
  EXPECT_EQ(reported.load(), 1);
  LogCapture log;
  Record doc{{"id", "c1"}};
  const auto write = store::Customer::addChecked(doc);
  EXPECT_TRUE(write.failed);
  EXPECT_EQ(write.problem, StorageProblem::Damaged);
  EXPECT_EQ(store::Account::getAllChecked().problem, StorageProblem::Damaged);
  Database::setDamageHandler(nullptr);
  Database::setInlineCheckLimitForTesting(16 * 1024 * 1024);
  Database::closeForTesting();
  EXPECT_EQ(sha256(file), before);
}

// The start reads its accounts before the writer is made only from a file
// whose writer will write nothing when it opens: already in WAL mode, with
// no schema step to run. Any other file is left to the writer's open, and
// the early read neither reads nor writes it.
struct FirstReadCase {
  const char* name;
  std::function<void(const QString& file)> make;  // null: no file yet
  bool readFirst;
};
void PrintTo(const FirstReadCase& c, std::ostream* os) { *os << c.name; }

class FirstRead : public test_support::DataTest, public ::testing::WithParamInterface<FirstReadCase> {};

void makeRaw(const QString& file, bool wal, int version) {
  SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  if (wal) raw.exec("PRAGMA journal_mode = WAL");
  raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
  raw.exec(R"(INSERT INTO accounts VALUES ('a1', '{"id":"a1","email":"owner@shop.sa"}'))");
  raw.exec("PRAGMA user_version = " + std::to_string(version));
}

TEST_P(FirstRead, ComesBeforeTheWriterOnlyWhenItsOpenWritesNothing) {
  Database::closeForTesting();
  const QString file = data().databaseFile();
  if (GetParam().make) GetParam().make(file);
  const QByteArray before = sha256(file);
  std::vector<std::string> ids;
  const bool read = Database::readBeforeWriting([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT id FROM accounts");
    while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
  });
  EXPECT_EQ(read, GetParam().readFirst);
  if (read) {
    EXPECT_EQ(ids, std::vector<std::string>{"a1"});
    // The writer opened behind the read takes writes, and the pool reads.
    // (A table without key columns: this file was made by hand at the
    // current version without the tables whose columns the steps make.)
    Record doc{{"id", "t1"}};
    EXPECT_FALSE(store::DiningTable::addChecked(doc).failed);
    EXPECT_EQ(store::Account::getAll().size(), 1u);
  } else {
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(sha256(file), before) << "written before its writer was opened";
  }
  Database::closeForTesting();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstRead,
    ::testing::Values(
        FirstReadCase{"InWalModeAtThisVersion",
                      [](const QString& file) { makeRaw(file, true, store::knownSchemaVersion()); }, true},
        FirstReadCase{"NoFileYet", nullptr, false},
        FirstReadCase{"NotInWalMode",
                      [](const QString& file) { makeRaw(file, false, store::knownSchemaVersion()); }, false},
        FirstReadCase{"WithASchemaStepToRun",
                      [](const QString& file) { makeRaw(file, true, store::knownSchemaVersion() - 1); },
                      false}),
    [](const auto& p) { return std::string(p.param.name); });

class Privacy : public test_support::DataTest {};

TEST_F(Privacy, AFreshFileAndItsSideFilesAreTheOwnersOnlyAndDeletesAreOverwritten) {
  Database::closeForTesting();
  ASSERT_FALSE(QFile::exists(data().databaseFile()));
  ASSERT_TRUE(store::Customer::add(Record{{"id", "c1"}, {"pin", "digest"}}));
  EXPECT_EQ(
      Database::write([](SQLite::Database& db) { return db.execAndGet("PRAGMA secure_delete").getInt(); }),
      1);
#ifndef Q_OS_WIN
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(data().databaseFile() + suffix);
    ASSERT_EQ(::stat(path.constData(), &st), 0) << path.constData();
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path.constData();
  }
#endif
}

// The folder on a disk of its own, which fills up or turns read-only.
class SmallDiskStore : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Database::closeForTesting();
    disk_ = std::make_unique<test_support::SmallDisk>(20 * 1024 * 1024);
    if (!disk_->ok()) GTEST_SKIP() << disk_->why().toStdString();
    platform::setDatabasesPath(disk_->path());
  }
  void TearDown() override {
    Database::closeForTesting();
    disk_.reset();
    DataTest::TearDown();
  }
  QString file() const { return disk_->path() + "/TillwisePOS.db"; }
  std::unique_ptr<test_support::SmallDisk> disk_;
};

TEST_F(SmallDiskStore, AFullDiskIsToldAsFullAndTheFileStaysSound) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "first"}}));
  // Most of the disk taken by something else, then sales until it is full.
  {
    QFile filler(disk_->path() + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1024 * 1024, 'f');
    for (int i = 0; i < 17; ++i) filler.write(block);
  }
  store::StoreResult<std::optional<QString>> last;
  LogCapture log;
  for (int i = 0; i < 5000; ++i) {
    Record o{{"id", "o" + std::to_string(i)}, {"note", std::string(3000, 'n')}};
    last = store::Customer::addChecked(o);
    if (last.failed) break;
  }
  ASSERT_TRUE(last.failed) << "the disk never filled";
  EXPECT_EQ(last.problem, StorageProblem::DiskFull) << last.error.toStdString();
  EXPECT_FALSE(log.startingWith("SQLite Customer Add Error: ").isEmpty());

  ASSERT_TRUE(QFile::remove(disk_->path() + "/filler"));
  EXPECT_TRUE(store::Customer::add(Record{{"id", "after"}}));
  Database::closeForTesting();
  SQLite::Database raw(file().toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

TEST_F(SmallDiskStore, AReadOnlyDiskIsSaidAtTheOpen) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "c1"}}));
  Database::closeForTesting();
  const QByteArray before = sha256(file());
  ASSERT_TRUE(disk_->setReadOnly(true));
  try {
    Database::open();
    ADD_FAILURE() << "a read-only file was opened for writing";
  } catch (const store::DatabaseError& e) {
    EXPECT_EQ(e.problem(), StorageProblem::ReadOnly) << e.what();
  }
  EXPECT_EQ(store::Account::getAllChecked().problem, StorageProblem::ReadOnly);
  Database::closeForTesting();
  ASSERT_TRUE(disk_->setReadOnly(false));
  EXPECT_EQ(sha256(file()), before);
}

}  // namespace
