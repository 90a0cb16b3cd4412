#pragma once
// The sale and the purchase tax reports: one row per item line of every live
// sale (or every stored purchase bill), filtered by date, code, rate and tax
// series, sorted by time, paged by 100, summed, and written as CSV. The two
// reports share everything here; what differs between them is data (their
// columns, their CSV header and total line, how a row is read).
//
// A load reads only the keys its rows use: the sale lines are expanded from
// the carts in SQL and the purchase lines from the bills' items, so no whole
// document is decoded. Texts that many rows share (a bill's number and time,
// an item's name and code, a rate's text) are held once and the rows point
// at them, so a year of sales stays small in memory.

#include <QDate>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

enum class TaxReportKind { sale, purchase };

// One bill (a sale or a purchase) as its rows show it.
// The bills' date texts, "dd MMM yyyy, hh:mm a" of the local time as
// core::formatDate writes it, made from texts kept per day and per minute
// of the day: a local time costs Qt a look at the system's zone each time,
// and a year of bills would ask it for every bill. The local clock's offset
// is asked at the ends of each day of UTC, and a day in which the offset
// changes is written the slow way.
class TaxDateTexts {
 public:
  QString operator()(std::int64_t ms);

 private:
  QHash<std::int64_t, std::int64_t> spanOffsets_;  // by UTC day, in ms; min(): the offset changes
  QHash<std::int64_t, QString> days_;              // by Julian day
  std::vector<QString> minutes_;                   // by minute of the day
};

struct TaxBill {
  QString billNo;
  QString invNo;         // the supplier's invoice number (purchases)
  QString supplierName;  // purchases
  QString taxSeries;     // "Tax" or "No Tax" (a sale may carry another saved text)
  QString date;          // "dd MMM yyyy, hh:mm a"
  std::int64_t ms = 0;   // local time, milliseconds since the epoch
};

// One report row, pointing at its bill and at the shared texts.
struct TaxLine {
  int bill = 0;
  int item = 0;  // in TaxReportData::texts
  int code = 0;  // in TaxReportData::texts
  int unit = 0;  // in TaxReportData::texts (purchases; the empty text for sales)
  int rate = 0;  // in TaxReportData::rates
  double qty = 1;
  double taxableAmt = 0;
  double taxPercent = 0;
  double taxAmt = 0;
};

struct TaxRate {
  double percent = 0;
  QString search;  // one decimal, a final ".0" dropped: 18, 12.5
};

// A span of bill times, local milliseconds since the epoch, both ends
// included.
struct TaxPeriod {
  std::int64_t fromMs = 0, toMs = 0;
  bool operator==(const TaxPeriod&) const = default;
};

struct TaxReportData {
  TaxReportKind kind = TaxReportKind::sale;
  // The bills' times it holds; none: every bill.
  std::optional<TaxPeriod> period;
  QString currency = QStringLiteral("₹");
  QString taxName = QStringLiteral("Tax");
  std::vector<TaxBill> bills;
  std::vector<TaxLine> lines;
  std::vector<QString> texts;       // item names, codes and units, each once
  std::vector<QString> lowerTexts;  // the same, lower-cased (what the code search compares)
  std::vector<TaxRate> rates;

  const TaxBill& billOf(const TaxLine& l) const { return bills[std::size_t(l.bill)]; }
  const QString& text(int i) const { return texts[std::size_t(i)]; }
};

// ---------------------------------------------------------------- the line rules

// Two decimals by the house rule (the exact stored value decides, a half
// rounds away from zero).
double taxRound(double v);

// A sale line's figures. `inclusive`: the tax is in the price. A stored tax
// amount (`storedTax`, when the line has a non-blank one) wins over the
// computed one. Both results are rounded to two decimals.
struct SaleLineFigures {
  double taxable = 0;
  double tax = 0;
};
SaleLineFigures saleLineFigures(double price, double rate, double quantity, bool inclusive,
                                std::optional<double> storedTax);

// The rate as the rate search reads it: one decimal, ".0" dropped.
QString rateSearchText(double percent);
// GST mode: the tax name, upper-cased, holds "GST".
bool gstMode(const QString& taxName);
// A sale's time: below 10^13 milliseconds, else microseconds; in ms.
std::int64_t saleTimeMs(std::int64_t stored);
// The purchase report's quantity text: 3, 1.5, 0.333, 2.0.
QString purchaseQtyText(double qty);

// ---------------------------------------------------------------- loading

// The company's currency symbol and tax name with their defaults.
void applyCompany(TaxReportData& data);
// Every line of every live sale (credit notes and cancelled invoices give
// none), or of those whose time falls in `period`: the orders' time key
// picks them in SQL, so a month reads that month's orders (and the few whose
// stored time the key cannot place). Throws on a failed read of the orders;
// a failed read of the accounts or the products keeps their defaults.
TaxReportData loadSaleTaxReport(std::optional<TaxPeriod> period = std::nullopt);
// Every item line of every stored purchase bill.
TaxReportData loadPurchaseTaxReport();

// ---------------------------------------------------------------- filtering

struct TaxReportFilter {
  std::optional<QDate> startDate;  // none: no date filter
  std::optional<QDate> endDate;    // with startDate: a range, both days included
  bool oldestFirst = false;
  QString code;                            // as typed
  QString rate;                            // as typed
  QString series = QStringLiteral("All");  // "All", "Tax" or "No Tax"
};

struct TaxReportView {
  std::vector<int> rows;  // indices into TaxReportData::lines, in the shown order
  double totalTaxable = 0;
  double totalTax = 0;
};

// The bill times the filter's dates let through; none without a date.
std::optional<TaxPeriod> taxReportPeriod(const TaxReportFilter& filter);
// Whether data loaded for `loaded` holds every bill of `wanted`.
bool taxPeriodCovers(const std::optional<TaxPeriod>& loaded, const std::optional<TaxPeriod>& wanted);

TaxReportView filterTaxReport(const TaxReportData& data, const TaxReportFilter& filter);

inline constexpr int kTaxReportPageSize = 100;
// At least 1.
int taxReportPageCount(std::size_t shownRows);

// ---------------------------------------------------------------- cells and CSV

// The texts of one row's cells in the table's column order, and the
// columns' headers (the tax name heads the rate and amount columns).
QStringList taxReportHeaders(TaxReportKind kind, const QString& taxName);
QStringList taxReportCells(const TaxReportData& data, const TaxLine& line, int position);
// The column widths in logical pixels.
std::vector<int> taxReportWidths(TaxReportKind kind, bool gst);

// The CSV text of the shown rows, UTF-8, lines ending in a line feed.
QByteArray taxReportCsv(const TaxReportData& data, const TaxReportView& view);
// "Tax_Report_<ms>.csv" or "Purchase_Tax_Report_<ms>.csv".
QString taxReportFileName(TaxReportKind kind, std::int64_t nowMs);
// Writes the CSV into `folder` through a save file: the path written.
// Throws std::runtime_error when the file cannot be written.
QString writeTaxReportCsv(const TaxReportData& data, const TaxReportView& view, const QString& folder);

}  // namespace reports
