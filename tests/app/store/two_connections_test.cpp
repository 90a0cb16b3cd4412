// The store against a second connection to its file, as a second copy of the
// program or the sqlite3 tool would open it: the writer's lock does not
// reach there, only SQLite's own locks do. A store transaction must take the
// write lock when it begins, not at its first write, or a read-then-write
// (Waiter::update's merge) would work on a stale read or fail at once.

#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/records.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>

namespace {

using store::Record;
using test_support::LogCapture;
using test_support::SecondConnection;

class TwoConnections : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Tables are made before anyone holds a lock, so a failure below is the
    // write's own and not its table statement's.
    store::Customer::ensureTable();
    store::Product::ensureTable();
    store::Waiter::ensureTable();
    store::Printer::ensureTable();
    other = std::make_unique<SecondConnection>();
  }
  void TearDown() override {
    other.reset();
    DataTest::TearDown();
  }

  // Lets the other connection end its transaction from a helper thread after
  // a short while, as the other program would, while this thread is held in
  // a store call.
  std::thread releaseLater(const char* sql) {
    return std::thread([this, sql] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(other->tryExec(sql), SQLITE_OK) << other->lastError();
    });
  }

  std::unique_ptr<SecondConnection> other;
};

TEST_F(TwoConnections, ItOpensTheStoresFile) {
  EXPECT_EQ(other->path(), data().databaseFile());
  EXPECT_EQ(other->db().execAndGet("PRAGMA journal_mode").getString(), "wal");
}

TEST_F(TwoConnections, AStoreTransactionHoldsTheWriteLockFromItsBegin) {
  const Record doc = test_support::productRecord({.id = "p1"});
  {
    store::Transaction tx;
    // Nothing written yet: BEGIN IMMEDIATE alone keeps the other writer out.
    EXPECT_EQ(other->tryExec("BEGIN IMMEDIATE"), SQLITE_BUSY) << "the store began a deferred transaction";
    other->rollbackIfOpen();
    EXPECT_EQ(other->tryExec(R"(INSERT INTO customers (id, data) VALUES ('theirs', '{"id":"theirs"}'))"),
              SQLITE_BUSY);

    Record copy = doc;
    ASSERT_TRUE(store::Product::add(copy));
    // Readers are not held (WAL) and see nothing uncommitted.
    EXPECT_EQ(other->intOf("SELECT COUNT(*) FROM products"), 0);
    tx.commit();
  }
  ASSERT_EQ(other->tryExec("BEGIN IMMEDIATE"), SQLITE_OK) << other->lastError();
  EXPECT_EQ(other->dataOf("products", "p1"), store::encodeDocument(doc));
  ASSERT_EQ(other->tryExec(R"(INSERT INTO customers (id, data) VALUES ('theirs', '{"id":"theirs"}'))"),
            SQLITE_OK);
  ASSERT_EQ(other->tryExec("COMMIT"), SQLITE_OK);
  EXPECT_TRUE(store::Customer::get("theirs")) << "the store sees the other side's committed row";
}

TEST_F(TwoConnections, AStoreWriteWaitsWhileTheOtherSideHoldsTheLock) {
  ASSERT_EQ(other->tryExec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other->tryExec(R"(INSERT INTO customers (id, data) VALUES ('theirs', '{"id":"theirs"}'))"),
            SQLITE_OK);
  std::thread release = releaseLater("COMMIT");
  LogCapture log;
  const auto id = store::Customer::add(Record{{"id", "ours"}, {"name", "Ali"}});
  release.join();
  EXPECT_EQ(id, QString("ours"));
  EXPECT_TRUE(log.startingWith("SQLite ").isEmpty()) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(store::Customer::get("theirs"));
  EXPECT_EQ(other->dataOf("customers", "ours"), R"({"id":"ours","name":"Ali"})");
}

TEST_F(TwoConnections, AMergeWaitsAndKeepsTheOtherSidesChange) {
  Record staff = test_support::staffRecord({}, {{"id", "w1"}});
  ASSERT_TRUE(store::Waiter::add(staff));
  Record renamed = staff;
  renamed["name"] = "Aisha K";
  ASSERT_EQ(other->tryExec("BEGIN IMMEDIATE"), SQLITE_OK);
  SQLite::Statement q(other->db(), "UPDATE waiters SET data = ? WHERE id = 'w1'");
  q.bind(1, store::encodeDocument(renamed));
  ASSERT_EQ(q.exec(), 1);
  std::thread release = releaseLater("COMMIT");
  // The merge reads the record only once it holds the lock, so it starts
  // from the renamed record instead of overwriting it with the old name.
  const bool merged = store::Waiter::update(Record{{"id", "w1"}, {"isActive", false}});
  release.join();
  ASSERT_TRUE(merged);
  const Record stored = *store::Waiter::get("w1");
  EXPECT_EQ(store::text(stored, "name"), "Aisha K");
  EXPECT_FALSE(store::isTrue(stored, "isActive"));
  EXPECT_EQ(store::text(stored, "pin"), store::text(staff, "pin"));
}

// With the other side's lock kept, each write of the store fails by the
// store's convention: one log line, the empty result, the failure told apart
// from an empty answer, and nothing changed.
struct LockedWrite {
  const char* name;
  const char* logPrefix;
  std::function<store::StoreResult<bool>()> write;  // value: the write took effect
};
void PrintTo(const LockedWrite& c, std::ostream* os) { *os << c.name; }

template <class T>
store::StoreResult<bool> tookEffect(const store::StoreResult<T>& r, bool effect) {
  store::StoreResult<bool> out(effect);
  out.failed = r.failed;
  out.error = r.error;
  return out;
}

class LockedStore : public TwoConnections, public ::testing::WithParamInterface<LockedWrite> {
 protected:
  void SetUp() override {
    TwoConnections::SetUp();
    ASSERT_TRUE(store::Customer::add(Record{{"id", "c1"}, {"name", "Ali"}}));
    ASSERT_TRUE(store::Waiter::add(test_support::staffRecord({}, {{"id", "w1"}})));
    ASSERT_TRUE(store::Printer::add(Record{{"id", "p1"}, {"name", "Counter"}}));
    before_ = snapshot();
    // The store offers no setting for its 5 s wait; the test shortens it on
    // the writer itself (the data root closes it afterwards).
    store::Database::write([](SQLite::Database& db) { db.setBusyTimeout(20); });
    ASSERT_EQ(other->tryExec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(other->tryExec(R"(INSERT INTO customers (id, data) VALUES ('theirs', '{"id":"theirs"}'))"),
              SQLITE_OK);
  }
  std::string snapshot() {
    std::string all;
    for (const char* table : {"customers", "waiters", "printers"}) {
      SQLite::Statement q(other->db(), std::string("SELECT id, data FROM ") + table + " ORDER BY id");
      while (q.executeStep()) all += q.getColumn(0).getString() + "=" + q.getColumn(1).getString() + "\n";
    }
    return all;
  }
  std::string before_;
};

TEST_P(LockedStore, AWriteFailsByTheConventionAndChangesNothing) {
  const LockedWrite& c = GetParam();
  LogCapture log;
  const store::StoreResult<bool> r = c.write();
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.value) << "the empty result";
  EXPECT_TRUE(r.error.contains("locked")) << r.error.toStdString();
  const QStringList lines = log.startingWith("SQLite ");
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith(c.logPrefix)) << lines[0].toStdString();

  ASSERT_EQ(other->tryExec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(snapshot(), before_);
  EXPECT_EQ(other->db().execAndGet("PRAGMA integrity_check").getString(), "ok");
  // The failed write left no transaction behind on the store's side.
  {
    store::Transaction tx;
    EXPECT_FALSE(tx.nested());
    ASSERT_TRUE(store::Customer::add(Record{{"id", "after"}}));
    tx.commit();
  }
  EXPECT_FALSE(other->dataOf("customers", "after").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockedStore,
    ::testing::Values(
        LockedWrite{"Add", "SQLite Customer Add Error: ",
                    [] {
                      Record doc{{"name", "new"}};
                      const auto r = store::Customer::addChecked(doc);
                      return tookEffect(r, r.value.has_value());
                    }},
        LockedWrite{"Update", "SQLite Customer Update Error: ",
                    [] {
                      return store::Customer::updateChecked(Record{{"id", "c1"}, {"name", "Changed"}});
                    }},
        LockedWrite{"Delete",
                    "SQLite Customer Delete Error: ", [] { return store::Customer::removeChecked("c1"); }},
        LockedWrite{"MergeInATransaction", "SQLite Waiter Update Error: ",
                    [] {
                      return store::Waiter::updateChecked(Record{{"id", "w1"}, {"isActive", false}});
                    }},
        LockedWrite{"Clear", "SQLite Printer Clear Error: ", [] { return store::Printer::clearChecked(); }}));

// The other side of the test below: run in a child process, it reads the
// order table inside one read transaction, says so, and keeps the
// transaction open until its standard input closes; then it counts again.
TEST(ReadInAnotherProcess, HoldsItsSnapshot) {
  const QString file = qEnvironmentVariable("ORBAY_TEST_HOLD_READ_OF");
  if (file.isEmpty()) GTEST_SKIP() << "runs as the child of ALongReadThereNeverHoldsAWriteHere";
  SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY, 5000);
  db.exec("BEGIN");
  SQLite::Statement rows(db, "SELECT id, data FROM orders");
  int seen = 0;
  while (rows.executeStep()) ++seen;
  std::cout << "holding " << seen << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cout << "still " << db.execAndGet("SELECT COUNT(*) FROM orders").getInt() << std::endl;
  db.exec("COMMIT");
}

TEST_F(TwoConnections, ALongReadThereNeverHoldsAWriteHere) {
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(store::Order::add(Record{{"id", "o" + std::to_string(i)}}));
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORBAY_TEST_HOLD_READ_OF", other->path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ReadInAnotherProcess.*"});
  QByteArray out;
  while (!out.contains("holding") && child.waitForReadyRead(30000)) out += child.readAllStandardOutput();
  ASSERT_TRUE(out.contains("holding 200")) << out.toStdString();

  // Each write lands at once, whether or not it is in a transaction, and the
  // reader still sees the table as it was when its transaction began.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store::Order::add(Record{{"id", "n" + std::to_string(i)}}));
  {
    store::Transaction tx;
    ASSERT_TRUE(store::Order::add(Record{{"id", "in-tx"}}));
    tx.commit();
  }
  EXPECT_EQ(store::Order::count(), 251);
  EXPECT_EQ(child.state(), QProcess::Running);
  child.closeWriteChannel();
  ASSERT_TRUE(child.waitForFinished(30000));
  out += child.readAllStandardOutput();
  EXPECT_TRUE(out.contains("still 200")) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

}  // namespace
