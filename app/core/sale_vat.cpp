/*
 * Computes VAT in whole halalas. decimalScaled first turns each double into a scaled 128-bit
 * integer, and quotients that need rounding go through roundedDivision, so binary fractions stay
 * out of the sums. saleTax groups the lines by rate, shares the service charge and write-off over
 * the groups, and derives the taxable amounts, VAT and totals from the result. The grouping has to
 * finish before the sharing, because each share weighs one group's gross against the gross of them
 * all.
 */
#include <app/core/sale_vat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace core {

namespace {

__int128 pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Prices to a hundred-millionth, quantities and rates to a millionth: finer
// than any price list or scale, and their products stay far inside 128 bits.
constexpr int kPriceDigits = 8;
constexpr int kQuantityDigits = 6;
constexpr int kRateDigits = 6;

// In millionths of a percent: 15 becomes 15000000. As an integer it also serves as the key that
// tells rates apart.
__int128 rateUnits(double ratePercent) { return decimalScaled(ratePercent, kRateDigits); }

QString scaledText(__int128 value, int digits) {
  __int128 a = value < 0 ? -value : value;
  std::string out;
  // Runs at least once, so zero still yields a digit. The padding below guarantees a digit before
  // the point: -5 with two digits goes "5", "005", "0.05", "-0.05".
  do {
    out.insert(out.begin(), char('0' + int(a % 10)));
    a /= 10;
  } while (a > 0);
  if (int(out.size()) <= digits) out.insert(0, std::size_t(digits + 1) - out.size(), '0');
  if (digits > 0) out.insert(out.size() - std::size_t(digits), 1, '.');
  if (value < 0) out.insert(out.begin(), '-');
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace

__int128 decimalScaled(double v, int digits) {
  if (!std::isfinite(v) || v == 0) return 0;
  // The zero fill matters: to_chars writes no terminator, and the atoi below needs a character
  // after the exponent digits at which to stop.
  std::array<char, 40> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
  if (error != std::errc()) return 0;
  const std::string_view text(buffer.data(), std::size_t(end - buffer.data()));
  bool negative = false;
  __int128 mantissa = 0;
  int fraction = 0, exponent = 0;
  bool point = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') negative = true, ++i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + (c - '0');
      if (point) ++fraction;
    } else if (c == '.') {
      point = true;
    } else if (c == 'e' || c == 'E') {
      exponent = std::atoi(text.data() + i + 1);
      break;
    }
  }
  // For 2.675 at two digits the mantissa is 2675 and fraction is 3, so shift is -1 and 2675 / 10
  // rounds to 268. With a shift below -36 the value is far under half a unit, hence the plain 0.
  const int shift = exponent - fraction + digits;
  __int128 scaled = 0;
  if (shift >= 0)
    scaled = shift > 30 ? 0 : mantissa * pow10(shift);
  else
    scaled = -shift > 36 ? 0 : roundedDivision(mantissa, pow10(-shift));
  return negative ? -scaled : scaled;
}

__int128 roundedDivision(__int128 num, __int128 den) {
  // The sign is moved into num so that the rounding works on magnitudes: -5 / 2 becomes (5 + 1) /
  // 2 = 3, then -3.
  if (den < 0) num = -num, den = -den;
  const bool negative = num < 0;
  const __int128 a = negative ? -num : num;
  // An exact half (only an even den has one) goes away from zero.
  const __int128 q = (a + den / 2) / den;
  return negative ? -q : q;
}

std::int64_t halalasOf(double v) { return std::int64_t(decimalScaled(v, 2)); }

double unitsOfHalalas(std::int64_t h) { return double(h) / 100; }

QString halalasText(std::int64_t h) { return scaledText(h, 2); }

std::int64_t lineNetHalalas(double unitPrice, double quantity, double ratePercent, bool exclusive) {
  const __int128 price = decimalScaled(unitPrice, kPriceDigits);
  const __int128 q = decimalScaled(quantity, kQuantityDigits);
  // price * q carries 8 + 6 decimals; dividing by 10^12 leaves two, which is halalas.
  const __int128 hundredths = pow10(kPriceDigits + kQuantityDigits - 2);
  if (exclusive) return std::int64_t(roundedDivision(price * q, hundredths));
  // price * q * 100 / (100 + rate), in halalas.
  const __int128 hundred = 100 * pow10(kRateDigits);
  // One division for both steps, so the amount is rounded once. A price of 11.50 with 15 percent
  // in it, quantity 1, gives 11.50 * 100 / 115 = 10.00, returned as 1000.
  return std::int64_t(roundedDivision(price * q * hundred, hundredths * (hundred + rateUnits(ratePercent))));
}

std::int64_t vatHalalas(std::int64_t taxable, double ratePercent) {
  // 1000 halalas at 15 percent: 1000 * 15000000 / 100000000 = 150.
  return std::int64_t(roundedDivision(__int128(taxable) * rateUnits(ratePercent), 100 * pow10(kRateDigits)));
}

QString unitPriceText(std::int64_t lineNet, double quantity) {
  const __int128 q = decimalScaled(quantity, kQuantityDigits);
  // A zero quantity has no unit price and would be a zero divisor below.
  if (q == 0) return halalasText(0);
  const __int128 qScale = pow10(kQuantityDigits);
  // price * 10^digits = net / 100 / q: the exact price when it has few
  // decimals (1790.67 / 12 is 149.2225), else the fewest decimals whose
  // product rounds back to the line amount (10.00 / 3 is 3.333).
  for (int digits = 2; digits <= 8; ++digits) {
    const __int128 num = __int128(lineNet) * pow10(digits) * qScale, den = q * 100;
    if (num % den == 0) return scaledText(num / den, digits);
  }
  // For 1000 halalas over 3, the price 3.33 comes back as 999 and is passed over, while 3.333
  // comes back as 999.9, which rounds to 1000. Twelve digits are accepted without a match, which
  // ends the loop.
  for (int digits = 2;; ++digits) {
    const __int128 scale = pow10(digits);
    const __int128 price = roundedDivision(__int128(lineNet) * scale * qScale, q * 100);
    if (digits >= 12 || roundedDivision(price * q * 100, scale * qScale) == lineNet)
      return scaledText(price, digits);
  }
}

SaleTax saleTax(const std::vector<SaleTaxLine>& lines, std::int64_t serviceCharge, std::int64_t writeOff) {
  SaleTax s;
  for (const SaleTaxLine& line : lines) {
    const __int128 key = rateUnits(line.rate);
    RateTax* group = nullptr;
    for (RateTax& g : s.rates)
      if (rateUnits(g.rate) == key) group = &g;
    // The pointer is used before the next emplace_back, which may move the groups. A group keeps
    // the rate of its first line.
    if (!group) group = &s.rates.emplace_back(RateTax{line.rate});
    group->lineNet += line.net;
  }
  bool linesNegative = false;
  for (RateTax& g : s.rates) {
    g.lineVat = vatHalalas(g.lineNet, g.rate);
    s.lineNet += g.lineNet;
    s.linesGross += g.lineNet + g.lineVat;
    linesNegative = linesNegative || g.lineNet < 0;
  }

  // Each amount shared over the rates by their amounts with VAT, the last
  // rate taking what the others leave, so the shares add up to it exactly.
  const auto share = [&](std::int64_t amount, std::int64_t RateTax::*into) {
    std::int64_t left = amount;
    for (std::size_t i = 0; i < s.rates.size(); ++i) {
      RateTax& g = s.rates[i];
      // Sharing 100 over groups with gross 1150 and 500 gives 100 * 1150 / 1650 = 70 to the first
      // and the remaining 30 to the last.
      const std::int64_t part =
          i + 1 == s.rates.size()
              ? left
              : std::int64_t(roundedDivision(__int128(amount) * (g.lineNet + g.lineVat), s.linesGross));
      left -= part;
      const __int128 hundred = 100 * pow10(kRateDigits);
      // The part still has VAT in it: 70 at 15 percent is stored as 70 / 1.15 = 61. What is left
      // for later rates is counted before this step, on the amounts with VAT.
      g.*into = std::int64_t(roundedDivision(__int128(part) * hundred, hundred + rateUnits(g.rate)));
    }
  };
  const auto refuse = [&](const char* what) {
    // Keeps the first reason; later calls change nothing.
    if (!s.inexpressible) s.inexpressible = QString::fromLatin1(what);
  };
  if (serviceCharge < 0) refuse("service charge");
  if (writeOff < 0) refuse("write-off");
  // Proportions need a positive total and no negative group. This also keeps a zero linesGross
  // from becoming the divisor in share.
  if ((serviceCharge != 0 || writeOff != 0) && (s.linesGross <= 0 || linesNegative))
    refuse(serviceCharge != 0 ? "service charge" : "write-off");
  if (!s.inexpressible) {
    share(serviceCharge, &RateTax::charge);
    share(writeOff, &RateTax::allowance);
    // Only known once the shares exist: one rate's write-off may exceed its lines and charge. The
    // shares already written are then cleared in the loop below.
    for (const RateTax& g : s.rates)
      if (g.lineNet - g.allowance + g.charge < 0) refuse("write-off");
  }
  for (RateTax& g : s.rates) {
    if (s.inexpressible) g.allowance = g.charge = 0;
    g.taxable = g.lineNet - g.allowance + g.charge;
    // Computed afresh from the adjusted amount, not by correcting lineVat, so it is rounded once
    // per rate.
    g.vat = vatHalalas(g.taxable, g.rate);
    s.allowance += g.allowance;
    s.charge += g.charge;
    s.taxExclusive += g.taxable;
    s.vat += g.vat;
  }
  s.taxInclusive = s.taxExclusive + s.vat;
  return s;
}

}  // namespace core
