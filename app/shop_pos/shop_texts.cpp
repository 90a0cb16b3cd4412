#include <app/shop_pos/shop_texts.h>

#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>

#include <QStringList>

namespace shop_pos {

namespace {
const i18n::ScreenTexts& table() { return i18n::ScreenTexts::builtin(QStringLiteral("shop_pos_texts.json")); }
}  // namespace

QString t(const QString& english) { return t(english, i18n::AppLocale::languageCode()); }

QString t(const QString& english, const QString& languageCode) {
  // A language the table has no column for shows the English key itself,
  // not the title row's English entry.
  static const QStringList columns{QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("ur"),
                                   QStringLiteral("fr"), QStringLiteral("bn"), QStringLiteral("tr")};
  const QString code = i18n::ScreenTexts::normalizedCode(languageCode);
  if (!columns.contains(code)) return english;
  return table().text(english, code);
}

}  // namespace shop_pos
