#pragma once

#include <QString>

#include <optional>

namespace core {

class Calculations {
 public:
  // The short quantity text of carts, cards and receipts: a whole value
  // without a point ("3", "-2", "0" for -0.0), a fraction as the shortest text
  // that reads back to the same number ("2.5", "0.30000000000000004",
  // "1e-7"), "NaN" and "Infinity" as such; no value gives "". Every value
  // prints exactly as a script engine's String(x) would print it, which also
  // settles whole values beyond the 64-bit range ("1e+21").
  static QString compressDoubleToString(std::optional<double> value);

  // The script engine's Number-to-text form (shortest round-trip digits,
  // plain notation for 1e-7 < |x| < 1e21, exponent form outside).
  static QString numberText(double value);
};

// A money amount to two decimals as the fixed two-decimal text of the
// number reads back: the exact value of the double is rounded to the nearest
// hundredth, an exact half away from zero (0.125 gives 0.13; 1.005, whose
// double lies just below, gives 1.0). The cloud settlement and the
// e-invoice amounts round the same way. Non-finite values and values of
// 1e21 or more come back unchanged.
double round2(double x);

}  // namespace core
