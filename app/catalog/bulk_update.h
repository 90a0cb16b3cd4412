#pragma once
// The bulk items update's rules: which products it lists, the checks of a
// bulk change and of one item's save, and the writes. Each product is
// written by a patch of only the keys the change sets, so whatever another
// screen wrote meanwhile into the other keys (a price, a stock figure)
// stays. A new price goes into `retailPrice` too: the editor, the catalogue
// PDF and the export read that key first.
//
// The writes run on the calling thread (a screen runs them off the UI
// thread).

#include <app/store/record.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace catalog {

namespace bulk_text {
inline constexpr const char* selectOne = "Select at least one item.";
inline constexpr const char* chooseField = "Choose at least one field to update.";
inline constexpr const char* badVat = "Enter a valid VAT rate between 0 and 100%.";
inline constexpr const char* needName = "Enter the new item name.";
inline constexpr const char* badPrice = "Enter a valid price.";
inline constexpr const char* selectCategory = "Select a category.";
inline constexpr const char* checkItem = "Check item name, price and category.";
inline constexpr const char* itemUpdated = "Item updated successfully.";
inline constexpr const char* itemNotUpdated = "Could not update item.";
}  // namespace bulk_text

// The ticked changes and their texts as typed; the target category is the
// chosen category's id.
struct BulkChange {
  bool applyName = false, applyPrice = false, applyTax = false, moveCategory = false;
  QString newName, newPrice, newVat;
  std::optional<QString> targetCategory;
};

// The first failing check's message, in the screen's order; else the keys
// to write (name, price with dineInPrice and retailPrice, category, tax).
struct BulkCheck {
  std::optional<QString> message;
  store::Record keys = store::Record::object();
  std::optional<double> vat;  // the parsed rate when tax is applied
};
BulkCheck checkBulk(int selectedCount, const BulkChange& change);

// The confirmation's text: "Update N selected item(s)?" and, with a rate,
// "\nVAT rate: 15.0%".
QString confirmationText(int selectedCount, std::optional<double> vat);
// A number in its shortest decimal form with at least one digit after the
// point (15 -> "15.0", 7.5 -> "7.5").
QString shortDecimal(double value);

struct BulkOutcome {
  int updated = 0, failed = 0;
};
// Patches every id with `keys`, one after the other; a product that is gone
// or whose write fails counts as failed and the others go on.
BulkOutcome applyBulk(const QStringList& ids, const store::Record& keys);
// "Updated 2 item(s)." or "Updated 2 item(s); failed: 1."
QString bulkSummary(const BulkOutcome& outcome);

// One item's keys (name, price, dineInPrice, retailPrice, category), or none
// when the name is empty, the price no number of at least 0 or the category
// empty.
std::optional<store::Record> oneItemKeys(const QString& name, const QString& price, const QString& category);
// The one item's patch: true when written.
bool saveOneItem(const QString& id, const store::Record& keys);

// One entry of the screen's category pickers: the name shown, the id
// stored in a product's `category`, as every other screen stores it.
struct CategoryChoice {
  QString name;
  QString id;
  bool operator==(const CategoryChoice&) const = default;
};
// The pickers' entries: each record's `name`, else its `category`, with its
// `id`; records without an id, trimmed-empty and repeated names dropped,
// sorted by the names' lower-case forms.
std::vector<CategoryChoice> categoryChoices(const store::RecordList& categories);
// The entry a product's `category` stands for: the category of that id, or
// of that name (as older bulk moves stored it); none when neither.
std::optional<CategoryChoice> choiceFor(const std::vector<CategoryChoice>& choices, const QString& value);
// The price a card starts with: `price`, else `dineInPrice`, else "0".
QString startingPrice(const store::Record& product);
// Whether a product passes the search (name or barcode, lower-cased) and
// the filter (none for all categories, else the product's `category` holds
// the category's id, or its name as older bulk moves stored it).
bool visibleIn(const store::Record& product, const QString& search,
               const std::optional<CategoryChoice>& filter);

}  // namespace catalog
