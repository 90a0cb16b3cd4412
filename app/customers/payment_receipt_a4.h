#pragma once
// The A4 receipt of one payment received from a customer: the company, the
// receipt's number, date, customer, method and amount, and two signature
// lines; in Arabic, right to left, when the interface is Arabic, else in
// English. No logo, no amount in words, no QR code.

#include <app/store/record.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace customers {

struct PaymentReceiptA4 {
  bool arabic = false;
  QString companyName, companyAddress, companyPhone, companyVat;
  QString receiptNumber, method, date, customerName, customerPhone, customerAddress, receivedBy;
  QString amountText;  // "₹ 12.50", or "12.50" without a symbol

  static PaymentReceiptA4 from(const std::optional<store::Record>& company, const store::Record& customer,
                               const store::Record& entry, bool arabic);
};

// "Customer_Receipt_<number>.pdf", the number's characters other than
// A-Z, a-z, 0-9, "_" and "-" as "_".
QString paymentReceiptFileName(const store::Record& entry);
// One A4 page, 38 pt margins.
QByteArray paymentReceiptA4Pdf(const PaymentReceiptA4& receipt);

}  // namespace customers
