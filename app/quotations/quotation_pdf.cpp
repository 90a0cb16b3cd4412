/*
 * Lays out a quotation on A4 paper and returns the PDF bytes. buildQuotationPdf awaits the font,
 * then the logo, and hands both to quotationPdf, which loads nothing itself. There the parts go to
 * one PdfLayout from top to bottom, so the order of the doc calls is the order on paper. Parts
 * that draw themselves are measured first and drawn with the same fonts, widths and direction; a
 * change to one side has to be made on the other. Row amounts are worked out while printing, but
 * subtotal, discount and total are printed as the record stores them.
 */
#include <app/quotations/quotation_pdf.h>

#include <app/a4/a4_frame.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/pdf_layout.h>
#include <app/quotations/quotation_record.h>
#include <app/ui_base/theme.h>

#include <QFontMetricsF>
#include <QPainter>

#include <vector>

namespace quotations {

using store::Record;

QString _companyValue(const Record& account, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString v = store::text(account, key).trimmed();
    // A field holding the word "null" must not reach the paper, so it counts as missing and the
    // next key gets its turn: a blank name and a companyName of "Null" fall through to
    // restaurantName.
    if (!v.isEmpty() && v.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) return v;
  }
  return {};
}

// The account is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive its record while the task is suspended.
QCoro::Task<std::optional<QImage>> _companyLogo(Record account) {
  const QString path = _companyValue(account, {"logo", "logoPath", "restaurantLogo", "restaurantLogoPath",
                                               "companyLogo", "companyLogoPath", "image", "imagePath"});
  if (path.isEmpty()) co_return std::nullopt;
  // The invoices' reading of a logo path (an asset, else an existing file),
  // given the path this document chose by its own keys.
  Record chosen = Record::object();
  chosen["logo"] = store::toStd(path);
  auto loading = a4::_companyLogo(chosen, QStringLiteral("Quotation logo unavailable: "));
  std::optional<QImage> logo = co_await loading;
  co_return logo;
}

// Number 7 gives 7-AR.pdf or 7-EN.pdf, so the two languages of one quotation do not share a name.
QString quotationJobName(const Record& quotation, bool arabic) {
  return store::text(quotation, "number") + (arabic ? QStringLiteral("-AR.pdf") : QStringLiteral("-EN.pdf"));
}

namespace {

// A value inside a label line, isolated so that a number, a phone or a
// Latin name in an Arabic line reads as it was typed.
QString isolated(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// A missing or unreadable createdAt prints the current date, so the date line is not left blank.
QString printedDate(const Record& quotation) {
  std::optional<std::int64_t> micros;
  if (!store::isNullOrMissing(quotation, "createdAt"))
    micros = core::parseIsoToMicros(store::text(quotation, "createdAt"));
  return core::formatMicros(micros.value_or(core::nowMicros()), QStringLiteral("dd/MM/yyyy"));
}

constexpr double kMargin = 34;
constexpr double kLogoBox = 76;
constexpr double kLogoGap = 14;
constexpr double kSummaryWidth = 235;
constexpr double kCellPad = 4;
constexpr double kBorder = 0.5;

}  // namespace

QByteArray quotationPdf(const Record& quotation, const Record& account, bool ar,
                        const printing::PdfFontPair& font, const std::optional<QImage>& logo) {
  using printing::PdfAlign;
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  // The margins go into the format before the layout is built from it; the text and item columns
  // below are sized from doc.width().
  format.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
  printing::PdfLayout doc(format, font, ar ? Qt::RightToLeft : Qt::LeftToRight);
  auto L = [ar](const char* en, const char* arabic) {
    return ar ? QString::fromUtf8(arabic) : QString::fromUtf8(en);
  };
  const QFont regular = font.font(10, false);
  const QFont bold = font.font(10, true);
  const QFont big = font.font(17, true);
  // Metrics are taken on the layout's own device, since font heights measured for the screen would
  // not fit the document's resolution.
  const QFontMetricsF regularM(regular, doc.measureDevice());
  const QFontMetricsF boldM(bold, doc.measureDevice());
  const QFontMetricsF bigM(big, doc.measureDevice());
  // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout; the side is
  // already chosen here, and a second swap would undo it.
  const Qt::Alignment startSide = (ar ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  const Qt::Alignment endSide = (ar ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
  const Qt::LayoutDirection direction = ar ? Qt::RightToLeft : Qt::LeftToRight;
  QPaintDevice* device = doc.measureDevice();

  // 1. The company.
  QString company =
      ar ? _companyValue(account, {"arabicName", "nameAr", "nameArabic", "restaurantNameArabic", "name"})
         : _companyValue(account, {"name", "companyName", "restaurantName"});
  if (company.isEmpty()) company = QStringLiteral("OrbayRetail");
  QStringList lines;
  const struct {
    const char* en;
    const char* ar;
    QString value;
  } contacts[] = {
      {"Address", "العنوان", _companyValue(account, {"address", "companyAddress"})},
      {"Phone", "الهاتف", _companyValue(account, {"phone", "phoneNumber", "mobile"})},
      {"Email", "البريد الإلكتروني", _companyValue(account, {"email"})},
      {"Website", "الموقع الإلكتروني", _companyValue(account, {"website", "webSite"})},
      {"VAT Number", "الرقم الضريبي", _companyValue(account, {"taxNo", "vatNumber", "taxNumber"})},
      {"Commercial Registration", "السجل التجاري",
       _companyValue(account, {"crNo", "commercialRegistration", "commercialRegistrationNo"})},
  };
  // Only filled contacts become lines, so a missing field leaves no gap on the page.
  for (const auto& c : contacts)
    if (!c.value.isEmpty()) lines << L(c.en, c.ar) + QStringLiteral(": ") + isolated(c.value);
  // The optional may hold a null image, which counts as no logo and gives the text the full width.
  const bool hasLogo = logo && !logo->isNull();
  // With a logo the text column gives up 76 + 14 = 90 of the width.
  const double columnWidth = doc.width() - (hasLogo ? kLogoBox + kLogoGap : 0);
  // Entry 0 is the height of the company name and entry i + 1 that of lines[i]; the drawing below
  // reads them by the same positions.
  std::vector<double> heights;
  heights.push_back(
      std::max(bigM.height(), printing::wrappedTextHeight(company, big, columnWidth, device, direction)));
  double columnHeight = heights.back();
  for (const QString& line : lines) {
    heights.push_back(std::max(regularM.height(),
                               printing::wrappedTextHeight(line, regular, columnWidth, device, direction)));
    // The 3 is the space above each line and must equal the step in the drawing. A name 20 high
    // with two lines of 12 makes 20 + 15 + 15 = 50, so beside a logo the block is still 76 high.
    columnHeight += 3 + heights.back();
  }
  const QImage picture = hasLogo ? *logo : QImage();
  doc.block(std::max(columnHeight, hasLogo ? kLogoBox : 0.0), [=](QPainter& p, const QRectF& box) {
    double x = box.left();
    if (hasLogo) {
      const QRectF frame(ar ? box.right() - kLogoBox : box.left(), box.top(), kLogoBox, kLogoBox);
      // The picture keeps its proportions and is centred in the square: 200 by 100 becomes 76 by
      // 38, with 19 free above and below.
      const QSizeF fit = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(frame.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), picture);
      // In Arabic the logo stands at the right edge, so the narrowed text column can start at the
      // left as it is; in English it has to move past the logo.
      if (!ar) x += kLogoBox + kLogoGap;
    }
    p.setPen(ui::Palette::documentInk);
    double y = box.top();
    p.setFont(big);
    printing::drawWrappedText(p, QRectF(x, y, columnWidth, heights[0]), company, startSide, direction);
    y += heights[0];
    p.setFont(regular);
    for (int i = 0; i < lines.size(); ++i) {
      y += 3;
      const double h = heights[std::size_t(i) + 1];
      printing::drawWrappedText(p, QRectF(x, y, columnWidth, h), lines[i], startSide, direction);
      y += h;
    }
  });
  // 2. The rule under the head.
  doc.gap(12);
  doc.block(9, [](QPainter& p, const QRectF& box) {
    p.fillRect(QRectF(box.left(), box.center().y() - 0.5, box.width(), 1), ui::Palette::documentRule);
  });
  // 3.-7. Title, number, date and customer.
  doc.text(L("QUOTATION", "عرض سعر"), 17, true, PdfAlign::center);
  doc.gap(8);
  doc.text(
      L("Quotation No.", "رقم عرض السعر") + QStringLiteral(": ") + isolated(store::text(quotation, "number")),
      10, true);
  doc.text(L("Date", "التاريخ") + QStringLiteral(": ") + isolated(printedDate(quotation)), 10, false);
  doc.gap(10);
  doc.text(
      L("Customer", "اسم العميل") + QStringLiteral(": ") + isolated(store::text(quotation, "customerName")),
      10, true);
  const QString phone = store::text(quotation, "customerPhone").trimmed();
  // The number and customer lines print even when their values are empty; the phone line is
  // dropped.
  if (!phone.isEmpty())
    doc.text(L("Customer Phone", "هاتف العميل") + QStringLiteral(": ") + isolated(phone), 10, false);

  // 8. The items: in Arabic the same columns stand from the right.
  doc.gap(14);
  // Shares of the width, not lengths. They sum to 6.4, so a width of 640 gives columns of 320, 80,
  // 120 and 120.
  const double weights[4] = {3.2, 0.8, 1.2, 1.2};
  std::vector<double> widths, lefts;
  double sum = 0;
  for (double w : weights) sum += w;
  for (double w : weights) widths.push_back(doc.width() * w / sum);
  double at = 0;
  lefts.resize(4);
  // Column i's left edge from the content's left, in reading order.
  for (int i = 0; i < 4; ++i) {
    // For the same 640 the left edges are 0, 320, 400 and 520 in English, and 320, 240, 120 and 0
    // in Arabic.
    lefts[std::size_t(i)] = ar ? doc.width() - at - widths[std::size_t(i)] : at;
    at += widths[std::size_t(i)];
  }
  // The text wraps in the cell width less the padding on both sides, the same room rowDrawing
  // leaves it, and the padding is then added to the height.
  auto cellHeight = [&](const QFontMetricsF& m, const QString& text, double width) {
    // The font is told by the address of the metrics, so callers must pass regularM or boldM
    // itself; a copy of boldM would be measured with the regular font.
    const QFont& face = &m == &boldM ? bold : regular;
    return std::max(m.height(),
                    printing::wrappedTextHeight(text, face, width - 2 * kCellPad, device, direction)) +
           2 * kCellPad;
  };
  // Gives back a drawing that holds its own copies of cells, font and height, so it does not
  // depend on the loop variables it was made from.
  auto rowDrawing = [=](QStringList cells, QFont face, bool heading, double height) {
    return [=](QPainter& p, const QRectF& box) {
      for (int i = 0; i < 4; ++i) {
        const QRectF cell(box.left() + lefts[std::size_t(i)], box.top(), widths[std::size_t(i)], height);
        // The fill comes first, or it would cover the border and the text.
        if (heading) p.fillRect(cell, ui::Palette::documentHeadingFill);
        p.setPen(QPen(ui::Palette::documentRule, kBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
        // The border left the pen in the rule's colour, so the ink is set again for the text.
        p.setPen(ui::Palette::documentInk);
        p.setFont(face);
        printing::drawWrappedText(p, cell.adjusted(kCellPad, kCellPad, -kCellPad, -kCellPad), cells[i],
                                  startSide | Qt::AlignTop, direction);
      }
    };
  };
  const QStringList headings = {L("Item", "الصنف"), L("Qty", "الكمية"), L("Unit Price", "سعر الوحدة"),
                                L("Amount", "المبلغ")};
  double headingHeight = 0;
  for (int i = 0; i < 4; ++i)
    headingHeight = std::max(headingHeight, cellHeight(boldM, headings[i], widths[std::size_t(i)]));
  std::vector<printing::PdfLayout::DrawnRow> rows;
  for (const Record& item : itemsOf(quotation)) {
    QString name = store::text(item, "name");
    const QString note = store::text(item, "note").trimmed();
    // The note shares the name's cell on a new line, so it counts in the measured row height.
    if (!note.isEmpty()) name += QLatin1Char('\n') + L("Note", "ملاحظة") + QStringLiteral(": ") + note;
    const double qty = _number(item, "quantity");
    const double price = _number(item, "price");
    // The amount is multiplied before rounding: 0.333 at 30 prints as 0.33, 30.00 and 9.99, not
    // 9.90. These rows need not add up to the stored subtotal, which comes from the checkout's
    // totals.
    const QStringList cells = {name, core::fixed2(qty), core::fixed2(price), core::fixed2(qty * price)};
    double height = 0;
    for (int i = 0; i < 4; ++i)
      height = std::max(height, cellHeight(regularM, cells[i], widths[std::size_t(i)]));
    // The tallest cell sets the height of all four, so their borders line up.
    rows.push_back({height, rowDrawing(cells, regular, false, height)});
  }
  doc.headedRows(headingHeight, rowDrawing(headings, bold, true, headingHeight), std::move(rows));

  // 9. The stored amounts, at the end side.
  doc.gap(14);
  const QString currency = [&] {
    // pageCurrency may end in a blank and the amount line adds its own, so it is trimmed here; a
    // symbol of blanks alone falls back like a missing one.
    const QString c = pageCurrency(account).trimmed();
    return c.isEmpty() ? QStringLiteral("SAR") : c;
  }();
  struct SummaryLine {
    QString label, amount;
    bool prominent;
  };
  // The drawing goes by position: the extra space follows the first entry and the rule follows the
  // second, so a new or moved line needs changes there and in the block's height.
  const std::vector<SummaryLine> summary = {
      {L("Subtotal", "الإجمالي الفرعي"), core::fixed2(_number(quotation, "subtotal")), false},
      {L("Discount", "الخصم"), core::fixed2(_number(quotation, "discount")), false},
      {L("Total", "الإجمالي"), core::fixed2(_number(quotation, "total")), true}};
  const double lineHeight = std::max(regularM.height(), boldM.height());
  constexpr double kRuleBand = 9;
  // The height is the sum of the steps y takes below: with lines of 12 it is 36 + 4 + 9 = 49.
  doc.block(3 * lineHeight + 4 + kRuleBand, [=](QPainter& p, const QRectF& box) {
    const QRectF area(ar ? box.left() : box.right() - kSummaryWidth, box.top(), kSummaryWidth, box.height());
    double y = area.top();
    for (std::size_t i = 0; i < summary.size(); ++i) {
      const SummaryLine& s = summary[i];
      p.setFont(s.prominent ? bold : regular);
      p.setPen(ui::Palette::documentInk);
      const QRectF line(area.left(), y, area.width(), lineHeight);
      p.drawText(line, int(startSide) | Qt::AlignVCenter, s.label);
      // Label and amount share one rectangle and are set against opposite sides. The isolation
      // keeps the currency before its digits in an Arabic line.
      p.drawText(line, int(endSide) | Qt::AlignVCenter, isolated(currency + QLatin1Char(' ') + s.amount));
      y += lineHeight;
      if (i == 0) y += 4;
      if (i == 1) {
        p.fillRect(QRectF(area.left(), y + kRuleBand / 2 - 0.5, area.width(), 1), ui::Palette::documentRule);
        y += kRuleBand;
      }
    }
  });
  // 10. The note; 11. what a quotation is not.
  const QString note = store::text(quotation, "note").trimmed();
  // The gap belongs to the note, so without a note neither is added.
  if (!note.isEmpty()) {
    doc.gap(14);
    doc.text(L("Note", "ملاحظات") + QStringLiteral(": ") + note, 10, false);
  }
  doc.gap(24);
  doc.text(L("Quotation only. Not a tax invoice or proof of payment.",
             "عرض سعر فقط - ليس فاتورة ضريبية أو إثبات دفع."),
           10, false);
  return doc.toPdf(store::text(quotation, "number"));
}

// Records are taken by value to last through both waits. The font is awaited first, so a failure
// there ends the task before a logo is looked for.
QCoro::Task<QByteArray> buildQuotationPdf(Record quotation, Record account, bool arabic) {
  auto fonting = a4::invoiceFont();
  const printing::PdfFontPair font = co_await fonting;
  auto loadingLogo = _companyLogo(account);
  const std::optional<QImage> logo = co_await loadingLogo;
  co_return quotationPdf(quotation, account, arabic, font, logo);
}

}  // namespace quotations
