/*
 * Converts between epoch counts, QDateTime and ISO texts, and formats dates by walking an LDML
 * pattern one run of equal letters at a time. QDateTime holds nothing finer than milliseconds, so
 * the ISO functions carry the last three microsecond digits beside it. Counts are split by
 * floorDiv, so moments before 1970 split the same way as later ones.
 */
#include <app/core/time_util.h>

#include <QLocale>
#include <QRegularExpression>

#include <chrono>

namespace core {

namespace {

QString pad(qint64 v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division cuts toward zero, so the quotient is lowered when the signs differ and something
  // is left over: -1 / 1000 gives -1 here, not 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

QLocale localeFor(const QString& language) {
  if (language.isEmpty() || language.startsWith(QLatin1String("en"))) return QLocale(QLocale::English);
  QLocale l(language);
  // QLocale falls back to the C locale for a name it does not know; English takes its place.
  if (l.language() == QLocale::C) return QLocale(QLocale::English);
  return l;
}

}  // namespace

std::int64_t nowMicros() {
  using namespace std::chrono;
  // This is the wall clock, so a later call can return a smaller value if the clock was set back
  // in between.
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime fromMicros(std::int64_t micros) { return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000)); }
QDateTime fromMillis(std::int64_t millis) { return QDateTime::fromMSecsSinceEpoch(millis); }
// The result is a multiple of 1000: a count passed through fromMicros and back loses its last
// three digits.
std::int64_t toMicros(const QDateTime& dt) { return dt.toMSecsSinceEpoch() * 1000; }

QString isoLocal(const QDateTime& dt, int extraMicros) {
  const QDateTime l = dt.toLocalTime();
  const QDate d = l.date();
  const QTime t = l.time();
  QString s = pad(d.year(), 4) + "-" + pad(d.month(), 2) + "-" + pad(d.day(), 2) + "T" + pad(t.hour(), 2) +
              ":" + pad(t.minute(), 2) + ":" + pad(t.second(), 2) + "." + pad(t.msec(), 3);
  // The padding keeps the digits in place: 7 microseconds after .123 must read .123007, not .1237.
  if (extraMicros > 0) s += pad(extraMicros % 1000, 3);
  return s;
}

QString isoLocalFromMicros(std::int64_t micros) {
  // Rounding down keeps the remainder between 0 and 999: -1 splits into -1 ms and 999
  // microseconds. A negative remainder would be dropped by isoLocal.
  const std::int64_t ms = floorDiv(micros, 1000);
  return isoLocal(QDateTime::fromMSecsSinceEpoch(ms), int(micros - ms * 1000));
}

QString isoLocalNow() { return isoLocalFromMicros(nowMicros()); }

std::optional<std::int64_t> parseIsoToMicros(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks digits only; a day such as 30 February is refused here.
  if (!date.isValid()) return std::nullopt;
  const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  // A fraction of "5" becomes "500000", and digits past the sixth are cut, not rounded. The first
  // three go into the QTime as milliseconds, and the rest is added to the result at the end.
  const QString frac = (m.captured(7) + "000000").left(6);
  const int micros = frac.toInt();
  const QTime time(h, mi, s, micros / 1000);
  QDateTime dt;
  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    dt = QDateTime(date, time);
  } else if (zone.compare("Z", Qt::CaseInsensitive) == 0) {
    dt = QDateTime(date, time, Qt::UTC);
  } else {
    // "+05:30" and "+0530" both become "0530", giving 5 * 3600 + 30 * 60 = 19800 seconds; "+05"
    // has no minutes and counts them as 0.
    QString digits = zone.mid(1).remove(':');
    const int oh = digits.left(2).toInt(), om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    const int offset = (oh * 3600 + om * 60) * (zone.startsWith('-') ? -1 : 1);
    dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
  }
  if (!dt.isValid()) return std::nullopt;
  return dt.toMSecsSinceEpoch() * 1000 + micros % 1000;
}

// 31 March 2024 belongs to 2023, 1 April 2024 to 2024.
int financialYearStart(const QDate& date) { return date.month() >= 4 ? date.year() : date.year() - 1; }

QString financialYearLabel(const QDate& date) {
  const int start = financialYearStart(date);
  // 1999 gives "1999-00". Adding 100 before the second remainder keeps it from going negative for
  // years before zero.
  return QString::number(start) + "-" + pad(((start + 1) % 100 + 100) % 100, 2);
}

QString formatDate(const QDateTime& dt, const QString& pattern, const QString& language) {
  const QLocale loc = localeFor(language);
  // The fields are read in the zone dt carries; a caller who wants local time must pass a local
  // value.
  const QDate d = dt.date();
  const QTime t = dt.time();
  QString out;
  const qsizetype n = pattern.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\'')) {
      // Quoted literal; '' is one quote, inside or outside quotes.
      if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
        out += QLatin1Char('\'');
        i += 2;
        continue;
      }
      ++i;
      // Copies up to the closing quote; a literal left open runs to the end of the pattern.
      while (i < n) {
        if (pattern[i] == QLatin1Char('\'')) {
          if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
            out += QLatin1Char('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pattern[i++];
      }
      continue;
    }
    // Only ASCII letters can be pattern letters. Digits, punctuation and letters of other scripts
    // are copied as they stand.
    if (!c.isLetter() || c.unicode() > 127) {
      out += c;
      ++i;
      continue;
    }
    qsizetype run = 1;
    while (i + run < n && pattern[i + run] == c) ++run;
    i += run;
    const int k = int(run);
    switch (c.toLatin1()) {
      case 'y':
        // Two letters alone shorten the year: 2024 is "24" for yy, "2024" for y and "02024" for
        // yyyyy.
        out += k == 2 ? pad(d.year() % 100, 2) : pad(d.year(), k);
        break;
      case 'M':
      case 'L':
        if (k >= 4)
          out += loc.monthName(d.month(), QLocale::LongFormat);
        else if (k == 3)
          out += loc.monthName(d.month(), QLocale::ShortFormat);
        else
          out += pad(d.month(), k);
        break;
      case 'd':
        out += pad(d.day(), k);
        break;
      case 'E':
        out += loc.dayName(d.dayOfWeek(), k >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
        break;
      case 'H':
        out += pad(t.hour(), k);
        break;
      case 'k':
        // Counts 1 to 24, so midnight is 24.
        out += pad(t.hour() == 0 ? 24 : t.hour(), k);
        break;
      case 'h':
        // Counts 1 to 12: both midnight and noon are 12, and 13 is 1.
        out += pad(t.hour() % 12 == 0 ? 12 : t.hour() % 12, k);
        break;
      case 'K':
        // Counts 0 to 11, so noon is 0.
        out += pad(t.hour() % 12, k);
        break;
      case 'm':
        out += pad(t.minute(), k);
        break;
      case 's':
        out += pad(t.second(), k);
        break;
      case 'S': {
        // Fraction of the second, truncated to k digits.
        QString frac = pad(t.msec(), 3) + QString(std::max(0, k - 3), QLatin1Char('0'));
        out += frac.left(k);
        break;
      }
      case 'a':
        out += t.hour() < 12 ? loc.amText() : loc.pmText();
        break;
      default:
        out += QString(k, c);
        break;  // letters without a meaning here pass through
    }
  }
  return out;
}

QString formatMicros(std::int64_t micros, const QString& pattern, const QString& language) {
  return formatDate(fromMicros(micros), pattern, language);
}

}  // namespace core
