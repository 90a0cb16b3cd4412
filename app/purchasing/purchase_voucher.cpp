/*
 * Turns a stored purchase into a printable voucher in three steps that a caller chains:
 * voucherFacts reads the records and settles wording, number formats and optional parts,
 * _generatePdf gives those texts positions, fonts and colours, and writeVoucher puts the bytes on
 * disk. Drawing reads no record; what it needs, down to the file name and the text direction,
 * travels in VoucherFacts. Each section of the page is measured first and then handed to the
 * layout as a height with a painting callback, so the sums and the painting must use the same
 * fonts, widths and gaps.
 */
#include <app/purchasing/purchase_voucher.h>

#include <app/core/file_names.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/amount_words.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/purchasing/purchase_bill.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextOption>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace purchasing {

using printing::ArabicPdfSupport;
using store::Record;

namespace {

QString vtr(const char* label) { return ArabicPdfSupport::tr(QString::fromUtf8(label)); }

// A label through the voucher table, then ": <value>" through the text
// lookup.
QString labelled(const char* label, const QString& value) {
  // The value goes in as an argument and not as part of the looked-up text, so one template such
  // as "Bill No: @arg0" serves each bill.
  return ui::translate(vtr(label) + QStringLiteral(": @arg0"), {{QStringLiteral("arg0"), value}});
}

// In a right-to-left document a value keeps the order it was written in.
QString kept(const QString& value, bool arabic) {
  // U+2066 and U+2069 open and close a left-to-right isolate; without them the digits and signs of
  // a date or an amount could be reordered inside Arabic text. An empty value stays empty, so the
  // isEmpty checks made later still leave its line out.
  return arabic && !value.isEmpty() ? QChar(0x2066) + value + QChar(0x2069) : value;
}

QString dateText(const Record& purchase, const char* key, std::int64_t nowMillis, bool arabic) {
  // Only an absent or null date falls back to the current time; a stored number is used as it is.
  const std::int64_t millis = store::isNullOrMissing(purchase, key)
                                  ? nowMillis
                                  : static_cast<std::int64_t>(store::num(purchase, key));
  // formatMicros takes microseconds, hence the factor of 1000. The Arabic pattern has a numeric
  // month, so no month name appears in it.
  return core::formatMicros(millis * 1000,
                            arabic ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd MMM yyyy"));
}

QString qtyText(double q) {
  // Infinity equals its own floor, so the isfinite test is what keeps it out of the whole-number
  // path; NaN already fails the comparison.
  if (std::floor(q) == q && std::isfinite(q)) return core::compactText(q);
  // Up to three decimals, without trailing zeros: 2.5 becomes "2.500" and then "2.5". The point
  // goes too when no decimal is left, as with 0.0004, which passes through "0.000" and "0." to
  // "0".
  QString s = core::fixed(q, 3);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

QString amountWords(const QString& symbol, double amount, bool arabic) {
  // Either the Arabic letter reh (U+0631) in the symbol or "SAR" in any case counts as riyal.
  // Arabic riyal wording needs both this and an Arabic document; other combinations go through the
  // general converter.
  const bool riyal = symbol.contains(QChar(0x0631)) || symbol.toUpper().contains(QLatin1String("SAR"));
  if (arabic && riyal) return ArabicPdfSupport::arabicRiyalWords(amount);
  return printing::CurrencyToWordsHelper::convertAmountToWords(symbol, amount);
}

QString storedOr(const Record& r, const char* key, const QString& fallback) {
  // The fallback stands in for a null or missing key only; an empty string that was stored counts
  // as present and is returned.
  return store::isNullOrMissing(r, key) ? fallback : store::text(r, key);
}

}  // namespace

VoucherFacts voucherFacts(const Record& purchase, const Record& account, std::int64_t nowMillis) {
  VoucherFacts f;
  const bool ar = ArabicPdfSupport::isArabic();
  f.arabic = ar;
  const QString symbol = store::text(account, "currencySymbol");
  // Two forms of the currency are kept: `cur` is the printable one put before amounts, while the
  // raw `symbol` goes to amountWords, which inspects it to choose the wording.
  const QString cur = printing::PdfCurrencySymbol::printable(symbol);
  // Symbol and number are isolated as one piece, so the symbol stays to the left of the digits in
  // an Arabic document too.
  const auto money = [&](double v) { return kept(cur + core::fixed2(v), ar); };
  const QString taxLabel = ArabicPdfSupport::taxLabel(storedOr(account, "taxName", QStringLiteral("Tax")));

  f.companyName = kept(storedOr(account, "name", ui::translate(QStringLiteral("Company Name"))), ar);
  f.address = kept(store::text(account, "address"), ar);
  const QString phone = store::text(account, "phone");
  // Left empty when there is no phone, which makes _generatePdf drop the line instead of printing
  // a bare label. The supplier's phone line follows the same rule.
  if (!phone.isEmpty()) f.contactLine = labelled("Contact", kept(phone, ar));

  // The plain id is kept apart because the file name and the share text need it without the
  // isolate marks that the bill line gets.
  const QString id = storedOr(purchase, "id", QStringLiteral("null"));
  f.title = vtr("PURCHASE VOUCHER");
  f.billLine = labelled("Bill No", kept(id, ar));
  f.entryDateLine = labelled("Entry Date", kept(dateText(purchase, "billDate", nowMillis, ar), ar));
  f.invoiceNoLine =
      labelled("Supplier Inv No", kept(storedOr(purchase, "invoiceNo", QStringLiteral("-")), ar));
  f.invoiceDateLine = labelled("Inv Date", kept(dateText(purchase, "invoiceDate", nowMillis, ar), ar));

  f.billedFrom = vtr("Billed From (Supplier):");
  f.supplierName = kept(storedOr(purchase, "supplierName", ui::translate(QStringLiteral("Unknown"))), ar);
  const QString supplierPhone = store::text(purchase, "supplierPhone");
  if (!supplierPhone.isEmpty()) f.phoneLine = labelled("Phone", kept(supplierPhone, ar));
  f.taxNoLine = ui::translate(
      ar ? QStringLiteral("@arg0 رقم: @arg1") : QStringLiteral("@arg0 No: @arg1"),
      {{QStringLiteral("arg0"), taxLabel},
       {QStringLiteral("arg1"), kept(storedOr(purchase, "supplierTaxNo", QStringLiteral("-")), ar)}});

  // The stored status is compared in its English form and translated only for display. It steers
  // the summary: "Paid" gives the method and the amounts, "Credit" the ledger note, and another
  // value, including the "Unpaid" default, neither.
  const QString status = storedOr(purchase, "paymentStatus", QStringLiteral("Unpaid"));
  f.paid = status == QLatin1String("Paid");
  f.statusCaption = vtr("Payment Status:");
  f.statusText = ArabicPdfSupport::tr(status).toUpper();

  const QString curHead = kept(QStringLiteral("(") + cur + QLatin1Char(')'), ar);
  // Nine headings in column order. The cells of each row below and the column widths in
  // _generatePdf follow the same order, so a column is added or moved in all three places.
  f.headings = {QStringLiteral("#"),
                vtr("Item Name"),
                vtr("Qty/Unit"),
                vtr("Rate") + QLatin1Char('\n') + curHead,
                vtr("Disc") + QLatin1Char('\n') + QStringLiteral("(%/") +
                    (ar ? QStringLiteral("مبلغ") : QStringLiteral("Amt")) + QLatin1Char(')'),
                vtr("Taxable") + QLatin1Char('\n') + curHead,
                taxLabel + QStringLiteral(" %") + QLatin1Char('\n') + QStringLiteral("(") + vtr("Type") +
                    QLatin1Char(')'),
                vtr("Tax Amt") + QLatin1Char('\n') + curHead,
                vtr("Net Amt") + QLatin1Char('\n') + curHead};
  const Record* items = store::find(purchase, "items");
  // A purchase whose items are missing or not an array still gets a voucher, with headings and no
  // rows.
  if (items && items->is_array()) {
    int n = 0;
    for (const Record& line : *items) {
      ++n;
      QString unit = store::text(line, "unit");
      // Only the literal "Unit" is translated; other units print as stored.
      if (unit == QLatin1String("Unit")) unit = vtr("Unit");
      // The discount amount decides whether anything is shown, and the type only how. A 10 %
      // discount worth 25 reads "10.00%" with the symbol and "25.00" in brackets on a second line;
      // a flat one shows the amount alone, and zero leaves the dash.
      const double discount = store::num(line, "totalDiscAmt");
      QString disc = QStringLiteral("-");
      if (discount > 0 && store::text(line, "discType") == QLatin1String("%"))
        disc = core::fixed2(store::num(line, "discValue")) + QStringLiteral("%\n(") + cur +
               core::fixed2(discount) + QLatin1Char(')');
      else if (discount > 0)
        disc = cur + core::fixed2(discount);
      const double pct = store::num(line, "taxPct");
      // A missing type counts as exclusive, and so does each text other than "inclusive" in any
      // case. In English, 18 % exclusive reads "18.00%" over "(Excl)"; without a positive rate the
      // type is left out.
      const QString type = storedOr(line, "taxType", QStringLiteral("Exclusive"));
      const QString tax =
          pct > 0 ? core::fixed2(pct) + QStringLiteral("%\n(") +
                        (type.toLower() == QLatin1String("inclusive") ? vtr("Incl") : vtr("Excl")) +
                        QLatin1Char(')')
                  : QStringLiteral("0.00%");
      // Each cell is isolated on its own, so quantity and unit, or a percentage and its bracketed
      // amount, keep their order inside an Arabic table.
      f.rows.push_back({QString::number(n), kept(store::text(line, "name"), ar),
                        kept(qtyText(store::num(line, "qty")) + QLatin1Char(' ') + unit, ar),
                        kept(core::fixed2(store::num(line, "rate")), ar), kept(disc, ar),
                        kept(core::fixed2(store::num(line, "taxableAmount")), ar), kept(tax, ar),
                        kept(core::fixed2(store::num(line, "taxAmount")), ar),
                        kept(core::fixed2(store::num(line, "netAmount")), ar)});
    }
  }

  f.summaryTitle = vtr("Payment Summary");
  f.statusLabel = vtr("Status") + QStringLiteral(": ");
  f.statusValue = ArabicPdfSupport::tr(status);
  if (f.paid) {
    f.methodLine =
        labelled("Method", ArabicPdfSupport::tr(storedOr(purchase, "paymentMethod", QStringLiteral("-"))));
    // Only parts above zero get a row. The summary box in _generatePdf grows by the number of
    // these rows, so a skipped part leaves no gap.
    const std::pair<const char*, const char*> parts[] = {
        {"Cash Paid:", "cashAmount"}, {"UPI Paid:", "upiAmount"}, {"Card Paid:", "cardAmount"}};
    for (const auto& [label, key] : parts)
      if (store::num(purchase, key) > 0)
        f.paidRows.emplace_back(vtr(label), money(store::num(purchase, key)));
  } else if (status == QLatin1String("Credit")) {
    f.ledgerNote = vtr("Amount added to Supplier Ledger.");
  }
  const QString narration = store::text(purchase, "narration");
  // Trimming serves the test alone: a narration of mere spaces is dropped, while a real one keeps
  // its own spacing. Title and text are set together, since drawing checks the narration only.
  if (!narration.trimmed().isEmpty()) {
    f.remarksTitle = vtr("Remarks / Narration:");
    f.narration = narration;
  }

  f.totals.push_back({vtr("Taxable Total:"), money(store::num(purchase, "taxableTotal"))});
  const double taxTotal = store::num(purchase, "taxTotal");
  // Under a GST label the tax total is shown as two equal halves, so 18 gives 9.00 CGST and 9.00
  // SGST. Another tax gets one line named after its label.
  if (isGstLabel(taxLabel)) {
    f.totals.push_back({vtr("CGST Amount:"), money(taxTotal / 2)});
    f.totals.push_back({vtr("SGST Amount:"), money(taxTotal / 2)});
  } else {
    f.totals.push_back(
        {ui::translate(QStringLiteral("@arg0 ") +
                           (ar ? QStringLiteral("الإجمالي") : QStringLiteral("Total")) + QLatin1Char(':'),
                       {{QStringLiteral("arg0"), taxLabel}}),
         money(taxTotal)});
  }
  // The keys are paired with their labels in printing order, and a charge of zero takes no row.
  const std::pair<const char*, const char*> charges[] = {{"Labour:", "labourCharge"},
                                                         {"Transport:", "transportCharge"},
                                                         {"Freight:", "freightCharge"},
                                                         {"Service Charge:", "serviceCharge"}};
  for (const auto& [label, key] : charges)
    if (store::num(purchase, key) > 0) f.totals.push_back({vtr(label), money(store::num(purchase, key))});
  // The write-off is stored as a positive amount and printed as a deduction. It bypasses `money`
  // so that the minus comes before the symbol, and its `true` flag turns the row red.
  if (const double w = store::num(purchase, "writeOffAmount"); w > 0)
    f.totals.push_back({vtr("Write Off:"), kept(QStringLiteral("-") + cur + core::fixed2(w), ar), true});
  // Rounding can go either way, so the test is for non-zero, unlike the charges above, which must
  // be positive.
  if (const double r = store::num(purchase, "roundOff"); r != 0)
    f.totals.push_back({vtr("Round Off:"), money(r)});
  const double grand = store::num(purchase, "finalTotal");
  f.grandLabel = vtr("GRAND TOTAL:");
  f.grandValue = money(grand);
  f.words = amountWords(symbol, grand, ar);
  f.fileName = voucherFileName(id);
  f.shareText = ui::translate(QStringLiteral("Purchase Voucher - @arg0"), {{QStringLiteral("arg0"), id}});
  return f;
}

QString voucherFileName(const QString& id) {
  // The id passes through fileNameSafe first because it becomes part of a name on disk.
  return QStringLiteral("Purchase_Voucher_") + core::fileNameSafe(id) + QStringLiteral(".pdf");
}

QString writeVoucher(const QByteArray& pdf, const QString& fileName, const QString& folder) {
  // canonicalFilePath resolves symbolic links and answers an empty string when the folder does not
  // exist, which is why empty means failure here.
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) throw std::runtime_error("the temporary folder cannot be found");
  const QString path = QDir::cleanPath(root + QLatin1Char('/') + fileName);
  // cleanPath has already folded any ".." away, so comparing the parent with the root shows where
  // the file would really land. A name with a subfolder in it is refused as well, since its parent
  // is then not the root itself.
  if (QFileInfo(path).absolutePath() != root)
    throw std::runtime_error("the file would leave the temporary folder");
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open, a
  // short write or a failed commit therefore raises and leaves an earlier voucher as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
    throw std::runtime_error("the file could not be written: " + file.errorString().toStdString());
  return path;
}

// ---------------------------------------------------------------- drawing

namespace {

// Latin text is drawn without ligatures, so that a reader of the file finds
// "Off" and not its "ff" ligature. Arabic needs its shaping (its letters
// join), in an Arabic voucher and in a name on an English one alike.
QFont unligated(QFont font, const QString& text) {
  if (!printing::needsShaping(text)) font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// One text with its look. The same list of these is walked once to measure a column and once to
// paint it, which keeps the two passes in step.
struct Ink {
  QString text;
  QFont font;
  QColor color;
};

// Measures and paints text with one set of rules for font and direction, and mirrors positions for
// right-to-left pages. It is copied into the painting callbacks, but each copy refers to the same
// layout and must not outlive it.
class VoucherPainter {
 public:
  VoucherPainter(printing::PdfLayout& doc, bool rtl) : doc_(doc), rtl_(rtl) {}

  double height(const QString& text, const QFont& font, double width) const {
    // Empty text takes no height, so an optional part does not reserve a line for itself.
    if (text.isEmpty()) return 0;
    return printing::wrappedTextHeight(text, unligated(font, text), width, doc_.measureDevice(), direction());
  }
  double advance(const QString& text, const QFont& font) const {
    const QFontMetricsF m(unligated(font, text), doc_.measureDevice());
    // The width of the widest line, each line being measured on its own.
    double w = 0;
    for (const QString& part : text.split(QLatin1Char('\n'))) w = std::max(w, m.horizontalAdvance(part));
    return w;
  }
  // Start and end in the document's direction.
  Qt::Alignment start() const { return (rtl_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute; }
  // AlignAbsolute stops Qt from swapping left and right by itself in a right-to-left layout. The
  // side is already chosen from rtl_, and a second swap would undo it.
  Qt::Alignment end() const { return (rtl_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute; }
  // A span [x, x + w) measured from the start edge of `box`.
  QRectF span(const QRectF& box, double fromStart, double top, double width, double h) const {
    // In a box from 0 to 500, a span 100 wide and 20 from the start begins at x = 20 left to
    // right, and at 500 - 20 - 100 = 380 right to left.
    const double x = rtl_ ? box.right() - fromStart - width : box.left() + fromStart;
    return QRectF(x, top, width, h);
  }
  void draw(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
            Qt::Alignment align) const {
    // The same font adjustment as in height(); without it the painted text could wrap differently
    // from the measured one.
    p.setFont(unligated(font, text));
    p.setPen(color);
    printing::drawWrappedText(p, r, text, align, direction());
  }
  Qt::LayoutDirection direction() const { return rtl_ ? Qt::RightToLeft : Qt::LeftToRight; }

 private:
  printing::PdfLayout& doc_;
  bool rtl_;
};

}  // namespace

// Builds the page from top to bottom: header, supplier and status, item table, then summary and
// totals. The painting callbacks capture by value, so they hold their own copies of the facts and
// fonts whenever the layout runs them.
QByteArray _generatePdf(const VoucherFacts& f) {
  const printing::PdfFontPair fonts = ArabicPdfSupport::fonts();
  const bool rtl = f.arabic;
  printing::PdfLayout doc(printing::PdfPageFormat::a4(), fonts, rtl ? Qt::RightToLeft : Qt::LeftToRight);
  const VoucherPainter vp(doc, rtl);
  const double w = doc.width();
  const QColor darkBlue = ui::Palette::documentTaxBlue, muted = ui::Palette::documentMuted,
               ink = ui::Palette::documentInk;
  const QColor green = ui::Palette::ledgerCredit, orange = ui::Palette::ledgerDue,
               red = ui::Palette::ledgerDebit;
  QFont italic10 = fonts.font(10);
  italic10.setItalic(true);

  // The header: the company on the start side, the voucher's facts on the end side.
  {
    // Each column gives up 6 points, which leaves 12 between the two sides.
    const double colW = w / 2 - 6;
    std::vector<Ink> left = {{f.companyName, fonts.font(26, true), darkBlue}};
    if (!f.address.isEmpty()) left.push_back({f.address, fonts.font(11), ink});
    if (!f.contactLine.isEmpty()) left.push_back({f.contactLine, fonts.font(11), ink});
    std::vector<Ink> right = {{f.title, fonts.font(18, true), ink},
                              {f.billLine, fonts.font(12, true), ink},
                              {f.entryDateLine, fonts.font(11), ink},
                              {f.invoiceNoLine, fonts.font(11), ink},
                              {f.invoiceDateLine, fonts.font(11), ink}};
    const auto columnHeight = [&](const std::vector<Ink>& c) {
      double h = 0;
      // The 2 points after each text are added again while painting; the two must change together.
      for (const Ink& i : c) h += vp.height(i.text, i.font, colW) + 2;
      return h;
    };
    // The extra 10 points hold the rule drawn along the bottom edge and keep it clear of the text.
    const double h = std::max(columnHeight(left), columnHeight(right)) + 10;
    doc.block(h, [=](QPainter& p, const QRectF& box) {
      double y = box.top();
      for (const Ink& i : left) {
        const double ih = vp.height(i.text, i.font, colW);
        vp.draw(p, vp.span(box, 0, y, colW, ih), i.text, i.font, i.color, vp.start() | Qt::AlignTop);
        y += ih + 2;
      }
      y = box.top();
      for (const Ink& i : right) {
        const double ih = vp.height(i.text, i.font, colW);
        vp.draw(p, vp.span(box, w - colW, y, colW, ih), i.text, i.font, i.color, vp.end() | Qt::AlignTop);
        y += ih + 2;
      }
      p.fillRect(QRectF(box.left(), box.bottom() - 1.5, box.width(), 1.5), darkBlue);
    });
  }
  doc.gap(20);

  // The supplier and the payment status, pushed apart.
  {
    // The supplier gets 60 % of the width and the status the rest less a gap of 10: on a width of
    // 500 that is 300 and 190.
    const double colW = w * 0.6;
    std::vector<Ink> left = {{f.billedFrom, fonts.font(10), muted},
                             {f.supplierName, fonts.font(14, true), ink}};
    if (!f.phoneLine.isEmpty()) left.push_back({f.phoneLine, fonts.font(11), ink});
    left.push_back({f.taxNoLine, fonts.font(11), ink});
    double h = 0;
    for (const Ink& i : left) h += vp.height(i.text, i.font, colW) + 2;
    const double statusW = w - colW - 10;
    const QFont statusFont = fonts.font(14, true);
    h = std::max(h, vp.height(f.statusCaption, fonts.font(10), statusW) +
                        vp.height(f.statusText, statusFont, statusW) + 4);
    // Only a paid voucher is green; credit and unpaid ones share the orange.
    const QColor statusColor = f.paid ? green : orange;
    doc.block(h, [=](QPainter& p, const QRectF& box) {
      double y = box.top();
      for (const Ink& i : left) {
        const double ih = vp.height(i.text, i.font, colW);
        vp.draw(p, vp.span(box, 0, y, colW, ih), i.text, i.font, i.color, vp.start() | Qt::AlignTop);
        y += ih + 2;
      }
      const QFont cap = fonts.font(10);
      const double ch = vp.height(f.statusCaption, cap, statusW);
      vp.draw(p, vp.span(box, w - statusW, box.top(), statusW, ch), f.statusCaption, cap, muted,
              vp.end() | Qt::AlignTop);
      vp.draw(p,
              vp.span(box, w - statusW, box.top() + ch + 4, statusW,
                      vp.height(f.statusText, statusFont, statusW)),
              f.statusText, statusFont, statusColor, vp.end() | Qt::AlignTop);
    });
  }
  doc.gap(20);

  // The item table: fixed "#", the rest by their shares.
  {
    const double fixedW = 25;
    const std::vector<double> flex = {3, 1.2, 1.2, 1.2, 1.3, 1.2, 1.2, 1.4};
    // The shares add up to 11.7 and divide what the "#" column leaves. With 500 points, 475
    // remain, so the name gets about 122 and a 1.2 share about 49; together the columns fill the
    // full width.
    double flexSum = 0;
    for (double x : flex) flexSum += x;
    // Shared, so each row's callback copies a pointer and not the whole list of widths.
    auto widths = std::make_shared<std::vector<double>>();
    widths->push_back(fixedW);
    for (double x : flex) widths->push_back((w - fixedW) * x / flexSum);
    const QFont headFont = fonts.font(9, true), bodyFont = fonts.font(9);
    // Numbers are centred in the "#" column, names sit at the start edge, and the other columns at
    // the end edge.
    const auto cellAlign = [vp](std::size_t col) {
      return col == 0 ? Qt::Alignment(Qt::AlignHCenter) : col == 1 ? vp.start() : vp.end();
    };
    const double pad = 4;
    const auto drawCells = [=](QPainter& p, const QRectF& box, const QStringList& cells, const QFont& font,
                               const QColor& color, const QColor& fill) {
      // `x` counts from the start edge and span() mirrors it, so in an Arabic voucher the "#"
      // column stands at the right.
      double x = 0;
      for (std::size_t c = 0; c < widths->size() && c < static_cast<std::size_t>(cells.size()); ++c) {
        const QRectF cell = vp.span(box, x, box.top(), (*widths)[c], box.height());
        // An invalid colour means no fill, which is what the item rows pass. The fill comes first
        // because it would cover the border and the text.
        if (fill.isValid()) p.fillRect(cell, fill);
        // Set again for each cell, because painting the previous cell's text left the pen in the
        // text colour.
        p.setPen(QPen(ui::Palette::documentLine, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
        vp.draw(p, cell.adjusted(pad, pad, -pad, -pad), cells[static_cast<int>(c)], font, color,
                cellAlign(c) | Qt::AlignVCenter);
        x += (*widths)[c];
      }
    };
    const QStringList headings = f.headings;
    std::vector<printing::PdfLayout::DrawnRow> rows;
    rows.reserve(f.rows.size());
    for (const QStringList& cells : f.rows) {
      double h = 0;
      // The tallest wrapped cell sets the row's height. Widths are reduced by the padding on both
      // sides, exactly as drawCells insets them.
      for (std::size_t c = 0; c < widths->size() && c < static_cast<std::size_t>(cells.size()); ++c)
        h = std::max(h, vp.height(cells[static_cast<int>(c)], bodyFont, (*widths)[c] - 2 * pad));
      rows.push_back({h + 2 * pad, [=](QPainter& p, const QRectF& box) {
                        drawCells(p, box, cells, bodyFont, ui::Palette::documentInk, QColor());
                      }});
    }
    // At least 28 points, and more when a heading wraps further. The loop reads a heading for each
    // column width, so the facts must carry all nine.
    double headH = 28;
    for (std::size_t c = 0; c < widths->size(); ++c)
      headH = std::max(headH,
                       vp.height(headings[static_cast<int>(c)], headFont, (*widths)[c] - 2 * pad) + 2 * pad);
    doc.headedRows(
        headH,
        [=](QPainter& p, const QRectF& box) {
          drawCells(p, box, headings, headFont, ui::Palette::documentPaper, ui::Palette::documentSlate);
        },
        std::move(rows));
  }
  doc.gap(15);

  // The bottom row: the payment summary (and the narration) on the start
  // side, the totals box on the end side.
  {
    const double totalsW = 230, inner = 12;
    // "Ag" has both an ascender and a descender and stands for one full line of the font; each
    // totals row is given exactly this height.
    const double rowH = vp.height(QStringLiteral("Ag"), fonts.font(11), 100) + 4;
    const double grandH = vp.height(QStringLiteral("Ag"), fonts.font(14, true), 100);
    const double wordsH = vp.height(f.words, italic10, totalsW - 2 * inner);
    // The 17 is the separator's room: 8 above it, 1 for the rule and 8 below, matching the steps
    // taken while painting.
    const double totalsH =
        inner + rowH * static_cast<double>(f.totals.size()) + 17 + grandH + 8 + wordsH + inner;
    const double leftW = w - totalsW - 20;
    // At most 220 wide, and less when the totals box and the gap of 20 leave less room than that.
    const double summaryW = std::min(220.0, leftW), sIn = 10;
    const double sLine = vp.height(QStringLiteral("Ag"), fonts.font(10), 100) + 3;
    double summaryH = sIn + vp.height(f.summaryTitle, fonts.font(11, true), summaryW) + 4 + sLine;
    // One line for the method and one for each amount paid, under the status line already counted.
    if (f.paid) summaryH += sLine * static_cast<double>(1 + f.paidRows.size());
    if (!f.ledgerNote.isEmpty()) summaryH += vp.height(f.ledgerNote, fonts.font(10), summaryW - 2 * sIn) + 3;
    summaryH += sIn;
    double leftH = summaryH;
    if (!f.narration.isEmpty())
      leftH += 12 + vp.height(f.remarksTitle, fonts.font(11, true), leftW) + 2 +
               vp.height(f.narration, fonts.font(10), leftW);
    // Both sides share one block as tall as the taller of them, so they start at the same height.
    const double h = std::max(totalsH, leftH);
    const QColor statusColor = f.paid ? green : orange;
    doc.block(h, [=](QPainter& p, const QRectF& box) {
      p.setRenderHint(QPainter::Antialiasing);
      // Payment summary.
      const QRectF sBox = vp.span(box, 0, box.top(), summaryW, summaryH);
      QPainterPath sPath;
      sPath.addRoundedRect(sBox, 6, 6);
      p.fillPath(sPath, ui::Palette::documentBlueTint);
      p.setPen(QPen(ui::Palette::documentAccentBlue, 1));
      p.drawPath(sPath);
      const QRectF sInner = sBox.adjusted(sIn, sIn, -sIn, -sIn);
      double y = sInner.top();
      const QFont title = fonts.font(11, true), bold10 = fonts.font(10, true), body10 = fonts.font(10);
      const double th = vp.height(f.summaryTitle, title, sInner.width());
      vp.draw(p, QRectF(sInner.left(), y, sInner.width(), th), f.summaryTitle, title, darkBlue,
              vp.start() | Qt::AlignTop);
      y += th + 4;
      // The value starts right after the measured label, with one point to spare so that rounding
      // does not wrap the label.
      const double labelW = vp.advance(f.statusLabel, bold10);
      vp.draw(p, vp.span(sInner, 0, y, labelW + 1, sLine), f.statusLabel, bold10, ink,
              vp.start() | Qt::AlignTop);
      vp.draw(p, vp.span(sInner, labelW + 1, y, sInner.width() - labelW - 1, sLine), f.statusValue, body10,
              statusColor, vp.start() | Qt::AlignTop);
      y += sLine;
      if (f.paid) {
        vp.draw(p, QRectF(sInner.left(), y, sInner.width(), sLine), f.methodLine, body10, ink,
                vp.start() | Qt::AlignTop);
        y += sLine;
        for (const auto& [label, value] : f.paidRows) {
          // Label and value share one rectangle and are aligned to opposite edges.
          const QRectF r(sInner.left(), y, sInner.width(), sLine);
          vp.draw(p, r, label, body10, ink, vp.start() | Qt::AlignTop);
          vp.draw(p, r, value, body10, ink, vp.end() | Qt::AlignTop);
          y += sLine;
        }
      }
      if (!f.ledgerNote.isEmpty())
        vp.draw(p, QRectF(sInner.left(), y, sInner.width(), sLine * 3), f.ledgerNote, body10, muted,
                vp.start() | Qt::AlignTop);
      if (!f.narration.isEmpty()) {
        // Placed from the bottom of the summary box, with the same 12 and 2 point gaps as in the
        // sum for leftH.
        double ny = sBox.bottom() + 12;
        const double rh = vp.height(f.remarksTitle, title, leftW);
        vp.draw(p, vp.span(box, 0, ny, leftW, rh), f.remarksTitle, title, ink, vp.start() | Qt::AlignTop);
        ny += rh + 2;
        vp.draw(p, vp.span(box, 0, ny, leftW, vp.height(f.narration, body10, leftW)), f.narration, body10,
                muted, vp.start() | Qt::AlignTop);
      }
      // Totals.
      const QRectF tBox = vp.span(box, w - totalsW, box.top(), totalsW, totalsH);
      QPainterPath tPath;
      tPath.addRoundedRect(tBox, 6, 6);
      p.fillPath(tPath, ui::Palette::documentFieldFill);
      p.setPen(QPen(ui::Palette::documentRule, 1));
      p.drawPath(tPath);
      const QRectF tIn = tBox.adjusted(inner, inner, -inner, -inner);
      double ty = tIn.top();
      const QFont row11 = fonts.font(11), grand = fonts.font(14, true);
      for (const VoucherTotalRow& r : f.totals) {
        const QRectF rr(tIn.left(), ty, tIn.width(), rowH);
        const QColor c = r.alert ? red : ink;
        vp.draw(p, rr, r.label, row11, c, vp.start() | Qt::AlignTop);
        vp.draw(p, rr, r.value, row11, c, vp.end() | Qt::AlignTop);
        ty += rowH;
      }
      // These steps of 8 and 9 make up the 17 points reserved in totalsH.
      ty += 8;
      p.fillRect(QRectF(tIn.left(), ty, tIn.width(), 1), ui::Palette::documentRule);
      ty += 9;
      const QRectF gr(tIn.left(), ty, tIn.width(), grandH);
      vp.draw(p, gr, f.grandLabel, grand, darkBlue, vp.start() | Qt::AlignTop);
      vp.draw(p, gr, f.grandValue, grand, darkBlue, vp.end() | Qt::AlignTop);
      ty += grandH + 8;
      vp.draw(p, QRectF(tIn.left(), ty, tIn.width(), wordsH), f.words, italic10, muted,
              vp.end() | Qt::AlignTop);
    });
  }
  return doc.toPdf(f.fileName);
}

}  // namespace purchasing
