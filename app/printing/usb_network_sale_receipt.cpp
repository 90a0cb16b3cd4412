// The sale receipt on the USB or network printer: the job, the standard
// layout section by section, and the rules of the cash drawer.
#include <app/core/calculations.h>
#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/printing/amount_words.h>
#include <app/printing/print_localizations.h>
#include <app/printing/receipt_80mm2.h>
#include <app/printing/receipt_logo.h>
#include <app/printing/receipt_parts.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/store/order_view.h>
#include <app/zatca/zatca_qr_service.h>

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace printing {

namespace {

using L10n = PrintLocalizations;

const TextStyles kPlain{};
const TextStyles kBold{true, Align::left, false, false};
const TextStyles kCentred{false, Align::center, false, false};
const TextStyles kBoldCentred{true, Align::center, false, false};
const TextStyles kReceiptHeading{true, Align::center, true, false};
const TextStyles kRight{false, Align::right, false, false};
const TextStyles kTotal{false, Align::left, true, false};

// Fixed words of this layout, by the lower-cased language code; any other
// code takes the last column.
QString fixedLabel(const char* const (&row)[6], const QString& language) {
  static const QStringList order{QStringLiteral("ar"), QStringLiteral("ur"), QStringLiteral("fr"),
                                 QStringLiteral("bn"), QStringLiteral("tr")};
  const qsizetype i = order.indexOf(language.toLower());
  return QString::fromUtf8(row[i < 0 ? 5 : i]);
}
constexpr const char* kUserLabel[6] = {"المستخدم", "صارف", "Utilisateur", "ব্যবহারকারী", "Kullanıcı", "User"};
constexpr const char* kSimplifiedTitle[6] = {"فاتورة ضريبية مبسطة",
                                             "سادہ ٹیکس انوائس",
                                             "FACTURE FISCALE SIMPLIFIÉE",
                                             "সরলীকৃত কর চালান",
                                             "BASİTLEŞTİRİLMİŞ VERGİ FATURASI",
                                             "SIMPLIFIED TAX INVOICE"};

QString receiptTextOf(const store::Record& r, const char* key) { return store::text(r, key); }
QString trimmedOf(const store::Record& r, const char* key) { return store::text(r, key).trimmed(); }

bool isCreditNote(const store::Record& order) {
  return receiptTextOf(order, "documentType") == QLatin1String("creditNote");
}

bool readsTrue(const store::Record* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string())
    return store::toQString(v->get<std::string>()).trimmed().toLower() == QLatin1String("true");
  return false;
}

const char* const kMethodKeys[] = {"paymentMethod", "payment_method", "paymentMode",       "payment_mode",
                                   "paymentType",   "payment_type",   "paymentMethodText", "paymentModeText"};

QString firstMethod(const store::Record& order) {
  for (const char* key : kMethodKeys)
    if (const QString v = trimmedOf(order, key); !v.isEmpty()) return v;
  return {};
}

bool isCashName(const QString& lower) {
  return lower == QLatin1String("cash") || lower == QStringLiteral("نقد") ||
         lower == QStringLiteral("نقدا") || lower == QStringLiteral("نقداً");
}

bool namesCashAndCard(const QString& lower) {
  for (const char* pair : {"cash+card", "card+cash", "cash/card", "card/cash"})
    if (lower.contains(QLatin1String(pair))) return true;
  return false;
}

// A number, or a text that reads as one once "," is removed.
std::optional<double> numericOf(const store::Record& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    QString t = store::toQString(v.get<std::string>());
    t.remove(QLatin1Char(','));
    return store::parseNumber(t.trimmed().toStdString());
  }
  return std::nullopt;
}

// yes, no, or no answer.
std::optional<bool> inspectCash(const store::Record& v) {
  if (v.is_array()) {
    bool sawNo = false;
    for (const store::Record& e : v) {
      const std::optional<bool> a = inspectCash(e);
      if (a == true) return true;
      if (a == false) sawNo = true;
    }
    return sawNo ? std::optional<bool>(false) : std::nullopt;
  }
  if (!v.is_object()) return std::nullopt;
  for (const char* key :
       {"cashAmount", "cash_amount", "cashPaid", "cash_paid", "cashPayment", "cashPaymentAmount",
        "cashTendered", "splitCash", "splitCashAmount", "paidCash", "amountCash"}) {
    const store::Record* f = store::find(v, key);
    if (!f) continue;
    if (const std::optional<double> n = numericOf(*f)) return *n > 0;
  }
  for (const char* key : {"cash", "Cash"}) {
    const store::Record* f = store::find(v, key);
    if (!f) continue;
    if (const std::optional<double> n = numericOf(*f)) return *n > 0;
    if (const std::optional<bool> a = inspectCash(*f)) return a;
  }
  for (const char* key : {"method", "paymentMethod", "paymentType", "type", "mode"}) {
    const store::Record* f = store::find(v, key);
    if (!f) continue;
    if (isCashName(store::toQString(store::textOf(*f)).trimmed().toLower())) {
      for (const char* amountKey : {"amount", "paid", "value", "total"}) {
        const store::Record* a = store::find(v, amountKey);
        if (!a) continue;
        const std::optional<double> n = numericOf(*a);
        return !(n && *n <= 0);
      }
      return true;
    }
    break;
  }
  for (const char* key : {"splitPayment", "splitPayments", "splitPaymentDetails", "paymentDetails",
                          "paymentBreakdown", "payments", "splitDetails", "paymentSplit"}) {
    const store::Record* f = store::find(v, key);
    if (!f) continue;
    if (const std::optional<bool> a = inspectCash(*f)) return a;
  }
  return std::nullopt;
}

const char* const kAddressKeys[] = {"customerAddress", "customer_address", "customerFullAddress",
                                    "deliveryAddress", "delivery_address", "deliveryLocation",
                                    "localAddress",    "shippingAddress",  "address",
                                    "addressLine",     "addressLine1",     "customerLocation"};
const char* const kNestedAddressKeys[] = {"customer", "customerInfo", "customerDetails",
                                          "delivery", "deliveryInfo", "deliveryDetails"};

QString addressExtract(const store::Record& v) {
  if (v.is_string()) {
    const QString t = store::toQString(v.get<std::string>()).trimmed();
    return t.isEmpty() || t.toLower() == QLatin1String("null") ? QString() : t;
  }
  if (!v.is_object()) return {};
  for (const char* key : kAddressKeys)
    if (const store::Record* f = store::find(v, key))
      if (QString a = addressExtract(*f); !a.isEmpty()) return a;
  QStringList parts;
  for (const char* key : {"street", "area", "district", "city"})
    if (const QString p = store::text(v, key).trimmed(); !p.isEmpty()) parts << p;
  return parts.join(QStringLiteral(", "));
}

// One receipt being laid out: the ticket, the language and the paper.
class Layout {
 public:
  Layout(ReceiptTicket& t, QString language) : t_(t), l_(std::move(language)), rtl_(L10n::isRtl(l_)) {}

  bool rtl() const { return rtl_; }
  const QString& language() const { return l_; }
  int cpl() const { return t_.charsPerLine(); }
  int paper() const { return t_.paperWidth(); }
  const TextStyles& side() const { return rtl_ ? kRight : kPlain; }
  QString text(const char* key) const { return L10n::text(QString::fromLatin1(key), l_); }
  QString label(const char* key, const QString& value) const {
    return L10n::label(QString::fromLatin1(key), value, l_);
  }

  void line(const QString& text, const TextStyles& style, std::optional<int> maxChars = std::nullopt) {
    t_.localizedText(text, l_, paper(), style, 0, maxChars);
  }
  // A label and a document number. The number is never split: when the
  // pair is longer than a line the label stands on a line of its own, and a
  // number longer than a line is painted in type that fits the paper.
  void numberLine(const QString& caption, const QString& number, const TextStyles& style) {
    const QString whole = caption + number;
    if (!ReceiptTicket::needsTextBitmap(whole, l_)) {
      if (whole.size() <= cpl()) {
        line(whole, style);
        return;
      }
      if (number.size() <= cpl()) {
        line(caption.trimmed(), style);
        line(number, style);
        return;
      }
    }
    t_.rawBytes(ReceiptTicket::rasterPreamble());
    t_.rawBytes(ReceiptTicket::numberLineBytes(caption, number, paper(), style));
  }
  void pair(const QString& first, const QString& second, const TextStyles& style = kPlain) {
    if (rtl_)
      t_.arabicColumns({first, second}, {6, 4}, paper(), style);
    else
      line(UsbNetworkPrinterService::_leftRight(first, second, cpl()), style);
  }
  void total(const QString& label, const QString& value, const TextStyles& style = kPlain) {
    if (rtl_)
      t_.arabicColumns({value, label}, {3, 7}, paper(), style);
    else
      pair(label, value, style);
  }

 private:
  ReceiptTicket& t_;
  QString l_;
  bool rtl_;
};

void addItems(ReceiptTicket& t, Layout& out, const store::Record& order) {
  static const QRegularExpression arabicScript(QStringLiteral(
      "[\\x{0600}-\\x{06FF}\\x{0750}-\\x{077F}\\x{08A0}-\\x{08FF}\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}]"));
  int serial = 0;
  for (const store::OrderLineView line : store::OrderView(order).lines()) {
    const store::Record& item = line.record();
    ++serial;
    const QString qty = core::Calculations::compressDoubleToString(line.quantity());
    const QString price = core::fixed2(line.unitNet());
    const QString amount = core::fixed2(line.netAmount());
    const QString name = receiptTextOf(item, "name");
    const QString sn = QString::number(serial);
    if (out.rtl()) {
      t.arabicColumns({amount, price, qty, name, sn}, {23, 23, 12, 35, 7}, out.paper(), kBold);
    } else if (!arabicScript.match(name).hasMatch()) {
      const int piece = out.cpl() > 32 ? 16 : 9;
      const QList<uint> points = name.toUcs4();
      for (qsizetype at = 0; at == 0 || at < points.size(); at += piece) {
        const QList<uint> run = points.mid(at, piece);
        const QString part =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size());
        const QString row = at == 0
                                ? UsbNetworkPrinterService::_itemRow(sn, part, qty, price, amount, out.cpl())
                                : UsbNetworkPrinterService::_itemRow({}, part, {}, {}, {}, out.cpl());
        out.line(row, kBold);
        if (points.isEmpty()) break;
      }
    } else {
      t.englishMixedItemRow(amount, name, out.paper(), price, qty, sn);
    }
    if (const QString note = receipt_parts::lineNote(item); !note.isEmpty())
      out.line(QStringLiteral("   ") + note, out.side(), out.cpl());
    const QString description = ReceiptTicket::hideItemTaxNote(
        L10n::receiptDescription(receiptTextOf(item, "description"), out.language()));
    if (!description.isEmpty()) out.line(QStringLiteral("   ") + description, kPlain, out.cpl());
  }
}

}  // namespace

QString UsbNetworkPrinterService::_fit(const QString& text, int width, bool right) {
  const QList<uint> points = text.toUcs4();
  const QList<uint> cut = points.mid(0, std::max(0, width));
  QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size());
  const int pad = std::max(0, width - int(cut.size()));
  return right ? QString(pad, QLatin1Char(' ')) + s : s + QString(pad, QLatin1Char(' '));
}

QString UsbNetworkPrinterService::_leftRight(const QString& left, const QString& right, int width) {
  const int l = int(left.toUcs4().size()), r = int(right.toUcs4().size());
  if (width < l + r + 1)
    return left + QLatin1Char('\n') + QString(std::max(0, width - r), QLatin1Char(' ')) + right;
  return left + QString(width - l - r, QLatin1Char(' ')) + right;
}

QString UsbNetworkPrinterService::_itemRow(const QString& serial, const QString& item,
                                           const QString& quantity, const QString& price,
                                           const QString& amount, int charsPerLine) {
  const bool narrow = charsPerLine <= 32;
  return QStringList{_fit(serial, narrow ? 2 : 3), _fit(item, narrow ? 9 : 16),
                     _fit(quantity, narrow ? 3 : 5, true), _fit(price, narrow ? 6 : 7, true),
                     _fit(amount, narrow ? 6 : 7, true)}
      .join(QLatin1Char(' '));
}

QString UsbNetworkPrinterService::_receiptPaymentMethod(const store::Record& order, const QString& language) {
  const bool arabic = language == QLatin1String("ar");
  const QString method = firstMethod(order);
  if (method.isEmpty()) return arabic ? QStringLiteral("غير محدد") : QStringLiteral("Not specified");
  const QString lower = method.toLower();
  if (lower == QLatin1String("cash")) return arabic ? QStringLiteral("نقداً") : QStringLiteral("Cash");
  if (lower == QLatin1String("card") || lower == QLatin1String("credit card") ||
      lower == QLatin1String("debit card"))
    return arabic ? QStringLiteral("بطاقة") : QStringLiteral("Card");
  if (lower == QLatin1String("split") || lower == QLatin1String("mixed"))
    return arabic ? QStringLiteral("دفع مقسم") : QStringLiteral("Split");
  if (lower == QLatin1String("transfer") || lower == QLatin1String("upi"))
    return arabic ? QStringLiteral("تحويل") : QStringLiteral("Transfer");
  return method;
}

QString UsbNetworkPrinterService::_customerAddressFromOrder(const store::Record& order) {
  for (const char* key : kAddressKeys)
    if (const store::Record* f = store::find(order, key))
      if (QString a = addressExtract(*f); !a.isEmpty()) return a;
  for (const char* key : kNestedAddressKeys)
    if (const store::Record* f = store::find(order, key))
      if (QString a = addressExtract(*f); !a.isEmpty()) return a;
  return {};
}

bool UsbNetworkPrinterService::_splitIncludesCash(const store::Record& order, const QString& paymentMethod) {
  if (const std::optional<bool> answer = inspectCash(order)) return *answer;
  QString plain = paymentMethod.toLower();
  plain.remove(QRegularExpression(QStringLiteral("\\s")));
  return plain == QLatin1String("split") || plain == QLatin1String("mixed") ||
         plain == QLatin1String("splitpayment") || namesCashAndCard(plain);
}

bool UsbNetworkPrinterService::_cashDrawerAllowed(const store::Record& order) {
  if (isCreditNote(order)) return false;
  for (const char* key : {"isReprint", "reprint", "isDuplicate", "duplicateReceipt"})
    if (readsTrue(store::find(order, key))) return false;
  const QString printType = (store::find(order, "printType") ? receiptTextOf(order, "printType")
                                                             : receiptTextOf(order, "receiptType"))
                                .trimmed()
                                .toLower();
  if (printType.contains(QLatin1String("reprint")) || printType.contains(QLatin1String("duplicate")))
    return false;
  const QString method = firstMethod(order).toLower();
  bool cash = isCashName(method);
  if (!cash && (method == QLatin1String("split") || method == QLatin1String("mixed") ||
                method == QLatin1String("split payment") || namesCashAndCard(method)))
    cash = _splitIncludesCash(order, method);
  if (!cash) return false;
  const QString status = (store::find(order, "paymentStatus") ? receiptTextOf(order, "paymentStatus")
                                                              : receiptTextOf(order, "payment_status"))
                             .trimmed()
                             .toLower();
  return status == QLatin1String("paid") || status == QLatin1String("completed") ||
         status == QLatin1String("complete");
}

namespace {

// The parts of the sale receipt for USB and network printers, top to bottom.
struct SaleReceiptLayout : UsbNetworkPrinterService {
  static void header(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                     const store::Record& order, const store::Record& account);
  static void document(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                       const store::Record& order, const store::Record&);
  static void customer(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                       const store::Record& order, const store::Record&);
  static void items(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                    const store::Record& order, const store::Record&);
  static void totals(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                     const store::Record& order, const store::Record& account);
  static void payment(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                      const store::Record& order, const store::Record& account);
  static void taxQr(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                    const store::Record& order, const store::Record& account);
};

}  // namespace

void SaleReceiptLayout::header(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                               const store::Record& order, const store::Record& account) {
  const QString& l = out.language();
  const bool cn = isCreditNote(order);
  const int paper = config.paperWidth;
  // Header.
  if (const auto logo = ReceiptLogo::load(receiptTextOf(account, "logo"), paper)) {
    t.rawBytes(QByteArray("\x1b\x61\x00", 3));
    t.receiptRaster(*logo);
  }
  const QString title = cn                                  ? out.text("creditNote")
                        : store::num(order, "taxTotal") > 0 ? fixedLabel(kSimplifiedTitle, l)
                                                            : out.text("invoice");
  out.line(QStringLiteral("[ ") + title + QStringLiteral(" ]"), kBoldCentred);
  out.line(store::find(account, "name") && !store::find(account, "name")->is_null()
               ? receiptTextOf(account, "name")
               : QStringLiteral("Restaurant"),
           kReceiptHeading);
  QStringList taxParts;
  if (const QString taxNo = trimmedOf(account, "taxNo"); !taxNo.isEmpty()) {
    const QString taxName = trimmedOf(account, "taxName");
    taxParts << (taxName.isEmpty() ? QStringLiteral("VAT") : taxName) + QStringLiteral(": ") + taxNo;
  }
  if (const QString fssai = trimmedOf(account, "foodLicenseNo"); !fssai.isEmpty())
    taxParts << QStringLiteral("FSSAI: ") + fssai;
  if (!taxParts.isEmpty()) out.line(taxParts.join(QStringLiteral(", ")), kCentred);
  out.line(receiptTextOf(account, "address"), kCentred);
  out.line(receiptTextOf(account, "phone") + QStringLiteral(", ") + receiptTextOf(account, "email"),
           kCentred);
  t.separator();
}

void SaleReceiptLayout::document(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                                 const store::Record& order, const store::Record&) {
  const QString& l = out.language();
  const bool cn = isCreditNote(order);
  const int paper = config.paperWidth;
  // The document.
  const QString bill = receipt_parts::displayBillNumber(store::find(order, "id"));
  if (l != QLatin1String("ar") || cn) {
    if (cn)
      out.numberLine(out.text("creditNoteNo") + QStringLiteral(": "), receiptTextOf(order, "id"),
                     kReceiptHeading);
    else
      out.numberLine(QStringLiteral("Bill No : "), bill, kReceiptHeading);
  } else {
    t.rawBytes(ReceiptTicket::rasterPreamble());
    t.rawBytes(ReceiptTicket::centeredArabicBillBytes(bill, paper));
  }
  const std::int64_t micros = receipt_parts::orderMicros(order).value_or(core::nowMicros());
  const QString status = cn ? out.text("invoiceCancelled")
                            : out.label("status", L10n::value(store::find(order, "paymentStatus")
                                                                  ? receiptTextOf(order, "paymentStatus")
                                                                  : QStringLiteral("Unpaid"),
                                                              l));
  out.pair(out.label("date", core::formatMicros(micros, QStringLiteral("dd/MM/yyyy hh:mm a"), l)), status);
  if (!cn)
    out.line((l == QLatin1String("ar") ? QStringLiteral("طريقة الدفع") : QStringLiteral("Payment Method")) +
                 QStringLiteral(": ") + _receiptPaymentMethod(order, l),
             kBold);
  if (cn) {
    const QString original = receiptTextOf(order, "originalInvoiceId");
    out.line(out.label("originalInvoice", original.isEmpty() ? QStringLiteral("-") : original), kBold);
    out.line(
        out.label("reason", store::find(order, "creditNoteReason") ? receiptTextOf(order, "creditNoteReason")
                                                                   : out.text("cancellationReason")),
        kPlain);
  }
  if (const QString waiter = trimmedOf(order, "waiter"); !waiter.isEmpty())
    out.line(fixedLabel(kUserLabel, l) + QStringLiteral(": ") + waiter, kRight);
  t.separator();
}

void SaleReceiptLayout::customer(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                                 const store::Record& order, const store::Record&) {
  const QString& l = out.language();
  // The customer.
  out.line(out.text("customerInfo") + QLatin1Char(':'), kBold);
  if (const QString name = trimmedOf(order, "customerName"); !name.isEmpty())
    out.line(out.label("name", receiptTextOf(order, "customerName")), kPlain);
  if (const QString phone = trimmedOf(order, "customerPhone"); !phone.isEmpty())
    out.line(out.label("contact", receiptTextOf(order, "customerPhone")), kPlain);
  if (const QString address = _customerAddressFromOrder(order); !address.isEmpty())
    out.line(address, out.side(), out.cpl());
  else
    qDebug().noquote() << "Receipt: no customer address stored in the order; address line omitted.";
  if (const QString table = trimmedOf(order, "tableName"); !table.isEmpty())
    out.line(out.label("tableNo", receiptTextOf(order, "tableName")), kBold);
  if (const QString note = trimmedOf(order, "billNote"); !note.isEmpty()) {
    out.line(l == QLatin1String("ar") ? QStringLiteral("ملاحظة الفاتورة:") : QStringLiteral("Bill Note:"),
             kBold);
    out.line(note, out.side(), out.cpl());
  }
  t.separator();
}

void SaleReceiptLayout::items(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                              const store::Record& order, const store::Record&) {
  const int paper = config.paperWidth;
  // The items.
  if (out.rtl())
    t.arabicColumns(
        {out.text("amount"), out.text("price"), out.text("qty"), out.text("item"), out.text("sn")},
        {23, 23, 12, 35, 7}, paper, kBold);
  else
    out.line(_itemRow(out.text("sn"), out.text("item"), out.text("qty"), out.text("price"),
                      out.text("amount"), out.cpl()),
             kBold);
  t.separator();
  addItems(t, out, order);
  t.separator();
}

void SaleReceiptLayout::totals(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                               const store::Record& order, const store::Record& account) {
  const QString& l = out.language();
  const bool cn = isCreditNote(order);
  // The totals.
  const store::OrderView view(order);
  const double tax = view.taxTotal();
  out.total(out.text(tax > 0 ? "taxableAmount" : "subTotalAmount"), core::fixed2(view.taxableTotal()));
  if (tax > 0) {
    QString taxName = trimmedOf(account, "taxName");
    if (taxName.isEmpty()) taxName = QStringLiteral("TAX");
    if (taxName.toUpper() == QLatin1String("GST")) {
      out.total(out.text("cgstAmount"), core::fixed2(tax / 2));
      out.total(out.text("sgstAmount"), core::fixed2(tax / 2));
    } else {
      out.total(receipt_parts::taxLineLabel(account, order, l), core::fixed2(tax));
    }
  }
  if (view.serviceCharge() > 0) out.total(out.text("serviceCharge"), core::fixed2(view.serviceCharge()));
  if (view.writeOffAmount() > 0)
    out.total(out.text("writeOff"), QLatin1Char('-') + core::fixed2(view.writeOffAmount()));
  if (view.roundOff() != 0) out.total(out.text("roundOff"), core::fixed2(view.roundOff()));
  t.separator();
  out.total(out.text(cn ? "totalCredit" : "grandTotal"), core::fixed2(view.finalTotal()), kTotal);
}

void SaleReceiptLayout::payment(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig&,
                                const store::Record& order, const store::Record& account) {
  const QString& l = out.language();
  const bool cn = isCreditNote(order);
  // The payment.
  const store::OrderView view(order);
  if (!cn) {
    const store::OrderPayment payment = view.payment();
    const auto& parts = receipt_parts::kPaymentParts;
    int paidParts = 0;
    for (const receipt_parts::PaymentPart& p : parts)
      if (payment.*p.amount > 0.0001) ++paidParts;
    const QString method = payment.method.trimmed().toLower();
    if (paidParts >= 2 || method == QLatin1String("split") || method == QLatin1String("mixed")) {
      out.line(
          l == QLatin1String("ar") ? QStringLiteral("تفاصيل الدفع") : QStringLiteral("Payment Breakdown"),
          kBold);
      for (const receipt_parts::PaymentPart& p : parts)
        if (payment.*p.amount > 0.0001)
          out.total(QString::fromUtf8(l == QLatin1String("ar") ? p.arabic : p.english),
                    core::fixed2(payment.*p.amount));
    }
  }
  out.line(QLatin1Char('(') +
               CurrencyToWordsHelper::convertAmountToWords(receiptTextOf(account, "currencySymbol"),
                                                           view.finalTotal(), l) +
               QLatin1Char(')'),
           kRight, out.cpl());
  t.separator();
}

void SaleReceiptLayout::taxQr(ReceiptTicket& t, Layout& out, const UsbNetworkPrinterConfig& config,
                              const store::Record& order, const store::Record& account) {
  const int paper = config.paperWidth;
  // The tax QR code.
  const std::optional<QString> taxQr = zatca::ZatcaQrService::generate(account, order);
  const QString printable = zatca::ZatcaQrService::generatePrintable(account, order);
  if (!printable.isEmpty()) {
    static const QStringList reported{QStringLiteral("sandbox_reported"),
                                      QStringLiteral("simulation_reported"), QStringLiteral("reported"),
                                      QStringLiteral("production_reported")};
    out.line(!taxQr                                                   ? out.text("invoice")
             : reported.contains(receiptTextOf(order, "zatcaStatus")) ? out.text("zatcaReported")
                                                                      : out.text("zatcaInvoice"),
             kBoldCentred);
    out.line(out.text("scanInvoice"), kCentred);
    t.feed(1);
    t.rawBytes(QByteArray("\x1b\x21\x00\x1b\x61\x01", 6));
    if (config.isHprtTp80())
      t.nativeQrCode(printable, paper == 58 ? 3 : 5, paper);
    else
      t.receiptRaster(ReceiptTicket::qrBitmap(printable, paper));
    t.feed(1);
    t.separator();
  }
}

std::unique_ptr<ReceiptTicket> UsbNetworkPrinterService::_buildReceipt(const UsbNetworkPrinterConfig& config,
                                                                       const store::Record& order,
                                                                       const store::Record& account,
                                                                       const QString& language,
                                                                       bool openDrawer) {
  auto ticket = std::make_unique<ReceiptTicket>(config.paperWidth);
  ReceiptTicket& t = *ticket;
  t.reset();
  const bool cn = isCreditNote(order);
  const int paper = config.paperWidth;

  if (paper == 80 && Receipt80mm2::selected(account)) {
    Receipt80mm2::NativeQr nativeQr;
    if (config.isHprtTp80())
      nativeQr = [&t](const QString& text) {
        t.rawBytes(QByteArray("\x1b\x61\x01", 3));
        t.nativeQrCode(text, 5, 80);
      };
    Receipt80mm2::render(
        order, account,
        [&t](const QByteArray& bytes) {
          t.rawBytes(ReceiptTicket::rasterPreamble());
          t.rawBytes(bytes);
        },
        nativeQr);
    t.feed(3);
    if (openDrawer && !cn) t.rawBytes(_drawerPulse(_cashDrawerPin()));
    _finishCut(t, config);
    return ticket;
  }

  Layout out(t, language);

  SaleReceiptLayout::header(t, out, config, order, account);
  SaleReceiptLayout::document(t, out, config, order, account);
  SaleReceiptLayout::customer(t, out, config, order, account);
  SaleReceiptLayout::items(t, out, config, order, account);
  SaleReceiptLayout::totals(t, out, config, order, account);
  SaleReceiptLayout::payment(t, out, config, order, account);
  SaleReceiptLayout::taxQr(t, out, config, order, account);
  out.line(out.text("thankYou"), kBoldCentred);
  t.feed(3);
  if (openDrawer && !cn) t.rawBytes(_drawerPulse(_cashDrawerPin()));
  _finishCut(t, config);
  return ticket;
}

QCoro::Task<std::optional<QString>> UsbNetworkPrinterService::printReceiptIfConfigured(store::Record account,
                                                                                       QString languageCode,
                                                                                       store::Record order,
                                                                                       bool openCashDrawer) {
  const QString language = PrintLocalizations::language(languageCode);
  const std::optional<UsbNetworkPrinterConfig> config = loadConfig();
  if (!config) co_return std::nullopt;
  // Decided from the order alone, before anything is laid out.
  const bool openDrawer = openCashDrawer && _cashDrawerAllowed(order);
  const UsbNetworkPrinterConfig c = *config;
  auto build = [c, order, account, language, openDrawer]() -> std::unique_ptr<EscPosTicket> {
    return _buildReceipt(c, order, account, language, openDrawer);
  };
  auto job = printJob(
      c, build,
      {QStringLiteral("Printed successfully via ") +
           (c.isUsb() ? QStringLiteral("USB") : QStringLiteral("network")) + QStringLiteral(" printer"),
       QStringLiteral("Could not print to ") + c.name + QStringLiteral(": "),
       QStringLiteral("USB/network receipt printing failed: ")});
  co_return co_await job;
}

}  // namespace printing
