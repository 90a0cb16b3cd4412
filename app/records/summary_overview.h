#pragma once
// The summary of the rows the records page lists: the figures, the texts
// and the receipt ticket, all made once when the summary opens, from the
// figures the page read with its filters (or from rows given), and the
// summary as one flowing A4 column of a PDF.
//
//   SummaryInput in{.account = account, .company = profile, .rows = filtered, ...};
//   const SummaryFacts facts = makeSummaryFacts(in, QDateTime::currentDateTime());
//   auto printing = printing::PrintInvoice::printSummaryOverview(facts.ticket);

#include <app/printing/pdf_text_support.h>
#include <app/printing/summary_pdf_face.h>
#include <app/printing/summary_receipt.h>
#include <app/records/records_rows.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace records {

// The records page's own words of a text (its table for five languages);
// none passes English texts through unchanged.
using RecordsText = std::function<QString(const QString&)>;

// The note under every scope that takes in other devices' invoices.
inline constexpr const char* kRemoteNote =
    "Includes read-only remote paid snapshots. Remote returns, cancellations, online orders and other "
    "excluded sales may be missing. Not a fiscal or cash-drawer report.";

struct SummaryProduct {
  QString name;
  double qty = 0;
  double sales = 0;
  bool operator==(const SummaryProduct&) const = default;
};

struct SummaryFigures {
  int bills = 0;
  double taxable = 0, tax = 0, serviceCharge = 0, writeOff = 0, roundOff = 0, finalTotal = 0;
  double paid = 0, unpaid = 0, credit = 0;
  double cash = 0, transfer = 0, card = 0;
  // Paid lines by product name: sales descending, then name.
  std::vector<SummaryProduct> products;
  double account() const { return paid + unpaid + credit; }
};

// Amounts are read from numbers and numeric texts alike; anything else is 0.
SummaryFigures summaryFigures(const store::RecordList& rows);

// The currency symbol followed at once by the amount with two decimals
// ("SAR1250.50", "SAR-3.00").
QString summaryMoney(const QString& symbol, double amount);
// A whole quantity without decimals, any other with two ("2", "1.50").
QString summaryQuantity(double quantity);
// "This device (W01)", "Windows (W01)", "Android (A01)", "All devices".
QString summaryDeviceLabel(const QString& scope, const RecordsText& recordsText = {});
// "All" without a date filter, else "dd/MM/yyyy" or "dd/MM/yyyy - dd/MM/yyyy".
QString summaryPeriodText(const std::optional<QDate>& from, const std::optional<QDate>& to);

// The page's filters as they stand when the summary opens.
struct SummaryFilters {
  QString status = QStringLiteral("All");
  QString method = QStringLiteral("All");
  QString waiter = QStringLiteral("All");
  QString tax = QStringLiteral("All");
  QString search;
  std::optional<QDate> from;
  std::optional<QDate> to;
};

// Everything the summary is made from, handed over by the records page.
struct SummaryInput {
  store::Record account;                 // the signed-in user's record
  std::optional<store::Record> company;  // the company profile, when there is one
  bool creditNotes = false;
  QString deviceScope = QStringLiteral("This device");
  SummaryFilters filters;
  QString currencySymbol;
  QString taxName = QStringLiteral("Tax");
  store::RecordList rows;  // the filtered rows, every page of them
  // The figures of those rows when they were summed where they are stored
  // (the records page's range is never all in memory); none: summed of `rows`.
  std::optional<SummaryFigures> figures;
  RecordsText recordsText;
};

struct SummaryFacts {
  SummaryFigures figures;
  QString deviceLabel;
  QString periodText;
  QString taxLineLabel;  // "Total VAT Amount:"
  QDateTime openedAt;
  QString companyName;  // the name heading the ticket and the PDF; empty when none
  printing::SummaryReceipt ticket{{}, QStringLiteral("en")};
};

// The company's name whoever is signed in: the profile's, else the
// account's own; empty when neither has one.
QString summaryCompanyName(const SummaryInput& in);
SummaryFacts makeSummaryFacts(const SummaryInput& in, const QDateTime& openedAt);

// One line of the summary PDF.
struct SummaryPdfRow {
  bool heading = false;
  QString title;
  std::optional<QString> value;
};
std::vector<SummaryPdfRow> summaryPdfRows(const SummaryInput& in, const SummaryFacts& facts,
                                          const QDateTime& now);

// The face the summary PDF prints in: the first of the three font assets
// that loads, else Qt's default sans face. `load` answers an asset's bytes
// (empty when it cannot be had); none reads the program's asset folder.
using AssetLoader = printing::AssetLoader;
inline const QStringList kSummaryFontKeys{QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"),
                                          QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"),
                                          QStringLiteral("assets/fonts/Amiri-Regular.ttf")};
inline printing::PdfFace summaryPdfFace(const AssetLoader& load = {},
                                        const QStringList& keys = kSummaryFontKeys) {
  return printing::summaryPdfFace(load, keys);
}

// A4, 32 pt margins, one column of the rows; right to left for ar and ur.
QByteArray summaryPdf(const std::vector<SummaryPdfRow>& rows, const printing::PdfFace& face,
                      Qt::LayoutDirection direction);
// "<the private temporary folder>/Summary_Overview_<yyyyMMdd_HHmmss>.pdf"
// (platform::privateTempFolder).
QString summaryPdfPath(const QDateTime& now);
// The language of the ticket and the direction of the PDF.
QString summaryLanguage();

}  // namespace records
