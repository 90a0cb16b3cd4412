// Invoice-number reservation: the local identity of a fresh installation,
// the counter taken from the state, the table and the stored ids, the order
// of concurrent requests, the refusals, and where the work runs.

#include <tests/app/sales/numbering_fixture.h>

#include <app/platform/secure_store.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <engine/plugin_registry.h>
#include <host/plugins/secure_storage.h>
#include <tests/support/no_secret_service.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace numbering_test;
using sales::InvoiceNumbering;
using store::Record;

// LW and 32 upper-case hexadecimal digits, 34 characters in all. Tests cut a local prefix out of a
// number with mid(4, 34), which skips "INV-" and takes these 34.
const QString kLocal = QStringLiteral("LW0123456789ABCDEF0123456789ABCDEF");
const QString kInstallation = QStringLiteral("3f2b8c1e-5d4a-4b6f-9e7d-2a1c0b9f8e7d");

// A match anywhere in the text is enough, so a pattern must bring its own ^ and $ to test the
// whole of it.
bool matches(const QString& text, const char* pattern) {
  return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

// Stored identities are compared as text, so expected values go through the same dump as the
// stored ones.
QString json(const Record& r) { return QString::fromStdString(r.dump()); }

// The first reservation creates the local identity. The secret and the table row both end up with
// the last number issued, 1, and the second reservation raises the row to 2.
TEST_F(NumberingTest, AFreshInstallationNumbersLocallyFromOne) {
  const QString first = reserve();
  EXPECT_TRUE(matches(first, "^INV-LW[0-9A-F]{32}-001$")) << first.toStdString();
  EXPECT_TRUE(matches(first, keys::kLocalInvoiceNumberPattern));
  const QString prefix = first.mid(4, 34);

  EXPECT_EQ(secret(keys::kLocalStateKey), json({{"prefix", prefix.toStdString()}, {"counter", 1}}));
  // The middle field stays empty: a local sequence has no installation id.
  EXPECT_EQ(localRow(), (Row{prefix, {}, 1}));
  EXPECT_EQ(reserve(), "INV-" + prefix + "-002");
  EXPECT_EQ(localRow(), (Row{prefix, {}, 2}));
  // A local identity touches nothing of the registered one.
  EXPECT_FALSE(registeredRow());
  EXPECT_FALSE(secret(keys::kInstallationKey));
  EXPECT_FALSE(secret(keys::kRegisteredStateKey));
}

TEST_F(NumberingTest, TwoInstallationsMakeDifferentLocalPrefixes) {
  const QString first = reserve().mid(4, 34);
  // Another installation: its own database and secure store.
  secrets().remove(keys::kLocalStateKey);
  // The row has to go with the secret. A row left alone would be refused as a lost identity
  // instead of leading to a new prefix.
  exec("DELETE FROM invoice_number_local_sequence_v1");
  EXPECT_NE(reserve().mid(4, 34), first);
}

// The next counter is one above the largest of the identity's counter, the
// table's and the counters of stored ids of the same prefix.
struct CounterCase {
  const char* name;
  // The counter in the secret, that is, the last number issued according to the identity.
  qint64 state;
  // Empty means that the table has no row yet; the reservation must then create it.
  std::optional<qint64> row;
  std::vector<std::string> ids;  // "P" stands for the identity's prefix
  qint64 next;
};

// Worked through for the second case: state 12, row 12 and ids 41, 39 and 7 give 41 + 1 = 42. Ids
// are compared as numbers, so 0039 is 39. In the last case none of the ids may count: one taken
// for 900 would give 901, and the Arabic-Indic digits, which read 45, would give 46, where 12 + 1
// = 13 is right.
const CounterCase kCounterCases[] = {
    {"stored ids ahead of the state", 12, std::nullopt, {"INV-{P}-041"}, 42},
    {"stored ids ahead of state and table", 12, 12, {"INV-{P}-041", "INV-{P}-0039", "INV-{P}-007"}, 42},
    {"the table ahead of the state", 12, 50, {"INV-{P}-041"}, 51},
    {"the state ahead of all", 77, 50, {"INV-{P}-041"}, 78},
    {"three digits stay three", 998, 998, {}, 999},
    {"four digits when needed", 999, 999, {}, 1000},
    {"leading zeros read as the number", 5, std::nullopt, {"INV-{P}-0000000000000000000000077"}, 78},
    {"ids that are not this sequence's",
     12,
     std::nullopt,
     {"INV-{P}-041x", "INV-{P}-041-1", "INV-{P}-", "INV-{P}-4 1", "XINV-{P}-900", "INV-{P}X-900", "{P}-900",
      "inv-{P}-900", "INV-{P}-\u0664\u0665", "INV-W99-900-{P}"},
     13},
};

enum class Kind { Local, Registered };

// Puts one counter case under either kind of identity, so that both are held to the same rule.
class CounterTest : public NumberingTest {
 protected:
  QString prefixOf(Kind k) const { return k == Kind::Local ? kLocal : QStringLiteral("W12"); }
  // Expects emptied tables and secrets. A registered identity needs the installation id in three
  // places, its own secret, the state and the row, and a difference between them would be refused
  // before any counting.
  void setUpIdentity(Kind k, const CounterCase& c) {
    if (k == Kind::Local) {
      putSecret(keys::kLocalStateKey, json({{"prefix", kLocal.toStdString()}, {"counter", c.state}}));
      if (c.row) putLocalRow({kLocal, {}, *c.row});
    } else {
      putSecret(keys::kInstallationKey, kInstallation);
      putSecret(keys::kRegisteredStateKey, json(registeredState(c.state)));
      if (c.row) putRegisteredRow({"W12", kInstallation, *c.row});
    }
  }
  // With a key of its own at the end, which the numbering keeps as it is.
  static Record registeredState(qint64 counter) {
    // The extra field shows that a reservation rewrites the counter and leaves the rest of the
    // state alone.
    return {{"prefix", "W12"},
            {"device", "retail-windows-12"},
            {"installation", kInstallation.toStdString()},
            {"counter", counter},
            {"note", "kept"}};
  }
};

TEST_F(CounterTest, NextNumberIsOneAboveTheHighestKnownCounter) {
  for (Kind kind : {Kind::Local, Kind::Registered}) {
    for (const CounterCase& c : kCounterCases) {
      SCOPED_TRACE(std::string(kind == Kind::Local ? "local: " : "registered: ") + c.name);
      // Orders are cleared too, because their ids take part in the maximum and would carry over
      // into the next case.
      exec("DELETE FROM orders");
      exec("DELETE FROM invoice_number_local_sequence_v1");
      exec("DELETE FROM invoice_number_sequence_v5b");
      for (const char* key : {keys::kLocalStateKey, keys::kRegisteredStateKey, keys::kInstallationKey})
        secrets().remove(QString::fromLatin1(key));
      setUpIdentity(kind, c);
      const QString prefix = prefixOf(kind);
      // The loop copies each id because replace() changes it in place. Each id must contain {P}:
      // without it find() returns npos and replace() throws.
      for (std::string id : c.ids) storeOrderId(id.replace(id.find("{P}"), 3, prefix.toStdString()));

      const QString number = reserve();
      // Checked twice on purpose: against the program's own formatter, and against the format
      // spelled out here, so a change to the formatter is noticed. The width of 3 is a minimum: 42
      // becomes 042, while 1000 keeps its four digits.
      EXPECT_EQ(number, sales::numbering::invoiceNumber(prefix, c.next));
      EXPECT_EQ(number, QStringLiteral("INV-%1-%2").arg(prefix).arg(c.next, 3, 10, QLatin1Char('0')));
      if (kind == Kind::Local) {
        // Secret and row are both brought to the new number, even where one of them lagged behind
        // or the row did not exist.
        EXPECT_EQ(secret(keys::kLocalStateKey),
                  json({{"prefix", kLocal.toStdString()}, {"counter", c.next}}));
        EXPECT_EQ(localRow(), (Row{kLocal, {}, c.next}));
      } else {
        EXPECT_EQ(secret(keys::kRegisteredStateKey), json(registeredState(c.next)));
        EXPECT_EQ(registeredRow(), (Row{"W12", kInstallation, c.next}));
      }
    }
  }
}

// QCoro tasks begin to run when they are created, so all five requests are made before the first
// is waited for. The numbers must follow the order of asking, without gaps or repeats.
TEST_F(NumberingTest, ConcurrentReservationsGetConsecutiveNumbersInTheOrderAsked) {
  std::vector<QCoro::Task<QString>> asked;
  for (int i = 0; i < 5; ++i) asked.push_back(InvoiceNumbering::reserve());
  QStringList numbers;
  for (auto& task : asked) numbers << test_support::runTask(std::move(task));
  const QString prefix = numbers.front().mid(4, 34);
  // The two zeros are written out, which holds as long as there are fewer than ten requests.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(numbers[i], QStringLiteral("INV-%1-00%2").arg(prefix).arg(i + 1));
  EXPECT_EQ(localRow(), (Row{prefix, {}, 5}));
}

TEST_F(NumberingTest, AFailedOperationDoesNotHoldUpTheOnesBehindIt) {
  // Registration fails at once here (no device token); the reservation
  // queued behind it goes on.
  auto failing = InvoiceNumbering::registerDevice();
  auto behind = InvoiceNumbering::reserve();
  // The error surfaces where its own task is awaited and must not reach the reservation behind it,
  // which still gets number 1.
  EXPECT_THROW(test_support::runTask(std::move(failing)), sales::NumberingError);
  EXPECT_TRUE(test_support::runTask(std::move(behind)).endsWith("-001"));
}

// Whitespace counts as no token. One visible character is enough to stop local numbering, as the
// refusal cases show, although it would be too short to register with.
TEST_F(NumberingTest, ABlankDeviceTokenLetsLocalNumberingGoOn) {
  putSecret(keys::kDeviceTokenKey, " \t ");
  EXPECT_TRUE(matches(reserve(), keys::kLocalInvoiceNumberPattern));
}

// Each refusal names its cause and leaves the tables and the identities as
// they were.
struct RefusalCase {
  const char* name;
  std::function<void(NumberingTest&)> setUp;
  const char* message;
};

const char* kIdentityInvalid = "Invoice device identity is invalid. Contact administrator.";
const char* kLocalInvalid = "Local invoice identity invalid. Contact administrator.";

// The counter is a record rather than an integer, so that cases can store a fraction, a text or a
// negative number.
Record registered(const char* prefix, const char* device, Record counter) {
  return {{"prefix", prefix},
          {"device", device},
          {"installation", kInstallation.toStdString()},
          {"counter", std::move(counter)}};
}

// Returns a step to be run later, so the state is captured by value. Leaving the installation id
// out gives a state that names an installation the store does not know.
std::function<void(NumberingTest&)> registeredState(QString state, bool withInstallation = true) {
  return [state, withInstallation](NumberingTest& t) {
    if (withInstallation) t.secrets().put(keys::kInstallationKey, kInstallation);
    t.secrets().put(keys::kRegisteredStateKey, state);
  };
}

std::function<void(NumberingTest&)> localState(QString state) {
  return [state](NumberingTest& t) { t.secrets().put(keys::kLocalStateKey, state); };
}

// The cases cover malformed registered states, rows that contradict the secret, a token without a
// registration, and the same faults for local identities. The lower-case local prefix gets its LW
// back, so its hexadecimal digits alone are wrong, and the short one lacks a single digit.
const std::vector<RefusalCase>& refusalCases() {
  static const std::vector<RefusalCase> cases = {
      {"registered prefix of one digit", registeredState(json(registered("W1", "retail-windows-1", 3))),
       kIdentityInvalid},
      {"registered prefix of seven digits",
       registeredState(json(registered("W1234567", "retail-windows-1234567", 3))), kIdentityInvalid},
      {"registered prefix in lower case", registeredState(json(registered("w12", "retail-windows-12", 3))),
       kIdentityInvalid},
      {"device of another prefix", registeredState(json(registered("W12", "retail-windows-13", 3))),
       kIdentityInvalid},
      {"negative counter", registeredState(json(registered("W12", "retail-windows-12", -1))),
       kIdentityInvalid},
      {"fractional counter", registeredState(json(registered("W12", "retail-windows-12", 1.5))),
       kIdentityInvalid},
      {"counter as text", registeredState(json(registered("W12", "retail-windows-12", "3"))),
       kIdentityInvalid},
      {"bound to another installation",
       [](NumberingTest& t) {
         // The state is well formed in itself; it fails because it names a different installation
         // from the one stored beside it.
         t.secrets().put(keys::kInstallationKey, "00000000-0000-4000-8000-000000000000");
         t.secrets().put(keys::kRegisteredStateKey, json(registered("W12", "retail-windows-12", 3)));
       },
       kIdentityInvalid},
      {"installation id missing", registeredState(json(registered("W12", "retail-windows-12", 3)), false),
       kIdentityInvalid},
      {"registered state not JSON", registeredState("{prefix: W12"), kIdentityInvalid},
      {"registered state a list", registeredState("[\"W12\"]"), kIdentityInvalid},
      {"sequence of another registered prefix",
       [](NumberingTest& t) {
         registeredState(json(registered("W12", "retail-windows-12", 3)))(t);
         t.putRegisteredRow({"W13", kInstallation, 3});
       },
       "Database belongs to a different invoice device. Contact administrator."},
      {"sequence of another installation",
       [](NumberingTest& t) {
         // Prefix and counter agree here. The installation alone differs, which shows that a
         // matching prefix is not enough.
         registeredState(json(registered("W12", "retail-windows-12", 3)))(t);
         t.putRegisteredRow({"W12", "00000000-0000-4000-8000-000000000000", 3});
       },
       "Database belongs to a different invoice device. Contact administrator."},
      {"registered sequence without its identity",
       [](NumberingTest& t) {
         t.putRegisteredRow({"W12", kInstallation, 3});
       },
       "Existing invoice sequence without secure identity. Contact administrator."},
      {"device token of one character", [](NumberingTest& t) { t.secrets().put(keys::kDeviceTokenKey, "x"); },
       "Register invoice device in Cloud Menu > Database Sync > Register invoice device before creating a "
       "new "
       "invoice."},
      {"device token saved", [](NumberingTest& t) { t.secrets().put(keys::kDeviceTokenKey, kToken); },
       "Register invoice device in Cloud Menu > Database Sync > Register invoice device before creating a "
       "new "
       "invoice."},
      {"local sequence without its identity",
       [](NumberingTest& t) {
         // The row shows that numbers were already issued, so the missing secret is not treated as
         // a fresh installation.
         t.putLocalRow({kLocal, {}, 4});
       },
       "Local invoice identity missing. Restore device credentials or contact administrator."},
      {"local prefix in lower case",
       localState(json({{"prefix", kLocal.toLower().replace("lw", "LW").toStdString()}, {"counter", 1}})),
       kLocalInvalid},
      {"local prefix too short",
       localState(json({{"prefix", kLocal.left(33).toStdString()}, {"counter", 1}})), kLocalInvalid},
      {"local counter negative", localState(json({{"prefix", kLocal.toStdString()}, {"counter", -2}})),
       kLocalInvalid},
      {"local counter missing", localState(json({{"prefix", kLocal.toStdString()}})), kLocalInvalid},
      {"local state not JSON", localState("LW"), kLocalInvalid},
      {"local sequence of another prefix",
       [](NumberingTest& t) {
         localState(json({{"prefix", kLocal.toStdString()}, {"counter", 4}}))(t);
         t.putLocalRow({"LWFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", {}, 4});
       },
       "Database belongs to another local invoice device."},
  };
  return cases;
}

TEST_F(NumberingTest, RefusalsNameTheirCauseAndChangeNothing) {
  for (const RefusalCase& c : refusalCases()) {
    SCOPED_TRACE(c.name);
    // The set-ups assume an empty start. The token is cleared as well, since a leftover one would
    // change the refusal of the cases after it.
    exec("DELETE FROM invoice_number_local_sequence_v1");
    exec("DELETE FROM invoice_number_sequence_v5b");
    for (const char* key :
         {keys::kLocalStateKey, keys::kRegisteredStateKey, keys::kInstallationKey, keys::kDeviceTokenKey})
      secrets().remove(QString::fromLatin1(key));
    c.setUp(*this);
    // Taken after the set-up, because the state to be preserved differs from case to case.
    const auto local = localRow();
    const auto registeredSeq = registeredRow();
    const auto localSecret = secret(keys::kLocalStateKey);
    const auto registeredSecret = secret(keys::kRegisteredStateKey);

    EXPECT_EQ(reserveFailure(), c.message);
    EXPECT_EQ(localRow(), local);
    EXPECT_EQ(registeredRow(), registeredSeq);
    EXPECT_EQ(secret(keys::kLocalStateKey), localSecret);
    EXPECT_EQ(secret(keys::kRegisteredStateKey), registeredSecret);
  }
}

// Follows the counters through a half-finished reservation. After the first number both stand at
// 1. The refused one leaves the secret at 2 and the row at 1, and the next gives max(2, 1) + 1 =
// 3. Number 2 is lost, which leaves a gap but can never give two invoices the same number.
TEST_F(NumberingTest, WhenOnlyTheTableWriteFailsTheNextNumberSkipsOne) {
  const QString first = reserve();
  const QString prefix = first.mid(4, 34);
  // Set after the first reservation, which created the row, so that the next one has to update it
  // and meets the trigger.
  exec(
      "CREATE TRIGGER refuse_counter BEFORE UPDATE ON invoice_number_local_sequence_v1 "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  test_support::LogCapture log;
  EXPECT_EQ(reserveFailure(),
            "The invoice number could not be reserved: the database could not be read or written.");
  // The caller gets a general message; the database's own reason is found in the log.
  EXPECT_TRUE(log.contains("disk full"));
  // The secure store was written first, before the transaction that then
  // rolled back.
  EXPECT_EQ(localRow(), (Row{prefix, {}, 1}));
  EXPECT_EQ(secret(keys::kLocalStateKey), json({{"prefix", prefix.toStdString()}, {"counter", 2}}));

  exec("DROP TRIGGER refuse_counter");
  EXPECT_EQ(reserve(), "INV-" + prefix + "-003");
  EXPECT_EQ(localRow(), (Row{prefix, {}, 3}));
}

// Hands every call to the real plug-in and notes, for each blocking write,
// the thread it came from and whether that thread held the store's writer.
class WatchedStorage : public engine::SecureStoragePlugin {
 public:
  explicit WatchedStorage(std::shared_ptr<engine::SecureStoragePlugin> real) : real_(std::move(real)) {}
  struct Write {
    QThread* thread;
    bool insideWrite;
  };
  // Returns a copy made under the lock, because the entries are added from another thread.
  std::vector<Write> writes() const {
    std::lock_guard g(mutex_);
    return writes_;
  }
  void read(const QString& k, Callback done) override { real_->read(k, std::move(done)); }
  void write(const QString& k, const QString& v, Callback done) override {
    real_->write(k, v, std::move(done));
  }
  void remove(const QString& k, Callback done) override { real_->remove(k, std::move(done)); }
  engine::SecureResult readBlocking(const QString& k) override { return real_->readBlocking(k); }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    {
      // The lock covers the note alone and is released before the call goes on to the real
      // service, which may take long.
      std::lock_guard g(mutex_);
      writes_.push_back({QThread::currentThread(), store::Database::holdsWriter()});
    }
    return real_->writeBlocking(k, v);
  }
  engine::SecureResult removeBlocking(const QString& k) override { return real_->removeBlocking(k); }

 private:
  std::shared_ptr<engine::SecureStoragePlugin> real_;
  mutable std::mutex mutex_;
  std::vector<Write> writes_;
};

TEST_F(NumberingTest, TheReservationCallsTheSecretServiceOnAWorkerWithoutHoldingTheWriter) {
  // Built on the fixture's own service, so the numbers come from the same secrets as in the other
  // tests.
  auto real = std::make_shared<host::SecureStorage>(secrets().service());
  auto watched = std::make_shared<WatchedStorage>(real);
  engine::plugins().unregisterPlugin("secure_storage");
  ASSERT_TRUE(engine::plugins().registerPlugin("secure_storage", watched));
  std::vector<std::string> broken;
  // The handler refers to the local list, so it has to be taken off again before the test ends.
  store::Database::setThreadRuleHandlerForTesting([&](const char* what) { broken.push_back(what); });

  // The UI thread keeps turning while the reservation runs.
  int turns = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  // With an interval of zero the timer fires whenever the event loop turns. If a reservation
  // blocked the UI thread throughout, the count would stay at 0.
  ticker.start(0);
  EXPECT_TRUE(reserve().endsWith("-001"));
  EXPECT_TRUE(reserve().endsWith("-002"));
  ticker.stop();
  store::Database::setThreadRuleHandlerForTesting(nullptr);

  const auto writes = watched->writes();
  // Two reservations, one secure-store write each.
  ASSERT_EQ(writes.size(), 2u);
  for (const auto& w : writes) {
    EXPECT_NE(w.thread, QCoreApplication::instance()->thread());
    EXPECT_FALSE(w.insideWrite);
  }
  EXPECT_GT(turns, 0);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(broken.empty()) << broken.front();
}

// A secret service that answers a write only after `answerAfter` (an unlock
// prompt, a slow daemon). While it waits, it starts a write of the program
// the way the e-invoicing queue does, and notes whether that write finished
// before the service answered.
class SlowSecretService : public engine::SecureStoragePlugin {
 public:
  SlowSecretService(std::shared_ptr<engine::SecureStoragePlugin> real, std::chrono::milliseconds answerAfter)
      : real_(std::move(real)), answerAfter_(answerAfter) {}
  // Has to be set before the plug-in gets its first write, which runs it on a separate thread.
  std::function<void()> backgroundWrite;
  // One entry for each blocking write, true when the background write finished within the delay.
  std::vector<bool> finishedWhileWaiting;

  void read(const QString& k, Callback done) override { real_->read(k, std::move(done)); }
  void write(const QString& k, const QString& v, Callback done) override {
    real_->write(k, v, std::move(done));
  }
  void remove(const QString& k, Callback done) override { real_->remove(k, std::move(done)); }
  engine::SecureResult readBlocking(const QString& k) override { return real_->readBlocking(k); }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    // The async policy forces a real thread. A deferred task would not start during the timed wait
    // and would report a different status.
    auto other = std::async(std::launch::async, backgroundWrite);
    // Returns as soon as the other write is done, so the full delay passes only when that write is
    // held up.
    finishedWhileWaiting.push_back(other.wait_for(answerAfter_) == std::future_status::ready);
    // Even a late write is let finish before the call goes on, so none is still running when the
    // result is returned.
    other.wait();
    return real_->writeBlocking(k, v);
  }
  engine::SecureResult removeBlocking(const QString& k) override { return real_->removeBlocking(k); }

 private:
  std::shared_ptr<engine::SecureStoragePlugin> real_;
  std::chrono::milliseconds answerAfter_;
};

TEST_F(NumberingTest, ASlowSecretServiceHoldsNoOtherWrite) {
  // The background write needs an existing order to update. Its id has another prefix and does not
  // affect the number reserved below.
  ASSERT_TRUE(store::Order::add(Record{{"id", "INV-OTHER-001"}, {"zatcaQueueStatus", "pending"}}));
  auto slow = std::make_shared<SlowSecretService>(std::make_shared<host::SecureStorage>(secrets().service()),
                                                  std::chrono::seconds(3));
  // The result is dropped here; the test reads the order back at the end to see that the write
  // took effect.
  slow->backgroundWrite = [] {
    (void)store::Order::saveEInvoiceStateChecked(QStringLiteral("INV-OTHER-001"),
                                                 Record{{"zatcaQueueStatus", "sending"}});
  };
  engine::plugins().unregisterPlugin("secure_storage");
  ASSERT_TRUE(engine::plugins().registerPlugin("secure_storage", slow));

  const QString number = reserve();
  EXPECT_TRUE(number.endsWith("-001")) << number.toStdString();
  // Stops the test before the index below could reach into an empty list.
  ASSERT_EQ(slow->finishedWhileWaiting.size(), 1u) << "one secure-store write per number";
  EXPECT_TRUE(slow->finishedWhileWaiting[0]) << "the queue's write waited for the secret service";
  EXPECT_EQ(store::text(*store::Order::get(QStringLiteral("INV-OTHER-001")), "zatcaQueueStatus"), "sending");
}

// The schema makes both sequence tables on every file; each holds one row at
// most, in slot 1.
class SequenceTables : public test_support::DataTest {};

// Slots 0 and 2 are refused for their value. Slot 1 is taken once and refused the second time, so
// a second row cannot exist.
TEST_F(SequenceTables, HoldOnlySlotOne) {
  for (const char* insert : {"INSERT INTO invoice_number_sequence_v5b VALUES (%1, 'W12', 'x', 0)",
                             "INSERT INTO invoice_number_local_sequence_v1 VALUES (%1, "
                             "'LW0123456789ABCDEF0123456789ABCDEF', 0)"}) {
    SCOPED_TRACE(insert);
    const QString sql = QString::fromLatin1(insert);
    EXPECT_THROW(NumberingTest::exec(sql.arg(2).toStdString()), SQLite::Exception);
    EXPECT_THROW(NumberingTest::exec(sql.arg(0).toStdString()), SQLite::Exception);
    NumberingTest::exec(sql.arg(1).toStdString());
    EXPECT_THROW(NumberingTest::exec(sql.arg(1).toStdString()), SQLite::Exception);
  }
}

// Numbering keeps its identity and counter in the secret service only:
// without one it refuses and says so, in both ways a machine can lack it.
class NumberingWithoutSecretService : public test_support::DataTest {};

TEST_F(NumberingWithoutSecretService, NoSecureStoragePlugInMeansNoNumber) {
  engine::plugins().unregisterPlugin("secure_storage");
  // Stays empty when nothing is thrown, and the comparison below then fails.
  std::string message;
  try {
    test_support::runTask(InvoiceNumbering::reserve());
  } catch (const sales::NumberingError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, sales::numbering::kNeedsSecretService);
  // Checks the wording as well as the constant, so the message cannot lose its meaning unnoticed.
  EXPECT_TRUE(QString::fromStdString(message).contains("needs the system's secret service"));
  // The refusal must come before a sequence row is made, as a row without a secret would block
  // later numbering.
  store::Database::read([](SQLite::Database& db) {
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM invoice_number_local_sequence_v1").getInt(), 0);
  });
}

// Runs in a child process whose session bus does not exist (see below).
TEST_F(NumberingWithoutSecretService, UnreachableServiceMeansNoNumber) {
  // In an ordinary run the machine may well have a secret service, so the test would prove nothing
  // there and is skipped.
  if (qEnvironmentVariableIsEmpty("ORBAY_TEST_NO_SECRET_SERVICE"))
    GTEST_SKIP() << "runs only inside NumberingWithoutSecretService.ChildProcessProvesIt";
  engine::plugins().unregisterPlugin("secure_storage");
  // The real plug-in is registered this time, so the failure comes from reaching the service
  // rather than from a missing plug-in.
  ASSERT_TRUE(engine::plugins().registerPlugin(
      "secure_storage", std::make_shared<host::SecureStorage>(QStringLiteral("OrbayRetailPOS-test-none"))));
  std::string message;
  try {
    test_support::runTask(InvoiceNumbering::reserve());
  } catch (const sales::NumberingError& e) {
    message = e.what();
  }
  // Taken out before the check, so the plug-in does not stay registered after this test.
  engine::plugins().unregisterPlugin("secure_storage");
  EXPECT_EQ(message, sales::numbering::kNeedsSecretService);
}

TEST_F(NumberingWithoutSecretService, ChildProcessProvesIt) {
  // Keeps a child from starting children of its own.
  if (!qEnvironmentVariableIsEmpty("ORBAY_TEST_NO_SECRET_SERVICE")) GTEST_SKIP();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess child;
  // The environment is changed for the child alone; this process keeps its own session.
  child.setProcessEnvironment(test_support::noSecretServiceEnvironment(home));
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Runs this same test program again, limited to the one test above.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=NumberingWithoutSecretService.UnreachableServiceMeansNoNumber"});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray out = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // The exit code is not enough, because a skipped test also exits with 0. GoogleTest counts a
  // skipped test apart from the passed ones, so this line appears only if the test really ran.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
