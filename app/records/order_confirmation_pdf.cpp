/*
 * Draws an order as a PDF receipt on a narrow roll and composes the file name, path, chat link and
 * share texts that go with it. orderReceiptPdf checks the record, sets up one PdfLayout and calls
 * the ReceiptPdf parts from top to bottom; the call order is the order on paper. A part measures
 * its texts, asks the layout for a block of that height and gives it a closure that paints them.
 * RollWriter does this for plain rows and mirrors them for right-to-left languages. Invoices and
 * credit notes share the whole path, with isCreditNote switching labels and the extra box.
 */
#include <app/records/order_confirmation_pdf.h>

#include <app/core/calculations.h>
#include <app/core/file_names.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/preferences.h>
#include <app/printing/amount_words.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/printing/print_localizations.h>
#include <app/printing/qr_symbol.h>
#include <app/store/order_view.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>
#include <app/zatca/zatca_qr_service.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace records {

namespace {

using printing::PrintLocalizations;

// One piece of a row: a text (and an optional second line under it) over a
// span measured from the start edge.
struct Cell {
  // Covers the single-line cell, with start alignment and document ink as defaults. A second line
  // is added afterwards through sub and subFont, as items() does for descriptions.
  Cell(QString t, QFont f, double start, double w, printing::PdfAlign a = printing::PdfAlign::start,
       QColor c = ui::Palette::documentInk)
      : text(std::move(t)), font(std::move(f)), from(start), width(w), align(a), color(std::move(c)) {}
  QString text;
  QFont font;
  // Counted from the start edge, so the same numbers serve both directions; only the painting in
  // RollWriter turns them into a left coordinate.
  double from = 0;
  double width = 0;
  printing::PdfAlign align = printing::PdfAlign::start;
  QColor color;
  QString sub;
  QFont subFont;
  QColor subColor = ui::Palette::documentMuted;
};

// Lays out rows in two steps: text heights are measured first, then a block of the right height is
// requested with a closure that paints into it. It holds only a reference to the layout, which
// must outlive it.
class RollWriter {
 public:
  RollWriter(printing::PdfLayout& doc, bool rtl) : doc_(doc), rtl_(rtl) {}

  double width() const { return doc_.width(); }

  // Cells side by side, top-aligned or vertically centred.
  void cells(std::vector<Cell> cells, double above = 0, double below = 0, bool centred = false) {
    // The measured heights are kept for the closure, so painting uses the very numbers the block
    // was sized with.
    std::vector<double> heights, mains, subs;
    double height = 0;
    for (const Cell& c : cells) {
      const double main = measure(c.text, c.font, c.width);
      const double sub = c.sub.isEmpty() ? 0 : measure(c.sub, c.subFont, c.width);
      mains.push_back(main);
      subs.push_back(sub);
      heights.push_back(main + sub);
      height = std::max(height, main + sub);
    }
    // A local copy lets the closure hold the flag itself; using rtl_ inside would capture the
    // writer's this pointer.
    const bool rtl = rtl_;
    // The tallest cell sets the row height. With cells 12 and 20 high and 3 points above and
    // below, the block is 3 + 20 + 3 = 26.
    doc_.block(above + height + below, [=](QPainter& p, const QRectF& box) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        // Mirrors the span for right to left. In a box 210 wide, a cell with from 126 and width 84
        // starts at 126 left to right, and at 210 - 126 - 84 = 0 right to left.
        const double x = rtl ? box.right() - c.from - c.width : box.left() + c.from;
        // A centred cell moves down by half the spare height: 12 high in a row of 20 starts 4
        // lower. Otherwise the cells share one top edge.
        double y = box.top() + above + (centred ? (height - heights[i]) / 2 : 0);
        const int align = int(alignOf(c.align, rtl)) | int(Qt::AlignTop) | int(Qt::TextWordWrap);
        p.setFont(c.font);
        p.setPen(c.color);
        p.drawText(QRectF(x, y, c.width, mains[i]), align, c.text);
        if (!c.sub.isEmpty()) {
          p.setFont(c.subFont);
          p.setPen(c.subColor);
          p.drawText(QRectF(x, y + mains[i], c.width, subs[i]), align, c.sub);
        }
      }
    });
  }
  // One text across the width.
  void line(const QString& text, const QFont& font, printing::PdfAlign align = printing::PdfAlign::start,
            const QColor& color = ui::Palette::documentInk) {
    cells({Cell(text, font, 0, width(), align, color)});
  }
  // A label at the start and a value at the end.
  void pair(const QString& label, const QString& value, const QFont& font, double above = 0,
            double below = 0) {
    // The label gets 20 points more than half and the value 20 less: at a width of 210 that is 125
    // and 85, with the value starting at 125, so the two fill the row without overlapping.
    const double half = width() / 2;
    cells({Cell{label, font, 0, half + 20}, Cell{value, font, half + 20, half - 20, printing::PdfAlign::end}},
          above, below, true);
  }
  void rule() {
    // The line runs through the middle of a 16 point block, which leaves about 8 points free on
    // either side of it, in addition to gaps set by the caller.
    doc_.block(16, [](QPainter& p, const QRectF& box) {
      p.setPen(QPen(ui::ColorStyle::text400, 1));
      p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    });
  }
  void gap(double points) { doc_.gap(points); }
  printing::PdfLayout& doc() { return doc_; }

  // Height of a text wrapped at width w. The 1e6 is just a height no text here should reach, so
  // only the width limits the wrapping. Metrics come from the layout's device, not the screen,
  // because the heights size blocks in the document. An empty text still counts as one line, so a
  // blank field keeps its row.
  double measure(const QString& text, const QFont& font, double w) const {
    if (text.isEmpty()) return QFontMetricsF(font, doc_.measureDevice()).height();
    const QFontMetricsF m(font, doc_.measureDevice());
    return std::max(m.height(), m.boundingRect(QRectF(0, 0, w, 1e6), int(Qt::TextWordWrap), text).height());
  }

 private:
  // Start and end depend on the direction, center doesn't; start is handled by the default branch.
  static Qt::Alignment alignOf(printing::PdfAlign a, bool rtl) {
    switch (a) {
      case printing::PdfAlign::center:
        return Qt::AlignHCenter;
      // Absolute: the painter's own direction would mirror them again.
      case printing::PdfAlign::end:
        return (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
      default:
        return (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    }
  }

  printing::PdfLayout& doc_;
  bool rtl_;
};

bool present(const store::Record& r, std::string_view key) { return !store::isNullOrMissing(r, key); }

// What every part of the 80 mm receipt draws with, and the parts top to
// bottom.
struct ReceiptPdf {
  // The struct owns none of what it refers to: order, account, language, fonts, layout and writer
  // must live as long as it does. orderReceiptPdf keeps them as parameters and locals, and fills
  // the fields by position, so a reordering here has to be repeated there.
  const store::Record& order;
  const store::Record& account;
  const QString& language;
  bool cn;
  const printing::PdfFontPair& fonts;
  printing::PdfLayout& doc;
  RollWriter& w;

  QFont font(double points, bool bold = false) const { return fonts.font(points, bold); }
  QString t(const char* key) const { return PrintLocalizations::text(QString::fromUtf8(key), language); }
  QString label(const char* key, const QString& value) const {
    return PrintLocalizations::label(QString::fromUtf8(key), value, language);
  }

  void company();
  void billBlock();
  void creditNoteBox(bool rtl);
  void customer();
  void items();
  void totals();
  void grandTotal(bool rtl);
  void qrFrame();
};

// Prints the document kind in brackets, then the seller's details, centred, and closes with a
// rule. The address and the phone line are printed even when their fields are blank.
void ReceiptPdf::company() {
  using printing::PdfAlign;
  w.line(QStringLiteral("[ ") + t(cn ? "creditNote" : "invoice") + QStringLiteral(" ]"), font(12, true),
         PdfAlign::center);
  w.gap(4);
  w.line(store::text(account, "name"), font(16, true), PdfAlign::center);
  w.gap(4);
  const QString taxNo = store::text(account, "taxNo");
  const QString licence = store::text(account, "foodLicenseNo");
  // The registration line appears only if at least one number is not blank. A tax number 123 with
  // a blank tax name and a licence 456 give "VAT: 123, FSSAI: 456" where the text has no
  // translation; with one of them blank, the comma goes too.
  if (!taxNo.trimmed().isEmpty() || !licence.trimmed().isEmpty()) {
    QStringList parts;
    if (!taxNo.trimmed().isEmpty()) {
      const QString name = store::text(account, "taxName").trimmed();
      parts << (name.isEmpty() ? QStringLiteral("VAT") : store::text(account, "taxName")) +
                   QStringLiteral(": ") + taxNo;
    }
    if (!licence.trimmed().isEmpty())
      parts << ui::translate(QStringLiteral("FSSAI: @arg0"), {{"arg0", licence}});
    w.line(parts.join(QStringLiteral(", ")), font(9), PdfAlign::center);
  }
  w.line(store::text(account, "address"), font(9), PdfAlign::center);
  w.line(store::text(account, "phone") + QStringLiteral(", ") + store::text(account, "email"), font(9),
         PdfAlign::center);
  w.gap(6);
  w.rule();
  w.gap(6);
}

// Writes the number beside the order type, then the date beside the status, then the waiter if
// there is one.
void ReceiptPdf::billBlock() {
  using printing::PdfAlign;
  const double W = w.width();
  const QString id = store::text(order, "id");
  const char* numberKey = cn ? "creditNoteNo" : "billNo";
  const QString orderType = PrintLocalizations::value(store::text(order, "orderTypeText"), language);
  // The number is never split: a number too wide for its place beside the
  // order type stands on a line of its own across the width, its type
  // shrunk until it fits, with the label above it.
  const QFontMetricsF numberMetrics(font(10, true), doc.measureDevice());
  // Compares the bare number in bold 10 point with three fifths of the width: at W = 210 a number
  // up to 126 points wide stays beside the order type.
  if (numberMetrics.horizontalAdvance(id) <= W * 3 / 5) {
    w.cells({Cell{label(numberKey, id), font(10, true), 0, W * 3 / 5},
             Cell{orderType, font(11, true), W * 3 / 5, W * 2 / 5, PdfAlign::end}});
  } else {
    w.cells({Cell{t(numberKey) + QLatin1Char(':'), font(10, true), 0, W * 3 / 5},
             Cell{orderType, font(11, true), W * 3 / 5, W * 2 / 5, PdfAlign::end}});
    double points = 10;
    // Goes down by a quarter point from 10 and stops at 4, after at most 24 steps, so the loop
    // ends even for an extremely long number. The one point taken off W leaves slack against
    // rounding.
    while (points > 4 && QFontMetricsF(font(points, true), doc.measureDevice()).horizontalAdvance(id) > W - 1)
      points -= 0.25;
    w.line(id, font(points, true));
  }
  w.gap(4);
  const qint64 micros = store::OrderView(order).timestamp();
  // Formatted with "en" whatever the receipt's language is, so the date doesn't follow the
  // translated labels around it.
  const QString date = core::formatMicros(micros, QStringLiteral("dd/MM/yyyy hh:mm a"), QStringLiteral("en"));
  // A credit note shows the cancelled text in place of a payment status. On an invoice, a missing
  // or null status counts as "Unpaid", which is translated like a stored one.
  const QString status =
      cn ? t("invoiceCancelled")
         : label("status", PrintLocalizations::value(present(order, "paymentStatus")
                                                         ? store::text(order, "paymentStatus")
                                                         : QStringLiteral("Unpaid"),
                                                     language));
  w.cells({Cell{label("date", date), font(9), 0, W * 0.55},
           Cell{status, font(10, true), W * 0.55, W * 0.45, PdfAlign::end}},
          0, 0, true);
  const QString waiter = store::text(order, "waiter");
  // A missing, null or blank waiter takes no space at all, the gap included.
  if (present(order, "waiter") && !waiter.trimmed().isEmpty()) {
    w.gap(4);
    w.line(label("waiter", waiter), font(10, true), PdfAlign::end);
  }
}

// Shows the original invoice number and the reason on a filled background. It asks the layout for
// a block directly because RollWriter's rows have no fill. A missing number prints as "-", a
// missing reason as the translated default.
void ReceiptPdf::creditNoteBox(bool rtl) {
  using printing::PdfAlign;
  const double W = w.width();
  w.gap(8);
  const QString original =
      present(order, "originalInvoiceId") ? store::text(order, "originalInvoiceId") : QStringLiteral("-");
  const QString reason =
      present(order, "creditNoteReason") ? store::text(order, "creditNoteReason") : t("cancellationReason");
  const QString first = label("originalInvoice", original);
  const QString second = label("reason", reason);
  // Leaves 8 points free on the left and right. The texts are measured at this width and drawn at
  // it, so their wrapping matches.
  const double inner = W - 16;
  const double h1 = w.measure(first, font(10, true), inner), h2 = w.measure(second, font(10), inner);
  const QFont f1 = font(10, true), f2 = font(10);
  // Adds 8 above, 4 between the texts and 8 below. With heights of 12 and 24 the block is 56, and
  // the second text starts at 8 + 12 + 4 = 24. A change to these numbers has to be made in the
  // drawing below as well.
  doc.block(8 + h1 + 4 + h2 + 8, [=](QPainter& p, const QRectF& box) {
    p.fillRect(box, ui::ColorStyle::background200);
    const int align =
        int(rtl ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignAbsolute) | int(Qt::TextWordWrap);
    p.setPen(ui::Palette::documentInk);
    p.setFont(f1);
    p.drawText(QRectF(box.left() + 8, box.top() + 8, inner, h1), align, first);
    p.setFont(f2);
    p.drawText(QRectF(box.left() + 8, box.top() + 8 + h1 + 4, inner, h2), align, second);
  });
}

// Prints the heading and its rules in all cases, then up to three rows.
void ReceiptPdf::customer() {
  using printing::PdfAlign;
  const double W = w.width();
  w.gap(6);
  w.rule();
  w.gap(6);

  w.line(t("customerInfo") + QLatin1Char(':'), font(10, true));
  w.gap(2);
  // Skips a field that is missing, null or empty, so no label stands without a value.
  const auto customerRow = [&](const char* key, const char* labelKey, bool boldValue, double above) {
    if (!present(order, key)) return;
    const QString value = store::text(order, key);
    if (value.isEmpty()) return;
    const QString head = t(labelKey) + QStringLiteral(": ");
    const QFontMetricsF m(font(10, true), doc.measureDevice());
    // The label takes its own width plus a point for rounding, but at most half the row. At W =
    // 210 a label 40 wide gets 41 and leaves 169 for the value; one 150 wide is held to 105 and
    // wraps.
    const double headWidth = std::min(W / 2, m.horizontalAdvance(head) + 1);
    w.cells({Cell{head, font(10, true), 0, headWidth},
             Cell{value, font(10, boldValue), headWidth, W - headWidth}},
            above);
  };
  customerRow("customerName", "name", false, 0);
  customerRow("customerPhone", "contact", false, 2);
  customerRow("tableName", "tableNo", true, 2);
  w.gap(6);
  w.rule();
  w.gap(6);
}

// Prints the column headings and one row per cart line. It relies on orderReceiptPdf having
// checked that the cart is an object whose lines have names.
void ReceiptPdf::items() {
  using printing::PdfAlign;
  const double W = w.width();
  const store::Record& cart = order["cart"];
  // Item columns 3 : 9 : 3 : 5 : 6.
  const double unit = W / 26;
  // Starts are the running sums of the spans, and 3 + 9 + 3 + 5 + 6 = 26 units fill the width. At
  // W = 208 a unit is 8, so the quantity starts at 96 and is 24 wide. Change a span and the later
  // starts must move too. Headings and rows read the same arrays, which keeps them in line.
  const double from[] = {0, 3 * unit, 12 * unit, 15 * unit, 20 * unit};
  const double span[] = {3 * unit, 9 * unit, 3 * unit, 5 * unit, 6 * unit};
  w.cells({Cell{t("sn"), font(10, true), from[0], span[0]}, Cell{t("item"), font(10, true), from[1], span[1]},
           Cell{t("qty"), font(10, true), from[2], span[2], PdfAlign::center},
           Cell{t("price"), font(10, true), from[3], span[3], PdfAlign::end},
           Cell{t("amount"), font(10, true), from[4], span[4], PdfAlign::end}});
  w.gap(4);
  w.rule();
  w.gap(4);
  // The printed number is a running count from 1; the cart's own keys are not shown.
  int position = 0;
  for (const auto& [k, line] : cart.items()) {
    (void)k;
    ++position;
    const LineFigures figures = lineFigures(line);
    Cell item{store::text(line, "name"), font(9), from[1], span[1]};
    // A description goes under the name in the same cell, so the row grows with it while the other
    // columns stay at the top.
    if (present(line, "description") && !store::text(line, "description").isEmpty()) {
      item.sub = PrintLocalizations::receiptDescription(store::text(line, "description"), language);
      item.subFont = font(7);
    }
    // A quantity that is missing or can't be read as a number prints as 0 and doesn't stop the
    // receipt.
    const store::Record* q = store::find(line, "quantity");
    w.cells({Cell{QString::number(position), font(10), from[0], span[0]}, item,
             Cell{core::Calculations::compressDoubleToString(q ? store::numberOf(*q).value_or(0) : 0),
                  font(10), from[2], span[2], PdfAlign::center},
             Cell{core::fixed2(figures.unitPrice), font(9), from[3], span[3], PdfAlign::end},
             Cell{core::fixed2(figures.amount), font(10), from[4], span[4], PdfAlign::end}},
            3, 3);
  }
  w.gap(4);
  w.rule();
  w.gap(4);
}

// Prints the amounts between the items and the grand total. The figures come from OrderView; apart
// from the halved tax, nothing is calculated here.
void ReceiptPdf::totals() {
  using printing::PdfAlign;
  const store::OrderView view(order);
  const double tax = view.taxTotal();
  // The amount is the taxable total either way; only the label depends on whether tax follows.
  w.pair(t(tax > 0 ? "taxableAmount" : "subTotalAmount"), core::fixed2(view.taxableTotal()), font(10));
  w.gap(3);
  if (tax > 0) {
    const QString taxName = store::text(account, "taxName").trimmed().isEmpty()
                                ? QStringLiteral("TAX")
                                : store::text(account, "taxName").trimmed();
    // GST, in capitals or not, is printed as two equal halves: a tax of 18 gives 9.00 and 9.00.
    // Other tax names get one row with the full amount.
    if (taxName.toUpper() == QLatin1String("GST")) {
      w.pair(t("cgstAmount"), core::fixed2(tax / 2), font(10));
      w.gap(3);
      w.pair(t("sgstAmount"), core::fixed2(tax / 2), font(10));
    } else {
      w.pair(PrintLocalizations::taxAmountLabel(taxName, language), core::fixed2(tax), font(10));
    }
  }
  // Zero charges and write-offs are left out. Rounding is compared with != 0 instead, because it
  // can go either way and a negative one must be printed too.
  if (view.serviceCharge() > 0)
    w.pair(t("serviceCharge"), core::fixed2(view.serviceCharge()), font(10), 3, 3);
  if (view.writeOffAmount() > 0)
    w.pair(t("writeOff"), QStringLiteral("- ") + core::fixed2(view.writeOffAmount()), font(10), 3, 3);
  if (view.roundOff() != 0) w.pair(t("roundOff"), core::fixed2(view.roundOff()), font(10), 3, 3);
  w.gap(6);
  w.rule();
  w.gap(4);
}

// Sets the label at the start, with the amount and its wording stacked at the end, in one block so
// that they stay together.
void ReceiptPdf::grandTotal(bool rtl) {
  using printing::PdfAlign;
  const double W = w.width();
  const QString currency = store::text(account, "currencySymbol");
  const store::OrderView view(order);
  const double finalTotal = view.finalTotal();

  // The total, and the amount in words under it in the italic face.
  {
    const QString totalLabel = t(cn ? "totalCredit" : "grandTotal");
    const QFont big = font(16, true);
    const QFontMetricsF m(big, doc.measureDevice());
    // The label may take up to half the width, and 12 points separate it from the amount. At W =
    // 210 a label 80 wide gets 81, which leaves 210 - 81 - 12 = 117 for the amount and the words.
    const double labelWidth = std::min(W / 2, m.horizontalAdvance(totalLabel) + 1);
    const double rest = W - labelWidth - 12;
    const QString amountText = currency + core::fixed2(finalTotal);
    const QString words =
        printing::CurrencyToWordsHelper::convertAmountToWords(currency, finalTotal, language);
    // The layout has a regular and a bold face only; the words get the
    // oblique face of their own, which the PDF then embeds.
    const printing::PdfFace oblique = printing::builtInFace(QStringLiteral("dejavu-sans-oblique"));
    QFont italic = printing::PdfFontPair{oblique, oblique}.font(8);
    italic.setStyleName(QStringLiteral("Oblique"));
    italic.setItalic(true);
    const double hLabel = w.measure(totalLabel, big, labelWidth);
    const double hAmount = w.measure(amountText, big, rest);
    const double hWords = w.measure(words, italic, rest);
    // High enough for the taller side: a label of 20 beside an amount of 20 with words of 18 under
    // it needs 20 + 2 + 18 = 40.
    doc.block(std::max(hLabel, hAmount + 2 + hWords), [=](QPainter& p, const QRectF& box) {
      const int start = int(rtl ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignAbsolute);
      const int end = int(rtl ? Qt::AlignLeft : Qt::AlignRight) | int(Qt::AlignAbsolute);
      const double labelX = rtl ? box.right() - labelWidth : box.left();
      const double restX = rtl ? box.left() : box.right() - rest;
      p.setPen(ui::Palette::documentInk);
      p.setFont(big);
      p.drawText(QRectF(labelX, box.top(), labelWidth, hLabel), start | int(Qt::TextWordWrap), totalLabel);
      p.drawText(QRectF(restX, box.top(), rest, hAmount), end | int(Qt::TextWordWrap), amountText);
      p.setFont(italic);
      p.drawText(QRectF(restX, box.top() + hAmount + 2, rest, hWords),
                 int(Qt::AlignRight) | int(Qt::TextWordWrap), words);
    });
  }
  w.gap(8);
  w.rule();
  w.gap(8);
}

// Frames a caption, a hint and the QR symbol in one block.
void ReceiptPdf::qrFrame() {
  using printing::PdfAlign;
  const double W = w.width();
  // The QR frame.
  {
    // The result of generate is used only to choose the caption: without a value it is the plain
    // invoice text, with one it depends on isReported. The symbol itself is made from
    // generatePrintable in both cases.
    const bool compliant = zatca::ZatcaQrService::generate(account, order).has_value();
    const QString caption =
        compliant ? t(zatca::ZatcaSubmissionQueue::isReported(order) ? "zatcaReported" : "zatcaInvoice")
                  : t("invoice");
    const QString scan = t("scanInvoice");
    QFont captionFont = font(9, true);
    // Set before measuring, since letter spacing widens the caption and can change where it wraps.
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QFont scanFont = font(7);
    const double hCaption = w.measure(caption, captionFont, W - 12);
    const double hScan = w.measure(scan, scanFont, W - 12);
    const printing::QrSymbol symbol =
        printing::makeQrSymbol(zatca::ZatcaQrService::generatePrintable(account, order));
    constexpr double kQr = 82;
    // The sum mirrors the steps of y below. With a caption of 11 and a hint of 9 it is 10 + 11 + 2
    // + 9 + 7 + 82 + 10 = 131, so the symbol ends 10 points above the frame's bottom.
    doc.block(10 + hCaption + 2 + hScan + 7 + kQr + 10, [=](QPainter& p, const QRectF& box) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(ui::ColorStyle::text400, 1));
      p.setBrush(Qt::NoBrush);
      // Moved in by half the pen's width, so the one point stroke lies wholly inside the block.
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      double y = box.top() + 10;
      p.setPen(ui::Palette::documentInk);
      p.setFont(captionFont);
      p.drawText(QRectF(box.left() + 6, y, box.width() - 12, hCaption),
                 int(Qt::AlignHCenter) | int(Qt::TextWordWrap), caption);
      y += hCaption + 2;
      p.setPen(ui::Palette::documentMuted);
      p.setFont(scanFont);
      p.drawText(QRectF(box.left() + 6, y, box.width() - 12, hScan),
                 int(Qt::AlignHCenter) | int(Qt::TextWordWrap), scan);
      y += hScan + 7;
      // Smoothing is turned off for the symbol, so its squares keep hard edges instead of grey
      // borders.
      p.setRenderHint(QPainter::Antialiasing, false);
      printing::paintQrSymbol(p, QRectF(box.center().x() - kQr / 2, y, kQr, kQr), symbol,
                              ui::Palette::documentInk);
    });
  }
}

}  // namespace

bool isCreditNote(const store::Record& order) { return store::OrderView(order).isCreditNote(); }

QString documentTitle(const store::Record& order) {
  return ui::translate(isCreditNote(order) ? QStringLiteral("credit_note") : QStringLiteral("invoice"));
}

LineFigures lineFigures(const store::Record& line) {
  const store::OrderLineView sold(line);
  return {core::roundTo(sold.unitNet(), 2), sold.netAmount()};
}

// Checks the record before drawing starts and throws std::runtime_error on the first problem, so a
// bad order gives an exception and no half-finished document.
QByteArray orderReceiptPdf(const store::Record& order, const store::Record& account,
                           const QString& language) {
  using printing::PdfAlign;
  // The parts drawn later read these fields without testing them again, so a missing or null one
  // has to be refused here.
  for (const char* key : {"timestamp", "finalTotal", "taxableTotal", "cart"})
    if (!present(order, key)) throw std::runtime_error(std::string("the document has no ") + key);
  const store::Record& cart = order["cart"];
  if (!cart.is_object()) throw std::runtime_error("the document's cart is not a map");
  // An empty cart passes this loop and gives a receipt with column headings and no rows.
  for (const auto& [k, line] : cart.items()) {
    (void)k;
    if (!line.is_object() || !present(line, "name")) throw std::runtime_error("a cart line has no name");
  }
  // A missing or null phone is fine, and customer() then leaves its row out; a phone stored as a
  // number is refused.
  if (const store::Record* phone = store::find(order, "customerPhone");
      phone && !phone->is_null() && !phone->is_string())
    throw std::runtime_error("the customer phone is not a text");

  const bool cn = isCreditNote(order);
  const bool rtl = PrintLocalizations::isRtl(language);
  const printing::PdfFontPair fonts = printing::PrintFonts::pdf(language);
  // 80 mm is 80 / 25.4 * 72 = 226.77 points; the side margins of 8 leave 210.77 for text.
  const printing::PdfPageFormat roll{QSizeF(226.77, 0), QMarginsF(8, 16, 8, 24), true};
  printing::PdfLayout doc(roll, fonts, rtl ? Qt::RightToLeft : Qt::LeftToRight);
  RollWriter w(doc, rtl);
  // Filled by position, in the order in which the struct declares its fields.
  ReceiptPdf receipt{order, account, language, cn, fonts, doc, w};
  receipt.company();
  receipt.billBlock();
  if (cn) receipt.creditNoteBox(rtl);
  receipt.customer();
  receipt.items();
  receipt.totals();
  receipt.grandTotal(rtl);
  receipt.qrFrame();
  w.gap(10);
  w.line(receipt.t("thankYou"), receipt.font(11, true), PdfAlign::center);
  return doc.toPdf(documentTitle(order) + QStringLiteral(" ") + store::text(order, "id"));
}

// Built from fixed English words, unlike documentTitle, so the name doesn't change with the
// language: an invoice with id 42 becomes Invoice_42.pdf. The same order gives the same name each
// time.
QString orderPdfFileName(const store::Record& order) {
  return (isCreditNote(order) ? QStringLiteral("Credit_Note") : QStringLiteral("Invoice")) +
         QLatin1Char('_') + core::fileNameSafe(store::text(order, "id")) + QStringLiteral(".pdf");
}

// Creates the documents folder if needed but writes no file. mkpath also succeeds when the folder
// exists, so a throw here means that it could not be made.
QString orderPdfPath(const store::Record& order) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) throw std::runtime_error("there is no documents folder");
  if (!QDir().mkpath(folder)) throw std::runtime_error(("cannot create " + folder).toStdString());
  return QDir(folder).absolutePath() + QLatin1Char('/') + orderPdfFileName(order);
}

// Keeps the digits 0 to 9 and drops spaces, plus signs and dashes. Exactly ten digits get 91 in
// front, so "555-010-1234" becomes 915550101234; other lengths stay as they are, and a text
// without digits gives an empty result.
QString chatPhone(const QString& phone) {
  QString digits;
  for (const QChar c : phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  if (digits.size() == 10) digits.prepend(QStringLiteral("91"));
  return digits;
}

// Composes the message line by line, with empty entries as blank lines. The sentences are fixed
// English, while the title comes translated from documentTitle. A credit note adds the original
// invoice and names its sum a credit.
QString chatMessage(const store::Record& order, const store::Record& account) {
  const bool cn = isCreditNote(order);
  const QString title = documentTitle(order);
  QStringList lines;
  const QString customer = store::isNullOrMissing(order, "customerName") ? QStringLiteral("Customer")
                                                                         : store::text(order, "customerName");
  lines << QStringLiteral("Hello ") + customer + QLatin1Char(',');
  lines << QString();
  lines << QStringLiteral("Here are your ") + title + QStringLiteral(" details from *") +
               store::text(account, "name") + QStringLiteral("*:");
  lines << QString();
  lines << title + QStringLiteral(" No: ") + store::text(order, "id");
  if (cn) lines << QStringLiteral("Original invoice: ") + store::text(order, "originalInvoiceId");
  lines << (cn ? QStringLiteral("Total Credit") : QStringLiteral("Total Amount")) + QStringLiteral(": *") +
               store::text(account, "currencySymbol") + core::fixed2(store::OrderView(order).finalTotal()) +
               QLatin1Char('*');
  lines << QString();
  lines << QStringLiteral("Thank you for visiting us!");
  return lines.join(QLatin1Char('\n'));
}

// Returns the configured base only if it is a strictly valid https address with a host. Otherwise
// the caller gets std::nullopt and has to do without a link.
std::optional<QString> chatBase() {
  const QString base = platform::Preferences::getString(QString::fromLatin1(kChatBaseKey),
                                                        QString::fromLatin1(kChatBaseDefault))
                           .trimmed();
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  return base;
}

// Joins base, digits and message as plain text, so the base has to end where the number can follow
// directly and must not carry a query of its own.
QUrl chatLink(const QString& base, const store::Record& order, const store::Record& account) {
  // As encodeURIComponent: letters, digits and -_.!~*'() stay.
  const QByteArray encoded = QUrl::toPercentEncoding(chatMessage(order, account), QByteArrayLiteral("!*'()"));
  const QString link = base + chatPhone(store::text(order, "customerPhone")) + QStringLiteral("?text=") +
                       QString::fromLatin1(encoded);
  // The text is already percent-encoded, so it is parsed as such; a space stays %20 and an
  // ampersand in a shop's name stays %26 instead of ending the text parameter.
  return QUrl::fromEncoded(link.toUtf8(), QUrl::StrictMode);
}

// Fills a translatable pattern, so a translation may reorder the parts. Symbol and sum are
// separate arguments placed side by side: with "$" and 10 the second line ends in "$10.00".
QString shareText(const store::Record& order, const store::Record& account) {
  return ui::translate(
      QStringLiteral("@arg0 #@arg1 from @arg2\n@arg3: @arg4@arg5"),
      {{"arg0", documentTitle(order)},
       {"arg1", store::text(order, "id")},
       {"arg2", store::text(account, "name")},
       {"arg3", isCreditNote(order) ? QStringLiteral("Total Credit") : QStringLiteral("Total")},
       {"arg4", store::text(account, "currencySymbol")},
       {"arg5", core::fixed2(store::OrderView(order).finalTotal())}});
}

QString shareSubject(const store::Record& order) {
  return documentTitle(order) + QStringLiteral(" #") + store::text(order, "id");
}

}  // namespace records
