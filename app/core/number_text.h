#pragma once
// Number texts as the stored documents, receipts and screens write them.
// Never format money with printf or QString::number: their rounding differs
// (printf rounds an exact tie such as 0.125 to even).

#include <QString>

#include <optional>

namespace core {

// The number's usual text form: the shortest decimal text that reads back as
// the same double. Whole values keep one decimal ("12.0", "-0.0"), magnitudes
// from 1e21 up or below 1e-6 use exponent form ("1e+21", "1e-7", "1.5e-7"),
// and "NaN", "Infinity", "-Infinity".
QString shortestText(double v);

// The same, but whole values are written without a point ("12", "-2";
// -0.0 gives "0"). An empty optional gives the empty text.
QString compactText(std::optional<double> v);

// `digits` decimals (0..20), rounding the exact stored value with halves away
// from zero: fixed(0.125, 2) == "0.13", fixed(2.675, 2) == "2.67" (2.675 is
// stored as 2.67499999...), fixed(-0.125, 2) == "-0.13". A negative value
// that rounds to zero keeps its sign ("-0.00"). Non-finite values give
// "NaN", "Infinity", "-Infinity".
QString fixed(double v, int digits);
inline QString fixed2(double v) { return fixed(v, 2); }

// The text held left to right as written inside a line of either direction
// (a left-to-right isolate): a date, a path or a code in an Arabic line
// keeps its parts in their order.
inline QString leftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// The value rounded to `digits` decimals by the same rule, as a double.
double roundTo(double v, int digits);

}  // namespace core
