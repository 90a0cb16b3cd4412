#include <app/customers/customer_writes.h>

#include <app/platform/preferences.h>
#include <app/store/account.h>
#include <app/store/ledger_numbers.h>
#include <app/store/order.h>
#include <app/store/order_view.h>
#include <app/store/party_models.h>
#include <app/users/pin.h>

#include <QDebug>

#include <algorithm>

namespace customers {

using store::Record;

namespace {

template <class T>
T writeValueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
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
  // any connection can add a number between this read and the write. Each
  // ledger's largest number is kept by the table's triggers at every write,
  // whoever makes it, so one index entry answers.
  return store::Database::write(
             [](SQLite::Database& db) { return store::largestLedgerNumber(db, store::kCustomerReceipts); }) +
         1;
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
    Record entry = receiptEntry(dateMillis, amount, number, method);
    addAllocation(entry, amount, amountOf(*stored, "debit") - amountOf(*stored, "credit"));
    ledger.push_back(entry);
    Record& c = *stored;
    c["id"] = customerId.toStdString();  // a document another writer stored without its id
    c["transactions"] = std::move(ledger);
    c["credit"] = amountOf(c, "credit") + amount;
    if (!writeValueOrRaise(store::Customer::updateChecked(c))) return goneOutcome();
    tx.commit();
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

std::string ordersOfCustomerSql() {
  namespace l = store::order_list;
  return std::string("SELECT id, ") + l::name + ", " + l::phone + " FROM orders WHERE " + l::mode + " = " +
         std::to_string(l::kSale);
}

std::vector<QString> ordersOfCustomer(const QString& name, const QString& phone) {
  store::Order::ensureTable();
  const QString wanted = name.toLower();
  const auto matches = [&](const QString& orderName, const QString& orderPhone) {
    // SQL's lower() folds ASCII only: the names are compared here.
    return orderName.toLower() == wanted && (phone.isEmpty() || orderPhone == phone);
  };
  std::vector<QString> ids, unsure;
  // The live sales' names and phones as their key columns hold them, read
  // from the records list's index alone: no order's document is parsed.
  store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, ordersOfCustomerSql());
    while (q.executeStep()) {
      const SQLite::Column orderName = q.getColumn(1), orderPhone = q.getColumn(2);
      // A name or a phone stored as a number is written there as SQLite
      // writes numbers; such an order is read whole below.
      if (!(orderName.isText() || orderName.isNull()) || !(orderPhone.isText() || orderPhone.isNull())) {
        unsure.push_back(QString::fromStdString(q.getColumn(0).getString()));
        continue;
      }
      if (matches(QString::fromUtf8(orderName.getText()), QString::fromUtf8(orderPhone.getText())))
        ids.push_back(QString::fromStdString(q.getColumn(0).getString()));
    }
  });
  for (const QString& id : unsure) {
    const std::optional<Record> order = writeValueOrRaise(store::Order::getChecked(id));
    if (order && liveInvoice(*order) &&
        matches(store::OrderView(*order).customerName(), store::OrderView(*order).customerPhone()))
      ids.push_back(id);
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
