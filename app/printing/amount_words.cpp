#include <app/printing/amount_words.h>

#include <app/i18n/app_locale.h>
#include <app/users/currency_table.h>

#include <QStringList>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace printing {

namespace {

using Scale = std::pair<std::int64_t, const char*>;

const std::array<const char*, 20> kEnglishOnes = {"",        "One",     "Two",       "Three",    "Four",
                                                  "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                                  "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                                  "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
const std::array<const char*, 10> kEnglishTens = {"",      "",      "Twenty",  "Thirty", "Forty",
                                                  "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

const std::array<const char*, 20> kArabicOnes = {"صفر",      "واحد",    "اثنان",    "ثلاثة",      "أربعة",
                                                 "خمسة",     "ستة",     "سبعة",     "ثمانية",     "تسعة",
                                                 "عشرة",     "أحد عشر", "اثنا عشر", "ثلاثة عشر",  "أربعة عشر",
                                                 "خمسة عشر", "ستة عشر", "سبعة عشر", "ثمانية عشر", "تسعة عشر"};
const std::array<const char*, 10> kArabicTens = {"",      "",     "عشرون", "ثلاثون", "أربعون",
                                                 "خمسون", "ستون", "سبعون", "ثمانون", "تسعون"};
const std::array<const char*, 10> kArabicHundreds = {"",        "مائة",   "مائتان",  "ثلاثمائة", "أربعمائة",
                                                     "خمسمائة", "ستمائة", "سبعمائة", "ثمانمائة", "تسعمائة"};

const std::array<const char*, 17> kFrenchOnes = {"zéro",  "un",     "deux",     "trois",  "quatre", "cinq",
                                                 "six",   "sept",   "huit",     "neuf",   "dix",    "onze",
                                                 "douze", "treize", "quatorze", "quinze", "seize"};
const std::array<const char*, 7> kFrenchTens = {"",         "",          "vingt",   "trente",
                                                "quarante", "cinquante", "soixante"};

const std::array<const char*, 10> kTurkishOnes = {"sıfır", "bir",  "iki",  "üç",    "dört",
                                                  "beş",   "altı", "yedi", "sekiz", "dokuz"};
const std::array<const char*, 10> kTurkishTens = {"",     "on",     "yirmi",  "otuz",   "kırk",
                                                  "elli", "altmış", "yetmiş", "seksen", "doksan"};

const std::array<const char*, 100> kUrdu = {
    "صفر",      "ایک",     "دو",       "تین",     "چار",     "پانچ",    "چھ",      "سات",      "آٹھ",
    "نو",       "دس",      "گیارہ",    "بارہ",    "تیرہ",    "چودہ",    "پندرہ",   "سولہ",     "سترہ",
    "اٹھارہ",   "انیس",    "بیس",      "اکیس",    "بائیس",   "تئیس",    "چوبیس",   "پچیس",     "چھبیس",
    "ستائیس",   "اٹھائیس", "انتیس",    "تیس",     "اکتیس",   "بتیس",    "تینتیس",  "چونتیس",   "پینتیس",
    "چھتیس",    "سینتیس",  "اڑتیس",    "انتالیس", "چالیس",   "اکتالیس", "بیالیس",  "تینتالیس", "چوالیس",
    "پینتالیس", "چھیالیس", "سینتالیس", "اڑتالیس", "انچاس",   "پچاس",    "اکیاون",  "باون",     "ترپن",
    "چون",      "پچپن",    "چھپن",     "ستاون",   "اٹھاون",  "انسٹھ",   "ساٹھ",    "اکسٹھ",    "باسٹھ",
    "تریسٹھ",   "چونسٹھ",  "پینسٹھ",   "چھیاسٹھ", "سڑسٹھ",   "اڑسٹھ",   "انہتر",   "ستر",      "اکہتر",
    "بہتر",     "تہتر",    "چوہتر",    "پچھتر",   "چھہتر",   "ستتر",    "اٹھہتر",  "اناسی",    "اسی",
    "اکیاسی",   "بیاسی",   "تراسی",    "چوراسی",  "پچاسی",   "چھیاسی",  "ستاسی",   "اٹھاسی",   "نواسی",
    "نوے",      "اکانوے",  "بانوے",    "ترانوے",  "چورانوے", "پچانوے",  "چھیانوے", "ستانوے",   "اٹھانوے",
    "ننانوے"};

QString u(const char* s) { return QString::fromUtf8(s); }

// Beyond this a double no longer holds whole units exactly; wording stops
// growing there rather than overflowing.
constexpr double kLargest = 9.0e15;

std::int64_t wholeOf(double v) {
  if (!std::isfinite(v)) return 0;
  return std::int64_t(std::floor(std::min(std::max(v, 0.0), kLargest)));
}

// Halves away from zero.
std::int64_t roundHalfAway(double v) {
  if (!std::isfinite(v)) return 0;
  return std::int64_t(std::llround(std::min(std::max(v, -kLargest), kLargest)));
}

QString englishGrouped(std::int64_t n, const std::array<Scale, 4>& scales) {
  if (n == 0) return QStringLiteral("Zero");
  QString s;
  for (const auto& [value, word] : scales) {
    if (n / value >= 1) {
      s += englishGrouped(n / value, scales) + QString::fromLatin1(word);
      n %= value;
    }
  }
  if (n > 19) {
    s += QString::fromLatin1(kEnglishTens[std::size_t(n / 10)]);
    if (n % 10 > 0) s += QLatin1Char(' ') + QString::fromLatin1(kEnglishOnes[std::size_t(n % 10)]);
  } else if (n > 0) {
    s += QString::fromLatin1(kEnglishOnes[std::size_t(n)]);
  }
  return s.trimmed();
}

constexpr std::array<Scale, 4> kWestern = {
    {{1000000000, " Billion "}, {1000000, " Million "}, {1000, " Thousand "}, {100, " Hundred "}}};
constexpr std::array<Scale, 4> kIndian = {
    {{10000000, " Crore "}, {100000, " Lakh "}, {1000, " Thousand "}, {100, " Hundred "}}};

bool indianGrouping(const QString& symbol) {
  return symbol == QStringLiteral("₹") || symbol == QStringLiteral("৳") || symbol == QStringLiteral("₨") ||
         symbol == QLatin1String("Rs");
}

QString englishAmount(const QString& symbol, double amount) {
  const users::CurrencyRow* row = users::findCurrencyBySymbol(users::sharedCurrencyTable(), symbol);
  auto field = [](const QString& v, const QString& fallback) { return v.isEmpty() ? fallback : v; };
  const QString majorOne = row ? field(row->majorSingular, QStringLiteral("Unit")) : QStringLiteral("Unit");
  const QString majorMany =
      row ? field(row->majorPlural, majorOne + QLatin1Char('s')) : QStringLiteral("Units");
  const QString minorOne = row ? field(row->minorSingular, QStringLiteral("Cent")) : QStringLiteral("Cent");
  const QString minorMany =
      row ? field(row->minorPlural, minorOne + QLatin1Char('s')) : QStringLiteral("Cents");
  const bool indian = indianGrouping(symbol);
  auto words = [indian](std::int64_t n) {
    return indian ? CurrencyToWordsHelper::_convertIndian(n) : CurrencyToWordsHelper::_convertWestern(n);
  };
  const bool negative = amount < 0;
  const double size = std::fabs(amount);
  const std::int64_t whole = wholeOf(size);
  const std::int64_t minor = roundHalfAway((size - double(whole)) * 100);
  QString t;
  if (whole >= 1) t = words(whole) + QLatin1Char(' ') + (whole == 1 ? majorOne : majorMany);
  if (minor > 0) {
    if (!t.isEmpty()) t += QStringLiteral(" and ");
    t += words(minor) + QLatin1Char(' ') + (minor == 1 ? minorOne : minorMany);
  }
  if (t.isEmpty()) t = QStringLiteral("Zero ") + majorMany;
  if (negative && (whole > 0 || minor > 0)) t = QStringLiteral("Minus ") + t;
  return (t + QStringLiteral(" Only")).toUpper();
}

QString defaultLanguage() {
  const QString code = i18n::AppLocale::languageCode();
  if (code == QLatin1String("fr") || code == QLatin1String("ur") || code == QLatin1String("tr")) return code;
  return QStringLiteral("en");
}

}  // namespace

// ---- CurrencyToWordsHelper

QString CurrencyToWordsHelper::convertAmountToWords(const QString& currencySymbol, double amount,
                                                    const std::optional<QString>& languageCode) {
  const QString language = languageCode ? *languageCode : defaultLanguage();
  if (language == QLatin1String("ar")) return _convertArabicAmount(currencySymbol, amount);
  if (language == QLatin1String("fr") || language == QLatin1String("ur") || language == QLatin1String("tr"))
    return LocalizedNumberWords::amount(currencySymbol, language, amount);
  return englishAmount(currencySymbol, amount);
}

QString CurrencyToWordsHelper::_convertWestern(std::int64_t n) {
  return englishGrouped(std::max<std::int64_t>(n, 0), kWestern);
}
QString CurrencyToWordsHelper::_convertIndian(std::int64_t n) {
  return englishGrouped(std::max<std::int64_t>(n, 0), kIndian);
}

QString CurrencyToWordsHelper::_convertArabic(std::int64_t n) {
  if (n < 0) n = 0;
  if (n < 20) return u(kArabicOnes[std::size_t(n)]);
  if (n < 100) {
    const std::int64_t units = n % 10;
    const QString tens = u(kArabicTens[std::size_t(n / 10)]);
    return units > 0 ? u(kArabicOnes[std::size_t(units)]) + QStringLiteral(" و") + tens : tens;
  }
  if (n < 1000) {
    QString s = u(kArabicHundreds[std::size_t(n / 100)]);
    if (n % 100 > 0) s += QStringLiteral(" و") + _convertArabic(n % 100);
    return s;
  }
  static const std::array<Scale, 3> scales = {{{1000000000, "مليار"}, {1000000, "مليون"}, {1000, "ألف"}}};
  for (const auto& [value, word] : scales) {
    if (n < value) continue;
    const std::int64_t q = n / value, r = n % value;
    QString s = q == 1 ? u(word) : _convertArabic(q) + QLatin1Char(' ') + u(word);
    if (r > 0) s += QStringLiteral(" و") + _convertArabic(r);
    return s;
  }
  return {};
}

QString CurrencyToWordsHelper::_convertArabicAmount(const QString& currencySymbol, double amount) {
  const bool negative = amount < 0;
  const double size = std::fabs(amount);
  const std::int64_t whole = wholeOf(size);
  const std::int64_t minor = roundHalfAway((size - double(whole)) * 100);
  const QString symbol = currencySymbol.trimmed();
  const QString upper = symbol.toUpper();
  const bool saudi = symbol == QStringLiteral("ر.س") || symbol == QLatin1String("SAR") ||
                     symbol == QLatin1String("SR") || symbol == QStringLiteral("﷼") ||
                     upper == QLatin1String("SAR") || upper == QLatin1String("SR");
  const QString major = saudi ? QStringLiteral("ريال سعودي") : QStringLiteral("وحدة نقدية");
  const QString minorUnit = saudi ? QStringLiteral("هللة") : QStringLiteral("جزء");
  QStringList parts{_convertArabic(whole) + QLatin1Char(' ') + major};
  if (minor > 0) parts << _convertArabic(minor) + QLatin1Char(' ') + minorUnit;
  QString s = parts.join(QStringLiteral(" و")) + QStringLiteral(" فقط");
  if (negative && (whole > 0 || minor > 0)) s = QStringLiteral("سالب ") + s;
  return s;
}

// ---- LocalizedNumberWords

QString LocalizedNumberWords::amount(const QString& currencySymbol, const QString& languageCode,
                                     double amount) {
  struct Words {
    const char* andWord;
    const char* only;
    const char* minus;
  };
  Words w{};
  if (languageCode == QLatin1String("fr"))
    w = {"et", "seulement", "moins"};
  else if (languageCode == QLatin1String("ur"))
    w = {"اور", "فقط", "منفی"};
  else if (languageCode == QLatin1String("tr"))
    w = {"ve", "yalnız", "eksi"};
  else
    throw std::invalid_argument("language: unsupported language code \"" + languageCode.toStdString() + "\"");
  const double size = std::isfinite(amount) ? std::fabs(amount) : 0;
  const std::int64_t cents = roundHalfAway(std::min(size, kLargest) * 100);
  const std::int64_t whole = cents / 100, minor = cents % 100;
  const QString prefix = amount < 0 ? u(w.minus) + QLatin1Char(' ') : QString();
  QString minorText;
  if (minor > 0) {
    QString unit;
    if (languageCode == QLatin1String("fr"))
      unit = minor == 1 ? QStringLiteral("centime") : QStringLiteral("centimes");
    else if (languageCode == QLatin1String("ur"))
      unit = QStringLiteral("پیسے");
    else
      unit = currencySymbol == QStringLiteral("₺") ? QStringLiteral("kuruş") : QStringLiteral("sent");
    minorText = QLatin1Char(' ') + u(w.andWord) + QLatin1Char(' ') + number(minor, languageCode) +
                QLatin1Char(' ') + unit;
  }
  return prefix + number(whole, languageCode) + QLatin1Char(' ') + currencySymbol + minorText +
         QLatin1Char(' ') + u(w.only);
}

QString LocalizedNumberWords::number(std::int64_t n, const QString& languageCode) {
  if (languageCode == QLatin1String("fr")) return _french(n);
  if (languageCode == QLatin1String("ur")) return _urdu(n);
  if (languageCode == QLatin1String("tr")) return _turkish(n);
  throw std::invalid_argument("language: unsupported language code \"" + languageCode.toStdString() + "\"");
}

QString LocalizedNumberWords::_french(std::int64_t n) {
  if (n < 0) n = 0;
  if (n < 17) return u(kFrenchOnes[std::size_t(n)]);
  if (n < 20) return QStringLiteral("dix-") + u(kFrenchOnes[std::size_t(n - 10)]);
  if (n < 70) {
    const QString t = u(kFrenchTens[std::size_t(n / 10)]);
    const std::int64_t units = n % 10;
    if (units == 0) return t;
    if (units == 1) return t + QStringLiteral(" et un");
    return t + QLatin1Char('-') + u(kFrenchOnes[std::size_t(units)]);
  }
  if (n < 80) {
    if (n == 71) return QStringLiteral("soixante et onze");
    return QStringLiteral("soixante-") + _french(n - 60);
  }
  if (n < 100) {
    if (n == 80) return QStringLiteral("quatre-vingts");
    return QStringLiteral("quatre-vingt-") + _french(n - 80);
  }
  if (n < 1000) {
    const std::int64_t h = n / 100, r = n % 100;
    QString s = h == 1 ? QStringLiteral("cent")
                       : u(kFrenchOnes[std::size_t(h)]) + QStringLiteral(" cent") + (r == 0 ? "s" : "");
    if (r > 0) s += QLatin1Char(' ') + _french(r);
    return s;
  }
  static const std::array<Scale, 4> scales = {
      {{1000000000000, "billion"}, {1000000000, "milliard"}, {1000000, "million"}, {1000, "mille"}}};
  for (const auto& [value, word] : scales) {
    if (n < value) continue;
    const std::int64_t q = n / value, r = n % value;
    const QString scale = QString::fromLatin1(word);
    QString s;
    if (scale == QLatin1String("mille")) {
      if (q == 1) {
        s = scale;
      } else {
        QString count = _french(q);
        if (count.endsWith(QLatin1String("cents")) || count.endsWith(QLatin1String("vingts"))) count.chop(1);
        s = count + QLatin1Char(' ') + scale;
      }
    } else {
      s = _french(q) + QLatin1Char(' ') + scale + (q >= 2 ? "s" : "");
    }
    if (r > 0) s += QLatin1Char(' ') + _french(r);
    return s;
  }
  return {};
}

QString LocalizedNumberWords::_turkish(std::int64_t n) {
  if (n < 0) n = 0;
  if (n < 10) return u(kTurkishOnes[std::size_t(n)]);
  if (n < 100) {
    QString s = u(kTurkishTens[std::size_t(n / 10)]);
    if (n % 10 > 0) s += QLatin1Char(' ') + u(kTurkishOnes[std::size_t(n % 10)]);
    return s;
  }
  static const std::array<Scale, 5> scales = {
      {{1000000000000, "trilyon"}, {1000000000, "milyar"}, {1000000, "milyon"}, {1000, "bin"}, {100, "yüz"}}};
  for (const auto& [value, word] : scales) {
    if (n < value) continue;
    const std::int64_t q = n / value, r = n % value;
    QString s = q == 1 && value <= 1000 ? u(word) : _turkish(q) + QLatin1Char(' ') + u(word);
    if (r > 0) s += QLatin1Char(' ') + _turkish(r);
    return s;
  }
  return {};
}

QString LocalizedNumberWords::_urdu(std::int64_t n) {
  if (n < 0) n = 0;
  if (n < 100) return u(kUrdu[std::size_t(n)]);
  static const std::array<Scale, 6> scales = {{{100000000000, "کھرب"},
                                               {1000000000, "ارب"},
                                               {10000000, "کروڑ"},
                                               {100000, "لاکھ"},
                                               {1000, "ہزار"},
                                               {100, "سو"}}};
  for (const auto& [value, word] : scales) {
    if (n < value) continue;
    const std::int64_t q = n / value, r = n % value;
    QString s = _urdu(q) + QLatin1Char(' ') + u(word);
    if (r > 0) s += QLatin1Char(' ') + _urdu(r);
    return s;
  }
  return {};
}

// ---- ArabicPdfSupport

QString ArabicPdfSupport::arabicRiyalWords(double amount) {
  const std::int64_t whole = wholeOf(amount);
  const std::int64_t minor = std::max<std::int64_t>(0, roundHalfAway((amount - double(whole)) * 100));
  QString s = _number(whole) + QStringLiteral(" ريال سعودي");
  if (minor > 0 && amount >= 0) s += QStringLiteral(" و") + _number(minor) + QStringLiteral(" هللة");
  return s + QStringLiteral(" فقط");
}

QString ArabicPdfSupport::_number(std::int64_t n) {
  if (n <= 0) return QStringLiteral("صفر");
  auto words = [](std::int64_t v) { return v == 0 ? QString() : _number(v); };
  if (n < 1000) return CurrencyToWordsHelper::_convertArabic(n);
  QString s;
  std::int64_t rest;
  if (n < 1000000) {
    const std::int64_t t = n / 1000;
    rest = n % 1000;
    if (t == 1)
      s = QStringLiteral("ألف");
    else if (t == 2)
      s = QStringLiteral("ألفان");
    else if (t <= 10)
      s = words(t) + QStringLiteral(" آلاف");
    else
      s = words(t) + QStringLiteral(" ألف");
  } else {
    const std::int64_t m = n / 1000000;
    rest = n % 1000000;
    if (m == 1)
      s = QStringLiteral("مليون");
    else if (m == 2)
      s = QStringLiteral("مليونان");
    else if (m <= 10)
      s = words(m) + QStringLiteral(" ملايين");
    else
      s = words(m) + QStringLiteral(" مليون");
  }
  if (rest != 0) s += QStringLiteral(" و") + words(rest);
  return s;
}

}  // namespace printing
