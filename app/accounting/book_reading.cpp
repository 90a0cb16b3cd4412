#include <app/accounting/book_reading.h>

#include <QLocale>
#include <QTime>

#include <array>
#include <cmath>

namespace accounting {

namespace {

constexpr int kScaleDigits = 9;

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

std::optional<Money> Money::parse(QStringView text) {
  text = text.trimmed();
  qsizetype i = 0;
  const qsizetype n = text.size();
  bool minus = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) minus = text[i++] == u'-';
  // The digits, the point's place and the exponent.
  QString digits;
  int fraction = 0;
  bool point = false, any = false;
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c.isDigit() && c.unicode() < 128) {
      any = true;
      if (digits.size() < 40) {
        digits += c;
        if (point) ++fraction;
      } else if (!point) {
        return std::nullopt;  // beyond any amount
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool expMinus = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) expMinus = text[i++] == u'-';
    bool expAny = false;
    for (; i < n && text[i].isDigit() && text[i].unicode() < 128; ++i) {
      expAny = true;
      if (exponent < 100) exponent = exponent * 10 + text[i].digitValue();
    }
    if (!expAny) return std::nullopt;
    if (expMinus) exponent = -exponent;
  }
  if (i != n) return std::nullopt;
  // value = digits * 10^(exponent - fraction); units = value * 10^9.
  const int shift = exponent - fraction + kScaleDigits;
  __int128 mantissa = 0;
  for (QChar c : digits) mantissa = mantissa * 10 + c.digitValue();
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
  return fromUnits(minus ? -units : units);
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

std::int64_t wholeAt(const store::Record& r, std::string_view key) {
  const store::Record* v = store::find(r, key);
  if (!v) return 0;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  const std::optional<double> d = store::numberOf(*v);
  if (!d || std::abs(*d) > 9.0e18) return 0;
  return static_cast<std::int64_t>(std::trunc(*d));
}

std::int64_t secondsOrMillisMicros(std::int64_t stored) {
  return stored >= kMillisecondsFrom ? stored * 1000 : stored * 1'000'000;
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
