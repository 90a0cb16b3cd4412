#include <app/zatca/simple_zatca_manager.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/zatca/qr_generator.h>

#include <QRegularExpression>

#include <cmath>

namespace zatca {

SimpleZatcaManager& SimpleZatcaManager::instance() {
  static SimpleZatcaManager manager;
  return manager;
}

bool SimpleZatcaManager::isValidTrn(const QString& trn) {
  static const QRegularExpression pattern(QStringLiteral("^3[0-9]{13}3$"));
  return pattern.match(trn).hasMatch();
}

void SimpleZatcaManager::initialize(const QString& sellerName, const QString& sellerTrn) {
  const QString name = sellerName.trimmed();
  if (name.isEmpty()) throw ArgumentError("sellerName", "Seller name must not be empty.");
  if (!isValidTrn(sellerTrn))
    throw ArgumentError("sellerTRN",
                        "Invalid VAT registration number. Must be 15 digits, starting and ending with 3.");
  sellerName_ = name;
  sellerTrn_ = sellerTrn;
}

QString SimpleZatcaManager::generateQrString(const QDateTime& invoiceDateTime, double totalWithVat,
                                             double vatTotal) const {
  if (!sellerName_ || !sellerTrn_)
    throw StateError(
        "SimpleZatcaManager is not initialized. Call SimpleZatcaManager.instance.initialize(...) before "
        "generating a QR code.");
  if (!std::isfinite(totalWithVat) || totalWithVat < 0)
    throw ArgumentError("totalWithVat", "Invoice total must be a finite value >= 0.");
  if (!std::isfinite(vatTotal) || vatTotal < 0)
    throw ArgumentError("vatTotal", "VAT total must be a finite value >= 0.");
  if (vatTotal > totalWithVat)
    throw ArgumentError("vatTotal", "VAT total (" + core::shortestText(vatTotal).toStdString() +
                                        ") cannot exceed invoice total (" +
                                        core::shortestText(totalWithVat).toStdString() + ").");
  const TlvFields fields{
      {1, *sellerName_},
      {2, *sellerTrn_},
      {3, core::formatDate(invoiceDateTime, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))},
      {4, core::fixed2(totalWithVat)},
      {5, core::fixed2(vatTotal)},
  };
  return tlvToBase64(generateTlv(fields));
}

void SimpleZatcaManager::resetForTesting() {
  sellerName_.reset();
  sellerTrn_.reset();
}

}  // namespace zatca
