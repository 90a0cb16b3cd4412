#pragma once
// The text inside the tax QR code of every receipt, invoice preview and
// completed-invoice document: the phase-2 text the e-invoicing pipeline
// stored on the order; else the phase-1 text of the seller, VAT number,
// time, total and VAT; else, for a caller that must print something, a
// small JSON text of the same facts. Callers draw it; they never read it.

#include <app/store/record.h>

#include <QDateTime>
#include <QString>

#include <optional>

namespace zatca {

class ZatcaQrService {
 public:
  ZatcaQrService() = delete;

  // The QR text, or none when none can be made (no seller name, a VAT
  // number that is not 15 digits from 3 to 3, an unreadable time, a negative
  // amount, a VAT above the total, a field too long for its length byte).
  // Never throws.
  static std::optional<QString> generate(const store::Record& account, const store::Record& order);
  // generate(), else the information JSON. Never empty, never throws.
  static QString generatePrintable(const store::Record& account, const store::Record& order);

  // ASCII digits only: Arabic-Indic and Extended Arabic-Indic digits become
  // their ASCII digit, anything else is dropped.
  static QString _normalizeVatNumber(const store::Record* value);
  static bool _isValidVatNumber(const QString& number);
  // A whole number of microseconds since the epoch, in local time.
  static std::optional<QDateTime> _invoiceDateTime(const store::Record* value);
  // A number, or a text that reads as one; anything else is 0.
  static double _asDouble(const store::Record* value);
};

}  // namespace zatca
