#include <app/catalog/product_record.h>

#include <app/catalog/order_scan.h>
#include <app/store/barcode_numbers.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace catalog {

namespace t = product_text;
using store::Record;

namespace {

QString folded(const QString& s) { return s.trimmed().toLower(); }
QString foldedKey(const Record& r, const char* key) { return folded(store::text(r, key)); }

double numberOr0(const QString& text) { return parseDecimal(text).value_or(0); }

Record textOrNull(const std::optional<QString>& v) { return v ? Record(v->toStdString()) : Record(nullptr); }

// Box selling of a save: the box rule's checks, and what it writes.
struct Box {
  int units = 1;
  double price = 0;
  QString barcode;
};
std::optional<Box> boxOf(const ProductForm& form, const QString& unitBarcode) {
  Box box;
  box.price = numberOr0(form.boxPrice);
  box.barcode = form.boxBarcode.trimmed();
  const QString unitsText =
      form.purchaseUnit == QStringLiteral("Box") ? form.unitsPerPurchaseUnit : form.piecesPerSellingBox;
  const std::optional<double> units = parseDecimal(unitsText);
  if (!std::isfinite(box.price) || box.price < 0) return std::nullopt;
  const bool selling = !box.barcode.isEmpty() || box.price > 0;
  if (selling) {
    if (!units || *units <= 1 || std::floor(*units) != *units || box.price <= 0) return std::nullopt;
    box.units = int(*units);
  }
  if (!box.barcode.isEmpty() && box.barcode.toLower() == unitBarcode.toLower()) return std::nullopt;
  return box;
}

bool unitsPerPackValid(const ProductForm& form) {
  const std::optional<double> n = parseDecimal(form.unitsPerPurchaseUnit);
  if (!n || *n <= 0) return false;
  static const QStringList packs{QStringLiteral("Box"), QStringLiteral("Carton"), QStringLiteral("Packet")};
  return !(packs.contains(form.purchaseUnit) && *n < 1);
}

// The products holding `value` (lower case) as unit or box barcode, by the
// two indexes, without `self`.
bool barcodeTaken(const QString& value, const QString& self) {
  if (value.isEmpty()) return false;
  for (const char* key : {"barcode", "boxBarcode"}) {
    const store::RecordList found = orThrow(store::Product::findByChecked(key, value.toStdString()));
    for (const Record& p : found) {
      if (!self.isEmpty() && store::text(p, "id") == self) continue;
      // The index folds ASCII letters only; the rule's own test decides.
      if (foldedKey(p, "barcode") == value || foldedKey(p, "boxBarcode") == value) return true;
    }
  }
  return false;
}

bool conflicts(const QString& unitBarcode, const QString& boxBarcode, const QString& self) {
  return barcodeTaken(unitBarcode.toLower(), self) || barcodeTaken(boxBarcode.toLower(), self);
}

// Another product (by trimmed id) named `name` ignoring case.
bool nameTaken(const QString& name, const QString& self) {
  const store::RecordList found = orThrow(store::Product::findByChecked("name", folded(name).toStdString()));
  for (const Record& p : found)
    if ((self.isEmpty() || store::text(p, "id").trimmed() != self) && foldedKey(p, "name") == folded(name))
      return true;
  return false;
}
// Another product whose trimmed unit barcode is exactly `barcode`.
bool exactBarcodeTaken(const QString& barcode, const QString& self) {
  const store::RecordList found = orThrow(store::Product::findByChecked("barcode", barcode.toStdString()));
  for (const Record& p : found)
    if ((self.isEmpty() || store::text(p, "id").trimmed() != self) &&
        store::text(p, "barcode").trimmed() == barcode)
      return true;
  return false;
}

Record variantsOf(const QList<VariantRow>& rows) {
  Record out = Record::array();
  for (const VariantRow& v : rows) {
    if (v.name.trimmed().isEmpty() || v.dineInPrice.trimmed().isEmpty()) continue;
    Record r = Record::object();
    r["name"] = v.name.trimmed().toStdString();
    r["dineInPrice"] = numberOr0(v.dineInPrice);
    r["dineInDiscount"] = numberOr0(v.dineInDiscount);
    r["deliveryPrice"] = numberOr0(v.deliveryPrice);
    r["deliveryDiscount"] = numberOr0(v.deliveryDiscount);
    r["takeawayPrice"] = numberOr0(v.takeawayPrice);
    r["takeawayDiscount"] = numberOr0(v.takeawayDiscount);
    r["price"] = numberOr0(v.dineInPrice);
    out.push_back(std::move(r));
  }
  return out;
}

// The keys both saves write, from `barcode` on, in the record's order.
void writeCommonKeys(Record& r, const ProductForm& form, const QString& barcode, const Box& box) {
  const double retail = numberOr0(form.retailPrice), wholesale = numberOr0(form.wholesalePrice),
               purchase = numberOr0(form.purchasePrice);
  r["barcode"] = barcode.toStdString();
  r["boxBarcode"] = box.barcode.toStdString();
  r["boxUnits"] = box.units;
  r["boxRetailPrice"] = box.price;
  r["price"] = retail;
  r["retailPrice"] = retail;
  r["wholesalePrice"] = wholesale;
  r["purchasePrice"] = purchase;
  r["purchaseUnit"] = form.purchaseUnit.toStdString();
  r["unitsPerPurchaseUnit"] = numberOr0(form.unitsPerPurchaseUnit);
  r["dineInPrice"] = retail;
  r["deliveryPrice"] = wholesale;
  r["takeawayPrice"] = purchase;
  r["dineInDiscount"] = numberOr0(form.retailDiscount);
  r["deliveryDiscount"] = numberOr0(form.wholesaleDiscount);
  r["takeawayDiscount"] = numberOr0(form.purchaseDiscount);
}

std::optional<QString> requiredDiscounts(const ProductForm& form) {
  if (form.retailDiscount.trimmed().isEmpty()) return QString::fromUtf8(t::retailDiscountRequired);
  if (form.wholesaleDiscount.trimmed().isEmpty()) return QString::fromUtf8(t::wholesaleDiscountRequired);
  if (form.purchaseDiscount.trimmed().isEmpty()) return QString::fromUtf8(t::purchaseDiscountRequired);
  return std::nullopt;
}

// The text of a stored value, or `fallback` when the key is missing or null.
QString textOr(const Record& r, const char* key, const QString& fallback) {
  return store::isNullOrMissing(r, key) ? fallback : store::text(r, key);
}
std::optional<QString> optionalText(const Record& r, const char* key) {
  if (store::isNullOrMissing(r, key)) return std::nullopt;
  return store::text(r, key);
}
QString wholeText(double v) { return QString::number(static_cast<long long>(v)); }

}  // namespace

const QStringList& purchaseUnits() {
  static const QStringList units{"Unit",  "Piece", "Box",  "Carton", "Packet",
                                 "Dozen", "KG",    "Gram", "Litre",  "ML"};
  return units;
}

std::optional<double> parseDecimal(const QString& text) { return store::parseNumber(text.toStdString()); }

ProductForm formFromRecord(const Record& r) {
  ProductForm f;
  f.name = store::text(r, "name");
  auto firstOf = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys)
      if (!store::isNullOrMissing(r, k)) return store::text(r, k);
    return QStringLiteral("0.0");
  };
  f.retailPrice = firstOf({"retailPrice", "dineInPrice", "price"});
  f.wholesalePrice = firstOf({"wholesalePrice", "deliveryPrice", "price"});
  f.purchasePrice = firstOf({"purchasePrice", "takeawayPrice", "price"});
  f.retailDiscount = textOr(r, "dineInDiscount", QStringLiteral("0.0"));
  f.wholesaleDiscount = textOr(r, "deliveryDiscount", QStringLiteral("0.0"));
  f.purchaseDiscount = textOr(r, "takeawayDiscount", QStringLiteral("0.0"));
  f.tax = store::text(r, "tax");
  f.description = store::text(r, "description");
  f.hsnCode = store::text(r, "hsnCode");
  f.barcode = store::text(r, "barcode");
  f.boxBarcode = store::text(r, "boxBarcode");
  f.boxPrice = store::text(r, "boxRetailPrice");
  f.purchaseUnit = store::text(r, "purchaseUnit");
  if (f.purchaseUnit.isEmpty()) f.purchaseUnit = QStringLiteral("Unit");
  f.unitsPerPurchaseUnit = textOr(r, "unitsPerPurchaseUnit", QStringLiteral("1"));
  const store::Record* units = store::find(r, "boxUnits");
  const std::optional<double> boxUnits = units ? store::numberOf(*units) : std::nullopt;
  if (boxUnits && std::isfinite(*boxUnits) && *boxUnits > 1) {
    f.piecesPerSellingBox = wholeText(*boxUnits);
    if (f.purchaseUnit == QStringLiteral("Box")) f.unitsPerPurchaseUnit = wholeText(*boxUnits);
  } else {
    f.piecesPerSellingBox = QStringLiteral("1");
  }
  const QString category = store::text(r, "category");
  f.category = category;
  f.image = optionalText(r, "image");
  f.foodType = optionalText(r, "foodType");
  f.taxType = optionalText(r, "taxType");
  const store::Record* variants = store::find(r, "variants");
  if (variants && variants->is_array()) {
    for (const Record& v : *variants) {
      VariantRow row;
      row.oldName = row.name = store::text(v, "name");
      row.dineInPrice =
          store::isNullOrMissing(v, "dineInPrice") ? store::text(v, "price") : store::text(v, "dineInPrice");
      row.dineInDiscount = textOr(v, "dineInDiscount", QStringLiteral("0"));
      row.deliveryPrice = store::text(v, "deliveryPrice");
      row.deliveryDiscount = textOr(v, "deliveryDiscount", QStringLiteral("0"));
      row.takeawayPrice = store::text(v, "takeawayPrice");
      row.takeawayDiscount = textOr(v, "takeawayDiscount", QStringLiteral("0"));
      f.variants.append(row);
    }
  }
  return f;
}

QString nextAvailableBarcode() {
  const std::optional<int> free = store::smallestFreeBarcodeNumber();
  if (!free) throw std::runtime_error(t::rangeExhausted);
  return QString::number(*free);
}

Record newProductRecord(const ProductForm& form, const QString& barcode) {
  const std::optional<Box> box = boxOf(form, barcode);
  Record r = Record::object();
  r["name"] = form.name.trimmed().toStdString();
  r["secondName"] = "";
  r["translations"] = Record::object();
  r["category"] = form.category.toStdString();
  r["description"] = form.description.toStdString();
  r["hsnCode"] = form.hsnCode.trimmed().toStdString();
  writeCommonKeys(r, form, barcode, box.value_or(Box{}));
  r["foodType"] = form.foodType.value_or(QStringLiteral("veg")).toStdString();
  r["taxType"] = form.taxType.value_or(QStringLiteral("inclusive")).toStdString();
  r["tax"] = numberOr0(form.tax);
  r["image"] = textOrNull(form.image);
  r["kitchenName"] = "";
  r["variants"] = variantsOf(form.variants);
  r["as"] = "dish";
  return r;
}

CreateOutcome createProduct(const ProductForm& form) {
  CreateOutcome out;
  auto stop = [&](const char* message) {
    out.message = QString::fromUtf8(message);
    return out;
  };
  if (form.name.trimmed().isEmpty()) return stop(t::nameRequired);
  if (form.retailPrice.trimmed().isEmpty()) return stop(t::retailPriceRequired);
  if (auto m = requiredDiscounts(form)) {
    out.message = m;
    return out;
  }
  if (form.category.trimmed().isEmpty()) return stop(t::selectCategory);

  store::Transaction tx;
  QString barcode = form.barcode.trimmed();
  if (barcode.isEmpty()) {
    try {
      barcode = nextAvailableBarcode();
    } catch (const store::DatabaseError&) {
      throw;
    } catch (const std::runtime_error&) {
      // Every number is taken: the product is stored without one.
    }
  }
  if (!boxOf(form, barcode)) return stop(t::boxRule);
  if (conflicts(barcode, form.boxBarcode.trimmed(), {})) return stop(t::barcodeTaken);
  try {
    if (nameTaken(form.name, {})) return stop(t::nameExists);
    if (!barcode.isEmpty() && exactBarcodeTaken(barcode, {})) return stop(t::barcodeExistsOnCreate);
  } catch (const std::exception&) {
    return stop(t::duplicateCheckFailed);
  }
  if (!unitsPerPackValid(form)) return stop(t::unitsPerPack);

  Record record = newProductRecord(form, barcode);
  const std::optional<QString> id = orThrow(store::Product::addChecked(record));
  if (!id) return stop(t::createFailed);
  tx.commit();
  out.id = id;
  out.record = std::move(record);
  out.message = QString::fromUtf8(t::created);
  return out;
}

Record updateKeys(const QString& productId, const ProductForm& form) {
  const QString barcode = form.barcode.trimmed();
  Record r = Record::object();
  r["id"] = productId.toStdString();
  r["name"] = form.name.trimmed().toStdString();
  r["category"] = form.category.toStdString();
  r["description"] = form.description.toStdString();
  r["hsnCode"] = form.hsnCode.trimmed().toStdString();
  writeCommonKeys(r, form, barcode, boxOf(form, barcode).value_or(Box{}));
  r["foodType"] = textOrNull(form.foodType);
  r["taxType"] = textOrNull(form.taxType);
  r["tax"] = numberOr0(form.tax);
  r["image"] = textOrNull(form.image);
  r["kitchenName"] = "";
  r["variants"] = variantsOf(form.variants);
  r["as"] = "dish";
  return r;
}

bool renameCartLines(Record& cart, const QString& productId, const QString& newName) {
  if (!cart.is_object() || productId.isEmpty()) return false;
  const QString prefix = productId + QLatin1Char('_');
  bool changed = false;
  for (auto it = cart.begin(); it != cart.end(); ++it) {
    Record& line = it.value();
    if (!line.is_object()) continue;
    const QString key = QString::fromStdString(it.key());
    const bool prefixed = key.startsWith(prefix);
    if (key != productId && !prefixed && store::text(line, "baseProductId") != productId) continue;
    QString name = newName;
    if (store::isTrue(line, "isVariant")) {
      const QString variant = prefixed ? key.mid(prefix.size()) : key;
      name = newName + " (" + variant + ")";
    } else if (prefixed) {
      const QString rest = key.mid(prefix.size());
      if (rest == QStringLiteral("retail_box"))
        name = newName + QStringLiteral(" (Box)");
      else if (!rest.startsWith(QStringLiteral("scale_")))
        name = newName + " (" + rest + ")";  // an older variant line without its mark
    }
    if (store::text(line, "name") != name) {
      line["name"] = name.toStdString();
      changed = true;
    }
  }
  return changed;
}

namespace {

// Productions that name the product take its new name (on every update).
void renameInProductions(const QString& productId, const QString& oldName, const QString& newName) {
  const store::RecordList all = orThrow(store::Production::getAllChecked());
  for (Record p : all) {
    bool changed = false;
    const bool byName = !oldName.isEmpty();
    if (store::text(p, "productId") == productId || (byName && store::text(p, "productName") == oldName)) {
      p["productName"] = newName.toStdString();
      changed = true;
    }
    if (Record* ingredients = p.contains("ingredients") ? &p["ingredients"] : nullptr;
        ingredients && ingredients->is_array()) {
      for (Record& i : *ingredients) {
        if (!i.is_object()) continue;
        if (store::text(i, "id") == productId || (byName && store::text(i, "name") == oldName)) {
          i["name"] = newName.toStdString();
          changed = true;
        }
      }
    }
    if (changed) orThrow(store::Production::updateChecked(p));
  }
}

}  // namespace

UpdateOutcome updateProduct(const QString& productId, const Record& loaded, const ProductForm& form) {
  UpdateOutcome out;
  auto stop = [&](const char* message) {
    out.message = QString::fromUtf8(message);
    return out;
  };
  if (!unitsPerPackValid(form)) return stop(t::unitsPerPack);
  if (form.name.trimmed().isEmpty()) return stop(t::nameRequired);
  if (form.retailPrice.trimmed().isEmpty()) return stop(t::retailPriceRequired);
  if (form.wholesalePrice.trimmed().isEmpty()) return stop(t::wholesalePriceRequired);
  if (form.purchasePrice.trimmed().isEmpty()) return stop(t::purchasePriceRequired);
  if (auto m = requiredDiscounts(form)) {
    out.message = m;
    return out;
  }
  if (form.category.trimmed().isEmpty()) return stop(t::selectCategory);
  const QString oldName = store::text(loaded, "name").trimmed();
  const QString oldBarcode = store::text(loaded, "barcode").trimmed();
  const QString newName = form.name.trimmed();
  const QString barcode = form.barcode.trimmed();
  if (!boxOf(form, barcode)) return stop(t::boxRule);

  store::Transaction tx;
  if (conflicts(barcode, form.boxBarcode.trimmed(), productId)) return stop(t::barcodeTaken);
  try {
    if (folded(newName) != folded(oldName) && nameTaken(newName, productId.trimmed()))
      return stop(t::nameExists);
    if (!barcode.isEmpty() && barcode != oldBarcode && exactBarcodeTaken(barcode, productId.trimmed()))
      return stop(t::barcodeExistsOnUpdate);
  } catch (const std::exception&) {
    return stop(t::duplicateCheckFailed);
  }

  renameInProductions(productId, oldName, newName);
  const bool renamed = !oldName.isEmpty() && folded(oldName) != folded(newName);
  if (renamed) {
    for (OrderCart& order : liveOrderCarts())
      if (renameCartLines(order.cart, productId, newName)) saveOrderCart(order.id, order.cart);
  }
  const auto written = orThrow(store::Product::patchChecked(productId, updateKeys(productId, form)));
  if (!written) return stop(t::updateFailed);  // gone meanwhile: nothing of the rename stays
  tx.commit();
  out.written = true;
  if (renamed) out.renamedTo = newName;
  return out;
}

std::optional<QString> productDeleteRefusal(const QString& productId, const Record& loaded) {
  for (const OrderCart& order : liveOrderCarts()) {
    if (order.cart.contains(productId.toStdString())) return QString::fromUtf8(t::inPastOrders);
    for (const auto& [key, line] : order.cart.items())
      if (line.is_object() && store::text(line, "baseProductId") == productId)
        return QString::fromUtf8(t::inPastOrders);
  }
  const QString name = store::text(loaded, "name");
  for (const Record& p : orThrow(store::Production::getAllChecked())) {
    if (store::text(p, "productId") == productId || store::text(p, "productName") == name)
      return QString::fromUtf8(t::inProductions);
    const store::Record* ingredients = store::find(p, "ingredients");
    if (!ingredients || !ingredients->is_array()) continue;
    for (const Record& i : *ingredients)
      if (i.is_object() && (store::text(i, "id") == productId || store::text(i, "name") == name))
        return QString::fromUtf8(t::inProductions);
  }
  return std::nullopt;
}

}  // namespace catalog
