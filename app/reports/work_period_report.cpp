/*
 * Turns work-period rows into what a screen, a CSV file and a PDF show. The rows first pass
 * through the filter and sort, and the resulting list feeds the page arithmetic, the totals, the
 * summary lines and the CSV. The summary lines are built once as label and value texts, and the
 * PDF code lays out such lines without knowing the figures behind them. Times come in as
 * microseconds since the epoch and become local time when compared with a day or written out.
 * Nothing is cached between calls: the caller passes in the rows, the filters and the current
 * time.
 */
#include <app/reports/work_period_report.h>

#include <app/core/number_text.h>
#include <app/core/spreadsheet_text.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>
#include <app/printing/pdf_layout.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace reports {

namespace {

QString batchWpTr(const char* key) { return ui::translate(QString::fromUtf8(key)); }

// Qt counts in milliseconds, so the last three digits of the stored microseconds are dropped. The
// result is in local time, which is what the day range and the written dates rely on.
QDateTime batchWpLocal(std::int64_t micros) { return QDateTime::fromMSecsSinceEpoch(micros / 1000); }

// Floor division and a modulo that is never negative, as the duration
// reads a span that ends before it starts.
std::int64_t batchWpMod(std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }

}  // namespace

// Copies the rows that pass every test and then sorts the copies, so the caller's list keeps its
// order. The tests are independent, and a row must pass all that are set. A status other than the
// live and closed keys, such as "All", excludes nothing.
std::vector<WorkPeriodReportRow> filteredWorkPeriods(const std::vector<WorkPeriodReportRow>& rows,
                                                     const WorkPeriodReportFilters& filters) {
  const QString search = filters.search.trimmed().toLower();
  // Both bounds are set together or not at all, which is why testing fromMs alone is enough before
  // beforeMs is read. The upper bound is exclusive: with the same first and last day, the span
  // runs from that day's local midnight to just before 86,400,000 ms later.
  std::optional<std::int64_t> fromMs, beforeMs;
  if (filters.startDays) {
    fromMs = QDateTime(filters.startDays->first, QTime(0, 0)).toMSecsSinceEpoch();
    beforeMs = QDateTime(filters.startDays->second, QTime(0, 0)).toMSecsSinceEpoch() + 86'400'000;
  }
  std::vector<WorkPeriodReportRow> out;
  for (const WorkPeriodReportRow& row : rows) {
    if (filters.selected && row.id != *filters.selected) continue;
    if (filters.status == QLatin1String(kWorkPeriodLive) && !row.isLive()) continue;
    if (filters.status == QLatin1String(kWorkPeriodClosed) && row.isLive()) continue;
    // The id and the account name are searched as one text with a blank between them, so a search
    // can match in either or run across the end of one and the start of the other. Both sides are
    // lower-cased, and a search of blanks alone was trimmed to empty and filters nothing.
    if (!search.isEmpty() && !(row.id + QLatin1Char(' ') + row.accountName).toLower().contains(search))
      continue;
    if (fromMs) {
      const std::int64_t started = batchWpLocal(row.startedAt).toMSecsSinceEpoch();
      if (started < *fromMs || started >= *beforeMs) continue;
    }
    out.push_back(row);
  }
  // The sort is stable and both comparisons are strict, so periods with the same start keep the
  // order they had in the input, whichever direction is chosen.
  std::stable_sort(out.begin(), out.end(),
                   [&filters](const WorkPeriodReportRow& a, const WorkPeriodReportRow& b) {
                     return filters.oldestFirst ? a.startedAt < b.startedAt : a.startedAt > b.startedAt;
                   });
  return out;
}

WorkPeriodPageSpan workPeriodPageSpan(int shown, int pageIndex) {
  WorkPeriodPageSpan s;
  // Rounds up to whole pages: 45 rows give (45 + 19) / 20 = 3 pages. A stored index of 7 then
  // shows page 2, starting at row 40 with 5 rows.
  s.pages = (shown + kWorkPeriodPageSize - 1) / kWorkPeriodPageSize;
  // With no rows there are no pages, and std::clamp must not be called with an upper limit of -1,
  // below its lower limit of 0. The zero case is therefore taken first and gives page 0 with 0
  // rows.
  s.current = s.pages == 0 ? 0 : std::clamp(pageIndex, 0, s.pages - 1);
  s.first = s.current * kWorkPeriodPageSize;
  s.count = std::max(0, std::min(kWorkPeriodPageSize, shown - s.first));
  return s;
}

QString workPeriodDate(const std::optional<std::int64_t>& micros) {
  if (!micros) return batchWpTr(kWorkPeriodLive);
  // The C locale keeps the month names the same whatever language the program runs in.
  return QLocale::c().toString(batchWpLocal(*micros), QStringLiteral("dd MMM yyyy, HH:mm:ss"));
}

QString workPeriodDay(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("dd MMM yyyy")); }

QString workPeriodDuration(const WorkPeriodReportRow& row, std::int64_t nowMicros) {
  // A closed period ignores nowMicros, so its duration is fixed; a live one grows with each later
  // time passed in.
  const std::int64_t end = row.endedAt.value_or(nowMicros);
  // Seconds are dropped, not rounded: 59 seconds read as "0:00". A span of 1660 minutes gives 27
  // hours and a rest of 40, written "27:40".
  const std::int64_t minutes = (end - row.startedAt) / 60'000'000;  // truncated
  const std::int64_t rest = batchWpMod(minutes, 60);
  return QString::number(minutes / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

QString workPeriodMoney(const QString& currencySymbol, double amount) {
  return currencySymbol + QLatin1Char(' ') + core::fixed2(amount);
}

QString workPeriodQuantity(double quantity) {
  // Below 9e15 a double holds every whole number exactly and the value fits a 64-bit integer, so
  // the cast loses nothing. Larger values, infinities and NaN must not reach the cast and go to
  // fixed2 instead. 3.0 gives "3", while 2.5 gives "2.50".
  if (std::isfinite(quantity) && quantity == std::round(quantity) && std::abs(quantity) < 9e15)
    return QString::number(std::int64_t(std::round(quantity)));
  return core::fixed2(quantity);
}

QString workPeriodText(const QString& english) {
  const auto& table = i18n::ScreenTexts::builtin(QStringLiteral("work_period_report_texts.json"));
  if (!table.contains(english)) return english;
  return table.text(english);
}

QString workPeriodLanguage() {
  const QString code = i18n::AppLocale::languageCode();
  return code.isEmpty() ? QStringLiteral("en") : code;
}

// Adds the amounts as stored, without rounding them first. Rounding happens when a total is
// written, so a total can differ by a cent from the sum of the rows' printed amounts.
printing::WorkPeriodFigures workPeriodTotals(const std::vector<WorkPeriodReportRow>& rows) {
  printing::WorkPeriodFigures t;
  for (const WorkPeriodReportRow& r : rows) {
    const printing::WorkPeriodFigures& f = r.figures;
    t.invoices += f.invoices;
    t.sales += f.sales;
    t.paid += f.paid;
    t.unpaid += f.unpaid;
    t.credit += f.credit;
    t.tax += f.tax;
    t.cash += f.cash;
    t.card += f.card;
    t.transfer += f.transfer;
  }
  return t;
}

// Computes the totals from `shown` itself but takes `products` as given, so the caller must build
// them from the same rows or the two halves of the summary will disagree. The order of the
// push_back calls is the order in which the lines appear.
printing::SummaryReceipt workPeriodSummary(const store::Record& account,
                                           const std::vector<WorkPeriodReportRow>& shown,
                                           const WorkPeriodReportFilters& filters,
                                           const std::vector<WorkPeriodProductSale>& products,
                                           const QString& language) {
  using Line = printing::SummaryReceiptLine;
  const QString symbol = store::text(account, "currencySymbol");
  const auto money = [&symbol](double v) { return workPeriodMoney(symbol, v); };
  const printing::WorkPeriodFigures t = workPeriodTotals(shown);
  std::vector<Line> lines;
  lines.push_back(Line::title(store::text(account, "name")));
  lines.push_back(Line::title(batchWpTr("wp_reports_title")));
  // A selected id can still leave no rows when another filter excludes that period, so the
  // emptiness test must come before front().
  if (filters.selected && !shown.empty()) {
    const WorkPeriodReportRow& first = shown.front();
    lines.push_back(Line::row(workPeriodText(QStringLiteral("Selected Work Period")), first.id));
    lines.push_back(Line::row(batchWpTr("wp_started"), workPeriodDate(first.startedAt)));
    lines.push_back(Line::row(batchWpTr("wp_ended"), workPeriodDate(first.endedAt)));
    lines.push_back(Line::row(batchWpTr("wp_operator"), first.accountName));
  }
  if (filters.startDays)
    lines.push_back(Line::row(batchWpTr("Period"), workPeriodDay(filters.startDays->first) +
                                                       QStringLiteral(" – ") +
                                                       workPeriodDay(filters.startDays->second)));
  // The filter holds the status as a translation key, so it is translated here and not printed as
  // it stands.
  lines.push_back(Line::row(batchWpTr("Status"), ui::translate(filters.status)));
  if (!filters.search.trimmed().isEmpty())
    lines.push_back(Line::row(batchWpTr("Search"), filters.search.trimmed()));
  lines.push_back(Line::row(batchWpTr("wp_period_count"), QString::number(shown.size())));
  lines.push_back(Line::row(batchWpTr("wp_invoices"), QString::number(t.invoices)));
  lines.push_back(Line::boldRow(batchWpTr("wp_sales"), money(t.sales)));
  lines.push_back(Line::row(batchWpTr("wp_paid"), money(t.paid)));
  lines.push_back(Line::row(batchWpTr("wp_unpaid"), money(t.unpaid)));
  lines.push_back(Line::row(batchWpTr("wp_credit"), money(t.credit)));
  lines.push_back(Line::row(batchWpTr("wp_tax"), money(t.tax)));
  lines.push_back(Line::row(batchWpTr("Cash"), money(t.cash)));
  lines.push_back(Line::row(batchWpTr("Card"), money(t.card)));
  lines.push_back(Line::row(batchWpTr("Transfer"), money(t.transfer)));
  lines.push_back(Line::title(workPeriodText(QStringLiteral("Product Sales (Paid Only)"))));
  if (products.empty()) lines.push_back(Line::row(workPeriodText(QStringLiteral("No paid product sales"))));
  const QString qty = workPeriodText(QStringLiteral("Qty"));
  for (const WorkPeriodProductSale& p : products)
    lines.push_back(Line::row(p.name + QStringLiteral("  (") + qty + QStringLiteral(": ") +
                                  workPeriodQuantity(p.quantity) + QLatin1Char(')'),
                              money(p.amount)));
  return printing::SummaryReceipt(std::move(lines), language);
}

// The header keys and the cells of each row are two separate lists matched by position alone: a
// column added, removed or moved in one must change in the other too. Amounts are written without
// the currency symbol, unlike in the summary.
QByteArray workPeriodCsv(const std::vector<WorkPeriodReportRow>& shown, std::int64_t nowMicros) {
  static const char* const kHeader[] = {"wp_period_id", "wp_started", "wp_ended",    "wp_operator",
                                        "wp_duration",  "Status",     "wp_invoices", "wp_sales",
                                        "wp_paid",      "wp_unpaid",  "wp_credit",   "wp_tax",
                                        "Cash",         "Card",       "Transfer"};
  const auto join = [](const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& c : cells) quoted.push_back(core::quotedCell(c));
    return quoted.join(QLatin1Char(','));
  };
  QStringList header;
  for (const char* key : kHeader) header.push_back(batchWpTr(key));
  QStringList rows{join(header)};
  for (const WorkPeriodReportRow& r : shown) {
    const printing::WorkPeriodFigures& f = r.figures;
    rows.push_back(
        join({r.id, workPeriodDate(r.startedAt), workPeriodDate(r.endedAt), r.accountName,
              workPeriodDuration(r, nowMicros), batchWpTr(r.isLive() ? kWorkPeriodLive : kWorkPeriodClosed),
              QString::number(f.invoices), core::fixed2(f.sales), core::fixed2(f.paid),
              core::fixed2(f.unpaid), core::fixed2(f.credit), core::fixed2(f.tax), core::fixed2(f.cash),
              core::fixed2(f.card), core::fixed2(f.transfer)}));
  }
  // The mark U+FEFF becomes the bytes EF BB BF in UTF-8, by which spreadsheet programs recognise
  // the encoding and read non-Latin names correctly. It must stay the very first character, ahead
  // of the header's opening quote.
  return (QString(QChar(0xFEFF)) + rows.join(QStringLiteral("\r\n"))).toUtf8();
}

// The name depends on the folder and the time alone, so two exports with the same `millis` share
// one path, and writeWorkPeriodFile replaces the earlier file.
QString workPeriodCsvPath(const QString& folder, std::int64_t millis) {
  return folder + QStringLiteral("/Work_Periods_") + QString::number(millis) + QStringLiteral(".csv");
}

QString workPeriodPdfPath(const QString& folder, std::int64_t millis) {
  return folder + QStringLiteral("/Work_Period_Summary_") + QString::number(millis) + QStringLiteral(".pdf");
}

void writeWorkPeriodFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  // QSaveFile writes to a temporary file, and commit() puts it in place of the target. After a
  // short write the `||` skips commit(), and the destructor discards the temporary file, so an
  // earlier file at `path` stays as it was.
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// This list is built during start-up, so code in another source file must not read it while
// initialising its own globals.
const QStringList kWorkPeriodPdfFontKeys{QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"),
                                         QStringLiteral("assets/fonts/NotoSansArabic-Regular.ttf"),
                                         QStringLiteral("assets/fonts/NotoSans-Regular.ttf"),
                                         QStringLiteral("assets/fonts/Arial.ttf")};

printing::PdfFace workPeriodPdfFace(const printing::AssetLoader& load) {
  return printing::summaryPdfFace(load, kWorkPeriodPdfFontKeys);
}

// One such letter is enough, so a mostly Latin text with a single Arabic letter also counts.
// Testing single UTF-16 units works because these blocks lie below U+10000 and the surrogate units
// fall outside the ranges.
bool isWorkPeriodArabicText(const QString& text) {
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF))
      return true;
  }
  return false;
}

namespace {

// One text of the PDF in its own direction, at the absolute side given.
void batchWpDraw(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment side) {
  // AlignAbsolute keeps left as left. Without it Qt mirrors the side for right-to-left text, and
  // an Arabic label would move to the value's side of the row.
  QTextOption option(side | Qt::AlignAbsolute | Qt::AlignVCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(isWorkPeriodArabicText(text) ? Qt::RightToLeft : Qt::LeftToRight);
  p.drawText(box, text, option);
}

// The width decides where the text breaks, and the height of 1e6 is merely large enough not to
// limit it. The metrics are taken for the given device because the same font can measure
// differently at another resolution.
QRectF batchWpMeasure(const QFont& font, QPaintDevice* device, double width, const QString& text) {
  const QFontMetricsF m(font, device);
  return m.boundingRect(QRectF(0, 0, width, 1e6), int(Qt::TextWrapAnywhere), text);
}

}  // namespace

// Each line is measured first, since the layout needs a block's height before it can place it, and
// is drawn by a callback. The callbacks capture their fonts and texts by value, so they do not
// depend on the loop's variables still existing when the layout runs them.
QByteArray workPeriodSummaryPdf(const std::vector<printing::SummaryReceiptLine>& lines,
                                const printing::PdfFace& face) {
  constexpr double kMargin = 32, kHeading = 15, kText = 10, kFooter = 8, kGap = 12, kRowSpace = 4,
                   kRule = 0.5;
  const printing::PdfPageFormat a4{QSizeF(595.28, 841.89), QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                   false};
  // One face serves the regular and the bold text.
  const printing::PdfFontPair fonts{face, face};
  printing::PdfLayout doc(a4, fonts, Qt::LeftToRight);
  const QFont footerFont = fonts.font(kFooter);
  const double footerHeight = QFontMetricsF(footerFont, doc.measureDevice()).height() + 4;
  doc.pageFooter(footerHeight, [footerFont](QPainter& p, const QRectF& box, int page, int pages) {
    p.setFont(footerFont);
    p.setPen(ui::Palette::documentInk);
    batchWpDraw(p, box, QString::number(page) + QStringLiteral(" / ") + QString::number(pages),
                Qt::AlignRight);
  });
  const double width = doc.width();
  for (const printing::SummaryReceiptLine& line : lines) {
    // Here the flag selects the heading style: larger bold text with space around it and no rule
    // beneath. The PDF sets it at the left edge and does not draw a value for it.
    if (line.centered) {
      const QFont font = fonts.font(kHeading, true);
      const QString label = line.label;
      const double h = batchWpMeasure(font, doc.measureDevice(), width, label).height();
      doc.gap(12);
      doc.block(h, [font, label](QPainter& p, const QRectF& box) {
        p.setFont(font);
        p.setPen(ui::Palette::documentInk);
        batchWpDraw(p, box, label, Qt::AlignLeft);
      });
      doc.gap(8);
      continue;
    }
    const QFont font = fonts.font(kText, line.bold);
    const QString label = line.label, value = line.value.value_or(QString());
    const QFontMetricsF m(font, doc.measureDevice());
    // The value gets its natural width plus 1 as slack, but at most half the row; a longer value
    // wraps. The label takes what remains after the gap: in a row 500 wide, a value measuring 59
    // gets 60 and the label 500 - 12 - 60 = 428.
    const double valueWidth = line.value ? std::min(width / 2, m.horizontalAdvance(value) + 1) : 0;
    const double labelWidth = std::max(1.0, width - (line.value ? kGap + valueWidth : 0));
    // The row is as tall as its tallest part, and m.height() keeps it at least one line high when
    // the texts are empty. The padding and the rule add 2 * 4 + 0.5 = 8.5, which the callback
    // below takes off again, so both places must change together.
    const double h =
        std::max({batchWpMeasure(font, doc.measureDevice(), labelWidth, label).height(),
                  line.value ? batchWpMeasure(font, doc.measureDevice(), valueWidth, value).height() : 0.0,
                  m.height()}) +
        2 * kRowSpace + kRule;
    doc.block(h, [=](QPainter& p, const QRectF& box) {
      p.setFont(font);
      p.setPen(ui::Palette::documentInk);
      const QRectF inner(box.left(), box.top() + kRowSpace, box.width(),
                         box.height() - 2 * kRowSpace - kRule);
      batchWpDraw(p, QRectF(inner.left(), inner.top(), labelWidth, inner.height()), label, Qt::AlignLeft);
      if (valueWidth > 0)
        batchWpDraw(p, QRectF(inner.right() - valueWidth, inner.top(), valueWidth, inner.height()), value,
                    Qt::AlignRight);
      p.setPen(QPen(ui::Palette::textMuted, kRule));
      // The line is centred half its thickness above the bottom edge, so the whole stroke stays
      // inside this row's block.
      p.drawLine(QPointF(box.left(), box.bottom() - kRule / 2),
                 QPointF(box.right(), box.bottom() - kRule / 2));
    });
  }
  return doc.toPdf(QStringLiteral("Summary Overview"));
}

}  // namespace reports
