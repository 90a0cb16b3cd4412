/*
 * Looks a ledger label up in the built-in finance table when both the language and the label are
 * found there, and returns it as given otherwise.
 */
#include <app/finance/finance_labels.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>

#include <QStringList>

namespace finance {

QString financeLabel(const QString& label, const QString& languageCode) {
  static const QStringList kColumns = {QStringLiteral("ar"), QStringLiteral("ur"), QStringLiteral("fr"),
                                       QStringLiteral("bn"), QStringLiteral("tr")};
  if (!kColumns.contains(languageCode)) return label;
  const i18n::ScreenTexts& table = i18n::ScreenTexts::builtin(QStringLiteral("finance_labels.json"));
  if (!table.contains(label)) return label;
  return table.text(label, languageCode);
}

QString financeLabel(const QString& label) {
  const QString code = i18n::AppLocale::languageCode();
  // An empty code becomes "en", which is not in kColumns, so the label returns unchanged.
  return financeLabel(label, code.isEmpty() ? QStringLiteral("en") : code);
}

}  // namespace finance
