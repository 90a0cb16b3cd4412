/*
 * Checks how doubles are turned into text: with a fixed number of decimals, as the shortest text
 * that reads back to the same double, and in a compact form that drops a trailing ".0". Two tables
 * of cases drive the parameterized tests, and separate tests cover NaN, the infinities and a
 * missing value.
 */
#include <app/core/number_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct FixedCase {
  double in;
  int digits;
  const char* out;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.in << " @" << c.digits; }

class Fixed : public ::testing::TestWithParam<FixedCase> {};

TEST_P(Fixed, RoundsTheStoredValueHalfAwayFromZero) {
  const auto& c = GetParam();
  EXPECT_EQ(core::fixed(c.in, c.digits).toStdString(), c.out);
}

// A negative value that rounds to nothing keeps its sign here: -0.001 at two digits gives "-0.00",
// whereas round2 turns -0.004 into plain 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Fixed,
    ::testing::Values(
        // Exact ties go away from zero (printf would round 0.125 to even).
        FixedCase{0.125, 2, "0.13"}, FixedCase{-0.125, 2, "-0.13"}, FixedCase{0.375, 2, "0.38"},
        FixedCase{2.5, 0, "3"}, FixedCase{-2.5, 0, "-3"}, FixedCase{0.5, 0, "1"},
        // Not ties: the stored double lies just below the written value.
        FixedCase{2.675, 2, "2.67"}, FixedCase{1.005, 2, "1.00"}, FixedCase{1.015, 2, "1.01"},
        // Carries through nines.
        FixedCase{9.995, 2, "9.99"}, FixedCase{9.999, 2, "10.00"}, FixedCase{99.5, 0, "100"},
        FixedCase{0.0, 2, "0.00"}, FixedCase{12.0, 2, "12.00"}, FixedCase{1234567.891, 2, "1234567.89"},
        FixedCase{0.1 + 0.2, 2, "0.30"}, FixedCase{-0.001, 2, "-0.00"}, FixedCase{1e-20, 3, "0.000"},
        FixedCase{123.456, 1, "123.5"}, FixedCase{5.0, 3, "5.000"}));

TEST(FixedText, NonFiniteValuesAreNamed) {
  EXPECT_EQ(core::fixed2(std::nan("")), "NaN");
  EXPECT_EQ(core::fixed2(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(core::fixed2(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// roundTo returns a number instead of text, so the comparison allows for a few units in the last
// place.
TEST(FixedText, RoundToGivesTheSameRounding) {
  EXPECT_DOUBLE_EQ(core::roundTo(0.125, 2), 0.13);
  EXPECT_DOUBLE_EQ(core::roundTo(2.675, 2), 2.67);
  EXPECT_DOUBLE_EQ(core::roundTo(-0.125, 2), -0.13);
}

struct ShortCase {
  double in;
  const char* usual;    // shortestText
  const char* compact;  // compactText
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.usual; }

class Shortest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(Shortest, WritesTheShortestRoundTripText) {
  const auto& c = GetParam();
  EXPECT_EQ(core::shortestText(c.in).toStdString(), c.usual);
  EXPECT_EQ(core::compactText(c.in).toStdString(), c.compact);
  // The usual form reads back as the same double.
  if (std::isfinite(c.in)) {
    // The comparison is exact, but -0.0 equals 0.0, so the sign of zero is checked only by the
    // text above.
    EXPECT_EQ(std::stod(c.usual), c.in);
  }
}

// The rows sit on both sides of the switch to exponents: 0.000001 is written out and 1e-7 is not,
// 1e20 is written out and 1e21 is not. The compact form differs at the top, giving 1e21 all its
// digits, and it drops the sign of -0.0.
INSTANTIATE_TEST_SUITE_P(
    Table, Shortest,
    ::testing::Values(ShortCase{12.0, "12.0", "12"}, ShortCase{12.5, "12.5", "12.5"},
                      ShortCase{-2.5, "-2.5", "-2.5"}, ShortCase{0.125, "0.125", "0.125"},
                      ShortCase{0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
                      ShortCase{-0.0, "-0.0", "0"}, ShortCase{0.0, "0.0", "0"}, ShortCase{-2.0, "-2.0", "-2"},
                      ShortCase{0.0000001, "1e-7", "1e-7"}, ShortCase{0.000001, "0.000001", "0.000001"},
                      ShortCase{1.5e-7, "1.5e-7", "1.5e-7"},
                      ShortCase{1e21, "1e+21", "1000000000000000000000"},
                      ShortCase{1e20, "100000000000000000000.0", "100000000000000000000"},
                      ShortCase{123456.789, "123456.789", "123456.789"}));

TEST(ShortestText, NonFiniteAndMissingValues) {
  EXPECT_EQ(core::shortestText(std::nan("")), "NaN");
  EXPECT_EQ(core::compactText(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(core::compactText(-std::numeric_limits<double>::infinity()), "-Infinity");
  // A missing value gives an empty text, not a zero.
  EXPECT_EQ(core::compactText(std::nullopt), "");
}

}  // namespace
