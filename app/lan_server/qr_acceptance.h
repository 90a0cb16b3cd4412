#pragma once
// The counter's side of a guest's QR order: the waiting list the QR orders
// screen shows, the claim that keeps two devices from selling one order,
// the checkout's cart made from it (priced from our own catalogue, merged
// into the same phone's open bill) and what follows the checkout. Every
// operation reads or writes the store: call them on a worker, never on the
// UI thread.

#include <app/store/record.h>

#include <QString>

#include <optional>
#include <stdexcept>

namespace lan_server {

// A QR order waits when its `isPending` is true, the number 1 or the text
// "true"; 2 (claimed), 0, false, "1" or none do not.
bool isWaitingQrOrder(const store::Record& order);

// The waiting QR orders, newest first by `timestamp` read as an integer
// (none or unreadable: 0, last). Throws when the store cannot be read.
store::RecordList waitingQrOrders();

enum class ClaimOutcome { Claimed, Missing, Taken };
struct Claim {
  ClaimOutcome outcome = ClaimOutcome::Missing;
  store::Record order;  // as written with `isPending` 2, when claimed
};
// Re-reads the order, tests that it waits and writes `isPending` 2, in one
// transaction: two claimants never both pass, and no older copy of the
// record overwrites a claim. Throws when the store fails (nothing claimed).
Claim claimQrOrder(const QString& id);

// The order waits again (`isPending` 1), whatever it held; nothing when it
// is gone. Logs a failure ("Failed to revert order lock: ") and returns.
void revertOrderLock(const QString& id);

// The live tax switch: the `settings` row "setting-tax-toggle"; on unless it
// holds a bool `isTaxEnabled` that says off.
bool qrTaxSwitch();

// A product of the order that our catalogue no longer has: the acceptance
// stops and the claim is released.
class ProductGone : public std::runtime_error {
 public:
  explicit ProductGone(const QString& name) : std::runtime_error(name.toStdString()), name_(name) {}
  const QString& name() const { return name_; }

 private:
  QString name_;
};

// What the checkout is opened with.
struct QrCheckout {
  QString orderId;
  QString tableName;  // blanks for underscores
  QString deviceId;
  QString customerName, customerPhone, customerAddress;
  bool taxEnabled = true;
  store::Record cart = store::Record::object();
  std::optional<QString> openBillId;
};

// The guest's customer name as the counter keeps it: "Walk In Customer"
// for a blank one or the menu's own placeholders.
QString qrCustomerName(const store::Record& order);

// One guest line as the checkout sells it: every price, the tax, the name
// and the kitchen from `product` (and the variant named by the line's key),
// only the quantity and the note from the guest. Throws ProductGone when the
// variant is not there.
store::Record qrCheckoutLine(const std::string& key, const store::Record& guestLine,
                             const store::Record& product, bool taxEnabled);
// What the till charges a guest for one unit of the menu entry `key` (the
// product id, or the id, "_" and a variant's name): the line the acceptance
// makes of it, priced by the checkout for the dine-in bill a QR order
// opens, under the tax switch. The web menu shows this price. Throws
// ProductGone when the key names no entry of the product.
double guestUnitPrice(const store::Record& product, const std::string& key, bool taxEnabled);
// A line of the open bill as the checkout takes it back: only the tax
// rewritten by the switch.
store::Record openBillLine(const store::Record& stored, bool taxEnabled);

// The checkout of the claimed order (the record the claim wrote, not the
// card's copy): its lines priced from the catalogue and merged into the
// first unpaid bill of the same phone at the same table. Throws ProductGone
// or the store's failure.
QrCheckout prepareQrCheckout(const store::Record& claimed, bool taxEnabled);

// After the checkout saved `savedOrderId`: the phone and the customer go
// onto the saved order (so the phone's next order finds it as its open
// bill), then the QR order is deleted. A saved order that cannot be found
// or stamped is logged; the QR order goes all the same.
void completeQrCheckout(const QString& savedOrderId, const QrCheckout& checkout);

}  // namespace lan_server
