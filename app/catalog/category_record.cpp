#include <app/catalog/category_record.h>

#include <app/catalog/order_scan.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>

#include <algorithm>

namespace catalog {

namespace ct = category_text;
using store::Record;

namespace {

QString foldedName(const QString& s) { return s.trimmed().toLower(); }

// Another category (by id in text form) with the name, trimmed and lower
// case; found by the folded name index.
bool categoryNameTaken(const QString& name, const std::optional<QString>& self) {
  const store::RecordList found =
      orThrow(store::ProductCategory::findByChecked("name", foldedName(name).toStdString()));
  for (const Record& c : found) {
    if (self && store::text(c, "id") == *self) continue;
    if (foldedName(store::text(c, "name")) == foldedName(name)) return true;
  }
  return false;
}

CategoryOutcome say(const char* message, bool done = false) {
  CategoryOutcome out;
  out.message = QString::fromUtf8(message);
  out.done = done;
  return out;
}

// Sets `key` of `r` to the new name when it reads the old one; answers
// whether it did.
bool renameKey(Record& r, const char* key, const QString& oldFolded, const QString& newName) {
  const Record* v = store::find(r, key);
  if (!v || v->is_null() || foldedName(store::toQString(store::textOf(*v))) != oldFolded) return false;
  r[key] = newName.toStdString();
  return true;
}

bool renameLine(Record& line, const QString& oldFolded, const QString& newName) {
  if (!line.is_object()) return false;
  const bool a = renameKey(line, "categoryName", oldFolded, newName);
  const bool b = renameKey(line, "category", oldFolded, newName);
  return a || b;
}

}  // namespace

bool renameCategoryInCart(Record& cart, const QString& oldName, const QString& newName) {
  if (!cart.is_object()) return false;
  const QString old = foldedName(oldName);
  bool changed = false;
  for (auto& [key, line] : cart.items()) changed = renameLine(line, old, newName) || changed;
  return changed;
}

CategoryOutcome createCategory(const QString& name, const std::optional<QString>& image) {
  if (name.trimmed().isEmpty()) return say(ct::nameRequired);
  store::Transaction tx;
  try {
    if (categoryNameTaken(name, std::nullopt)) return say(ct::nameExists);
  } catch (const std::exception&) {
    return say(ct::duplicateCheckFailed);
  }
  Record doc = Record::object();
  doc["image"] = image ? Record(image->toStdString()) : Record(nullptr);
  doc["name"] = name.trimmed().toStdString();
  const std::optional<QString> id = orThrow(store::ProductCategory::addChecked(doc));
  if (!id) return say(ct::createFailed);
  tx.commit();
  CategoryOutcome out = say(ct::created, true);
  out.id = id;
  return out;
}

CategoryOutcome updateCategory(const QString& categoryId, const std::optional<Record>& loaded,
                               const QString& name, const std::optional<QString>& image) {
  if (name.trimmed().isEmpty()) return say(ct::nameRequired);
  store::Transaction tx;
  try {
    if (categoryNameTaken(name, categoryId)) return say(ct::nameExists);
  } catch (const std::exception&) {
    return say(ct::duplicateCheckFailed);
  }
  const QString oldName = loaded ? store::text(*loaded, "name").trimmed() : QString();
  const QString newName = name.trimmed();
  const bool renamed = !oldName.isEmpty() && foldedName(oldName) != foldedName(newName);
  if (renamed) {
    const QString old = foldedName(oldName);
    // Only the two keys are read, and only they are written back.
    const store::RecordList products =
        orThrow(store::Product::selectKeysChecked({"id", "category", "categoryName"}));
    for (Record p : products) {
      const bool a = renameKey(p, "categoryName", old, newName);
      const bool b = renameKey(p, "category", old, newName);
      if (!a && !b) continue;
      Record keys = Record::object();
      if (a) keys["categoryName"] = p["categoryName"];
      if (b) keys["category"] = p["category"];
      orThrow(store::Product::patchChecked(store::text(p, "id"), keys));
    }
    for (OrderCart& order : liveOrderCarts())
      if (renameCategoryInCart(order.cart, oldName, newName)) saveOrderCart(order.id, order.cart);
  }
  Record doc = Record::object();
  doc["id"] = categoryId.toStdString();
  doc["image"] = image ? Record(image->toStdString()) : Record(nullptr);
  doc["name"] = newName.toStdString();
  if (!orThrow(store::ProductCategory::updateChecked(doc))) return say(ct::updateFailed);
  tx.commit();
  CategoryOutcome out = say(ct::updated, true);
  if (renamed) {
    out.renamedFrom = oldName;
    out.renamedTo = newName;
  }
  return out;
}

CategoryOutcome deleteCategory(const QString& categoryId) {
  const std::string id = categoryId.toStdString();
  auto usedByProduct = [&] {
    const store::RecordList found = orThrow(store::Product::findByChecked("category", id));
    return std::any_of(found.begin(), found.end(), [&](const Record& p) {
      const Record* c = store::find(p, "category");
      return c && c->is_string() && c->get_ref<const std::string&>() == id;
    });
  };
  if (usedByProduct()) return say(ct::usedByProducts);
  for (const OrderCart& order : liveOrderCarts())
    for (const auto& [key, line] : order.cart.items()) {
      const Record* c = line.is_object() ? store::find(line, "category") : nullptr;
      if (c && c->is_string() && c->get_ref<const std::string&>() == id) return say(ct::usedByOrders);
    }
  store::Transaction tx;
  if (usedByProduct()) return say(ct::takenMeanwhile);
  if (!orThrow(store::ProductCategory::removeChecked(categoryId))) return say(ct::deleteFailed);
  tx.commit();
  return say(ct::deleted, true);
}

store::RecordList sortedCategories(store::RecordList all) {
  std::stable_sort(all.begin(), all.end(), [](const Record& a, const Record& b) {
    return store::text(a, "name").toLower() < store::text(b, "name").toLower();
  });
  return all;
}

}  // namespace catalog
