#pragma once
// The arithmetic and line rules of the compact selling pages (the classic
// page and its gold, construction and car-service forms). The pages draw
// and ask; what a line holds, what the invoice totals and which products a
// search lists is decided here, so it is the same on all four pages and
// testable without a window.
//
// Totals are the checkout's own: a line holds its tax unless its tax type is
// "exclusive", and the cart's total is what the bill will be.

#include <app/store/record.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shop_pos {

// A number from a record: numbers and numeric texts as they are; anything
// else (empty, "abc", "1,5", booleans, "NaN", "Infinity") reads 0, so an
// odd value can never reach the totals or the stored order as a non-number.
double num(const store::Record& value);
double numAt(const store::Record& record, std::string_view key);

// The account's currency symbol, "SAR" when it has none; money on screen is
// the symbol, a blank and two decimals.
QString currencyOf(const store::Record& account);
QString money(const QString& currency, double amount);

// One line's figures and the cart's, as the checkout will charge them for
// the take-away bill these pages open (pos/charged_price.h): the cart's
// total is the bill total, rounded to a whole unit.
double lineTotal(const store::Record& line);
double lineTax(const store::Record& line);
struct Totals {
  double tax = 0;
  double total = 0;
  int lines = 0;
};
Totals totalsOf(const store::Record& cart);

// The price a product row shows and a unit line sells at: the first of
// retailPrice, dineInPrice, price present with a value, read by num.
double unitPrice(const store::Record& product);
QString productId(const store::Record& product);

// The unit line of a product, fields in the order the checkout and the
// stored order expect them.
store::Record unitLine(const store::Record& product);
// One piece into the cart: one more on the product's line, else a new line
// at the end. False (nothing changed) for a product without an id.
bool addUnit(store::Record& cart, const store::Record& product);

// A quotation's items as the cart they make, or why they make none. Each
// item finds its product through `productOf` (by product id, then barcode).
struct QuotationIntake {
  enum class Outcome { ready, missingProduct, nothingToLoad };
  Outcome outcome = Outcome::nothingToLoad;
  QString missingName;  // the item's name, else its product id
  store::Record cart = store::Record::object();
};
using ProductOf =
    std::function<std::optional<store::Record>(const QString& productId, const QString& barcode)>;
store::Record quotationLineOf(const store::Record& product, const store::Record& item, double quantity,
                              double price);
QuotationIntake quotationIntake(const store::Record& quotation, const ProductOf& productOf);

// Row actions.
void plusOne(store::Record& cart, const std::string& key);
void minusOne(store::Record& cart, const std::string& key);  // at 1 or below the line goes
// The quantity as a row shows it: whole as a whole number, else 2 decimals.
QString quantityShown(double quantity);
// The quantity dialog's starting text: the shortest text, "2.0" when whole.
QString quantityEditText(double quantity);

// The line dialogs' readings of typed text ("," read as "."): a quantity
// above 0; a price from 0 to 999999999.
std::optional<double> typedQuantity(const QString& text);
std::optional<double> typedUnitPrice(const QString& text);

// Payment buttons are live only with lines and no checkout open.
bool paymentEnabled(const store::Record& cart, bool busy);

// Which products a search lists. The classic page also finds a product by
// its box barcode; the forms do not.
enum class SearchKeys { withBoxBarcode, withoutBoxBarcode };
// The search text as compared: lower-cased, then trimmed.
QString searchNeedle(const QString& typed);
bool matches(const store::Record& product, const QString& needle, SearchKeys keys);
// Sorted by lower-cased name, by character codes; equal names keep order.
void sortByName(store::RecordList& products);

// A scan's candidates on the classic page (a barcode equal to the code, or
// a box barcode that matches it) and on the forms (a barcode equal to the
// code among the products listed).
struct ScanPick {
  enum class Kind { none, piece, box };
  Kind kind = Kind::none;
  store::Record product;
};
ScanPick classicScanPick(const store::RecordList& candidates, const QString& code);
std::optional<store::Record> formScanPick(const store::RecordList& listed, const QString& code);

}  // namespace shop_pos
