/*
 * Finds the register's texts by their English wording in one built-in table. The forms without a
 * language code ask for the current language at each call and pass it on to the forms that take
 * one.
 */
#include <app/expenses/expense_texts.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>

namespace expenses {

namespace {

const i18n::ScreenTexts& expenseTable() {
  return i18n::ScreenTexts::builtin(QStringLiteral("expenses_texts.json"));
}

}  // namespace

QString textLanguage() {
  const QString code = i18n::AppLocale::languageCode().toLower();
  return code.isEmpty() ? QStringLiteral("en") : code;
}

QString _t(const QString& english) { return _t(english, textLanguage()); }
QString _t(const QString& english, const QString& languageCode) {
  return expenseTable().text(english, languageCode);
}

QString _tp(const QString& english, const QHash<QString, QString>& args) {
  return _tp(english, args, textLanguage());
}
QString _tp(const QString& english, const QHash<QString, QString>& args, const QString& languageCode) {
  // Translated before the values go in, so the table's key keeps its placeholder: "Date: @arg0",
  // not a finished date.
  QString out = _t(english, languageCode);
  for (auto it = args.cbegin(); it != args.cend(); ++it) out.replace(QLatin1Char('@') + it.key(), it.value());
  return out;
}

}  // namespace expenses
