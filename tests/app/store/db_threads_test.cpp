// The store's connections under concurrent use, its schema steps, and its
// thread rules: readers never hold the writer, a file of a newer program is
// left alone, a transaction may not run its thread's event loop, and the UI
// thread may not commit.

#include <app/platform/data_paths.h>
#include <app/platform/secure_store.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/ui_commit_rule.h>

#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace db_threads {

using store::Database;
using store::Record;
using store::Transaction;
using test_support::LogCapture;

// A one-way signal between two threads; waits are bounded so a fault shows
// as a failed expectation instead of a hung test.
class Flag {
 public:
  // The flag is changed under the mutex so that a waiter cannot check it, miss the change and then
  // sleep through the notification. It is never cleared: one Flag serves for one signal.
  void set() {
    {
      std::lock_guard g(m_);
      set_ = true;
    }
    cv_.notify_all();
  }
  // Returns at once if set() came first, and false if 20 seconds pass without it. The predicate
  // also absorbs spurious wake-ups.
  bool wait() {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(20), [&] { return set_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Counts as the calling thread sees it: with its own uncommitted rows inside a transaction, with
// committed rows otherwise. The name is pasted into the SQL, so pass fixed table names.
int countOf(const char* table) {
  return Database::read([&](SQLite::Database& db) {
    return db.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt();
  });
}

class ConcurrentReaders : public test_support::DataTest {
 protected:
  // Each test starts from exactly one stored customer, c1; the counts of 1 and 2 below build on
  // that.
  void SetUp() override {
    DataTest::SetUp();
    store::Customer::ensureTable();
    ASSERT_TRUE(store::Customer::add(Record{{"id", "c1"}}));
  }
};

// The two flags force the overlap: the worker opens its snapshot and signals, this thread then
// writes and reads, and only afterwards is the worker let go to finish its query.
TEST_F(ConcurrentReaders, AReadHeldOnAWorkerDoesNotHoldAWriteOfThisThread) {
  Flag reading, written;
  std::atomic<bool> sawWriteWhileReading{false};
  std::atomic<int> rowsInItsSnapshot{-1};
  std::thread worker([&] {
    Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT id FROM customers");
      ASSERT_TRUE(q.executeStep());  // the read transaction is open now
      reading.set();
      // If the write were held up by this read, the signal could not come, and the wait would end
      // after its limit with false.
      sawWriteWhileReading = written.wait();
      // The first step already gave c1. A second row would mean that c2, committed meanwhile, had
      // leaked into the open query and would make this 2 instead of 1.
      rowsInItsSnapshot = 1 + (q.executeStep() ? 1 : 0);
    });
  });
  ASSERT_TRUE(reading.wait());
  // Both would wait for the worker if reads held the writer's lock.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "c2"}}));
  EXPECT_TRUE(store::Customer::get("c2"));
  written.set();
  worker.join();
  EXPECT_TRUE(sawWriteWhileReading.load());
  EXPECT_EQ(rowsInItsSnapshot.load(), 1) << "the reader keeps the snapshot it began with";
  EXPECT_EQ(countOf("customers"), 2);
}

TEST_F(ConcurrentReaders, AnotherConnectionsReadTransactionDoesNotHoldACommit) {
  test_support::SecondConnection other;
  ASSERT_EQ(other.tryExec("BEGIN"), SQLITE_OK);
  // A plain BEGIN is deferred and takes no snapshot; the first SELECT does. Without this read the
  // other connection would not yet be holding anything while the commit below runs.
  ASSERT_EQ(other.intOf("SELECT COUNT(*) FROM customers"), 1);  // its snapshot is taken
  LogCapture log;
  {
    Transaction tx;
    ASSERT_TRUE(store::Customer::add(Record{{"id", "c2"}}));
    tx.commit();
  }
  EXPECT_TRUE(log.startingWith("SQLite ").isEmpty()) << log.lines().join('\n').toStdString();
  // Still 1 although c2 is committed, because the transaction keeps its old snapshot. Only after
  // its COMMIT does the next query start a new one and find 2.
  EXPECT_EQ(other.intOf("SELECT COUNT(*) FROM customers"), 1);
  ASSERT_EQ(other.tryExec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(other.intOf("SELECT COUNT(*) FROM customers"), 2);
}

TEST_F(ConcurrentReaders, ATransactionReadsItsOwnWritesAndOthersDoNot) {
  Transaction tx;
  ASSERT_TRUE(store::Customer::add(Record{{"id", "c2"}}));
  EXPECT_EQ(countOf("customers"), 2);
  EXPECT_TRUE(store::Customer::get("c2"));
  // Runs while the transaction is still open here. The join returning at all shows that a reader
  // on another thread does not wait for the writer.
  std::thread([] {
    EXPECT_EQ(countOf("customers"), 1);  // a reader of another thread, not held
    EXPECT_FALSE(store::Customer::get("c2"));
  }).join();
  tx.rollback();
  EXPECT_EQ(countOf("customers"), 1);
}

TEST_F(ConcurrentReaders, ManyThreadsReadAtOnceBeyondThePoolSize) {
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  // Three threads for each reader connection, so some have to share or wait. A read that came back
  // empty for want of a connection would lower the total below kReaders * 3 * 20.
  for (int t = 0; t < Database::kReaders * 3; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        if (store::Customer::get("c1")) ++found;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), Database::kReaders * 3 * 20);
}

// A file of a newer program, in either journal mode it may have left.
class NewerFile : public test_support::DataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NewerFile, IsRefusedAndLeftByteForByte) {
  {
    // The block closes this connection before the bytes are read. In WAL mode the last close also
    // copies the log into the file, so the comparison covers the whole content in both modes.
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec(std::string("PRAGMA journal_mode = ") + GetParam());
    raw.exec("CREATE TABLE customers (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec(R"(INSERT INTO customers VALUES ('c1', '{"id":"c1"}'))");
    raw.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion() + 1));
  }
  auto bytes = [&] {
    QFile f(data().databaseFile());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };
  const QByteArray before = bytes();
  const int known = store::knownSchemaVersion();
  try {
    Database::open();
    ADD_FAILURE() << "the newer file was opened";
  } catch (const store::DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "The database was written by a newer version of the program (schema " +
                                         std::to_string(known + 1) + "; this program knows " +
                                         std::to_string(known) + "). Nothing was changed.");
  }
  LogCapture log;
  EXPECT_FALSE(store::Customer::get("c1"));
  EXPECT_FALSE(store::Customer::add(Record{{"id", "c2"}}));
  // One line for the refused get and one for the refused add: the models report the failure in the
  // log and return empty, where Database::open throws.
  EXPECT_EQ(log.startingWith("SQLite Customer ").size(), 2);
  // Closed before comparing, so that anything a connection still had to write would show in the
  // bytes.
  Database::closeForTesting();
  EXPECT_EQ(bytes(), before);
  // An empty log file may be left behind; one with content would mean that something had been
  // written beside the untouched file.
  EXPECT_FALSE(QFile::exists(data().databaseFile() + "-wal") &&
               QFile(data().databaseFile() + "-wal").size() > 0);
}

INSTANTIATE_TEST_SUITE_P(JournalMode, NewerFile, ::testing::Values("DELETE", "WAL"));

// Schema steps registered for the test only, forgotten afterwards.
class Migrations : public test_support::DataTest {
 protected:
  // Registered steps raise the known schema version for the whole process, so one left behind
  // would change what later tests expect. The database is closed first, so it is not open while
  // its steps are taken away.
  void TearDown() override {
    Database::closeForTesting();
    for (int v : registered_) store::unregisterMigrationForTesting(v);
    DataTest::TearDown();
  }
  // The version is noted only after the registration has succeeded; one that throws leaves nothing
  // for TearDown to take back.
  void add(int version, const char* name, store::MigrationStep step) {
    store::registerMigration(version, name, std::move(step));
    registered_.push_back(version);
  }
  // Records each run: its version, the file's version before it, and whether
  // it ran inside a transaction.
  store::MigrationStep recording(int version) {
    // The step captures this fixture and runs later, inside Database::open. SQLite turns
    // autocommit off while a transaction is open, hence the negation. Its CREATE TABLE would fail
    // on a second run, as the table would already exist.
    return [this, version](SQLite::Database& db) {
      runs_.push_back(
          {version, db.execAndGet("PRAGMA user_version").getInt(), !sqlite3_get_autocommit(db.getHandle())});
      db.exec("CREATE TABLE step_" + std::to_string(version) + " (v INTEGER)");
    };
  }
  // Uses a connection of its own, because asking through the store would open the database and run
  // the very steps being checked.
  int fileVersion() {
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READONLY);
    return raw.execAndGet("PRAGMA user_version").getInt();
  }
  bool fileHasTable(const std::string& name) {
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READONLY);
    return raw.tableExists(name);
  }
  struct Run {
    int version, versionBefore;
    bool inTransaction;
  };
  std::vector<Run> runs_;
  std::vector<int> registered_;
};

TEST_F(Migrations, RunOnceInOrderEachInItsOwnTransaction) {
  const int shipped = store::knownSchemaVersion();
  const int a = shipped + 1, b = shipped + 2;
  // Registered in the wrong order on purpose: the steps must run by version, not by registration.
  // With a shipped version of 2, step 3 has to find the file at 2 and step 4 has to find it at 3,
  // which also shows that the version moves after each step.
  add(b, "later", recording(b));
  add(a, "next", recording(a));
  EXPECT_EQ(store::knownSchemaVersion(), b);
  Database::open();
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0].version, a);
  EXPECT_EQ(runs_[0].versionBefore, shipped);
  EXPECT_EQ(runs_[1].version, b);
  EXPECT_EQ(runs_[1].versionBefore, a);
  EXPECT_TRUE(runs_[0].inTransaction && runs_[1].inTransaction);
  // The writer must be back in autocommit once the steps are done; a transaction left open would
  // swallow later writes.
  EXPECT_FALSE(Database::write([](SQLite::Database& db) { return !sqlite3_get_autocommit(db.getHandle()); }));
  Database::closeForTesting();
  EXPECT_EQ(fileVersion(), b);
  EXPECT_TRUE(fileHasTable("step_" + std::to_string(a)) && fileHasTable("step_" + std::to_string(b)));

  Database::open();  // a later open finds nothing to do
  EXPECT_EQ(runs_.size(), 2u);
}

TEST_F(Migrations, AFailingStepRollsBackAndKeepsTheVersionBeforeIt) {
  const int a = store::knownSchemaVersion() + 1, b = a + 1;
  add(a, "next", recording(a));
  // The step does some work before it throws, so there is something to roll back. Table creation
  // is transactional in SQLite, so half_done must vanish, while the step before it, committed on
  // its own, stays.
  add(b, "broken", [](SQLite::Database& db) {
    db.exec("CREATE TABLE half_done (v INTEGER)");
    throw std::runtime_error("no room");
  });
  try {
    Database::open();
    ADD_FAILURE() << "the open succeeded";
  } catch (const store::DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Schema step " + std::to_string(b) + " (broken) failed: no room");
  }
  Database::closeForTesting();
  EXPECT_EQ(fileVersion(), a);
  EXPECT_TRUE(fileHasTable("step_" + std::to_string(a)));
  EXPECT_FALSE(fileHasTable("half_done"));
}

TEST_F(Migrations, ARegistrationNeedsANewVersionAboveOne) {
  EXPECT_THROW(store::registerMigration(1, "one", {}), std::invalid_argument);
  // Version 2 already belongs to a shipped step, so this fails as a duplicate, whereas 1 is
  // refused for being too low.
  EXPECT_THROW(store::registerMigration(2, "shipped", {}), std::invalid_argument);
  const int next = store::knownSchemaVersion() + 1;
  // The empty step does no harm here because the body never opens the database, so nothing tries
  // to run it.
  add(next, "next", {});
  EXPECT_THROW(store::registerMigration(next, "again", {}), std::invalid_argument);
}

// The shipped steps on a file of the program before them: the version moves
// one step at a time, and a fresh file gets them all.
TEST_F(Migrations, TheShippedStepsBringAnOldFileToTheKnownVersion) {
  EXPECT_GE(store::knownSchemaVersion(), 2);
  {
    // Leaves a file at version 1 that holds only customers, so products and orders can come only
    // from the steps run at the open.
    SQLite::Database raw(data().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE customers (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec("PRAGMA user_version = 1");
  }
  Database::open();
  Database::closeForTesting();
  EXPECT_EQ(fileVersion(), store::knownSchemaVersion());
  EXPECT_TRUE(fileHasTable("products") && fileHasTable("orders"));
}

class ThreadRules : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // With a handler set, a broken rule is recorded instead of ending the process. The handler may
    // be called on whichever thread broke the rule, so the list is guarded by the mutex.
    Database::setThreadRuleHandlerForTesting([this](const char* what) {
      std::lock_guard g(m_);
      reports_.push_back(what);
    });
    store::Customer::ensureTable();
  }
  void TearDown() override {
    // The handler points into this fixture, so it has to be gone before the fixture is destroyed.
    Database::setThreadRuleHandlerForTesting(nullptr);
    DataTest::TearDown();
  }
  size_t reports() {
    std::lock_guard g(m_);
    return reports_.size();
  }
  std::mutex m_;
  std::vector<std::string> reports_;
};

TEST_F(ThreadRules, TheEventLoopRunningInsideATransactionIsReported) {
  {
    Transaction tx;
    store::Customer::add(Record{{"id", "c1"}});
    QCoreApplication::processEvents();  // as a co_await or a nested loop would
    tx.commit();
  }
  // At least one and not exactly one, since a single processEvents call may be noticed more than
  // once.
  ASSERT_GE(reports(), 1u);
  EXPECT_EQ(reports_[0], "the event loop ran while a write transaction was open on its thread");
  // Counted after the commit, so the comparison below shows whether the finished transaction still
  // causes reports.
  const size_t after = reports();
  QCoreApplication::processEvents();  // no transaction open any more
  EXPECT_EQ(reports(), after);
}

TEST_F(ThreadRules, ATransactionWithoutTheEventLoopIsQuiet) {
  {
    Transaction tx;
    store::Customer::add(Record{{"id", "c1"}});
    {
      Transaction inner;
      inner.commit();
    }
    tx.commit();
  }
  std::thread([] {
    Transaction tx;
    store::Customer::add(Record{{"id", "c2"}});
    tx.commit();
  }).join();
  // The rule is checked when the event loop runs, so it has to run once here: a transaction
  // wrongly still counted as open, from the nested commit or the ended thread, would show now.
  QCoreApplication::processEvents();
  EXPECT_EQ(reports(), 0u);
}

// A secure-store call may wait seconds for the secret service: made while
// the writer is held, it holds every other write.
TEST_F(ThreadRules, ASecureStoreCallWhileTheWriterIsHeldIsReported) {
  // `around` runs the call it is given under one kind of hold on the store; `reported` says
  // whether that hold includes the writer. A read does not, and neither does a transaction that
  // has already ended.
  struct Case {
    const char* where;
    std::function<void(const std::function<void()>&)> around;
    bool reported;
  };
  const Case cases[] = {
      {"inside a transaction",
       [](const std::function<void()>& call) {
         Transaction tx;
         call();
         tx.commit();
       },
       true},
      {"inside a write",
       [](const std::function<void()>& call) { Database::write([&](SQLite::Database&) { call(); }); }, true},
      {"inside a read",
       [](const std::function<void()>& call) { Database::read([&](SQLite::Database&) { call(); }); }, false},
      {"after a transaction",
       [](const std::function<void()>& call) {
         {
           Transaction tx;
           tx.commit();
         }
         call();
       },
       false},
  };
  for (const Case& c : cases) {
    const size_t before = reports();
    // The blocking form belongs on a worker thread.
    std::thread([&] {
      // The result is dropped: what counts is that the call was made, whether or not the key
      // exists.
      c.around([] { (void)platform::SecureStore::readBlocking(QStringLiteral("any")); });
    }).join();
    // Exactly one report for each faulty call. Comparing with the count from before keeps the
    // cases independent of each other.
    ASSERT_EQ(reports(), before + (c.reported ? 1 : 0)) << c.where;
    if (c.reported) {
      EXPECT_THAT(reports_.back(), ::testing::HasSubstr("secure-store call")) << c.where;
    }
  }
}

// Runs `work` on this thread from inside its event loop, as a page's handler
// or a resumed task runs.
void runInsideEventLoop(const std::function<void()>& work) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    work();
    loop.quit();
  });
  loop.exec();
}

class UiCommitRules : public ThreadRules {
 protected:
  void SetUp() override {
    ThreadRules::SetUp();
    // The rule is shared by the whole process; the value found here is put back in TearDown.
    before_ = store::uiCommitRule();
  }
  void TearDown() override {
    // Also covers a test that ends early while the answer is still Log; otherwise later tests
    // would get log lines where they expect a stop.
    store::setUiCommitAnswer(store::UiCommitAnswer::Stop);
    store::setUiCommitRule(before_);
    ThreadRules::TearDown();
  }
  store::UiCommitRule before_ = store::UiCommitRule::Off;
};

// A commit waits for the disk: on the UI thread every frame waits with it.
TEST_F(UiCommitRules, ACommitOnTheUiThreadIsReportedAndOneElsewhereIsNot) {
  using store::UiCommitRule;
  struct Case {
    const char* what;
    std::function<void()> work;
    bool reported;
  };
  int n = 0;
  // Each case's work runs four times in the loop below, so ids come from a counter: the single
  // write alone adds c1 to c4, and no add meets an id already stored.
  const auto add = [&n] { store::Customer::add(Record{{"id", "c" + std::to_string(++n)}}); };
  const Case cases[] = {
      {"a single write", add, true},
      {"a committed transaction",
       [&] {
         // The two adds only join the open transaction, so its one commit is the only durable one
         // and the case expects one report, not three.
         Transaction tx;
         add();
         add();
         tx.commit();
       },
       true},
      {"a plain statement on the writer",
       [] {
         // Sets data to itself, which still rewrites the rows and needs a commit. The earlier
         // cases have left rows for it to touch, so it should not be moved to the front.
         Database::write([](SQLite::Database& db) { db.exec("UPDATE customers SET data = data WHERE 1"); });
       },
       true},
      {"a rolled back transaction",
       [&] {
         Transaction tx;
         // An add inside a transaction commits nothing by itself, so with the rollback there is no
         // commit to report.
         add();
         tx.rollback();
       },
       false},
      {"a read", [] { (void)store::Customer::getAll(); }, false},
      {"a write on a worker", [&] { std::thread(add).join(); }, false},
  };
  for (const Case& c : cases) {
    // Each case passes through four stages: inside the loop and outside it under InsideEventLoop,
    // outside it under Always, and inside it with the rule off.
    store::setUiCommitRule(UiCommitRule::InsideEventLoop);
    size_t before = reports();
    runInsideEventLoop(c.work);
    ASSERT_EQ(reports(), before + (c.reported ? 1 : 0)) << c.what;
    if (c.reported) {
      EXPECT_THAT(reports_.back(), ::testing::HasSubstr("commit ran on the UI thread")) << c.what;
    }

    // Set-up code of a test, outside any loop, is left to the program's rule.
    before = reports();
    c.work();
    EXPECT_EQ(reports(), before) << c.what << ", outside the loop";
    store::setUiCommitRule(UiCommitRule::Always);
    c.work();
    // `before` is still the count from ahead of the previous run, which had to add nothing, so a
    // report here comes from Always alone.
    EXPECT_EQ(reports(), before + (c.reported ? 1 : 0)) << c.what << ", outside the loop in the program";

    store::setUiCommitRule(UiCommitRule::Off);
    before = reports();
    runInsideEventLoop(c.work);
    EXPECT_EQ(reports(), before) << c.what << ", rule off";
  }
}

// A till in a shop: the commit is kept and the log says where the rule was
// broken; nothing stops.
TEST_F(UiCommitRules, AnsweredWithTheLogACommitOnTheUiThreadIsLoggedAndKept) {
  store::setUiCommitRule(store::UiCommitRule::Always);
  store::setUiCommitAnswer(store::UiCommitAnswer::Log);
  const size_t before = reports();
  test_support::LogCapture log;
  runInsideEventLoop([] { store::Customer::add(Record{{"id", "kept"}}); });
  // Set back before the checks, so the rest of the test runs with the default answer. The rule
  // itself stays at Always, which the last commit relies on.
  store::setUiCommitAnswer(store::UiCommitAnswer::Stop);
  EXPECT_EQ(reports(), before) << "not stopped";
  EXPECT_TRUE(log.contains("UI-thread commit: a durable commit ran on the UI thread"))
      << log.lines().join('\n').toStdString();
  EXPECT_TRUE(store::Customer::get("kept").has_value());

  // Back to the default answer, the same commit is stopped.
  runInsideEventLoop([] { store::Customer::add(Record{{"id", "stopped"}}); });
  // The fixture's handler stands in for the stop, so being stopped shows as one more report and
  // the test goes on.
  EXPECT_EQ(reports(), before + 1);
}

using ThreadRulesDeathTest = test_support::DataTest;

TEST_F(ThreadRulesDeathTest, WithoutAHandlerTheFaultStopsTheProgram) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // death statement, instead of forking in the middle of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Transaction tx;
        QCoreApplication::processEvents();
      },
      "event loop ran while a write transaction was open");
}

TEST_F(ThreadRulesDeathTest, WithoutAHandlerACommitOnTheUiThreadStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Done before the rule is switched on, so the commit that ends the child is the customer's and
  // not the table's. The rule is set inside the death statement and so changes only the child
  // process.
  store::Customer::ensureTable();
  EXPECT_DEATH(
      {
        store::setUiCommitRule(store::UiCommitRule::Always);
        store::Customer::add(Record{{"id", "c1"}});
      },
      "durable commit ran on the UI thread");
}

}  // namespace db_threads
