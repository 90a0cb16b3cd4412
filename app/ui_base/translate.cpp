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
constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kPopIsolate(0x2069);

bool hasLetterOf(const QString& text, bool rightToLeft) {
  for (const QChar c : text) {
    const QChar::Direction d = c.direction();
    if (rightToLeft ? (d == QChar::DirR || d == QChar::DirAL) : d == QChar::DirL) return true;
  }
  return false;
}
}  // namespace

QString inParagraphDirection(const QString& text, Qt::LayoutDirection direction) {
  if (text.isEmpty()) return text;
  const bool rtl = direction == Qt::RightToLeft;
  // A text without strong letters (digits, signs) counts as left to right.
  if (text.isRightToLeft() == rtl) return text;
  // A sentence left in a left-to-right language (English in an Arabic
  // screen) stands where a right-to-left line starts, yet reads as written:
  // isolated, its "?" and "." stay at its end instead of moving to the
  // front of the right-to-left line.
  if (rtl && hasLetterOf(text, false) && !hasLetterOf(text, true))
    return kRightToLeftMark + (kLeftToRightIsolate + text + kPopIsolate);
  return (rtl ? kRightToLeftMark : kLeftToRightMark) + text;
}

QString withoutDirectionMark(const QString& text) {
  if (text.startsWith(kRightToLeftMark) && text.size() >= 3 && text.at(1) == kLeftToRightIsolate &&
      text.endsWith(kPopIsolate))
    return text.mid(2, text.size() - 3);
  if (text.startsWith(kLeftToRightMark) || text.startsWith(kRightToLeftMark)) return text.mid(1);
  return text;
}

QString literalMnemonic(const QString& text) {
  QString out = text;
  return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString buttonText(const QString& text) { return literalMnemonic(translate(text)); }

}  // namespace ui
