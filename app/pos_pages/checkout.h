#pragma once
// Completing a sale: the checkout's state as a plain struct, and
// completeCheckout, which checks the payment, reserves the invoice number,
// builds the order document and writes it with its stock and ledger in one
// store transaction on a worker thread, then prints or previews, starts the
// e-invoice queue and the cloud publish, and empties the cart. The checkout
// screen binds its widgets to the state; tests drive it without a screen.
//
// A running bill (the state's `id` names a stored bill) is loaded when the
// checkout opens (loadStoredBill), checked against its stored status right
// before the save, and replaced whole, its stock moved by the difference
// between its old and new lines.

#include <app/core/order_type.h>
#include <app/core/time_util.h>
#include <app/pos/checkout_totals.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace pos {

struct CheckoutState {
  // What the opener hands over.
  core::OrderType orderType = core::OrderType::dineIn;
  store::Record cart = store::Record::object();  // the lines to sell, in cart order
  bool ownCart = false;                          // not the process-wide cart, which a sale then leaves be
  std::optional<QString> tableName;
  store::Record account = store::Record::object();  // the signed-in account or staff user
  QString id;                                       // a stored bill to update; empty for a new one
  bool isTaxEnabled = true;
  double retention = 0;
  QString sourceQuotationId;
  QString cloudOrderId;
  QString moyasarInvoiceId;
  std::int64_t verifiedAmountHalalas = 0;

  // What the cashier chooses and types.
  QString paymentStatus = QStringLiteral("Paid");  // "Paid", "Credit" or "Unpaid"
  QString paymentMethod = QStringLiteral("Cash");  // "Cash", "Card" or "Split"
  QString customerName = QStringLiteral("Walk In Customer");
  QString customerPhone;
  QString customerAddress;
  QString billNote;
  QString cash, upi, card, credit;  // split fields
  QString serviceCharge, writeOffAmount, writeOffPercent;
  WriteOffMode writeOffMode = WriteOffMode::amount;

  // Kept from the stored bill of a running bill.
  QString waiter;
  std::optional<QString> deviceId;
  QString initialStatus = QStringLiteral("Unpaid");

  bool busy = false;  // a save runs
  // The moment the checkout opened: every record of the sale takes it.
  std::int64_t openedAtMicros = core::nowMicros();

  TotalsInput totalsInput() const;
  // A paid cloud order with the gateway's confirmed amount.
  bool hasVerifiedCloudPayment() const;
};

struct CheckoutResult {
  QString status;  // "clear" (paid or credit sale) or "order_placed" (running bill)
  store::Record order;
};

// Saves the sale. `context` is the calling screen (the work-period gate's
// dialog and the toasts show over it; none show once it is gone). Answers
// the result for the opener, or none when the sale stopped or failed (the
// reason was shown). A run while another runs for the same state does
// nothing.
QCoro::Task<std::optional<CheckoutResult>> completeCheckout(QWidget* context,
                                                            std::shared_ptr<CheckoutState> state);

// Loads a running bill's stored details into the state: its device id,
// status and waiter, its bill note, and the customer texts the opener left
// empty. Nothing changes when the bill is gone or the screen closed.
QCoro::Task<> loadStoredBill(QWidget* context, std::shared_ptr<CheckoutState> state);

// The translation keys of the checkout's messages.
namespace checkout_text {
inline constexpr const char* moyasarMismatch =
    "Moyasar paid amount does not match this POS invoice. Check local prices, VAT and discounts before "
    "accepting. Do not collect payment again.";
inline constexpr const char* cloudOrderInvoiced = "This cloud order already has a POS invoice.";
inline constexpr const char* billGone =
    "⚠️ Error: This order was already closed or deleted by another device!";
inline constexpr const char* billSettled = "⚠️ Error: Another waiter already settled this bill!";
inline constexpr const char* checkoutFailed = "Checkout failed: @arg0";
inline constexpr const char* stockFailed =
    "Invoice saved, but stock update failed for @arg0. Check Stock Ledger; do not repeat payment.";
inline constexpr const char* quotationFailed = "Invoice saved, but quotation could not be removed: @arg0";
inline constexpr const char* printFailed = "Invoice saved; print failed.";
inline constexpr const char* a4Failed = "Invoice saved, but A4 print preview failed: @arg0";
inline constexpr const char* a4DesignFailed = "Invoice saved, but A4 Invoice @arg1 preview failed: @arg0";
}  // namespace checkout_text

}  // namespace pos
