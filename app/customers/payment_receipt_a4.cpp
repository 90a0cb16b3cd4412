/*
 * Reads a company, a customer and one ledger entry into ready texts, then draws them as a receipt.
 * PaymentReceiptA4::from settles the fallbacks for names, date and amount, so paymentReceiptA4Pdf
 * deals with strings alone and leaves out the optional ones that are empty. The arabic flag set
 * there decides labels, faces and the side of each column. The file name is made separately from
 * the entry, and it must split the reference the same way as from() for both to show one number.
 */
#include <app/customers/payment_receipt_a4.h>

#include <app/core/file_names.h>
#include <app/core/time_util.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui_base/theme.h>

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace customers {

using store::Record;

namespace {

// A value as trimmed text; missing reads empty, and so does "null" text.
QString valueOf(const Record& r, const char* key) { return store::text(r, key).trimmed(); }

// The order of the keys is their priority. Values are trimmed before the test, so one made of
// spaces counts as empty and the next key is tried.
QString firstOf(const Record& r, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (QString v = valueOf(r, k); !v.isEmpty()) return v;
  return {};
}

QString label(bool arabic, const char* english, const char* arabicText) {
  return arabic ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
}

// The methods the older writers stored, in Arabic; the ledger's own
// ("By Cash" and the rest) print as they are in both languages.
QString methodIn(bool arabic, const QString& method) {
  // The comparison is exact, capitals included. What is not listed passes through unchanged, and
  // so does the "-" that from() sets when an entry names no method.
  if (!arabic) return method;
  if (method == QLatin1String("Cash")) return QStringLiteral("نقدًا");
  if (method == QLatin1String("Card")) return QStringLiteral("بطاقة");
  if (method == QLatin1String("Transfer") || method == QLatin1String("UPI")) return QStringLiteral("تحويل");
  return method;
}

}  // namespace

// Fills a receipt without failing on absent fields: each text has a fallback or stays empty, and
// the drawing code copes with empty ones.
PaymentReceiptA4 PaymentReceiptA4::from(const std::optional<Record>& company, const Record& customer,
                                        const Record& entry, bool arabic) {
  PaymentReceiptA4 r;
  r.arabic = arabic;
  const Record account = company.value_or(Record::object());
  // The Arabic spellings are tried for an Arabic receipt only, then the plain name, then a general
  // word for a company. The customer below has no such last word; an empty name prints as "-".
  if (arabic) r.companyName = firstOf(account, {"arabicName", "nameAr"});
  if (r.companyName.isEmpty()) r.companyName = valueOf(account, "name");
  if (r.companyName.isEmpty()) r.companyName = label(arabic, "Company", "الشركة");
  r.companyAddress = valueOf(account, "address");
  r.companyPhone = valueOf(account, "phone");
  // The account stores its VAT number as taxNo; the other spellings are
  // older records'.
  r.companyVat = firstOf(account, {"taxNo", "vatNo", "vatNumber"});
  if (arabic) r.customerName = firstOf(customer, {"arabicName", "nameAr"});
  if (r.customerName.isEmpty()) r.customerName = valueOf(customer, "name");
  r.customerPhone = valueOf(customer, "phone");
  r.customerAddress = valueOf(customer, "address");
  const QString ref = valueOf(entry, "ref");
  // The entry keeps number and method in one text, split at the first bar: "REC-5|By Cash" gives
  // "REC-5" and "By Cash". Without a bar the whole text is the number and the method is "-". A
  // second bar would stay in the method.
  const qsizetype bar = ref.indexOf(QLatin1Char('|'));
  r.receiptNumber = (bar < 0 ? ref : ref.left(bar)).trimmed();
  r.method = bar < 0 ? QStringLiteral("-") : ref.mid(bar + 1).trimmed();
  const auto millis = store::parseNumber(valueOf(entry, "date").toStdString());
  // Milliseconds must be a whole number. A date that does not parse, or that has a fraction, is
  // replaced by the present moment.
  const bool whole = millis && *millis == static_cast<double>(static_cast<std::int64_t>(*millis));
  const std::int64_t ms = whole ? static_cast<std::int64_t>(*millis) : QDateTime::currentMSecsSinceEpoch();
  // The formatter takes microseconds, hence the factor of 1000.
  r.date = core::formatMicros(ms * 1000, QStringLiteral("dd/MM/yyyy hh:mm a"));
  r.receivedBy = valueOf(entry, "receivedBy");
  // A credit that does not parse counts as 0 and prints "0.00". QString::number ignores the
  // locale, so 1234.5 gives "1234.50" without grouping; the trim drops the space left in front
  // when there is no symbol.
  const double amount = store::parseNumber(valueOf(entry, "credit").toStdString()).value_or(0);
  r.amountText =
      (valueOf(account, "currencySymbol") + QLatin1Char(' ') + QString::number(amount, 'f', 2)).trimmed();
  return r;
}

// Cuts at the first bar as from() does, so the name carries the printed number without the method:
// "REC-5|By Cash" gives "Customer_Receipt_REC-5.pdf".
QString paymentReceiptFileName(const Record& entry) {
  const QString ref = valueOf(entry, "ref");
  const qsizetype bar = ref.indexOf(QLatin1Char('|'));
  return QStringLiteral("Customer_Receipt_") + core::fileNameSafe((bar < 0 ? ref : ref.left(bar)).trimmed()) +
         QStringLiteral(".pdf");
}

QByteArray paymentReceiptA4Pdf(const PaymentReceiptA4& r) {
  using printing::PdfAlign;
  const bool ar = r.arabic;
  // Both pairs are needed on an Arabic receipt, since its values in Latin letters and digits are
  // drawn in the sans face.
  const printing::PdfFontPair sans{printing::builtInFace(QStringLiteral("noto-sans")),
                                   printing::builtInFace(QStringLiteral("noto-sans-bold"))};
  const printing::PdfFontPair naskh{printing::builtInFace(QStringLiteral("noto-naskh-arabic")),
                                    printing::builtInFace(QStringLiteral("noto-naskh-arabic-bold"))};
  const printing::PdfFontPair main = ar ? naskh : sans;
  printing::PdfPageFormat format = printing::PdfPageFormat::a4();
  format.margins = QMarginsF(38, 38, 38, 38);
  printing::PdfLayout doc(format, main, ar ? Qt::RightToLeft : Qt::LeftToRight);
  auto L = [ar](const char* en, const char* arabic) { return label(ar, en, arabic); };

  doc.text(r.companyName, 22, true, PdfAlign::center);
  if (!r.companyAddress.isEmpty()) doc.text(r.companyAddress, 10, false, PdfAlign::center);
  if (!r.companyPhone.isEmpty())
    doc.text(L("Phone", "الهاتف") + QStringLiteral(": ") + QChar(0x2068) + r.companyPhone + QChar(0x2069), 10,
             false, PdfAlign::center);
  if (!r.companyVat.isEmpty())
    doc.text(L("VAT No.", "الرقم الضريبي") + QStringLiteral(": ") + r.companyVat, 10, false,
             PdfAlign::center);
  doc.gap(20);
  auto rule = [&doc](double thick) {
    // The thickness is copied into the painter because it is a parameter that ends with the call.
    // The line is centred in a band of 16, so one of 1.4 reaches 0.7 to either side of the middle.
    doc.block(16, [thick](QPainter& p, const QRectF& box) {
      p.fillRect(QRectF(box.left(), box.center().y() - thick / 2, box.width(), thick),
                 ui::Palette::documentInk);
    });
  };
  rule(1.4);
  doc.gap(12);
  doc.text(L("CUSTOMER PAYMENT RECEIPT", "سند قبض دفعة من العميل"), 17, true, PdfAlign::center);
  doc.gap(12);
  rule(1);
  doc.gap(12);

  // One row: the label in a 132 pt column at the start, the value after it.
  auto pair = [&](const QString& name, const QString& value, bool emphasize, QPainter& p, double x0, double y,
                  double width) {
    // Arabic labels are bold in all rows; the others are bold only when the row is emphasized.
    const QFont labelFont =
        ar ? naskh.font(emphasize ? 13 : 10, true) : sans.font(emphasize ? 13 : 10, emphasize);
    // A value of Latin letters and digits (an amount, a reference) in the
    // Latin face: its signs keep their own code in the file's text.
    const QFont valueFont =
        (printing::needsShaping(value) ? main : sans).font(emphasize ? 15 : 10, emphasize);
    // A row takes its height plus 14 of space: 30 for a plain one and 38 for an emphasized one.
    // The block heights below are reckoned from these figures, so they must change together.
    const double h = emphasize ? 24 : 16;
    // The two boxes share the width without overlapping. Of 500, the label takes 132 and the value
    // 368, and in Arabic the label's part lies at the right.
    const QRectF labelBox = ar ? QRectF(x0 + width - 132, y, 132, h) : QRectF(x0, y, 132, h);
    const QRectF valueBox = ar ? QRectF(x0, y, width - 132, h) : QRectF(x0 + 132, y, width - 132, h);
    const Qt::Alignment side = (ar ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    p.setPen(ui::Palette::documentInk);
    p.setFont(labelFont);
    p.drawText(labelBox, side, name);
    p.setFont(valueFont);
    // Each value is isolated in the direction of its first letter, so that a
    // date, a phone or a reference on an Arabic receipt reads as typed.
    p.drawText(valueBox, side, value.isEmpty() ? QStringLiteral("-") : QChar(0x2068) + value + QChar(0x2069));
    return h + 14;
  };
  struct Row {
    QString name, value;
    bool emphasize = false;
  };
  // These three rows are present even when their value is empty, which then shows as "-"; phone
  // and address get a row only when they hold something.
  std::vector<Row> rows = {{L("Receipt No.", "رقم السند"), r.receiptNumber},
                           {L("Date", "التاريخ"), r.date},
                           {L("Customer", "اسم العميل"), r.customerName}};
  if (!r.customerPhone.isEmpty()) rows.push_back({L("Customer Phone", "هاتف العميل"), r.customerPhone});
  if (!r.customerAddress.isEmpty()) rows.push_back({L("Address", "العنوان"), r.customerAddress});
  // None of these rows is emphasized, so 30 for each is exact: three rows need 90 and five need
  // 150.
  doc.block(30.0 * rows.size(), [&](QPainter& p, const QRectF& box) {
    double y = box.top();
    for (const Row& row : rows) y += pair(row.name, row.value, row.emphasize, p, box.left(), y, box.width());
  });
  doc.gap(12);
  std::vector<Row> boxed = {{L("Payment Method", "طريقة الدفع"), methodIn(ar, r.method)},
                            {L("Amount Received", "المبلغ المستلم"), r.amountText, true}};
  if (!r.receivedBy.isEmpty()) boxed.push_back({L("Received By", "استلم بواسطة"), r.receivedBy});
  // 28 is the inset of 14 above and below, and 8 is the extra height of the one emphasized row.
  // With three rows that makes 126: 14, then 30, 38 and 30, then 14 again. A second emphasized row
  // would need another 8.
  doc.block(28 + 30.0 * boxed.size() + 8, [&](QPainter& p, const QRectF& box) {
    QPainterPath frame;
    // Half a point inwards, so that the 1 pt line falls wholly inside the block.
    frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(QPen(ui::Palette::documentRule, 1));
    p.drawPath(frame);
    double y = box.top() + 14;
    for (const Row& row : boxed)
      y += pair(row.name, row.value, row.emphasize, p, box.left() + 14, y, box.width() - 28);
  });
  // The signatures stand at the foot of the page.
  const double used = doc.contentBottom();
  // 60 is kept above the bottom margin for the signatures, the gap and the thanks. On a page 842
  // high the foot is at 744, so content ending at 500 gets a gap of 244. Content already past the
  // foot gets none, and the signatures follow it directly.
  const double foot = format.size.height() - format.margins.bottom() - 60;
  if (foot > used) doc.gap(foot - used);
  const QString blank = QStringLiteral(": ___________________");
  doc.row(L("Authorized Signature", "توقيع المستلم") + blank, L("Customer Signature", "توقيع العميل") + blank,
          9, false, 9, false);
  doc.gap(25);
  doc.text(L("Thank you for your payment.", "شكرًا لتسديد الدفعة."), 10, false, PdfAlign::center);
  return doc.toPdf(r.receiptNumber);
}

}  // namespace customers
