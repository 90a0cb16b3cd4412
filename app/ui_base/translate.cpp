#include <app/ui_base/translate.h>

#include <QHash>
#include <QLocale>

namespace ui {

QString translate(const QString& text) { return i18n::TranslationService::translate(text); }

QString translate(const QString& text, const i18n::TranslationValues& values) {
  return i18n::TranslationService::translate(text, values);
}

QString orbayPosDisplayTitle() {
  static const QHash<QString, QString> titles{
      {QStringLiteral("en"), QStringLiteral("Customer Display")},
      {QStringLiteral("ar"), QStringLiteral("شاشة العميل")},
      {QStringLiteral("ur"), QStringLiteral("کسٹمر ڈسپلے")},
      {QStringLiteral("fr"), QStringLiteral("Écran client")},
      {QStringLiteral("bn"), QStringLiteral("গ্রাহক ডিসপ্লে")},
      {QStringLiteral("tr"), QStringLiteral("Müşteri Ekranı")},
  };
  const QString code = i18n::TranslationService::locale().name().section('_', 0, 0);
  return titles.value(code, titles.value(QStringLiteral("en")));
}

namespace {
constexpr QChar kLeftToRightMark(0x200E);
constexpr QChar kRightToLeftMark(0x200F);
}  // namespace

QString inParagraphDirection(const QString& text, Qt::LayoutDirection direction) {
  if (text.isEmpty()) return text;
  const bool rtl = direction == Qt::RightToLeft;
  // A text without strong letters (digits, signs) counts as left to right.
  if (text.isRightToLeft() == rtl) return text;
  return (rtl ? kRightToLeftMark : kLeftToRightMark) + text;
}

QString withoutDirectionMark(const QString& text) {
  if (text.startsWith(kLeftToRightMark) || text.startsWith(kRightToLeftMark)) return text.mid(1);
  return text;
}

}  // namespace ui
