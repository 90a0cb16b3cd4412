#pragma once
// The grocery selling screen's rules (layout pos2): its product line, the
// row actions, the figures of its right pane, the number pad's amount, its
// search results and its own label table. The screen draws them; every
// figure and line is decided here, so it is tested without a window.
//
// The figures are the checkout's own for the dine-in bill this screen opens
// (pos/charged_price.h): a line holds its tax unless its tax type is
// "exclusive", and the grand total is what the bill will be, rounded to a
// whole unit. Numbers are read from their text; an unreadable or
// non-finite one counts as 0.

#include <app/pos/sell_catalog.h>
#include <app/store/record.h>

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shop_pos {

// ---------------------------------------------------------------- figures

// A line's amount and its tax as the bill charges them; the line's rate
// counts only while the switch is on.
double groceryLineTotal(const store::Record& line, bool taxOn);
double groceryLineVat(const store::Record& line, bool taxOn);

struct GroceryFigures {
  double vat = 0;
  double paid = 0;
  double change = 0;
  double grandTotal = 0;
};
GroceryFigures groceryFigures(const store::Record& cart, bool taxOn, const QString& entered);

// The entered amount as a number: 0 when empty or unreadable (a lone ".").
double enteredAmountValue(const QString& entered);
// The entered amount after a key of the pad: a digit or "." appended (a
// second "." ignored), "CE" empties it.
QString padPressed(const QString& entered, const QString& key);
// The quick amount tiles, in the order they stand.
inline constexpr int kQuickAmounts[] = {10, 20, 50, 100};

// The currency symbol, a blank and two decimals.
QString groceryMoney(const QString& currency, double amount);
// The account's currency symbol, empty when it has none.
QString groceryCurrencyOf(const store::Record& account);

// ---------------------------------------------------------------- lines

// The product line of a product (barcode first, then the scanned line's
// keys). Sold at the first of retailPrice, dineInPrice, price present.
store::Record groceryProductLine(const store::Record& product, bool taxOn);
// One more on the product's line, whose stock ratio and barcode then follow
// the product as it is now; else a new line at the end. Nothing for a
// product without an id.
void addGroceryProduct(store::Record& cart, const store::Record& product, bool taxOn);
// Plus: one more (a missing or unreadable quantity counts as 0). Minus:
// above 1 one less, else the line goes. A key the cart no longer holds
// changes nothing.
void groceryPlus(store::Record& cart, const std::string& key);
void groceryMinus(store::Record& cart, const std::string& key);
// A row's quantity text (whole values without decimals).
QString groceryQuantityText(const store::Record& line);
// The quantity dialog's starting text: a missing or unreadable quantity
// reads 1.
QString groceryQuantityEditText(const store::Record& line);

// ---------------------------------------------------------------- search

// Where each product id stands in a kept catalogue list, and each
// position's place in name order; made once per catalogue load, so a
// keystroke reads no id.
struct GroceryIdIndex {
  std::shared_ptr<const store::RecordList> list;
  QHash<QString, std::vector<std::uint32_t>> positions;
  std::vector<std::uint32_t> nameRank;
};
std::shared_ptr<const GroceryIdIndex> groceryIdIndex(const pos::SearchIndex& index);

// The products a search lists, in name order: positions into the kept
// list. The cart's barcode column prefers the barcode of a listed product
// to the line's own.
struct GroceryResults {
  std::shared_ptr<const store::RecordList> list;
  std::vector<std::uint32_t> rows;
  std::shared_ptr<const GroceryIdIndex> ids;
  std::vector<bool> listed;  // by position in `list`
  bool empty() const { return rows.empty(); }
};
// `query` as typed: trimmed and lower-cased here. The keys compared are the
// lower-cased name and second name, the barcode and the box barcode.
GroceryResults groceryResults(const pos::SearchIndex& index, const QString& query);
// At most this many results are listed.
inline constexpr int kGroceryResultRows = 6;

// The barcode column of a line: the listed product's barcode when the
// results hold the line's product (by baseProductId, else the line key),
// else the line's own.
QString groceryBarcodeShown(const store::Record& line, const QString& key, const GroceryResults& results);

// ---------------------------------------------------------------- labels

// The screen's own label table (English -> ar, ur, fr, bn, tr) in the
// current language, or in the given one; the English text where the table
// has no row or no column.
QString groceryLabel(const QString& english);
QString groceryLabel(const QString& english, const QString& languageCode);

}  // namespace shop_pos
