#include <app/pos/cart_lines.h>

#include <app/store/order_view.h>

#include <cmath>
#include <string>

namespace pos {

namespace {

using store::Record;

// P's value copied unchanged, null when P has none.
Record asStored(const Record& p, const char* key) {
  const Record* v = store::find(p, key);
  return v ? *v : Record(nullptr);
}
// P's value, or `fallback` when it is null or missing.
Record storedOr(const Record& p, const char* key, Record fallback) {
  const Record* v = store::find(p, key);
  return v && !v->is_null() ? *v : fallback;
}
// The value's text read as a number; `fallback` when it does not read.
double parsedOr(const Record& r, const char* key, double fallback) {
  const Record* v = store::find(r, key);
  if (!v) return fallback;
  const auto n = store::numberOf(*v);
  return n ? *n : fallback;
}
std::string idText(const Record& p) { return store::textOf(asStored(p, "id")); }
// A ratio key "present and its text not empty": its parsed value, 1 when it
// does not parse.
std::optional<double> ratioKey(const Record& p, const char* key) {
  const Record* v = store::find(p, key);
  if (!v || v->is_null() || store::textOf(*v).empty()) return std::nullopt;
  const auto n = store::numberOf(*v);
  return n ? *n : 1.0;
}
Record taxOf(const Record& p, bool taxOn, bool nullAsZero) {
  if (!taxOn) return 0.0;
  return nullAsZero ? storedOr(p, "tax", 0.0) : asStored(p, "tax");
}
Record kindOrProduct(const Record& p) { return storedOr(p, "as", "product"); }
Record tapKitchen(const Record& p) {
  Record k = storedOr(p, "kitchenName", nullptr);
  if (k.is_null()) k = storedOr(p, "kitchen", nullptr);
  return k.is_null() ? Record("Main Kitchen") : k;
}
void setPrices(Record& line, const Record& price) {
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
    line[k] = price;
}
double numberIn(const Record& line, std::string_view key) {
  const Record* v = store::find(line, key);
  if (!v) return 0;
  const std::optional<double> n = store::parseNumber(store::textOf(*v));
  return n ? *n : 0;
}
std::optional<double> readTypedNumber(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}
double parsedQuantity(const Record& line) {
  const auto n = store::numberOf(line.value("quantity", Record(nullptr)));
  return n && std::isfinite(*n) ? *n : 0;
}

}  // namespace

double activePrice(const Record& p) {
  const double dine = parsedOr(p, "dineInPrice", 0);
  return dine > 0 ? dine : parsedOr(p, "price", 0);
}

double variantActivePrice(const Record& v, const Record& p) {
  for (const char* k : {"dineInPrice", "price"})
    if (const double own = parsedOr(v, k, 0); own > 0) return own;
  return activePrice(p);
}

double scanPrice(const Record& p) {
  for (const char* k : {"retailPrice", "dineInPrice", "price"}) {
    const Record* v = store::find(p, k);
    if (v && !v->is_null()) return store::numberOf(*v).value_or(0);
  }
  return 0;
}

double productStockRatio(const Record& p) {
  if (auto r = ratioKey(p, "stockRatio")) return *r;
  if (auto r = ratioKey(p, "ratio")) return *r;
  return 1;
}

QString variantName(const Record& v) {
  const Record* n = store::find(v, "name");
  return n && !n->is_null() ? store::toQString(store::textOf(*n)) : QStringLiteral("Variant");
}

Record tapLine(const Record& p, bool taxOn) {
  Record l = Record::object();
  l["name"] = asStored(p, "name");
  l["description"] = asStored(p, "description");
  l["price"] = activePrice(p);
  l["originalPrice"] = asStored(p, "price");
  l["originalDineIn"] = asStored(p, "dineInPrice");
  l["originalDelivery"] = asStored(p, "deliveryPrice");
  l["originalTakeaway"] = asStored(p, "takeawayPrice");
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = asStored(p, k);
  l["image"] = asStored(p, "image");
  l["tax"] = taxOf(p, taxOn, false);
  l["originalTax"] = asStored(p, "tax");
  l["taxType"] = asStored(p, "taxType");
  l["quantity"] = 1.0;
  l["unit"] = asStored(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = tapKitchen(p);
  l["baseProductId"] = asStored(p, "id");
  l["isVariant"] = false;
  l["as"] = asStored(p, "as");
  l["stockRatio"] = productStockRatio(p);
  return l;
}

Record scanLine(const Record& p, bool taxOn) {
  const double s = scanPrice(p);
  Record l = Record::object();
  l["name"] = asStored(p, "name");
  l["description"] = asStored(p, "description");
  setPrices(l, s);
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = storedOr(p, k, 0.0);
  l["image"] = asStored(p, "image");
  l["tax"] = taxOf(p, taxOn, true);
  l["originalTax"] = storedOr(p, "tax", 0.0);
  l["taxType"] = asStored(p, "taxType");
  l["quantity"] = 1.0;
  l["unit"] = asStored(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = asStored(p, "kitchenName");
  l["baseProductId"] = idText(p);
  l["isVariant"] = false;
  l["as"] = kindOrProduct(p);
  l["stockRatio"] = productStockRatio(p);
  return l;
}

Record scaleLine(const Record& p, qint64 cents, const QString& productCode, bool taxOn) {
  Record l = Record::object();
  l["name"] = asStored(p, "name");
  l["description"] = asStored(p, "description");
  l["barcode"] = productCode.left(7).toStdString();
  setPrices(l, static_cast<double>(cents) / 100.0);
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = 0.0;
  l["image"] = asStored(p, "image");
  l["tax"] = taxOf(p, taxOn, true);
  l["originalTax"] = storedOr(p, "tax", 0.0);
  l["taxType"] = "inclusive";
  l["quantity"] = 1.0;
  l["unit"] = asStored(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = asStored(p, "kitchenName");
  l["baseProductId"] = idText(p);
  l["isVariant"] = false;
  l["as"] = kindOrProduct(p);
  l["stockRatio"] = productStockRatio(p);
  return l;
}

Record boxLine(const Record& p, bool taxOn) {
  Record l = Record::object();
  l["name"] = store::textOf(asStored(p, "name")) + " (Box)";
  l["description"] = asStored(p, "description");
  l["barcode"] = store::text(p, "boxBarcode").trimmed().toStdString();
  setPrices(l, asStored(p, "boxRetailPrice"));
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = 0.0;
  l["image"] = asStored(p, "image");
  l["tax"] = taxOf(p, taxOn, true);
  l["originalTax"] = storedOr(p, "tax", 0.0);
  l["taxType"] = asStored(p, "taxType");
  l["quantity"] = 1.0;
  l["unit"] = "Box";
  l["customizations"] = Record::array();
  l["kitchenName"] = asStored(p, "kitchenName");
  l["baseProductId"] = idText(p);
  l["isVariant"] = false;
  l["as"] = kindOrProduct(p);
  l["stockRatio"] = store::num(p, "boxUnits");
  l["sellingUnit"] = "Box";
  l["note"] = "";
  return l;
}

Record variantLine(const Record& p, const Record& v, double price, bool taxOn) {
  Record l = Record::object();
  l["name"] = store::textOf(asStored(p, "name")) + " (" + variantName(v).toStdString() + ")";
  l["description"] = asStored(p, "description");
  setPrices(l, price);
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = parsedOr(v, k, 0);
  l["image"] = asStored(p, "image");
  l["tax"] = taxOf(p, taxOn, false);
  l["originalTax"] = asStored(p, "tax");
  l["taxType"] = asStored(p, "taxType");
  l["quantity"] = 1.0;
  l["unit"] = asStored(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = tapKitchen(p);
  l["baseProductId"] = asStored(p, "id");
  l["isVariant"] = true;
  l["as"] = asStored(p, "as");
  l["stockRatio"] = parsedOr(v, "stockRatio", 1);
  return l;
}

Record quotationLine(const std::optional<Record>& product, const Record& item, bool taxOn) {
  const Record p = product ? *product : Record::object();
  const Record price = asStored(item, "price");
  Record l = Record::object();
  l["name"] = product && !asStored(p, "name").is_null() ? asStored(p, "name") : asStored(item, "name");
  l["description"] = asStored(p, "description");
  l["barcode"] = store::textOf(asStored(item, "barcode"));
  setPrices(l, price);
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = 0.0;
  l["image"] = asStored(p, "image");
  l["tax"] = taxOn ? store::num(p, "tax") : 0.0;
  l["originalTax"] = store::num(p, "tax");
  l["taxType"] = storedOr(p, "taxType", "inclusive");
  l["quantity"] = store::num(item, "quantity");
  l["unit"] = asStored(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = nullptr;
  l["baseProductId"] = product ? idText(p) : store::textOf(asStored(item, "productId"));
  l["isVariant"] = false;
  l["as"] = kindOrProduct(p);
  l["stockRatio"] = productStockRatio(p);
  l["note"] = store::textOf(asStored(item, "note"));
  return l;
}

void addByTap(Record& cart, const Record& p, bool taxOn) {
  const std::string key = idText(p);
  if (cart.contains(key)) {
    Record& line = cart[key];
    line["quantity"] = store::num(line, "quantity") + 1;
    line["stockRatio"] = productStockRatio(p);
    return;
  }
  cart[key] = tapLine(p, taxOn);
}

void addScanned(Record& cart, const Record& p, bool taxOn) {
  const std::string key = idText(p);
  if (key.empty()) return;
  if (cart.contains(key)) {
    Record& line = cart[key];
    line["quantity"] = store::parseNumber(store::text(line, "quantity").toStdString()).value_or(0) + 1;
    line["stockRatio"] = productStockRatio(p);
    return;
  }
  cart[key] = scanLine(p, taxOn);
}

void addScalePiece(Record& cart, const Record& p, qint64 cents, const QString& productCode, bool taxOn) {
  const std::string id = idText(p);
  if (id.empty()) return;
  const std::string key = id + cart_keys::scaleInfix + std::to_string(cents);
  if (cart.contains(key)) {
    Record& line = cart[key];
    line["quantity"] = store::parseNumber(store::text(line, "quantity").toStdString()).value_or(0) + 1;
    return;
  }
  cart[key] = scaleLine(p, cents, productCode, taxOn);
}

void addBox(Record& cart, const Record& p, bool taxOn) {
  const std::string id = idText(p);
  if (id.empty()) return;
  const std::string key = id + cart_keys::boxSuffix;
  if (cart.contains(key)) {
    Record& line = cart[key];
    line["quantity"] = parsedQuantity(line) + 1;
    return;
  }
  cart[key] = boxLine(p, taxOn);
}

void addVariant(Record& cart, const Record& p, const Record& v, double price, bool taxOn) {
  const std::string key = idText(p) + "_" + variantName(v).toStdString();
  if (cart.contains(key)) {
    Record& line = cart[key];
    line["quantity"] = store::num(line, "quantity") + 1;
    setPrices(line, price);
    line["stockRatio"] = parsedOr(v, "stockRatio", 1);
    return;
  }
  cart[key] = variantLine(p, v, price, taxOn);
}

void loadQuotation(Record& cart, const Record& quotation, const ProductLookup& productOf, bool taxOn) {
  Record fresh = Record::object();
  const Record* items = store::find(quotation, "items");
  if (items && items->is_array()) {
    for (const Record& item : *items) {
      const QString productId = store::text(item, "productId");
      const std::optional<Record> product = productOf ? productOf(productId) : std::nullopt;
      const std::string key = product ? idText(*product) : productId.toStdString();
      fresh.erase(key);  // the later item's line takes the place of the earlier
      fresh[key] = quotationLine(product, item, taxOn);
    }
  }
  cart = std::move(fresh);
}

double calculateItemNetPriceTotal(const Record& line, bool taxOn) {
  const double price = numberIn(line, "price");
  const double quantity = numberIn(line, "quantity");
  const double tax = taxOn ? numberIn(line, "tax") : 0;
  const double discount = numberIn(line, "dineInDiscount");
  const double net = price - discount / 100 * price;
  if (!store::isTaxExclusive(line)) return net * quantity;
  return (net + tax / 100 * net) * quantity;
}

std::optional<double> acceptedPrice(const QString& text) {
  const std::optional<double> v = readTypedNumber(text);
  if (!v || *v < 0 || *v > 999999999) return std::nullopt;
  return v;
}

std::optional<double> acceptedQuantity(const QString& text) {
  const std::optional<double> v = readTypedNumber(text);
  if (!v || *v <= 0 || *v > 99999) return std::nullopt;
  return v;
}

void decrease(Record& cart, const std::string& key) {
  if (!cart.contains(key)) return;
  Record& line = cart[key];
  const double q = store::num(line, "quantity");
  if (q > 1)
    line["quantity"] = q - 1;
  else
    cart.erase(key);
}

void updateCartPrices(Record& cart, bool taxOn) {
  for (auto& [key, line] : cart.items()) {
    (void)key;
    const double dine = parsedOr(line, "originalDineIn", 0);
    line["price"] = dine > 0 ? dine : parsedOr(line, "originalPrice", 0);
    line["tax"] = taxOn ? storedOr(line, "originalTax", 0.0) : Record(0.0);
  }
}

double productCartQuantity(const Record& cart, const QString& productId, bool hasVariants) {
  if (!hasVariants) {
    const Record* line = store::find(cart, productId.toStdString());
    return line ? store::num(*line, "quantity") : 0;
  }
  double total = 0;
  for (const auto& [key, line] : cart.items()) {
    (void)key;
    if (store::text(line, "baseProductId") != productId) continue;
    const auto q = store::numberOf(line.value("quantity", Record(nullptr)));
    const auto r = store::numberOf(line.value("stockRatio", Record(nullptr)));
    total += q.value_or(0) * r.value_or(1);
  }
  return total;
}

}  // namespace pos
