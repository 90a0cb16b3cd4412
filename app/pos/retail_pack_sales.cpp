#include <app/pos/retail_pack_sales.h>

#include <app/pos/cart_lines.h>
#include <app/store/cart.h>

#include <cmath>

namespace pos {

namespace {
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }
}  // namespace

double RetailPackSales::number(const store::Record& value) {
  const std::optional<double> n = store::parseNumber(store::textOf(value));
  return n && std::isfinite(*n) ? *n : 0.0;
}

QString RetailPackSales::code(const store::Record& product) {
  const store::Record* b = store::find(product, "boxBarcode");
  return b ? QString::fromStdString(store::textOf(*b)).trimmed() : QString();
}

bool RetailPackSales::enabled(const store::Record& product) {
  const store::Record* u = store::find(product, "boxUnits");
  const store::Record* p = store::find(product, "boxRetailPrice");
  const double units = u ? number(*u) : 0;
  const double price = p ? number(*p) : 0;
  return units > 1 && units == std::round(units) && price > 0;
}

bool RetailPackSales::matches(const store::Record& product, const QString& scanned) {
  if (!enabled(product)) return false;
  const QString box = code(product);
  return !box.isEmpty() && box.toLower() == scanned.trimmed().toLower();
}

QString RetailPackSales::boxText(const store::Record& product) {
  const store::Record* u = store::find(product, "boxUnits");
  return QStringLiteral("Box (%1 pieces)").arg(QString::number(u ? number(*u) : 0, 'f', 0));
}

QString RetailPackSales::piecePriceText(const store::Record& product) {
  const store::Record* retail = store::find(product, "retailPrice");
  const store::Record* plain = store::find(product, "price");
  const store::Record* source = retail && !retail->is_null() ? retail : plain;
  return twoDecimals(source ? number(*source) : 0);
}

QString RetailPackSales::boxPriceText(const store::Record& product) {
  const store::Record* p = store::find(product, "boxRetailPrice");
  return twoDecimals(p ? number(*p) : 0);
}

void RetailPackSales::addBox(const store::Record& product, bool taxOn) {
  if (!enabled(product) || store::text(product, "id").isEmpty()) return;
  pos::addBox(store::Cart::cart(), product, taxOn);
}

}  // namespace pos
