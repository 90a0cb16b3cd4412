/*
 * Reads the typed fields of the gold, work and job dialogs into a Quote, and checks a retention
 * against an invoice total. Each quote function parses its fields through fieldNumber, works out
 * an amount, and fills the line's price and note only once canConfirm holds. applyPricedLine then
 * writes that PricedLine onto a cart line. The functions keep no state, so a dialog can ask for a
 * new quote after each change.
 */
#include <app/shop_pos/pricing_forms.h>

#include <app/core/number_text.h>
#include <app/shop_pos/compact_sale.h>

#include <cmath>

namespace shop_pos {

namespace {

const QString kDash = QStringLiteral("—");
constexpr double kMaxAmount = 999999999;

QString amountLine(const std::optional<double>& v) { return v ? core::fixed2(*v) : kDash; }

}  // namespace

std::optional<double> fieldNumber(const QString& text, bool commaIsPoint) {
  QString t = text.trimmed();
  // Every comma becomes a point, so a comma is not a thousands separator: "1,234" reads as 1.234.
  if (commaIsPoint) t.replace(QLatin1Char(','), QLatin1Char('.'));
  const std::optional<double> v = store::parseNumber(store::toStd(t));
  if (!v || *v < 0) return std::nullopt;
  return v;
}

// Rounds by way of the same text that core::fixed2 gives for display, so the stored price agrees
// with the shown one.
double twoDecimals(double v) { return store::parseNumber(store::toStd(core::fixed2(v))).value_or(0); }

QStringList goldPurities() {
  return {QStringLiteral("24"), QStringLiteral("22"), QStringLiteral("21"), QStringLiteral("18"),
          QStringLiteral("14"), QStringLiteral("10"), QStringLiteral("9")};
}

// The whole job becomes the price of a line with quantity 1. For 10 g at 250 with making 5 and
// extras 20, making per gram gives 2500 + 50 + 20 = 2570; making per piece gives 2525.
Quote goldQuote(const GoldInputs& in) {
  const auto weight = fieldNumber(in.weight, true);
  const auto rate = fieldNumber(in.rate, true);
  const auto making = fieldNumber(in.making, true);
  const auto other = fieldNumber(in.other, true);
  Quote q;
  if (weight && rate && making && other)
    q.amount = *rate * *weight + (in.makingPerGram ? *weight * *making : *making) + *other;
  q.amountText = amountLine(q.amount);
  // q.amount is tested first because it is set only when all four fields have a value; that is
  // what allows *weight and *rate to be read at the end.
  q.canConfirm = q.amount && std::isfinite(*q.amount) && *q.amount > 0 && *q.amount <= kMaxAmount &&
                 *weight > 0 && *rate > 0;
  if (!q.canConfirm) return q;
  const QString purity = in.purity.isEmpty() ? QStringLiteral("21") : in.purity;
  q.line.price = twoDecimals(*q.amount);
  q.line.note = purity + QStringLiteral("K | ") + core::fixed(*weight, 3) + QStringLiteral(" g | SAR ") +
                core::fixed2(*rate) + QStringLiteral("/g | Making SAR ") + core::fixed2(*making) +
                QLatin1Char(' ') + (in.makingPerGram ? QStringLiteral("/g") : QStringLiteral("/piece")) +
                QStringLiteral(" | Extras SAR ") + core::fixed2(*other);
  return q;
}

QStringList workUnits() {
  return {QStringLiteral("m²"),   QStringLiteral("m³"),  QStringLiteral("m"),
          QStringLiteral("kg"),   QStringLiteral("ton"), QStringLiteral("piece"),
          QStringLiteral("hour"), QStringLiteral("day"), QStringLiteral("job")};
}

// As in goldQuote, the price is the whole amount and the line's quantity stays 1; the measured
// quantity appears only in the note. A quantity of 12.5 with material 40, labour 20 and other 50
// gives 12.5 * 60 + 50 = 800.
Quote workQuote(const WorkInputs& in) {
  const auto quantity = fieldNumber(in.quantity, true);
  const auto material = fieldNumber(in.material, true);
  const auto labour = fieldNumber(in.labour, true);
  const auto other = fieldNumber(in.other, true);
  Quote q;
  if (quantity && material && labour && other) q.amount = *quantity * (*material + *labour) + *other;
  q.amountText = amountLine(q.amount);
  q.canConfirm =
      q.amount && std::isfinite(*q.amount) && *q.amount > 0 && *q.amount <= kMaxAmount && *quantity > 0;
  if (!q.canConfirm) return q;
  q.line.price = twoDecimals(*q.amount);
  q.line.note = QStringLiteral("Project: ") + in.project + QStringLiteral(" | Site: ") + in.site +
                QStringLiteral(" | ") + core::fixed(*quantity, 3) + QLatin1Char(' ') + in.unit +
                QStringLiteral(" | Material SAR ") + core::fixed2(*material) +
                QStringLiteral("/unit | Labor SAR ") + core::fixed2(*labour) +
                QStringLiteral("/unit | Other SAR ") + core::fixed2(*other);
  return q;
}

QStringList jobUnits() {
  return {QStringLiteral("piece"), QStringLiteral("hour"), QStringLiteral("job"), QStringLiteral("liter")};
}

QString startingRate(const store::Record& product) { return core::fixed2(unitPrice(product)); }

// Here the line carries the real quantity and the rate per unit: 1.5 at 80 shows 120 but stores
// quantity 1.5 and price 80.
Quote jobQuote(const JobInputs& in) {
  const auto quantity = fieldNumber(in.quantity, false);
  const auto rate = fieldNumber(in.rate, false);
  Quote q;
  if (quantity && rate) q.amount = *quantity * *rate;
  q.amountText = amountLine(q.amount);
  // A plate is required, and quantity must be above 0. The rate must be filled in but may be 0, so
  // a free job can be confirmed.
  q.canConfirm = !in.vehicle.plate.trimmed().isEmpty() && quantity && *quantity > 0 && rate && q.amount &&
                 std::isfinite(*q.amount) && *q.amount <= kMaxAmount;
  if (!q.canConfirm) return q;
  const Vehicle& v = in.vehicle;
  q.line.quantity = *quantity;
  q.line.price = twoDecimals(*rate);
  q.line.note = QStringLiteral("Plate: ") + v.plate + QStringLiteral(" | Vehicle: ") + v.model +
                QStringLiteral(" | VIN: ") + v.vin + QStringLiteral(" | Odometer: ") + v.odometer +
                QStringLiteral(" km | Job: ") + v.jobCard + QStringLiteral(" | Unit: ") + in.unit +
                QStringLiteral(" | Work: ") + in.work;
  return q;
}

double retentionBase(double total, double tax) { return std::max(0.0, total - tax); }

// With base 1000, total 1150 and 10 percent, the retention is 100 and 1050 is collected now. In
// fixed mode the value is the amount itself and the base is not used.
Retention retentionOf(const RetentionInputs& in) {
  Retention out;
  // Set before the checks, so an early return leaves the full total to collect and a retention of
  // 0.
  out.collectNow = in.total;
  const auto v = fieldNumber(in.value, false);
  if (!v || (in.percent && *v > 100)) return out;
  const double amount = in.percent ? in.base * *v / 100 : *v;
  if (!std::isfinite(amount) || amount > in.total) return out;
  out.valid = true;
  out.amount = twoDecimals(amount);
  out.collectNow = in.total - out.amount;
  return out;
}

// All the price keys get the same number, so the order type does not change the quoted price, and
// zero discounts keep it from being reduced. With markCalculated false, a mark already on the line
// stays.
void applyPricedLine(store::Record& line, const PricedLine& priced, bool markCalculated) {
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalTakeaway", "originalDelivery"})
    line[k] = priced.price;
  for (const char* k : {"dineInDiscount", "takeawayDiscount", "deliveryDiscount"}) line[k] = 0.0;
  line["quantity"] = priced.quantity;
  line["note"] = store::toStd(priced.note);
  if (markCalculated) line["constructionCalculated"] = true;
}

bool quantityLocked(const store::Record& line) { return store::isTrue(line, "constructionCalculated"); }

}  // namespace shop_pos
