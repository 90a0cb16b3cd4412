/*
 * Turns a grocery cart, a tax switch and a typed amount into the figures and line changes a
 * selling screen shows. Lines pass through underSwitch before pos::lineCharge or pos::cartCharge
 * prices them, so row amounts and totals follow the same switch and the same dine-in order type. A
 * search yields positions into a shared catalogue list, and groceryBarcodeShown uses them with the
 * kept id index to choose a row's barcode. That index is shared between calls and guarded by a
 * mutex; cart edits change the caller's Record in place.
 */
#include <app/shop_pos/grocery_sale.h>

#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>
#include <app/pos/cart_lines.h>
#include <app/pos/charged_price.h>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cmath>
#include <optional>

namespace shop_pos {

namespace {

using store::Record;

// A line's number from its text; unreadable, missing or non-finite as 0.
double groceryNumber(const Record& line, std::string_view key) {
  const Record* v = store::find(line, key);
  if (!v) return 0;
  return store::parseNumber(store::textOf(*v)).value_or(0);
}

const i18n::ScreenTexts& groceryTable() {
  return i18n::ScreenTexts::builtin(QStringLiteral("grocery_pos_labels.json"));
}

}  // namespace

namespace {

// A line as the switch prices it: the page re-prices its lines when the
// switch turns (pos::updateCartPrices), so the rate counts only while on.
Record underSwitch(const Record& line, bool taxOn) {
  if (taxOn || !line.is_object()) return line;
  // The rate is cleared on a copy, so the cart keeps its own rate for when the switch turns on
  // again.
  Record off = line;
  off["tax"] = 0.0;
  return off;
}

}  // namespace

double groceryLineTotal(const Record& line, bool taxOn) {
  return pos::lineCharge(underSwitch(line, taxOn), core::OrderType::dineIn).total;
}

double groceryLineVat(const Record& line, bool taxOn) {
  return pos::lineCharge(underSwitch(line, taxOn), core::OrderType::dineIn).tax;
}

GroceryFigures groceryFigures(const Record& cart, bool taxOn, const QString& entered) {
  // A cart that is not an object is charged as an empty one. The total comes from charging the
  // whole cart, not from adding up groceryLineTotal.
  Record priced = Record::object();
  if (cart.is_object())
    for (const auto& [key, line] : cart.items()) priced[key] = underSwitch(line, taxOn);
  // The sale this screen opens is a dine-in bill: the checkout's figures for it.
  const pos::CartCharge charge = pos::cartCharge(priced, core::OrderType::dineIn, taxOn);
  GroceryFigures f;
  f.vat = charge.tax;
  f.grandTotal = static_cast<double>(charge.due);
  f.paid = enteredAmountValue(entered);
  // With 87 due, an entry of 100 gives 13 back; an entry of 50 gives 0, so a shortfall does not
  // show as negative change.
  f.change = f.paid > f.grandTotal ? f.paid - f.grandTotal : 0;
  return f;
}

double enteredAmountValue(const QString& entered) {
  return store::parseNumber(entered.toStdString()).value_or(0);
}

// Starting from "12", the keys ".", "." and "5" lead to "12.5". A longer key other than "CE", such
// as "00", leaves the entry as it was.
QString padPressed(const QString& entered, const QString& key) {
  if (key == QLatin1String("CE")) return QString();
  if (key == QLatin1String(".")) return entered.contains(QLatin1Char('.')) ? entered : entered + key;
  if (key.size() == 1 && key.at(0).isDigit()) return entered + key;
  return entered;
}

QString groceryMoney(const QString& currency, double amount) {
  return currency + QLatin1Char(' ') + core::fixed2(amount);
}

QString groceryCurrencyOf(const Record& account) { return store::text(account, "currencySymbol"); }

Record groceryProductLine(const Record& product, bool taxOn) {
  Record line = Record::object();
  const Record* barcode = store::find(product, "barcode");
  line["barcode"] = barcode ? *barcode : Record(nullptr);
  // Held in a local so that the loop over items() walks an object that outlives it. A barcode key
  // in the scanned line would replace the value written above.
  const Record scanned = pos::scanLine(product, taxOn);
  for (const auto& [key, value] : scanned.items()) line[key] = value;
  return line;
}

void addGroceryProduct(Record& cart, const Record& product, bool taxOn) {
  const std::string key = store::text(product, "id").toStdString();
  if (key.empty()) return;
  // A line already in the cart keeps its price and tax keys. An unreadable quantity counts as 0
  // here and so becomes 1.
  if (Record* line = cart.contains(key) ? &cart[key] : nullptr) {
    (*line)["quantity"] = groceryNumber(*line, "quantity") + 1;
    (*line)["stockRatio"] = pos::productStockRatio(product);
    const Record* barcode = store::find(product, "barcode");
    (*line)["barcode"] = barcode ? *barcode : Record(nullptr);
    return;
  }
  cart[key] = groceryProductLine(product, taxOn);
}

void groceryPlus(Record& cart, const std::string& key) {
  // operator[] would create a line for an unknown key, so this test has to come first.
  if (!cart.contains(key)) return;
  Record& line = cart[key];
  line["quantity"] = groceryNumber(line, "quantity") + 1;
}

void groceryMinus(Record& cart, const std::string& key) {
  if (!cart.contains(key)) return;
  Record& line = cart[key];
  const double q = groceryNumber(line, "quantity");
  // A quantity of 2.5 goes to 1.5, then to 0.5, and the next press removes the line. After the
  // erase the reference `line` is dead and must not be read.
  if (q > 1)
    line["quantity"] = q - 1;
  else
    cart.erase(key);
}

QString groceryQuantityText(const Record& line) {
  return core::Calculations::compressDoubleToString(groceryNumber(line, "quantity"));
}

QString groceryQuantityEditText(const Record& line) {
  const Record* v = store::find(line, "quantity");
  // Unlike groceryNumber, this keeps "no value" apart from 0: a stored 0 opens the dialog with 0,
  // a missing quantity with 1.
  const std::optional<double> q = v ? store::parseNumber(store::textOf(*v)) : std::nullopt;
  return core::Calculations::compressDoubleToString(q.value_or(1));
}

std::shared_ptr<const GroceryIdIndex> groceryIdIndex(const pos::SearchIndex& index) {
  static QMutex mutex;
  static std::shared_ptr<const GroceryIdIndex> kept;
  {
    QMutexLocker lock(&mutex);
    // The same list object means the same catalogue load. The kept index shares ownership of its
    // list, so a new list cannot turn up at the old address and be mistaken for it.
    if (kept && kept->list == index.products) return kept;
  }
  // Built outside the lock, so other callers are not held up meanwhile. Two threads may both build
  // one; each returns its own and the later one stays kept.
  auto made = std::make_shared<GroceryIdIndex>();
  made->list = index.products;
  if (index.products) {
    const store::RecordList& list = *index.products;
    made->positions.reserve(qsizetype(list.size()));
    for (std::uint32_t i = 0; i < list.size(); ++i) made->positions[store::text(list[i], "id")].push_back(i);
    // Inverts byName: {2, 0, 1} gives the ranks {1, 2, 0}. The positions in byName must lie within
    // the list.
    made->nameRank.assign(list.size(), 0);
    for (std::uint32_t rank = 0; rank < index.byName.size(); ++rank)
      made->nameRank[index.byName[rank]] = rank;
  }
  std::shared_ptr<const GroceryIdIndex> out = std::move(made);
  QMutexLocker lock(&mutex);
  kept = out;
  return out;
}

GroceryResults groceryResults(const pos::SearchIndex& index, const QString& query) {
  GroceryResults out;
  out.list = index.products;
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty() || !index.products) return out;
  out.listed.assign(index.products->size(), false);
  // Walking byName rather than the list puts the rows in name order without a sort. Every match is
  // kept; kGroceryResultRows is not applied here.
  for (std::uint32_t i : index.byName) {
    const pos::SearchKey& k = index.keys[i];
    if (k.name.contains(needle) || k.secondName.contains(needle) || k.barcode.contains(needle) ||
        k.boxBarcode.contains(needle)) {
      out.rows.push_back(i);
      out.listed[i] = true;
    }
  }
  // A search without matches does not ask for the id index.
  if (!out.rows.empty()) out.ids = groceryIdIndex(index);
  return out;
}

QString groceryBarcodeShown(const Record& line, const QString& key, const GroceryResults& results) {
  const Record* base = store::find(line, "baseProductId");
  // A null baseProductId counts as missing, so the line key serves as the product id.
  const QString id = base && !base->is_null() ? store::toQString(store::textOf(*base)) : key;
  if (results.ids && results.list) {
    const auto it = results.ids->positions.constFind(id);
    if (it != results.ids->positions.constEnd()) {
      // Of two listed products with one id, the first listed.
      std::optional<std::uint32_t> first;
      // Positions the search did not list are skipped. With listed duplicates at name ranks 7 and
      // 3, the one at rank 3 wins.
      for (std::uint32_t pos : *it)
        if (pos < results.listed.size() && results.listed[pos] &&
            (!first || results.ids->nameRank[pos] < results.ids->nameRank[*first]))
          first = pos;
      if (first) return store::text((*results.list)[*first], "barcode");
    }
  }
  return store::text(line, "barcode");
}

QString groceryLabel(const QString& english) {
  return groceryLabel(english, i18n::AppLocale::languageCode());
}

QString groceryLabel(const QString& english, const QString& languageCode) {
  static const QStringList columns{QStringLiteral("ar"), QStringLiteral("ur"), QStringLiteral("fr"),
                                   QStringLiteral("bn"), QStringLiteral("tr")};
  const QString code = i18n::ScreenTexts::normalizedCode(languageCode);
  // English has no column here, so it returns its own text without a table lookup.
  if (!columns.contains(code)) return english;
  return groceryTable().text(english, code);
}

}  // namespace shop_pos
