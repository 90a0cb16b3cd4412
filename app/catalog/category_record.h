#pragma once
// The category record (table `product_categories`: id, name, image) and the
// rules of its two forms: the name test, the save, the rename of the
// category's name inside products and stored orders, and the guard that
// keeps a category in use from being deleted.
//
// Everything here reads and writes the store on the calling thread: a form
// runs it off the UI thread and applies the open-cart part of a rename
// (renameCategoryInCart on store::Cart::cart()) back on the UI thread.
// Store failures are raised; messages are translation keys.

#include <app/store/record.h>

#include <QString>

#include <optional>

namespace catalog {

namespace category_text {
inline constexpr const char* nameRequired = "* Category name required";
inline constexpr const char* nameExists = "* Category name already exists!";
inline constexpr const char* duplicateCheckFailed = "* Failed to verify duplicate name";
inline constexpr const char* createFailed = "Failed to create";
inline constexpr const char* created = "Successfully created";
inline constexpr const char* updateFailed = "Failed to update";
inline constexpr const char* updated = "Successfully updated";
inline constexpr const char* usedByProducts = "Can't delete! Category is in use in Inventory items.";
inline constexpr const char* usedByOrders = "Can't delete! Items from this category are in past Orders.";
inline constexpr const char* takenMeanwhile = "Can't delete! Category is in use in Kitchen Dishes.";
inline constexpr const char* deleted = "Deleted successfully";
inline constexpr const char* deleteFailed = "Failed to delete";
inline constexpr const char* loadFailed = "Failed to load categories: ";
}  // namespace category_text

struct CategoryOutcome {
  std::optional<QString> message;  // the first failing check, or the result
  bool done = false;               // stored, updated or deleted
  std::optional<QString> id;       // the new record's id
  // The open cart's part of a rename, for the caller on the UI thread.
  std::optional<QString> renamedFrom, renamedTo;
};

// The creation form's "Save": the name test, then {image, name} added.
CategoryOutcome createCategory(const QString& name, const std::optional<QString>& image);

// The editing form's "Update" of `categoryId`, loaded as `loaded` (none when
// it was not found): the name test leaving the record out; when the name
// changed other than in letter case, in one transaction with the record,
// every product's and every live order's cart line's `category` and
// `categoryName` that read the old name (trimmed, any case) take the new
// one; the record is replaced by {id, image, name}. Nothing is written when
// the record no longer exists.
CategoryOutcome updateCategory(const QString& categoryId, const std::optional<store::Record>& loaded,
                               const QString& name, const std::optional<QString>& image);

// The deletion: refused while a product's `category` is the id, or a live
// order's cart line's is; the last product test and the delete are one
// transaction. Only the id counts: a category name in those keys does not
// block. Raises when a table cannot be read (the caller refuses then).
CategoryOutcome deleteCategory(const QString& categoryId);

// Renames the category in the lines of `cart` (line key -> line); answers
// whether a line changed.
bool renameCategoryInCart(store::Record& cart, const QString& oldName, const QString& newName);

// The categories sorted by their lower-case name (a missing name is "").
store::RecordList sortedCategories(store::RecordList all);

}  // namespace catalog
