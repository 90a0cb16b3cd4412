/*
 * Holds the rules of a purchase bill apart from any screen: its number, the list of products to
 * buy, the arithmetic of a line, barcode conflicts and the totals. Products become RetailItems, a
 * chosen or typed item fills the text fields of a LineFields, and buildPurchaseLine checks those
 * fields and turns them into the record that the totals later add up. Fields stay text until then,
 * so half-typed numbers are allowed. The one shared state is the cached product list, guarded by a
 * mutex; the rest works on its arguments or reads the store.
 */
#include <app/purchasing/purchase_bill.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/store/purchase_serial_mark.h>

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace purchasing {

using store::Record;
using store::RecordList;

// ---------------------------------------------------------------- the number

Clock systemClock() {
  return [] { return QDateTime::currentDateTime(); };
}

QString getFinancialYearSuffix(const QDate& date) { return core::financialYearLabel(date); }

// Pads the next serial to at least three digits and lets it grow beyond: 7 gives PUR-008-, 999
// gives PUR-1000-, each followed by the label of the financial year.
QString generate(std::int64_t highestSerial, const QDate& date) {
  return QStringLiteral("PUR-") + QStringLiteral("%1").arg(highestSerial + 1, 3, 10, QLatin1Char('0')) +
         QLatin1Char('-') + getFinancialYearSuffix(date);
}

// Reads the serial back out of a number made by generate. At least four pieces between dashes are
// required, so "PUR-008" alone gives nothing, and neither does a second piece that is not a whole
// number.
std::optional<std::int64_t> billSerialOf(const QString& id) {
  if (!id.startsWith(QLatin1String("PUR-"))) return std::nullopt;
  const QStringList parts = id.split(QLatin1Char('-'));
  if (parts.size() < 4) return std::nullopt;
  bool ok = false;
  const qint64 serial = parts[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  return serial;
}

// Compares serials as numbers, because as text "PUR-1000" would sort before "PUR-999". With no
// readable id the result is 0, so numbering starts at 001. The year label is not looked at, so the
// serial runs on across financial years.
std::int64_t largestBillSerial(const std::vector<QString>& ids) {
  std::int64_t best = 0;
  for (const QString& id : ids)
    if (const auto s = billSerialOf(id)) best = std::max<std::int64_t>(best, *s);
  return best;
}

// Gives either a number or an error with its problem. The larger of the highest serial among the
// stored ids and the stored mark counts: ids up to 12 and a mark of 15 give 016. A second call
// gives the same number unless an id, the mark or the financial year has changed in between, so
// asking for a number does not claim it.
BillNumbering nextBillNumber(const Clock& clock) {
  BillNumbering out;
  try {
    store::Purchase::ensureTable();
    // The ids alone, from the primary key: no bill is decoded.
    const auto ids = store::Purchase::idsInRangeChecked(QStringLiteral("PUR-"), QStringLiteral("PUR."));
    if (ids.failed) {
      out.error = ids.error;
      out.problem = ids.problem;
      qWarning().noquote() << "SQLite Purchase getMaxSerial Error:" << out.error;
      return out;
    }
    const std::int64_t mark =
        store::Database::read([](SQLite::Database& db) { return store::purchaseSerialMark(db); });
    out.number = generate(std::max(largestBillSerial(ids.value), mark), clock().date());
  } catch (const std::exception& e) {
    // Keeps the rule that a result with an error carries no number.
    out.number.reset();
    out.error = QString::fromUtf8(e.what());
    out.problem = store::problemOf(e);
    qWarning().noquote() << "SQLite Purchase getMaxSerial Error:" << out.error;
  }
  return out;
}

// ---------------------------------------------------------------- the items

namespace {

// toLower(), with the common all-ASCII text lowered without the Unicode
// tables (the list lowers five texts of every product).
QString lowered(const QString& s) {
  const QChar* p = s.constData();
  bool upper = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = p[i].unicode();
    if (c >= 0x80) return s.toLower();
    upper = upper || (c >= u'A' && c <= u'Z');
  }
  if (!upper) return s;
  QString out = s;
  QChar* d = out.data();
  for (qsizetype i = 0; i < out.size(); ++i)
    if (d[i].unicode() >= u'A' && d[i].unicode() <= u'Z') d[i] = QChar(char16_t(d[i].unicode() + 32));
  return out;
}

// store::text of a key, without a copy of a stored text on the way.
QString textAt(const Record& product, const char* key) {
  const Record* v = store::find(product, key);
  if (!v) return {};
  if (v->is_string()) {
    const std::string& t = v->get_ref<const std::string&>();
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
  }
  return store::toQString(store::textOf(*v));
}

// The order of the keys is their priority, and a blank text counts as absent: with hsnCode "  "
// and code "8471" the result is "8471".
QString firstNonBlank(const Record& product, std::initializer_list<const char*> keys,
                      const QString& fallback) {
  for (const char* key : keys) {
    const QString v = textAt(product, key).trimmed();
    if (!v.isEmpty()) return v;
  }
  return fallback;
}

double parsedOr(const QString& text, double fallback) {
  return store::parseNumber(text.toStdString()).value_or(fallback);
}

// parsedOr(firstNonBlank(product, keys, "<fallback>"), fallback), read
// straight from a stored number or a text that is one: the list reads three
// numbers of every product, and the trip through text was most of its time.
double firstNumber(const Record& product, std::initializer_list<const char*> keys, double fallback) {
  for (const char* key : keys) {
    const Record* v = store::find(product, key);
    if (!v) continue;
    if (v->is_number()) {
      // Never blank; a non-finite one (only in memory) is no number.
      const double d = v->get<double>();
      return std::isfinite(d) ? d : fallback;
    }
    if (v->is_string()) {
      // parseNumber trims only blanks that trimmed() trims too, so a text it
      // reads as it stands reads the same trimmed.
      if (const auto d = store::parseNumber(v->get_ref<const std::string&>())) return *d;
    }
    const QString t = textAt(product, key).trimmed();
    if (!t.isEmpty()) return parsedOr(t, fallback);
  }
  return fallback;
}

// A product that names no kind counts as stock. Otherwise the kind must be one of the five,
// whatever its case or outer blanks: " Retail" passes, "service" does not.
bool stockedKind(const Record& product) {
  if (store::isNullOrMissing(product, "as")) return true;
  static const std::array<const char*, 5> kinds = {"item", "product", "inventory", "retail", "dish"};
  const QString as = textAt(product, "as").trimmed().toLower();
  return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return as == QLatin1String(k); });
}

std::mutex& retailItemsMutex() {
  static std::mutex m;
  return m;
}
// Read and written only under retailItemsMutex. items belongs to the write count kept beside it
// and means nothing until valid is set; reads counts the passes over the table, failed ones
// included.
struct RetailItemsCache {
  bool valid = false;
  std::uint64_t writes = 0;
  RetailItems items;
  int reads = 0;
};
RetailItemsCache& retailItemsCache() {
  static RetailItemsCache c;
  return c;
}

}  // namespace

// Must name every key that stockedKind and retailItemOf look up. The product list is read with
// these keys alone, so a key used there but left out here would look absent and quietly yield a
// blank or a fallback.
const std::vector<std::string>& retailItemKeys() {
  static const std::vector<std::string> keys = {"id",
                                                "name",
                                                "as",
                                                "hsnCode",
                                                "code",
                                                "hsn",
                                                "productCode",
                                                "barcode",
                                                "barCode",
                                                "bar_code",
                                                "sku",
                                                "SKU",
                                                "boxBarcode",
                                                "boxUnits",
                                                "boxRetailPrice",
                                                "purchasePrice",
                                                "purchaseRate",
                                                "costPrice",
                                                "cost",
                                                "price",
                                                "tax",
                                                "taxRate",
                                                "vat",
                                                "purchaseUnit",
                                                "unit",
                                                "unitName",
                                                "unitsPerPurchaseUnit"};
  return keys;
}

// Gives nothing for a product that is not stock or has a blank name. One without an id is still
// listed, but buildPurchaseLine refuses it later, so id stays optional here instead of becoming an
// empty text.
std::optional<RetailItem> retailItemOf(const Record& product) {
  if (!stockedKind(product)) return std::nullopt;
  RetailItem item;
  item.name = textAt(product, "name").trimmed();
  if (item.name.isEmpty()) return std::nullopt;
  if (!store::isNullOrMissing(product, "id")) item.id = textAt(product, "id");
  item.hsnCode = firstNonBlank(product, {"hsnCode", "code", "hsn", "productCode"}, {});
  item.barcode = firstNonBlank(product, {"barcode", "barCode", "bar_code"}, {});
  item.sku = firstNonBlank(product, {"sku", "SKU"}, {});
  item.boxBarcode = firstNonBlank(product, {"boxBarcode"}, {});
  item.boxUnits = firstNonBlank(product, {"boxUnits"}, QStringLiteral("1"));
  item.boxRetailPrice = firstNonBlank(product, {"boxRetailPrice"}, {});
  // The more specific purchase keys come first; the plain price is used only when they are all
  // blank.
  item.rate = firstNumber(product, {"purchasePrice", "purchaseRate", "costPrice", "cost", "price"}, 0);
  item.tax = firstNumber(product, {"tax", "taxRate", "vat"}, 0);
  item.unit = firstNonBlank(product, {"purchaseUnit", "unit", "unitName"}, QStringLiteral("Unit"));
  item.packFactor = firstNumber(product, {"unitsPerPurchaseUnit"}, 1);
  item.lowerName = lowered(item.name);
  // The line break between the fields keeps a search from matching the end of one field joined to
  // the start of the next: hsn "12" and barcode "34" are not found by "1234".
  const QLatin1Char line('\n');
  QString search;
  search.reserve(item.lowerName.size() + item.hsnCode.size() + item.barcode.size() + item.boxBarcode.size() +
                 item.sku.size() + 4);
  search.append(item.lowerName).append(line).append(lowered(item.hsnCode)).append(line);
  search.append(lowered(item.barcode)).append(line).append(lowered(item.boxBarcode)).append(line);
  search.append(lowered(item.sku));
  item.searchText = std::move(search);
  return item;
}

namespace {

// Sorted by place, then moved once: an item is a dozen texts.
std::vector<RetailItem> sortedByName(std::vector<RetailItem> made) {
  std::vector<std::size_t> order(made.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return made[a].lowerName < made[b].lowerName; });
  std::vector<RetailItem> items;
  items.reserve(made.size());
  for (const std::size_t i : order) items.push_back(std::move(made[i]));
  return items;
}

}  // namespace

std::vector<RetailItem> retailItemsOf(const RecordList& products) {
  std::vector<RetailItem> made;
  made.reserve(products.size());
  for (const Record& p : products)
    if (auto item = retailItemOf(p)) made.push_back(std::move(*item));
  return sortedByName(std::move(made));
}

// The lock is held through the whole read, so a second caller waits and then finds the list in the
// cache. The caller shares an unchangeable list, and one it already holds stays valid after the
// cache moves on to a newer one.
RetailItems _fetchRetailItems() {
  std::lock_guard lock(retailItemsMutex());
  RetailItemsCache& cache = retailItemsCache();
  try {
    store::Product::ensureTable();
    // Read before the rows: a write that lands during the read moves it
    // again, and the next opening reads once more.
    const std::uint64_t writes = store::Product::writeCount();
    if (cache.valid && cache.writes == writes) return cache.items;
    // Each row's item made as the row is read: the table's maps are never
    // held all at once.
    std::vector<RetailItem> made;
    const auto rows = store::Product::eachSelectedKeysChecked(retailItemKeys(), [&](Record&& product) {
      if (auto item = retailItemOf(product)) made.push_back(std::move(*item));
    });
    ++cache.reads;
    // A failed read returns an empty list, never a null pointer, and leaves the cache alone, so
    // the next call tries the table again.
    if (rows.failed) {
      qWarning().noquote() << "Error fetching retail items:" << rows.error;
      return std::make_shared<const std::vector<RetailItem>>();
    }
    cache.items = std::make_shared<const std::vector<RetailItem>>(sortedByName(std::move(made)));
    cache.writes = writes;
    cache.valid = true;
    return cache.items;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Error fetching retail items:" << e.what();
    return std::make_shared<const std::vector<RetailItem>>();
  }
}

int retailItemReadsForTesting() {
  std::lock_guard lock(retailItemsMutex());
  return retailItemsCache().reads;
}

// Returns places in items, not copies, so they fit only the very list that was passed in, and they
// keep its order. The typed text is lowered because searchText already is, and it may match
// anywhere inside a field. A blank text suggests nothing.
std::vector<int> suggestionsFor(const std::vector<RetailItem>& items, const QString& typed) {
  std::vector<int> out;
  const QString q = typed.trimmed().toLower();
  if (q.isEmpty()) return out;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].searchText.contains(q)) out.push_back(static_cast<int>(i));
  return out;
}

// ---------------------------------------------------------------- a line

std::optional<double> fieldNumber(const QString& text) { return store::parseNumber(text.toStdString()); }
// A blank or unreadable field counts as 0, which suits running amounts; where 0 and unreadable
// must differ, fieldNumber is used.
double fieldValue(const QString& text) { return fieldNumber(text).value_or(0); }

// Ten at 50 with 10 percent off give a discount of 50 and a base of 450. At 18 percent exclusive,
// tax is 81 and net 531; inclusive, net stays 450, taxable is 450 / 1.18 = 381.36 and tax 68.64. A
// discount by amount is for the whole line, not per unit. A discount kind other than kAmount is
// read as a percentage, and a tax type other than kExclusive as inclusive. Nothing is rounded
// here.
LineAmounts calculateItemMath(double q, double r, double d, const QString& discKind, double p,
                              const QString& taxType) {
  LineAmounts a;
  a.discount = discKind == QLatin1String(kAmount) ? d : (d / 100) * (q * r);
  const double base = q * r - a.discount;
  const double t = p / 100;
  if (taxType == QLatin1String(kExclusive)) {
    a.taxable = base;
    a.tax = t * base;
    a.net = base + t * base;
  } else {
    a.net = base;
    a.taxable = base / (t + 1);
    a.tax = base - a.taxable;
  }
  return a;
}

LineAmounts calculateItemMath(const LineFields& f) {
  return calculateItemMath(fieldValue(f.qty), fieldValue(f.rate), fieldValue(f.discValue), f.discKind,
                           fieldValue(f.taxRate), f.taxType);
}

namespace {

bool unitIn(const QString& unit, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return unit == QLatin1String(n); });
}
bool singleUnit(const QString& unit) { return unitIn(unit, {"Unit", "Piece"}); }

// Three decimals at most, trailing zeros and point dropped: 30, 2.5, 1.235.
QString threeDecimals(double v) {
  QString s = core::fixed(v, 3);
  // Only a text with a decimal point is trimmed; otherwise a plain "100" would shrink to "1".
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  // A tiny negative such as -0.0001 is cut to "-0.000" and trimmed to "-0", which is shown as "0".
  return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

}  // namespace

// Units are compared exactly, case included: "box" is not a box unit here, so the spelling must
// match that of unitChoices.
bool isBoxUnit(const QString& unit) { return unitIn(unit, {"Box", "Carton"}); }
bool showsUnitsPer(const QString& unit) { return !singleUnit(unit); }
bool fixedUnitsPer(const QString& unit) { return unit == QLatin1String("Dozen"); }
bool countsPieces(const QString& unit) {
  return unitIn(unit, {"Box", "Carton", "Packet", "Dozen", "Unit", "Piece"});
}

QString rateLabel(const QString& unit) {
  return singleUnit(unit) ? QStringLiteral("Purchase price per piece")
                          : QStringLiteral("Purchase price per ") + unit.toLower();
}

QString unitsPerLabel(const QString& unit) {
  return (unitIn(unit, {"Box", "Carton", "Packet", "Dozen"}) ? QStringLiteral("Pieces per ")
                                                             : QStringLiteral("Stock units per ")) +
         unit.toLower();
}

// A product's own unit, such as "Bag", is added when the fixed list lacks it, so the current value
// can still be shown. The entry for another unit stays last.
QStringList unitChoices(const QString& current) {
  QStringList out = {QStringLiteral("Unit"),   QStringLiteral("Piece"),  QStringLiteral("Box"),
                     QStringLiteral("Carton"), QStringLiteral("Packet"), QStringLiteral("Dozen"),
                     QStringLiteral("KG"),     QStringLiteral("Gram"),   QStringLiteral("Litre"),
                     QStringLiteral("ML")};
  if (!current.isEmpty() && !out.contains(current)) out << current;
  out << QString::fromUtf8(kOtherUnit);
  return out;
}

QString fieldText(double v) { return core::shortestText(v); }

// Typing breaks the tie to the product chosen before: its id and codes go, so they can't be saved
// under another name. Unit, rate and tax stay, and buildPurchaseLine then looks the product up by
// name.
void typeItemName(LineFields& f, const QString& typed) {
  f.name = typed;
  f.chosenId.reset();
  f.barcode.clear();
  f.boxBarcode.clear();
  f.boxRetailPrice.clear();
}

void chooseItem(LineFields& f, const RetailItem& item, const RecordList& billLines) {
  f.chosenId = item.id;
  f.unitsPer = std::isfinite(item.packFactor) && item.packFactor > 0 ? fieldText(item.packFactor)
                                                                     : QStringLiteral("1");
  f.name = item.name;
  const Record* source = nullptr;
  // Searches from the end, so the newest line of the same product that saves its barcodes wins.
  // Codes entered earlier on this bill thus come before those stored with the product. The test of
  // item.id in the loop condition guards the dereference below.
  for (auto it = billLines.rbegin(); it != billLines.rend() && item.id; ++it)
    if (store::text(*it, "id") == *item.id && store::isTrue(*it, "saveBarcodes")) {
      source = &*it;
      break;
    }
  if (source) {
    f.barcode = store::text(*source, "barcode");
    f.boxBarcode = store::text(*source, "boxBarcode");
    const QString price = store::text(*source, "boxRetailPrice");
    f.boxRetailPrice = price.isEmpty() ? item.boxRetailPrice : price;
  } else {
    f.barcode = item.barcode;
    f.boxBarcode = item.boxBarcode;
    f.boxRetailPrice = item.boxRetailPrice;
  }
  f.hsnCode = item.hsnCode;
  f.unit = item.unit.isEmpty() ? QStringLiteral("Unit") : item.unit;
  // These two come after the pack factor and override it, since a single unit is always 1 and a
  // dozen always 12. The rate below multiplies by the result, so unitsPer must be settled first.
  if (singleUnit(f.unit)) f.unitsPer = QStringLiteral("1");
  if (fixedUnitsPer(f.unit)) f.unitsPer = QStringLiteral("12");
  // The product's rate is per stock unit and the field's per purchase unit: 12.50 a piece in a box
  // of 24 shows as 300.00.
  f.rate = core::fixed2(item.rate * fieldNumber(f.unitsPer).value_or(1));
  f.taxRate = fieldText(item.tax);
}

void changeUnit(LineFields& f, const QString& unit, const std::vector<RetailItem>& items) {
  const double old = fieldNumber(f.unitsPer).value_or(1);
  std::optional<double> stockRate;
  if (const auto r = fieldNumber(f.rate); r && old > 0) stockRate = *r / old;
  f.unit = unit;
  if (fixedUnitsPer(unit)) {
    f.unitsPer = QStringLiteral("12");
  } else if (singleUnit(unit)) {
    f.unitsPer = QStringLiteral("1");
  } else {
    f.unitsPer = QStringLiteral("1");
    for (const RetailItem& item : items)
      if (f.chosenId && item.id == f.chosenId && item.unit == unit) {
        if (std::isfinite(item.packFactor) && item.packFactor > 0) f.unitsPer = fieldText(item.packFactor);
        break;
      }
  }
  if (stockRate && std::isfinite(*stockRate))
    f.rate = core::fixed2(*stockRate * fieldNumber(f.unitsPer).value_or(1));
}

QString stockReceivedText(const LineFields& f) {
  const double received = fieldValue(f.qty) * fieldValue(f.unitsPer);
  return QStringLiteral("Total stock received: ") + threeDecimals(received) + QLatin1Char(' ') +
         (countsPieces(f.unit) ? QStringLiteral("pieces") : QStringLiteral("stock units"));
}

// Gives nothing while the conversion is blank, unreadable or not above 0, which also keeps the
// division from meeting a zero. A rate of 300 for 24 pieces reads 12.50.
std::optional<QString> costPerUnitText(const LineFields& f, const QString& currency) {
  const auto units = fieldNumber(f.unitsPer);
  if (!units || *units <= 0) return std::nullopt;
  return QStringLiteral("Purchase cost per ") +
         (countsPieces(f.unit) ? QStringLiteral("piece") : QStringLiteral("stock unit")) +
         QStringLiteral(": ") + currency + QLatin1Char(' ') + core::fixed2(fieldValue(f.rate) / *units);
}

QString totalBeforeText(const LineFields& f, const QString& currency) {
  return QStringLiteral("Purchase total before discount and tax: ") + currency + QLatin1Char(' ') +
         core::fixed2(fieldValue(f.qty) * fieldValue(f.rate));
}

namespace {

// The @arg marks in the text are not filled in here; their values travel beside it in args.
LineRefusal refusal(const char* text, QHash<QString, QString> args = {}) {
  return {QString::fromUtf8(text), std::move(args), true};
}

}  // namespace

// Checks run in order and the first refusal ends the call; line is set only when all have passed.
// f is changed in one place: chosenId is filled with the product found, so a name typed in full
// becomes a choice, even when a later check refuses the line.
LineOutcome buildPurchaseLine(LineFields& f, const std::vector<RetailItem>& items,
                              const RecordList& billLines) {
  LineOutcome out;
  const QString name = f.name.trimmed();
  if (name.isEmpty()) {
    out.refusal = refusal("* Item Name is required");
    return out;
  }
  const auto sameName = [&](const RetailItem& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; };
  if (std::none_of(items.begin(), items.end(), sameName)) {
    out.refusal =
        refusal("Invalid Item! \"@arg0\" is not in the @arg1 database.",
                {{QStringLiteral("arg0"), name}, {QStringLiteral("arg1"), QStringLiteral("Inventory")}});
    return out;
  }
  // A chosen id decides alone; without one the name must fit exactly one product. Two products
  // called "Rice" are therefore refused until one is picked from the list. The pointers lead into
  // items, which stays unchanged during the call.
  std::vector<const RetailItem*> candidates;
  for (const RetailItem& i : items)
    if (f.chosenId ? i.id == f.chosenId : sameName(i)) candidates.push_back(&i);
  if (candidates.size() != 1) {
    out.refusal = refusal("Select the exact product from the search results.");
    return out;
  }
  const RetailItem& item = *candidates.front();
  f.chosenId = item.id;
  if (!item.id || item.id->isEmpty()) {
    out.refusal = refusal("Selected retail item has no product ID");
    return out;
  }
  const auto q = fieldNumber(f.qty), u = fieldNumber(f.unitsPer), r = fieldNumber(f.rate);
  // The optionals are tested before they are read. A rate of 0 is allowed, but quantity and
  // conversion must be above 0, which also makes the division of the rate by *u further down
  // possible. The isfinite tests stop products too large for a double.
  if (!q || !u || !r || *q <= 0 || *u <= 0 || *r < 0 || !std::isfinite(*q * *u) || !std::isfinite(*q * *r)) {
    out.refusal = refusal("Enter valid purchase quantity, conversion and rate.");
    return out;
  }
  const bool box = isBoxUnit(f.unit);
  const QString unitCode = f.barcode.trimmed();
  // For a unit that is no box, the product's stored box code is taken instead of the field, only
  // to compare the unit code with it; boxKeys keeps it out of the line.
  const QString boxCode = box ? f.boxBarcode.trimmed() : item.boxBarcode;
  const auto boxPrice = fieldNumber(f.boxRetailPrice);
  if (f.saveBarcodes && !unitCode.isEmpty() && unitCode.compare(boxCode, Qt::CaseInsensitive) == 0) {
    out.refusal = refusal("Unit and box barcodes must be different.");
    return out;
  }
  // Applies only when a box code is to be saved: 24 pieces at a price of 500 pass, while 1 piece,
  // 2.5 pieces or a blank price are refused.
  if (f.saveBarcodes && box && !boxCode.isEmpty() &&
      !(*u > 1 && std::floor(*u) == *u && boxPrice && *boxPrice > 0)) {
    out.refusal = refusal("Enter a whole box quantity greater than one and a valid box selling price.");
    return out;
  }
  const bool boxKeys = box && !boxCode.isEmpty();
  // The price can be missing here only when barcodes are not saved, because the check above has
  // then been skipped; the line stores null for it.
  const auto boxPriceValue = [&] { return boxPrice ? Record(*boxPrice) : Record(nullptr); };
  if (f.saveBarcodes) {
    Record probe = {
        {"id", item.id->toStdString()}, {"saveBarcodes", true}, {"barcode", unitCode.toStdString()}};
    if (boxKeys) {
      probe["boxBarcode"] = boxCode.toStdString();
      probe["boxUnits"] = *u;
      probe["boxRetailPrice"] = boxPriceValue();
    }
    // The new line is tried on a copy of the bill, so clashes with the products and with the other
    // lines are both found before anything is added.
    RecordList probed = billLines;
    probed.push_back(std::move(probe));
    if (auto error = purchaseBarcodeError(probed, ownersOf(items))) {
      out.refusal = LineRefusal{*error, {}, false};
      return out;
    }
  }
  const LineAmounts a = calculateItemMath(f);
  const QString hsn = f.hsnCode.trimmed(), unit = f.unit.trimmed();
  Record line = {{"saveBarcodes", f.saveBarcodes}, {"barcode", unitCode.toStdString()}};
  if (boxKeys) {
    line["boxBarcode"] = boxCode.toStdString();
    line["boxUnits"] = *u;
    line["boxRetailPrice"] = boxPriceValue();
  }
  // Quantity and rate are kept twice, per purchase unit and per stock unit: 2 boxes of 24 at 300
  // store qty 2 and rate 300 beside baseQty 48 and baseUnitRate 12.5. The product of each pair is
  // the same 600.
  line["baseQty"] = *q * *u;
  line["unitsPerPurchaseUnit"] = *u;
  line["baseUnitRate"] = *r / *u;
  line["id"] = item.id->toStdString();
  line["name"] = name.toStdString();
  line["hsnCode"] = hsn.isEmpty() ? std::string("-") : hsn.toStdString();
  line["itemType"] = kInventory;
  line["taxType"] = f.taxType.toStdString();
  line["qty"] = *q;
  line["unit"] = unit.isEmpty() ? std::string("Unit") : unit.toStdString();
  line["rate"] = *r;
  line["discValue"] = fieldValue(f.discValue);
  line["discType"] = f.discKind.toStdString();
  line["totalDiscAmt"] = a.discount;
  line["taxableAmount"] = a.taxable;
  line["taxPct"] = fieldValue(f.taxRate);
  line["taxAmount"] = a.tax;
  line["netAmount"] = a.net;
  out.line = std::move(line);
  return out;
}

// ---------------------------------------------------------------- barcodes

QString ownerTag(const Record& idHolder, const char* key) {
  const QString id =
      store::isNullOrMissing(idHolder, "id") ? QStringLiteral("null") : store::text(idHolder, "id");
  return id + QLatin1Char(':') + QLatin1String(key);
}

std::optional<QString> purchaseBarcodeError(const RecordList& lines, const BarcodeOwner& owner) {
  QHash<QString, QString> table;
  for (const Record& line : lines) {
    if (!store::isTrue(line, "saveBarcodes")) continue;
    for (const char* key : {"barcode", "boxBarcode"}) {
      const QString code = store::text(line, key).trimmed().toLower();
      if (code.isEmpty()) continue;
      const QString tag = ownerTag(line, key);
      auto it = table.find(code);
      if (it == table.end())
        if (const auto o = owner(code)) it = table.insert(code, *o);
      if (it != table.end() && it.value() != tag)
        return QStringLiteral("Barcode already assigned to another product or selling unit: ") + code;
      if (it == table.end()) table.insert(code, tag);
    }
  }
  return std::nullopt;
}

namespace {

// The function keeps a share of the table, so it may outlive the call that built it.
BarcodeOwner ownersFromTable(std::shared_ptr<const QHash<QString, QString>> table) {
  return [table](const QString& code) -> std::optional<QString> {
    const auto it = table->constFind(code);
    if (it == table->constEnd()) return std::nullopt;
    return it.value();
  };
}

}  // namespace

std::optional<QString> _purchaseBarcodeError(const RecordList& lines, const RecordList& products) {
  auto table = std::make_shared<QHash<QString, QString>>();
  for (const Record& p : products)
    for (const char* key : {"barcode", "boxBarcode"}) {
      const QString code = store::text(p, key).trimmed().toLower();
      // When two products hold the same code, the first in the list stays its owner.
      if (!code.isEmpty() && !table->contains(code)) table->insert(code, ownerTag(p, key));
    }
  return purchaseBarcodeError(lines, ownersFromTable(std::move(table)));
}

BarcodeOwner ownersOf(const std::vector<RetailItem>& items) {
  auto table = std::make_shared<QHash<QString, QString>>();
  for (const RetailItem& item : items) {
    const QString id = item.id ? *item.id : QStringLiteral("null");
    const std::pair<QString, const char*> codes[] = {{item.barcode, "barcode"},
                                                     {item.boxBarcode, "boxBarcode"}};
    for (const auto& [value, key] : codes) {
      const QString code = value.trimmed().toLower();
      if (!code.isEmpty() && !table->contains(code))
        table->insert(code, id + QLatin1Char(':') + QLatin1String(key));
    }
  }
  return ownersFromTable(std::move(table));
}

// ---------------------------------------------------------------- the bill

BillTotals _calculateGrandTotals(const RecordList& lines, const Charges& c) {
  BillTotals t;
  double net = 0;
  for (const Record& line : lines) {
    t.taxable += store::num(line, "taxableAmount");
    t.tax += store::num(line, "taxAmount");
    net += store::num(line, "netAmount");
  }
  const double unrounded = net + c.labour + c.transport + c.freight + c.service - c.writeOff;
  t.grand = std::round(unrounded);
  t.roundOff = t.grand - unrounded;
  return t;
}

// A negative number brings its own sign, so only the plus is added; zero gets none.
QString roundOffText(double roundOff) {
  return (roundOff > 0 ? QStringLiteral("+") : QString()) + core::fixed2(roundOff);
}

QString lineQtyText(const Record& line) {
  QString out = threeDecimals(store::num(line, "qty")) + QLatin1Char(' ') + store::text(line, "unit");
  // The conversion is shown only when it says something: "2 Box × 24 = 48 stock units", but just
  // "5 Piece" when a unit holds one.
  const double units = store::qty(line, "unitsPerPurchaseUnit");
  if (units != 1)
    out += QString::fromUtf8(" × ") + core::shortestText(units) + QStringLiteral(" = ") +
           core::shortestText(store::num(line, "baseQty")) + QStringLiteral(" stock units");
  return out;
}

bool isGstLabel(const QString& taxLabel) { return taxLabel.toUpper().contains(QLatin1String("GST")); }

// Whole cents can be compared exactly, which sums of doubles can't. llround is needed because
// 19.99 * 100 may fall just below 1999, and plain truncation would lose a cent.
std::int64_t cents(double amount) { return std::llround(core::roundTo(amount, 2) * 100); }

// Compares the bill with its three payments in cents. 551 against 300 cash and 200 by UPI leaves
// 51.00 pending; 560 paid gives 9.00 excess. The amount is never negative, so the state alone
// tells the direction.
SplitIndicator splitIndicator(double grand, double cash, double upi, double card) {
  const std::int64_t diff = cents(grand) - (cents(cash) + cents(upi) + cents(card));
  SplitIndicator s;
  s.state = diff > 0 ? SplitState::pending : diff == 0 ? SplitState::matched : SplitState::excess;
  s.amount = static_cast<double>(diff < 0 ? -diff : diff) / 100.0;
  return s;
}

}  // namespace purchasing
