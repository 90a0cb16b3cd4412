/*
 * Draws a bilingual English and Arabic invoice and returns it as PDF bytes. build() takes the
 * measuring device from a new layout, prepare() turns the account and order records into display
 * values and item lines, and the block methods then add their parts from the top of the page down.
 * Blocks are built from Piece values: a size measured in advance and a draw function that is
 * handed its box. The building blocks depend on device_, and money() on currency_, so both must be
 * set first. Virtual methods supply colours, cells and captions, which lets a derived design
 * change the look without touching the order of the blocks.
 */
#include <app/a4/a4_invoice2_page.h>

#include <app/printing/qr_symbol.h>
#include <app/store/order_view.h>
#include <app/ui_base/theme.h>

#include <QPainter>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace a4 {

namespace {

constexpr double kFooterHeight = 12;
constexpr double kQrColumn = 112;
// Eight less than kQrColumn, so the symbol centred in its column keeps 4 points free on either
// side.
constexpr double kQrSide = 104;
constexpr double kPaymentColumn = 180;
constexpr double kTotalsWidth = 270;

// prepare() uses this for the Arabic title, so that the right column shows the company name rather
// than an empty heading.
QString arabicOr(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

}  // namespace

Invoice2Page::Invoice2Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
                           store::Record order)
    : fonts_(std::move(fonts)),
      logo_(std::move(logo)),
      account_(std::move(account)),
      order_(std::move(order)) {
  // Anything other than an object is replaced by an empty object, so the key lookups in prepare()
  // need no type test of their own.
  if (!account_.is_object()) account_ = store::Record::object();
  if (!order_.is_object()) order_ = store::Record::object();
}

Invoice2Page::~Invoice2Page() = default;

printing::PdfPageFormat Invoice2Page::pageFormat() {
  // A4 in points. The side margins of 24 leave 595.28 - 48 = 547.28 across; the worked widths in
  // the comments below use 547.
  return {QSizeF(595.28, 841.89), QMarginsF(24, 16, 24, 16), false};
}

// Fills currency_, v_ and lines_ from the two records. The block methods take their text from
// these, except that bottomBand() goes back to order_ for the parts of a split payment.
void Invoice2Page::prepare() {
  const QString symbol = printing::PdfCurrencySymbol::printable(_get(account_, {"currencySymbol"}));
  // The space belongs to the prefix, so an amount without a printable symbol starts directly with
  // its number.
  currency_ = symbol.isEmpty() ? QString() : symbol + QLatin1Char(' ');

  Values& v = v_;
  v.companyName = _get(account_, {"name", "companyName", "restaurantName"});
  v.email = _get(account_, {"email", "emailAddress", "companyEmail"});
  // The key list ends with the plain name, as the one for the Arabic address ends with the plain
  // address, so a record without Arabic fields can still fill the right column.
  v.arabicName = arabicOr(_get(account_, {"arabicName", "nameAr", "nameArabic", "name"}), v.companyName);
  v.taxNo = _get(account_, {"taxNo", "vatNumber", "taxNumber"});
  v.crNo = _get(account_, {"crNo", "commercialRegistration", "commercialRegistrationNo"});
  v.address = _get(account_, {"address", "companyAddress"});
  v.arabicAddress = _get(account_, {"arabicAddress", "addressAr", "addressArabic", "address"});
  v.phone = _get(account_, {"phone", "phoneNumber", "mobile"});
  v.licence = _get(
      account_, {"licenseNumber", "licenseNo", "licenceNumber", "licenceNo", "foodLicense", "foodLicenseNo",
                 "foodLicenseNumber", "businessLicense", "businessLicenseNumber", "tradeLicenseNumber"});
  v.terms = _get(account_, {"termsConditions"});

  v.invoiceNo = _get(order_, {"id"});
  // Tested with contains() first, so the lookup never meets a missing key; _formatDate() gets a
  // default record instead.
  v.invoiceDate = _formatDate(order_.contains("timestamp") ? order_["timestamp"] : store::Record());
  QStringList names;
  const QString name = _get(order_, {"customerName"});
  const QString arabic = _get(order_, {"customerArabicName"});
  if (!name.isEmpty()) names << name;
  // The same text in both fields is printed once. Two different names are joined by a line break,
  // which capsule() splits again to set each name in its own direction.
  if (!arabic.isEmpty() && arabic != name) names << arabic;
  v.customerNames = names.join(QLatin1Char('\n'));
  v.customerPhone = _get(order_, {"customerPhone"});
  v.customerVat = _get(order_, {"customerVatNo", "customerVatNumber", "customerTaxNo"});
  v.customerAddress = _get(order_, {"customerAddress"});

  v.taxable = _number(order_, "taxableTotal");
  v.tax = _number(order_, "taxTotal");
  v.service = _number(order_, "serviceCharge");
  v.writeOff = _number(order_, "writeOffAmount");
  v.grandTotal = _number(order_, "finalTotal");
  // Worked out here from its parts, while the grand total is read from the order as stored.
  v.gross = v.taxable + v.tax + v.service;
  v.storedMethod = _get(order_, {"paymentMethod"});
  // Both forms are kept: the shown one is printed, the stored one is what splitParts() needs in
  // bottomBand().
  v.shownMethod = shownPaymentMethod(v.storedMethod);
  v.billNote = _get(order_, {"billNote"});
  v.qr = _invoiceQr(order_, account_);

  // Without this a second build() on the same page would list the items twice.
  lines_.clear();
  for (const store::Record& line : cartLines(order_)) {
    Line l;
    l.quantity = _number(line, "quantity");
    l.unitPrice = linePrice(line);
    const double rate = _number(line, "tax");
    const bool exclusive = store::isTaxExclusive(line);
    // The tax is found for one unit and multiplied by the quantity afterwards. A rate of zero or
    // below skips the split and leaves the line without VAT.
    const double unitVat = rate > 0 ? store::splitUnitPrice(l.unitPrice, rate, exclusive).tax : 0;
    l.vat = unitVat * l.quantity;
    // VAT is added only where the price excludes it. With a unit price of 10, a unit tax of 1.5
    // and a quantity of 2, vat is 3; the total is 23 for an exclusive price and 20 for an
    // inclusive one, which already holds the tax.
    l.total = l.unitPrice * l.quantity + (exclusive ? l.vat : 0);
    QStringList text;
    // Name, second name and note share one table cell, each on its own line. The name is added
    // even when empty; the other two only when they have text.
    text << _get(line, {"name", "productName"});
    const QString second = _get(line, {"secondName", "arabicName"});
    if (!second.isEmpty()) text << second;
    const QString note = _get(line, {"note", "itemNote"});
    if (!note.isEmpty()) text << QStringLiteral("Note: ") + note;
    l.text = text.join(QLatin1Char('\n'));
    lines_.push_back(l);
  }
}

// ---- building blocks

QString Invoice2Page::money(double amount) const { return currency_ + _fixed(amount); }

Piece Invoice2Page::inlineText(const QString& text, bool rtl, const QFont& style, double width,
                               Qt::Alignment align, int maxLines) const {
  return textPiece(PdfText{text, style, rtl, align, maxLines}, width, device_);
}

// Sets a label and its value side by side, mirrored for the Arabic column, where the label stands
// at the right edge and the value to its left.
Piece Invoice2Page::detailLine(const QString& label, const QString& value, bool rtl, double width) const {
  const PdfText l{label, bold(), rtl, rtl ? Qt::AlignRight : Qt::AlignLeft, 3};
  // The label takes its natural width but at most half, and the value gets the rest less a gap of
  // 5. In a column of 240 a label of 70 leaves 165 for the value; one of 150 is cut back to 120
  // and wraps. The lower bound of 1 below keeps the value's width positive.
  const double labelWidth = std::min(textWidth(l, device_), width / 2);
  const double valueWidth = std::max(width - labelWidth - 5, 1.0);
  // Direction follows the value's own script while alignment follows the column. A tax number in
  // the Arabic column is therefore set left to right, yet stands at the right beside its label.
  const bool arabicValue = rtl && hasArabic(value);
  const PdfText val{value, body(), arabicValue, rtl ? Qt::AlignRight : Qt::AlignLeft, 3};
  // The taller of the two texts decides, as either may wrap; the 2 keeps the next line of the
  // column apart.
  const double height =
      std::max(textHeight(l, labelWidth, device_), textHeight(val, valueWidth, device_)) + 2;
  return {width, height, [l, val, labelWidth, valueWidth, rtl](QPainter& p, const QRectF& box) {
            if (rtl) {
              // The box height of 1e3 is only spare room: both texts start at box.top(), and the
              // space they take was measured above.
              drawText(p, val, QRectF(box.right() - labelWidth - 5 - valueWidth, box.top(), valueWidth, 1e3));
              drawText(p, l, QRectF(box.right() - labelWidth, box.top(), labelWidth, 1e3));
            } else {
              drawText(p, l, QRectF(box.left(), box.top(), labelWidth, 1e3));
              drawText(p, val, QRectF(box.left() + labelWidth + 5, box.top(), valueWidth, 1e3));
            }
          }};
}

Piece Invoice2Page::titleText(const QString& text, bool rtl, double width, Qt::Alignment align) const {
  return textPiece(PdfText{text, title(), rtl, align, 3, titleInk()}, width, device_);
}

// Puts the English and Arabic forms of one phrase side by side, 5 apart, at their natural widths.
// Nothing limits the total, so it suits short fixed phrases; the piece reports its own width so
// that callers can centre it.
Piece Invoice2Page::bilingual(const QString& english, const QString& arabic, const QFont& style,
                              const QColor& ink) const {
  const PdfText e{english, style, false, Qt::AlignLeft, 3, ink};
  const PdfText a{arabic, style, true, Qt::AlignRight, 3, ink};
  const double ew = textWidth(e, device_), aw = textWidth(a, device_);
  const double height = std::max(textHeight(e, ew, device_), textHeight(a, aw, device_));
  return {ew + 5 + aw, height, [e, a, ew, aw](QPainter& p, const QRectF& box) {
            drawText(p, e, QRectF(box.left(), box.top(), ew, box.height()), true);
            drawText(p, a, QRectF(box.left() + ew + 5, box.top(), aw, box.height()), true);
          }};
}

// A rounded field box with the English label at the left, the Arabic one at the right and the
// value between them. The label widths are fixed by `half`, so the values line up from one capsule
// to the next.
Piece Invoice2Page::capsule(const QString& english, const QString& value, const QString& arabic, double width,
                            bool centerValue, bool half) const {
  const double englishWidth = half ? 66 : 108;
  const double arabicWidth = half ? 70 : 112;
  // The 14 is the inset of 7 on both sides. A half capsule of 270 leaves 270 - 14 - 66 - 70 = 120
  // for the value, a full one of 547 leaves 547 - 14 - 108 - 112 = 313.
  const double valueWidth = std::max(width - 14 - englishWidth - arabicWidth, 10.0);
  const PdfText e{english, small(), false, Qt::AlignLeft, 3};
  const PdfText a{arabic, small(), true, Qt::AlignRight, 3};
  std::vector<PdfText> values;
  // Each line becomes a text of its own, because an English and an Arabic customer name in one
  // value need different directions. An empty value still gives one empty line, so the capsule is
  // drawn all the same.
  for (const QString& line : value.split(QLatin1Char('\n'))) {
    const bool arabicLine = hasArabic(line, true);
    values.push_back(PdfText{line, body(), arabicLine,
                             centerValue  ? Qt::AlignHCenter
                             : arabicLine ? Qt::AlignRight
                                          : Qt::AlignLeft,
                             0});
  }
  double valueHeight = 0;
  for (const PdfText& t : values) valueHeight += textHeight(t, valueWidth, device_);
  const double inner =
      std::max({textHeight(e, englishWidth, device_), textHeight(a, arabicWidth, device_), valueHeight});
  const QColor border = capsuleBorder(), fill = capsuleFill();
  const double radius = capsuleRadius();
  // The 4 is the padding of 2 above and below the text. The other 2 stays free under the frame,
  // which is drawn that much shorter than the box, and separates stacked capsules.
  return {width, inner + 4 + 2, [=, this](QPainter& p, const QRectF& box) {
            const QRectF frame(box.left(), box.top(), box.width(), box.height() - 2);
            p.save();
            p.setPen(QPen(border, 0.8));
            p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
            // Limited to half the height so that the corners cannot overlap: a frame 18 high gets
            // a radius of 9 instead of 16, which makes its ends half circles.
            const double r = std::min(radius, frame.height() / 2);
            p.drawRoundedRect(frame, r, r);
            p.restore();
            const QRectF in = frame.adjusted(7, 2, -7, -2);
            drawText(p, e, QRectF(in.left(), in.top(), englishWidth, in.height()), true);
            drawText(p, a, QRectF(in.right() - arabicWidth, in.top(), arabicWidth, in.height()), true);
            // The lines are measured again on the painter's device and centred as one group. The
            // box can be taller than this capsule asked for, since capsules() gives both halves of
            // a row the larger height.
            double total = 0;
            std::vector<double> heights;
            for (const PdfText& t : values) {
              heights.push_back(textHeight(t, valueWidth, p.device()));
              total += heights.back();
            }
            double y = in.top() + (in.height() - total) / 2;
            for (size_t i = 0; i < values.size(); ++i) {
              drawText(p, values[i], QRectF(in.left() + englishWidth, y, valueWidth, heights[i]));
              y += heights[i];
            }
          }};
}

Piece Invoice2Page::tableCell(const QString& text, double width, Qt::Alignment align, double minHeight,
                              bool rtl) const {
  // The 8 is the padding of 4 at each side; the draw function starts the text at box.left() + 4 to
  // match.
  const double inner = std::max(width - 8, 1.0);
  // The limit of 3 lines holds name, second name and note when none of them wraps. Right to left
  // text asked to stand at the left is aligned right inside a box of its own width: an Arabic name
  // 80 wide in a 233 wide cell takes the leftmost 80.
  PdfText t{text, body(), rtl, rtl && align == Qt::AlignLeft ? Qt::AlignRight : align, 3};
  // Right to left text at the left edge: its own width there, its lines
  // set from the right within it.
  const double laidWidth = rtl && align == Qt::AlignLeft ? std::min(textWidth(t, device_), inner) : inner;
  // minHeight keeps rows with little or no text from collapsing; the 2 is one point of padding
  // above and one below.
  const double height = std::max(minHeight, textHeight(t, laidWidth, device_) + 2);
  return {width, height, [t, laidWidth](QPainter& p, const QRectF& box) {
            drawText(p, t, QRectF(box.left() + 4, box.top() + 1, laidWidth, box.height() - 2), true);
          }};
}

// The invalid colour means no fill. A derived design can override this method and pass its own
// colour to headerCellFilled().
Piece Invoice2Page::headerCell(const QString& english, const QString& arabic, double width) const {
  return headerCellFilled(english, arabic, width, QColor());
}

Piece Invoice2Page::headerCellFilled(const QString& english, const QString& arabic, double width,
                                     const QColor& fill) const {
  const double inner = std::max(width - 4, 1.0);
  const PdfText e{english, small(), false, Qt::AlignHCenter, 3};
  const PdfText a{arabic, small(), true, Qt::AlignHCenter, 3};
  const double he = textHeight(e, inner, device_), ha = textHeight(a, inner, device_);
  // Two lines of 10 need 10 + 2 + 10 + 4 = 26, while smaller ones still get 25. headerRow()
  // stretches the cells to the tallest one, so the pair is centred again in the box it is given.
  return {width, std::max(25.0, he + 2 + ha + 4), [=](QPainter& p, const QRectF& box) {
            if (fill.isValid()) p.fillRect(box, fill);
            const double top = box.top() + (box.height() - (he + 2 + ha)) / 2;
            drawText(p, e, QRectF(box.left() + 2, top, inner, he));
            drawText(p, a, QRectF(box.left() + 2, top + he + 2, inner, ha));
          }};
}

Piece Invoice2Page::amountLine(const QString& english, const QString& arabic, double amount, double width,
                               bool highlight) const {
  return amountLineLook(english, arabic, amount, width, highlight, QColor(), ui::Palette::documentInk);
}

// One row of the totals or payment list: English label, Arabic label, amount, and a rule along the
// bottom. The colours are parameters so that amountLine() can be overridden without repeating the
// measuring.
Piece Invoice2Page::amountLineLook(const QString& english, const QString& arabic, double amount, double width,
                                   bool highlight, const QColor& fill, const QColor& rule) const {
  const double inner = std::max(width - 12, 1.0);
  const QFont labelStyle = highlight ? bold() : small();
  const PdfText m{money(amount), highlight ? bold() : body(), false, Qt::AlignRight, 3};
  // The width is shared out in order: the amount first, up to half, then the English label, up to
  // half of what remains, then the Arabic one. For a width of 270, inner is 258; an amount of 60
  // leaves 193 for the labels, and an English label of 50 leaves 137 for the Arabic. Changing a
  // gap here means changing the positions in the draw function too.
  const double mw = std::min(textWidth(m, device_), inner / 2);
  const double labelPart = inner - 5 - mw;
  const PdfText e{english, labelStyle, false, Qt::AlignLeft, 3};
  const double ew = std::min(textWidth(e, device_), labelPart / 2);
  const PdfText a{arabic, labelStyle, true, Qt::AlignRight, 3};
  const double aw = std::max(labelPart - ew - 6, 1.0);
  const double height =
      std::max({textHeight(e, ew, device_), textHeight(a, aw, device_), textHeight(m, mw, device_)}) + 4;
  return {width, height, [=](QPainter& p, const QRectF& box) {
            if (fill.isValid()) p.fillRect(box, fill);
            const QRectF in = box.adjusted(6, 2, -6, -2);
            drawText(p, e, QRectF(in.left(), in.top(), ew, in.height()), true);
            drawText(p, a, QRectF(in.left() + ew + 6, in.top(), aw, in.height()), true);
            drawText(p, m, QRectF(in.right() - mw, in.top(), mw, in.height()), true);
            // Raised by half its thickness of 0.5 so that the rule stays inside its own row.
            hLine(p, box.left(), box.right(), box.bottom() - 0.25, rule, 0.5);
          }};
}

// ---- the look of the plain design

QColor Invoice2Page::capsuleBorder() const { return ui::Palette::documentInk; }
QColor Invoice2Page::capsuleFill() const { return QColor(); }
QColor Invoice2Page::tableLineColour() const { return ui::Palette::documentInk; }
QColor Invoice2Page::totalsBorderColour() const { return ui::Palette::documentInk; }

// Only the opening of the left column; companyBlock() adds the VAT, address, phone and CR lines
// below whatever this returns, even when it is empty.
std::vector<Piece> Invoice2Page::companyLeftColumn(double width) const {
  std::vector<Piece> column;
  if (!v_.email.isEmpty()) column.push_back(titleText(v_.email, false, width));
  return column;
}

void Invoice2Page::afterCompany(printing::PdfLayout&) const {}

// The wording follows the flag set with the QR content in prepare(), so a code marked as
// information only is not captioned as a tax QR.
std::vector<Piece> Invoice2Page::qrCaptions(double width) const {
  return {
      inlineText(v_.qr.informationOnly ? QStringLiteral("Invoice QR - Not ZATCA") : QStringLiteral("Tax QR"),
                 false, small(), width, Qt::AlignHCenter)};
}

// ---- the page

void Invoice2Page::companyBlock(printing::PdfLayout& doc) const {
  const double width = doc.width();
  // The logo is 76 wide with 10 free on each side. At a page width of 547 the two text columns get
  // (547 - 96) / 2 = 225.5 each with a logo and 273.5 without one.
  const double logoPart = logo_ ? 10 + 76 + 10 : 0;
  const double column = (width - logoPart) / 2;

  std::vector<Piece> left = companyLeftColumn(column);
  left.push_back(space(3));
  const std::pair<const char*, QString> englishLines[] = {
      {"VAT No.:", v_.taxNo}, {"Address:", v_.address}, {"Phone:", v_.phone}, {"CR No.:", v_.crNo}};
  // Lines without a value are left out, so no bare label is printed and the lines below move up.
  // The Arabic side does the same, which means the two columns can differ in length.
  for (const auto& [label, value] : englishLines)
    if (!value.isEmpty()) left.push_back(detailLine(QString::fromLatin1(label), value, false, column));

  std::vector<Piece> right;
  right.push_back(titleText(v_.arabicName, true, column, Qt::AlignRight));
  right.push_back(space(3));
  const std::pair<QString, QString> arabicLines[] = {{QStringLiteral("الرقم الضريبي:"), v_.taxNo},
                                                     {QStringLiteral("العنوان:"), v_.arabicAddress},
                                                     {QStringLiteral("الهاتف:"), v_.phone},
                                                     {QStringLiteral("رقم السجل التجاري:"), v_.crNo}};
  for (const auto& [label, value] : arabicLines)
    if (!value.isEmpty()) right.push_back(detailLine(label, value, true, column));

  const Piece l = stack(std::move(left), column);
  const Piece r = stack(std::move(right), column, Qt::AlignRight);
  // With a logo the block is at least 50 high, the height of the image's box, even if the texts
  // beside it are shorter.
  const double height = std::max({l.height, r.height, logo_ ? 50.0 : 0.0});
  // Copied to a local so that the draw function holds the image itself and does not depend on this
  // object.
  const std::optional<QImage> logo = logo_;
  doc.block(height, [l, r, logo, column](QPainter& p, const QRectF& box) {
    l.draw(p, QRectF(box.left(), box.top(), column, l.height));
    r.draw(p, QRectF(box.right() - column, box.top(), column, r.height));
    if (logo) {
      drawFitted(p, *logo, QRectF(box.left() + column + 10, box.top(), 76, 50));
    }
  });
}

void Invoice2Page::licenceLine(printing::PdfLayout& doc) const {
  if (v_.licence.isEmpty()) return;  // the box keeps its place with no height
  const PdfText t{v_.licence, title(), hasArabic(v_.licence), Qt::AlignHCenter, 3, titleInk()};
  // The height is 20 whatever the text; the text is set in a box 290 wide, 145 to either side of
  // the centre.
  doc.block(20, [t](QPainter& p, const QRectF& box) {
    drawText(p, t, QRectF(box.center().x() - 145, box.top(), 290, box.height()), true);
  });
}

void Invoice2Page::capsules(printing::PdfLayout& doc) const {
  const double width = doc.width();
  const double half = (width - 7) / 2;
  // Places two capsules as one block, so they cannot be separated, and draws both at the larger
  // height so that their frames end level. The gap between them is 7: a width of 547 gives two
  // halves of 270.
  auto pair = [&](Piece a, Piece b) {
    const double height = std::max(a.height, b.height);
    doc.block(height, [a, b, half](QPainter& p, const QRectF& box) {
      a.draw(p, QRectF(box.left(), box.top(), half, box.height()));
      b.draw(p, QRectF(box.right() - half, box.top(), half, box.height()));
    });
  };
  pair(
      capsule(QStringLiteral("Invoice No.:"), v_.invoiceNo, QStringLiteral("رقم الفاتورة"), half, false,
              true),
      capsule(QStringLiteral("Invoice Date:"), v_.invoiceDate, QStringLiteral("التاريخ"), half, false, true));
  pair(capsule(QStringLiteral("Customer Mob.:"), v_.customerPhone, QStringLiteral("هاتف العميل"), half, false,
               true),
       capsule(QStringLiteral("Customer VAT:"), v_.customerVat, QStringLiteral("الرقم الضريبي"), half, false,
               true));
  // These two take the full width because names and addresses run longer. Like the four above,
  // they are drawn even when their value is empty, so the form keeps its shape.
  for (const Piece& c : {capsule(QStringLiteral("Customer Name:"), v_.customerNames,
                                 QStringLiteral("اسم العميل"), width, true, false),
                         capsule(QStringLiteral("Customer Address:"), v_.customerAddress,
                                 QStringLiteral("عنوان العميل"), width, true, false)})
    doc.block(c.height, [c](QPainter& p, const QRectF& box) { c.draw(p, box); });
}

// The item name takes what the five fixed columns leave: 547 - 306 = 241. The order must match the
// headings in headerRow() and the cells put together in itemTable().
std::vector<double> Invoice2Page::columnWidths(double width) const {
  return {36, width - 36 - 44 - 76 - 68 - 82, 44, 76, 68, 82};
}

Piece Invoice2Page::headerRow(const std::vector<double>& widths) const {
  const std::pair<const char*, QString> headings[] = {
      {"S.No.", QStringLiteral("مسلسل")}, {"Item Name", QStringLiteral("اسم العنصر")},
      {"Qty", QStringLiteral("الكمية")},  {"Unit Price", QStringLiteral("سعر الوحدة")},
      {"VAT", QStringLiteral("الضريبة")}, {"Total Amount", QStringLiteral("المبلغ الإجمالي")}};
  std::vector<Piece> cells;
  double height = 0;
  // The loop runs over widths but also indexes headings, so there must not be more widths than the
  // six headings.
  for (size_t i = 0; i < widths.size(); ++i) {
    cells.push_back(headerCell(QString::fromLatin1(headings[i].first), headings[i].second, widths[i]));
    height = std::max(height, cells.back().height);
  }
  const QColor colour = tableLineColour();
  const double line = tableLineWidth();
  double total = 0;
  for (double w : widths) total += w;
  return {total, height, [cells, colour, line](QPainter& p, const QRectF& box) {
            double x = box.left();
            for (const Piece& c : cells) {
              const QRectF cell(x, box.top(), c.width, box.height());
              c.draw(p, cell);
              strokeRect(p, cell, colour, line);
              x += c.width;
            }
          }};
}

// Lays out one row of the item table. The height is that of the tallest cell, and every cell is
// drawn and outlined at that height, so the grid stays closed when an item's text wraps.
Piece Invoice2Page::itemRow(const std::vector<double>& widths, const QStringList& cells, bool rtlItem,
                            const QColor& fill) const {
  std::vector<Piece> pieces;
  double height = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // Column 1 is the item name, the one cell aligned left and the one to which rtlItem applies.
    // cells.value() gives an empty string past the end of the list, so a short list yields blank
    // cells.
    const bool item = i == 1 && !cells.value(1).isEmpty();
    pieces.push_back(tableCell(cells.value(qsizetype(i)), widths[i], item ? Qt::AlignLeft : Qt::AlignHCenter,
                               15, item && rtlItem));
    height = std::max(height, pieces.back().height);
  }
  const QColor colour = tableLineColour();
  const double line = tableLineWidth();
  double total = 0;
  for (double w : widths) total += w;
  return {total, height, [pieces, colour, line, fill](QPainter& p, const QRectF& box) {
            // The fill comes first and covers the whole row; drawn later it would hide the texts
            // and lines.
            if (fill.isValid()) p.fillRect(box, fill);
            double x = box.left();
            for (const Piece& c : pieces) {
              const QRectF cell(x, box.top(), c.width, box.height());
              c.draw(p, cell);
              strokeRect(p, cell, colour, line);
              x += c.width;
            }
          }};
}

void Invoice2Page::itemTable(printing::PdfLayout& doc) const {
  const std::vector<double> widths = columnWidths(doc.width());
  const Piece heading = headerRow(widths);
  std::vector<Piece> rows;
  int serial = 0;
  for (const Line& l : lines_) {
    // A quantity of 2 prints as 2, while 1.5 goes through _fixed(). Infinity equals its own floor,
    // so the finite test is what keeps it away from the conversion to an integer.
    const bool whole = std::isfinite(l.quantity) && l.quantity == std::floor(l.quantity);
    const QString quantity = whole ? QString::number(qint64(l.quantity)) : _fixed(l.quantity);
    // Taken before serial is raised below: the first row has fill index 0 but prints number 1.
    const QColor fill = rowFill(serial);
    rows.push_back(itemRow(
        widths,
        {QString::number(++serial), l.text, quantity, _fixed(l.unitPrice), _fixed(l.vat), _fixed(l.total)},
        hasArabic(l.text), fill));
  }
  // An order without items still shows one blank row, and rows.front() below relies on there being
  // at least one.
  if (rows.empty()) rows.push_back(itemRow(widths, QStringList(6, QString()), false));
  // The returned function keeps its own copy of the piece, since heading and rows are local to
  // this method.
  const auto draw = [](const Piece& piece) {
    return [piece](QPainter& p, const QRectF& box) { piece.draw(p, box); };
  };
  // The rows go in as one group here, because the layout needs them together with the heading to
  // draw it again on later pages.
  if (repeatHeading()) {
    std::vector<printing::PdfLayout::DrawnRow> drawn;
    for (const Piece& row : rows) drawn.push_back({row.height, draw(row)});
    doc.headedRows(heading.height, draw(heading), std::move(drawn));
    return;
  }
  // The heading stays with the first row; it is not repeated on later pages.
  doc.keepTogether(heading.height + rows.front().height);
  doc.block(heading.height, draw(heading));
  for (const Piece& row : rows) doc.block(row.height, draw(row));
}

void Invoice2Page::totalsBox(printing::PdfLayout& doc) const {
  const double inner = kTotalsWidth;
  // With taxable 100, tax 15, no service charge and a write-off of 5, the rows read 115, 5, 110,
  // 100 and 15. The last row is the order's stored final total and not the result of this sum.
  // amountLine() is virtual, so a derived design gives these rows its own look.
  std::vector<Piece> lines{
      amountLine(QStringLiteral("Total"), QStringLiteral("الإجمالي"), v_.gross, inner, false),
      amountLine(QStringLiteral("Discount"), QStringLiteral("الخصم"), v_.writeOff, inner, false),
      amountLine(QStringLiteral("Net Amount"), QStringLiteral("صافي"), v_.gross - v_.writeOff, inner, false),
      amountLine(QStringLiteral("Before Tax"), QStringLiteral("المبلغ قبل الضريبة"), v_.taxable, inner,
                 false),
      amountLine(QStringLiteral("VAT"), QStringLiteral("الضريبة"), v_.tax, inner, false),
      amountLine(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي"), v_.grandTotal, inner,
                 true)};
  const Piece column = stack(std::move(lines), inner);
  const QColor border = totalsBorderColour();
  doc.block(column.height, [column, border](QPainter& p, const QRectF& box) {
    // The block spans the page width, so the box is moved to the right edge here. The border is
    // drawn after the rows, so that their fills do not cover it.
    const QRectF frame(box.right() - kTotalsWidth, box.top(), kTotalsWidth, box.height());
    column.draw(p, frame);
    strokeRect(p, frame, border, 0.7);
  });
}

void Invoice2Page::bottomBand(printing::PdfLayout& doc) const {
  const double width = doc.width();
  // What the outer columns leave for the greeting and the bill note: 547 - 112 - 180 = 255.
  const double middle = width - kQrColumn - kPaymentColumn;

  std::vector<Piece> qr;
  // Made once here and copied into the draw function, so drawing needs nothing from v_.
  const printing::QrSymbol symbol = printing::makeQrSymbol(v_.qr.text);
  qr.push_back({kQrSide, kQrSide, [symbol](QPainter& p, const QRectF& box) {
                  printing::paintQrSymbol(p, box, symbol, ui::Palette::documentInk);
                }});
  qr.push_back(space(2));
  for (Piece& caption : qrCaptions(kQrColumn)) qr.push_back(std::move(caption));
  const Piece qrColumn = stack(std::move(qr), kQrColumn, Qt::AlignHCenter);

  std::vector<Piece> mid{space(4), bilingual(QStringLiteral("Thanks... Visit Again!"),
                                             QStringLiteral("شكراً لزيارتكم"), small())};
  // The note follows its own script's direction but is centred either way; without a note its gap
  // is left out too.
  if (!v_.billNote.isEmpty()) {
    mid.push_back(space(4));
    mid.push_back(inlineText(v_.billNote, hasArabic(v_.billNote), small(), middle, Qt::AlignHCenter));
  }
  const Piece midColumn = stack(std::move(mid), middle, Qt::AlignHCenter);

  std::vector<Piece> pay{bilingual(QStringLiteral("Payment Mode"), QStringLiteral("طريقة الدفع"), small()),
                         space(3)};
  {
    const PdfText method{v_.shownMethod, body(), false, Qt::AlignLeft, 3};
    const PdfText total{money(v_.grandTotal), body(), false, Qt::AlignRight, 3};
    // The total gets at most half the column, 90, and the method the rest: a total 60 wide leaves
    // 180 - 60 - 4 = 116.
    const double tw = std::min(textWidth(total, device_), kPaymentColumn / 2);
    const double mw = kPaymentColumn - tw - 4;
    const double h = std::max(textHeight(method, mw, device_), textHeight(total, tw, device_));
    pay.push_back({kPaymentColumn, h, [method, total, tw, mw](QPainter& p, const QRectF& box) {
                     drawText(p, method, QRectF(box.left(), box.top(), mw, box.height()));
                     drawText(p, total, QRectF(box.right() - tw, box.top(), tw, box.height()));
                   }});
  }
  // Adds a line for each part of a split payment under the method and total; an empty result adds
  // nothing.
  for (const PaymentPart& part : splitParts(order_, v_.storedMethod))
    pay.push_back(amountLine(part.english, part.arabic, part.amount, kPaymentColumn, false));
  const Piece payColumn = stack(std::move(pay), kPaymentColumn, Qt::AlignHCenter);

  // The three columns form a single block as high as the tallest, so a page break cannot part
  // them. Each starts at the top of the band.
  const double height = std::max({qrColumn.height, midColumn.height, payColumn.height});
  doc.block(height, [qrColumn, midColumn, payColumn, middle](QPainter& p, const QRectF& box) {
    qrColumn.draw(p, QRectF(box.left(), box.top(), kQrColumn, qrColumn.height));
    midColumn.draw(p, QRectF(box.left() + kQrColumn, box.top(), middle, midColumn.height));
    payColumn.draw(p, QRectF(box.right() - kPaymentColumn, box.top(), kPaymentColumn, payColumn.height));
  });
}

void Invoice2Page::termsBlock(printing::PdfLayout& doc) const {
  if (v_.terms.isEmpty()) return;
  doc.gap(5);
  doc.block(6, [](QPainter& p, const QRectF& box) {
    hLine(p, box.left(), box.right(), box.center().y(), ui::Palette::documentRule, 0.5);
  });
  const Piece heading =
      bilingual(QStringLiteral("Terms & Conditions"), QStringLiteral("الشروط والأحكام"), bold());
  // The 14 covers the gap of 2 after the heading and 12 for the start of the text, so the heading
  // is not left alone at the foot of a page.
  doc.keepTogether(heading.height + 14);
  const bool centred = centreTermsHeading();
  doc.block(heading.height, [heading, centred](QPainter& p, const QRectF& box) {
    const double x = centred ? box.center().x() - heading.width / 2 : box.left();
    heading.draw(p, QRectF(x, box.top(), heading.width, box.height()));
  });
  doc.gap(2);
  // One block a paragraph, so long terms run over pages.
  for (const QString& paragraph : v_.terms.split(QLatin1Char('\n'))) {
    // Decided for each paragraph, so English and Arabic terms can be mixed and each starts from
    // its own side.
    const bool rtl = hasArabic(paragraph);
    const Piece t = inlineText(paragraph, rtl, small(), doc.width(), rtl ? Qt::AlignRight : Qt::AlignLeft, 0);
    doc.block(t.height, [t](QPainter& p, const QRectF& box) { t.draw(p, box); });
  }
}

void Invoice2Page::signatureRow(printing::PdfLayout& doc) const {
  // Works like bilingual() but with a gap of 4. Each group keeps its natural width, which lets the
  // stamp be placed from the right edge below.
  auto group = [this](const QString& english, const QString& arabic) {
    const PdfText e{english, small(), false, Qt::AlignLeft, 3};
    const PdfText a{arabic, small(), true, Qt::AlignRight, 3};
    const double ew = textWidth(e, device_), aw = textWidth(a, device_);
    const double h = std::max(textHeight(e, ew, device_), textHeight(a, aw, device_));
    return Piece{ew + 4 + aw, h, [e, a, ew, aw](QPainter& p, const QRectF& box) {
                   drawText(p, e, QRectF(box.left(), box.top(), ew, box.height()), true);
                   drawText(p, a, QRectF(box.left() + ew + 4, box.top(), aw, box.height()), true);
                 }};
  };
  const Piece sign = group(QStringLiteral("Signature: __________"), QStringLiteral("التوقيع"));
  const Piece stamp = group(QStringLiteral("Stamp: __________"), QStringLiteral("الختم"));
  const double height = std::max(sign.height, stamp.height);
  doc.block(height, [sign, stamp](QPainter& p, const QRectF& box) {
    sign.draw(p, QRectF(box.left(), box.top(), sign.width, box.height()));
    stamp.draw(p, QRectF(box.right() - stamp.width, box.top(), stamp.width, box.height()));
  });
}

QByteArray Invoice2Page::build(int* pages) {
  printing::PdfLayout doc(pageFormat(), fonts_);
  // Must come before any block is built, since every text measurement goes through device_. It is
  // taken anew in each call because each build has its own layout.
  device_ = doc.measureDevice();
  prepare();
  const QFont footer = small();
  // The total number of pages is not known until everything is laid out, so the text is put
  // together in the callback from the numbers passed in. The font is copied in as well.
  doc.pageFooter(kFooterHeight, [footer](QPainter& p, const QRectF& box, int page, int count) {
    const PdfText t{QStringLiteral("Page %1 of %2").arg(page).arg(count), footer, false, Qt::AlignRight, 1};
    drawText(p, t, box, true);
  });
  // From here on the order of the calls is the order on the page. A block that leaves itself out,
  // such as an empty licence line, does not remove the gaps set around it here.
  companyBlock(doc);
  doc.gap(4);
  afterCompany(doc);
  licenceLine(doc);
  doc.gap(4);
  capsules(doc);
  doc.gap(2);
  itemTable(doc);
  doc.gap(2);
  totalsBox(doc);
  doc.gap(5);
  bottomBand(doc);
  termsBlock(doc);
  doc.gap(4);
  signatureRow(doc);
  // Read only after the last block, when the count is final; callers that do not need it may pass
  // null.
  if (pages) *pages = doc.pageCount();
  return doc.toPdf(v_.invoiceNo);
}

}  // namespace a4
