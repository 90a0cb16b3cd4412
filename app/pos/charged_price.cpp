#include <app/pos/charged_price.h>

#include <app/core/number_text.h>
#include <app/core/sale_vat.h>
#include <app/pos/checkout_totals.h>
#include <app/store/order_view.h>

namespace pos {

double chargedUnitPrice(const store::Record& line, core::OrderType type) {
  store::Record one = line;
  one["quantity"] = 1.0;
  return lineCharge(one, type).total;
}

namespace {

CartCharge chargeOf(const CheckoutTotals& t) {
  CartCharge c;
  c.taxable = t.taxableTotal;
  c.tax = t.taxTotal;
  c.total = t.gross;  // the lines' nets with their VAT
  c.due = t.finalTotal;
  c.roundOff = t.roundOff;
  return c;
}

CheckoutTotals totalsOf(const store::Record& cart, core::OrderType type, bool taxOn) {
  TotalsInput in;
  in.orderType = type;
  in.isTaxEnabled = taxOn;
  return computeTotals(cart, in);
}

}  // namespace

CartCharge lineCharge(const store::Record& line, core::OrderType type) {
  store::Record cart = store::Record::object();
  cart["line"] = line;
  const CheckoutTotals t = totalsOf(cart, type, true);
  CartCharge c = chargeOf(t);
  // A tax-inclusive line shows its own price: the VAT reckoned over its net
  // may lie a cent off the price it is part of, and that cent is the bill's
  // rounding, not the line's.
  if (!store::isTaxExclusive(line)) {
    const store::Record* pricing = store::find(t.linePricing, "line");
    const double unit = pricing ? store::num(*pricing, "effectivePrice") : 0;
    c.total = core::unitsOfHalalas(core::halalasOf(unit * store::num(line, "quantity")));
  }
  return c;
}

CartCharge cartCharge(const store::Record& cart, core::OrderType type, bool taxOn) {
  return chargeOf(totalsOf(cart, type, taxOn));
}

}  // namespace pos
