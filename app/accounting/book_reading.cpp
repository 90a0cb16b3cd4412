#include <app/accounting/book_reading.h>

#include <QLocale>
#include <QTime>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace accounting {

namespace {

constexpr int kScaleDigits = 9;

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

namespace {

// The decimal text without its blanks, read as Money::parse says; `Text` is
// a QStringView or a std::string_view.
template <class Text>
std::optional<Money> parseDecimal(Text text) {
  const auto code = [&](qsizetype i) -> char32_t {
    if constexpr (std::is_same_v<Text, QStringView>)
      return text[i].unicode();
    else
      return static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
  };
  const auto isDigit = [&](qsizetype i) { return code(i) >= U'0' && code(i) <= U'9'; };
  const auto digit = [&](qsizetype i) { return static_cast<int>(code(i) - U'0'); };
  qsizetype i = 0;
  const auto n = static_cast<qsizetype>(text.size());
  bool minus = false;
  if (i < n && (code(i) == U'+' || code(i) == U'-')) minus = code(i++) == U'-';
  // The digits (the first 40), the point's place and the exponent.
  __int128 mantissa = 0;
  int kept = 0;
  int fraction = 0;
  bool point = false, any = false;
  for (; i < n; ++i) {
    if (isDigit(i)) {
      any = true;
      if (kept < 40) {
        mantissa = mantissa * 10 + digit(i);
        ++kept;
        if (point) ++fraction;
      } else if (!point) {
        return std::nullopt;  // beyond any amount
      }
    } else if (code(i) == U'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (i < n && (code(i) == U'e' || code(i) == U'E')) {
    ++i;
    bool expMinus = false;
    if (i < n && (code(i) == U'+' || code(i) == U'-')) expMinus = code(i++) == U'-';
    bool expAny = false;
    for (; i < n && isDigit(i); ++i) {
      expAny = true;
      if (exponent < 100) exponent = exponent * 10 + digit(i);
    }
    if (!expAny) return std::nullopt;
    if (expMinus) exponent = -exponent;
  }
  if (i != n) return std::nullopt;
  // value = digits * 10^(exponent - fraction); units = value * 10^9.
  const int shift = exponent - fraction + kScaleDigits;
  __int128 units = 0;
  if (shift >= 0) {
    if (shift > 29) return mantissa == 0 ? std::optional<Money>(Money()) : std::nullopt;
    units = mantissa * pow10(shift);
  } else {
    const int cut = -shift;
    if (cut > 38) {
      units = 0;
    } else {
      const __int128 p = pow10(cut);
      units = mantissa / p;
      const __int128 rest = mantissa % p;
      if (rest * 2 >= p) ++units;  // half away from zero, below a billionth
    }
  }
  return Money::fromUnits(minus ? -units : units);
}

}  // namespace

std::optional<Money> Money::parse(QStringView text) { return parseDecimal(text.trimmed()); }

Money Money::ofNumber(double value) {
  if (!std::isfinite(value)) return {};
  // A whole amount needs no text; below 2^53 every whole double is exact.
  if (std::trunc(value) == value && std::abs(value) < 9.0e15) return whole(static_cast<std::int64_t>(value));
  // An amount nearest to a whole number of billionths: below 2^21 two
  // billionths apart are never the same double, so the shortest text that
  // reads back as this double is that number of billionths, and the text
  // need not be written. (k is found within 0.4 of value * 1e9; k / 1e9 is
  // one correctly rounded division.)
  if (std::abs(value) < 2097152.0) {
    const long long k = std::llround(value * 1e9);
    if (static_cast<double>(k) / 1e9 == value) return fromUnits(k);
  }
  // The shortest text that reads back as the same double, as the stored
  // number's text form is written.
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (error != std::errc()) return {};
  return parseDecimal(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())))
      .value_or(Money());
}

double Money::toDouble() const {
  const __int128 whole = units_ / kScale;
  const __int128 part = units_ % kScale;
  return static_cast<double>(whole) + static_cast<double>(part) / static_cast<double>(kScale);
}

Money moneyOf(const store::Record& value) {
  switch (value.type()) {
    case store::Record::value_t::number_integer:
      return Money::whole(value.get<std::int64_t>());
    case store::Record::value_t::number_unsigned:
      return Money::fromUnits(static_cast<__int128>(value.get<std::uint64_t>()) * Money::kScale);
    case store::Record::value_t::number_float:
    case store::Record::value_t::string: {
      // The text form: a stored 99.995 reads 99.995, not its binary neighbour.
      const std::string t = store::textOf(value);
      if (!store::parseNumber(t)) return {};
      return Money::parse(QString::fromStdString(t)).value_or(Money());
    }
    default:
      return {};
  }
}

Money moneyAt(const store::Record& r, std::string_view key) {
  const store::Record* v = store::find(r, key);
  return v ? moneyOf(*v) : Money();
}

QString textAt(const store::Record& r, std::string_view key) { return store::text(r, key); }

QString textOfValue(const store::Record& value) { return store::toQString(store::textOf(value)); }

std::int64_t wholeAt(const store::Record& r, std::string_view key) { return wholeOf(store::find(r, key)); }

std::int64_t wholeOf(const store::Record* v) {
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  const std::optional<double> d = store::numberOf(*v);
  if (!d || std::abs(*d) > 9.0e18) return 0;
  return static_cast<std::int64_t>(std::trunc(*d));
}

std::int64_t secondsOrMillisMicros(std::int64_t stored) {
  if (stored >= kMillisecondsFrom) return millisMicros(stored);
  // Seconds below the milliseconds' threshold always fit; far negative ones
  // stay at the start, as a time too far out stays at its end.
  constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min() / 1'000'000;
  return stored < kFirst ? std::numeric_limits<std::int64_t>::min() : stored * 1'000'000;
}

PeriodBounds boundsOf(const BookPeriod& period) {
  PeriodBounds b;
  if (!period.start) return b;
  b.all = false;
  const QDate first = *period.start;
  if (!period.end) {
    // The day itself: from its midnight (included) to the next one.
    b.lower = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch() * 1000 - 1;
    b.upper = QDateTime(first.addDays(1), QTime(0, 0)).toMSecsSinceEpoch() * 1000;
    return b;
  }
  b.lower = QDateTime(first, QTime(0, 0)).addSecs(-1).toMSecsSinceEpoch() * 1000;
  b.upper = QDateTime(*period.end, QTime(23, 59, 59)).addSecs(1).toMSecsSinceEpoch() * 1000;
  return b;
}

QString dayText(const QDate& day, const QString& pattern) { return QLocale::c().toString(day, pattern); }

QString periodText(const BookPeriod& period, const QString& startPattern) {
  if (!period.start) return QStringLiteral("All Time");
  if (!period.end) return dayText(*period.start);
  return dayText(*period.start, startPattern) + QStringLiteral(" - ") + dayText(*period.end);
}

QString amountText(double amount) { return QString::number(amount, 'f', 2); }

bool isBankMode(const QString& mode, const QString& reference) {
  static const std::array<QString, 10> words = {
      QStringLiteral("bank"),  QStringLiteral("upi"),    QStringLiteral("card"), QStringLiteral("online"),
      QStringLiteral("qr"),    QStringLiteral("cheque"), QStringLiteral("gpay"), QStringLiteral("phonepe"),
      QStringLiteral("paytm"), QStringLiteral("wallet")};
  const QString m = mode.toLower().trimmed();
  for (const QString& w : words)
    if (m.contains(w)) return true;
  const QString r = reference.toLower().trimmed();
  for (const QString& w : words)
    if (r.contains(w)) return true;
  return false;
}

BookCompany companyFrom(const store::Record& account) {
  BookCompany c;
  if (!account.is_object()) return c;
  const store::Record* symbol = store::find(account, "currencySymbol");
  if (symbol && !symbol->is_null())
    c.currencySymbol = QString::fromStdString(store::textOf(*symbol)).trimmed();
  // A header value that is not text ends the reading there; what was read
  // before it stays.
  QString* fields[] = {&c.name, &c.address, &c.phone};
  const char* keys[] = {"name", "address", "phone"};
  for (int i = 0; i < 3; ++i) {
    const store::Record* v = store::find(account, keys[i]);
    if (!v || v->is_null()) continue;
    if (!v->is_string()) break;
    *fields[i] = QString::fromStdString(v->get<std::string>());
  }
  return c;
}

}  // namespace accounting
