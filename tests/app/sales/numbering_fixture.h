/*
 * Gives each numbering test a scratch secure store on top of the data root that DataTest prepares,
 * and lets it run the numbering's tasks as plain calls that return their result. A test seeds
 * state through the put helpers, calls reserve or registerDevice, and reads the row or secret back
 * to compare. A refusal comes back from failureOf as its message, so tests compare text instead of
 * catching. The secret helpers go through a pointer that SetUp fills, so they work only between
 * SetUp and TearDown.
 */
#pragma once
// What the numbering tests share: a fresh data root, the real secure store
// under a service name of this test's own, and readers of what the
// numbering keeps (its secure-store entries and its two tables).

#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <tests/host/qt_print.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace numbering_test {

namespace keys = sales::numbering;

// Serves both tables. localRow leaves installation empty, so an expected local row must leave it
// empty too, or the defaulted comparison fails.
struct Row {
  QString prefix;
  QString installation;  // the registered table only
  qint64 counter = 0;
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace for
// failed comparisons to print the fields.
inline void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.prefix.toStdString() << ", " << r.installation.toStdString() << ", " << r.counter << "}";
}

class NumberingTest : public test_support::DataTest {
 public:
  void SetUp() override {
    DataTest::SetUp();
    // The skip returns from SetUp at once, leaving secrets_ null. TearDown still runs afterwards,
    // and resetting a null pointer does nothing.
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(QStringList{
        keys::kRegisteredStateKey, keys::kInstallationKey, keys::kLocalStateKey, keys::kDeviceTokenKey});
  }
  void TearDown() override {
    // Released before the base class tears down, the reverse of the order in SetUp.
    secrets_.reset();
    DataTest::TearDown();
  }

  test_support::ScratchSecureStorage& secrets() { return *secrets_; }

  static QString reserve() { return test_support::runTask(sales::InvoiceNumbering::reserve()); }
  static QString registerDevice() { return test_support::runTask(sales::InvoiceNumbering::registerDevice()); }

  // The sentence a failed operation raised; empty when it succeeded.
  template <class Op>
  static std::string failureOf(Op op) {
    // Only NumberingError becomes text; an exception of another type leaves this function and
    // fails the test.
    try {
      (void)op();
    } catch (const sales::NumberingError& e) {
      return e.what();
    }
    return {};
  }
  static std::string reserveFailure() { return failureOf(&NumberingTest::reserve); }
  static std::string registerFailure() { return failureOf(&NumberingTest::registerDevice); }

  // An order stored under `id` as any writer of the orders table leaves it.
  static void storeOrderId(const std::string& id) {
    store::Order::ensureTable();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "INSERT INTO orders (id, data) VALUES (?, ?)");
      q.bind(1, id);
      // The id is pasted in unescaped, so it must hold no quote or backslash.
      q.bind(2, "{\"id\":\"" + id + "\"}");
      q.exec();
    });
  }

  static void exec(const std::string& sql) {
    store::Database::write([&](SQLite::Database& db) { db.exec(sql); });
  }

  static std::optional<Row> registeredRow() {
    return store::Database::read([](SQLite::Database& db) -> std::optional<Row> {
      SQLite::Statement q(db, "SELECT prefix, installation, counter FROM invoice_number_sequence_v5b");
      if (!q.executeStep()) return std::nullopt;
      return Row{QString::fromStdString(q.getColumn(0).getString()),
                 QString::fromStdString(q.getColumn(1).getString()), q.getColumn(2).getInt64()};
    });
  }
  static std::optional<Row> localRow() {
    return store::Database::read([](SQLite::Database& db) -> std::optional<Row> {
      SQLite::Statement q(db, "SELECT prefix, counter FROM invoice_number_local_sequence_v1");
      if (!q.executeStep()) return std::nullopt;
      return Row{QString::fromStdString(q.getColumn(0).getString()), {}, q.getColumn(1).getInt64()};
    });
  }
  // Values are matched by position: 1, prefix, installation, counter. The table must already
  // exist, since nothing here creates it, and the texts must hold no apostrophe.
  static void putRegisteredRow(const Row& r) {
    exec("INSERT INTO invoice_number_sequence_v5b VALUES (1, '" + r.prefix.toStdString() + "', '" +
         r.installation.toStdString() + "', " + std::to_string(r.counter) + ")");
  }
  static void putLocalRow(const Row& r) {
    exec("INSERT INTO invoice_number_local_sequence_v1 VALUES (1, '" + r.prefix.toStdString() + "', " +
         std::to_string(r.counter) + ")");
  }

  std::optional<QString> secret(const char* key) { return secrets().get(QString::fromLatin1(key)); }
  void putSecret(const char* key, const QString& value) { secrets().put(QString::fromLatin1(key), value); }

 private:
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
};

// A device-sync token of the usual length.
inline const QString kToken = QStringLiteral("dst_7fQk2LxV9pR4mN8sW1cZ6bT3yH5jD0gA");

}  // namespace numbering_test
