/*
 * Builds printable PDFs of the accounting books and writes them to disk. Each builder, such as
 * balanceSheetPdf, only fills a BookPdf with titles, weighted columns and rows of finished text;
 * renderBookPdf then lays any of them out in the same way: header, period box, table and optional
 * closing line. The last row must be the total or closing row, because the renderer sets it in
 * bold by position. writeBookPdf takes the rendered bytes and returns the path of the new file.
 */
#include <app/accounting/book_pdf.h>

#include <app/platform/private_files.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QTextOption>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace accounting {

namespace {

using printing::PdfAlign;
using printing::PdfColumn;

constexpr double kCompanyPoints = 22, kAddressPoints = 11, kDatePoints = 10;
constexpr double kPeriodPoints = 10, kClosingPoints = 10;
// Kept free at the left and right of the cell text. The row measuring in renderBookPdf and
// drawCells must both subtract it twice, or text would wrap differently from the height reserved
// for it.
constexpr double kCellPad = 5;

// The key keeps its @arg0 placeholder when it is looked up, so one translation serves every value.
QString filled(const QString& key, const QString& value) { return ui::translate(key, {{"arg0", value}}); }

Qt::Alignment alignOf(PdfAlign a) {
  switch (a) {
    case PdfAlign::start:
      return Qt::AlignLeft;
    case PdfAlign::center:
      return Qt::AlignHCenter;
    case PdfAlign::end:
      return Qt::AlignRight;
  }
  // Reached only by a value outside the enum; it gives every path a return.
  return Qt::AlignLeft;
}

// Shares the width out by weight, so weights need not add up to anything set. Weights 2.5, 1.2,
// 2.5 and 1.2 total 7.4, and a width of 740 gives 250, 120, 250 and 120. With columns present, the
// weights must not total zero.
std::vector<double> widthsOf(const std::vector<PdfColumn>& columns, double width) {
  const double total = std::accumulate(columns.begin(), columns.end(), 0.0,
                                       [](double s, const PdfColumn& c) { return s + c.weight; });
  std::vector<double> w;
  for (const PdfColumn& c : columns) w.push_back(width * c.weight / total);
  return w;
}

void drawCells(QPainter& p, const QRectF& box, const std::vector<PdfColumn>& columns,
               const std::vector<double>& widths, const QStringList& cells, const QFont& font,
               const QColor& ink) {
  p.setFont(font);
  p.setPen(ink);
  double x = box.left();
  // The columns lead, not the cells: a short row is filled with blanks and surplus cells are not
  // drawn. The caller must give one width per column.
  for (size_t i = 0; i < columns.size(); ++i) {
    const QRectF cell(x + kCellPad, box.top(), widths[i] - 2 * kCellPad, box.height());
    QTextOption option(alignOf(columns[i].align) | Qt::AlignVCenter);
    // Breaks between words where it can and inside a word only when that word is wider than the
    // cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(cell, i < size_t(cells.size()) ? cells[int(i)] : QString(), option);
    x += widths[i];
  }
}

void drawGrid(QPainter& p, const QRectF& box, const std::vector<double>& widths) {
  p.setPen(QPen(ui::Palette::bookPdfGrid, 0.5));
  // Without this, drawRect would fill the box with whatever brush the painter last had. The
  // heading paints its band before the grid and would lose it.
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
  double x = box.left();
  // Draws only the lines between columns, as the box already has the outer right edge. Written as
  // i + 1 so that an empty list does not wrap the unsigned size.
  for (size_t i = 0; i + 1 < widths.size(); ++i) {
    x += widths[i];
    p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
  }
}

}  // namespace

// Zero and negative amounts both become a dash. Total and balance cells call amountText directly,
// so they show their figure even when it is zero.
QString trialAmountText(double amount) { return amount > 0 ? amountText(amount) : QStringLiteral("-"); }

QByteArray renderBookPdf(const BookPdf& pdf) {
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(QStringLiteral("en"));
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  // Margins must be set before the layout is built from the format, since the usable width is
  // asked of the layout next.
  format.margins = QMarginsF(pdf.margin, pdf.margin, pdf.margin, pdf.margin);
  printing::PdfLayout doc(format, fonts);
  const double width = doc.width();

  // The header: the company at the left, the title and date at the right.
  struct Line {
    QString text;
    double points;
    bool bold;
    QColor color;
  };
  // The name line is there even when empty, while an empty address or phone adds no line and takes
  // no height.
  std::vector<Line> left = {{pdf.company.name, kCompanyPoints, true, ui::Palette::bookPdfCompany}};
  if (!pdf.company.address.isEmpty())
    left.push_back({pdf.company.address, kAddressPoints, false, ui::Palette::bookPdfAddress});
  if (!pdf.company.phone.isEmpty())
    left.push_back({filled(QStringLiteral("Contact: @arg0"), pdf.company.phone), kAddressPoints, false,
                    ui::Palette::bookPdfAddress});
  const std::vector<Line> right = {{pdf.title, pdf.titlePoints, true, ui::Palette::bookPdfBand},
                                   {filled(QStringLiteral("Report Date: @arg0"), dayText(pdf.reportDate)),
                                    kDatePoints, false, ui::Palette::documentInk}};
  // Adds up the same font height plus 2 per line that the draw step below advances by. Change both
  // together, or the lines run past the block.
  auto heightOf = [&](const std::vector<Line>& lines) {
    double h = 0;
    for (const Line& l : lines)
      h += QFontMetricsF(fonts.font(l.points, l.bold), doc.measureDevice()).height() + 2;
    return h;
  };
  // The two columns share one block, so the taller one sets its height.
  const double headerHeight = std::max(heightOf(left), heightOf(right));
  // The lines and fonts are captured by copy, so the drawing does not depend on these locals,
  // whenever the layout runs it.
  doc.block(headerHeight, [left, right, fonts](QPainter& p, const QRectF& box) {
    auto draw = [&](const std::vector<Line>& lines, Qt::Alignment align, double from, double w) {
      double y = box.top();
      for (const Line& l : lines) {
        const QFont f = fonts.font(l.points, l.bold);
        const double h = QFontMetricsF(f, p.device()).height() + 2;
        p.setFont(f);
        p.setPen(l.color);
        p.drawText(QRectF(from, y, w, h), int(align | Qt::AlignVCenter | Qt::TextSingleLine), l.text);
        y += h;
      }
    };
    draw(right, Qt::AlignRight, box.left(), box.width());
    // The company text gets only the left 60 percent, while the title and date align right across
    // the full width. Each line stays single, so a long address does not wrap.
    draw(left, Qt::AlignLeft, box.left(), box.width() * 0.6);
  });
  doc.gap(12);

  // The period box.
  const QString periodLine = filled(pdf.periodKey, pdf.period);
  const QFont periodFont = fonts.font(kPeriodPoints, true);
  // The text is centred vertically, so the extra 12 leaves 6 above and 6 below.
  const double periodHeight = QFontMetricsF(periodFont, doc.measureDevice()).height() + 12;
  doc.block(periodHeight, [periodLine, periodFont](QPainter& p, const QRectF& box) {
    p.setPen(QPen(ui::Palette::bookPdfPeriodBorder, 0.8));
    p.setBrush(ui::Palette::bookPdfPeriodFill);
    p.drawRect(box);
    p.setFont(periodFont);
    p.setPen(ui::Palette::documentInk);
    p.drawText(box.adjusted(8, 0, -8, 0), int(Qt::AlignLeft | Qt::AlignVCenter), periodLine);
  });
  doc.gap(12);

  // The table.
  const std::vector<double> widths = widthsOf(pdf.columns, width);
  const QFont headingFont = fonts.font(pdf.headingPoints, true);
  const QFont bodyFont = fonts.font(pdf.bodyPoints), boldFont = fonts.font(pdf.bodyPoints, true);
  QStringList headings;
  for (const PdfColumn& c : pdf.columns) headings << c.heading;
  const std::vector<PdfColumn> columns = pdf.columns;
  std::vector<printing::PdfLayout::DrawnRow> rows;
  rows.reserve(pdf.rows.size());
  const QFontMetricsF metrics(bodyFont, doc.measureDevice());
  for (size_t r = 0; r < pdf.rows.size(); ++r) {
    const QStringList cells = pdf.rows[r];
    // Bold goes by position: the last row, and the first when boldFirstRow is set. A builder that
    // adds a row after its total would move the bold to that row.
    const bool total = r + 1 == pdf.rows.size() || (r == 0 && pdf.boldFirstRow);
    // Starts from one line of text, so a row of blank cells still has a normal height.
    double h = metrics.height();
    // The tallest wrapped cell sets the row height. Each text is measured in its column's width
    // less the padding, with a height limit of 1e6 that stands for unlimited. Both bounds are
    // needed because a row may have more cells than there are columns.
    for (int i = 0; i < cells.size() && size_t(i) < widths.size(); ++i)
      h = std::max(h, metrics
                          .boundingRect(QRectF(0, 0, widths[size_t(i)] - 2 * kCellPad, 1e6),
                                        int(Qt::TextWrapAnywhere), cells[i])
                          .height());
    const QFont font = total ? boldFont : bodyFont;
    // The extra 10 leaves about 5 above and below the tallest cell: two lines of 12 make a row of
    // 34. Each row captures its own copies of its cells and font.
    rows.push_back({h + 10, [cells, columns, widths, font](QPainter& p, const QRectF& box) {
                      drawGrid(p, box, widths);
                      drawCells(p, box, columns, widths, cells, font, ui::Palette::documentInk);
                    }});
  }
  doc.headedRows(
      pdf.headingHeight,
      [headings, columns, widths, headingFont](QPainter& p, const QRectF& box) {
        // The band is filled first; filled later, it would cover the grid and the headings.
        p.fillRect(box, ui::Palette::bookPdfBand);
        drawGrid(p, box, widths);
        drawCells(p, box, columns, widths, headings, headingFont, ui::Palette::documentPaper);
      },
      std::move(rows));

  // An empty closing line adds neither text nor gap.
  if (!pdf.closingLine.isEmpty()) {
    doc.gap(10);
    doc.text(pdf.closingLine, kClosingPoints, false, PdfAlign::end, ui::Palette::bookPdfClosing, true);
  }
  return doc.toPdf(pdf.title);
}

namespace {

// Rows of two sides: index by index, blank where a side has ended.
template <class Row>
std::vector<QStringList> sideBySide(const std::vector<Row>& leftRows, const std::vector<Row>& rightRows) {
  // Every row gets exactly four cells, so the right side stays in the third and fourth columns
  // after the left has ended. Three liabilities and one asset give three rows, the last two ending
  // in two blanks. Row can be any type with a head and an amount, here HeadRow and AccountRow.
  std::vector<QStringList> rows;
  const size_t n = std::max(leftRows.size(), rightRows.size());
  for (size_t i = 0; i < n; ++i) {
    QStringList cells;
    if (i < leftRows.size())
      cells << leftRows[i].head << amountText(leftRows[i].amount);
    else
      cells << QString() << QString();
    if (i < rightRows.size())
      cells << rightRows[i].head << amountText(rightRows[i].amount);
    else
      cells << QString() << QString();
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

// The columns must follow the order sideBySide gives its cells: left head, left amount, right
// head, right amount. Heads come from the sheet as they are, and only the headings carry the
// currency symbol.
BookPdf balanceSheetPdf(const BalanceSheet& sheet, const BookCompany& company, const BookPeriod& period,
                        const QDate& today) {
  BookPdf pdf;
  pdf.company = company;
  pdf.title = QStringLiteral("BALANCE SHEET");
  pdf.periodKey = QStringLiteral("PERIOD: @arg0");
  pdf.period = periodText(period);
  pdf.reportDate = today;
  const QString s = company.currencySymbol;
  pdf.columns = {{QStringLiteral("Liabilities (Cr.)"), 2.5, PdfAlign::start},
                 {QStringLiteral("Cr. (") + s + QStringLiteral(")"), 1.2, PdfAlign::end},
                 {QStringLiteral("Assets (Dr.)"), 2.5, PdfAlign::start},
                 {QStringLiteral("Dr. (") + s + QStringLiteral(")"), 1.2, PdfAlign::end}};
  pdf.rows = sideBySide(sheet.liabilities, sheet.assets);
  pdf.rows.push_back({QStringLiteral("TOTAL"), amountText(sheet.totalLiabilities), QStringLiteral("TOTAL"),
                      amountText(sheet.totalAssets)});
  // A sheet that does not tally is still produced, only without this line.
  if (sheet.tallies()) pdf.closingLine = QStringLiteral("*** The Balance Sheet is perfectly tallied ***");
  return pdf;
}

BookPdf trialBalancePdf(const TrialBalance& trial, const BookCompany& company, const BookPeriod& period,
                        const QDate& today) {
  BookPdf pdf;
  pdf.company = company;
  pdf.title = QStringLiteral("TRIAL BALANCE");
  pdf.periodKey = QStringLiteral("PERIOD: @arg0");
  pdf.period = periodText(period);
  pdf.reportDate = today;
  pdf.columns = {{QStringLiteral("Account Head / Particulars"), 3.0, PdfAlign::start},
                 {QStringLiteral("Debit"), 1.2, PdfAlign::end},
                 {QStringLiteral("Credit"), 1.2, PdfAlign::end}};
  // One row per head, with a dash in the column that has no amount: a debit of 500 prints as 500
  // and a dash, in the form amountText gives.
  for (const TrialRow& r : trial.entries)
    pdf.rows.push_back({r.head, trialAmountText(r.dr), trialAmountText(r.cr)});
  pdf.rows.push_back({QStringLiteral("TOTAL"), amountText(trial.totalDebit), amountText(trial.totalCredit)});
  if (trial.tallies()) pdf.closingLine = QStringLiteral("*** The Trial Balance is perfectly tallied ***");
  return pdf;
}

BookPdf profitAndLossPdf(const ProfitAndLoss& account, const BookCompany& company, const BookPeriod& period,
                         const QDate& today) {
  BookPdf pdf;
  pdf.company = company;
  pdf.title = QStringLiteral("PROFIT & LOSS A/C");
  pdf.periodKey = QStringLiteral("FOR THE PERIOD: @arg0");
  pdf.period = periodText(period);
  pdf.reportDate = today;
  const QString amount = QStringLiteral("Amount (") + company.currencySymbol + QStringLiteral(")");
  pdf.columns = {{QStringLiteral("Particulars (Dr)"), 2.5, PdfAlign::start},
                 {amount, 1.2, PdfAlign::end},
                 {QStringLiteral("Particulars (Cr)"), 2.5, PdfAlign::start},
                 {amount, 1.2, PdfAlign::end}};
  pdf.rows = sideBySide(account.debitRows, account.creditRows);
  // profitAndLossOf levels the two sides with the profit or loss row, so one grand total serves
  // both.
  pdf.rows.push_back({QStringLiteral("TOTAL"), amountText(account.grandTotal), QStringLiteral("TOTAL"),
                      amountText(account.grandTotal)});
  return pdf;
}

// Makes the cash book layout, which generalLedgerPdf reuses. The sizes set here replace the
// BookPdf defaults, and the opening row comes first because boldFirstRow makes whatever is first
// bold.
BookPdf cashBookPdf(const CashBook& cashBook, const QString& book, const BookCompany& company,
                    const BookPeriod& period, const QDate& today) {
  BookPdf pdf;
  pdf.company = company;
  pdf.title = book.toUpper();
  pdf.periodKey = QStringLiteral("PERIOD: @arg0");
  pdf.period = periodText(period);
  pdf.reportDate = today;
  pdf.margin = 32;
  pdf.titlePoints = 16;
  pdf.headingHeight = 24;
  pdf.headingPoints = 10;
  pdf.bodyPoints = 9;
  pdf.boldFirstRow = true;
  pdf.columns = {{QStringLiteral("Date"), 1.2, PdfAlign::start},
                 {QStringLiteral("Particulars"), 2.5, PdfAlign::start},
                 {QStringLiteral("Ref / Voucher No"), 1.5, PdfAlign::start},
                 {QStringLiteral("In (+)"), 1.2, PdfAlign::end},
                 {QStringLiteral("Out (-)"), 1.2, PdfAlign::end},
                 {QStringLiteral("Balance"), 1.2, PdfAlign::end}};
  const QString dash = QStringLiteral("-");
  pdf.rows.push_back(
      {QString(), QStringLiteral("OPENING BALANCE"), dash, dash, dash, amountText(cashBook.opening)});
  // Row times are in microseconds, hence the division by 1000: 5,000,000 becomes 5,000
  // milliseconds. The C locale keeps the date digits the same whatever the user's language.
  for (const CashBookRow& r : cashBook.rows)
    pdf.rows.push_back({QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000),
                                              QStringLiteral("dd/MM/yyyy")),
                        r.particulars, r.ref, trialAmountText(r.inAmt), trialAmountText(r.outAmt),
                        amountText(r.balance)});
  // The totals use amountText, so a period without movement shows zero amounts here where the
  // opening row has dashes.
  pdf.rows.push_back({QString(), QStringLiteral("CLOSING BALANCE"), dash, amountText(cashBook.totalIn),
                      amountText(cashBook.totalOut), amountText(cashBook.closing)});
  return pdf;
}

// Starts from the finished cash book and overwrites what differs. It relies on cashBookPdf keeping
// the in and out amounts at columns 3 and 4 and on its opening row being first; that row is added
// even when the ledger has no entries, so front() has something to replace.
BookPdf generalLedgerPdf(const CashBook& ledger, const QString& type, const BookCompany& company,
                         const BookPeriod& period, const QDate& today) {
  BookPdf pdf = cashBookPdf(ledger, type, company, period, today);
  pdf.title = QStringLiteral("@arg0 LEDGER").replace(QStringLiteral("@arg0"), type.toUpper());
  pdf.period = ledgerPeriodText(period);
  pdf.columns[3].heading = QStringLiteral("Debit (Dr)");
  pdf.columns[4].heading = QStringLiteral("Credit (Cr)");
  pdf.rows.front() = {QString(), QStringLiteral("OPENING BALANCE"), QStringLiteral("-"), QString(),
                      QString(), amountText(ledger.opening)};
  return pdf;
}

// "Cash Book" becomes "Cash_Book_"; the last underscore parts the name from the time writeBookPdf
// appends. The work is done on a copy because replace changes the string in place.
QString cashBookFileBase(const QString& book) {
  return QString(book).replace(QLatin1Char(' '), QLatin1Char('_')) + QLatin1Char('_');
}

QString writeBookPdf(const QByteArray& bytes, const QString& base) {
  // The milliseconds in the name keep exports made at different moments apart. The base goes into
  // the path unchanged, so it must be usable as a file name.
  const QString path = platform::privateTempFolder() + QLatin1Char('/') + base +
                       QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".pdf");
  QSaveFile file(path);
  // The steps run in order and stop at the first failure, so commit happens only after every byte
  // was accepted. QSaveFile writes to a temporary file until then, so a failed export leaves no
  // partial file under the final name. Any failure becomes an exception with the file's own error
  // text.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

}  // namespace accounting
