#include <app/pos/charged_price.h>

#include <app/core/number_text.h>
#include <app/pos/checkout_totals.h>

namespace pos {

double chargedUnitPrice(const store::Record& line, core::OrderType type) {
  store::Record one = line;
  one["quantity"] = 1.0;
  return lineCharge(one, type).total;
}

CartCharge lineCharge(const store::Record& line, core::OrderType type) {
  store::Record cart = store::Record::object();
  cart["line"] = line;
  return cartCharge(cart, type, true);
}

CartCharge cartCharge(const store::Record& cart, core::OrderType type, bool taxOn) {
  TotalsInput in;
  in.orderType = type;
  in.isTaxEnabled = taxOn;
  const CheckoutTotals t = computeTotals(cart, in);
  CartCharge c;
  c.taxable = t.taxableTotal;
  c.tax = t.taxTotal;
  c.total = core::roundTo(t.taxableTotal + t.taxTotal, 2);
  c.due = t.finalTotal;
  c.roundOff = t.roundOff;
  return c;
}

}  // namespace pos
