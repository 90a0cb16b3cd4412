#pragma once
// The write of one sale: the order document, the stock it moves with its
// journal rows, and the customer's credit ledger, in one store transaction.
// A crash or a database error anywhere inside leaves the whole sale or none
// of it. Runs whole on the calling thread with no wait inside (call it on a
// worker: it holds the store's writer while it runs).
//
// Failures: a rule of the sale (SaleError: the work period closed meanwhile,
// a cloud order invoiced meanwhile) or a database error rolls everything
// back and is raised. A product deleted since the checkout read it is not a
// failure: its line moves no stock and is named in `stockFailures`, and the
// sale commits.

#include <app/store/database.h>
#include <app/store/record.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace pos {

// Points inside the write where the crash tests stop the process.
inline constexpr const char* kCrashAfterOrderWritten = "sale: order written, stock not yet moved";
inline constexpr const char* kCrashBeforeLedger = "sale: order and stock written, ledger not yet";

inline constexpr const char* kInvoiceNotSaved = "Invoice was not saved. Check that a work period is active.";
inline constexpr const char* kCloudOrderInvoicedMeanwhile = "Cloud order has already been invoiced.";

struct SalePlan {
  store::Record document;  // the order document; its `cart` holds the stored lines
  bool update = false;     // replaces the stored bill of the same id (a running bill)
  QString customerName, customerPhone, customerAddress;
  std::int64_t timestampMicros = 0;  // the checkout's time, for the journal and the ledger
  QString customerId;                // the customer the checkout found, when it found one
};

struct SaleWriteOutcome {
  store::Record document;     // as saved, with what the order rules added
  QStringList stockFailures;  // item names whose stock did not move
};

// A database failure, with the store's kind of it.
class SaleStoreError : public std::runtime_error {
 public:
  SaleStoreError(const QString& what, store::StorageProblem problem)
      : std::runtime_error(what.toStdString()), problem_(problem) {}
  store::StorageProblem problem() const { return problem_; }

 private:
  store::StorageProblem problem_;
};

SaleWriteOutcome writeSale(const SalePlan& plan);

// The sale's customer (customers::findSaleCustomer), a store failure raised
// as the sale's.
std::optional<store::Record> findCustomer(const QString& name, const QString& phone);
// Whether an invoice (no credit note, not cancelled) carries this cloud
// order id, compared as text; found by its index. Raises a database failure.
bool cloudOrderHasInvoice(const QString& cloudOrderId);

}  // namespace pos
