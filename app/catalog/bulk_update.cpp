/*
 * Checks and carries out edits on several catalog products at once, with the one-item edit and the
 * category and search helpers beside them. checkBulk() turns the form's input into a record of
 * keys or a message; applyBulk() patches each id with such a record and counts the results, which
 * bulkSummary() puts into words. The one-item path builds its keys in oneItemKeys() and, unlike
 * the bulk path, throws when the write fails.
 */
#include <app/catalog/bulk_update.h>

#include <app/catalog/product_record.h>
#include <app/store/catalog_models.h>

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace catalog {

namespace {

// Surrounding spaces are ignored; infinity and NaN count as no number, so the range checks of the
// callers see finite values.
std::optional<double> number(const QString& text) {
  const std::optional<double> v = parseDecimal(text.trimmed());
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

// The first failed check decides the message. Keys are filled only after the last check, so a
// refusal never carries half a change.
BulkCheck checkBulk(int selectedCount, const BulkChange& c) {
  BulkCheck out;
  auto refuse = [&](const char* message) {
    out.message = QString::fromUtf8(message);
    out.keys = store::Record::object();
    return out;
  };
  if (selectedCount <= 0) return refuse(bulk_text::selectOne);
  if (!c.applyName && !c.applyPrice && !c.applyTax && !c.moveCategory) return refuse(bulk_text::chooseField);
  if (c.applyTax) {
    const std::optional<double> vat = number(c.newVat);
    // Both ends are allowed: 0 and 100 pass.
    if (!vat || *vat < 0 || *vat > 100) return refuse(bulk_text::badVat);
    out.vat = vat;
  }
  if (c.applyName && c.newName.trimmed().isEmpty()) return refuse(bulk_text::needName);
  std::optional<double> price;
  if (c.applyPrice) {
    price = number(c.newPrice);
    if (!price || *price < 0) return refuse(bulk_text::badPrice);
  }
  if (c.moveCategory && (!c.targetCategory || c.targetCategory->isEmpty()))
    return refuse(bulk_text::selectCategory);
  if (c.applyName) out.keys["name"] = store::toStd(c.newName.trimmed());
  // One price goes into three keys: "12.5" sets them all to 12.5.
  if (price) {
    out.keys["price"] = *price;
    out.keys["dineInPrice"] = *price;
    out.keys["retailPrice"] = *price;
  }
  if (c.moveCategory) out.keys["category"] = store::toStd(*c.targetCategory);
  if (out.vat) out.keys["tax"] = *out.vat;
  return out;
}

QString shortDecimal(double value) {
  // The shortest text that reads back as the same number.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  QString text = QString::fromLatin1(buffer, int(end - buffer));
  // A whole number gets a decimal part, so 5 becomes "5.0"; 12.5 and exponent forms such as
  // "1e+30" stay as they are.
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
    text += QStringLiteral(".0");
  return text;
}

QString confirmationText(int selectedCount, std::optional<double> vat) {
  QString text = QStringLiteral("Update %1 selected item(s)?").arg(selectedCount);
  if (vat) text += QStringLiteral("\nVAT rate: ") + shortDecimal(*vat) + QStringLiteral("%");
  return text;
}

// A failed id doesn't stop the rest, and products already written stay written.
BulkOutcome applyBulk(const QStringList& ids, const store::Record& keys) {
  BulkOutcome out;
  for (const QString& id : ids) {
    const auto written = store::Product::patchChecked(id, keys);
    // A write that reports no failure but returns no value still counts as failed.
    if (!written.failed && written.value)
      ++out.updated;
    else
      ++out.failed;
  }
  return out;
}

QString bulkSummary(const BulkOutcome& o) {
  QString text = QStringLiteral("Updated %1 item(s)").arg(o.updated);
  // With 3 updated and 1 failed: "Updated 3 item(s); failed: 1."
  if (o.failed > 0) text += QStringLiteral("; failed: %1").arg(o.failed);
  return text + QStringLiteral(".");
}

// All or nothing: one bad field gives no record at all.
std::optional<store::Record> oneItemKeys(const QString& name, const QString& price, const QString& category) {
  const QString n = name.trimmed();
  const std::optional<double> p = number(price);
  if (n.isEmpty() || !p || *p < 0 || category.isEmpty()) return std::nullopt;
  store::Record keys = store::Record::object();
  keys["name"] = store::toStd(n);
  keys["price"] = *p;
  keys["dineInPrice"] = *p;
  keys["retailPrice"] = *p;
  keys["category"] = store::toStd(category);
  return keys;
}

// False means that the write didn't fail but returned no value.
bool saveOneItem(const QString& id, const store::Record& keys) {
  const auto written = store::Product::patchChecked(id, keys);
  if (written.failed) throw store::DatabaseError(written.error.toStdString(), written.problem);
  return written.value.has_value();
}

std::vector<CategoryChoice> categoryChoices(const store::RecordList& categories) {
  std::vector<CategoryChoice> out;
  QSet<QString> seen;
  for (const store::Record& c : categories) {
    QString name = store::text(c, "name");
    // The fallback is for a null or missing name; an empty one stays empty and is skipped below.
    if (store::isNullOrMissing(c, "name")) name = store::text(c, "category");
    const QString id = store::text(c, "id");
    // The first entry of a name wins. Case matters here, so "Tea" and "tea" both stay.
    if (id.isEmpty() || name.trimmed().isEmpty() || seen.contains(name)) continue;
    seen.insert(name);
    out.push_back({name, id});
  }
  // Names equal but for case keep their input order.
  std::stable_sort(out.begin(), out.end(), [](const CategoryChoice& a, const CategoryChoice& b) {
    return a.name.toLower() < b.name.toLower();
  });
  return out;
}

std::optional<CategoryChoice> choiceFor(const std::vector<CategoryChoice>& choices, const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  // All ids are tried before any name, so a value that is one category's id and another's name
  // picks the id.
  for (const CategoryChoice& c : choices)
    if (c.id == value) return c;
  for (const CategoryChoice& c : choices)
    if (c.name == value) return c;
  return std::nullopt;
}

QString startingPrice(const store::Record& product) {
  if (!store::isNullOrMissing(product, "price")) return store::text(product, "price");
  if (!store::isNullOrMissing(product, "dineInPrice")) return store::text(product, "dineInPrice");
  return QStringLiteral("0");
}

// A blank search lets every product through to the category test.
bool visibleIn(const store::Record& product, const QString& search,
               const std::optional<CategoryChoice>& filter) {
  const QString query = search.trimmed().toLower();
  if (!query.isEmpty() && !store::text(product, "name").toLower().contains(query) &&
      !store::text(product, "barcode").toLower().contains(query))
    return false;
  if (!filter) return true;
  const QString category = store::text(product, "category");
  // A product's category may hold either the id or the name, so both are compared.
  return category == filter->id || category == filter->name;
}

}  // namespace catalog
