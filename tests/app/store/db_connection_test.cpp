/*
 * Exercises the store's connections and its Transaction against a real database file: how it is
 * opened and set up, how reads are kept apart from the one writer, and what commit, rollback,
 * nesting and locking leave behind. The tests go through Database::read, Database::write or the
 * models, which open the file on first use. Where the file itself is the subject, a raw connection
 * or the sqlite3 tool works on it while the store has it closed. The transaction tests share a
 * plain table t, whose row count tells what lasted.
 */
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/outside_tool.h>
#include <tests/support/temp_data_root.h>

#include <sqlite3.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using store::Database;
using store::Transaction;
using test_support::LogCapture;

class Connection : public test_support::DataTest {};

TEST_F(Connection, OpensTheFileInTheDatabaseFolderWithItsSettings) {
  Database::write([&](SQLite::Database& db) {
    EXPECT_EQ(Database::openPath(), data().databaseFile());
    EXPECT_TRUE(QFileInfo(data().databaseFile()).isFile());
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), store::knownSchemaVersion());
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 2);  // FULL: a commit survives a power cut
    EXPECT_EQ(db.execAndGet("PRAGMA busy_timeout").getInt(), Database::kBusyTimeoutMs);
    EXPECT_FALSE(sqlite3_db_readonly(db.getHandle(), "main"));
  });
}

TEST_F(Connection, ReadsRunOnReadOnlyConnectionsAndWritesOnTheOneWriter) {
  auto handleOf = [](SQLite::Database& db) { return db.getHandle(); };
  sqlite3* writer = Database::write(handleOf);
  // A second thread must be handed the very same handle, since there is one writer for the process
  // and not one per thread.
  std::thread([&] { EXPECT_EQ(Database::write(handleOf), writer); }).join();
  Database::read([&](SQLite::Database& db) {
    EXPECT_NE(db.getHandle(), writer);
    EXPECT_TRUE(sqlite3_db_readonly(db.getHandle(), "main"));
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    // A nested read of the same thread keeps its connection.
    EXPECT_EQ(Database::read(handleOf), db.getHandle());
    EXPECT_THROW(db.exec("CREATE TABLE nope (v INTEGER)"), SQLite::Exception);
  });
}

TEST_F(Connection, AReadOfATableNobodyWroteFindsItEmpty) {
  // Capturing starts before the reads, so a complaint logged by either one is caught. An absent
  // table has to look like no rows, not like a failure, which is why `failed` and the value are
  // checked apart.
  LogCapture log;
  const auto all = store::Kitchen::getAllChecked();
  EXPECT_FALSE(all.failed) << all.error.toStdString();
  EXPECT_TRUE(all.value.empty());
  const auto one = store::Kitchen::getChecked("k1");
  EXPECT_FALSE(one.failed);
  EXPECT_FALSE(one.value);
  EXPECT_TRUE(store::Quotation::getAll().empty());
  EXPECT_TRUE(log.startingWith("SQLite ").isEmpty());
}

TEST_F(Connection, AnOpenFindsNoFolderWhenNoneWasChosen) {
  // Closing first makes each of the three calls below look for the folder anew instead of using an
  // open connection.
  Database::closeForTesting();
  platform::setDatabasesPath(QString());
  EXPECT_THROW(Database::open(), store::DatabaseError);
  EXPECT_THROW(Database::read([](SQLite::Database&) {}), store::DatabaseError);
  EXPECT_THROW(Database::write([](SQLite::Database&) {}), store::DatabaseError);
}

TEST_F(Connection, AnOlderFileGetsTheKnownVersionAndKeepsItsRows) {
  {
    // The raw connection sets no user_version, so the file stays at SQLite's default of 0. The
    // block closes it before the store opens the file; the read that follows is what triggers the
    // upgrade.
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE customers (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec(R"(INSERT INTO customers VALUES ('c1', '{"id":"c1","name":"Ali"}'))");
  }
  EXPECT_EQ(
      Database::read([](SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }),
      store::knownSchemaVersion());
  const auto c = store::Customer::get("c1");
  ASSERT_TRUE(c);
  EXPECT_EQ(store::text(*c, "name"), "Ali");
}

TEST_F(Connection, Sqlite3ShowsDocumentTablesAndUserVersion) {
  const QString cli = test_support::outsideTool("sqlite3");
  if (cli.isEmpty()) return;
  // These two writes make sure both tables exist for the .schema commands below.
  store::Customer::add(store::Record{{"name", "x"}});
  store::Quotation::save(store::Record{{"total", 1}});
  Database::closeForTesting();  // flush the WAL for the other process
  QProcess p;
  p.start(cli,
          {data().databaseFile(), ".schema customers", "PRAGMA user_version;", ".schema retail_quotations"});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(out.contains("CREATE TABLE customers (id TEXT PRIMARY KEY, data TEXT, ")) << out.toStdString();
  // The line breaks on both sides make the version match as a whole line, so its digits cannot be
  // found inside some longer number.
  EXPECT_TRUE(out.contains(QString("\n%1\n").arg(store::knownSchemaVersion()))) << out.toStdString();
  EXPECT_TRUE(out.contains("id TEXT PRIMARY KEY, created_at TEXT NOT NULL, data TEXT NOT NULL"))
      << out.toStdString();
}

class Transactions : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Database::write([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); });
  }
  // Called on a thread with an open transaction, this counts that transaction's own rows too,
  // because reads there see its uncommitted writes.
  int rows() {
    return Database::read(
        [](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM t").getInt(); });
  }
};

TEST_F(Transactions, CommitKeepsAndDestructionRollsBack) {
  {
    Transaction tx;
    tx.db().exec("INSERT INTO t VALUES (1)");
    tx.commit();
  }
  EXPECT_EQ(rows(), 1);
  // The exception leaves the block before any commit, so unwinding destroys tx and that alone must
  // undo the insert: the count stays 1.
  try {
    Transaction tx;
    tx.db().exec("INSERT INTO t VALUES (2)");
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(rows(), 1);
}

TEST_F(Transactions, ModelCallsInsideATransactionOfTheSameThreadGoThrough) {
  // Made before the transaction starts, so the rollback takes away the row but not the table the
  // last lookup reads.
  store::Customer::ensureTable();
  Transaction tx;
  tx.db().exec("INSERT INTO t VALUES (1)");
  store::Record doc{{"name", "inside"}};
  const auto id = store::Customer::add(doc);  // joins the transaction: the same (recursive) lock
  ASSERT_TRUE(id);
  EXPECT_TRUE(store::Customer::get(*id));  // a read inside it sees its own writes
  tx.rollback();
  EXPECT_FALSE(store::Customer::get(*id));  // it was part of the rolled back transaction
  EXPECT_EQ(rows(), 0);
}

// If the store went on believing the table existed after the rollback had removed it, the second
// add would fail on a missing table.
TEST_F(Transactions, ATableFirstMadeInsideARolledBackTransactionIsMadeAgain) {
  {
    Transaction tx;
    store::Kitchen::add(store::Record{{"name", "rolled back"}});
  }
  const auto id = store::Kitchen::add(store::Record{{"name", "kept"}});
  ASSERT_TRUE(id);
  EXPECT_TRUE(store::Kitchen::get(*id));
}

TEST_F(Transactions, NestedTransactionIsASavepoint) {
  Transaction outer;
  outer.db().exec("INSERT INTO t VALUES (1)");
  {
    Transaction inner;
    EXPECT_TRUE(inner.nested());
    inner.db().exec("INSERT INTO t VALUES (2)");
  }  // inner rolled back alone
  {
    Transaction inner;
    inner.db().exec("INSERT INTO t VALUES (3)");
    inner.commit();
  }
  outer.commit();
  EXPECT_EQ(rows(), 2);
  // The sum tells which rows stayed, not just how many: 1 + 3 = 4, while keeping the 2 in place of
  // the 3 would also count two rows but sum to 3.
  EXPECT_EQ(
      Database::read([](SQLite::Database& db) { return db.execAndGet("SELECT SUM(v) FROM t").getInt(); }), 4);
}

TEST_F(Transactions, OtherThreadsWaitUntilItEnds) {
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    Transaction tx;
    tx.db().exec("INSERT INTO t VALUES (1)");
    other = std::thread([&] {
      store::Customer::add(store::Record{{"name", "from another thread"}});
      otherDone = true;
    });
    // Gives the other thread time to reach the lock. If it is slow to start, the check below still
    // passes, so a busy machine cannot make this test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(otherDone.load());  // held outside while the transaction runs
    tx.commit();
  }
  // The join has to come after the transaction's block: joining while the transaction is open
  // would wait for a thread that is itself waiting for the writer.
  other.join();
  EXPECT_TRUE(otherDone.load());
  EXPECT_EQ(store::Customer::getAll().size(), 1u);
}

TEST_F(Transactions, ConcurrentWritersAllLand) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) store::Customer::add(store::Record{{"n", i}});
    });
  for (auto& t : threads) t.join();
  // 4 threads times 25 adds. The records carry no id, so a lost write or an id given out twice
  // would leave fewer than 100 rows.
  EXPECT_EQ(store::Customer::getAll().size(), 100u);
}

}  // namespace
