#include <app/zatca/einvoice_document.h>

#include <app/core/number_text.h>
#include <app/core/sale_vat.h>

#include <cmath>
#include <utility>

namespace zatca {

using store::Record;
using store::toStd;

InvoiceLine::InvoiceLine(QString id_, double quantity_, QString unitCode_, double lineExtensionAmount_,
                         QString itemName_, double taxPercent_, store::RecordList discounts_)
    : id(std::move(id_)),
      quantity(quantity_),
      unitCode(std::move(unitCode_)),
      lineExtensionAmount(lineExtensionAmount_),
      itemName(std::move(itemName_)),
      taxPercent(taxPercent_),
      discounts(std::move(discounts_)) {}

double InvoiceLine::lineVat() const {
  return core::unitsOfHalalas(core::vatHalalas(core::halalasOf(lineExtensionAmount), taxPercent));
}

double InvoiceLine::roundingAmount() const {
  // Summed in halalas of the two written amounts: rounding the unrounded
  // total instead differs from their sum for about one line in fifty
  // (0.10 at 15 % writes 0.10 and 0.01, and 0.115 rounds to 0.12).
  const std::int64_t net = core::halalasOf(lineExtensionAmount);
  return core::unitsOfHalalas(net + core::vatHalalas(net, taxPercent));
}

double InvoiceLine::unitPrice() const { return lineExtensionAmount / quantity; }

QString InvoiceLine::unitPriceText() const {
  return core::unitPriceText(core::halalasOf(lineExtensionAmount), quantity);
}

Record InvoiceLine::toMap() const {
  Record r = Record::object();
  r["id"] = toStd(id);
  r["quantity"] = quantity;
  r["unitCode"] = toStd(unitCode);
  r["lineExtensionAmount"] = lineExtensionAmount;
  r["itemName"] = toStd(itemName);
  r["taxPercent"] = taxPercent;
  r["discounts"] = Record::array();
  for (const Record& d : discounts) r["discounts"].push_back(d);
  return r;
}

InvoiceCancellation::InvoiceCancellation(QString reason_, QString canceledSerialInvoiceNumber_,
                                         ZATCAPaymentMethods paymentMethod_)
    : reason(std::move(reason_)),
      canceledSerialInvoiceNumber(std::move(canceledSerialInvoiceNumber_)),
      paymentMethod(paymentMethod_) {}

Record InvoiceCancellation::toMap() const {
  Record r = Record::object();
  r["reason"] = toStd(reason);
  r["canceled_serial_invoice_number"] = toStd(canceledSerialInvoiceNumber);
  r["payment_method"] = static_cast<int>(paymentMethod);
  return r;
}

BaseInvoice::BaseInvoice(InvoiceType type, QString invoiceNumber_, QString uuid_, QString issueDate_,
                         QString issueTime_, std::vector<InvoiceLine> lines, double taxAmount_,
                         double totalAmount_, QString previousInvoiceHash_)
    : invoiceType(type),
      profile(QStringLiteral("reporting:1.0")),
      invoiceNumber(std::move(invoiceNumber_)),
      uuid(std::move(uuid_)),
      issueDate(std::move(issueDate_)),
      issueTime(std::move(issueTime_)),
      currencyCode(QStringLiteral("SAR")),
      taxCurrencyCode(QStringLiteral("SAR")),
      customer(nullptr),
      invoiceLines(std::move(lines)),
      taxAmount(taxAmount_),
      totalAmount(totalAmount_),
      previousInvoiceHash(std::move(previousInvoiceHash_)) {}

Record BaseInvoice::toJson() const {
  Record r = Record::object();
  r["invoiceNumber"] = toStd(invoiceNumber);
  r["uuid"] = toStd(uuid);
  r["issueDate"] = toStd(issueDate);
  r["issueTime"] = toStd(issueTime);
  r["currencyCode"] = toStd(currencyCode);
  r["taxCurrencyCode"] = toStd(taxCurrencyCode);
  r["customer"] = nullptr;
  r["invoiceLines"] = Record::array();
  for (const InvoiceLine& line : invoiceLines) r["invoiceLines"].push_back(line.toMap());
  r["taxAmount"] = taxAmount;
  r["totalAmount"] = totalAmount;
  r["previousInvoiceHash"] = toStd(previousInvoiceHash);
  r["invoiceType"] = static_cast<int>(invoiceType);
  return r;
}

Invoice::Invoice(InvoiceType type, QString invoiceNumber_, QString uuid_, QString issueDate_,
                 QString issueTime_, std::vector<InvoiceLine> lines, double taxAmount_, double totalAmount_,
                 QString previousInvoiceHash_, QString actualDeliveryDate_,
                 ZATCAPaymentMethods paymentMethod_)
    : BaseInvoice(type, std::move(invoiceNumber_), std::move(uuid_), std::move(issueDate_),
                  std::move(issueTime_), std::move(lines), taxAmount_, totalAmount_,
                  std::move(previousInvoiceHash_)),
      actualDeliveryDate(std::move(actualDeliveryDate_)),
      paymentMethod(paymentMethod_) {}

Record Invoice::toJson() const {
  Record r = BaseInvoice::toJson();
  r["actualDeliveryDate"] = toStd(actualDeliveryDate);
  r["paymentMethod"] = static_cast<int>(paymentMethod);
  return r;
}

SimplifiedInvoice::SimplifiedInvoice(QString invoiceNumber_, QString uuid_, QString issueDate_,
                                     QString issueTime_, std::vector<InvoiceLine> lines, double taxAmount_,
                                     double totalAmount_, QString previousInvoiceHash_,
                                     QString actualDeliveryDate_, ZATCAPaymentMethods paymentMethod_)
    : Invoice(InvoiceType::simplifiedInvoice, std::move(invoiceNumber_), std::move(uuid_),
              std::move(issueDate_), std::move(issueTime_), std::move(lines), taxAmount_, totalAmount_,
              std::move(previousInvoiceHash_), std::move(actualDeliveryDate_), paymentMethod_) {}

DBInvoice::DBInvoice(InvoiceType type, QString invoiceNumber_, QString uuid_, QString issueDate_,
                     QString issueTime_, std::vector<InvoiceLine> lines, double taxAmount_,
                     double totalAmount_, QString previousInvoiceHash_, InvoiceCancellation cancellation_)
    : BaseInvoice(type, std::move(invoiceNumber_), std::move(uuid_), std::move(issueDate_),
                  std::move(issueTime_), std::move(lines), taxAmount_, totalAmount_,
                  std::move(previousInvoiceHash_)),
      cancellation(std::move(cancellation_)) {}

Record DBInvoice::toJson() const {
  Record r = BaseInvoice::toJson();
  r["cancellation"] = cancellation.toMap();
  return r;
}

SimplifiedCreditNoteInvoice::SimplifiedCreditNoteInvoice(QString invoiceNumber_, QString uuid_,
                                                         QString issueDate_, QString issueTime_,
                                                         std::vector<InvoiceLine> lines, double taxAmount_,
                                                         double totalAmount_, QString previousInvoiceHash_,
                                                         InvoiceCancellation cancellation_)
    : DBInvoice(InvoiceType::simplifiedCreditNote, std::move(invoiceNumber_), std::move(uuid_),
                std::move(issueDate_), std::move(issueTime_), std::move(lines), taxAmount_, totalAmount_,
                std::move(previousInvoiceHash_), std::move(cancellation_)) {}

SimplifiedDebitNoteInvoice::SimplifiedDebitNoteInvoice(QString invoiceNumber_, QString uuid_,
                                                       QString issueDate_, QString issueTime_,
                                                       std::vector<InvoiceLine> lines, double taxAmount_,
                                                       double totalAmount_, QString previousInvoiceHash_,
                                                       InvoiceCancellation cancellation_)
    : DBInvoice(InvoiceType::simplifiedDebitNote, std::move(invoiceNumber_), std::move(uuid_),
                std::move(issueDate_), std::move(issueTime_), std::move(lines), taxAmount_, totalAmount_,
                std::move(previousInvoiceHash_), std::move(cancellation_)) {}

}  // namespace zatca
