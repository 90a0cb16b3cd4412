#pragma once
// Customers, suppliers, purchases and expenses.

#include <app/store/document_model.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace store {

// The receipt number a reference carries: the part before the first "|",
// every "RCPT-" removed, trimmed, as an integer. None when it is not one.
std::optional<std::int64_t> receiptNumberOf(const QString& ref);

namespace detail {
// The largest receipt number of a customer's ledger as its key column holds
// it: over the entries of a `transactions` list that are maps whose
// `voucher` is "Receipt" and whose `ref` begins with "RCPT-", the largest
// number of 1 or more their references carry; null when none does. The
// same rule in SQL over the JSON text `data`, which also passes over a text
// that is no JSON.
KeyValue customerReceiptNumberKey(const Record& doc);
std::string customerReceiptNumberSql(const std::string& data);
}  // namespace detail

struct Customer : DocumentModel<Customer> {
  ORBAY_DOCUMENT_TABLE(Customer, "customers");
  // The receipt numbering reads the largest number of all ledgers from one
  // index entry instead of walking every ledger.
  static constexpr const char* kReceiptNumberColumn = "key_receipt_number";
  static constexpr detail::DerivedKey derivedKeys[] = {
      {kReceiptNumberColumn, &detail::customerReceiptNumberKey, &detail::customerReceiptNumberSql}};
  // The largest receipt number any customer's ledger carries, 0 when none,
  // read through the index on the writer or reader `db` given. Failures
  // are raised.
  static std::int64_t largestReceiptNumber(SQLite::Database& db);
  static std::string largestReceiptNumberSql();
  // For a schema step: the key column, its triggers and its index, and the
  // column computed for every stored row from its document (a row that is
  // no JSON holds no number).
  static void createReceiptNumberIndex(SQLite::Database& db);
};

// No delete.
class Supplier : private DocumentModel<Supplier> {
 public:
  ORBAY_DOCUMENT_TABLE(Supplier, "suppliers");
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::update;
  using DocumentModel::updateChecked;
};

class Purchase : public DocumentModel<Purchase> {
 public:
  ORBAY_DOCUMENT_TABLE(Purchase, "purchases");
  // The largest serial of the ids "PUR-<serial>-..." with at least four
  // parts; 0 when none (or on failure).
  static StoreResult<std::int64_t> getMaxSerialChecked();
  static std::int64_t getMaxSerial() { return getMaxSerialChecked().value; }
};

// No update.
class Expense : private DocumentModel<Expense> {
 public:
  ORBAY_DOCUMENT_TABLE(Expense, "expenses");
  ORBAY_DOCUMENT_ADD_AND_READ;
  using DocumentModel::remove;
  using DocumentModel::removeChecked;
};

}  // namespace store
