/*
 * Builds an A4 tax invoice with English and Arabic labels from one account record and one order
 * record. The constructor stores both and picks the spacing set; build() sets the measuring
 * device, lets prepare() read the records into v_ and lines_, then runs the section methods in the
 * order they appear on paper. Each section composes Pieces, which pair a measured size with a
 * drawing function, and hands them to PdfLayout as blocks. Sizes are therefore settled before
 * anything is drawn, and the sections depend on device_, v_ and lines_ being filled first.
 */
#include <app/a4/a4_invoice3_page.h>

#include <app/printing/qr_symbol.h>
#include <app/store/order_view.h>
#include <app/ui_base/theme.h>

#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace a4 {

namespace {

constexpr double kInvoice3FooterHeight = 12;
constexpr double kBorder = 0.5;
// A cap on the terms as a whole, shared by all their paragraphs, not a cap for each paragraph.
constexpr double kTermsLines = 100;
constexpr double kInvoice3LogoWidth = 90;
constexpr double kInvoice3LicenceWidth = 290;
// Width shares of the item columns, from the left; the item text is last.
constexpr std::array<double, 8> kItemShares{1.15, 0.77, 0.75, 1.05, 0.64, 0.65, 0.83, 2.65};

// Sets parts side by side from the left, with their tops level. The row is as high as its tallest
// part, but a shorter part is still drawn at its own height, so callers that want borders to meet
// must give the parts equal heights. The width is taken as given and not checked against the sum
// of the parts.
Piece row(std::vector<Piece> parts, double width) {
  double height = 0;
  for (const Piece& p : parts) height = std::max(height, p.height);
  return {width, height, [parts = std::move(parts)](QPainter& p, const QRectF& box) {
            double x = box.left();
            for (const Piece& part : parts) {
              // Gaps carry no drawing function, and calling an empty std::function would throw;
              // they still move x along.
              if (part.draw) part.draw(p, QRectF(x, box.top(), part.width, part.height));
              x += part.width;
            }
          }};
}

Piece gapAcross(double width) { return {width, 0, {}}; }

// The lines `t` breaks into at `width`, each as its own text, up to `most`.
QStringList brokenLines(const PdfText& t, double width, QPaintDevice* device, int most) {
  QStringList out;
  QTextLayout layout(t.text, t.font, device);
  // AlignAbsolute keeps left and right as stated; without it Qt swaps them for right-to-left text.
  QTextOption option(Qt::AlignAbsolute | t.align);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(t.rtl ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  // The limit is tested before a line is created, so a limit of zero gives an empty list.
  while (out.size() < most) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The line has no settled length until its width is set, so this must come before textStart()
    // and textLength() are read. The floor of 1 keeps a zero or negative width out of the layout.
    line.setLineWidth(std::max(width, 1.0));
    // Trimming drops the space at which the line broke, so it does not shift the line when that is
    // laid out again by itself.
    out << t.text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // An empty paragraph still counts as one line, so blank lines between paragraphs keep a place in
  // the output.
  if (out.isEmpty() && most > 0) out << QString();
  return out;
}

}  // namespace

// Chooses between two spacing sets by the raw number of entries in the cart: with 8 the struct's
// own defaults stay, with 9 the values below replace them. A cart that is missing or is not an
// object also keeps the defaults.
Invoice3Measures Invoice3Measures::forOrder(const store::Record& order) {
  const store::Record* cart = store::find(order, "cart");
  Invoice3Measures m;
  if (!cart || !cart->is_object() || cart->size() < 9) return m;
  m.roomy = true;
  m.marginTop = 18;
  m.marginBottom = 24;
  m.logoHeight = 55;
  m.licenceHeight = 28;
  m.qrColumn = 118;
  m.qrSide = 108;
  m.gapAfterLicence = 5;
  m.gapAfterRule = 5;
  m.gapAfterDate = 9;
  m.gapAfterDetails = 6;
  m.gapAfterReference = 7;
  m.gapBeforeBottom = 5;
  m.gapBeforeTerms = 12;
  m.gapAfterTermsHeading = 5;
  m.gapBeforeThanks = 12;
  m.barPadding = 3;
  m.infoPadding = 2;
  m.pairGap = 2;
  m.referenceCell = 26;
  m.headingCell = 32;
  m.totalBox = 110;
  m.totalBoxGap = 8;
  m.signatureHeading = 24;
  m.signatureRoom = 60;
  m.paymentGap = 9;
  return m;
}

Invoice3Page::Invoice3Page(printing::PdfFontPair fonts, std::optional<QImage> logo, store::Record account,
                           store::Record order)
    : fonts_(std::move(fonts)),
      logo_(std::move(logo)),
      account_(std::move(account)),
      order_(std::move(order)) {
  // Anything that is not an object becomes an empty one, so later lookups by key simply find
  // nothing. This has to precede the choice of measures, which reads order_.
  if (!account_.is_object()) account_ = store::Record::object();
  if (!order_.is_object()) order_ = store::Record::object();
  m_ = Invoice3Measures::forOrder(order_);
}

QFont Invoice3Page::body() const { return fonts_.font(7.1); }
QFont Invoice3Page::small() const { return fonts_.font(6.4); }
QFont Invoice3Page::bold() const { return fonts_.font(7.3, true); }
QFont Invoice3Page::title() const { return fonts_.font(12, true); }

// Turns one cart line into the figures of a table row. With a tax-inclusive price of 115, a unit
// tax of 15, quantity 2 and a 10 % discount: discount 23, taxable 100 * 2 - 23 = 177, tax 30,
// total 115 * 2 - 23 = 207. Taxable and total lose the same discount, so taxable plus tax equals
// total.
Invoice3Page::Line Invoice3Page::readLine(const store::Record& line) {
  Line l;
  l.quantity = _number(line, "quantity");
  l.unitPrice = linePrice(line);
  l.rate = _number(line, "tax");
  // Tells whether the stored price already contains the tax; it decides below whether the tax is
  // taken out of the price to get net or added to it to get gross.
  const bool inclusive = !store::isTaxExclusive(line);
  const double unitVat = l.rate > 0 ? store::splitUnitPrice(l.unitPrice, l.rate, !inclusive).tax : 0;
  const store::Record* dineIn = store::find(line, "dineInDiscount");
  // The test is for null, not for zero: a dine-in discount of 0 still wins, and the retail
  // discount is then not looked at.
  const double discountRate =
      dineIn && !dineIn->is_null() ? _number(*dineIn) : _number(line, "retailDiscount");
  l.discount = l.unitPrice * l.quantity * discountRate / 100;
  const double net = inclusive ? l.unitPrice - unitVat : l.unitPrice;
  const double gross = inclusive ? l.unitPrice : l.unitPrice + unitVat;
  l.taxable = net * l.quantity - l.discount;
  l.vat = unitVat * l.quantity;
  l.total = gross * l.quantity - l.discount;
  const QString name = _get(line, {"name", "productName"});
  const QString note = _get(line, {"note", "itemNote"});
  l.text = note.isEmpty() ? name : name + QLatin1Char('\n') + note;
  // The name alone sets the direction of the whole cell, even when the note is in the other
  // script.
  l.rtl = hasArabic(name);
  return l;
}

// Reads what the sections print from the two records into currency_, v_ and lines_. It must run
// before the first section, because those methods read these members and mostly do not go back to
// the records. Each field is assigned anew, so a second run does not mix old and new values.
void Invoice3Page::prepare() {
  currency_ = printing::PdfCurrencySymbol::printable(_get(account_, {"currencySymbol"}));
  Values& v = v_;
  const QString arabicName = _get(account_, {"arabicName", "nameAr", "nameArabic"});
  v.companyName = _get(account_, {"name", "companyName", "restaurantName"});
  // The line break matters: infoRow() splits values at it, so each name gets its own line,
  // direction and alignment.
  if (!arabicName.isEmpty()) v.companyName += QLatin1Char('\n') + arabicName;
  v.buildingNo = _get(account_, {"buildingNo", "buildingNumber"});
  v.additionalNo = _get(account_, {"additionalNo", "plotNo", "additionalNumber"});
  v.street = _get(account_, {"streetName", "street", "address"});
  v.district = _get(account_, {"district", "area"});
  v.city = _get(account_, {"city", "companyCity"});
  v.country = _get(account_, {"country"});
  v.postalCode = _get(account_, {"postalCode", "zipCode"});
  v.phone = _get(account_, {"phone", "phoneNumber", "mobile"});
  v.taxNo = _get(account_, {"taxNo", "vatNumber", "taxNumber"});
  v.crNo = _get(account_, {"crNo", "commercialRegistration", "commercialRegistrationNo"});
  v.licence = _get(
      account_, {"licenseNumber", "licenseNo", "licenceNumber", "licenceNo", "foodLicense", "foodLicenseNo",
                 "foodLicenseNumber", "businessLicense", "businessLicenseNumber", "tradeLicenseNumber"});
  v.terms = _get(account_, {"termsConditions"});

  v.invoiceNo = _get(order_, {"id"});
  // The key is checked first, and a missing timestamp is formatted from a default Record.
  v.invoiceDate = _formatDate(order_.contains("timestamp") ? order_["timestamp"] : store::Record());
  // The supply date is the invoice date up to its first space, which leaves the time of day off.
  // It therefore depends on the format _formatDate() returns.
  v.supplyDate = v.invoiceDate.section(QLatin1Char(' '), 0, 0);
  v.quotationNo = _get(order_, {"sourceQuotationId"});
  v.deliveryNo = _get(order_, {"deliveryDocumentNo"});
  v.projectNo = _get(order_, {"projectReferenceNo"});
  v.customerName = _get(order_, {"customerName"});
  const QString customerArabic = _get(order_, {"customerArabicName"});
  if (!customerArabic.isEmpty()) v.customerName += QLatin1Char('\n') + customerArabic;
  v.customerBuildingNo = _get(order_, {"customerBuildingNo"});
  v.customerAdditionalNo = _get(order_, {"customerPlotNo"});
  v.customerStreet = _get(order_, {"customerStreetName"});
  if (v.customerStreet.isEmpty()) v.customerStreet = _get(order_, {"customerAddress"});
  v.customerDistrict = _get(order_, {"customerDistrict"});
  v.customerCity = _get(order_, {"customerCity"});
  v.customerCountry = _get(order_, {"customerCountry"});
  v.customerPostalCode = _get(order_, {"customerPostalCode"});
  v.customerPhone = _get(order_, {"customerPhone"});
  v.customerVat = _get(order_, {"customerVatNo", "customerVatNumber", "customerTaxNo"});
  v.customerCr = _get(order_, {"customerCrNo"});

  v.taxable = _number(order_, "taxableTotal");
  v.tax = _number(order_, "taxTotal");
  v.service = _number(order_, "serviceCharge");
  v.writeOff = _number(order_, "writeOffAmount");
  v.grandTotal = _number(order_, "finalTotal");
  // Both forms are kept: bottomRow() prints the shown one, but needs the stored one to work out
  // the split payment parts.
  v.storedMethod = _get(order_, {"paymentMethod"});
  v.shownMethod = shownPaymentMethod(v.storedMethod);
  v.qr = _invoiceQr(order_, account_);

  // Cleared first, or a second build would list the items twice.
  lines_.clear();
  for (const store::Record& line : cartLines(order_)) lines_.push_back(readLine(line));
}

// ---- building blocks

QString Invoice3Page::money(double amount) const {
  // Without a printable symbol the amount stands alone, with no leading space.
  return currency_.isEmpty() ? _fixed(amount) : currency_ + QLatin1Char(' ') + _fixed(amount);
}

// Lays text out in the full width given, in the body font unless another is passed. Like the other
// builders here it measures on device_, so it can only be used once build() has set that.
Piece Invoice3Page::text(const QString& t, double width, Qt::Alignment align, int max, bool rtl,
                         std::optional<QFont> style) const {
  return textPiece(PdfText{t, style ? *style : body(), rtl, align, max}, width, device_);
}

// Makes a piece only as wide as its text, up to `most`; longer text wraps at that width. Callers
// use the resulting width to share out the rest of a row. A text 80 wide with a limit of 50 gives
// a piece 50 wide, one 30 wide stays at 30.
Piece Invoice3Page::snug(const QString& t, const QFont& style, bool rtl, double most) const {
  const PdfText laid{t, style, rtl, rtl ? Qt::AlignRight : Qt::AlignLeft, 4};
  const double width = std::min(textWidth(laid, device_), std::max(most, 1.0));
  return textPiece(laid, width, device_);
}

// Stacks the Arabic text above the English, both centred, whatever the order of the arguments
// suggests.
Piece Invoice3Page::pair(const QString& english, const QString& arabic, double width,
                         std::optional<QFont> style) const {
  const QFont f = style ? *style : small();
  return stack({text(arabic, width, Qt::AlignHCenter, 4, true, f), space(m_.pairGap),
                text(english, width, Qt::AlignHCenter, 4, false, f)},
               width, Qt::AlignHCenter);
}

Piece Invoice3Page::barHeading(const QString& english, const QString& arabic, double width) const {
  const double inner = std::max(width - 6, 1.0);
  // The Arabic is measured first and may take at most half; the English gets exactly what remains.
  // The two then fill the inner width, which puts the Arabic against the right edge.
  const Piece ar = snug(arabic, bold(), true, inner / 2);
  const Piece en = text(english, inner - ar.width, Qt::AlignLeft, 4, false, bold());
  const Piece line = row({en, ar}, inner);
  const double pad = m_.barPadding;
  return {width, line.height + 2 * pad, [line, pad](QPainter& p, const QRectF& box) {
            line.draw(p, QRectF(box.left() + 3, box.top() + pad, line.width, line.height));
            // The rule's centre lies half its 0.65 thickness above the bottom, so the stroke stays
            // inside the box.
            hLine(p, box.left(), box.right(), box.bottom() - 0.325, ui::Palette::documentTaxBlue, 0.65);
          }};
}

// One row of English label, value and Arabic label, with a margin of 3 at each side. The value may
// hold several lines. The label boxes have fixed widths, so rows line up in a column, and shrink
// only when the widest value line would not fit.
Piece Invoice3Page::infoRow(const InfoRow& r, double width) const {
  constexpr double kEnglish = 55, kArabic = 54;
  double english = kEnglish, arabic = kArabic;
  double valueWidth = std::max(width - 6 - english - arabic, 1.0);
  // In a narrow column (the payment parts) the label boxes give up what
  // their labels leave free before a short value such as an amount wraps.
  double widest = 0;
  for (const QString& line : r.value.split(QLatin1Char('\n')))
    widest = std::max(widest, textWidth(PdfText{line, body(), false, Qt::AlignLeft, 0}, device_));
  if (widest > valueWidth) {
    // The free room is what a label box has beyond its text and 2 units of spacing. It is held at
    // zero for a label that already fills its box, so such a box is not widened by a negative
    // share.
    const double englishFree = std::max(
        kEnglish - textWidth(PdfText{r.english, small(), false, Qt::AlignLeft, 4}, device_) - 2, 0.0);
    const double arabicFree =
        std::max(kArabic - textWidth(PdfText{r.arabic, small(), true, Qt::AlignRight, 4}, device_) - 2, 0.0);
    const double wanted = widest - valueWidth;
    // Both boxes give up the same fraction of their free room. In a row 120 wide the value first
    // gets 120 - 6 - 109 = 5. If it needs 35, 30 are wanted; with 20 and 40 free the share is 0.5,
    // the boxes become 45 and 34, and the value gets 35. The cap of 1 keeps the labels whole, and
    // the value then wraps. With nothing free the share is 0, which avoids a division by zero.
    const double share =
        englishFree + arabicFree > 0 ? std::min(1.0, wanted / (englishFree + arabicFree)) : 0;
    english -= englishFree * share;
    arabic -= arabicFree * share;
    valueWidth = std::max(width - 6 - english - arabic, 1.0);
  }
  std::vector<Piece> values;
  for (const QString& line : r.value.split(QLatin1Char('\n'))) {
    // Decided line by line, so a Latin name stays on the left while the Arabic name below it goes
    // to the right.
    const bool wide = hasArabic(line, true);
    values.push_back(text(line, valueWidth, wide ? Qt::AlignRight : Qt::AlignLeft, 0, wide));
  }
  const Piece line =
      row({text(r.english, english, Qt::AlignLeft, 4, false, small()), stack(std::move(values), valueWidth),
           text(r.arabic, arabic, Qt::AlignRight, 4, true, small())},
          width - 6);
  const double pad = m_.infoPadding;
  return {width, line.height + 2 * pad, [line, pad](QPainter& p, const QRectF& box) {
            line.draw(p, QRectF(box.left() + 3, box.top() + pad, line.width, line.height));
            hLine(p, box.left(), box.right(), box.bottom() - 0.175, ui::Palette::documentLine, 0.35);
          }};
}

// Puts a piece in a filled, outlined cell. Content has 4 units clear at each side, which is why
// callers measure it at the cell width less 8. The height is the larger of minHeight and the
// padded content; callers pass the row's height there to make neighbouring cells match.
Piece Invoice3Page::borderedCell(const Piece& content, double width, Qt::Alignment alignment,
                                 const QColor& color, double minHeight) const {
  const double pad = m_.infoPadding;
  const double height = std::max(minHeight, content.height + 2 * pad);
  // An empty colour argument is an invalid QColor and means plain paper.
  const QColor paper = color.isValid() ? color : ui::Palette::documentPaper;
  return {width, height, [content, alignment, paper, pad](QPainter& p, const QRectF& box) {
            p.fillRect(box, paper);
            const QRectF in = box.adjusted(4, pad, -4, -pad);
            const double w = std::min(content.width, in.width());
            // Left and right are tested by flag and anything else is centred; the vertical placing
            // below works the same way, so a caller naming only one direction gets the middle in
            // the other.
            const double x = alignment.testFlag(Qt::AlignLeft)    ? in.left()
                             : alignment.testFlag(Qt::AlignRight) ? in.right() - w
                                                                  : in.left() + (in.width() - w) / 2;
            const double y = alignment.testFlag(Qt::AlignTop) ? in.top()
                             : alignment.testFlag(Qt::AlignBottom)
                                 ? in.bottom() - content.height
                                 : in.top() + (in.height() - content.height) / 2;
            if (content.draw) content.draw(p, QRectF(x, y, w, content.height));
            // Drawn last, so that neither the fill nor the content covers it. Moving the outline
            // in by half its thickness keeps the stroke within the cell.
            strokeRect(p, box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
                       ui::Palette::documentInk, kBorder);
          }};
}

Piece Invoice3Page::detailColumn(const QString& english, const QString& arabic,
                                 const std::vector<InfoRow>& rows, double width) const {
  std::vector<Piece> parts{barHeading(english, arabic, width)};
  for (const InfoRow& r : rows) parts.push_back(infoRow(r, width));
  const Piece column = stack(std::move(parts), width);
  return {width, column.height, [column](QPainter& p, const QRectF& box) {
            column.draw(p, box);
            strokeRect(p, box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
                       ui::Palette::documentInk, kBorder);
          }};
}

// One line of the totals in three cells, split 3:2:4 over ninths of the width: a width of 270
// gives 90, 60 and 120. The English label is in the first, the amount in the second, the currency
// symbol and the Arabic label share the third.
Piece Invoice3Page::totalRow(const QString& english, const QString& arabic, double amount,
                             double width) const {
  const double unit = width / 9;
  const double w1 = unit * 3, w2 = unit * 2, w3 = unit * 4;
  const Piece label = text(english, w1 - 8, Qt::AlignLeft, 4, false, bold());
  const Piece value = snug(_fixed(amount), bold(), false, w2 - 8);
  // The Arabic label may use 70 % of its cell at most, which leaves the currency symbol some room;
  // the symbol then takes what is left after a gap of 2.
  const Piece ar = snug(arabic, small(), true, (w3 - 8) * 0.7);
  const Piece symbol =
      text(currency_, std::max(w3 - 8 - ar.width - 2, 1.0), Qt::AlignLeft, 4, false, small());
  const Piece third = row({symbol, gapAcross(2), ar}, w3 - 8);
  // 15 is the least height; a label that wraps raises it for the whole row.
  const double height = std::max({15.0, label.height + 2 * m_.infoPadding, value.height + 2 * m_.infoPadding,
                                  third.height + 2 * m_.infoPadding});
  // The three cells share the row's height, so their borders meet.
  return row({borderedCell(label, w1, Qt::AlignLeft, {}, height),
              borderedCell(value, w2, Qt::AlignCenter, {}, height),
              borderedCell(third, w3, Qt::AlignCenter, {}, height)},
             width);
}

// A shaded heading above an empty space for the signature. The caption is aligned to the bottom of
// that space, so the room above it stays free for signing and stamping.
Piece Invoice3Page::signatureBox(const QString& english, const QString& arabic, double width) const {
  const double inner = std::max(width - 8, 1.0);
  const Piece heading = borderedCell(pair(english, arabic, inner, bold()), width, Qt::AlignCenter,
                                     ui::Palette::documentTaxFill, m_.signatureHeading);
  const Piece foot =
      stack({text(QStringLiteral("التوقيع مع الختم"), inner, Qt::AlignHCenter, 4, true, small()),
             text(QStringLiteral("Signature with stamp"), inner, Qt::AlignHCenter, 4, false, small())},
            inner, Qt::AlignHCenter);
  const Piece room = borderedCell(foot, width, Qt::AlignBottom | Qt::AlignHCenter, {}, m_.signatureRoom);
  return stack({heading, room}, width);
}

// ---- the page

void Invoice3Page::header(printing::PdfLayout& doc) const {
  // With no logo the block is left out altogether, so the header moves up and does not keep a
  // blank band.
  const double logoHeight = logo_ ? m_.logoHeight : 0;
  if (logoHeight > 0) {
    const QImage logo = *logo_;
    // The lambda holds its own copy of the image, as the other drawing lambdas do with their
    // pieces, so drawing does not rely on this method's locals.
    doc.block(logoHeight, [logo](QPainter& p, const QRectF& box) {
      drawFitted(
          p, logo,
          QRectF(box.center().x() - kInvoice3LogoWidth / 2, box.top(), kInvoice3LogoWidth, box.height()));
    });
  }
  doc.gap(2);
  if (!v_.licence.isEmpty()) {
    const bool rtl = hasArabic(v_.licence);
    const PdfText t{v_.licence, title(), rtl, Qt::AlignHCenter, 4};
    doc.block(m_.licenceHeight, [t](QPainter& p, const QRectF& box) {
      drawText(p, t,
               QRectF(box.center().x() - kInvoice3LicenceWidth / 2, box.top(), kInvoice3LicenceWidth,
                      box.height()),
               true);
    });
  }
  doc.gap(m_.gapAfterLicence);
  doc.block(2, [](QPainter& p, const QRectF& box) { p.fillRect(box, ui::Palette::documentTaxBlue); });
  doc.gap(m_.gapAfterRule);

  const double width = doc.width();
  {
    const Piece arabic = snug(QStringLiteral("رقم الفاتورة"), bold(), true);
    const Piece quotationLabel = snug(QStringLiteral("Quotation No.: "), bold());
    const Piece quotation = snug(v_.quotationNo, body(), false, width / 4);
    // The Arabic label, the gap and the quotation parts are measured first, and the invoice number
    // gets the rest. At a width of 561 with pieces of 50, 70 and 60, 561 - 50 - 24 - 70 - 60 = 357
    // remain. The floor of 40 keeps a usable strip when the others are wide, at the price of a row
    // wider than the page area.
    const double free = std::max(width - arabic.width - 24 - quotationLabel.width - quotation.width, 40.0);
    const Piece label = snug(QStringLiteral("Invoice No.:"), bold());
    const Piece number =
        text(v_.invoiceNo, std::max(free - label.width - 13, 1.0), Qt::AlignLeft, 4, false, bold());
    const Piece line = row(
        {row({label, gapAcross(13), number}, free), arabic, gapAcross(24), quotationLabel, quotation}, width);
    doc.block(line.height, [line](QPainter& p, const QRectF& box) { line.draw(p, box); });
  }
  doc.gap(2);
  {
    const Piece line =
        row({snug(QStringLiteral("Invoice Date:"), bold()), gapAcross(10), snug(v_.invoiceDate, bold()),
             gapAcross(15), snug(QStringLiteral("تاريخ الفاتورة"), bold(), true)},
            width);
    doc.block(line.height, [line](QPainter& p, const QRectF& box) { line.draw(p, box); });
  }
  doc.gap(m_.gapAfterDate);
}

void Invoice3Page::details(printing::PdfLayout& doc) const {
  // Two halves and the gap of 3 between them add up to the full width.
  const double half = (doc.width() - 3) / 2;
  // Joins the labels shared by both columns to their values by position. The values must come in
  // the order of the labels, because a swapped pair would print under the wrong label without an
  // error. Only the first Arabic label differs between the columns.
  const auto rows = [](const QString& firstArabic, std::array<QString, 11> values) {
    const std::array<std::pair<const char*, QString>, 11> labels{{
        {"Name:", firstArabic},
        {"Building No.:", QStringLiteral("رقم المبنى")},
        {"Plot Identi.:", QStringLiteral("الرقم الإضافي")},
        {"Street Name:", QStringLiteral("اسم الشارع")},
        {"District:", QStringLiteral("الحي")},
        {"City:", QStringLiteral("المدينة")},
        {"Country:", QStringLiteral("البلد")},
        {"Postal Code:", QStringLiteral("الرمز البريدي")},
        {"Contact No.:", QStringLiteral("رقم الاتصال")},
        {"VAT Number:", QStringLiteral("الرقم الضريبي")},
        {"CR Number:", QStringLiteral("رقم السجل التجاري")},
    }};
    std::vector<InfoRow> out;
    for (size_t i = 0; i < labels.size(); ++i)
      out.push_back({QString::fromLatin1(labels[i].first), values[i], labels[i].second});
    return out;
  };
  const Values& v = v_;
  const Piece ours = detailColumn(
      QStringLiteral("Our Details:"), QStringLiteral("تفاصيل شركتنا"),
      rows(QStringLiteral("اسم الشركة"), {v.companyName, v.buildingNo, v.additionalNo, v.street, v.district,
                                          v.city, v.country, v.postalCode, v.phone, v.taxNo, v.crNo}),
      half);
  const Piece theirs =
      detailColumn(QStringLiteral("Client Details:"), QStringLiteral("تفاصيل شركة العميل"),
                   rows(QStringLiteral("اسم العميل"),
                        {v.customerName, v.customerBuildingNo, v.customerAdditionalNo, v.customerStreet,
                         v.customerDistrict, v.customerCity, v.customerCountry, v.customerPostalCode,
                         v.customerPhone, v.customerVat, v.customerCr}),
                   half);
  const Piece line = row({ours, gapAcross(3), theirs}, doc.width());
  doc.block(line.height, [line](QPainter& p, const QRectF& box) { line.draw(p, box); });
  doc.gap(m_.gapAfterDetails);
}

// Prints a row of four headings over a row of four values. Cells need their row's height when they
// are made, so the first loop measures the contents and finds the tallest, and the second puts
// borders around them.
void Invoice3Page::referenceTable(printing::PdfLayout& doc) const {
  const double cell = doc.width() / 4;
  const double inner = cell - 8;
  const std::array<std::tuple<const char*, QString, QString>, 4> columns{{
      {"Invoice Date", QStringLiteral("تاريخ الفاتورة"), v_.invoiceDate},
      {"Supply Date", QStringLiteral("تاريخ التوريد"), v_.supplyDate},
      {"Delivery Document No", QStringLiteral("رقم مستند التسليم"), v_.deliveryNo},
      {"Project / Reference No", QStringLiteral("رقم المرجع"), v_.projectNo},
  }};
  std::vector<Piece> headings, values;
  // Both rows start from the same least height and grow independently of each other.
  double headingHeight = m_.referenceCell, valueHeight = m_.referenceCell;
  for (const auto& [english, arabic, value] : columns) {
    headings.push_back(pair(QString::fromLatin1(english), arabic, inner, bold()));
    values.push_back(text(value, inner, Qt::AlignHCenter));
    headingHeight = std::max(headingHeight, headings.back().height + 2 * m_.infoPadding);
    valueHeight = std::max(valueHeight, values.back().height + 2 * m_.infoPadding);
  }
  std::vector<Piece> top, bottom;
  for (size_t i = 0; i < columns.size(); ++i) {
    top.push_back(
        borderedCell(headings[i], cell, Qt::AlignCenter, ui::Palette::documentTaxFill, headingHeight));
    bottom.push_back(borderedCell(values[i], cell, Qt::AlignCenter, {}, valueHeight));
  }
  const Piece table =
      stack({row(std::move(top), doc.width()), row(std::move(bottom), doc.width())}, doc.width());
  doc.block(table.height, [table](QPainter& p, const QRectF& box) {
    table.draw(p, box);
    strokeRect(p, box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
               ui::Palette::documentInk, kBorder);
  });
  doc.gap(m_.gapAfterReference);
}

// Prints the heading and one row for each entry in lines_. Headings, kItemShares and the texts
// given to itemRow must keep the same column order, since they are matched by index alone.
void Invoice3Page::itemTable(printing::PdfLayout& doc) const {
  double shares = 0;
  for (double s : kItemShares) shares += s;
  std::vector<double> widths;
  // Shares are relative and need not add up to a round figure. They come to 8.49, so on a width of
  // 561.28 the item text gets 561.28 * 2.65 / 8.49, about 175, and the discount column about 42.
  for (double s : kItemShares) widths.push_back(doc.width() * s / shares);

  const std::array<std::pair<const char*, QString>, 8> headings{{
      {"Item SubTotal\n(Including VAT)", QStringLiteral("المجموع شامل الضريبة")},
      {"Tax Amount", QStringLiteral("قيمة الضريبة")},
      {"VAT%", QStringLiteral("معدل الضريبة")},
      {"Taxable Amount", QStringLiteral("المبلغ الخاضع للضريبة")},
      {"Discount", QStringLiteral("الخصم")},
      {"Quantity", QStringLiteral("الكمية")},
      {"Unit Price", QStringLiteral("سعر الوحدة")},
      {"Nature of goods or services", QStringLiteral("طبيعة السلع أو الخدمات")},
  }};
  std::vector<Piece> headingCells;
  for (size_t i = 0; i < headings.size(); ++i)
    headingCells.push_back(
        borderedCell(pair(QString::fromLatin1(headings[i].first), headings[i].second, widths[i] - 8, small()),
                     widths[i], Qt::AlignCenter, {}, m_.headingCell));
  const Piece cells = row(std::move(headingCells), doc.width());
  // A lower heading cell leaves the row's grey showing beneath it.
  const Piece heading{doc.width(), cells.height, [cells](QPainter& p, const QRectF& box) {
                        p.fillRect(box, ui::Palette::documentTaxHeadingFill);
                        cells.draw(p, box);
                      }};

  // Expects as many texts as there are columns. It measures all contents first, because the
  // tallest one sets the height of the row's cells; the least height is 15.
  const auto itemRow = [&](const QStringList& texts, bool rtlItem) {
    std::vector<Piece> contents;
    double height = 15;
    for (size_t i = 0; i < widths.size(); ++i) {
      const double inner = widths[i] - 8;
      const bool item = i + 1 == widths.size();
      // The item text is only as wide as it needs to be, so the cell centres it as one piece while
      // its lines keep to the left, or to the right for Arabic. The figures are centred line by
      // line.
      contents.push_back(item ? snug(texts[qsizetype(i)], body(), rtlItem, inner)
                              : text(texts[qsizetype(i)], inner, Qt::AlignHCenter));
      height = std::max(height, contents.back().height + 2 * m_.infoPadding);
    }
    // Every cell of a row as high as the row, so the borders meet.
    std::vector<Piece> rowCells;
    for (size_t i = 0; i < widths.size(); ++i)
      rowCells.push_back(borderedCell(contents[i], widths[i], Qt::AlignCenter, {}, height));
    return row(std::move(rowCells), doc.width());
  };

  std::vector<Piece> rows;
  for (const Line& l : lines_) {
    // A quantity of 3 prints as "3", while 2.5 goes through _fixed(). The finite test matters
    // because infinity equals its own floor and must not reach the integer cast.
    const bool whole = std::isfinite(l.quantity) && l.quantity == std::floor(l.quantity);
    const QString quantity = whole ? QString::number(qint64(l.quantity)) : _fixed(l.quantity);
    rows.push_back(itemRow({_fixed(l.total), _fixed(l.vat), _fixed(l.rate) + QLatin1Char('%'),
                            _fixed(l.taxable), _fixed(l.discount), quantity, _fixed(l.unitPrice), l.text},
                           l.rtl));
  }
  // An order without lines still gets one blank row, which also makes rows.front() valid below.
  if (rows.empty()) rows.push_back(itemRow(QStringList(8, QStringLiteral(" ")), false));
  // The heading stays with the first row and is not repeated on later pages.
  doc.keepTogether(heading.height + rows.front().height);
  doc.block(heading.height, [heading](QPainter& p, const QRectF& box) { heading.draw(p, box); });
  // Each row is a block of its own, so a long table can break between rows but not within one.
  for (const Piece& r : rows) doc.block(r.height, [r](QPainter& p, const QRectF& box) { r.draw(p, box); });
}

// Prints a heading bar, five total rows on the left 7/11 of the width and the amount due in the
// remaining 4/11. Tax and the amount including VAT come from the order as stored and are not added
// up again from the rows.
void Invoice3Page::totals(printing::PdfLayout& doc) const {
  const double width = doc.width();
  const Piece english = snug(QStringLiteral("Total Amount:"), bold());
  const Piece arabic = snug(QStringLiteral("المبلغ الإجمالي"), bold(), true);
  const Piece heading =
      row({english, gapAcross(std::max(width - 8 - english.width - arabic.width, 0.0)), arabic}, width - 8);
  const Piece bar = borderedCell(heading, width, Qt::AlignCenter, ui::Palette::documentTaxFill, 18);
  const double left = width * 7 / 11, right = width - left;
  const Values& v = v_;
  // The service charge counts towards both net sums, and the write-off lowers only the second.
  // With taxable 100, service 10 and write-off 5 the rows show 110, 5 and 105.
  const Piece lines =
      stack({totalRow(QStringLiteral("Total Excluding VAT"), QStringLiteral("الإجمالي غير شامل الضريبة"),
                      v.taxable + v.service, left),
             totalRow(QStringLiteral("Discount"), QStringLiteral("الخصم"), v.writeOff, left),
             totalRow(QStringLiteral("Total Taxable Amount"), QStringLiteral("المبلغ الخاضع للضريبة"),
                      v.taxable - v.writeOff + v.service, left),
             totalRow(QStringLiteral("Total VAT"), QStringLiteral("ضريبة القيمة المضافة"), v.tax, left),
             totalRow(QStringLiteral("Amount Incl. VAT"), QStringLiteral("الإجمالي شامل الضريبة"),
                      v.grandTotal, left)},
            left);
  const double inner = right - 8;
  const Piece grand =
      stack({text(money(v.grandTotal), inner, Qt::AlignHCenter, 4, false, bold()), space(m_.totalBoxGap),
             text(QStringLiteral("المبلغ الإجمالي شامل الضريبة"), inner, Qt::AlignHCenter, 4, true)},
            inner, Qt::AlignHCenter);
  const Piece box = borderedCell(grand, right, Qt::AlignCenter, {}, m_.totalBox);
  const Piece line = row({lines, box}, width);
  // The bar heads the totals: never alone at the foot of a page.
  doc.keepTogether(bar.height + line.height);
  doc.block(bar.height, [bar](QPainter& p, const QRectF& b) { bar.draw(p, b); });
  doc.block(line.height, [line](QPainter& p, const QRectF& b) { line.draw(p, b); });
}

void Invoice3Page::bottomRow(printing::PdfLayout& doc) const {
  const double width = doc.width();
  // Two signature boxes and the payment column share equally what the QR column and the gaps of 4
  // and 5 leave. At a width of 561.28 and a QR column of 118 each gets 434.28 / 3, about 144.8.
  const double share = (width - 4 - 5 - m_.qrColumn) / 3;

  std::vector<Piece> pay{pair(QStringLiteral("Payment method"), QStringLiteral("طريقة الدفع"), share, bold()),
                         space(m_.paymentGap)};
  {
    // The amount is measured first, up to half the column, and the method name wraps in what
    // remains beside it.
    const Piece amount = snug(money(v_.grandTotal), body(), false, share / 2);
    const Piece method = text(v_.shownMethod, share - amount.width - 2, Qt::AlignLeft);
    pay.push_back(row({method, gapAcross(2), amount}, share));
  }
  // Parts of a split payment go below the method, one row each. At this width infoRow() leaves
  // only about 30 units for the amount, so this is where its labels may have to shrink.
  for (const PaymentPart& part : splitParts(order_, v_.storedMethod))
    pay.push_back(infoRow({part.english, money(part.amount), part.arabic}, share));
  const Piece payment = stack(std::move(pay), share, Qt::AlignHCenter);

  const printing::QrSymbol symbol = printing::makeQrSymbol(v_.qr.text);
  const double side = m_.qrSide;
  const Piece qrColumn =
      stack({Piece{side, side,
                   [symbol](QPainter& p, const QRectF& box) {
                     // The caption below depends on informationOnly, so a code marked that way is
                     // not labelled as a tax QR.
                     printing::paintQrSymbol(p, box, symbol, ui::Palette::documentInk);
                   }},
             space(2),
             text(v_.qr.informationOnly ? QStringLiteral("Invoice QR - Not ZATCA") : QStringLiteral("Tax QR"),
                  m_.qrColumn, Qt::AlignHCenter, 4, false, small())},
            m_.qrColumn, Qt::AlignHCenter);

  const Piece line =
      row({signatureBox(QStringLiteral("Authorized Signatory"), QStringLiteral("المفوض بالتوقيع"), share),
           signatureBox(QStringLiteral("Received By"), QStringLiteral("مستلم الفاتورة"), share), gapAcross(4),
           payment, gapAcross(5), qrColumn},
          width);
  // The whole row is a single block: signatures, payment and QR code have their tops level and
  // move to another page together.
  doc.block(line.height, [line](QPainter& p, const QRectF& box) { line.draw(p, box); });
}

// Adds nothing, not even the gap, when the account has no terms.
void Invoice3Page::termsBlock(printing::PdfLayout& doc) const {
  if (v_.terms.isEmpty()) return;
  doc.gap(m_.gapBeforeTerms);
  const Piece heading =
      barHeading(QStringLiteral("Terms & Conditions"), QStringLiteral("الشروط والأحكام"), doc.width());
  // Asks for room for the heading, its gap and 10 units more, so the heading is followed by text
  // on the same page.
  doc.keepTogether(heading.height + m_.gapAfterTermsHeading + 10);
  doc.block(heading.height, [heading](QPainter& p, const QRectF& box) { heading.draw(p, box); });
  doc.gap(m_.gapAfterTermsHeading);
  // One block a line, so terms longer than a page run on to the next.
  const bool rtl = hasArabic(v_.terms);
  const Qt::Alignment align = rtl ? Qt::AlignRight : Qt::AlignLeft;
  int left = int(kTermsLines);
  for (const QString& paragraph : v_.terms.split(QLatin1Char('\n'))) {
    if (left <= 0) break;
    // Passing the remaining count makes a paragraph stop at the overall limit: after one of 30
    // lines, 70 are left for those that follow. What goes beyond is not printed.
    const QStringList lines =
        brokenLines(PdfText{paragraph, body(), rtl, align, 0}, doc.width(), device_, left);
    left -= int(lines.size());
    for (const QString& l : lines) {
      // Laid out again at the width it was broken for and held to one line, so it does not wrap a
      // second time.
      const Piece t = text(l, doc.width(), align, 1, rtl);
      doc.block(t.height, [t](QPainter& p, const QRectF& box) { t.draw(p, box); });
    }
  }
}

// Produces the PDF bytes, and the page count if `pages` is not null. The order of the steps is
// fixed: device_ and the values come before the first section, and the sections are called in the
// order in which they are to appear on paper.
QByteArray Invoice3Page::build(int* pages) {
  // An A4 sheet in points. Side margins of 17 leave 595.28 - 34 = 561.28 for the content; top and
  // bottom follow the measures chosen in the constructor.
  const printing::PdfPageFormat format{QSizeF(595.28, 841.89),
                                       QMarginsF(17, m_.marginTop, 17, m_.marginBottom), false};
  printing::PdfLayout doc(format, fonts_);
  // Must be set before any piece is made, because text widths and heights are measured on it.
  device_ = doc.measureDevice();
  prepare();
  const QFont footer = small();
  // The footer is drawn from the page number and count passed to it, so the total need not be
  // known here. It holds its own copy of the font.
  doc.pageFooter(kInvoice3FooterHeight, [footer](QPainter& p, const QRectF& box, int page, int count) {
    const PdfText t{QStringLiteral("Page %1 of %2").arg(page).arg(count), footer, false, Qt::AlignRight, 1};
    drawText(p, t, box, true);
  });
  header(doc);
  details(doc);
  referenceTable(doc);
  itemTable(doc);
  doc.gap(2);
  totals(doc);
  doc.gap(m_.gapBeforeBottom);
  bottomRow(doc);
  termsBlock(doc);
  doc.gap(m_.gapBeforeThanks);
  const Piece thanks = text(QStringLiteral("Thanks....Visit Again!"), doc.width());
  doc.block(thanks.height, [thanks](QPainter& p, const QRectF& box) { thanks.draw(p, box); });
  // Read after the last block has been added, since earlier the count could still grow.
  if (pages) *pages = doc.pageCount();
  return doc.toPdf(v_.invoiceNo);
}

}  // namespace a4
