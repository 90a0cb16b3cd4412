#pragma once
// Settlement of the online orders already paid through the payment gateway:
// each becomes an ordinary paid invoice by itself, priced again from the
// local products and accepted only when the total matches the amount the
// gateway verified; the invoice and the stock it takes are stored in one
// transaction. It runs inside every receiving run of the order receiver.
//
// Nothing is spent on an order that cannot be stored: the test for an
// invoice already made for the order comes first, before any verification
// or pricing (so an order invoiced before is never priced again), and it and
// the open-period test run once more before an invoice number is reserved,
// and again inside the transaction.

#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

namespace cloud {

// The crash point between a settlement's stock change and its invoice row,
// inside their one transaction (app/core/crash_point.h).
inline constexpr const char* kCrashBetweenStockAndInvoice = "cloud settlement: stock written, invoice not yet";

class RetailCloudPaidProcessor {
 public:
  RetailCloudPaidProcessor() = delete;

  // Settles every paid entry of the store's inbox that has no invoice yet,
  // newest first, whatever its review status, and marks each settled (or
  // found invoiced) entry reviewed. One run at a time: a second call
  // meanwhile returns at once. A failing entry does not stop the run: it
  // becomes lastPaidError(). Raises only when the inbox cannot be read.
  static QCoro::Task<> processPending();

  // "<cloud order id>: <error>" of the last entry that failed; cleared by a
  // run in which no entry failed.
  static QString lastPaidError();

  // One settlement. Returns without a change when an invoice for the order
  // exists; raises core::Failure with the sentence otherwise.
  static QCoro::Task<> complete(QString cloudOrderId, store::Record order);

  static void resetForTesting();
};

}  // namespace cloud
