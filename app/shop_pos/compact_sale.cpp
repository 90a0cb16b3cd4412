/*
 * Builds and edits carts held as Record objects keyed by product id, each value being one sale
 * line, so a product has at most one line. Lines enter through addUnit or quotationIntake; plusOne
 * and minusOne then change the quantity in place, and totalsOf hands the whole cart to
 * pos::cartCharge. No state is kept between calls: the caller owns the cart and passes it in by
 * reference. An unreadable quantity on a line counts as 0, while unreadable typed text comes back
 * as nullopt. Text given to matches must first go through searchNeedle, because matches
 * lower-cases only the product's side.
 */
#include <app/shop_pos/compact_sale.h>

#include <app/core/number_text.h>
#include <app/pos/cart_lines.h>
#include <app/pos/charged_price.h>
#include <app/pos/retail_pack_sales.h>

#include <algorithm>
#include <cmath>

namespace shop_pos {

namespace {

using store::Record;

// A missing key gives an explicit null, so a line built from it still carries the field.
Record storedValue(const Record& p, const char* key) {
  const Record* v = store::find(p, key);
  return v ? *v : Record(nullptr);
}
// A stored null counts as missing here and gives way to the fallback; a stored 0 or empty text is
// kept.
Record storedOrValue(const Record& p, const char* key, Record fallback) {
  const Record* v = store::find(p, key);
  return v && !v->is_null() ? *v : fallback;
}
QString lowerText(const Record& p, const char* key) { return store::text(p, key).toLower(); }

}  // namespace

double num(const Record& value) {
  // Booleans are turned away before numberOf sees them, so a stored true can never count as 1.
  if (value.is_boolean()) return 0;
  return store::numberOf(value).value_or(0);
}

double numAt(const Record& record, std::string_view key) {
  const Record* v = store::find(record, key);
  return v ? num(*v) : 0;
}

QString currencyOf(const Record& account) {
  const Record* v = store::find(account, "currencySymbol");
  if (!v || v->is_null()) return QStringLiteral("SAR");
  return store::toQString(store::textOf(*v));
}

QString money(const QString& currency, double amount) {
  return currency + QLatin1Char(' ') + core::fixed2(amount);
}

// The sale these pages open is a take-away bill: the checkout's figures
// for it.
double lineTotal(const Record& line) { return pos::lineCharge(line, core::OrderType::takeAway).total; }

double lineTax(const Record& line) { return pos::lineCharge(line, core::OrderType::takeAway).tax; }

Totals totalsOf(const Record& cart) {
  Totals out;
  if (!cart.is_object()) return out;
  // The whole cart is charged in one call instead of adding up lineTotal, so the rows on screen
  // need not sum exactly to the rounded amount due.
  const pos::CartCharge charge = pos::cartCharge(cart, core::OrderType::takeAway, true);
  out.tax = charge.tax;
  out.total = static_cast<double>(charge.due);
  // Counts cart entries, not pieces: one product with quantity 5 is one line.
  out.lines = static_cast<int>(cart.size());
  return out;
}

// The first price that is not null wins, even when it reads 0. With retailPrice null, dineInPrice
// 12 and price 10 the result is 12; with retailPrice 0 it is 0 and the others are not tried.
double unitPrice(const Record& product) {
  for (const char* k : {"retailPrice", "dineInPrice", "price"}) {
    const Record* v = store::find(product, k);
    if (v && !v->is_null()) return num(*v);
  }
  return 0;
}

QString productId(const Record& product) { return store::text(product, "id"); }

Record unitLine(const Record& p) {
  const double price = unitPrice(p);
  Record l = Record::object();
  l["name"] = store::toStd(store::text(p, "name"));
  l["description"] = storedValue(p, "description");
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalTakeaway", "originalDelivery"})
    l[k] = price;
  // Unlike the prices, which all start from unitPrice, the discounts are taken from the product,
  // with 0 where it has none.
  for (const char* k : {"dineInDiscount", "takeawayDiscount", "deliveryDiscount"})
    l[k] = storedOrValue(p, k, 0.0);
  l["image"] = storedValue(p, "image");
  l["tax"] = storedOrValue(p, "tax", 0.0);
  l["originalTax"] = storedOrValue(p, "tax", 0.0);
  l["taxType"] = storedValue(p, "taxType");
  l["quantity"] = 1.0;
  l["unit"] = storedValue(p, "unit");
  l["customizations"] = Record::array();
  l["note"] = "";
  l["kitchenName"] = storedValue(p, "kitchenName");
  l["baseProductId"] = store::toStd(productId(p));
  l["isVariant"] = false;
  l["as"] = storedOrValue(p, "as", "product");
  l["stockRatio"] = pos::productStockRatio(p);
  return l;
}

bool addUnit(Record& cart, const Record& product) {
  const std::string key = store::toStd(productId(product));
  if (key.empty()) return false;
  if (cart.contains(key)) {
    Record& line = cart[key];
    // Only the quantity changes: the line keeps the price and tax it was created with, even if the
    // product passed in now differs.
    line["quantity"] = numAt(line, "quantity") + 1;
    return true;
  }
  cart[key] = unitLine(product);
  return true;
}

// Builds a line at the quoted price, not the product's own. The name comes from the product and
// falls back to the item's; the barcode and note come from the item.
Record quotationLineOf(const Record& p, const Record& item, double q, double price) {
  Record l = Record::object();
  l["name"] = store::isNullOrMissing(p, "name") ? storedValue(item, "name") : storedValue(p, "name");
  l["description"] = storedValue(p, "description");
  l["barcode"] = store::toStd(store::text(item, "barcode"));
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
    l[k] = price;
  // The product's own discounts are left out, so none is recorded on top of the quoted price.
  for (const char* k : {"dineInDiscount", "deliveryDiscount", "takeawayDiscount"}) l[k] = 0.0;
  l["image"] = storedValue(p, "image");
  l["tax"] = numAt(p, "tax");
  l["originalTax"] = numAt(p, "tax");
  l["taxType"] = storedOrValue(p, "taxType", "inclusive");
  l["quantity"] = q;
  l["unit"] = storedValue(p, "unit");
  l["customizations"] = Record::array();
  l["kitchenName"] = storedValue(p, "kitchenName");
  l["baseProductId"] = store::toStd(productId(p));
  l["isVariant"] = false;
  l["as"] = storedOrValue(p, "as", "product");
  l["stockRatio"] = pos::productStockRatio(p);
  l["note"] = store::toStd(store::text(item, "note"));
  return l;
}

// All or nothing for unknown products: if the first item resolves and the second does not, the
// first line is discarded too and the outcome is missingProduct. Items that are not objects, or
// that have unusable figures, are merely skipped.
QuotationIntake quotationIntake(const Record& quotation, const ProductOf& productOf) {
  QuotationIntake out;
  const Record* items = store::find(quotation, "items");
  if (!items || !items->is_array()) return out;
  for (const Record& item : *items) {
    if (!item.is_object()) continue;
    const QString wanted = store::text(item, "productId");
    const std::optional<Record> product =
        productOf ? productOf(wanted, store::text(item, "barcode")) : std::nullopt;
    // This comes before the quantity and price checks, so an unknown product stops the intake even
    // when its quantity is 0. An empty productOf counts as finding nothing.
    if (!product) {
      const QString name = store::text(item, "name");
      out.outcome = QuotationIntake::Outcome::missingProduct;
      out.missingName = name.isEmpty() ? wanted : name;
      out.cart = Record::object();
      return out;
    }
    const std::string key = store::toStd(productId(*product));
    const auto decimal = [&item](const char* k) {
      const Record* v = store::find(item, k);
      return v ? store::parseNumber(store::textOf(*v)).value_or(0) : 0.0;
    };
    const double q = decimal("quantity");
    const double price = decimal("price");
    // An unreadable quantity reads 0 and drops the item, while an unreadable price also reads 0
    // but keeps it, as a free line. Writing the test as !(q > 0) rejects NaN as well.
    if (key.empty() || !(q > 0) || price < 0) continue;
    // A later item of the same product replaces the line where it stands.
    out.cart[key] = quotationLineOf(*product, item, q, price);
  }
  // When every item was skipped the cart is empty and the outcome stays nothingToLoad.
  if (!out.cart.empty()) out.outcome = QuotationIntake::Outcome::ready;
  return out;
}

void plusOne(Record& cart, const std::string& key) {
  // Without this check, cart[key] would create a line for an unknown key.
  if (!cart.contains(key)) return;
  Record& line = cart[key];
  line["quantity"] = numAt(line, "quantity") + 1;
}

// Takes one piece off: 2.5 becomes 1.5, then 0.5, and the next call removes the line. An
// unreadable quantity counts as 0, so that line is removed at once.
void minusOne(Record& cart, const std::string& key) {
  if (!cart.contains(key)) return;
  Record& line = cart[key];
  const double q = numAt(line, "quantity");
  if (q > 1)
    line["quantity"] = q - 1;
  else
    cart.erase(key);
}

QString quantityShown(double quantity) {
  // The finite test is needed because infinity equals its own floor and would otherwise pass as
  // whole. 3 shows as "3" and 2.5 as "2.50".
  if (std::isfinite(quantity) && quantity == std::floor(quantity)) return core::fixed(quantity, 0);
  return core::fixed2(quantity);
}

QString quantityEditText(double quantity) { return core::shortestText(quantity); }

namespace {
// A comma is a decimal mark, never a thousands separator: "1,5" reads 1.5 and "1,234" reads 1.234.
std::optional<double> typedDecimal(QString text) {
  text = text.trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return store::parseNumber(store::toStd(text));
}
}  // namespace

std::optional<double> typedQuantity(const QString& text) {
  const std::optional<double> v = typedDecimal(text);
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

std::optional<double> typedUnitPrice(const QString& text) {
  const std::optional<double> v = typedDecimal(text);
  if (!v || *v < 0 || *v > 999999999) return std::nullopt;
  return v;
}

bool paymentEnabled(const Record& cart, bool busy) { return !busy && cart.is_object() && !cart.empty(); }

QString searchNeedle(const QString& typed) { return typed.toLower().trimmed(); }

// An empty needle is contained in any text, so an empty search lists every product.
bool matches(const Record& p, const QString& needle, SearchKeys keys) {
  if (lowerText(p, "name").contains(needle)) return true;
  if (lowerText(p, "secondName").contains(needle)) return true;
  if (lowerText(p, "barcode").contains(needle)) return true;
  return keys == SearchKeys::withBoxBarcode && lowerText(p, "boxBarcode").contains(needle);
}

// Sorts pairs of lower-cased name and index, so each name is lowered once and records move only
// after the order is settled. QString::compare goes by character code, not locale, so "z" comes
// before "é".
void sortByName(store::RecordList& products) {
  std::vector<std::pair<QString, std::size_t>> order;
  order.reserve(products.size());
  for (std::size_t i = 0; i < products.size(); ++i) order.emplace_back(lowerText(products[i], "name"), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
  store::RecordList sorted;
  sorted.reserve(products.size());
  for (const auto& [name, i] : order) sorted.push_back(std::move(products[i]));
  products = std::move(sorted);
}

// Picks a product only when exactly one distinct record answers to the code. Equal records count
// once, so a product listed twice is still found, but two different products sharing a code give
// Kind::none.
ScanPick classicScanPick(const store::RecordList& candidates, const QString& code) {
  std::vector<const Record*> found;
  for (const Record& p : candidates) {
    const bool own = store::text(p, "barcode") == code;
    if ((own || pos::RetailPackSales::matches(p, code)) &&
        std::none_of(found.begin(), found.end(), [&p](const Record* f) { return *f == p; }))
      found.push_back(&p);
  }
  ScanPick out;
  if (found.size() != 1) return out;
  out.product = *found.front();
  // The box test decides the kind, so a code that is both the product's barcode and its box
  // barcode is taken as a box.
  out.kind = pos::RetailPackSales::matches(out.product, code) ? ScanPick::Kind::box : ScanPick::Kind::piece;
  return out;
}

std::optional<Record> formScanPick(const store::RecordList& listed, const QString& code) {
  const Record* pick = nullptr;
  for (const Record& p : listed) {
    if (store::text(p, "barcode") != code) continue;
    // A second hit makes the code ambiguous and nothing is picked. Unlike classicScanPick, equal
    // records are not merged, so a product listed twice also gives nullopt.
    if (pick) return std::nullopt;
    pick = &p;
  }
  return pick ? std::optional<Record>(*pick) : std::nullopt;
}

}  // namespace shop_pos
