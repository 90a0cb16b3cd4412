#pragma once
// The e-invoice documents: what one order becomes before it is written as
// UBL XML, hashed and signed. Plain values, built once per order and read
// only; none is stored. Amounts are kept as given (the builder rounds them);
// values derived from a line stay unrounded until they are written.

#include <app/store/record.h>
#include <app/zatca/einvoice_enums.h>

#include <QString>

#include <cstdint>
#include <vector>

namespace zatca {

class InvoiceLine {
 public:
  // Discounts stay empty: line allowances are never written.
  InvoiceLine(QString id, double quantity, QString unitCode, double lineExtensionAmount, QString itemName,
              double taxPercent, store::RecordList discounts = {});

  const QString id;  // decimal line number, from 1
  const double quantity;
  const QString unitCode;  // "PCE"
  const double lineExtensionAmount;
  const QString itemName;
  const double taxPercent;
  const store::RecordList discounts;

  // lineExtensionAmount * taxPercent / 100 on its decimal value, to the
  // halala, halves away from zero.
  double lineVat() const;
  // The line total with VAT as the document states it: the written line
  // amount plus the written line VAT (each two decimals), exact to the
  // halala.
  double roundingAmount() const;
  // lineExtensionAmount / quantity.
  double unitPrice() const;
  // The unit price as written: as many decimals as quantity times it needs
  // to come back to the line amount.
  QString unitPriceText() const;

  store::Record toMap() const;
};

// The reference of a note to the invoice it corrects.
class InvoiceCancellation {
 public:
  InvoiceCancellation(QString reason, QString canceledSerialInvoiceNumber, ZATCAPaymentMethods paymentMethod);

  const QString reason;
  const QString canceledSerialInvoiceNumber;
  const ZATCAPaymentMethods paymentMethod;

  store::Record toMap() const;
};

// A document-level allowance (the write-off) or charge (the service
// charge) of one VAT rate, VAT taken out.
struct DocumentCharge {
  bool isCharge = false;
  std::int64_t amount = 0;  // halalas
  double taxPercent = 0;
  QString reason;
};

class BaseInvoice {
 public:
  virtual ~BaseInvoice() = default;

  const InvoiceType invoiceType;
  const QString profile;  // "reporting:1.0"
  const QString invoiceNumber;
  const QString uuid;
  const QString issueDate;  // yyyy-MM-dd
  const QString issueTime;  // HH:mm:ss
  const QString currencyCode;
  const QString taxCurrencyCode;
  // Simplified documents name no buyer; the slot stays null.
  const store::Record customer;
  const std::vector<InvoiceLine> invoiceLines;
  const double taxAmount;
  const double totalAmount;
  const QString previousInvoiceHash;
  // Set by the builder after construction: the document-level allowances
  // and charges, and the rounding of the payable amount to what the
  // customer was charged (halalas).
  std::vector<DocumentCharge> allowanceCharges;
  std::int64_t payableRounding = 0;

  virtual store::Record toJson() const;

 protected:
  BaseInvoice(InvoiceType type, QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
              std::vector<InvoiceLine> lines, double taxAmount, double totalAmount,
              QString previousInvoiceHash);
};

class Invoice : public BaseInvoice {
 public:
  const QString actualDeliveryDate;  // yyyy-MM-dd
  const ZATCAPaymentMethods paymentMethod;

  store::Record toJson() const override;

 protected:
  Invoice(InvoiceType type, QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
          std::vector<InvoiceLine> lines, double taxAmount, double totalAmount, QString previousInvoiceHash,
          QString actualDeliveryDate, ZATCAPaymentMethods paymentMethod);
};

class SimplifiedInvoice : public Invoice {
 public:
  SimplifiedInvoice(QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
                    std::vector<InvoiceLine> lines, double taxAmount, double totalAmount,
                    QString previousInvoiceHash, QString actualDeliveryDate,
                    ZATCAPaymentMethods paymentMethod);
};

// The base of credit and debit notes.
class DBInvoice : public BaseInvoice {
 public:
  const InvoiceCancellation cancellation;

  store::Record toJson() const override;

 protected:
  DBInvoice(InvoiceType type, QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
            std::vector<InvoiceLine> lines, double taxAmount, double totalAmount, QString previousInvoiceHash,
            InvoiceCancellation cancellation);
};

class SimplifiedCreditNoteInvoice : public DBInvoice {
 public:
  SimplifiedCreditNoteInvoice(QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
                              std::vector<InvoiceLine> lines, double taxAmount, double totalAmount,
                              QString previousInvoiceHash, InvoiceCancellation cancellation);
};

class SimplifiedDebitNoteInvoice : public DBInvoice {
 public:
  SimplifiedDebitNoteInvoice(QString invoiceNumber, QString uuid, QString issueDate, QString issueTime,
                             std::vector<InvoiceLine> lines, double taxAmount, double totalAmount,
                             QString previousInvoiceHash, InvoiceCancellation cancellation);
};

}  // namespace zatca
