#pragma once
// The checkout's arithmetic: every cart line priced for the bill's order
// type, the bill totals, the write-off, the rounding to a whole currency
// unit, and the checks of typed split and retention amounts. Recomputed from
// scratch for every redraw, so what the screen shows and what the sale
// stores come from one computation.

#include <app/core/order_type.h>
#include <app/store/record.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace pos {

// Typed amounts are texts: surrounding blanks allowed, anything that is not
// a number counts 0.
double amountOf(const QString& text);
// A record value as the totals read it: the store's one number rule.
double valueOf(const store::Record& line, const char* key);

enum class WriteOffMode { amount, percent };

struct TotalsInput {
  core::OrderType orderType = core::OrderType::dineIn;
  QString serviceCharge;
  QString writeOffAmount;
  QString writeOffPercent;
  WriteOffMode writeOffMode = WriteOffMode::amount;
  bool isTaxEnabled = true;
};

struct CheckoutTotals {
  // The bill as its e-invoice states it (core::saleTax): the taxable
  // amount, the lines' taxable amounts less the write-off plus the service
  // charge (each with its VAT taken out), and the VAT per rate over it. A
  // bill whose charges have no exact e-invoice form keeps its lines' alone.
  double taxableTotal = 0;      // 2 decimals
  double taxTotal = 0;          // 2 decimals
  double serviceCharge = 0;     // as typed, VAT in it
  double writeOffAmount = 0;    // VAT in it
  std::int64_t finalTotal = 0;  // whole currency units
  // 2 decimals: finalTotal minus taxableTotal plus taxTotal (the
  // e-invoice's rounding amount).
  double roundOff = 0;
  QString taxSeries;  // "Tax" or "No Tax"
  double gross = 0;   // the lines with their VAT, plus the service charge
  // Per cart key, per unit and unrounded: catalogPrice, discountPercent,
  // uiDiscountAmount, discountedBasePrice, effectivePrice.
  store::Record linePricing = store::Record::object();
  // The text the other write-off field takes after the redraw (the amount
  // in percent mode, the percent in amount mode), two decimals.
  QString otherWriteOffField;
};

CheckoutTotals computeTotals(const store::Record& cart, const TotalsInput& input);

// The walk-in customer (empty, or "walk in customer" whatever the case and
// blanks): no ledger, no credit.
bool isWalkIn(const QString& customerName);

// Split payment checks; the sentence of the first that fails, none when all
// pass.
std::optional<QString> splitFailure(const QString& cash, const QString& card, const QString& credit,
                                    std::int64_t finalTotal, const QString& customerName,
                                    const QString& phone);

// The amount checks of a project retention (the saved-customer check reads
// the store and is the sale's). `retentionFailure` gives the sentence; its
// first form carries the retention with two decimals as @arg0.
struct RetentionFailure {
  QString sentence;  // a translation key
  QString arg0;      // empty when the sentence has no placeholder
};
std::optional<RetentionFailure> retentionFailure(double retention, std::int64_t finalTotal,
                                                 const QString& paymentStatus, const QString& paymentMethod,
                                                 const QString& cash, const QString& card,
                                                 const QString& credit);

inline constexpr const char* kSplitMustEqual = "Cash + Card + Credit must equal the bill total.";
inline constexpr const char* kCreditNeedsCustomer =
    "Enter a customer name and phone number before granting credit.";
inline constexpr const char* kRetentionSplit =
    "Use Split payment with Credit exactly SAR @arg0 for project retention. If the invoice changed, return "
    "to POS and recalculate.";
inline constexpr const char* kRetentionAmounts = "Cash and Card must equal the invoice total less retention.";
inline constexpr const char* kRetentionCustomer = "Select a saved customer with phone number for retention.";

}  // namespace pos
