#include <app/catalog/catalogue_exchange.h>

#include <app/core/json_parse.h>
#include <app/core/spreadsheet_text.h>
#include <app/i18n/screen_texts.h>
#include <app/store/catalog_models.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace catalog {

namespace {

const char* const kCategoryHeaders[] = {"categoryname", "image", "sourcecategoryid"};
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

void throwIfFailed(bool failed, const QString& error, store::StorageProblem problem) {
  if (failed) throw store::DatabaseError(error.toStdString(), problem);
}

// A sheet whose name normalises as `wanted` does; the first in workbook
// order.
const SheetData* findSheet(const WorkbookData& book, const QString& wanted) {
  const QString key = normaliseHeader(wanted);
  for (const SheetData& s : book.sheets)
    if (normaliseHeader(s.name) == key) return &s;
  return nullptr;
}

struct Headers {
  QStringList names;  // normalised, column 1 first
  // The leftmost column (from 1) whose header is one of `accepted`.
  std::optional<int> column(std::initializer_list<const char*> accepted) const {
    for (int i = 0; i < names.size(); ++i)
      for (const char* a : accepted)
        if (names[i] == QLatin1String(a)) return i + 1;
    return std::nullopt;
  }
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

QString collapsedBlanks(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  return QString(text).replace(runs, QStringLiteral(" "));
}

}  // namespace

QString exchangeText(const QString& english, const std::vector<std::pair<QString, QString>>& values) {
  QString out = i18n::ScreenTexts::builtin(QStringLiteral("catalogue_exchange_texts.json")).text(english);
  for (const auto& [name, value] : values) out.replace(u'@' + name, value);
  return out;
}

QString normaliseHeader(const QString& text) {
  QString out;
  for (const QChar c : text.toLower())
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
  return out;
}

QString normaliseName(const QString& text) { return collapsedBlanks(text.trimmed()).toLower(); }

QString cellText(const QStringList& row, int column) {
  if (column < 1 || column > row.size()) return QString();
  return core::unguardedText(row[column - 1].trimmed());
}

std::optional<double> cellNumber(const QString& text) {
  QString t = text;
  t.remove(u',');
  return store::parseNumber(t.trimmed().toStdString());
}

std::vector<SheetOut> exportSheets(const store::RecordList& categories, const store::RecordList& products) {
  QHash<QString, QString> names;
  for (const store::Record& c : categories) {
    const QString id = store::text(c, "id");
    if (!id.isEmpty()) names.insert(id, store::text(c, "name"));
  }
  SheetOut cats{QStringLiteral("Categories"), {headerRow(kCategoryHeaders, std::size(kCategoryHeaders))}};
  for (const store::Record& c : categories)
    cats.rows.push_back({firstOf(c, {"name"}), firstOf(c, {"image"}), firstOf(c, {"id"})});

  SheetOut items{QStringLiteral("Items"), {headerRow(kItemHeaders, std::size(kItemHeaders))}};
  for (const store::Record& p : products) {
    store::Record category = nullptr;
    if (const QString id = store::text(p, "category");
        !store::isNullOrMissing(p, "category") && names.contains(id))
      category = store::toStd(names.value(id));
    else
      category = firstOf(p, {"categoryName"});
    if (category.is_null()) category = "";
    store::Record translations = firstOf(p, {"translations"});
    if (translations.is_null())
      translations = "{}";
    else if (!translations.is_string())
      translations = translations.dump();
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

QString keptImagePath(const QString& path, const QString& imagesFolder) {
  if (path.isEmpty() || imagesFolder.isEmpty()) return QString();
  const QFileInfo file(path);
  if (!file.isAbsolute() || !file.isFile()) return QString();
  const QString real = file.canonicalFilePath();
  const QString folder = QFileInfo(imagesFolder).canonicalFilePath();
  if (real.isEmpty() || folder.isEmpty()) return QString();
#ifdef Q_OS_WIN
  constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
  return real.startsWith(folder + u'/', cs) ? path : QString();
}

ImportCounts importWorkbook(const WorkbookData& workbook, const QString& imagesFolder) {
  ImportCounts counts;
  const SheetData* categorySheet = findSheet(workbook, QStringLiteral("Categories"));
  const SheetData* itemSheet = findSheet(workbook, QStringLiteral("Items"));
  const SheetData* variantSheet = findSheet(workbook, QStringLiteral("Variants"));
  if (!categorySheet)
    throw ImportError(core::FailureKind::Failed,
                      exchangeText(QStringLiteral("This Excel file must contain a Categories sheet.")));

  // Categories.
  QHash<QString, QString> lookup;  // normalised name -> id
  {
    auto all = store::ProductCategory::getAllChecked();
    throwIfFailed(all.failed, all.error, all.problem);
    for (const store::Record& c : all.value) {
      const QString key = normaliseName(store::text(c, "name"));
      const QString id = store::text(c, "id");
      if (!key.isEmpty() && !id.isEmpty()) lookup.insert(key, id);
    }
  }
  if (!categorySheet->rows.empty()) {
    const Headers h = headersOf(categorySheet->rows.front());
    const int nameCol = h.col({"categoryname", "category", "name", "title"}, 1);
    const int imageCol = h.col({"image", "imagepath", "categoryimage"}, 2);
    for (size_t r = 1; r < categorySheet->rows.size(); ++r) {
      const QString name = collapsedBlanks(rowText(*categorySheet, r, nameCol));
      try {
        if (name.isEmpty()) {
          ++counts.catSkipped;
          continue;
        }
        const QString key = normaliseName(name);
        if (lookup.contains(key)) {
          ++counts.catSkipped;
          continue;
        }
        store::Record doc = store::Record::object();
        doc["name"] = store::toStd(name);
        doc["image"] = store::toStd(keptImagePath(rowText(*categorySheet, r, imageCol), imagesFolder));
        auto added = store::ProductCategory::addChecked(doc);
        throwIfFailed(added.failed, added.error, added.problem);
        auto again = store::ProductCategory::getAllChecked();
        throwIfFailed(again.failed, again.error, again.problem);
        QString id;
        for (const store::Record& c : again.value) {
          const QString candidate = store::text(c, "id");
          if (!candidate.isEmpty() && normaliseName(store::text(c, "name")) == key) {
            id = candidate;
            break;
          }
        }
        if (id.isEmpty())
          throw std::runtime_error((QStringLiteral("Category \"") + name +
                                    QStringLiteral("\" was not saved in the local database"))
                                       .toStdString());
        lookup.insert(key, id);
        ++counts.created;
      } catch (const std::exception& e) {
        ++counts.failed;
        qWarning().noquote() << QStringLiteral("Combined category import row %1 failed: ").arg(r + 1) +
                                    QString::fromUtf8(e.what());
      }
    }
  }

  // Variants: a fault here ends the import before any product is added.
  QHash<QString, store::RecordList> variants;
  if (variantSheet && !variantSheet->rows.empty()) {
    const Headers h = headersOf(variantSheet->rows.front());
    const auto itemCol = h.column({"itemname", "productname"});
    const auto nameCol = h.column({"variantname"});
    const auto priceCol = h.column({"variantprice"});
    if (!itemCol || !nameCol || !priceCol)
      throw ImportError(core::FailureKind::BadInput,
                        QStringLiteral("Variants sheet requires: item name, variant name, variant price"));
    for (size_t r = 1; r < variantSheet->rows.size(); ++r) {
      const QString item = rowText(*variantSheet, r, *itemCol);
      const QString name = rowText(*variantSheet, r, *nameCol);
      const QString priceText = rowText(*variantSheet, r, *priceCol);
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
      if (same != group.end())
        *same = std::move(variant);
      else
        group.push_back(std::move(variant));
    }
  }

  // Items.
  if (itemSheet && !itemSheet->rows.empty()) {
    const Headers h = headersOf(itemSheet->rows.front());
    const bool retailLayout = h.names.contains(QStringLiteral("retailprice"));
    const int nameCol = h.col({"productname", "itemname", "dishname", "name"}, 1);
    const int categoryCol = h.col({"categoryname", "category", "productcategory"}, 2);
    const int descriptionCol = h.col({"description"}, 3);
    const int hsnCol = h.col({"hsncode", "productcode"}, 4);
    const int barcodeCol = h.col({"barcode"}, 5);
    const int priceCol = h.col({"price"}, 6);
    const int retailCol = h.col({"retailprice", "dineinprice"}, 7);
    const int wholesaleCol = h.col({"wholesaleprice", "deliveryprice"}, 8);
    const int purchaseCol = h.col({"purchaseprice", "takeawayprice"}, 9);
    const int retailDiscountCol = h.col({"retaildiscount", "dineindiscount"}, 10);
    const int wholesaleDiscountCol = h.col({"wholesalediscount", "deliverydiscount"}, 11);
    const int purchaseDiscountCol = h.col({"purchasediscount", "takeawaydiscount"}, 12);
    const int taxTypeCol = h.col({"taxtype"}, 13);
    const int taxCol = h.col({"tax"}, 14);
    const int asCol = h.col({"as", "productas"}, retailLayout ? 15 : 16);
    const int secondNameCol = h.col({"secondname"}, retailLayout ? 16 : 17);
    const int secondLanguageCol = h.col({"secondnamelanguage"}, retailLayout ? 17 : 18);
    const int translationsCol = h.col({"translationsjson"}, retailLayout ? 18 : 19);
    const int imageCol = h.col({"image", "imagepath"}, retailLayout ? 19 : 21);

    QSet<QString> names, barcodes;
    {
      auto all = store::Product::getAllChecked();
      throwIfFailed(all.failed, all.error, all.problem);
      for (const store::Record& p : all.value) {
        names.insert(normaliseName(store::text(p, "name")));
        if (const QString b = store::text(p, "barcode").trimmed(); !b.isEmpty()) barcodes.insert(b);
      }
    }
    for (size_t r = 1; r < itemSheet->rows.size(); ++r) {
      const auto at = [&](int column) { return rowText(*itemSheet, r, column); };
      const QString name = at(nameCol);
      if (name.isEmpty()) {
        ++counts.itemSkipped;
        continue;
      }
      const auto category = lookup.constFind(normaliseName(at(categoryCol)));
      if (category == lookup.constEnd()) {
        ++counts.missing;
        continue;
      }
      const QString key = normaliseName(name);
      const QString barcode = at(barcodeCol);
      if (names.contains(key) || (!barcode.isEmpty() && barcodes.contains(barcode))) {
        ++counts.itemSkipped;
        continue;
      }
      try {
        const std::optional<double> base = cellNumber(at(priceCol));
        if (!base)
          throw std::runtime_error((QStringLiteral("Invalid item price for \"") + name + u'"').toStdString());
        const auto number = [&](int column, double fallback) {
          return cellNumber(at(column)).value_or(fallback);
        };
        const double retail = number(retailCol, *base);
        const double wholesale = number(wholesaleCol, *base);
        const double purchase = number(purchaseCol, *base);
        store::Record translations = store::Record::object();
        if (const QString t = at(translationsCol); !t.isEmpty()) {
          const store::Record decoded = core::parseJsonOrDiscarded<store::Record>(t.toStdString());
          if (!decoded.is_discarded() && decoded.is_object()) translations = decoded;
        }
        const QString taxType = at(taxTypeCol);
        const QString as = at(asCol);
        store::Record doc = store::Record::object();
        doc["name"] = store::toStd(name);
        doc["category"] = store::toStd(*category);
        doc["description"] = store::toStd(at(descriptionCol));
        doc["hsnCode"] = store::toStd(at(hsnCol));
        doc["barcode"] = store::toStd(barcode);
        doc["price"] = retail;
        doc["retailPrice"] = retail;
        doc["wholesalePrice"] = wholesale;
        doc["purchasePrice"] = purchase;
        doc["dineInPrice"] = retail;
        doc["deliveryPrice"] = wholesale;
        doc["takeawayPrice"] = purchase;
        doc["dineInDiscount"] = number(retailDiscountCol, 0);
        doc["deliveryDiscount"] = number(wholesaleDiscountCol, 0);
        doc["takeawayDiscount"] = number(purchaseDiscountCol, 0);
        doc["taxType"] = taxType.isEmpty() ? std::string("inclusive") : store::toStd(taxType);
        doc["tax"] = number(taxCol, 0);
        doc["kitchenName"] = "";
        doc["as"] = as.isEmpty() ? std::string("dish") : store::toStd(as);
        doc["secondName"] = store::toStd(at(secondNameCol));
        doc["secondNameLanguage"] = store::toStd(at(secondLanguageCol));
        doc["translations"] = translations;
        doc["variants"] =
            variants.contains(key) ? store::Record(variants.value(key)) : store::Record::array();
        doc["image"] = store::toStd(keptImagePath(at(imageCol), imagesFolder));
        auto added = store::Product::addChecked(doc);
        throwIfFailed(added.failed, added.error, added.problem);
        if (!added.value) throw std::runtime_error("Product.add returned null");
        names.insert(key);
        if (!barcode.isEmpty()) barcodes.insert(barcode);
        ++counts.items;
      } catch (const std::exception& e) {
        ++counts.failed;
        qWarning().noquote() << QStringLiteral("Combined item import row %1 failed: ").arg(r + 1) +
                                    QString::fromUtf8(e.what());
      }
    }
  }
  return counts;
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

}  // namespace catalog
