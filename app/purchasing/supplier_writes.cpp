/*
 * Carries out the adding, editing, paying and payment deletion on supplier records. Each operation
 * prepares the tables, opens one store::Transaction, patches its own keys and commits last, so an
 * early return or an exception leaves before the commit. Store failures are raised as exceptions
 * inside the operation and turned into a Failed outcome at its end, so callers get a WriteOutcome
 * instead of an exception. nextPaymentNumber() has no such catch and lets a failure through, which
 * recordPayment() relies on.
 */
#include <app/purchasing/supplier_writes.h>

#include <app/store/ledger_numbers.h>
#include <app/store/party_models.h>

#include <QDebug>

#include <algorithm>

namespace purchasing {

using store::Record;

namespace {

// Turns a failed store result into an exception, so that the operation jumps to its catch before
// it can commit. The problem kind travels along for failedSupplierWrite() to report.
template <class T>
T supplierValueOrRaise(store::StoreResult<T> r) {
  if (r.failed) throw store::DatabaseError(r.error.toStdString(), r.problem);
  return std::move(r.value);
}

// The table and the numbering its triggers keep: a file gets its
// suppliers' table with the first supplier, after the schema steps ran.
void ensureSuppliers() {
  // The table comes first because the numbering triggers are attached to it.
  store::Supplier::ensureTable();
  store::Database::write(
      [](SQLite::Database& db) { store::detail::ensureLedgerNumbers(db, store::kSupplierPayments); });
}

WriteOutcome failedSupplierWrite(const std::exception& e, const char* what) {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Failed;
  out.error = QString::fromUtf8(e.what());
  out.problem = store::problemOf(e);
  qWarning().noquote() << "SQLite Supplier" << what << "Error:" << out.error;
  return out;
}

WriteOutcome supplierGone() {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Gone;
  return out;
}

WriteOutcome supplierDone(Record supplier) {
  WriteOutcome out;
  out.kind = WriteOutcome::Kind::Done;
  out.supplier = std::move(supplier);
  return out;
}

// Returns the ledger by value: callers edit this copy and write it back whole under
// `transactions`.
Record storedSupplierLedger(const Record& supplier, const QString& id) {
  std::optional<Record> ledger = customers::ledgerOf(supplier);
  // A ledger of another kind is somebody's data this rule cannot read;
  // writing a list over it would lose it.
  if (!ledger) throw std::runtime_error("the ledger of supplier " + id.toStdString() + " cannot be read");
  return std::move(*ledger);
}

}  // namespace

std::int64_t nextPaymentNumber() {
  // Repeated here although recordPayment() has already done it, because this function is public
  // and may be called on its own.
  ensureSuppliers();
  // Read on the writer: inside a payment's transaction no other writer of
  // any connection can add a number between this read and the write. Each
  // ledger's largest number is kept by the table's triggers at every write,
  // whoever makes it, so one index entry answers.
  return store::Database::write(
             [](SQLite::Database& db) { return store::largestLedgerNumber(db, store::kSupplierPayments); }) +
         1;
}

WriteOutcome addSupplier(const SupplierForm& form) {
  try {
    ensureSuppliers();
    store::Transaction tx;
    // Not const: the record that comes back in the outcome is this one, with the id the store adds
    // to it. The returned id itself only tells whether the record was stored.
    Record record = newSupplierRecord(form);
    const auto id = supplierValueOrRaise(store::Supplier::addChecked(record));
    if (!id) throw std::runtime_error("the supplier was not stored");
    tx.commit();
    return supplierDone(std::move(record));
  } catch (const std::exception& e) {
    return failedSupplierWrite(e, "Add");
  }
}

WriteOutcome updateSupplier(const QString& supplierId, const SupplierForm& form) {
  try {
    ensureSuppliers();
    store::Purchase::ensureTable();
    const SupplierForm t = form.trimmed();
    store::Transaction tx;
    // Only these five keys are patched, so the totals and the ledger of the stored supplier stay
    // as they are.
    const Record keys = {{"name", t.name.toStdString()},
                         {"phone", t.phone.toStdString()},
                         {"address", t.address.toStdString()},
                         {"state", t.state.toStdString()},
                         {"gstNo", t.gstNo.toStdString()}};
    const auto written = supplierValueOrRaise(store::Supplier::patchChecked(supplierId, keys));
    if (!written) return supplierGone();
    const Record purchaseKeys = {{"supplierName", t.name.toStdString()},
                                 {"supplierPhone", t.phone.toStdString()},
                                 {"supplierTaxNo", t.gstNo.toStdString()}};
    // Found through the index on supplierId; only the three keys change.
    const auto purchases =
        supplierValueOrRaise(store::Purchase::findByChecked("supplierId", Record(supplierId.toStdString())));
    // A purchase that cannot be patched raises, which also undoes the supplier's patch above: the
    // supplier and its purchases never show different names after a failed edit.
    for (const Record& p : purchases) {
      const QString id = store::text(p, "id");
      if (!supplierValueOrRaise(store::Purchase::patchChecked(id, purchaseKeys)))
        throw std::runtime_error("the purchase " + id.toStdString() + " was not renamed");
    }
    tx.commit();
    return supplierDone(*written);
  } catch (const std::exception& e) {
    return failedSupplierWrite(e, "Update");
  }
}

WriteOutcome recordPayment(const QString& supplierId, double amount, const QString& method,
                           std::int64_t dateMillis) {
  try {
    ensureSuppliers();
    store::Transaction tx;
    // Read inside the transaction, so the new entry is appended to the ledger as it is now and not
    // as the page last saw it.
    std::optional<Record> stored = supplierValueOrRaise(store::Supplier::getChecked(supplierId));
    if (!stored) return supplierGone();
    Record ledger = storedSupplierLedger(*stored, supplierId);
    // A failed read of the numbers refuses the payment (it raises).
    const std::int64_t number = nextPaymentNumber();
    Record entry = paymentEntry(dateMillis, amount, number, method);
    // The last argument is what was owed before this payment: with 1000 billed and 400 paid it is
    // 600. It must come from the stored totals before `amount` is added to `debit`.
    customers::addAllocation(entry, amount,
                             customers::amountOf(*stored, "credit") - customers::amountOf(*stored, "debit"));
    ledger.push_back(std::move(entry));
    const Record keys = {{"debit", customers::amountOf(*stored, "debit") + amount},
                         {"transactions", std::move(ledger)}};
    const auto written = supplierValueOrRaise(store::Supplier::patchChecked(supplierId, keys));
    if (!written) return supplierGone();
    tx.commit();
    return supplierDone(*written);
  } catch (const std::exception& e) {
    return failedSupplierWrite(e, "Payment");
  }
}

WriteOutcome deletePayment(const QString& supplierId, const Record& entry) {
  try {
    ensureSuppliers();
    store::Transaction tx;
    std::optional<Record> stored = supplierValueOrRaise(store::Supplier::getChecked(supplierId));
    if (!stored) return supplierGone();
    Record ledger = storedSupplierLedger(*stored, supplierId);
    // The whole entry is compared, so one that was changed after the page read it is not found and
    // the outcome is Gone.
    auto found = std::find(ledger.begin(), ledger.end(), entry);
    if (found == ledger.end()) return supplierGone();
    // Both amounts are taken before the erase, which invalidates `found`.
    const double debit = customers::amountOf(*found, "debit"), credit = customers::amountOf(*found, "credit");
    ledger.erase(found);
    // The floor at 0 matters when the totals are lower than the entry: a stored debit of 300 less
    // an entry of 500 gives 0, not -200.
    const Record keys = {{"debit", std::max(0.0, customers::amountOf(*stored, "debit") - debit)},
                         {"credit", std::max(0.0, customers::amountOf(*stored, "credit") - credit)},
                         {"transactions", std::move(ledger)}};
    const auto written = supplierValueOrRaise(store::Supplier::patchChecked(supplierId, keys));
    if (!written) return supplierGone();
    tx.commit();
    return supplierDone(*written);
  } catch (const std::exception& e) {
    return failedSupplierWrite(e, "Delete");
  }
}

}  // namespace purchasing
