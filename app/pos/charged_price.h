#pragma once
// What the checkout will charge, for the screens that show a price or a
// total before the cart reaches it (the guests' web menu, the compact
// selling pages, the quotation editor). Each figure is the checkout's own
// totals over the cart, never a second reckoning of discounts and tax.

#include <app/core/order_type.h>
#include <app/store/record.h>

#include <cstdint>

namespace pos {

// One unit of a cart line as the bill charges it for the order type: its
// discount off, the tax on top only for a tax-exclusive line (the line's
// `tax` already says whether the tax switch is on), to the cent.
double chargedUnitPrice(const store::Record& line, core::OrderType type);

// A cart's figures as the checkout computes them, with no service charge
// and no write-off.
struct CartCharge {
  double taxable = 0;    // the lines' net amounts, 2 decimals
  double tax = 0;        // 2 decimals
  double total = 0;      // with VAT, before the whole-unit rounding (a tax-inclusive line: its price)
  std::int64_t due = 0;  // what the bill total will be, in whole units
  double roundOff = 0;
};
CartCharge cartCharge(const store::Record& cart, core::OrderType type, bool taxOn);
// One line alone, at its quantity: what its row shows.
CartCharge lineCharge(const store::Record& line, core::OrderType type);

}  // namespace pos
