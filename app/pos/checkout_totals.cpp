#include <app/pos/checkout_totals.h>

#include <app/core/number_text.h>
#include <app/core/sale_vat.h>
#include <app/store/order_view.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

double valueOf(const Record& line, const char* key) { return store::num(line, key); }

CheckoutTotals computeTotals(const Record& cart, const TotalsInput& in) {
  CheckoutTotals t;
  const TypeKeys keys = keysOf(in.orderType);
  std::vector<core::SaleTaxLine> taxLines;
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
      const bool exclusive = store::isTaxExclusive(line);
      const store::UnitTax split = store::splitUnitPrice(e, rate, exclusive);
      // The line's taxable amount from the unit price the sale stores, so
      // the e-invoice read from the stored line comes to the same halala.
      taxLines.push_back({core::lineNetHalalas(e, q, rate, exclusive), rate});
      t.linePricing[key] = {{"catalogPrice", p},
                            {"discountPercent", d},
                            {"uiDiscountAmount", perUnitDiscount},
                            {"discountedBasePrice", split.net},
                            {"effectivePrice", e}};
    }
  }
  const core::SaleTax lines = core::saleTax(taxLines, 0, 0);
  t.serviceCharge = amountOf(in.serviceCharge);
  const std::int64_t service = core::halalasOf(t.serviceCharge);
  const std::int64_t gross = lines.linesGross + service;
  t.gross = core::unitsOfHalalas(gross);
  std::int64_t writeOff = 0;
  if (in.writeOffMode == WriteOffMode::percent) {
    double pct = amountOf(in.writeOffPercent);
    if (!std::isfinite(pct)) pct = 0;
    pct = std::clamp(pct, 0.0, 100.0);
    writeOff = std::int64_t(core::roundedDivision(
        __int128(std::max<std::int64_t>(gross, 0)) * core::decimalScaled(pct, 6), __int128(100'000'000)));
    t.writeOffAmount = core::unitsOfHalalas(writeOff);
    t.otherWriteOffField = core::fixed2(t.writeOffAmount);
  } else {
    t.writeOffAmount = amountOf(in.writeOffAmount);
    writeOff = core::halalasOf(t.writeOffAmount);
    t.otherWriteOffField = core::fixed2(t.gross > 0 ? t.writeOffAmount / t.gross * 100 : 0);
  }
  // The VAT is the VAT of what is charged: the service charge and the
  // write-off carry theirs. A bill they cannot be written on as charges
  // keeps the VAT of its lines (its e-invoice is refused with the reason).
  const core::SaleTax sale = core::saleTax(taxLines, service, writeOff);
  std::int64_t net = 0;
  if (sale.inexpressible) {
    t.taxableTotal = core::unitsOfHalalas(lines.lineNet);
    t.taxTotal = core::unitsOfHalalas(lines.vat);
    net = gross - writeOff;
  } else {
    t.taxableTotal = core::unitsOfHalalas(sale.taxExclusive);
    t.taxTotal = core::unitsOfHalalas(sale.vat);
    net = sale.taxInclusive;
  }
  const std::int64_t whole = std::int64_t(core::roundedDivision(net, 100));  // halves away from zero
  t.finalTotal = whole;
  t.roundOff = core::unitsOfHalalas(whole * 100 - net);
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
