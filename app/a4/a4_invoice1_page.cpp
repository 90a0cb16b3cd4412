/*
 * Lays out one A4 invoice as a PDF, in English or mirrored for Arabic. build runs the parts from
 * the header down to the terms on one PdfLayout. Most parts measure their texts into Pieces, each
 * a width, a height and a draw function, and hand them over as blocks, so what is measured must
 * match what is drawn. device_ and currency_ are shared by the parts and have to be set before the
 * first of them runs. fromStart mirrors positions for Arabic, while the item table reverses its
 * columns itself.
 */
#include <app/a4/a4_invoice1_page.h>

#include <app/a4/a4_sales_invoice.h>
#include <app/printing/qr_symbol.h>
#include <app/ui_base/theme.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <tuple>
#include <utility>

namespace a4 {

namespace {

// Lengths here are in points, 1/72 inch, the unit in which an A4 sheet measures 595.28 by 841.89.
constexpr double kMargin = 20;
constexpr double kInvoice1LogoWidth = 72, kLogoHeight = 58, kLogoGap = 12;
constexpr double kInvoice1LicenceWidth = 290, kLicenceHeight = 22;
constexpr double kDividerHeight = 8;
constexpr double kInvoice1TotalsWidth = 250;
constexpr double kInvoice1QrSide = 105;
constexpr double kCellPadX = 4, kCellPadY = 2;
constexpr double kTableLine = 0.5;
// Quantity and the two amount columns are as wide as their longest usual
// text; the product name takes the rest.
constexpr double kQuantityColumn = 60, kAmountColumn = 95;

// One cell of the item table: its lines, each set in its own direction.
using Cell = std::vector<PdfText>;

// tableRow calls this once to size a row and again to centre the text while drawing. Both calls
// need the same inner width, or the lines wrap differently and leave their frame.
double cellHeight(const Cell& cell, double inner, QPaintDevice* device) {
  double height = 0;
  for (const PdfText& t : cell) height += textHeight(t, inner, device);
  return height;
}

}  // namespace

Invoice1Page::Invoice1Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
                           store::Record order, bool isArabic)
    : fonts_(std::move(fonts)),
      logo_(std::move(logo)),
      account_(std::move(account)),
      order_(std::move(order)),
      arabic_(isArabic) {
  // A record that is no map is replaced by an empty one, so the lookups in every part find nothing
  // instead of meeting a list or a plain value.
  if (!account_.is_object()) account_ = store::Record::object();
  if (!order_.is_object()) order_ = store::Record::object();
}

Invoice1Page::~Invoice1Page() = default;

printing::PdfPageFormat Invoice1Page::pageFormat() {
  return {QSizeF(595.28, 841.89), QMarginsF(kMargin, kMargin, kMargin, kMargin), false};
}

// ---- building blocks

QString Invoice1Page::label(const char* english, const QString& arabic) const {
  return arabic_ ? arabic : QString::fromUtf8(english);
}

// Depends on currency_, which build fills: with "SAR" 12.5 becomes "SAR 12.50", with no symbol
// "12.50".
QString Invoice1Page::money(double amount) const {
  return currency_.isEmpty() ? _fixed(amount) : currency_ + QLatin1Char(' ') + _fixed(amount);
}

// Direction and alignment follow the page, not the text. Callers whose text may be in the other
// script set `rtl` again from its letters.
PdfText Invoice1Page::pageText(const QString& text, const QFont& font, int maxLines) const {
  return PdfText{text, font, arabic_, arabic_ ? Qt::AlignRight : Qt::AlignLeft, maxLines};
}

// Measures `offset` from the edge where reading starts. In a box from 100 to 300, offset 10 and
// width 50 give x 110 in English and 300 - 10 - 50 = 240 in Arabic.
QRectF Invoice1Page::fromStart(const QRectF& box, double offset, double width, double height) const {
  const double x = arabic_ ? box.right() - offset - width : box.left() + offset;
  return QRectF(x, box.top(), width, height);
}

Piece Invoice1Page::line(const QString& text, const QFont& font, double width) const {
  return textPiece(pageText(text, font), width, device_);
}

// The rule runs through the middle of the box, so the 8 points of height leave 4 above it and 4
// below.
Piece Invoice1Page::divider(double width) const {
  return {width, kDividerHeight, [](QPainter& p, const QRectF& box) {
            hLine(p, box.left(), box.right(), box.center().y(), ui::Palette::documentRule, 0.5);
          }};
}

Piece Invoice1Page::customerField(const QString& name, const QString& value, double width) const {
  // "اسم العميل" is Arabic on both pages, so the label's direction is its own.
  PdfText l = pageText(name + QLatin1Char(':'), normal());
  l.rtl = hasArabic(name);
  // A long label gets at most half the row and wraps there. At width 200 a label of 40 leaves 155
  // for the value; a label of 150 is held to 100 and leaves 95.
  const double labelWidth = std::min(textWidth(l, device_), width / 2);
  const double valueWidth = std::max(width - labelWidth - 5, 1.0);
  // The value's direction comes from its own letters but its alignment from the page, so a Latin
  // name on an Arabic page still stands at the right.
  const PdfText v{value, normal(), hasArabic(value, true), arabic_ ? Qt::AlignRight : Qt::AlignLeft, 0};
  const double height = std::max(textHeight(l, labelWidth, device_), textHeight(v, valueWidth, device_));
  // The texts and widths are copied because they are locals of this call, but `this` is kept as a
  // pointer: the page object must live until the piece has been drawn.
  return {width, height, [this, l, v, labelWidth, valueWidth](QPainter& p, const QRectF& box) {
            drawText(p, l, fromStart(box, 0, labelWidth, box.height()));
            drawText(p, v, fromStart(box, labelWidth + 5, valueWidth, box.height()));
          }};
}

Piece Invoice1Page::moneyRow(const QString& name, double amount, double width, bool important) const {
  const QFont font = important ? bold() : normal();
  // Amounts keep left-to-right order on both pages and stand at the far edge from their label:
  // right in English, left in Arabic.
  const PdfText value{money(amount), font, false, arabic_ ? Qt::AlignLeft : Qt::AlignRight, 1};
  const double valueWidth = std::min(textWidth(value, device_), width / 2);
  const double labelWidth = std::max(width - valueWidth - 5, 1.0);
  const PdfText l = pageText(name, font);
  const double height = std::max(textHeight(l, labelWidth, device_), textHeight(value, valueWidth, device_));
  // The 6 extra points are 3 above and 3 below the text, which the draw function takes off again.
  // Change both together.
  return {width, height + 6, [this, l, value, labelWidth, valueWidth](QPainter& p, const QRectF& box) {
            const QRectF in = box.adjusted(0, 3, 0, -3);
            drawText(p, l, fromStart(in, 0, labelWidth, in.height()));
            drawText(p, value, fromStart(in, in.width() - valueWidth, valueWidth, in.height()));
          }};
}

// Works in two passes: the cells are measured now to find the tallest, which sets the row height,
// and each cell is centred vertically when drawn. `widths` and `texts` must already be in page
// order, since drawing goes from left to right.
Piece Invoice1Page::tableRow(const std::vector<double>& widths, const QStringList& texts,
                             bool heading) const {
  std::vector<Cell> cells;
  double height = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // value() gives an empty text past the end of the list, so a short row prints empty cells
    // instead of reading out of range.
    const QString text = texts.value(qsizetype(i));
    Cell cell;
    if (heading) {
      cell.push_back(PdfText{text, bold(), arabic_, Qt::AlignHCenter, 0});
    } else {
      const Qt::Alignment align = arabic_ ? Qt::AlignRight : Qt::AlignLeft;
      // The name and the note are kept apart: a Latin name on an Arabic page
      // keeps its own direction, the labelled note takes the page's.
      const QStringList lines = text.split(QLatin1Char('\n'));
      for (qsizetype n = 0; n < lines.size(); ++n) {
        const bool rtl = n == 0 ? hasArabic(lines[n], true) : arabic_;
        cell.push_back(PdfText{lines[n], normal(), rtl, align, 0});
      }
    }
    // The width inside the padding is kept at 1 or more so that wrapping has something to work
    // with. A 95-point column leaves 87 for text, and a cell 12 high asks for a row of 16.
    height =
        std::max(height, cellHeight(cell, std::max(widths[i] - 2 * kCellPadX, 1.0), device_) + 2 * kCellPadY);
    cells.push_back(std::move(cell));
  }
  double total = 0;
  for (double w : widths) total += w;
  return {total, height, [cells, widths, heading](QPainter& p, const QRectF& box) {
            if (heading) p.fillRect(box, ui::Palette::documentHeadingFill);
            double x = box.left();
            for (size_t i = 0; i < cells.size(); ++i) {
              const QRectF frame(x, box.top(), widths[i], box.height());
              const QRectF in = frame.adjusted(kCellPadX, kCellPadY, -kCellPadX, -kCellPadY);
              const double content = cellHeight(cells[i], in.width(), p.device());
              // Centres the cell's lines as one group: in a row 40 high the inner box is 36, so 12
              // points of text start 12 below its top.
              double y = in.top() + (in.height() - content) / 2;
              for (const PdfText& t : cells[i]) {
                const double h = textHeight(t, in.width(), p.device());
                drawText(p, t, QRectF(in.left(), y, in.width(), h));
                y += h;
              }
              // Drawn after the fill and the text, so the frame is not covered by the heading's
              // background.
              strokeRect(p, frame, ui::Palette::documentLine, kTableLine);
              x += widths[i];
            }
          }};
}

void Invoice1Page::place(printing::PdfLayout& doc, const Piece& piece) const {
  // The closure holds its own copy of the piece, so callers can pass a temporary such as the
  // result of line().
  doc.block(piece.height, [piece](QPainter& p, const QRectF& box) { piece.draw(p, box); });
}

// ---- the page

void Invoice1Page::headerRow(printing::PdfLayout& doc) const {
  const double width = doc.width();
  // With a logo, 72 + 12 = 84 points are set aside at the start edge; without one the text column
  // has the full width.
  const double logoPart = logo_ ? kInvoice1LogoWidth + kLogoGap : 0;
  const double column = width - logoPart;

  QString name = arabic_ ? _get(account_, {"arabicName", "nameAr", "nameArabic", "name"})
                         : _get(account_, {"name", "companyName", "restaurantName"});
  if (name.isEmpty()) name = QStringLiteral("OrbayRetail");

  // A name falls back to the Latin one on an Arabic page: its own letters
  // set its direction, so its punctuation stays where it was typed.
  PdfText nameText = pageText(name, title());
  nameText.rtl = hasArabic(name, true);
  std::vector<Piece> pieces{textPiece(nameText, column, device_)};
  const std::tuple<const char*, QString, QString> lines[] = {
      {"Address", QStringLiteral("العنوان"), _get(account_, {"address", "companyAddress"})},
      {"Phone", QStringLiteral("الهاتف"), _get(account_, {"phone", "phoneNumber", "mobile"})},
      {"Email", QStringLiteral("البريد الإلكتروني"), _get(account_, {"email"})},
      {"Website", QStringLiteral("الموقع الإلكتروني"), _get(account_, {"website", "webSite"})},
      {"VAT No.", QStringLiteral("الرقم الضريبي"), _get(account_, {"taxNo", "vatNumber", "taxNumber"})},
      {"CR No.", QStringLiteral("السجل التجاري"), _get(account_, {"crNo", "commercialRegistration"})}};
  for (const auto& [english, arabic, value] : lines) {
    // An empty value is skipped together with the gap before it, so missing details leave no hole
    // in the header.
    if (value.isEmpty()) continue;
    pieces.push_back(space(3));
    pieces.push_back(line(label(english, arabic) + QStringLiteral(": ") + value, normal(), column));
  }
  const Piece text = stack(std::move(pieces), column, arabic_ ? Qt::AlignRight : Qt::AlignLeft);
  // The block is as high as the taller side: with a logo, 40 points of text still take 58, so the
  // next part cannot run into the picture.
  const double height = std::max(text.height, logo_ ? kLogoHeight : 0.0);
  const std::optional<QImage> logo = logo_;
  doc.block(height, [this, text, logo, logoPart, column](QPainter& p, const QRectF& box) {
    if (logo) drawFitted(p, *logo, fromStart(box, 0, kInvoice1LogoWidth, kLogoHeight));
    text.draw(p, fromStart(box, logoPart, column, text.height));
  });
}

void Invoice1Page::licenceLine(printing::PdfLayout& doc) const {
  const QString licence = _get(
      account_, {"licenseNumber", "licenseNo", "licenceNumber", "licenceNo", "foodLicense", "foodLicenseNo",
                 "foodLicenseNumber", "businessLicense", "businessLicenseNumber", "tradeLicenseNumber"});
  if (licence.isEmpty()) return;  // the box takes no height
  // Held to a single line because the block below has a fixed height. The box is centred on the
  // page, so it needs no mirroring for Arabic.
  const PdfText t{licence, title(), hasArabic(licence), Qt::AlignHCenter, 1};
  doc.block(kLicenceHeight, [t](QPainter& p, const QRectF& box) {
    drawText(
        p, t,
        QRectF(box.center().x() - kInvoice1LicenceWidth / 2, box.top(), kInvoice1LicenceWidth, box.height()),
        true);
  });
}

void Invoice1Page::invoiceLines(printing::PdfLayout& doc) const {
  const double width = doc.width();
  place(doc, line(label("Invoice No.", QStringLiteral("رقم الفاتورة")) + QStringLiteral(": ") +
                      _get(order_, {"id"}),
                  bold(), width));
  const store::Record* timestamp = store::find(order_, "timestamp");
  place(doc, line(label("Date", QStringLiteral("التاريخ")) + QStringLiteral(": ") +
                      A4SalesInvoice::dateText(timestamp ? *timestamp : store::Record()),
                  normal(), width));

  const QString name = _get(order_, {"customerName"});
  const QString arabicName = _get(order_, {"customerArabicName"});
  const QString phone = _get(order_, {"customerPhone"});
  const QString address = _get(order_, {"customerAddress"});
  // The customer row is printed even without a name; the rows after it appear only when they have
  // a value.
  place(doc, customerField(label("Customer", QStringLiteral("العميل")), name, width));
  // A name entered the same in both fields is printed once.
  if (!arabicName.isEmpty() && arabicName != name)
    place(doc, customerField(QStringLiteral("اسم العميل"), arabicName, width));
  if (!phone.isEmpty()) place(doc, customerField(label("Phone", QStringLiteral("رقم الهاتف")), phone, width));
  if (!address.isEmpty())
    place(doc, customerField(label("Address", QStringLiteral("العنوان")), address, width));
}

void Invoice1Page::itemTable(printing::PdfLayout& doc) {
  const double width = doc.width();
  // The product column takes what the fixed ones leave: of 555.28 points, 60 for the quantity and
  // 2 x 95 for the amounts leave 305.28.
  std::vector<double> widths{width - kQuantityColumn - 2 * kAmountColumn, kQuantityColumn, kAmountColumn,
                             kAmountColumn};
  QStringList heading = arabic_ ? QStringList{QStringLiteral("المنتج"), QStringLiteral("الكمية"),
                                              QStringLiteral("السعر"), QStringLiteral("المبلغ")}
                                : QStringList{QStringLiteral("Product"), QStringLiteral("Qty"),
                                              QStringLiteral("Unit Price"), QStringLiteral("Amount")};
  // Columns are built in reading order and turned round on an Arabic page,
  // so that the first column stands at the right.
  auto onPage = [this](QStringList cells) {
    if (arabic_) std::reverse(cells.begin(), cells.end());
    return cells;
  };
  // The widths have to be turned round along with every row that passes through onPage; turning
  // only one of them would put names into the narrow columns.
  if (arabic_) std::reverse(widths.begin(), widths.end());

  // Emptied first so that a second build does not add its rows to those of the first. The heading
  // is stored at index 0, and the item rows follow from 1.
  cells_.clear();
  cells_.push_back(onPage(heading));
  for (const store::Record& l : cartLines(order_)) {
    const double quantity = _number(l, "quantity");
    const double price = linePrice(l);
    QString name = _get(l, {"name", "productName"});
    const QString note = _get(l, {"note", "itemNote"});
    if (!note.isEmpty())
      name += QLatin1Char('\n') + label("Note", QStringLiteral("ملاحظة")) + QStringLiteral(": ") + note;
    // The amount is worked out from the unrounded price, so it can differ from the printed one
    // times the quantity: 3 x 1.333 shows 1.33 and 4.00.
    cells_.push_back(onPage({name, _fixed(quantity), money(price), money(quantity * price)}));
  }

  const Piece head = tableRow(widths, cells_.front(), true);
  std::vector<Piece> rows;
  for (size_t i = 1; i < cells_.size(); ++i) rows.push_back(tableRow(widths, cells_[i], false));
  // Asks for room for the heading and the first row together, so that the heading does not end a
  // page alone. The rows are separate blocks, so a long table can break between them.
  doc.keepTogether(head.height + (rows.empty() ? 0 : rows.front().height));
  place(doc, head);
  for (const Piece& row : rows) place(doc, row);
}

void Invoice1Page::totals(printing::PdfLayout& doc) const {
  const double width = kInvoice1TotalsWidth;
  // The sums are read from the order and not added up from the cart lines, so the page shows the
  // figures that were stored with the sale.
  std::vector<Piece> rows{
      moneyRow(label("Taxable", QStringLiteral("المبلغ الخاضع للضريبة")), _number(order_, "taxableTotal"),
               width, false),
      moneyRow(label("Tax", QStringLiteral("الضريبة")), _number(order_, "taxTotal"), width, false)};
  const std::tuple<const char*, QString, const char*> optional[] = {
      {"Service Charge", QStringLiteral("رسوم الخدمة"), "serviceCharge"},
      {"Discount", QStringLiteral("الخصم"), "writeOffAmount"},
      {"Rounding", QStringLiteral("التقريب"), "roundOff"}};
  for (const auto& [english, arabic, key] : optional) {
    const double amount = _number(order_, key);
    // Tested against 0 and not for being positive, so a rounding of -0.25 is still shown.
    if (amount != 0) rows.push_back(moneyRow(label(english, arabic), amount, width, false));
  }
  rows.push_back(divider(width));
  rows.push_back(moneyRow(label("Grand Total", QStringLiteral("الإجمالي النهائي")),
                          _number(order_, "finalTotal"), width, true));
  const Piece column = stack(std::move(rows), width);
  // At the end edge of the page: the right in English, the left in Arabic.
  doc.block(column.height, [this, column](QPainter& p, const QRectF& box) {
    // An offset of the box width less the column width moves the column to the far edge, and
    // fromStart mirrors this for Arabic.
    column.draw(p, fromStart(box, box.width() - kInvoice1TotalsWidth, kInvoice1TotalsWidth, column.height));
  });
}

void Invoice1Page::payment(printing::PdfLayout& doc) const {
  const double width = doc.width();
  const QString method = _get(order_, {"paymentMethod"});
  place(doc, line(label("Payment Method", QStringLiteral("طريقة الدفع")) + QStringLiteral(": ") + method,
                  normal(), width));
  // splitParts gets the method as stored, since it compares that text with "split" and "mixed";
  // for any other method the loop adds no rows.
  for (const PaymentPart& part : splitParts(order_, method))
    place(doc, moneyRow(arabic_ ? part.arabic : part.english, part.amount, width, false));
  const QString note = _get(order_, {"billNote"});
  if (!note.isEmpty())
    place(doc, line(label("Note", QStringLiteral("ملاحظات")) + QStringLiteral(": ") + note, normal(), width));
}

void Invoice1Page::qrBlock(printing::PdfLayout& doc) const {
  const double width = doc.width();
  const InvoiceQr qr = _invoiceQr(order_, account_);
  const printing::QrSymbol symbol = printing::makeQrSymbol(qr.text);
  const QString caption =
      qr.informationOnly ? label("Invoice Information QR - Not a Tax QR",
                                 QStringLiteral("رمز معلومات الفاتورة - ليس رمز ضريبي"))
                         : label("Tax Invoice QR", QStringLiteral("رمز الاستجابة السريعة للفاتورة الضريبية"));
  const Piece code{kInvoice1QrSide, kInvoice1QrSide, [symbol](QPainter& p, const QRectF& box) {
                     printing::paintQrSymbol(p, box, symbol, ui::Palette::documentInk);
                   }};
  const Piece text = textPiece(PdfText{caption, normal(), arabic_, Qt::AlignHCenter, 0}, width, device_);
  const Piece block = stack({code, space(2), text}, width, Qt::AlignHCenter);
  // The height covers the 105-point code, the gap of 2 and the caption, so that the code and its
  // caption stay on one page.
  doc.keepTogether(block.height);
  place(doc, block);
}

void Invoice1Page::termsBlock(printing::PdfLayout& doc) const {
  const QString terms = _get(account_, {"termsConditions"});
  if (terms.isEmpty()) return;
  const double width = doc.width();
  doc.gap(6);
  const Piece heading = line(label("Terms & Conditions", QStringLiteral("الشروط والأحكام")), bold(), width);
  // Counts the divider, the heading, the gap of 2 and one line of normal text, so that the heading
  // is not left at the foot of a page with the terms starting on the next.
  doc.keepTogether(kDividerHeight + heading.height + 2 + QFontMetricsF(normal(), device_).height());
  place(doc, divider(width));
  place(doc, heading);
  doc.gap(2);
  // One block a paragraph, so that long terms run over pages; each in the
  // direction of its own letters, so English terms on an Arabic page keep
  // their full stop at the end.
  for (const QString& paragraph : terms.split(QLatin1Char('\n'))) {
    PdfText t = pageText(paragraph, normal());
    t.rtl = hasArabic(paragraph, true);
    place(doc, textPiece(t, width, device_));
  }
}

QByteArray Invoice1Page::build(int* pages) {
  printing::PdfLayout doc(pageFormat(), fonts_, arabic_ ? Qt::RightToLeft : Qt::LeftToRight);
  // Has to come before headerRow: the parts measure their texts on this device, and a different
  // one could give other line breaks than the finished page.
  device_ = doc.measureDevice();
  const QString symbol = printing::PdfCurrencySymbol::printable(_get(account_, {"currencySymbol"}));
  // Set before itemTable and totals, whose amounts go through money().
  currency_ = symbol;

  headerRow(doc);
  doc.gap(5);
  place(doc, divider(doc.width()));
  licenceLine(doc);
  doc.gap(4);
  invoiceLines(doc);
  doc.gap(6);
  itemTable(doc);
  doc.gap(5);
  totals(doc);
  doc.gap(6);
  payment(doc);
  doc.gap(5);
  qrBlock(doc);
  termsBlock(doc);
  // Read after the last part has been placed, because any block may start a new page. Callers that
  // do not need the count pass null.
  if (pages) *pages = doc.pageCount();
  return doc.toPdf(_get(order_, {"id"}));
}

}  // namespace a4
