#pragma once
// A customer's payment against credit as its receipt shows it: on the
// Bluetooth printer, on the preview screen and in the shared PDF. The facts
// are derived once, the same way for all three.

#include <app/printing/pdf_text_support.h>
#include <app/store/record.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace printing {

struct PaymentReference {
  QString receiptNumber;
  QString mode;
  bool operator==(const PaymentReference&) const = default;
};

struct PaymentReceiptFacts {
  QString companyName = QStringLiteral("Company Name");
  QString companyAddress;
  QString currencySymbol = QStringLiteral("₹");
  QString receiptNumber;
  QString mode = QStringLiteral("-");
  QString dateText;
  QString customerName;  // empty when the record has none
  QString receivedBy;
  double amount = 0;
  QString words;  // the amount in words, without brackets

  // `company` is the first account record, or none. The date is the
  // entry's milliseconds (now when they do not read), "dd/MM/yyyy hh:mm a".
  static PaymentReceiptFacts from(const std::optional<store::Record>& company, const store::Record& customer,
                                  const store::Record& entry);
  // The PDF's file stem: the first "|"-separated piece of the reference,
  // trimmed, blanks as "_", keeping only A-Z, a-z, 0-9, ".", "_" and "-";
  // "Receipt" when nothing is left.
  static QString fileStem(const store::Record& entry);
};

// "RCPT-12 | Cash" -> RCPT-12, Cash; "Cash | RCPT-12" -> RCPT-12, Cash;
// "By cheque" -> "-", By cheque; "R-7" -> R-7, "-".
PaymentReference splitPaymentReference(const QString& ref);
bool isPaymentWord(const QString& text);

// The receipt as an 80 mm roll PDF in the Roboto faces.
QByteArray paymentReceiptPdf(const PaymentReceiptFacts& facts);

}  // namespace printing
