#include <app/pos/checkout_texts.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>

#include <QHash>

namespace pos {

namespace {

const i18n::ScreenTexts& table() { return i18n::ScreenTexts::builtin(QStringLiteral("checkout_texts.json")); }

}  // namespace

QString checkoutLanguage(const QString& code) {
  // The replacements a locale's language code may still carry, as the
  // locale standard lists them; only the six columns matter afterwards.
  static const QHash<QString, QString> retired{
      {QStringLiteral("in"), QStringLiteral("id")},  {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")},  {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},  {QStringLiteral("ara"), QStringLiteral("ar")},
      {QStringLiteral("urd"), QStringLiteral("ur")}, {QStringLiteral("fra"), QStringLiteral("fr")},
      {QStringLiteral("fre"), QStringLiteral("fr")}, {QStringLiteral("ben"), QStringLiteral("bn")},
      {QStringLiteral("tur"), QStringLiteral("tr")}, {QStringLiteral("eng"), QStringLiteral("en")},
      {QStringLiteral("heb"), QStringLiteral("he")}, {QStringLiteral("ind"), QStringLiteral("id")},
  };
  QString c = code.trimmed().toLower();
  c = retired.value(c, c);
  for (const char* column : {"en", "ar", "ur", "fr", "bn", "tr"})
    if (c == QLatin1String(column)) return c;
  return QStringLiteral("en");
}

QString checkoutText(const QString& english, const QString& code) {
  return table().text(english, checkoutLanguage(code));
}

QString _checkoutText(const QString& english) {
  return checkoutText(english, i18n::AppLocale::languageCode());
}

}  // namespace pos
