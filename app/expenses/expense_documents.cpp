/*
 * Turns an expense or a list of expenses into a printable PDF, in two stages. voucherFacts() and
 * reportFacts() first settle each record's values into finished strings, with fallbacks,
 * translation and direction marks applied; voucherPdf() and reportPdf() then lay those strings out
 * and translate only their own fixed captions. Both kinds of document share documentHeading() for
 * the company lines and the same start/end alignment scheme for right-to-left pages.
 * writeDocument() stands apart: it takes finished bytes and a file name and puts them in an
 * existing folder, throwing when it cannot.
 */
#include <app/expenses/expense_documents.h>

#include <app/core/file_names.h>
#include <app/core/time_util.h>
#include <app/expenses/expense_texts.h>
#include <app/printing/amount_words.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui_base/theme.h>

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextOption>

#include <stdexcept>

namespace expenses {

using store::Record;

namespace {

// Trims the company field and treats the literal text "null" as absent, so a stored "null" never
// prints as a name, address or phone. The match is case-sensitive.
QString headingValue(const Record& company, const char* key) {
  const QString v = store::text(company, key).trimmed();
  return v == QLatin1String("null") ? QString() : v;
}

// Arabic is the one language laid out right to left; text direction, alignment and mirrored
// positions all follow from this test.
bool rightToLeft(const QString& language) { return language == QLatin1String("ar"); }

// In a right-to-left document a value keeps the order it was written in
// ("12 Market Road", "15/06/2024 02:05 PM") wherever it stands.
QString isolated(const QString& value, const QString& language) {
  // U+2068 opens an isolate whose direction comes from the value's first strong letter and U+2069
  // closes it, so a Latin address reads left to right while an Arabic name still reads right to
  // left. An empty value stays empty, which lets callers go on testing it with isEmpty().
  return rightToLeft(language) && !value.isEmpty() ? QChar(0x2068) + value + QChar(0x2069) : value;
}

// Isolates the value itself before filling @arg0, so callers pass it raw; isolating it beforehand
// would wrap it twice.
QString arg0(const char* english, const QString& value, const QString& language) {
  return _tp(QString::fromUtf8(english), {{QStringLiteral("arg0"), isolated(value, language)}}, language);
}

// Trimming serves only the blank test: a field of spaces gives "N/A", while any other value goes
// to the translation untrimmed.
QString shownOrNa(const Record& expense, const char* key, const QString& language) {
  const QString v = store::text(expense, key);
  return v.trimmed().isEmpty() ? QStringLiteral("N/A") : _t(v, language);
}

// One paragraph in a box, in the document's direction.
void drawPara(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align, bool rtl) {
  // Font, pen and text option are set on every call, so no paragraph depends on what was drawn
  // before it. Only the box given here limits the wrapping, so its height should come from
  // paraHeight() at the same width and font.
  p.setFont(font);
  p.setPen(color);
  QTextOption o(align);
  o.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  o.setWrapMode(QTextOption::WordWrap);
  p.drawText(box, text, o);
}

// Measures against the painter's own device, since font metrics depend on its resolution. The
// 10000 is just a height generous enough not to limit the wrapped text.
double paraHeight(QPainter& p, double width, const QString& text, const QFont& font) {
  const QFontMetricsF m(font, p.device());
  return m.boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

}  // namespace

// The name always ends up filled, by the placeholder if need be, whereas address and contactLine
// stay empty when the company has none. Both PDF builders rely on that emptiness to leave the line
// out.
DocumentHeading documentHeading(const Record& company, const QString& language) {
  DocumentHeading h;
  h.companyName = headingValue(company, "name");
  if (h.companyName.isEmpty()) h.companyName = QStringLiteral("Your Company Name");
  h.companyName = isolated(h.companyName, language);
  h.address = isolated(headingValue(company, "address"), language);
  const QString phone = headingValue(company, "phone");
  if (!phone.isEmpty()) h.contactLine = arg0("Contact: @arg0", phone, language);
  return h;
}

// The Arabic riyal wording needs both an Arabic document and a riyal symbol, recognised by the
// letter U+0631 or by "SAR" in any case. So "sar" in an Arabic document takes the first path,
// while "sar" in an English one or "$" in an Arabic one goes to the general converter.
QString voucherAmountWords(const QString& symbol, double amount, const QString& language) {
  const bool riyal = symbol.contains(QChar(0x0631)) || symbol.toUpper().contains(QLatin1String("SAR"));
  if (language == QLatin1String("ar") && riyal) return printing::ArabicPdfSupport::arabicRiyalWords(amount);
  return printing::CurrencyToWordsHelper::convertAmountToWords(symbol, amount);
}

// The name depends on the id alone, so printing the same voucher again into the same folder
// replaces the earlier file.
QString voucherFileName(const QString& id) {
  return QStringLiteral("Voucher_") + core::fileNameSafe(id) + QStringLiteral(".pdf");
}

VoucherFacts voucherFacts(const Record& expense, const Record& company, const QString& symbol,
                          const QString& language) {
  VoucherFacts f;
  f.language = language;
  f.rightToLeft = rightToLeft(language);
  f.heading = documentHeading(company, language);
  const QString id = store::text(expense, "id");
  f.voucherLine = arg0("Voucher No: @arg0", id, language);
  // formatMicros() takes microseconds and expenseMillis() gives milliseconds, hence the factor:
  // 1500 ms becomes 1500000.
  f.dateLine =
      arg0("Date: @arg0", core::formatMicros(expenseMillis(expense) * 1000, QStringLiteral("dd MMM yyyy")),
           language);
  f.category = shownOrNa(expense, "category", language);
  f.paymentMethod = shownOrNa(expense, "paymentMethod", language);
  const QString note = store::text(expense, "note").trimmed();
  f.note = isolated(note.isEmpty() ? QStringLiteral("N/A") : note, language);
  // Digits and words both come from this one value, so they cannot state different amounts.
  const double amount = expenseAmount(expense);
  f.amountText = printing::PdfCurrencySymbol::printable(symbol) + money(amount);
  f.amountWords = voucherAmountWords(symbol, amount, language);
  QString by = store::text(expense, "enteredBy");
  if (by.trimmed().isEmpty()) by = QStringLiteral("Admin");
  f.preparedBy = arg0("Prepared By:\n@arg0", by, language);
  f.fileName = voucherFileName(id);
  f.shareText = QStringLiteral("Expense Voucher ") + id;
  return f;
}

// Draws the whole voucher in a single block one unit shorter than the printable height. Inside it,
// y is the cursor: each step draws at y and then moves it down by what it used, so the order of
// the statements is the order on the page.
QByteArray voucherPdf(const VoucherFacts& f) {
  const printing::PdfFontPair fonts = printing::ArabicPdfSupport::fonts();
  const bool rtl = f.rightToLeft;
  const printing::PdfPageFormat format = printing::PdfPageFormat::a5();
  printing::PdfLayout doc(format, fonts, rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const double height = format.size.height() - format.margins.top() - format.margins.bottom() - 1;
  // Qt mirrors left and right alignment in right-to-left text. AlignAbsolute turns that off,
  // because the side has already been chosen here; without it Arabic text would be flipped back to
  // the left.
  const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
  doc.block(height, [&](QPainter& p, const QRectF& page) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Palette::documentRule, 1.5));
    p.setBrush(Qt::NoBrush);
    // The 1.5 pen spreads 0.75 to each side of its path, so this inset keeps the full stroke
    // inside the page rectangle.
    p.drawRect(page.adjusted(0.75, 0.75, -0.75, -0.75));
    const QRectF box = page.adjusted(20, 20, -20, -20);
    const double w = box.width();
    double y = box.top();
    // Measures and draws at the same width w, then advances the shared y, so a wrapped address or
    // note pushes down whatever follows.
    auto line = [&](const QString& text, const QFont& font, const QColor& color, Qt::Alignment align) {
      const double h = paraHeight(p, w, text, font);
      drawPara(p, QRectF(box.left(), y, w, h), text, font, color, align | Qt::AlignTop, rtl);
      y += h;
    };
    line(_t(QStringLiteral("EXPENSE VOUCHER"), f.language), fonts.font(18, true),
         ui::Palette::documentTaxBlue, Qt::AlignHCenter);
    y += 6;
    line(f.heading.companyName, fonts.font(16, true), ui::Palette::documentInk, Qt::AlignHCenter);
    if (!f.heading.address.isEmpty())
      line(f.heading.address, fonts.font(11), ui::Palette::documentInk, Qt::AlignHCenter);
    if (!f.heading.contactLine.isEmpty())
      line(f.heading.contactLine, fonts.font(11), ui::Palette::documentInk, Qt::AlignHCenter);
    y += 10;
    p.fillRect(QRectF(box.left(), y, w, 1.5), ui::Palette::documentRule);
    y += 1.5 + 10;
    const QFont bold12 = fonts.font(12, true);
    // One line's height, used for both the voucher number and the date so that they sit level when
    // they share a row.
    const double lineH = paraHeight(p, w, QStringLiteral("Ag"), bold12);
    drawPara(p, QRectF(box.left(), y, w, lineH), f.voucherLine, bold12, ui::Palette::documentInk, start, rtl);
    // A long voucher number pushes the date onto a line of its own.
    const QFontMetricsF m12(bold12, p.device());
    // The 12 is the least gap between the two texts. With w at 340, widths of 200 and 135 need
    // 347, so the date moves down; widths of 200 and 120 need 332 and stay on one row.
    if (m12.horizontalAdvance(f.voucherLine) + m12.horizontalAdvance(f.dateLine) + 12 > w) y += lineH + 4;
    drawPara(p, QRectF(box.left(), y, w, lineH), f.dateLine, bold12, ui::Palette::documentInk, end, rtl);
    y += lineH + 24;
    // Label and value share a row split 2 to 3: a w of 340 gives 136 and 204. The row is as tall
    // as the taller of the two, so a wrapped value does not run into the next row, and in
    // right-to-left documents the label takes the right side.
    auto labelRow = [&](const QString& label, const QString& value) {
      const double labelW = w * 2 / 5, valueW = w - labelW;
      const QFont lf = fonts.font(12), vf = fonts.font(13, true);
      const double h = std::max(paraHeight(p, labelW, label, lf), paraHeight(p, valueW, value, vf));
      const double labelX = rtl ? box.right() - labelW : box.left();
      const double valueX = rtl ? box.left() : box.left() + labelW;
      drawPara(p, QRectF(labelX, y, labelW, h), label, lf, ui::Palette::documentMuted, start | Qt::AlignTop,
               rtl);
      drawPara(p, QRectF(valueX, y, valueW, h), value, vf, ui::Palette::documentInk, start | Qt::AlignTop,
               rtl);
      y += h;
    };
    labelRow(_t(QStringLiteral("Expense Category:"), f.language), f.category);
    y += 12;
    labelRow(_t(QStringLiteral("Payment Method:"), f.language), f.paymentMethod);
    y += 12;
    line(_t(QStringLiteral("Description / Note:"), f.language), fonts.font(12), ui::Palette::documentMuted,
         start);
    y += 4;
    line(f.note, fonts.font(12), ui::Palette::documentInk, start);
    y += 30;

    // The total in its rounded box, the words below it.
    const QFont totalLabel = fonts.font(14, true), totalValue = fonts.font(16, true);
    QFont words = fonts.font(10);
    words.setItalic(true);
    // The text width inside the card, 12 of padding off each side. It must match the adjusted()
    // inset below, or the measured heights would belong to a different wrapping.
    const double inner = w - 24;
    const double wordsH = paraHeight(p, inner, f.amountWords, words);
    const double valueH = paraHeight(p, inner, f.amountText, totalValue);
    // Padding, amount, a gap of 6, words, padding: a valueH of 20 and a wordsH of 12 give a card
    // of 62. The words then start 26 below the inner top and end at 38, exactly the inner height.
    const QRectF card(box.left(), y, w, 12 + valueH + 6 + wordsH + 12);
    QPainterPath frame;
    frame.addRoundedRect(card, 6, 6);
    p.fillPath(frame, ui::Palette::documentFieldFill);
    const QRectF in = card.adjusted(12, 12, -12, -12);
    drawPara(p, QRectF(in.left(), in.top(), in.width(), valueH),
             _t(QStringLiteral("TOTAL AMOUNT:"), f.language), totalLabel, ui::Palette::documentInk,
             start | Qt::AlignVCenter, rtl);
    // The amount keeps its symbol before the digits in either direction.
    drawPara(p, QRectF(in.left(), in.top(), in.width(), valueH), QChar(0x2066) + f.amountText + QChar(0x2069),
             totalValue, ui::Palette::ledgerDebit, end | Qt::AlignVCenter, rtl);
    drawPara(p, QRectF(in.left(), in.top() + valueH + 6, in.width(), wordsH), f.amountWords, words,
             ui::Palette::documentMuted, end | Qt::AlignTop, rtl);

    // The signatures stand at the foot of the page.
    const QFont sign = fonts.font(10);
    // Measured at the rule's width of 100, though drawn across blockW. While blockW is the wider,
    // the text wraps no more than was measured and fits the reserved height.
    const double signH = paraHeight(p, 100, f.preparedBy, sign);
    // Counted up from the bottom edge rather than from y. The 4 is the gap between rule and text
    // that signature() adds back, so the text box ends exactly at box.bottom().
    const double top = box.bottom() - signH - 4;
    const double blockW = (w - 20) / 2;
    auto signature = [&](double x, const QString& text) {
      // Centres the 100-wide rule in its block: with w at 340, blockW is 160 and the rule starts
      // 30 in.
      const double lineX = x + (blockW - 100) / 2;
      p.fillRect(QRectF(lineX, top, 100, 1), ui::Palette::documentInk);
      drawPara(p, QRectF(x, top + 4, blockW, signH), text, sign, ui::Palette::documentInk,
               Qt::AlignHCenter | Qt::AlignTop, rtl);
    };
    // The preparer signs on the side where reading starts, so the two blocks trade places in a
    // right-to-left document.
    const double firstX = rtl ? box.right() - blockW : box.left();
    const double secondX = rtl ? box.left() : box.right() - blockW;
    signature(firstX, f.preparedBy);
    signature(secondX, _t(QStringLiteral("Authorized Signatory"), f.language));
  });
  return doc.toPdf(f.fileName);
}

// The total is taken as given and not summed from the rows, so the caller must pass the one that
// belongs to shown. nowMillis supplies both the printed report date and the number in the file
// name.
ReportFacts reportFacts(const store::RecordList& shown, double total, const ExpensePeriod& period,
                        const Record& company, const QString& symbol, const QString& language,
                        std::int64_t nowMillis) {
  ReportFacts f;
  f.language = language;
  f.rightToLeft = rightToLeft(language);
  f.heading = documentHeading(company, language);
  f.reportDateLine = arg0("Report Date: @arg0",
                          core::formatMicros(nowMillis * 1000, QStringLiteral("dd/MM/yyyy")), language);
  f.periodText = period.allTime() ? _t(QStringLiteral("All Time"), language) : period.reportText();
  // The symbol stands in the column heading, which is why the amount cells carry digits only.
  f.amountHeading = _t(QStringLiteral("Amount"), language) + QStringLiteral(" (") +
                    printing::PdfCurrencySymbol::printable(symbol) + QLatin1Char(')');
  f.rows.reserve(shown.size() + 1);
  for (const Record& e : shown) {
    const QString id = store::text(e, "id");
    const QString category = store::text(e, "category");
    const QString mode = store::text(e, "paymentMethod");
    // The cells follow the column order of the table in reportPdf(): date, voucher number,
    // category, mode, amount. A change to one order needs the same change in the other.
    f.rows.push_back(
        {isolated(core::formatMicros(expenseMillis(e) * 1000, QStringLiteral("dd/MM/yyyy hh:mm a")),
                  language),
         isolated(id.isEmpty() ? QStringLiteral("-") : id, language),
         category.isEmpty() ? QStringLiteral("Other") : _t(category, language),
         _t(mode.isEmpty() ? QStringLiteral("Cash") : mode, language), money(expenseAmount(e))});
  }
  // The total is an ordinary last row, added only when there are expenses, so an empty selection
  // leaves rows empty instead of showing a lone total.
  if (!f.rows.empty())
    f.rows.push_back({QString(), QString(), QString(), _t(QStringLiteral("TOTAL"), language), money(total)});
  f.fileName = QStringLiteral("Expense_Report_") + QString::number(nowMillis) + QStringLiteral(".pdf");
  f.shareText = QStringLiteral("Expense Report (") + f.periodText + QLatin1Char(')');
  return f;
}

QByteArray reportPdf(const ReportFacts& f) {
  using printing::PdfAlign;
  const printing::PdfFontPair fonts = printing::ArabicPdfSupport::fonts();
  const bool rtl = f.rightToLeft;
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(32, 32, 32, 32);
  printing::PdfLayout doc(format, fonts, rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;

  // The block's height is fixed before drawing: 34 for the name and its gap, 18 more for an
  // address, 16 more for a contact line, 68 with both. The floor of 48 leaves room for the
  // opposite side, where the report date ends at 28 + 16 = 44.
  double headingH = 34;
  if (!f.heading.address.isEmpty()) headingH += 18;
  if (!f.heading.contactLine.isEmpty()) headingH += 16;
  headingH = std::max(headingH, 48.0);
  doc.block(headingH, [&](QPainter& p, const QRectF& box) {
    // Despite the name this is 60% of the width, kept for the company lines; the title and date
    // are aligned to the opposite edge.
    const double half = box.width() * 0.6;
    const double startX = rtl ? box.right() - half : box.left();
    double y = box.top();
    drawPara(p, QRectF(startX, y, half, 30), f.heading.companyName, fonts.font(24, true),
             ui::Palette::documentTaxBlue, start | Qt::AlignVCenter, rtl);
    y += 30 + 4;
    if (!f.heading.address.isEmpty()) {
      drawPara(p, QRectF(startX, y, half, 14), f.heading.address, fonts.font(11), ui::Palette::documentMuted,
               start | Qt::AlignVCenter, rtl);
      y += 14 + 2;
    }
    if (!f.heading.contactLine.isEmpty())
      drawPara(p, QRectF(startX, y, half, 14), f.heading.contactLine, fonts.font(11),
               ui::Palette::documentMuted, start | Qt::AlignVCenter, rtl);
    drawPara(p, QRectF(box.left(), box.top(), box.width(), 22),
             _t(QStringLiteral("EXPENSE REPORT"), f.language), fonts.font(16, true), ui::Palette::documentInk,
             end | Qt::AlignVCenter, rtl);
    drawPara(p, QRectF(box.left(), box.top() + 28, box.width(), 16), f.reportDateLine, fonts.font(11),
             ui::Palette::documentInk, end | Qt::AlignVCenter, rtl);
  });
  doc.gap(15);
  const QString period = arg0("STATEMENT PERIOD: @arg0", f.periodText, f.language);
  // The 32 less an inset of 8 above and below leaves 16 for one line of size 11 text.
  doc.block(32, [&](QPainter& p, const QRectF& box) {
    QPainterPath frame;
    frame.addRoundedRect(box, 4, 4);
    p.fillPath(frame, ui::Palette::documentFieldFill);
    p.setPen(QPen(ui::Palette::documentLine, 1));
    p.drawPath(frame);
    drawPara(p, box.adjusted(12, 8, -12, -8), period, fonts.font(11, true), ui::Palette::documentInk,
             start | Qt::AlignVCenter, rtl);
  });
  doc.gap(15);
  // An empty report still gives a complete PDF with heading and period, but a sentence takes the
  // place of the table.
  if (f.empty()) {
    doc.text(_t(QStringLiteral("No expenses found for this period."), f.language), 11, false, PdfAlign::start,
             ui::Palette::documentMuted);
    return doc.toPdf(f.fileName);
  }
  doc.table({{_t(QStringLiteral("Date & Time"), f.language), 2},
             {_t(QStringLiteral("Voucher No"), f.language), 2},
             {_t(QStringLiteral("Category"), f.language), 2.5},
             {_t(QStringLiteral("Mode"), f.language), 1.5},
             {f.amountHeading, 1.5}},
            f.rows, 10);
  return doc.toPdf(f.fileName);
}

// Returns the full path of the written file and throws std::runtime_error on any failure. The
// folder must already exist, since canonicalFilePath() is empty for a missing one; it also
// resolves symbolic links, so the comparison below works on the real path.
QString writeDocument(const QByteArray& pdf, const QString& fileName, const QString& folder) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) throw std::runtime_error("the temporary folder cannot be found");
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + fileName);
  // cleanPath() has folded any ".." by now. With root /tmp/x, "../a.pdf" becomes /tmp/a.pdf, whose
  // folder /tmp differs from root, so it is refused; "sub/a.pdf" is refused too, as the file must
  // lie directly in the folder.
  if (QFileInfo(path).absolutePath() != root)
    throw std::runtime_error("the file would leave the temporary folder");
  // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed or
  // short write leaves an existing document of that name untouched. The conditions must run in
  // this order: open, write everything, commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
    throw std::runtime_error("the file could not be written: " + file.errorString().toStdString());
  return path;
}

}  // namespace expenses
