#include <app/customers/customer_writes.h>

#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/users/pin.h>

#include <QDebug>

#include <algorithm>
#include <mutex>

namespace customers {

using store::Record;

namespace {

template <class T>
T writeValueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

// Every reference of a Receipt entry, read inside SQLite: only the `ref`
// texts leave it, and each document is parsed once for the walk. A record
// that is no JSON text walks an empty list; a ledger that is no list yields
// no element with an integer key (an object's members have text keys, a
// scalar none), so only the entries of real lists count.
constexpr const char* kReceiptRefsSql =
    "SELECT e.value ->> '$.ref' FROM customers AS c, "
    "json_each(CASE WHEN json_valid(c.data) THEN c.data ELSE '[]' END, '$.transactions') AS e "
    "WHERE typeof(e.key) = 'integer' AND e.type = 'object' AND e.value ->> '$.voucher' = 'Receipt' "
    "AND substr(e.value ->> '$.ref', 1, 5) = 'RCPT-'";

struct ReceiptCache {
  std::mutex lock;
  bool valid = false;
  std::uint64_t writes = 0;  // Customer::writeCount() when read
  std::int64_t dataVersion =
      -1;  // the writer's data_version when read: moves with another connection's commit
  std::int64_t largest = 0;
};
ReceiptCache& receiptCache() {
  static ReceiptCache c;
  return c;
}

std::int64_t largestReceiptNumber(SQLite::Database& db) {
  std::int64_t largest = 0;
  SQLite::Statement q(db, kReceiptRefsSql);
  while (q.executeStep()) {
    const auto n = receiptNumberOf(QString::fromUtf8(q.getColumn(0).getText()));
    if (n && *n > largest) largest = *n;
  }
  return largest;
}

std::int64_t dataVersionOf(SQLite::Database& db) {
  SQLite::Statement q(db, "PRAGMA data_version");
  return q.executeStep() ? q.getColumn(0).getInt64() : -1;
}

// After this process's own receipt: the scan need not run again for it.
// Called right after the commit while the transaction still holds the
// writer, so no writer of this process came between; `version` is the
// writer's data_version read inside the transaction, so a commit of another
// connection since still sends the next payment back to the scan.
void rememberReceipt(std::int64_t number, std::int64_t version) {
  ReceiptCache& cache = receiptCache();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (!cache.valid || cache.dataVersion != version) {
    cache.valid = false;
    return;
  }
  cache.largest = std::max(cache.largest, number);
  cache.writes = store::Customer::writeCount();
}

WriteOutcome failedOutcome(const std::exception& e, const char* what) {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Failed;
  out.error = QString::fromUtf8(e.what());
  out.problem = store::problemOf(e);
  qWarning().noquote() << "SQLite Customer" << what << "Error:" << out.error;
  return out;
}

WriteOutcome goneOutcome() {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Gone;
  return out;
}

WriteOutcome doneOutcome(Record customer, Record entry = {}) {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Done;
  out.customer = std::move(customer);
  out.entry = std::move(entry);
  return out;
}

Record storedLedger(const Record& customer, const QString& id) {
  std::optional<Record> ledger = ledgerOf(customer);
  // A ledger of another kind is somebody's data this rule cannot read;
  // writing a list over it would lose it.
  if (!ledger) throw std::runtime_error("the ledger of customer " + id.toStdString() + " cannot be read");
  return std::move(*ledger);
}

bool liveInvoice(const Record& order) {
  const Record* type = store::find(order, store::order_fields::documentType);
  if (type && type->is_string() && type->get<std::string>() == store::kCreditNoteType) return false;
  return !store::isTrue(order, store::order_fields::isDeleted);
}

}  // namespace

std::int64_t nextReceiptNumber() {
  store::Customer::ensureTable();
  // Read on the writer: inside a payment's transaction no other writer of
  // any connection can add a number between this read and the write.
  return store::Database::write([](SQLite::Database& db) {
    ReceiptCache& cache = receiptCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    const std::uint64_t writes = store::Customer::writeCount();
    const std::int64_t version = dataVersionOf(db);
    if (!cache.valid || cache.writes != writes || cache.dataVersion != version) {
      cache.largest = largestReceiptNumber(db);
      cache.writes = writes;
      cache.dataVersion = version;
      cache.valid = true;
    }
    return cache.largest + 1;
  });
}

WriteOutcome receivePayment(const QString& customerId, double amount, const QString& method,
                            std::int64_t dateMillis) {
  try {
    store::Customer::ensureTable();
    store::Transaction tx;
    std::optional<Record> stored = writeValueOrRaise(store::Customer::getChecked(customerId));
    if (!stored) return goneOutcome();
    Record ledger = storedLedger(*stored, customerId);
    const std::int64_t number = nextReceiptNumber();
    const Record entry = receiptEntry(dateMillis, amount, number, method);
    ledger.push_back(entry);
    Record& c = *stored;
    c["id"] = customerId.toStdString();  // a document another writer stored without its id
    c["transactions"] = std::move(ledger);
    c["credit"] = amountOf(c, "credit") + amount;
    if (!writeValueOrRaise(store::Customer::updateChecked(c))) return goneOutcome();
    const std::int64_t version =
        store::Database::write([](SQLite::Database& db) { return dataVersionOf(db); });
    tx.commit();
    rememberReceipt(number, version);
    return doneOutcome(std::move(c), entry);
  } catch (const std::exception& e) {
    return failedOutcome(e, "Payment");
  }
}

WriteOutcome deleteEntry(const QString& customerId, const Record& entry) {
  try {
    store::Customer::ensureTable();
    store::Transaction tx;
    std::optional<Record> stored = writeValueOrRaise(store::Customer::getChecked(customerId));
    if (!stored) return goneOutcome();
    Record ledger = storedLedger(*stored, customerId);
    auto found = std::find(ledger.begin(), ledger.end(), entry);
    if (found == ledger.end()) return goneOutcome();
    const double debit = amountOf(*found, "debit"), credit = amountOf(*found, "credit");
    ledger.erase(found);
    Record& c = *stored;
    c["id"] = customerId.toStdString();  // a document another writer stored without its id
    c["debit"] = std::max(0.0, amountOf(c, "debit") - debit);
    c["credit"] = std::max(0.0, amountOf(c, "credit") - credit);
    c["transactions"] = std::move(ledger);
    if (!writeValueOrRaise(store::Customer::updateChecked(c))) return goneOutcome();
    tx.commit();
    return doneOutcome(std::move(c), entry);
  } catch (const std::exception& e) {
    return failedOutcome(e, "Delete");
  }
}

WriteOutcome addCustomer(Record record) {
  try {
    store::Customer::ensureTable();
    store::Transaction tx;
    const auto id = writeValueOrRaise(store::Customer::addChecked(record));
    if (!id) throw std::runtime_error("the customer was not stored");
    tx.commit();
    return doneOutcome(std::move(record));
  } catch (const std::exception& e) {
    return failedOutcome(e, "Add");
  }
}

std::vector<QString> ordersOfCustomer(const QString& name, const QString& phone) {
  store::Order::ensureTable();
  const QString wanted = name.toLower();
  std::vector<QString> ids;
  // SQL's lower() folds ASCII only: the keys are read and compared here.
  const auto rows = writeValueOrRaise(
      store::Order::selectKeysChecked({"id", "customerName", "customerPhone", "documentType", "isDeleted"}));
  for (const Record& o : rows) {
    if (!liveInvoice(o)) continue;
    if (store::text(o, "customerName").toLower() != wanted) continue;
    if (!phone.isEmpty() && store::text(o, "customerPhone") != phone) continue;
    ids.push_back(store::text(o, "id"));
  }
  return ids;
}

WriteOutcome updateCustomer(const QString& customerId, const CustomerForm& form, const QString& loadedName,
                            const QString& loadedPhone) {
  try {
    store::Customer::ensureTable();
    store::Transaction tx;
    Record keys = Record::object();
    for (const char* key : kFormKeys) keys[key] = form.value(key).toStdString();
    const auto written = writeValueOrRaise(store::Customer::patchChecked(customerId, keys));
    if (!written) return goneOutcome();
    const Record orderKeys = {{"customerName", form.value("name").toStdString()},
                              {"customerPhone", form.value("phone").toStdString()},
                              {"customerAddress", form.value("address").toStdString()}};
    // Only the three keys change, so an e-invoice outcome or any other key
    // written since the page read the orders stays as stored.
    for (const QString& id : ordersOfCustomer(loadedName, loadedPhone))
      if (!writeValueOrRaise(store::Order::patchChecked(id, orderKeys)))
        throw std::runtime_error("the order " + id.toStdString() + " was not renamed");
    tx.commit();
    return doneOutcome(*written);
  } catch (const std::exception& e) {
    return failedOutcome(e, "Update");
  }
}

PinCheck checkDeletePin(const QString& entered) {
  const QString pin = entered.trimmed();
  const auto accounts = store::Account::getAllChecked();
  if (accounts.failed) return PinCheck::Unreadable;
  if (!accounts.value.empty()) {
    for (const Record& a : accounts.value)
      if (users::matchRecordPin(a, pin, users::PinKind::Account).matched) return PinCheck::Passed;
    return PinCheck::Wrong;
  }
  const std::optional<QString> fallback = platform::Preferences::getString(kFallbackDeletePinKey);
  if (!fallback || fallback->isEmpty())
    return pin == QLatin1String(kDefaultDeletePin) ? PinCheck::Passed : PinCheck::Wrong;
  // Only the salted form is taken: a plain text there was never written by
  // this program.
  if (!users::isStoredForm(*fallback)) return PinCheck::Wrong;
  const Record stored = fallback->toStdString();
  return users::matchPin(&stored, pin, users::PinKind::Account).matched ? PinCheck::Passed : PinCheck::Wrong;
}

std::optional<Record> companyProfile() {
  const auto accounts = store::Account::getAllChecked();
  if (accounts.failed || accounts.value.empty()) return std::nullopt;
  return accounts.value.front();
}

QString pageCurrencySymbol(const std::optional<Record>& company) {
  const QString s = company ? store::text(*company, "currencySymbol").trimmed() : QString();
  return s.isEmpty() ? QStringLiteral("₹") : s;
}

}  // namespace customers
