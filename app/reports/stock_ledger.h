#pragma once
// The stock ledger: every row of the stock journal with its direction, its
// moment and its quantities, searched by item name, filtered by one day or
// a range of days, sorted by moment, totalled, and written as an A4 PDF
// statement.
//
// A load reads the journal's five shown keys in SQL and parses each row's
// date once: a date without a zone is the till's local time as the writers
// store it; one with a zone or an offset keeps its UTC fields. Item names
// and narrations, which many rows share, are held once.

#include <app/store/record.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace printing {
class PdfLayout;
struct PdfFontPair;
}  // namespace printing

namespace reports {

// The ledgers' quantity text: a whole number without decimals (12, -3),
// any other rounded to 3 decimals in its shortest form, keeping one decimal
// when the rounded value is whole (2.5, 1.235, 3.0, 0.0).
QString ledgerQtyText(double v);

// A journal row's date as read: missing, unreadable, or its wall-clock
// fields (held as a UTC date-time) and its instant for sorting.
struct LedgerMoment {
  enum class State : unsigned char { missing, unreadable, readable } state = State::missing;
  std::int64_t fieldsMs = 0;   // the wall-clock fields, as if they were UTC
  std::int64_t instantMs = 0;  // the moment itself
  QDate day() const;
};
LedgerMoment parseLedgerMoment(const QString& date, bool present);
// "05/03/2025 1:07 PM", or "Unknown Date".
QString ledgerDateText(const LedgerMoment& m);
// Two-digit day, "/", two-digit month, "/", year.
QString ledgerShortDate(const QDate& day);

struct StockRow {
  int item = -1;       // in StockLedgerData::texts; -1: no itemName
  int narration = -1;  // in StockLedgerData::texts; -1: no narration
  double addQty = 0;
  double minusQty = 0;
  LedgerMoment moment;
  bool in() const { return addQty > 0; }
  double ownQty() const { return in() ? addQty : minusQty; }
};

struct StockLedgerData {
  std::vector<StockRow> rows;       // in the journal's order
  std::vector<QString> texts;       // item names and narrations, each once
  std::vector<QString> lowerTexts;  // the same, lower-cased
  QString text(int i) const { return i < 0 ? QString() : texts[std::size_t(i)]; }
};

// Every row of the journal. Throws when the journal cannot be read.
StockLedgerData loadStockLedger();

enum class StockDateMode { allTime, specificDate, dateRange };

struct StockLedgerFilter {
  QString search;
  StockDateMode mode = StockDateMode::allTime;
  std::optional<QDate> day;                      // "Specific Date"
  std::optional<std::pair<QDate, QDate>> range;  // "Date Range"
  bool oldestFirst = false;
};

struct StockLedgerView {
  std::vector<int> rows;  // indices into StockLedgerData::rows, in the shown order
  double totalIn = 0;     // addQty of every shown row
  double totalOut = 0;    // minusQty of every shown row
  double current() const { return totalIn - totalOut; }
};

// `now`: the moment an unreadable or missing date stands for.
StockLedgerView filterStockLedger(const StockLedgerData& data, const StockLedgerFilter& filter,
                                  const QDateTime& now);

// A row's pill: "+ 5" for IN, "- 2.5" for OUT.
QString stockPillText(const StockRow& row);
// The three cards: "+ 12", "- 3.5", and the difference with its own sign.
QStringList stockCardTexts(const StockLedgerView& view);

// The PDF statement of the shown rows.
struct StockLedgerCompany {
  QString name, address, phone, email;
};
// The first account's details, else the page's account record (which may
// be empty), else none.
StockLedgerCompany stockLedgerCompany(const store::Record& pageAccount);

struct StockLedgerPdfTexts {
  // Already translated and filled: "Contact: ...", "Email: ...", "Date: ...",
  // "Order: ...", "STATEMENT PERIOD: ...", and the three totals.
  QString contact, email, date, order, period, totalIn, totalOut, current;
};
QByteArray stockLedgerPdf(const StockLedgerData& data, const StockLedgerView& view,
                          const StockLedgerCompany& company, const StockLedgerPdfTexts& texts);
inline constexpr const char* kStockLedgerFileName = "Stock_Ledger_Report.pdf";
// Writes the PDF into `folder` as Stock_Ledger_Report.pdf, replacing an
// earlier export; the path. Throws std::runtime_error on failure.
QString writeStockLedgerPdf(const QByteArray& pdf, const QString& folder);

// A table of the ledgers' PDFs: the headings in bold white on a dark band
// (`headingHeight` tall, or as their text needs when 0), then the rows,
// each cell with `padding` around its wrapped text and a thin border; a
// row that does not fit the page starts the next, under the band again.
struct LedgerPdfColumn {
  QString heading;
  double weight = 1;
  bool alignRight = false;
};
void ledgerPdfTable(printing::PdfLayout& doc, const printing::PdfFontPair& fonts,
                    const std::vector<LedgerPdfColumn>& columns, const std::vector<QStringList>& rows,
                    double headingPoints, double bodyPoints, double headingHeight, double padding);

// The ledgers' PDF heading: two columns of lines, `left` at the start side
// in 58% of the width, `right` at the end side in 40%, each line elided to
// its width; as tall as the taller column.
struct LedgerPdfLine {
  QString text;
  double points;
  bool bold;
  double gapBefore;
};
void ledgerPdfHeading(printing::PdfLayout& doc, const printing::PdfFontPair& fonts,
                      const std::vector<LedgerPdfLine>& left, const std::vector<LedgerPdfLine>& right);

// The cells of a shown row as the PDF prints them.
QStringList stockLedgerPdfCells(const StockLedgerData& data, const StockRow& row);

}  // namespace reports
