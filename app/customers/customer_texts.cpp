/*
 * Serves the customer screens' texts: each public function picks one of two built-in JSON tables
 * and leaves the lookup, and the language when none is passed, to ScreenTexts.
 */
#include <app/customers/customer_texts.h>

#include <app/i18n/screen_texts.h>

namespace customers {

namespace {

// Both customerText overloads go through here, so they read the same table.
const i18n::ScreenTexts& customerTable() {
  return i18n::ScreenTexts::builtin(QStringLiteral("customers_texts.json"));
}
const i18n::ScreenTexts& ledgerTable() {
  return i18n::ScreenTexts::builtin(QStringLiteral("customer_ledger_texts.json"));
}

}  // namespace

QString customerText(const QString& key) { return customerTable().text(key); }
QString ledgerText(const QString& key) { return ledgerTable().text(key); }
QString customerText(const QString& key, const QString& languageCode) {
  return customerTable().text(key, languageCode);
}
// The language code is passed on unchecked.
QString ledgerText(const QString& key, const QString& languageCode) {
  return ledgerTable().text(key, languageCode);
}

}  // namespace customers
