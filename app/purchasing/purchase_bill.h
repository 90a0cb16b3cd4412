#pragma once
// A purchase bill from its number to its line arithmetic and totals: the
// bill number on a clock the caller gives, the retail items a line is
// picked from, the line dialog's arithmetic, unit change and checks, the
// barcode rule shared by the dialog and the save, the quantity texts and
// the bill's totals with the split check. Plain functions over plain
// values; the screens and the save build on them.

#include <app/store/document_model.h>
#include <app/store/record.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace purchasing {

// ---------------------------------------------------------------- the number

using Clock = std::function<QDateTime()>;
// The local time now.
Clock systemClock();

// The financial year text of `date`: "2025-26" for any day from 1 April 2025
// to 31 March 2026.
QString getFinancialYearSuffix(const QDate& date);
// "PUR-" + (highest + 1), at least three digits, + "-" + the year text.
QString generate(std::int64_t highestSerial, const QDate& date);
// The serial a bill id carries: "PUR-<n>-..." split at "-" into at least
// four parts, the second an integer; none otherwise.
std::optional<std::int64_t> billSerialOf(const QString& id);
// The largest serial among `ids`, 0 when none carries one.
std::int64_t largestBillSerial(const std::vector<QString>& ids);

struct BillNumbering {
  std::optional<QString> number;  // none when the purchases could not be read
  QString error;                  // for the log
  store::StorageProblem problem = store::StorageProblem::None;
};
// The next bill number: one above the larger of the stored serials (read
// from the ids alone) and the highest serial ever saved, dated by `clock`.
BillNumbering nextBillNumber(const Clock& clock);

// ---------------------------------------------------------------- the items

// A stocked product as the line dialog offers it.
struct RetailItem {
  std::optional<QString> id;
  QString name, hsnCode, barcode, sku, boxBarcode, boxUnits, boxRetailPrice;
  double rate = 0;  // of one stock unit
  double tax = 0;
  QString unit;
  double packFactor = 1;
  // The lower-case name, and the five searched keys in lower case, one per
  // line, made once when the item is made.
  QString lowerName, searchText;
};

// The product keys the item is made of, for a read that decodes no more.
const std::vector<std::string>& retailItemKeys();
// The item of a product, or none when its kind is not a stocked one or it
// has no name.
std::optional<RetailItem> retailItemOf(const store::Record& product);
// The kept items of `products`, sorted by lower-case name (character codes).
std::vector<RetailItem> retailItemsOf(const store::RecordList& products);

using RetailItems = std::shared_ptr<const std::vector<RetailItem>>;
// The retail item list, read narrowly (only retailItemKeys) and kept while
// the products table has not been written since. A failed read logs
// "Error fetching retail items: ..." and answers an empty list. Safe from
// any thread.
RetailItems _fetchRetailItems();
// How many times the list was read from the store (for the tests of the
// kept list).
int retailItemReadsForTesting();

// The positions of the items whose searched keys hold `typed` (trimmed,
// lower case), in list order; none for an empty text.
std::vector<int> suggestionsFor(const std::vector<RetailItem>& items, const QString& typed);

// ---------------------------------------------------------------- a line

inline constexpr const char* kExclusive = "Exclusive";
inline constexpr const char* kInclusive = "Inclusive";
inline constexpr const char* kPercent = "%";
inline constexpr const char* kAmount = "Amt";
inline constexpr const char* kInventory = "Inventory";

// A text of a number field: its number, or none when it is not a finite
// decimal number ("", "abc", "1e400", "NaN").
std::optional<double> fieldNumber(const QString& text);
// The same, 0 for none.
double fieldValue(const QString& text);

struct LineAmounts {
  double taxable = 0, tax = 0, discount = 0, net = 0;
};
// The line's amounts, unrounded: discount d as an amount or a percent of
// q x r; tax p % added on top for "Exclusive", contained in the amount for
// anything else.
LineAmounts calculateItemMath(double q, double r, double d, const QString& discKind, double p,
                              const QString& taxType);

// The dialog's fields as texts, as typed.
struct LineFields {
  QString taxType = QString::fromLatin1(kExclusive);
  QString name, hsnCode, barcode, boxBarcode;
  QString qty = QStringLiteral("1");
  QString unit = QStringLiteral("Unit");
  QString rate;
  QString unitsPer = QStringLiteral("1");
  QString boxRetailPrice;
  bool saveBarcodes = true;
  QString discKind = QString::fromLatin1(kPercent);
  QString discValue;
  QString taxRate;
  std::optional<QString> chosenId;
};
LineAmounts calculateItemMath(const LineFields& f);

bool isBoxUnit(const QString& unit);         // "Box", "Carton"
bool showsUnitsPer(const QString& unit);     // any unit but "Unit" and "Piece"
bool fixedUnitsPer(const QString& unit);     // "Dozen": read-only 12
bool countsPieces(const QString& unit);      // "Box", "Carton", "Packet", "Dozen", "Unit", "Piece"
QString rateLabel(const QString& unit);      // "Purchase price per piece" / "... per box"
QString unitsPerLabel(const QString& unit);  // "Pieces per box" / "Stock units per kg"
// The unit choices: the ten units, the current one when it is none of
// them, then "Other…".
QStringList unitChoices(const QString& current);
inline constexpr const char* kOtherUnit = "Other…";

// A number written into a field: the shortest form with a decimal point.
QString fieldText(double v);

// Typing in the search field: the name follows the text, the chosen
// product and the barcodes are forgotten.
void typeItemName(LineFields& f, const QString& typed);
// Choosing a suggestion: the item's keys, the barcodes of the bill's last
// line of the same product that saves barcodes (else the item's).
void chooseItem(LineFields& f, const RetailItem& item, const store::RecordList& billLines);
// A change of the purchase unit: the units per purchase unit of the new
// unit, and the rate of one stock unit carried over.
void changeUnit(LineFields& f, const QString& unit, const std::vector<RetailItem>& items);

// The summary texts (English, with the currency).
QString stockReceivedText(const LineFields& f);  // "Total stock received: 30 pieces"
std::optional<QString> costPerUnitText(const LineFields& f, const QString& currency);
QString totalBeforeText(const LineFields& f, const QString& currency);

// A refusal of "Add to List": a translation key and its values, or a text
// shown as it is (the barcode rule's).
struct LineRefusal {
  QString text;
  QHash<QString, QString> args;
  bool translated = true;
};
// The checks of "Add to List" in their order; on success the purchase
// line, and the chosen product id set in `f`.
struct LineOutcome {
  std::optional<LineRefusal> refusal;
  store::Record line;
};
LineOutcome buildPurchaseLine(LineFields& f, const std::vector<RetailItem>& items,
                              const store::RecordList& billLines);

// ---------------------------------------------------------------- barcodes

// The owner of a code: "<id>:barcode" or "<id>:boxBarcode" ("null" for a
// missing id).
QString ownerTag(const store::Record& idHolder, const char* key);
// Who owns a code (trimmed, lower case) among the products, or none.
using BarcodeOwner = std::function<std::optional<QString>(const QString& code)>;
// The barcode rule over the lines that save barcodes: a code already owned
// by another product or selling unit, or by an earlier line of another,
// gives "Barcode already assigned to another product or selling unit: "
// and the code; none when the codes are consistent.
std::optional<QString> purchaseBarcodeError(const store::RecordList& lines, const BarcodeOwner& owner);
// The same against a whole list of products (`id`, `barcode`,
// `boxBarcode`): the first product in list order holding a code owns it.
std::optional<QString> _purchaseBarcodeError(const store::RecordList& lines,
                                             const store::RecordList& products);
// The owners of the retail items' codes, for the dialog's check.
BarcodeOwner ownersOf(const std::vector<RetailItem>& items);

// ---------------------------------------------------------------- the bill

struct Charges {
  double labour = 0, transport = 0, freight = 0, service = 0, writeOff = 0;
};
struct BillTotals {
  double taxable = 0, tax = 0, roundOff = 0, grand = 0;
};
// Sums of the lines, plus the charges less the write-off, rounded to a
// whole unit (halves away from zero).
BillTotals _calculateGrandTotals(const store::RecordList& lines, const Charges& charges);
// "+0.50", "-0.49", "0.00".
QString roundOffText(double roundOff);
// "2 Box", or "2 Box × 12.0 = 24.0 stock units".
QString lineQtyText(const store::Record& line);
// The company's tax is GST: its name in upper case holds "GST".
bool isGstLabel(const QString& taxLabel);

// An amount in hundredths by the two-decimal rule.
std::int64_t cents(double amount);
// The split indicator: grand total less the parts, in hundredths.
enum class SplitState { pending, matched, excess };
struct SplitIndicator {
  SplitState state = SplitState::matched;
  double amount = 0;  // without its sign
};
SplitIndicator splitIndicator(double grand, double cash, double upi, double card);

}  // namespace purchasing
