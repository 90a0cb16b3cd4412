#pragma once
// How the older books read the business documents, in one place: amounts
// as exact decimals (a stored number or numeric text, anything else 0),
// texts, the stored times in their units, and the book period that every
// book filters by.
//
// The books add thousands of amounts; a running double drifts (0.1 + 0.2),
// so every sum is a Money and only the finished figures become doubles.

#include <app/store/record.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace accounting {

// An exact decimal amount: a count of billionths of the currency unit.
class Money {
 public:
  static constexpr std::int64_t kScale = 1'000'000'000;
  constexpr Money() = default;
  static Money fromUnits(__int128 units) {
    Money m;
    m.units_ = units;
    return m;
  }
  static Money whole(std::int64_t value) { return fromUnits(static_cast<__int128>(value) * kScale); }
  // A decimal text ("12", "-3.50", " 1e3 "); none when it is not one.
  static std::optional<Money> parse(QStringView text);
  // A number as the store's one number rule reads it (store::num): the
  // decimal of its shortest text, as moneyOf reads the same stored number;
  // a value that is not finite is 0.
  static Money ofNumber(double value);

  Money& operator+=(Money o) {
    units_ += o.units_;
    return *this;
  }
  Money& operator-=(Money o) {
    units_ -= o.units_;
    return *this;
  }
  friend Money operator+(Money a, Money b) { return a += b; }
  friend Money operator-(Money a, Money b) { return a -= b; }
  Money operator-() const { return fromUnits(-units_); }
  friend auto operator<=>(Money a, Money b) = default;
  friend bool operator==(Money a, Money b) = default;

  bool isZero() const { return units_ == 0; }
  bool positive() const { return units_ > 0; }
  bool negative() const { return units_ < 0; }
  Money abs() const { return units_ < 0 ? -*this : *this; }
  __int128 units() const { return units_; }
  // The nearest double, made once a figure is finished.
  double toDouble() const;

 private:
  __int128 units_ = 0;
};

// The value under `key` as an amount: its text form read as a decimal; a
// missing, null or unreadable value is 0.
Money moneyAt(const store::Record& r, std::string_view key);
Money moneyOf(const store::Record& value);
// The value's text form; missing or null is "".
QString textAt(const store::Record& r, std::string_view key);
QString textOfValue(const store::Record& value);

// A stored time as a whole number: a number or a numeric text, cut to its
// whole part; anything else (or none) 0.
std::int64_t wholeAt(const store::Record& r, std::string_view key);
std::int64_t wholeOf(const store::Record* value);

// The instants the books compare, in microseconds since the epoch.
// An order's `timestamp` is microseconds.
inline std::int64_t orderMicros(std::int64_t stored) { return stored; }
// A purchase's or expense's `timestamp` and a party entry's `date` for the
// balance sheet and trial balance: milliseconds from 10,000,000,000 up,
// seconds below.
inline constexpr std::int64_t kMillisecondsFrom = 10'000'000'000;
std::int64_t secondsOrMillisMicros(std::int64_t stored);
// The profit and loss account reads purchases and expenses as milliseconds.
// A time too far out to be counted in microseconds stays at the end it lies
// beyond, outside every period, instead of wrapping into one.
inline std::int64_t millisMicros(std::int64_t stored) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max() / 1000;
  if (stored > kLast) return std::numeric_limits<std::int64_t>::max();
  if (stored < -kLast) return std::numeric_limits<std::int64_t>::min();
  return stored * 1000;
}

// The book period: no start is all time; a start alone its one day; a start
// and an end every day from the first to the last. Only the calendar days
// count, in local time.
struct BookPeriod {
  std::optional<QDate> start;
  std::optional<QDate> end;  // only with a start

  static BookPeriod allTime() { return {}; }
  static BookPeriod day(QDate d) { return {d, std::nullopt}; }
  static BookPeriod range(QDate first, QDate last) { return {first, last}; }
  bool isAllTime() const { return !start; }
  bool operator==(const BookPeriod&) const = default;
};

// The period as an open interval of instants (microseconds): a document is
// in it when lower < t < upper. One day runs from its midnight (the second
// before it excluded) to the next; a range from one second before the
// first day's midnight to the midnight after the last day, so 23:59:59.500
// on the day before the first is in and 23:59:59.000 is not.
struct PeriodBounds {
  std::int64_t lower = 0;  // excluded
  std::int64_t upper = 0;  // excluded
  bool all = true;
  bool contains(std::int64_t micros) const { return all || (micros > lower && micros < upper); }
};
PeriodBounds boundsOf(const BookPeriod& period);
inline bool isDateInRange(const BookPeriod& period, std::int64_t micros) {
  return boundsOf(period).contains(micros);
}

// The period label: "All Time", "05 Mar 2025", or both days joined by
// " - ", the first written `startPattern` ("dd MMM yyyy" or "dd MMM").
// English month names, as the PDFs print them.
QString periodText(const BookPeriod& period, const QString& startPattern = QStringLiteral("dd MMM yyyy"));
// "dd MMM yyyy" in English.
QString dayText(const QDate& day, const QString& pattern = QStringLiteral("dd MMM yyyy"));

// Two decimals, no grouping (87.5 -> "87.50").
QString amountText(double amount);

// The money channel of a payment: true when its mode or reference names a
// bank channel (bank, upi, card, online, qr, cheque, gpay, phonepe, paytm,
// wallet), false for cash.
bool isBankMode(const QString& mode, const QString& reference);

// The company header of every book: from the first account record, the
// symbol trimmed ("₹" when it has none; an empty one stays empty).
struct BookCompany {
  QString currencySymbol = QStringLiteral("\u20B9");
  QString name, address, phone;
};
BookCompany companyFrom(const store::Record& account);

}  // namespace accounting
