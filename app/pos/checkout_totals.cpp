#include <app/pos/checkout_totals.h>

#include <app/core/number_text.h>
#include <app/store/order_view.h>

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

using store::Record;

// The first of the keys that the line holds (not null), read as a number.
double firstOf(const Record& line, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const Record* v = store::find(line, k);
    if (v && !v->is_null()) return valueOf(line, k);
  }
  return 0;
}

struct TypeKeys {
  const char* price;
  const char* productPrice;
  const char* discount;
};
TypeKeys keysOf(core::OrderType type) {
  switch (type) {
    case core::OrderType::delivery:
      return {"originalDelivery", "deliveryPrice", "deliveryDiscount"};
    case core::OrderType::takeAway:
      return {"originalTakeaway", "takeawayPrice", "takeawayDiscount"};
    case core::OrderType::dineIn:
      break;
  }
  return {"originalDineIn", "dineInPrice", "dineInDiscount"};
}

}  // namespace

double amountOf(const QString& text) { return store::parseNumber(text.toStdString()).value_or(0); }

double valueOf(const Record& line, const char* key) {
  const Record* v = store::find(line, key);
  if (!v || v->is_null()) return 0;
  return store::parseNumber(store::textOf(*v)).value_or(0);
}

CheckoutTotals computeTotals(const Record& cart, const TotalsInput& in) {
  CheckoutTotals t;
  const TypeKeys keys = keysOf(in.orderType);
  double taxable = 0, tax = 0;
  if (cart.is_object()) {
    for (const auto& [key, line] : cart.items()) {
      const double base = firstOf(line, {"originalPrice", "price"});
      const double typed = firstOf(line, {keys.price, keys.productPrice});
      const double p = typed > 0 ? typed : base;
      const double q = valueOf(line, "quantity");
      const double rate = valueOf(line, "tax");
      const double d = valueOf(line, keys.discount);
      const double perUnitDiscount = d / 100 * p;
      const double e = p - perUnitDiscount;
      const store::UnitTax split = store::splitUnitPrice(e, rate, store::isTaxExclusive(line));
      const double b = split.net, x = split.tax;
      taxable += core::roundTo(b * q, 2);
      tax += core::roundTo(x * q, 2);
      t.linePricing[key] = {{"catalogPrice", p},
                            {"discountPercent", d},
                            {"uiDiscountAmount", perUnitDiscount},
                            {"discountedBasePrice", b},
                            {"effectivePrice", e}};
    }
  }
  t.taxableTotal = core::roundTo(taxable, 2);
  t.taxTotal = core::roundTo(tax, 2);
  t.serviceCharge = amountOf(in.serviceCharge);
  t.gross = t.taxableTotal + t.taxTotal + t.serviceCharge;
  if (in.writeOffMode == WriteOffMode::percent) {
    double pct = amountOf(in.writeOffPercent);
    if (!std::isfinite(pct)) pct = 0;
    pct = std::clamp(pct, 0.0, 100.0);
    t.writeOffAmount = core::roundTo(std::max(t.gross, 0.0) * pct / 100, 2);
    t.otherWriteOffField = core::fixed2(t.writeOffAmount);
  } else {
    t.writeOffAmount = amountOf(in.writeOffAmount);
    t.otherWriteOffField = core::fixed2(t.gross > 0 ? t.writeOffAmount / t.gross * 100 : 0);
  }
  const double net = t.gross - t.writeOffAmount;
  t.finalTotal = static_cast<std::int64_t>(std::round(net));  // halves away from zero
  t.roundOff = core::roundTo(static_cast<double>(t.finalTotal) - net, 2);
  t.taxSeries = in.isTaxEnabled ? QStringLiteral("Tax") : QStringLiteral("No Tax");
  return t;
}

bool isWalkIn(const QString& name) { return store::isWalkInCustomer(name); }

std::optional<QString> splitFailure(const QString& cashText, const QString& cardText,
                                    const QString& creditText, std::int64_t finalTotal,
                                    const QString& customerName, const QString& phone) {
  const double cash = amountOf(cashText), card = amountOf(cardText), credit = amountOf(creditText);
  if (cash < 0 || card < 0 || credit < 0) return QString::fromLatin1(kSplitMustEqual);
  if (std::abs(cash + card + credit - static_cast<double>(finalTotal)) > 0.01)
    return QString::fromLatin1(kSplitMustEqual);
  if (credit > 0 && (isWalkIn(customerName) || phone.trimmed().isEmpty()))
    return QString::fromLatin1(kCreditNeedsCustomer);
  return std::nullopt;
}

std::optional<RetentionFailure> retentionFailure(double retention, std::int64_t finalTotal,
                                                 const QString& status, const QString& method,
                                                 const QString& cashText, const QString& cardText,
                                                 const QString& creditText) {
  const double total = static_cast<double>(finalTotal);
  const double cash = amountOf(cashText), card = amountOf(cardText), credit = amountOf(creditText);
  if (retention > total || status != QLatin1String("Paid") || method != QLatin1String("Split") ||
      !std::isfinite(credit) || std::abs(credit - retention) > 0.005)
    return RetentionFailure{QString::fromLatin1(kRetentionSplit), core::fixed2(retention)};
  if (!std::isfinite(cash) || !std::isfinite(card) || cash < 0 || card < 0 ||
      std::abs(cash + card + credit - total) > 0.005)
    return RetentionFailure{QString::fromLatin1(kRetentionAmounts), {}};
  return std::nullopt;
}

}  // namespace pos
