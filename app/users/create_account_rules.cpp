#include <app/users/create_account_rules.h>

#include <app/store/record.h>
#include <app/users/pin.h>

namespace users {

std::optional<QString> companyStepError(const QString& companyName) {
  if (companyName.trimmed().isEmpty()) return QStringLiteral("*Company Name is mandatory.");
  return std::nullopt;
}

std::optional<QString> pinStepError(const QString& pinText, const QString& confirmationText) {
  const QString pin = pinText.trimmed();
  const QString confirmation = confirmationText.trimmed();
  if (pin.isEmpty()) return QStringLiteral("* Please enter a PIN");
  if (confirmation.isEmpty()) return QStringLiteral("* Please confirm your PIN");
  if (!isValidPin(pin)) return QStringLiteral("* PIN must be exactly 4 digits long");
  if (pin != confirmation) return QStringLiteral("* Confirm PIN didn't match");
  return std::nullopt;
}

double readDefaultTaxRate(const QString& text) {
  // Infinity and NaN read as numbers elsewhere but cannot be stored in a
  // JSON document, so they count as "not a number" here.
  return store::parseNumber(store::toStd(text.trimmed())).value_or(0.0);
}

QString toggledTaxName(const QString& taxName) {
  return taxName == QLatin1String("GST") ? QStringLiteral("VAT") : QStringLiteral("GST");
}

}  // namespace users
