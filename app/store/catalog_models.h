#pragma once
// Catalogue tables: products, their categories, production documents,
// kitchens and the stock journal.

#include <app/store/document_model.h>

namespace store {

class Product : public DocumentModel<Product> {
 public:
  ORBAY_DOCUMENT_TABLE(Product, "products");
  // The barcode numbers' trigger releases the number of the row an INSERT
  // would replace before the row's checks run (barcode_numbers.cpp).
  static constexpr bool triggersBeforeInsert = true;
  // Scanned and typed lookups: unit and box barcodes and names whatever
  // their case and blanks; the selling layouts' category filter.
  static constexpr detail::IndexedKey indexes[] = {{"barcode", KeyForm::Folded},
                                                   {"name", KeyForm::Folded},
                                                   {"category", KeyForm::Value},
                                                   {"boxBarcode", KeyForm::Folded}};
  using DocumentModel::getAll;
  using DocumentModel::getAllChecked;
  // Documents whose `category` (when given) and `as` (when productAs is
  // given) equal the texts exactly; without either, every document.
  static StoreResult<RecordList> getAllChecked(const std::optional<QString>& category,
                                               const std::optional<QString>& productAs = {});
  static RecordList getAll(const std::optional<QString>& category,
                           const std::optional<QString>& productAs = {}) {
    return getAllChecked(category, productAs).value;
  }
};

struct ProductCategory : DocumentModel<ProductCategory> {
  ORBAY_DOCUMENT_TABLE(ProductCategory, "product_categories");
  // The forms' test that a name is not taken, whatever its case and blanks.
  static constexpr detail::IndexedKey indexes[] = {{"name", KeyForm::Folded}};
};

// Only getAll and update: nothing adds production documents.
class Production : private DocumentModel<Production> {
 public:
  ORBAY_DOCUMENT_TABLE(Production, "productions");
  using DocumentModel::ensureTable;
  using DocumentModel::getAll;
  using DocumentModel::getAllChecked;
  using DocumentModel::update;
  using DocumentModel::updateChecked;
};

struct Kitchen : DocumentModel<Kitchen> {
  ORBAY_DOCUMENT_TABLE(Kitchen, "kitchens");
};

// The stock journal: one row per change of a product's stock.
struct Invstock : DocumentModel<Invstock> {
  ORBAY_DOCUMENT_TABLE(Invstock, "invstocks");
  // A journal row in its key order (id, itemId, itemName, addQty, minusQty,
  // narration, date); `add` draws its id. `date` is local ISO-8601 text
  // without zone; an empty itemName becomes "Unknown Item".
  static Record makeRow(const QString& itemId, const QString& itemName, double addQty, double minusQty,
                        const QString& narration, const QString& date);
  static QString saleNarration(const QString& billNo);         // "Sale / Order Placed (Bill No: x)"
  static QString saleUpdatedNarration(const QString& billNo);  // "Order Updated (Bill No: x)"
  // "Order Deleted (Bill No: x)"; an empty bill number reads "Unknown".
  static QString saleDeletedNarration(const QString& billNo);
  // "Manual Stock Increase: reason"; an empty reason reads "Inventory Management".
  static QString manualNarration(bool increase, const QString& reason);
  static QString purchaseNarration(const QString& billNo);             // "Purchase Bill No: x"
  static QString purchaseDeletedNarration(const QString& purchaseId);  // "Purchase Bill Deleted (Bill No: x)"
};

}  // namespace store
