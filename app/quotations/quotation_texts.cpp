/*
 * Looks up the quotation screens' texts and works out their writing direction and the document's
 * print language. All three answers start from the one language code, so the screens and the print
 * follow the same choice.
 */
#include <app/quotations/quotation_texts.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>

#include <QLocale>

namespace quotations {

namespace {
const i18n::ScreenTexts& quotationTable() {
  return i18n::ScreenTexts::builtin(QStringLiteral("quotation_texts.json"));
}
}  // namespace

QString quotationLanguage() {
  QString code = i18n::AppLocale::languageCode();
  // A locale named "ur_PK" gives "ur", the part before the underscore.
  if (code.isEmpty()) code = QLocale().name().section(QLatin1Char('_'), 0, 0);
  return code.toLower();
}

QString _qt(const QString& english) { return _qt(english, quotationLanguage()); }

QString _qt(const QString& english, const QString& languageCode) {
  return quotationTable().text(english, languageCode);
}

Qt::LayoutDirection _qtDirection() {
  const QString code = quotationLanguage();
  return code == QLatin1String("ar") || code == QLatin1String("ur") ? Qt::RightToLeft : Qt::LeftToRight;
}

bool _pdfInArabic() { return quotationLanguage() == QLatin1String("ar"); }

}  // namespace quotations
