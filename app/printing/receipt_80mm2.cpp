#include <app/printing/receipt_80mm2.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/receipt_logo.h>
#include <app/printing/receipt_ticket.h>
#include <app/store/order_view.h>
#include <app/zatca/zatca_qr_service.h>

#include <QHash>
#include <QRegularExpression>

namespace printing {

namespace {

constexpr int kPaper = 80;

const TextStyles kHeading{true, Align::center, true, false};
const TextStyles kTitle{true, Align::left, false, false};
const TextStyles kPlainLine{false, Align::center, false, false};
const TextStyles kThankYou{true, Align::center, false, false};
const TextStyles kRule{false, Align::center, false, false};
const TextStyles kBoldColumns{true, Align::left, false, false};
const TextStyles kPlainColumns{false, Align::left, false, false};

QString lineNote(const store::Record& line) {
  const QString note = Receipt80mm2::s(line, "note");
  return note.isEmpty() ? Receipt80mm2::s(line, "itemNote") : note;
}

QString methodLabel(const QString& method) {
  static const QHash<QString, QString> labels{
      {QStringLiteral("cash"), QStringLiteral("Cash / نقد")},
      {QStringLiteral("card"), QStringLiteral("Card / بطاقة")},
      {QStringLiteral("mada"), QStringLiteral("mada / مدى")},
      {QStringLiteral("split"), QStringLiteral("Split / مختلط")},
      {QStringLiteral("credit"), QStringLiteral("Credit / آجل")},
      {QStringLiteral("upi"), QStringLiteral("Transfer / تحويل")},
      {QStringLiteral("transfer"), QStringLiteral("Transfer / تحويل")},
  };
  return labels.value(method.toLower(), method);
}

}  // namespace

bool Receipt80mm2::selected(const store::Record& account) {
  return store::text(account, "invoicePrinterType").trimmed().toLower() == QLatin1String("receipt_2");
}

QString Receipt80mm2::s(const store::Record& record, const char* key) {
  return store::text(record, key).trimmed();
}

double Receipt80mm2::n(const store::Record& record, const char* key) { return store::num(record, key); }

QString Receipt80mm2::money(const store::Record& record, const char* key) {
  return core::fixed2(n(record, key));
}

void Receipt80mm2::render(const store::Record& order, const store::Record& account, const Sink& sink,
                          const NativeQr& nativeQr) {
  auto line = [&](const QString& text, const TextStyles& style = kPlainLine) {
    if (text.trimmed().isEmpty()) return;
    sink(ReceiptTicket::textBytes(text, kPaper, style, style.doubleHeight ? 38.0 : 28.0));
  };
  auto cols = [&](const QStringList& texts, const std::vector<int>& weights,
                  const TextStyles& style = kPlainColumns) {
    sink(ReceiptTicket::columnsBytes(texts, weights, kPaper, style, 26.0));
  };
  auto field = [&](const QString& english, const QString& arabic, const QString& value, bool strong = false) {
    if (value.isEmpty()) return;
    cols({english, value, arabic}, {28, 44, 28}, strong ? kBoldColumns : kPlainColumns);
  };
  auto rule = [&] { sink(ReceiptTicket::textBytes(QString(40, QLatin1Char('_')), kPaper, kRule)); };

  const bool creditNote = s(order, "documentType") == QLatin1String("creditNote");

  // Seller.
  if (const auto logo = ReceiptLogo::load(s(account, "logo"), kPaper))
    sink(ReceiptTicket::rasterBytes(*logo));
  line(s(account, "name"), kHeading);
  line(s(account, "arabicName"), kHeading);
  line(s(account, "address"));
  field(QStringLiteral("CR No."), QStringLiteral("السجل التجاري"), s(account, "crNo"));
  field(QStringLiteral("VAT No."), QStringLiteral("الرقم الضريبي"), s(account, "taxNo"));
  field(QStringLiteral("Phone"), QStringLiteral("الهاتف"), s(account, "phone"));
  line(s(account, "email"));
  rule();

  // Title.
  const bool taxInvoice = n(order, "taxTotal") > 0 || !s(account, "taxNo").isEmpty();
  line(creditNote   ? QStringLiteral("CREDIT NOTE")
       : taxInvoice ? QStringLiteral("SIMPLIFIED TAX INVOICE")
                    : QStringLiteral("INVOICE"),
       kTitle);
  line(creditNote   ? QStringLiteral("إشعار دائن")
       : taxInvoice ? QStringLiteral("فاتورة ضريبية مبسطة")
                    : QStringLiteral("فاتورة"),
       kHeading);

  // Document.
  field(QStringLiteral("Invoice No."), QStringLiteral("رقم الفاتورة"), s(order, "id"), true);
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
  if (const QString ts = s(order, "timestamp"); whole.match(ts).hasMatch())
    field(QStringLiteral("Date / Time"), QStringLiteral("التاريخ والوقت"),
          core::formatMicros(ts.toLongLong(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  if (creditNote) {
    field(QStringLiteral("Original invoice"), QStringLiteral("الفاتورة الأصلية"),
          s(order, "originalInvoiceId"));
    field(QStringLiteral("Reason"), QStringLiteral("السبب"), s(order, "creditNoteReason"));
  }

  // People.
  field(QStringLiteral("Cashier"), QStringLiteral("الكاشير"), s(order, "waiter"));
  field(QStringLiteral("Customer"), QStringLiteral("العميل"), s(order, "customerName"));
  line(s(order, "customerArabicName"));
  field(QStringLiteral("Phone"), QStringLiteral("الهاتف"), s(order, "customerPhone"));
  line(s(order, "customerAddress"));
  field(QStringLiteral("Customer VAT"), QStringLiteral("ضريبة العميل"), s(order, "customerVatNo"));
  field(QStringLiteral("Customer CR"), QStringLiteral("سجل العميل"), s(order, "customerCrNo"));
  rule();

  // Items.
  const std::vector<int> itemWeights{40, 14, 23, 23};
  cols({QStringLiteral("Item / الصنف"), QStringLiteral("Qty\nالكمية"), QStringLiteral("Price\nالسعر"),
        QStringLiteral("Amount\nالمبلغ")},
       itemWeights, kBoldColumns);
  line(QStringLiteral("Amounts before VAT / المبالغ قبل الضريبة"));
  const QString orderType = s(order, "orderType").toLower();
  const char* discountKey = orderType == QLatin1String("delivery")   ? "deliveryDiscount"
                            : orderType == QLatin1String("takeaway") ? "takeawayDiscount"
                                                                     : "dineInDiscount";
  const store::OrderView view(order);
  for (const store::OrderLineView sold : view.lines()) {
    const store::Record& item = sold.record();
    const QString name = s(item, "name");
    cols({name, s(item, "quantity"), core::fixed2(sold.unitNet()), core::fixed2(sold.netAmount())},
         itemWeights);
    QString second = s(item, "secondName");
    if (second.isEmpty()) second = s(item, "arabicName");
    if (!second.isEmpty() && second != name) line(second);
    if (n(item, discountKey) > 0)
      field(QStringLiteral("Discount"), QStringLiteral("الخصم"), s(item, discountKey) + QLatin1Char('%'));
    line(ReceiptTicket::hideItemTaxNote(s(item, "description")));
    line(lineNote(item));
  }

  // Totals.
  rule();
  field(QStringLiteral("Net subtotal"), QStringLiteral("الصافي قبل الضريبة"),
        core::fixed2(view.taxableTotal()));
  field(QStringLiteral("VAT / Tax"), QStringLiteral("الضريبة"), core::fixed2(view.taxTotal()));
  if (const double v = view.serviceCharge(); v != 0)
    field(QStringLiteral("Service charge"), QStringLiteral("رسوم الخدمة"), core::fixed2(v));
  if (const double v = view.writeOffAmount(); v != 0)
    field(QStringLiteral("Write-off"), QStringLiteral("الشطب"), core::fixed2(-v));
  if (const double v = view.roundOff(); v != 0)
    field(QStringLiteral("Rounding"), QStringLiteral("التقريب"), core::fixed2(v));
  rule();
  line(creditNote ? QStringLiteral("TOTAL CREDIT / إجمالي الدائن") : QStringLiteral("GRAND TOTAL / الإجمالي"),
       kHeading);
  line(core::fixed2(view.finalTotal()) + QLatin1Char(' ') + s(account, "currencySymbol"), kHeading);
  rule();

  // Payment.
  if (!creditNote) {
    field(QStringLiteral("Payment"), QStringLiteral("الدفع"), methodLabel(s(order, "paymentMethod")));
    field(QStringLiteral("Status"), QStringLiteral("الحالة"), s(order, "paymentStatus"));
    // This design's own Arabic word for cash.
    struct Part {
      double store::OrderPayment::*amount;
      const char* english;
      const char* arabic;
    };
    const store::OrderPayment payment = view.payment();
    for (const Part& part : {Part{&store::OrderPayment::cash, "Cash", "نقد"},
                             {&store::OrderPayment::card, "Card", "بطاقة"},
                             {&store::OrderPayment::upi, "Transfer", "تحويل"},
                             {&store::OrderPayment::credit, "Credit", "آجل"}})
      if (const double v = payment.*part.amount; v != 0)
        field(QString::fromUtf8(part.english), QString::fromUtf8(part.arabic), core::fixed2(v));
    if (!s(order, "changeAmount").isEmpty())
      field(QStringLiteral("Change"), QStringLiteral("الباقي"), money(order, "changeAmount"));
  }
  line(s(order, "billNote"));

  // The tax QR code.
  const QString qr = zatca::ZatcaQrService::generatePrintable(account, order);
  if (!qr.isEmpty()) {
    rule();
    line(QStringLiteral("Scan invoice / امسح الفاتورة"));
    if (nativeQr)
      nativeQr(qr);
    else
      sink(ReceiptTicket::rasterBytes(ReceiptTicket::qrBitmap(qr, kPaper, true)));
  }

  rule();
  line(QStringLiteral("Thank you for shopping!"), kThankYou);
  line(QStringLiteral("شكراً لتسوقكم معنا"), kThankYou);
  line(s(account, "termsConditions"));
  line(QStringLiteral("Powered by OrbayRetail"));
}

}  // namespace printing
