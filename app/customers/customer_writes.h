#pragma once
// The business operations on customer records. Each runs whole on the
// calling thread as one write transaction on the store's writer, waits for
// nothing inside, and changes the record as stored at the write (read again
// inside the transaction), so a bill or a receipt that another writer added
// meanwhile survives. A page runs them through ui::runInBackground and adopts
// the outcome only when it says so.

#include <app/customers/customer_record.h>
#include <app/store/database.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace customers {

// The next receipt number: one more than the largest number any customer's
// Receipt entry carries ("RCPT-<n> | ..."), 1 when there is none. Records
// that are no JSON object or whose `transactions` is no list, and entries
// that are no object, are passed over. Read from the largest number of each
// record, which the table's triggers keep at every write (through this
// process or another connection). Raises a store failure.
std::int64_t nextReceiptNumber();

struct WriteOutcome {
  enum class Kind {
    Done,
    Gone,    // the customer (or, for a deletion, the entry) is no longer stored
    Failed,  // the store failed or the record cannot be read; nothing written
  };
  Kind kind = Kind::Failed;
  store::Record customer;  // as stored after the write
  store::Record entry;     // the receipt written
  QString error;           // for the log
  store::StorageProblem problem = store::StorageProblem::None;
  bool done() const { return kind == Kind::Done; }
};

// Appends a numbered Receipt entry to the stored ledger and raises `credit`
// by `amount` (a finite amount above 0).
WriteOutcome receivePayment(const QString& customerId, double amount, const QString& method,
                            std::int64_t dateMillis);

// Drops the first stored entry equal to `entry` and lowers `debit` and
// `credit` by its amounts, neither below 0.
WriteOutcome deleteEntry(const QString& customerId, const store::Record& entry);

// Stores a new record; its id comes back in `customer`.
WriteOutcome addCustomer(store::Record record);

// The edit sheet's save: the thirteen keys of the stored record set to the
// trimmed inputs (every other key as stored), and the live orders that carry
// the customer's name and phone as it was loaded renamed to the new name,
// phone and address, in the same transaction.
WriteOutcome updateCustomer(const QString& customerId, const CustomerForm& form, const QString& loadedName,
                            const QString& loadedPhone);

// The live orders (no credit note, not cancelled) whose `customerName` in
// lower case equals `name` in lower case and, when `phone` is not empty,
// whose `customerPhone` equals it exactly; neither side trimmed. Raises a
// store failure.
std::vector<QString> ordersOfCustomer(const QString& name, const QString& phone);
// The statement that reads the candidates, to check its plan.
std::string ordersOfCustomerSql();

// The deletion PIN: with accounts, any account's PIN; with none, the
// fallback (kFallbackDeletePinKey, a stored PIN digest; 9072 when unset).
inline constexpr const char* kFallbackDeletePinKey = "orbay_retail_fallback_delete_pin";
inline constexpr const char* kDefaultDeletePin = "9072";
enum class PinCheck { Passed, Wrong, Unreadable };
PinCheck checkDeletePin(const QString& entered);

// The first account record (the company profile); none when there is none
// or the read fails.
std::optional<store::Record> companyProfile();
// The symbol the pages print before amounts: the company's, trimmed, else "₹".
QString pageCurrencySymbol(const std::optional<store::Record>& company);

}  // namespace customers
