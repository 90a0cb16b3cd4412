#pragma once
// The work-period report's rules, apart from its screen: the filters and
// their order, the pages of 20, the texts of a row (date, duration, money),
// the summary lines that the sheet shows, the PDF holds and the printer
// prints, the CSV of the shown periods and the summary PDF.
//
//   const auto shown = filteredWorkPeriods(rows, filters);
//   const printing::SummaryReceipt summary =
//       workPeriodSummary(account, shown, filters, workPeriodProductSales(shown), "en");
//   const QByteArray csv = workPeriodCsv(shown, core::nowMicros());

#include <app/printing/pdf_text_support.h>
#include <app/printing/summary_pdf_face.h>
#include <app/printing/summary_receipt.h>
#include <app/reports/work_period_report_figures.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace reports {

inline constexpr int kWorkPeriodPageSize = 20;
// The status choices: translation keys, shown as "All", "Live", "Closed".
inline constexpr const char* kWorkPeriodAll = "All";
inline constexpr const char* kWorkPeriodLive = "wp_live";
inline constexpr const char* kWorkPeriodClosed = "wp_closed";

struct WorkPeriodReportFilters {
  QString search;
  QString status = QString::fromLatin1(kWorkPeriodAll);
  std::optional<QString> selected;                   // a period's id; none: every period
  std::optional<std::pair<QDate, QDate>> startDays;  // first and last start day
  bool oldestFirst = false;
};

// The periods that pass the filters, by start: newest first unless
// oldestFirst. The range filters by the start's local day alone, both days
// included.
std::vector<WorkPeriodReportRow> filteredWorkPeriods(const std::vector<WorkPeriodReportRow>& rows,
                                                     const WorkPeriodReportFilters& filters);

// The page bar of `shown` periods at the stored index: the index is clamped
// for showing, never changed.
struct WorkPeriodPageSpan {
  int pages = 0;
  int current = 0;  // counted from 0
  int first = 0;    // the first row shown
  int count = 0;    // rows shown
};
WorkPeriodPageSpan workPeriodPageSpan(int shown, int pageIndex);

// "dd MMM yyyy, HH:mm:ss" in local time, month names in English; the text
// of wp_live for a live period's end.
QString workPeriodDate(const std::optional<std::int64_t>& micros);
// "dd MMM yyyy".
QString workPeriodDay(const QDate& day);
// Hours, ":", two-digit minutes, up to `nowMicros` while live: "0:05", "27:40".
QString workPeriodDuration(const WorkPeriodReportRow& row, std::int64_t nowMicros);
// The account's symbol, a blank, the amount with 2 decimals (" 5.00" with
// no symbol).
QString workPeriodMoney(const QString& currencySymbol, double amount);
// A whole quantity without decimals, any other with two.
QString workPeriodQuantity(double quantity);
// The screen's own texts in the current language (its six-language table);
// any other text comes back as given.
QString workPeriodText(const QString& english);
// The language code the summary is printed in: the current one, "en" when
// none is set.
QString workPeriodLanguage();

// The sums of the periods' figures.
printing::WorkPeriodFigures workPeriodTotals(const std::vector<WorkPeriodReportRow>& rows);

// The summary of the shown periods (not empty), in the order the sheet, the
// PDF and the print share. The money received counts every order.
printing::SummaryReceipt workPeriodSummary(const store::Record& account,
                                           const std::vector<WorkPeriodReportRow>& shown,
                                           const WorkPeriodReportFilters& filters,
                                           const std::vector<WorkPeriodProductSale>& products,
                                           const QString& language);

// The CSV of the shown periods: a byte-order mark, the header of 15 cells
// in the current language, a row per period; every cell quoted, rows
// joined by CR LF with none after the last.
QByteArray workPeriodCsv(const std::vector<WorkPeriodReportRow>& shown, std::int64_t nowMicros);
// "<folder>/Work_Periods_<ms>.csv" and "<folder>/Work_Period_Summary_<ms>.pdf".
QString workPeriodCsvPath(const QString& folder, std::int64_t millis);
QString workPeriodPdfPath(const QString& folder, std::int64_t millis);
// Writes the whole file or nothing (QSaveFile); throws std::runtime_error.
void writeWorkPeriodFile(const QString& path, const QByteArray& bytes);

// The four font assets the summary PDF tries, in order.
extern const QStringList kWorkPeriodPdfFontKeys;
// The first of them that `load` delivers (none: the asset folder), else
// Qt's default sans face.
printing::PdfFace workPeriodPdfFace(const printing::AssetLoader& load = {});
// A text holds a letter of the Arabic blocks U+0600-06FF, U+0750-077F or
// U+08A0-08FF: the PDF sets it right to left.
bool isWorkPeriodArabicText(const QString& text);
// The summary on A4 portrait, 32 pt margins, "n / N" at every page's foot.
QByteArray workPeriodSummaryPdf(const std::vector<printing::SummaryReceiptLine>& lines,
                                const printing::PdfFace& face);

}  // namespace reports
