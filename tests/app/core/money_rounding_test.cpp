// Two-decimal rounding of money amounts: the exact value of the double to
// the nearest hundredth, an exact half away from zero.

#include <app/core/calculations.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(MoneyRounding, RoundsTheDoublesExactValue) {
  const struct {
    double in, out;
  } cases[] = {{0.125, 0.13},          {1.005, 1.0},           {-0.125, -0.13}, {2.675, 2.67},
               {78.2608695652, 78.26}, {11.7391304348, 11.74}, {0.5, 0.5},      {9.995, 9.99},
               {99.999, 100.0},        {-0.004, 0.0},          {1e20, 1e20},    {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(core::round2(c.in), c.out) << c.in;
  EXPECT_FALSE(std::signbit(core::round2(-0.004))) << "a negative amount that rounds to nothing is 0";
  EXPECT_TRUE(std::isnan(core::round2(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
