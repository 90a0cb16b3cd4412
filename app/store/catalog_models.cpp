/*
 * Builds stock journal rows with their narration texts, and narrows the product list by exact
 * field matches. The row and narration functions only format their arguments; storing the row is
 * left to the caller. The product filter loads the whole table first and compares in memory, so a
 * filtered call reads as much as an unfiltered one.
 */
#include <app/store/catalog_models.h>

#include <QDebug>

namespace store {

Record Invstock::makeRow(const QString& itemId, const QString& itemName, double addQty, double minusQty,
                         const QString& narration, const QString& date) {
  Record row = Record::object();
  row["itemId"] = itemId.toStdString();
  row["itemName"] = (itemName.isEmpty() ? QStringLiteral("Unknown Item") : itemName).toStdString();
  row["addQty"] = addQty;
  row["minusQty"] = minusQty;
  row["narration"] = narration.toStdString();
  row["date"] = date.toStdString();
  return row;
}

QString Invstock::saleNarration(const QString& billNo) {
  return "Sale / Order Placed (Bill No: " + billNo + ")";
}
QString Invstock::saleUpdatedNarration(const QString& billNo) {
  return "Order Updated (Bill No: " + billNo + ")";
}
QString Invstock::saleDeletedNarration(const QString& billNo) {
  return "Order Deleted (Bill No: " + (billNo.isEmpty() ? QStringLiteral("Unknown") : billNo) + ")";
}
QString Invstock::manualNarration(bool increase, const QString& reason) {
  return QStringLiteral("Manual Stock ") + (increase ? "Increase" : "Decrease") + ": " +
         (reason.isEmpty() ? QStringLiteral("Inventory Management") : reason);
}
QString Invstock::purchaseNarration(const QString& billNo) { return "Purchase Bill No: " + billNo; }
QString Invstock::purchaseDeletedNarration(const QString& purchaseId) {
  return "Purchase Bill Deleted (Bill No: " + purchaseId + ")";
}

StoreResult<RecordList> Product::getAllChecked(const std::optional<QString>& category,
                                               const std::optional<QString>& productAs) {
  // With no arguments this picks the base class's load, not this overload, whose category has no
  // default.
  StoreResult<RecordList> all = getAllChecked();
  if (all.failed || (!category && !productAs)) return all;
  // A missing or non-string field never matches, not even an empty wanted text; is_string goes
  // first because get_ref throws on other types.
  auto equals = [](const Record& doc, const char* key, const QString& wanted) {
    const Record* v = find(doc, key);
    return v && v->is_string() && v->get_ref<const std::string&>() == wanted.toStdString();
  };
  RecordList kept;
  for (Record& doc : all.value) {
    if (category && !equals(doc, "category", *category)) continue;
    if (productAs && !equals(doc, "as", *productAs)) continue;
    kept.push_back(std::move(doc));
  }
  // Only the list is replaced; the rest of the result stays as loaded.
  all.value = std::move(kept);
  return all;
}

}  // namespace store
