/*
 * Turns doubles into text and rounds them in decimal, through std::to_chars so that the locale has
 * no effect. shortestText() prints the fewest digits that read back to the same value, and
 * compactText() uses it for fractions. fixed() rounds the exact stored value to a number of
 * decimals, and roundTo() parses that text back into a double.
 */
#include <app/core/number_text.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace core {

namespace {

QString nonFinite(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// The shortest round-trip digits of |v| and the decimal exponent of the
// first digit: v = 0.d1d2d3... * 10^(point).
void shortestDigits(double v, std::string& digits, int& point) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string s(buf, res.ptr);
  const auto e = s.find('e');
  // For 0.00125 the text is "1.25e-03": digits become "125", the exponent -3 and point -2, as in
  // 0.125 * 10^-2.
  const int exp10 = std::atoi(s.c_str() + e + 1);
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  point = exp10 + 1;
}

}  // namespace

QString shortestText(double v) {
  if (!std::isfinite(v)) return nonFinite(v);
  const bool neg = std::signbit(v);
  if (v == 0) return neg ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  std::string digits;
  int point = 0;
  shortestDigits(v, digits, point);
  const int n = int(digits.size());
  std::string out = neg ? "-" : "";
  // Plain form runs from 0.000001 (point -5) to just below 1e21 (point 21); 1e-7 and 1e21 print as
  // "1e-7" and "1e+21".
  if (point >= -5 && point <= 21) {
    // Plain decimal form.
    if (point <= 0) {
      out += "0." + std::string(size_t(-point), '0') + digits;
    } else if (point >= n) {
      out += digits + std::string(size_t(point - n), '0') + ".0";
    } else {
      out += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
  } else {
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    const int e = point - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString compactText(std::optional<double> v) {
  if (!v) return {};
  const double x = *v;
  if (std::isfinite(x) && std::fmod(x, 1.0) == 0) {
    char buf[400];
    // The comparison turns -0.0 into 0.0, so no "-0" appears. The largest double has 309 digits,
    // which fits the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, x == 0 ? 0.0 : x, std::chars_format::fixed, 0);
    return QString::fromLatin1(buf, r.ptr - buf);
  }
  return shortestText(x);
}

QString fixed(double v, int digits) {
  if (!std::isfinite(v)) return nonFinite(v);
  if (digits < 0) digits = 0;
  if (digits > 20) digits = 20;
  const bool neg = std::signbit(v);
  const double a = std::fabs(v);
  // Every double has a finite decimal expansion; print all of it so that the
  // rounding below sees the exact stored value, not a pre-rounded one.
  int exp2 = 0;
  // The lowest bit of a is worth at least 2^(exp2 - 53), so 53 - exp2 decimals hold the whole
  // value. For large values that is negative, and digits + 1 keeps the deciding digit present.
  std::frexp(a, &exp2);
  const int exact = std::max(digits + 1, 53 - exp2 + 1);
  std::string buf(size_t(exact + 400), '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, exact);
  std::string s(buf.data(), r.ptr);
  const auto dot = s.find('.');
  std::string intPart = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  const bool roundUp = frac[size_t(digits)] >= '5';  // half away from zero
  std::string kept = intPart + frac.substr(0, size_t(digits));
  if (roundUp) {
    // Carries through nines: 9.996 to two decimals keeps "999", turns to "000", gains a leading 1
    // and prints "10.00".
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[size_t(i)];
  }
  std::string out = neg ? "-" : "";
  const size_t intLen = kept.size() - size_t(digits);
  out += kept.substr(0, intLen);
  if (digits > 0) out += "." + kept.substr(intLen);
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// The digit limits of fixed() apply here too: 2.5 with -1 digits rounds as with 0 and gives 3.
double roundTo(double v, int digits) {
  if (!std::isfinite(v)) return v;
  const std::string s = fixed(v, digits).toStdString();
  double out = 0;
  const char* b = s.c_str();
  bool neg = *b == '-';
  if (neg) ++b;
  std::from_chars(b, s.c_str() + s.size(), out);
  return neg ? -out : out;
}

}  // namespace core
