#include <app/pos/order_document.h>

#include <app/core/number_text.h>
#include <app/pos/cart_lines.h>
#include <app/pos/checkout_totals.h>
#include <app/store/order.h>
#include <app/store/order_view.h>

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace pos {

namespace {

using store::Record;

// Two decimals without a trailing ".00": 10 -> "10", 12.5 -> "12.50".
QString percentText(double v) {
  QString s = core::fixed2(v);
  if (s.endsWith(QLatin1String(".00"))) s.chop(3);
  return s;
}

bool validRatio(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; }
using store::numberAt;

// The ratio of the product variant named in brackets at the end of the
// line's name; 1 for a match without a valid ratio.
std::optional<double> variantRatio(const Record& line, const Record& product) {
  const QString name = store::text(line, "name");
  const Record* variants = store::find(product, "variants");
  if (!variants || !variants->is_array()) return std::nullopt;
  for (const Record& v : *variants) {
    const QString vName = store::text(v, "name");
    if (vName.isEmpty() || !name.endsWith(QStringLiteral("(") + vName + QStringLiteral(")"))) continue;
    const auto r = numberAt(v, "stockRatio");
    return validRatio(r) ? *r : 1.0;
  }
  return std::nullopt;
}

Record customerText(const std::optional<Record>& customer, const char* key) {
  return customer ? store::text(*customer, key).toStdString() : std::string();
}

}  // namespace

QString storedLineName(const QString& name) {
  // A list number ("3. Coffee"), never the start of a decimal ("1.5 kg Rice").
  static const QRegularExpression leadingNumber(QStringLiteral("^\\d+\\.(?!\\d)\\s*"));
  QString out = name;
  return out.remove(leadingNumber);
}

QString rebuildDescription(const Record& line, const Record& pricing, const QString& taxLabel) {
  QStringList out;
  const double q = valueOf(line, "quantity");
  const double d = store::num(pricing, "discountPercent");
  if (d > 0)
    out << QStringLiteral("Disc: %1% (%2 - %3)")
               .arg(percentText(d), core::fixed2(store::num(pricing, "catalogPrice") * q),
                    core::fixed2(store::num(pricing, "uiDiscountAmount") * q));
  const QString label = taxLabel.trimmed().isEmpty() ? QStringLiteral("Tax") : taxLabel.trimmed();
  const double t = valueOf(line, "tax");
  if (t > 0) {
    // Named by the treatment the checkout charged.
    const bool incl = !store::isTaxExclusive(line);
    out << QStringLiteral("%1: %2% (%3)").arg(label, percentText(t), incl ? "Incl" : "Excl");
  }
  const QString lowerLabel = label.toLower() + QLatin1Char(':');
  for (const QString& raw : store::text(line, "description").split(QLatin1Char('\n'))) {
    const QString l = raw.trimmed();
    if (l.isEmpty()) continue;
    const QString lower = l.toLower();
    bool generated = lower.contains(QLatin1String("(incl)")) || lower.contains(QLatin1String("(excl)")) ||
                     lower.startsWith(lowerLabel);
    for (const char* p : {"disc:", "discount:", "taxable base:", "tax:", "gst:", "vat:"})
      generated = generated || lower.startsWith(QLatin1String(p));
    if (!generated) out << l;
  }
  return out.join(QLatin1Char('\n'));
}

Record storedLine(const Record& line, const Record& pricing, const QString& taxLabel) {
  Record s = line;
  s["price"] = store::num(pricing, "effectivePrice");
  auto ownElse = [&](const char* own, const char* other) {
    const Record* v = store::find(line, own);
    if (v && !v->is_null()) return *v;
    const Record* o = store::find(line, other);
    return o ? *o : Record(nullptr);
  };
  s["originalPrice"] = ownElse("originalPrice", "price");
  s["originalDineIn"] = ownElse("originalDineIn", "dineInPrice");
  s["originalDelivery"] = ownElse("originalDelivery", "deliveryPrice");
  s["originalTakeaway"] = ownElse("originalTakeaway", "takeawayPrice");
  s["description"] = rebuildDescription(line, pricing, taxLabel).toStdString();
  s["name"] = storedLineName(store::text(line, "name")).toStdString();
  return s;
}

QString stockProductId(const std::string& key, const Record& line) {
  const QString base = store::text(line, "baseProductId").trimmed();
  if (!base.isEmpty()) return base;
  QString k = store::toQString(key);
  if (k.endsWith(QLatin1String(cart_keys::boxSuffix)))
    k.chop(static_cast<int>(std::strlen(cart_keys::boxSuffix)));
  return k;
}

bool isBoxLine(const std::string& key, const Record& line) {
  return QString::fromStdString(key).endsWith(QLatin1String(cart_keys::boxSuffix)) ||
         store::text(line, "sellingUnit").compare(QLatin1String("box"), Qt::CaseInsensitive) == 0;
}

double stockRatio(const std::string& key, const Record& line, const std::optional<Record>& product) {
  static const Record none = Record::object();
  const Record& p = product ? *product : none;
  const auto own = numberAt(line, "stockRatio");
  const auto boxUnits = numberAt(p, "boxUnits");
  if (isBoxLine(key, line)) {
    if (own && *own > 1) return *own;
    if (boxUnits && *boxUnits > 1) return *boxUnits;
    throw SaleError(kMissingPiecesPerBox, store::text(line, "name"));
  }
  const bool variant = store::isTrue(line, "isVariant");
  if (!variant && boxUnits && *boxUnits > 1) return 1;
  if (validRatio(own)) return *own;
  if (variant && product)
    if (auto r = variantRatio(line, p)) return *r;
  for (const char* k : {"stockRatio", "ratio"})
    if (auto r = numberAt(p, k); validRatio(r)) return *r;
  return 1;
}

PaymentParts paymentParts(const QString& status, const QString& method, std::int64_t finalTotal,
                          const QString& cash, const QString& upi, const QString& card,
                          const QString& credit) {
  const double t = static_cast<double>(finalTotal);
  PaymentParts p;
  p.status = status;
  const bool split = method == QLatin1String("Split");
  if (status == QLatin1String("Paid")) {
    p.method = method;
    if (split) {
      p.cash = amountOf(cash);
      p.upi = amountOf(upi);
      p.card = amountOf(card);
      p.credit = amountOf(credit);
    } else if (method == QLatin1String("Card")) {
      p.card = t;
    } else if (method == QLatin1String("UPI")) {
      p.upi = t;
    } else {
      p.cash = t;
    }
  } else if (status == QLatin1String("Credit")) {
    p.method = split ? method : QStringLiteral("Credit");
    p.credit = t;
  } else {
    p.method = split ? method : QStringLiteral("Credit");
  }
  if (p.credit > 0) p.status = QStringLiteral("Credit");
  return p;
}

QString storedBillNote(const QString& note, double retention) {
  QStringList parts;
  if (!note.trimmed().isEmpty()) parts << note.trimmed();
  if (retention > 0)
    parts << QStringLiteral("Project retention (customer credit): SAR ") + core::fixed2(retention);
  return parts.join(QStringLiteral(" | "));
}

Record buildOrderDocument(const DocumentHead& h, const Record& storedCart, const CheckoutTotals& t,
                          const PaymentParts& pay) {
  Record d = Record::object();
  d["id"] = h.id.toStdString();
  d["deviceId"] = h.deviceId ? Record(h.deviceId->toStdString()) : Record(nullptr);
  d["orderType"] = core::orderTypeName(h.orderType).toStdString();
  d["orderTypeText"] = core::orderTypeText(h.orderType).toStdString();
  d["customerName"] = h.customerName.toStdString();
  d["customerPhone"] = h.customerPhone.toStdString();
  d["customerAddress"] = h.customerAddress.toStdString();
  d["customerArabicName"] = customerText(h.customer, "arabicName");
  d["customerBuildingNo"] = customerText(h.customer, "buildingNo");
  d["customerPlotNo"] = customerText(h.customer, "additionalNo");
  d["customerStreetName"] = customerText(h.customer, "streetName");
  d["customerDistrict"] = customerText(h.customer, "district");
  d["customerCity"] = customerText(h.customer, "city");
  d["customerCountry"] = customerText(h.customer, "country");
  d["customerPostalCode"] = customerText(h.customer, "postalCode");
  d["customerVatNo"] = customerText(h.customer, "vatNo");
  d["customerCrNo"] = customerText(h.customer, "crNo");
  if (!h.cloudOrderId.isEmpty()) d["cloudOrderId"] = h.cloudOrderId.toStdString();
  if (h.verifiedCloudPayment) {
    d["paymentProvider"] = "Moyasar";
    d["moyasarInvoiceId"] = h.moyasarInvoiceId.toStdString();
    d["verifiedAmountHalalas"] = h.verifiedAmountHalalas;
    d["cloudMoyasarVerified"] = true;
  }
  d["billNote"] = storedBillNote(h.billNote, h.retention).toStdString();
  if (!h.sourceQuotationId.isEmpty()) d["sourceQuotationId"] = h.sourceQuotationId.toStdString();
  d["timestamp"] = h.timestamp;
  d["tableName"] = h.tableName ? Record(h.tableName->toStdString()) : Record(nullptr);
  d["cart"] = storedCart;
  d["waiter"] = store::saleWaiterName(h.waiter).toStdString();
  d["taxableTotal"] = t.taxableTotal;
  d["taxTotal"] = t.taxTotal;
  d["taxSeries"] = t.taxSeries.toStdString();
  d["serviceCharge"] = t.serviceCharge;
  d["writeOffAmount"] = t.writeOffAmount;
  d["roundOff"] = t.roundOff;
  d["finalTotal"] = t.finalTotal;
  d["paymentStatus"] = pay.status.toStdString();
  d["paymentMethod"] = pay.method.toStdString();
  d["cashAmount"] = pay.cash;
  d["upiAmount"] = pay.upi;
  d["cardAmount"] = pay.card;
  d["creditAmount"] = pay.credit;
  return d;
}

}  // namespace pos
