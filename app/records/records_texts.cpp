/*
 * Turns an English text of the records screen into the words to show. A fixed set of payment words
 * goes to the application's translations and the rest to a built-in table; a text without a row or
 * a translation there comes back as it was given.
 */
#include <app/records/records_texts.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>
#include <app/ui_base/translate.h>

#include <QSet>

namespace records {

QString recordsText(const QString& key, const QString& languageCode) {
  static const QSet<QString> payment = {QStringLiteral("UPI"),           QStringLiteral("Transfer"),
                                        QStringLiteral("Bank Transfer"), QStringLiteral("Card"),
                                        QStringLiteral("By UPI:"),       QStringLiteral("By Transfer:"),
                                        QStringLiteral("By Card:")};
  // Tested before the table is opened, so languageCode has no effect on these words.
  if (payment.contains(key)) return ui::translate(key);
  const auto& table = i18n::ScreenTexts::builtin(QStringLiteral("records_texts.json"));
  const QString code = i18n::ScreenTexts::normalizedCode(languageCode);
  // The table has no English column: a missing row or language is the key.
  if (!table.contains(key)) return key;
  const QString shown = table.text(key, code);
  return shown.isEmpty() ? key : shown;
}

QString recordsText(const QString& key) { return recordsText(key, i18n::AppLocale::languageCode()); }

}  // namespace records
