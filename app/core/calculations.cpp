#include <app/core/calculations.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace core {

QString Calculations::numberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  if (value == 0) return QStringLiteral("0");  // -0 too

  // Shortest round-trip digits in scientific form: "d.ddde+XX".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string sci(buf, res.ptr);
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int k = int(digits.size());
  const int n = std::stoi(sci.substr(e + 1)) + 1;  // position of the decimal point

  std::string out = value < 0 ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits + std::string(size_t(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(size_t(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += (n - 1 >= 0 ? "+" : "-");
    out += std::to_string(std::abs(n - 1));
  }
  return QString::fromStdString(out);
}

QString Calculations::compressDoubleToString(std::optional<double> value) {
  if (!value) return {};
  // A whole value prints without a point; the engine's text of a whole double
  // already has none, and -0.0 prints as "0".
  return numberText(*value);
}

double round2(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e21) return x;
  // glibc prints the exact decimal expansion of a double; 40 fraction
  // digits show any value that is not an exact half of a hundredth as off
  // it, so the third digit alone decides.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.40f", std::fabs(x));
  std::string text(digits);
  const std::size_t point = text.find('.');
  std::string kept = text.substr(0, point) + text.substr(point + 1, 2);  // hundredths as an integer text
  if (text[point + 3] >= '5') {
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[std::size_t(i)] == '9') kept[std::size_t(i--)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[std::size_t(i)];
  }
  kept.insert(kept.size() - 2, ".");
  const double out = std::strtod(kept.c_str(), nullptr);
  // A negative amount that rounds to nothing is 0, not -0.
  return std::signbit(x) && out != 0 ? -out : out;
}

}  // namespace core
