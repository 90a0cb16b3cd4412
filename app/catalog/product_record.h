#pragma once
// The product record (table `products`) and the rules of the editor's two
// saves: required fields, number parsing, box selling, unit and box barcode
// uniqueness, name uniqueness, the next free unit barcode and the merge of an
// edit into the stored record; what a rename rewrites in productions, carts
// and stored orders, and the guard that keeps a product in use from being
// deleted.
//
// Everything here reads and writes the store on the calling thread: a screen
// runs it off the UI thread (ui::runInBackground) and applies the open-cart
// part of a rename (renameCartLines on store::Cart::cart()) back on the UI
// thread. The lookups go by key through the products' indexes (barcode, box
// barcode and name, folded); only the matching products are decoded. The
// tests and the write of a save are one transaction, so a product stored
// meanwhile by another writer is seen before anything is written. Store
// failures are raised (store::DatabaseError); messages are translation keys.

#include <app/store/record.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace catalog {

// The saves' messages.
namespace product_text {
inline constexpr const char* nameRequired = "* Product name required";
inline constexpr const char* retailPriceRequired = "* Retail Price required";
inline constexpr const char* wholesalePriceRequired = "* Wholesale Price required";
inline constexpr const char* purchasePriceRequired = "* Purchase Price required";
inline constexpr const char* retailDiscountRequired = "* Retail Discount required (enter 0 if none)";
inline constexpr const char* wholesaleDiscountRequired = "* Wholesale Discount required (enter 0 if none)";
inline constexpr const char* purchaseDiscountRequired = "* Purchase Discount required (enter 0 if none)";
inline constexpr const char* selectCategory = "* Select category";
inline constexpr const char* boxRule = "Check box quantity, price and distinct barcode.";
inline constexpr const char* barcodeTaken = "Barcode already assigned to another product or box.";
inline constexpr const char* nameExists = "* Dish name already exists!";
inline constexpr const char* barcodeExistsOnCreate =
    "* This Barcode already exists for another product/dish!";
inline constexpr const char* barcodeExistsOnUpdate =
    "* This Barcode is already assigned to another product/dish!";
inline constexpr const char* duplicateCheckFailed = "* Failed to verify duplicate name";
inline constexpr const char* unitsPerPack = "Enter a valid stock units per pack value.";
inline constexpr const char* createFailed = "Failed to create";
inline constexpr const char* created = "Successfully created";
inline constexpr const char* updateFailed = "Failed to update";
inline constexpr const char* updated = "Successfully updated";
inline constexpr const char* cannotGenerate = "Unable to generate barcode";
inline constexpr const char* rangeExhausted = "Barcode range exhausted";
inline constexpr const char* inPastOrders = "Can't delete! This item is found in past order records.";
inline constexpr const char* inProductions =
    "Can't delete! This item is linked to a Production / Recipe record.";
inline constexpr const char* deleted = "Deleted successfully";
inline constexpr const char* deleteFailed = "Failed to delete";
// A guard whose records could not be read refuses; @reason is the failure
// told in plain words.
inline constexpr const char* ordersUnreadable =
    "Can't delete! The order records could not be checked: @reason";
inline constexpr const char* productsUnreadable =
    "Can't delete! The product records could not be checked: @reason";
}  // namespace product_text

// The lowest and highest generated unit barcode.
inline constexpr int kFirstBarcode = 101;
inline constexpr int kLastBarcode = 100000;

// One variant row of the editor, as texts.
struct VariantRow {
  QString oldName, name;
  QString dineInPrice, dineInDiscount = QStringLiteral("0");
  QString deliveryPrice, deliveryDiscount = QStringLiteral("0");
  QString takeawayPrice, takeawayDiscount = QStringLiteral("0");
};

// What the editor's form holds, as typed.
struct ProductForm {
  QString name;
  QString retailPrice, wholesalePrice, purchasePrice;
  QString retailDiscount, wholesaleDiscount, purchaseDiscount;
  QString category;  // the chosen category's id; empty: none chosen
  QString description, hsnCode;
  QString barcode, boxBarcode, boxPrice;
  QString purchaseUnit = QStringLiteral("Unit");
  QString unitsPerPurchaseUnit = QStringLiteral("1");  // "Pieces per box" when the unit is "Box"
  QString piecesPerSellingBox = QStringLiteral("1");   // used when the unit is not "Box"
  QString tax;
  std::optional<QString> image;
  std::optional<QString> foodType;  // none: null on an edit, "veg" on a create
  std::optional<QString> taxType;   // none: null on an edit, "inclusive" on a create
  QList<VariantRow> variants;
};

// The purchase units offered, in order.
const QStringList& purchaseUnits();

// A form text as a number: a decimal with optional sign, point and exponent,
// blanks around allowed; none when it is not a finite number.
std::optional<double> parseDecimal(const QString& text);

// The form of a stored record (the edit screen's loading, with its
// fallbacks).
ProductForm formFromRecord(const store::Record& product);

// The smallest whole number from 101 to 100000 that no product has as its
// unit barcode (trimmed text), found through the barcode index without
// decoding a product. Throws
// std::runtime_error(rangeExhausted) when all are taken, and the store's
// failure.
QString nextAvailableBarcode();

struct CreateOutcome {
  std::optional<QString> message;  // the first failing check, or the result
  std::optional<QString> id;       // set when the product was stored
  store::Record record;            // what was stored
};
// The add screen's "Save": the checks in their order, then the new record
// (keys in the record's order, `id` last). An empty unit barcode takes the
// next free number.
CreateOutcome createProduct(const ProductForm& form);
// The record a create stores, without its id, from a form already checked.
store::Record newProductRecord(const ProductForm& form, const QString& barcode);

struct UpdateOutcome {
  std::optional<QString> message;  // the first failing check; none when written
  bool written = false;
  // The open cart's part of the rename, for the caller on the UI thread:
  // set when the name changed other than in letter case.
  std::optional<QString> renamedTo;
};
// The edit screen's "Update" of `productId`, loaded as `loaded` when the
// screen opened: the checks in their order, then in one transaction the
// productions, the stored orders' cart lines (when the name changed other
// than in letter case) and the product, patched with the editor's keys only,
// so `quantity`, `secondName`, `translations` and keys written meanwhile
// stay. Nothing is written when the product no longer exists.
UpdateOutcome updateProduct(const QString& productId, const store::Record& loaded, const ProductForm& form);

// The editor's keys of an update, in their order, merged over a stored
// record by patch.
store::Record updateKeys(const QString& productId, const ProductForm& form);

// Rewrites the lines of `cart` (line key -> line) that belong to the
// product: the line keyed by its id, lines whose baseProductId is its id,
// and lines keyed by its id and "_". Variant lines read "New (Large)", the
// box line "New (Box)", weighed lines and others "New". Answers whether a
// line changed.
bool renameCartLines(store::Record& cart, const QString& productId, const QString& newName);

// Whether a live order (no credit note, not cancelled) holds the product:
// a cart key equal to its id or a line whose baseProductId is its id; or a
// production names it (productId, productName, an ingredient's id or name).
// The message of the refusal, or none. Raises when a table cannot be read.
std::optional<QString> productDeleteRefusal(const QString& productId, const store::Record& loaded);

}  // namespace catalog
