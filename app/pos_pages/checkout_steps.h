#pragma once
// The steps of completeCheckout, each on its own so each can be tried on its
// own. In the order the checkout runs them:
//
//   checks that write nothing  -> passesChecks
//   one run at a time, the work-period gate, the stored bill  -> storedBillStillOpen
//   the save: the company's tax label, the stored lines, the invoice number,
//             the customer and the products, the stock links, the document,
//             the e-invoice preparation, the write  -> writeNewSale
//   after the commit: the e-invoice queue, the quotation, the A4 preview or
//             the receipt, the cloud publish, the cart  -> finishAfterCommit
//
// A step that stops the sale has shown its reason over the screen.

#include <app/pos_pages/checkout.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pos::checkout_steps {

// The reads a sale's document needs, done on a worker.
struct LineReads {
  std::optional<store::Record> customer;
  QString customerError;                                         // a failed lookup, for the log
  std::map<std::string, std::optional<store::Record>> products;  // the stock product of each cart key
};

// The retention, cloud-payment and cloud-invoice checks; false when one
// refused the sale.
QCoro::Task<bool> passesChecks(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st,
                               CheckoutTotals totals);
// For a running bill: whether it is still open and not settled elsewhere
// since the checkout opened; true for a new sale.
QCoro::Task<bool> storedBillStillOpen(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st);

// The cart's lines as stored, priced by the totals.
store::Record storedCartOf(const store::Record& cart, const CheckoutTotals& totals, const QString& taxLabel);
// The invoice number: the running bill's own, or a new one reserved before
// any write of the sale begins.
QCoro::Task<QString> invoiceIdFor(std::shared_ptr<CheckoutState> st);
QCoro::Task<LineReads> readLines(QString customerName, QString customerPhone, store::Record cart);
// Sets each line's stock ratio and stock product on the cart and the stored
// lines. A line that must move a product's stock and finds none (a box
// line, or one that names its product) stops the sale: SaleError.
void linkStockProducts(store::Record& cart, store::Record& storedCart, const LineReads& reads);
DocumentHead documentHeadOf(const CheckoutState& s, const QString& invoiceId,
                            const std::optional<store::Record>& customer);
// Prepares, writes and answers the sale as saved. Raises the sale's own
// refusals (SaleError), the numbering's (core::Failure) and store failures
// (SaleStoreError).
QCoro::Task<SaleWriteOutcome> writeNewSale(std::shared_ptr<CheckoutState> st, CheckoutTotals totals);

// Everything after the commit; nothing here undoes the sale.
QCoro::Task<CheckoutResult> finishAfterCommit(QPointer<QWidget> screen, std::shared_ptr<CheckoutState> st,
                                              SaleWriteOutcome saved);

// The reason a failed save shows after "Checkout failed: ", in the user's
// language: a refusal's kind and sentence, or a store failure in plain
// words. The technical text goes to the log.
QString checkoutFailureText(const std::exception& e);

}  // namespace pos::checkout_steps
