/*
 * Turns a ledger and a period into a finished PDF in three steps that run in order. statementFacts
 * reads the records and settles the texts, totals and rows as plain strings; statementPdf lays
 * those strings out from the top of an A4 page downwards; writeStatement calls statementPdf and
 * stores the bytes. StatementFacts is what passes between them, so the drawing code reads no
 * records, and a caller may change the title or the party lines before drawing. Direction follows
 * the language kept in the facts: for Arabic and Urdu, the boxes placed by hand are mirrored here.
 */
#include <app/customers/ledger_statement.h>

#include <app/core/file_names.h>
#include <app/customers/customer_texts.h>
#include <app/i18n/app_locale.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui_base/theme.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace customers {

using store::Record;

namespace {

// The day is taken in the machine's local time zone, so an instant close to midnight can print as
// a different day on a machine set to another zone.
QString dayText(std::int64_t millis) {
  return QDateTime::fromMSecsSinceEpoch(millis).date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Anything not above zero becomes a dash, so the unused side of an entry does not read as an
// amount. The total row calls money directly and therefore prints a zero total as a figure.
QString amountCell(double v) { return v > 0 ? money(v) : QStringLiteral("-"); }

// Each line of a value isolated in the direction of its first letter, so
// that a date, a period or a reference keeps its written order on a right to
// left page.
QString isolated(const QString& value) {
  // An isolate ends with its paragraph, so one pair of marks around a text of several lines would
  // not cover the later ones. "12\n(By Cash)" therefore becomes two isolates, and an empty line
  // stays empty.
  QStringList lines = value.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (!line.isEmpty()) line = QChar(0x2068) + line + QChar(0x2069);
  return lines.join(QLatin1Char('\n'));
}

// The entries' table: a heading band in the statement's slate with white
// bold labels, then the rows, each cell framed by the grid, its text at the
// start side and centred in its height. The heading is drawn once; rows
// that do not fit a page go on to the next.
constexpr double kColumnWeights[] = {1.3, 0.9, 1.6, 1, 1};
constexpr double kCellPadding = 5;
constexpr double kHeadingHeight = 28;
constexpr double kBodyPoints = 10;

void entryTable(printing::PdfLayout& doc, const printing::PdfFontPair& fonts, bool rtl,
                const QStringList& headings, const std::vector<QStringList>& rows) {
  // The weights are shares of the page width, not points. They add up to 5.8, so on a width of 580
  // the columns measure 130, 90, 160, 100 and 100.
  double weights = 0;
  for (double w : kColumnWeights) weights += w;
  std::vector<double> widths;
  for (double w : kColumnWeights) widths.push_back(doc.width() * w / weights);
  // The cells of a row from the start edge, mirrored for right to left.
  const auto cells = [widths, rtl](const QRectF& box) {
    std::vector<QRectF> out;
    // x is the distance from the start edge. In a box from 0 to 580, the 130 wide first column
    // covers 0 to 130 from left to right, and 450 to 580 when mirrored.
    double x = 0;
    for (double w : widths) {
      out.emplace_back(rtl ? box.right() - x - w : box.left() + x, box.top(), w, box.height());
      x += w;
    }
    return out;
  };
  // Qt swaps left and right by itself under a right to left layout. The side is already chosen
  // here, so AlignAbsolute keeps it from being swapped a second time.
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  const QFont heading = fonts.font(kBodyPoints, true), body = fonts.font(kBodyPoints);
  const QFontMetricsF metrics(body, doc.measureDevice());
  const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  const auto rowHeight = [&](const QStringList& texts) {
    // Starts from one line of text, so a row of empty cells keeps a readable height. The tallest
    // wrapped cell then decides for the whole row. QStringList::value gives an empty text for an
    // index past the end, so a row with too few cells is harmless. The width measured must stay
    // the width drawn below, less the padding on both sides, or the text would wrap differently
    // from its box.
    double height = metrics.height();
    for (std::size_t i = 0; i < widths.size(); ++i)
      height = std::max(height,
                        printing::wrappedTextHeight(texts.value(int(i)), body, widths[i] - 2 * kCellPadding,
                                                    doc.measureDevice(), direction));
    return height + 2 * kCellPadding;
  };
  // Heights are worked out before anything is placed, because the first one is needed to keep the
  // heading with its first row.
  std::vector<double> heights;
  for (const QStringList& r : rows) heights.push_back(rowHeight(r));
  // Asks for room for the heading and the first row as one piece, so that the heading does not
  // stand alone at the foot of a page.
  doc.keepTogether(kHeadingHeight + (heights.empty() ? 0 : heights.front()));
  // The painter captures by value: it carries its own fonts, widths and texts and does not depend
  // on this function's variables.
  doc.block(kHeadingHeight, [=](QPainter& p, const QRectF& box) {
    p.fillRect(box, ui::Palette::documentSlate);
    p.setFont(heading);
    p.setPen(ui::Palette::documentPaper);
    const std::vector<QRectF> at = cells(box);
    for (std::size_t i = 0; i < at.size(); ++i)
      p.drawText(at[i].adjusted(kCellPadding, 0, -kCellPadding, 0), align, headings.value(int(i)));
    // The grid goes on after the fill and the labels, since a fill drawn later would cover its
    // lines.
    p.setPen(QPen(ui::Palette::statementGrid, 0.5));
    for (const QRectF& cell : at) p.drawRect(cell);
  });
  for (std::size_t r = 0; r < rows.size(); ++r)
    doc.block(heights[r], [=, texts = rows[r]](QPainter& p, const QRectF& box) {
      const std::vector<QRectF> at = cells(box);
      p.setFont(body);
      p.setPen(ui::Palette::documentInk);
      for (std::size_t i = 0; i < at.size(); ++i)
        printing::drawWrappedText(p, at[i].adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding),
                                  rtl ? isolated(texts.value(int(i))) : texts.value(int(i)), align,
                                  direction);
      p.setPen(QPen(ui::Palette::statementGrid, 0.5));
      for (const QRectF& cell : at) p.drawRect(cell);
    });
}

}  // namespace

// Lower case matters here: statementPdf compares the code with "ar" and "ur" letter for letter to
// choose the direction.
QString statementLanguage() { return i18n::AppLocale::languageCode().toLower(); }

QString statementFileName(const QString& customerName) {
  const QString name = customerName.isEmpty() ? QStringLiteral("Customer") : customerName;
  return core::fileNameSafe(name).left(80) + QStringLiteral("_Ledger.pdf");
}

StatementFacts statementFacts(const Record& customer, const LedgerPeriod& period,
                              const std::optional<Record>& company, const QString& language) {
  auto t = [&](const char* key) { return ledgerText(QString::fromUtf8(key), language); };
  StatementFacts f;
  f.language = language;
  // Without a company an empty record is read instead, so the code below needs no second path and
  // the name falls to its placeholder.
  const Record account = company.value_or(Record::object());
  f.companyName =
      store::isNullOrMissing(account, "name") ? t("Your Company Name") : store::text(account, "name");
  f.companyAddress = store::text(account, "address");
  f.companyPhone = store::text(account, "phone");
  f.symbol = store::text(account, "currencySymbol").trimmed();
  f.customerName = store::text(customer, "name");
  f.customerPhone = store::text(customer, "phone");
  f.customerAddress = store::text(customer, "address");
  f.today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

  // The totals come from the view, which has already applied the period, and are not added up
  // again from the rows.
  const LedgerView view = viewOf(sortedLines(customer), period);
  f.debit = view.debit;
  f.credit = view.credit;
  // Both ends are dereferenced here, so filtered() must hold only when both are set. Without a
  // filter the period runs from the first line's day to the last line's, which relies on the lines
  // having been sorted above.
  if (period.filtered())
    f.periodText = dayText(*period.startMillis) + QStringLiteral("  To  ") + dayText(*period.endMillis);
  else if (!view.lines.empty())
    f.periodText =
        dayText(view.lines.front().millis) + QStringLiteral("  To  ") + dayText(view.lines.back().millis);
  else
    f.periodText = t("All Time");

  // The reference cell can take up to three lines: the reference, the mode in brackets and the
  // receiver, for example "12", "(By Cash)" and "By: Admin". The line breaks count later, when the
  // row's height is measured.
  for (const LedgerLine& l : view.lines) {
    const LedgerRef shown = splitLedgerRef(l.ref);
    QString ref = shown.reference;
    if (!shown.mode.isEmpty())
      ref += QStringLiteral("\n(") + ledgerText(shown.mode, language) + QLatin1Char(')');
    if (!l.receivedBy.isEmpty())
      ref += QLatin1Char('\n') + t("By:") + QLatin1Char(' ') + ledgerText(l.receivedBy, language);
    f.rows.push_back(
        {entryDateText(l), ledgerText(l.voucher, language), ref, amountCell(l.debit), amountCell(l.credit)});
  }
  // The total row is added only after real entries. StatementFacts::empty() tests the rows, so a
  // total on its own would make an empty period look filled.
  if (!f.rows.empty())
    f.rows.push_back({QString(), QString(), QStringLiteral("TOTAL"), money(f.debit), money(f.credit)});

  // The sign is told by the mark and the figure is printed without it: 300 reads "300.00 (DUE)"
  // and -300 reads "300.00 (ADVANCE)". A balance of exactly zero gets no mark.
  const double balance = view.balance();
  QString mark;
  if (balance > 0) mark = t("(DUE)");
  if (balance < 0) mark = t("(ADVANCE)");
  f.closingText = t("CLOSING BALANCE") + QStringLiteral(" : ") + f.symbol + QLatin1Char(' ') +
                  money(std::fabs(balance)) + QLatin1Char(' ') + mark;
  f.fileName = statementFileName(f.customerName);
  f.shareText = t("Ledger Statement for") + QLatin1Char(' ') + f.customerName + QStringLiteral(" (") +
                f.periodText + QLatin1Char(')');
  return f;
}

// Adds the blocks in reading order, so moving a call moves its part of the page. Painters that
// capture by reference use variables of this function, and toPdf is called on both ways out while
// those are still alive.
QByteArray statementPdf(const StatementFacts& f) {
  using printing::PdfAlign;
  auto t = [&](const char* key) { return ledgerText(QString::fromUtf8(key), f.language); };
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(32, 32, 32, 32);
  const bool rtl = f.language == QLatin1String("ar") || f.language == QLatin1String("ur");
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(f.language);
  printing::PdfLayout doc(format, fonts, rtl ? Qt::RightToLeft : Qt::LeftToRight);

  // The heading: the company at the start, the title and the date at the end.
  doc.block(56, [&](QPainter& p, const QRectF& box) {
    // The boxes are placed by hand, so their sides are absolute.
    const Qt::Alignment startSide = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment endSide = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    p.setFont(fonts.font(24, true));
    p.setPen(ui::Palette::chipText);
    // The name gets 60 percent of the width at the start side: 300 of a width of 500, from the
    // left edge or, mirrored, ending at the right one.
    p.drawText(QRectF(rtl ? box.right() - box.width() * 0.6 : box.left(), box.top(), box.width() * 0.6, 30),
               startSide | Qt::AlignVCenter, f.companyName);
    p.setFont(fonts.font(16, true));
    p.setPen(ui::Palette::documentSlate);
    p.drawText(QRectF(box.left(), box.top(), box.width(), 22), endSide | Qt::AlignVCenter,
               f.title.isEmpty() ? t("CUSTOMER LEDGER") : f.title);
    p.setFont(fonts.font(11));
    p.setPen(ui::Palette::documentInk);
    // The date begins 28 below the top, under the 22 high title, and ends at 44, inside the 56 the
    // block reserves.
    p.drawText(QRectF(box.left(), box.top() + 28, box.width(), 16), endSide | Qt::AlignVCenter,
               t("Date") + QStringLiteral(": ") + isolated(f.today));
  });
  if (!f.companyAddress.isEmpty())
    doc.text(f.companyAddress, 11, false, PdfAlign::start, ui::Palette::statementCompanyInk);
  if (!f.companyPhone.isEmpty())
    doc.text(t("Contact") + QStringLiteral(": ") + isolated(f.companyPhone), 11, false, PdfAlign::start,
             ui::Palette::statementCompanyInk);
  doc.gap(15);
  doc.text(f.partyHeading.isEmpty() ? t("Billed To:") : f.partyHeading, 10, false, PdfAlign::start,
           ui::Palette::statementCaption);
  doc.gap(2);
  doc.text(f.customerName, 16, true);
  // A phone or an address keeps its written order inside a right to left line.
  if (!f.customerPhone.isEmpty()) doc.text(t("Phone") + QStringLiteral(": ") + isolated(f.customerPhone), 11);
  if (!f.customerAddress.isEmpty())
    doc.text(t("Address") + QStringLiteral(": ") + isolated(f.customerAddress), 11);
  if (!f.partyLine.isEmpty()) doc.text(f.partyLine, 11);
  doc.gap(15);
  // Isolated as one piece, so that on a right to left page the two dates do not change places
  // around "To".
  const QString period = t("STATEMENT PERIOD") + QStringLiteral(": ") + isolated(f.periodText);
  doc.block(32, [&](QPainter& p, const QRectF& box) {
    QPainterPath frame;
    frame.addRoundedRect(box, 4, 4);
    p.fillPath(frame, ui::Palette::documentFieldFill);
    p.setPen(QPen(ui::Palette::documentLine, 1));
    p.drawPath(frame);
    p.setFont(fonts.font(11, true));
    p.setPen(ui::Palette::documentInk);
    p.drawText(box.adjusted(12, 8, -12, -8),
               (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter, period);
  });
  doc.gap(15);
  // No rows means no total row either, so the statement ends here with a notice in place of the
  // table and the closing balance.
  if (f.empty()) {
    doc.text(t("No transactions found for this period."), 11, false, PdfAlign::start,
             ui::Palette::textDisabled);
    return doc.toPdf(f.fileName);
  }
  const QString sym = QStringLiteral(" (") + f.symbol + QLatin1Char(')');
  entryTable(doc, fonts, rtl, {t("Date"), t("Voucher"), t("Ref"), t("Debit") + sym, t("Credit") + sym},
             f.rows);
  doc.gap(15);
  doc.block(40, [&](QPainter& p, const QRectF& box) {
    const QFont font = fonts.font(13, true);
    // The card is as wide as its text plus 32, which the insets of 16 on both sides use up again.
    // Measuring on the painter's own device keeps that width true to what is drawn; change the 32
    // and the 16 together.
    const double w = QFontMetricsF(font, p.device()).horizontalAdvance(f.closingText) + 32;
    const QRectF card(rtl ? box.left() : box.right() - w, box.top(), w, 38);
    QPainterPath frame;
    frame.addRoundedRect(card, 6, 6);
    p.fillPath(frame, ui::Palette::documentBlueTint);
    p.setPen(QPen(ui::Palette::statementBalanceBorder, 1));
    p.drawPath(frame);
    p.setFont(font);
    p.setPen(ui::Palette::chipText);
    p.drawText(card.adjusted(16, 10, -16, -10), Qt::AlignCenter, f.closingText);
  });
  return doc.toPdf(f.fileName);
}

QString writeStatement(const StatementFacts& facts, const QString& folder) {
  // The canonical path resolves links and is empty when the folder does not exist, so this one
  // call also serves as the existence test.
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) throw std::runtime_error("the temporary folder cannot be found");
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + facts.fileName);
  // The file name is a public field that a caller may have set, so the result is checked and not
  // assumed. With the folder "/tmp/a", the name "../x.pdf" cleans to "/tmp/x.pdf", whose parent
  // "/tmp" differs, and nothing is written.
  if (QFileInfo(path).absolutePath() != root)
    throw std::runtime_error("the file would leave the temporary folder");
  // The whole PDF is made before the file is opened, so an error while drawing leaves the disk
  // untouched.
  const QByteArray pdf = statementPdf(facts);
  // QSaveFile writes beside the target and replaces it on commit. A failed open or a short write
  // skips the commit, and a file already there stays as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
    throw std::runtime_error("the file could not be written: " + file.errorString().toStdString());
  return path;
}

}  // namespace customers
