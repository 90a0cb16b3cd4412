#pragma once
// The business operations on supplier records. Each runs whole on the
// calling thread as one write transaction on the store's writer, waits for
// nothing inside, and changes only its own keys of the record as stored at
// the write, so an entry that a purchase posted meanwhile survives. A page
// runs them through ui::runInBackground and shows what was stored.

#include <app/purchasing/supplier_record.h>
#include <app/store/database.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>

namespace purchasing {

struct WriteOutcome {
  enum class Kind {
    Done,
    Gone,    // the supplier (or, for a deletion, the entry) is no longer stored
    Failed,  // the store failed or the record cannot be read; nothing written
  };
  Kind kind = Kind::Failed;
  store::Record supplier;  // as stored after the write
  QString error;           // for the log
  store::StorageProblem problem = store::StorageProblem::None;
  bool done() const { return kind == Kind::Done; }
};

// The next payment number: one more than the largest number of any
// supplier's Payment entry ("PAY-<n> | ..."), 1 when there is none. Read on
// the writer from each ledger's largest number, which the suppliers table's
// triggers keep (store::kSupplierPayments). Raises a store failure.
std::int64_t nextPaymentNumber();

// Stores a new supplier record; its id comes back in `supplier`.
WriteOutcome addSupplier(const SupplierForm& form);

// The edit: the five keys of the stored record set to the trimmed inputs,
// and `supplierName`, `supplierPhone` and `supplierTaxNo` of every purchase
// of the supplier, in the same transaction: all or nothing.
WriteOutcome updateSupplier(const QString& supplierId, const SupplierForm& form);

// Appends a numbered Payment entry to the stored ledger and raises `debit`
// by `amount` (a finite amount above 0).
WriteOutcome recordPayment(const QString& supplierId, double amount, const QString& method,
                           std::int64_t dateMillis);

// Drops the first stored entry equal to `entry` and lowers `debit` and
// `credit` by its amounts, neither below 0.
WriteOutcome deletePayment(const QString& supplierId, const store::Record& entry);

}  // namespace purchasing
