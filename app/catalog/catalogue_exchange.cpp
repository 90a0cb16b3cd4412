/*
 * Turns categories and products into rows for two sheets, and reads such a workbook back, adding
 * new records and leaving stored ones as they are. importWorkbook checks the required columns,
 * then takes categories, variants and items in that order, because an item finds its category id
 * in the lookup that the category pass fills and its variants in the map built by readVariants.
 * One ImportRun carries the counts, maps and progress through these passes. Each new row is
 * committed by itself, so a failed row is recorded and the rest go on, while a faulty Variants
 * sheet ends the import.
 */
#include <app/catalog/catalogue_exchange.h>

#include <app/core/crash_point.h>
#include <app/core/json_parse.h>
#include <app/core/spreadsheet_text.h>
#include <app/i18n/screen_texts.h>
#include <app/store/catalog_models.h>
#include <app/store/relaxed_commit.h>
#include <app/ui_base/failure_text.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace catalog {

namespace {

// Same order as the cells that exportSheets pushes for a category. The names are already in
// normaliseHeader's form, so the import finds them again; it reads the name and image columns but
// not the id.
const char* const kCategoryHeaders[] = {"categoryname", "image", "sourcecategoryid"};
// Position matters twice: the cells in exportSheets follow this order, and itemColumns falls back
// to these places (productas 15, image 19) when a header is not recognised. A column added here
// needs its cell at the same place there.
const char* const kItemHeaders[] = {"productname",
                                    "categoryname",
                                    "description",
                                    "hsncode",
                                    "barcode",
                                    "price",
                                    "retailprice",
                                    "wholesaleprice",
                                    "purchaseprice",
                                    "retaildiscount",
                                    "wholesalediscount",
                                    "purchasediscount",
                                    "taxtype",
                                    "tax",
                                    "productas",
                                    "secondname",
                                    "secondnamelanguage",
                                    "translationsjson",
                                    "image"};

// The first of the keys that is present and not null; null when none is.
store::Record firstOf(const store::Record& r, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!store::isNullOrMissing(r, k)) return r[k];
  return nullptr;
}

std::vector<store::Record> headerRow(const char* const* names, size_t n) {
  std::vector<store::Record> row;
  for (size_t i = 0; i < n; ++i) row.emplace_back(names[i]);
  return row;
}

// Turns a checked store result into an exception that keeps the kind of problem. Inside a row's
// commit it makes that row fail; outside one, as when the stored categories are loaded, it ends
// the import.
void throwIfFailed(bool failed, const QString& error, store::StorageProblem problem) {
  if (failed) throw store::DatabaseError(error.toStdString(), problem);
}

// A sheet whose name normalises as `wanted` does; the first in workbook
// order.
const SheetData* findSheet(const WorkbookData& book, const QString& wanted) {
  // Both names are normalised, so a sheet called "ITEMS" or "items " is found too. The pointer
  // returned points into the workbook and is valid only while that lives.
  const QString key = normaliseHeader(wanted);
  for (const SheetData& s : book.sheets)
    if (normaliseHeader(s.name) == key) return &s;
  return nullptr;
}

struct Headers {
  QStringList names;  // normalised, column 1 first
  // The leftmost column (from 1) whose header is one of `accepted`.
  std::optional<int> column(std::initializer_list<const char*> accepted) const {
    // The outer loop runs over the columns, so position in the sheet beats the order of the
    // accepted names: with the headers "name", "categoryname", asking for categoryname or name
    // gives 1.
    for (int i = 0; i < names.size(); ++i)
      for (const char* a : accepted)
        if (names[i] == QLatin1String(a)) return i + 1;
    return std::nullopt;
  }
  // The fixed place may lie past the end of a row; cellText then answers an empty text, so an
  // optional column may simply be absent.
  int col(std::initializer_list<const char*> accepted, int fixed) const {
    return column(accepted).value_or(fixed);
  }
};

Headers headersOf(const QStringList& row) {
  Headers h;
  for (const QString& c : row) h.names << normaliseHeader(c);
  return h;
}

QString rowText(const SheetData& sheet, size_t index, int column) {
  return index < sheet.rows.size() ? cellText(sheet.rows[index], column) : QString();
}

// Tabs and line breaks inside a cell count as blanks too. The ends are not trimmed here, so
// callers pass trimmed text.
QString collapsedBlanks(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  return QString(text).replace(runs, QStringLiteral(" "));
}

}  // namespace

QString exchangeText(const QString& english, const std::vector<std::pair<QString, QString>>& values) {
  QString out = i18n::ScreenTexts::builtin(QStringLiteral("catalogue_exchange_texts.json")).text(english);
  // The values go in one after the other over the whole text, so one placeholder must not begin
  // another that is filled later, and free text belongs last. The match is case-sensitive, which
  // keeps "@items" from hitting "@itemSkipped".
  for (const auto& [name, value] : values) out.replace(u'@' + name, value);
  return out;
}

// Keeps only a-z and 0-9 after lower-casing, so "Retail Price", "retail_price" and "RetailPrice"
// all become "retailprice".
QString normaliseHeader(const QString& text) {
  QString out;
  for (const QChar c : text.toLower())
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
  return out;
}

// The key for comparing category, item and variant names: "  Iced   Tea " and "iced tea" give the
// same one. Both sides of a lookup must go through it.
QString normaliseName(const QString& text) { return collapsedBlanks(text.trimmed()).toLower(); }

QString cellText(const QStringList& row, int column) {
  // Columns count from 1, and a row shorter than the header row reads as empty cells instead of
  // failing.
  if (column < 1 || column > row.size()) return QString();
  return core::unguardedText(row[column - 1].trimmed());
}

std::optional<double> cellNumber(const QString& text) {
  QString t = text;
  // Commas are taken as grouping marks, so "1,250.50" reads as 1250.5.
  t.remove(u',');
  return store::parseNumber(t.trimmed().toStdString());
}

std::vector<SheetOut> exportSheets(const store::RecordList& categories, const store::RecordList& products) {
  QHash<QString, QString> names;
  for (const store::Record& c : categories) {
    const QString id = store::text(c, "id");
    // A category without an id cannot be referred to by a product, so it stays out of this map,
    // though it still gets its own row below.
    if (!id.isEmpty()) names.insert(id, store::text(c, "name"));
  }
  SheetOut cats{QStringLiteral("Categories"), {headerRow(kCategoryHeaders, std::size(kCategoryHeaders))}};
  for (const store::Record& c : categories)
    cats.rows.push_back({firstOf(c, {"name"}), firstOf(c, {"image"}), firstOf(c, {"id"})});

  SheetOut items{QStringLiteral("Items"), {headerRow(kItemHeaders, std::size(kItemHeaders))}};
  for (const store::Record& p : products) {
    store::Record category = nullptr;
    // The cell holds the category's name, not its id, because the import looks categories up by
    // name. An id that no category has falls back to the product's own categoryName, then to an
    // empty text.
    if (const QString id = store::text(p, "category");
        !store::isNullOrMissing(p, "category") && names.contains(id))
      category = store::toStd(names.value(id));
    else
      category = firstOf(p, {"categoryName"});
    if (category.is_null()) category = "";
    store::Record translations = firstOf(p, {"translations"});
    // The cell has to be text: a missing value becomes "{}", a string goes out as it is, and
    // anything else is dumped as JSON, which itemRecord parses again.
    if (translations.is_null())
      translations = "{}";
    else if (!translations.is_string())
      translations = translations.dump();
    // The cells must stay in the order of kItemHeaders. Each price takes the first key present, so
    // a product with retailPrice 12 and price 10 exports 12 in both the price and the retailprice
    // column, and a missing wholesalePrice and deliveryPrice fall back to 10.
    items.rows.push_back(
        {firstOf(p, {"name"}), category, firstOf(p, {"description"}), firstOf(p, {"hsnCode"}),
         firstOf(p, {"barcode"}), firstOf(p, {"retailPrice", "price"}),
         firstOf(p, {"retailPrice", "dineInPrice", "price"}),
         firstOf(p, {"wholesalePrice", "deliveryPrice", "price"}),
         firstOf(p, {"purchasePrice", "takeawayPrice", "price"}), firstOf(p, {"dineInDiscount"}),
         firstOf(p, {"deliveryDiscount"}), firstOf(p, {"takeawayDiscount"}), firstOf(p, {"taxType"}),
         firstOf(p, {"tax"}), firstOf(p, {"as"}), firstOf(p, {"secondName"}),
         firstOf(p, {"secondNameLanguage"}), translations, firstOf(p, {"image"})});
  }
  return {std::move(cats), std::move(items)};
}

// Answers the path as given when it names an existing file inside the images folder, else an empty
// text, so a workbook cannot make a record point at a file elsewhere on the disk.
QString keptImagePath(const QString& path, const QString& imagesFolder) {
  if (path.isEmpty() || imagesFolder.isEmpty()) return QString();
  const QFileInfo file(path);
  // A relative path would depend on the process's working directory, so it is refused.
  if (!file.isAbsolute() || !file.isFile()) return QString();
  // The canonical forms resolve links and ".." parts, so "images/../other/a.png" is compared by
  // where it really leads. Qt answers an empty text when the path does not exist, hence the check
  // below.
  const QString real = file.canonicalFilePath();
  const QString folder = QFileInfo(imagesFolder).canonicalFilePath();
  if (real.isEmpty() || folder.isEmpty()) return QString();
#ifdef Q_OS_WIN
  constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
  // The added slash makes the match end at a folder boundary: without it "/data/images2/a.png"
  // would pass for the folder "/data/images".
  return real.startsWith(folder + u'/', cs) ? path : QString();
}

namespace {

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// A row's failure whose reason is one of ours, in the current language.
class RowError : public std::runtime_error {
 public:
  explicit RowError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// The reason of a failed row as the user reads it: ours as it stands, a
// store's as the kind of failure it is (the technical text goes to the
// log).
QString reasonOf(const std::exception& e) {
  // The dynamic type decides, so handlers must catch by reference; a copy into std::exception
  // would lose the RowError and its reason.
  if (const auto* own = dynamic_cast<const RowError*>(&e)) return own->reason();
  return ui::failureText(QString::fromUtf8(e.what()), store::problemOf(e));
}

int dataRows(const SheetData* sheet) {
  // The first row is the header. A sheet that is absent or empty counts as 0, which keeps the
  // progress total in step with the rows the loops visit.
  return sheet && !sheet->rows.empty() ? int(sheet->rows.size()) - 1 : 0;
}

// The state of one import: the counts, the category lookup (normalised
// name -> id), the variants by item and the progress over the rows.
struct ImportRun {
  // Both are references to importWorkbook's arguments, so a run must not outlive that call.
  const QString& imagesFolder;
  const ImportProgress& progress;
  ImportCounts counts;
  QHash<QString, QString> lookup;
  QHash<QString, store::RecordList> variants;
  int done = 0, total = 0;

  void rowDone() {
    ++done;
    // Reports on each 50th row and on the last: 120 rows give 50, 100 and 120. An empty callback
    // is skipped.
    if (progress && (done % 50 == 0 || done == total)) progress(done, total);
  }
  void fail(const QString& sheet, size_t index, const std::exception& e) {
    // The index counts from 0 with the header at 0, so index 1 is reported as row 2, the number a
    // spreadsheet shows beside it.
    const int row = int(index) + 1;
    ++counts.failed;
    counts.failures.push_back({sheet, row, reasonOf(e)});
    qWarning().noquote() << QStringLiteral("Combined %1 import row %2 failed: ")
                                    .arg(sheet == QLatin1String("Items") ? QStringLiteral("item")
                                                                         : QStringLiteral("category"))
                                    .arg(row) +
                                QString::fromUtf8(e.what());
  }
};

// A required column: found by one of its headers, or standing at its fixed
// place under a header of another name. A header row that holds nothing
// there lacks it.
bool hasColumn(const Headers& h, std::initializer_list<const char*> accepted, int fixed) {
  if (h.column(accepted)) return true;
  return fixed <= h.names.size() && !h.names[fixed - 1].isEmpty();
}

[[noreturn]] void missingColumn(const char* sheet, const char* column) {
  throw ImportError(core::FailureKind::BadInput,
                    exchangeText(QStringLiteral("The @sheet sheet has no @column column."),
                                 {{QStringLiteral("sheet"), QString::fromLatin1(sheet)},
                                  {QStringLiteral("column"), QString::fromLatin1(column)}}));
}

// Every column the import cannot do without, before anything is stored.
void requireColumns(const SheetData* categories, const SheetData* items) {
  // A sheet that is absent or has no rows passes, since nothing will be read from it.
  if (categories && !categories->rows.empty()) {
    const Headers h = headersOf(categories->rows.front());
    if (!hasColumn(h, {"categoryname", "category", "name", "title"}, 1))
      missingColumn("Categories", "categoryname");
  }
  if (items && !items->rows.empty()) {
    const Headers h = headersOf(items->rows.front());
    if (!hasColumn(h, {"productname", "itemname", "dishname", "name"}, 1))
      missingColumn("Items", "productname");
    if (!hasColumn(h, {"categoryname", "category", "productcategory"}, 2))
      missingColumn("Items", "categoryname");
    if (!hasColumn(h, {"price"}, 6)) missingColumn("Items", "price");
  }
}

void loadCategoryLookup(ImportRun& run) {
  auto all = store::ProductCategory::getAllChecked();
  throwIfFailed(all.failed, all.error, all.problem);
  for (const store::Record& c : all.value) {
    const QString key = normaliseName(store::text(c, "name"));
    const QString id = store::text(c, "id");
    // When two stored names share a key, the later one in the list replaces the earlier.
    if (!key.isEmpty() && !id.isEmpty()) run.lookup.insert(key, id);
  }
}

// Adds one category; answers its id. Runs inside the row's transaction.
QString addCategory(const QString& name, const QString& key, const QString& image) {
  store::Record doc = store::Record::object();
  doc["name"] = store::toStd(name);
  doc["image"] = store::toStd(image);
  auto added = store::ProductCategory::addChecked(doc);
  throwIfFailed(added.failed, added.error, added.problem);
  // The new id is found by reading the categories again and matching the key. If none matches, the
  // throw below makes the row fail, so it never enters the lookup without an id.
  auto again = store::ProductCategory::getAllChecked();
  throwIfFailed(again.failed, again.error, again.problem);
  for (const store::Record& c : again.value) {
    const QString candidate = store::text(c, "id");
    if (!candidate.isEmpty() && normaliseName(store::text(c, "name")) == key) return candidate;
  }
  throw RowError(exchangeText(QStringLiteral("Category @name was not saved in the local database"),
                              {{QStringLiteral("name"), quoted(name)}}));
}

void importCategories(ImportRun& run, const SheetData& sheet) {
  const Headers h = headersOf(sheet.rows.front());
  const int nameCol = h.col({"categoryname", "category", "name", "title"}, 1);
  const int imageCol = h.col({"image", "imagepath", "categoryimage"}, 2);
  // rowDone stands in the loop's step so that rows left by continue are counted in the progress
  // too.
  for (size_t r = 1; r < sheet.rows.size(); ++r, run.rowDone()) {
    const QString name = collapsedBlanks(rowText(sheet, r, nameCol));
    const QString key = normaliseName(name);
    // The lookup also holds the categories created by earlier rows, so a name repeated within the
    // sheet is added once and then skipped.
    if (name.isEmpty() || run.lookup.contains(key)) {
      ++run.counts.catSkipped;
      continue;
    }
    try {
      QString id;
      store::commitRelaxed(
          [&] { id = addCategory(name, key, keptImagePath(rowText(sheet, r, imageCol), run.imagesFolder)); });
      // Entered only after the commit has returned. Items of a category whose row failed thus find
      // nothing here and are counted as missing, not stored with a category that is not there.
      run.lookup.insert(key, id);
      ++run.counts.created;
    } catch (const std::exception& e) {
      run.fail(QStringLiteral("Categories"), r, e);
    }
  }
}

// The Variants sheet gathered by item: a fault here ends the import before
// any product is added.
QHash<QString, store::RecordList> readVariants(const SheetData& sheet) {
  QHash<QString, store::RecordList> variants;
  const Headers h = headersOf(sheet.rows.front());
  // These three columns have no fixed place to fall back on: each must be found by its header.
  const auto itemCol = h.column({"itemname", "productname"});
  const auto nameCol = h.column({"variantname"});
  const auto priceCol = h.column({"variantprice"});
  if (!itemCol || !nameCol || !priceCol)
    throw ImportError(core::FailureKind::BadInput,
                      QStringLiteral("Variants sheet requires: item name, variant name, variant price"));
  for (size_t r = 1; r < sheet.rows.size(); ++r) {
    const QString item = rowText(sheet, r, *itemCol);
    const QString name = rowText(sheet, r, *nameCol);
    const QString priceText = rowText(sheet, r, *priceCol);
    // Counts the filled cells of the row: 0 is a blank line and is passed over, 1 or 2 is an
    // incomplete variant and ends the import, 3 goes on. A price of 0 is accepted.
    const int filled = int(!item.isEmpty()) + int(!name.isEmpty()) + int(!priceText.isEmpty());
    if (filled == 0) continue;
    const qsizetype row = qsizetype(r) + 1;
    if (filled < 3)
      throw ImportError(core::FailureKind::BadInput,
                        QStringLiteral("Variants row %1: all three fields are required").arg(row));
    const std::optional<double> price = cellNumber(priceText);
    if (!price || *price < 0)
      throw ImportError(core::FailureKind::BadInput,
                        QStringLiteral("Variants row %1: invalid variant price").arg(row));
    store::Record variant = store::Record::object();
    variant["name"] = store::toStd(name);
    variant["price"] = *price;
    store::RecordList& group = variants[normaliseName(item)];
    const QString key = normaliseName(name);
    auto same = std::find_if(group.begin(), group.end(), [&](const store::Record& v) {
      return normaliseName(store::text(v, "name")) == key;
    });
    // A variant repeated for the same item replaces the earlier one in its place: Large 10, Small
    // 6, large 12 leaves large 12, Small 6.
    if (same != group.end())
      *same = std::move(variant);
    else
      group.push_back(std::move(variant));
  }
  return variants;
}

// Where each key of a product is read, for one header row.
struct ItemColumns {
  // itemColumns fills these by position from one braced list. They are all ints, so a field moved
  // or added here without the same change there still compiles and reads the wrong column.
  int name, category, description, hsn, barcode, price, retail, wholesale, purchase;
  int retailDiscount, wholesaleDiscount, purchaseDiscount, taxType, tax;
  int as, secondName, secondLanguage, translations, image;
};

ItemColumns itemColumns(const Headers& h) {
  // A retailprice header marks the layout of our own export. Without it the last five columns are
  // expected further right, for example the image at 21 instead of 19. This matters only for
  // columns whose header is not recognised.
  const bool retailLayout = h.names.contains(QStringLiteral("retailprice"));
  return {h.col({"productname", "itemname", "dishname", "name"}, 1),
          h.col({"categoryname", "category", "productcategory"}, 2),
          h.col({"description"}, 3),
          h.col({"hsncode", "productcode"}, 4),
          h.col({"barcode"}, 5),
          h.col({"price"}, 6),
          h.col({"retailprice", "dineinprice"}, 7),
          h.col({"wholesaleprice", "deliveryprice"}, 8),
          h.col({"purchaseprice", "takeawayprice"}, 9),
          h.col({"retaildiscount", "dineindiscount"}, 10),
          h.col({"wholesalediscount", "deliverydiscount"}, 11),
          h.col({"purchasediscount", "takeawaydiscount"}, 12),
          h.col({"taxtype"}, 13),
          h.col({"tax"}, 14),
          h.col({"as", "productas"}, retailLayout ? 15 : 16),
          h.col({"secondname"}, retailLayout ? 16 : 17),
          h.col({"secondnamelanguage"}, retailLayout ? 17 : 18),
          h.col({"translationsjson"}, retailLayout ? 18 : 19),
          h.col({"image", "imagepath"}, retailLayout ? 19 : 21)};
}

// The new product of one accepted row, in the record's key order; throws
// RowError for a price that is no number or a value below 0.
store::Record itemRecord(const std::function<QString(int)>& at, const ItemColumns& c, const QString& name,
                         const QString& category, const store::RecordList& variants, const QString& images) {
  // The base price is required because it also stands in for the other three prices.
  const std::optional<double> base = cellNumber(at(c.price));
  if (!base)
    throw RowError(exchangeText(QStringLiteral("Invalid item price for @name"),
                                {{QStringLiteral("name"), quoted(name)}}));
  // A price, cost or discount below 0 would be sold or booked as it stands.
  const auto notBelowZero = [](double v, const char* column) {
    if (v < 0)
      throw RowError(exchangeText(QStringLiteral("@column cannot be below 0"),
                                  {{QStringLiteral("column"), QString::fromLatin1(column)}}));
    return v;
  };
  // A cell that gives no number takes the fallback, while a negative one fails the row. With price
  // 10, no retail price and wholesale 8, the product gets retail 10, wholesale 8 and purchase 10.
  const auto number = [&](int column, double fallback, const char* header) {
    return notBelowZero(cellNumber(at(column)).value_or(fallback), header);
  };
  notBelowZero(*base, "price");
  const double retail = number(c.retail, *base, "retailprice");
  const double wholesale = number(c.wholesale, *base, "wholesaleprice");
  const double purchase = number(c.purchase, *base, "purchaseprice");
  const double retailDiscount = number(c.retailDiscount, 0, "retaildiscount");
  const double wholesaleDiscount = number(c.wholesaleDiscount, 0, "wholesalediscount");
  const double purchaseDiscount = number(c.purchaseDiscount, 0, "purchasediscount");
  store::Record translations = store::Record::object();
  if (const QString t = at(c.translations); !t.isEmpty()) {
    const store::Record decoded = core::parseJsonOrDiscarded<store::Record>(t.toStdString());
    // Text that is not valid JSON, or is JSON but no object, is dropped and the product is still
    // imported with empty translations.
    if (!decoded.is_discarded() && decoded.is_object()) translations = decoded;
  }
  const QString taxType = at(c.taxType);
  const QString as = at(c.as);
  store::Record doc = store::Record::object();
  doc["name"] = store::toStd(name);
  doc["category"] = store::toStd(category);
  doc["description"] = store::toStd(at(c.description));
  doc["hsnCode"] = store::toStd(at(c.hsn));
  doc["barcode"] = store::toStd(at(c.barcode));
  // The retail price is stored here, not the price column: price 10 with retail 12 stores 12 under
  // price, retailPrice and dineInPrice. Wholesale and purchase are likewise written under their
  // delivery and takeaway keys.
  doc["price"] = retail;
  doc["retailPrice"] = retail;
  doc["wholesalePrice"] = wholesale;
  doc["purchasePrice"] = purchase;
  doc["dineInPrice"] = retail;
  doc["deliveryPrice"] = wholesale;
  doc["takeawayPrice"] = purchase;
  doc["dineInDiscount"] = retailDiscount;
  doc["deliveryDiscount"] = wholesaleDiscount;
  doc["takeawayDiscount"] = purchaseDiscount;
  doc["taxType"] = taxType.isEmpty() ? std::string("inclusive") : store::toStd(taxType);
  doc["tax"] = cellNumber(at(c.tax)).value_or(0);
  doc["kitchenName"] = "";
  doc["as"] = as.isEmpty() ? std::string("dish") : store::toStd(as);
  doc["secondName"] = store::toStd(at(c.secondName));
  doc["secondNameLanguage"] = store::toStd(at(c.secondLanguage));
  doc["translations"] = translations;
  doc["variants"] = variants.empty() ? store::Record::array() : store::Record(variants);
  // An image that is refused leaves this empty and does not fail the row.
  doc["image"] = store::toStd(keptImagePath(at(c.image), images));
  return doc;
}

void importItems(ImportRun& run, const SheetData& sheet) {
  const ItemColumns c = itemColumns(headersOf(sheet.rows.front()));
  // These start with the stored products and grow with each imported row, so duplicates are caught
  // against the store and within the sheet alike.
  QSet<QString> names, barcodes;
  {
    auto all = store::Product::getAllChecked();
    throwIfFailed(all.failed, all.error, all.problem);
    for (const store::Record& p : all.value) {
      names.insert(normaliseName(store::text(p, "name")));
      if (const QString b = store::text(p, "barcode").trimmed(); !b.isEmpty()) barcodes.insert(b);
    }
  }
  for (size_t r = 1; r < sheet.rows.size(); ++r, run.rowDone()) {
    const auto at = [&](int column) { return rowText(sheet, r, column); };
    const QString name = at(c.name);
    if (name.isEmpty()) {
      ++run.counts.itemSkipped;
      continue;
    }
    // Looked up before the duplicate check, so a row that is a duplicate and also lacks its
    // category counts as missing, not as skipped.
    const auto category = run.lookup.constFind(normaliseName(at(c.category)));
    if (category == run.lookup.constEnd()) {
      ++run.counts.missing;
      continue;
    }
    const QString key = normaliseName(name);
    const QString barcode = at(c.barcode);
    // Either match is enough: a new name with a known barcode is skipped as well. Empty barcodes
    // are not compared, or only one product could go without.
    if (names.contains(key) || (!barcode.isEmpty() && barcodes.contains(barcode))) {
      ++run.counts.itemSkipped;
      continue;
    }
    try {
      store::Record doc = itemRecord(at, c, name, *category, run.variants.value(key), run.imagesFolder);
      store::commitRelaxed([&] {
        auto added = store::Product::addChecked(doc);
        throwIfFailed(added.failed, added.error, added.problem);
        // An add that reports no error but gives no value is treated as a failure too, so the row
        // is not counted as imported.
        if (!added.value) throw std::runtime_error("Product.add returned null");
      });
      core::crashPoint(kCrashAfterImportedItem);
      // Remembered only after the commit, so a row that failed does not block a later row with the
      // same name or barcode.
      names.insert(key);
      if (!barcode.isEmpty()) barcodes.insert(barcode);
      ++run.counts.items;
    } catch (const std::exception& e) {
      run.fail(QStringLiteral("Items"), r, e);
    }
  }
}

}  // namespace

ImportCounts importWorkbook(const WorkbookData& workbook, const QString& imagesFolder,
                            const ImportProgress& progress) {
  const SheetData* categorySheet = findSheet(workbook, QStringLiteral("Categories"));
  const SheetData* itemSheet = findSheet(workbook, QStringLiteral("Items"));
  const SheetData* variantSheet = findSheet(workbook, QStringLiteral("Variants"));
  // Only this sheet is compulsory; a workbook without Items or Variants still imports its
  // categories.
  if (!categorySheet)
    throw ImportError(core::FailureKind::Failed,
                      exchangeText(QStringLiteral("This Excel file must contain a Categories sheet.")));
  requireColumns(categorySheet, itemSheet);

  ImportRun run{imagesFolder, progress, {}, {}, {}, 0, dataRows(categorySheet) + dataRows(itemSheet)};
  // Whatever ends the import, what it committed goes to the disk.
  auto flush = qScopeGuard([] {
    // The guard may run while another exception is unwinding, and one escaping from it would end
    // the program, so a failed flush is only logged here.
    try {
      store::flushCommits();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("Combined import: the stored rows could not be flushed: ") +
                                  QString::fromUtf8(e.what());
    }
  });
  // Must come before both passes: without the stored names every category in the sheet would be
  // added again.
  loadCategoryLookup(run);
  if (!categorySheet->rows.empty()) importCategories(run, *categorySheet);
  // Read after the categories are committed and before the first item. A fault in this sheet
  // therefore leaves the new categories in the store but adds no product.
  if (variantSheet && !variantSheet->rows.empty()) run.variants = readVariants(*variantSheet);
  if (itemSheet && !itemSheet->rows.empty()) importItems(run, *itemSheet);
  // On the normal path the flush is called directly, so its failure reaches the caller instead of
  // ending in the log; dismissing first keeps the guard from flushing a second time.
  flush.dismiss();
  store::flushCommits();
  // The counts are a member of a local, which C++ does not move by itself on return; without the
  // move the failure list would be copied.
  return std::move(run.counts);
}

QString importSummary(const ImportCounts& c) {
  return exchangeText(
      QStringLiteral(
          "Import finished: @created categories created, @catSkipped categories skipped; @items items "
          "imported, @itemSkipped duplicate/empty items skipped, @missing items skipped because category "
          "was missing, @failed rows failed."),
      {{QStringLiteral("created"), QString::number(c.created)},
       {QStringLiteral("catSkipped"), QString::number(c.catSkipped)},
       {QStringLiteral("items"), QString::number(c.items)},
       {QStringLiteral("itemSkipped"), QString::number(c.itemSkipped)},
       {QStringLiteral("missing"), QString::number(c.missing)},
       {QStringLiteral("failed"), QString::number(c.failed)}});
}

QString failureLine(const RowFailure& f) {
  // The reason is filled in last, so an "@row" inside it, say from an item's name, stays as
  // written.
  return exchangeText(QStringLiteral("@sheet row @row: @reason"),
                      {{QStringLiteral("sheet"), f.sheet},
                       {QStringLiteral("row"), QString::number(f.row)},
                       {QStringLiteral("reason"), f.reason}});
}

QString importToast(const ImportCounts& counts, int shown) {
  QString text = importSummary(counts);
  // Adds at most `shown` failures below the summary; 0 gives the summary alone. The summary still
  // states the full number of failed rows.
  for (size_t i = 0; i < counts.failures.size() && int(i) < shown; ++i)
    text += u'\n' + failureLine(counts.failures[i]);
  return text;
}

// Unlike the toast this lists each failure, one per line with a closing line break, and is empty
// when no row failed.
QString failureList(const ImportCounts& counts) {
  QString text;
  for (const RowFailure& f : counts.failures) text += failureLine(f) + u'\n';
  return text;
}

}  // namespace catalog
