// The shared values: the quantity text of compressDoubleToString and the
// order type's names and texts.

#include <app/core/calculations.h>
#include <app/core/order_type.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace {

using core::Calculations;
using core::OrderType;

struct QuantityCase {
  const char* source;  // the value as written in the script engine
  double value;
  const char* expected;  // String(value), computed once with node
};
void PrintTo(const QuantityCase& c, std::ostream* os) { *os << c.source; }

class QuantityText : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(QuantityText, MatchesTheScriptEnginesNumberText) {
  const QuantityCase& c = GetParam();
  EXPECT_EQ(Calculations::compressDoubleToString(c.value), QString::fromLatin1(c.expected));
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected texts from `node -e 'console.log(String(x))'` (node 20).
INSTANTIATE_TEST_SUITE_P(
    Table, QuantityText,
    ::testing::Values(
        QuantityCase{"0.1+0.2", 0.1 + 0.2, "0.30000000000000004"}, QuantityCase{"-0.0", -0.0, "0"},
        QuantityCase{"1e-7", 1e-7, "1e-7"}, QuantityCase{"1e21", 1e21, "1e+21"},
        QuantityCase{"123.0", 123.0, "123"}, QuantityCase{"5e-324", 5e-324, "5e-324"},
        QuantityCase{"1.5", 1.5, "1.5"}, QuantityCase{"100", 100, "100"},
        QuantityCase{"1e20", 1e20, "100000000000000000000"},
        QuantityCase{"123456789012345680000", 123456789012345680000.0, "123456789012345680000"},
        QuantityCase{"NaN", std::nan(""), "NaN"}, QuantityCase{"Infinity", kInf, "Infinity"},
        QuantityCase{"-Infinity", -kInf, "-Infinity"}, QuantityCase{"12.0", 12.0, "12"},
        QuantityCase{"12.5", 12.5, "12.5"}, QuantityCase{"-2.0", -2.0, "-2"},
        QuantityCase{"-2.5", -2.5, "-2.5"}, QuantityCase{"0.125", 0.125, "0.125"},
        QuantityCase{"0.000001", 0.000001, "0.000001"}, QuantityCase{"1.5e-7", 1.5e-7, "1.5e-7"},
        QuantityCase{"-1e-7", -1e-7, "-1e-7"}, QuantityCase{"1/3", 1.0 / 3, "0.3333333333333333"},
        QuantityCase{"123456.789", 123456.789, "123456.789"},
        QuantityCase{"1e300*1.5", 1e300 * 1.5, "1.5e+300"}, QuantityCase{"-1.5e21", -1.5e21, "-1.5e+21"},
        QuantityCase{"1.7976931348623157e308", 1.7976931348623157e308, "1.7976931348623157e+308"},
        QuantityCase{"9007199254740993", 9007199254740993.0, "9007199254740992"},
        QuantityCase{"1e16", 1e16, "10000000000000000"}, QuantityCase{"123e-20", 123e-20, "1.23e-18"}));

TEST(QuantityText, NoValueIsEmpty) { EXPECT_EQ(Calculations::compressDoubleToString(std::nullopt), ""); }

TEST(OrderTypeValue, MembersInOrderWithNamesTextsAndTextForm) {
  struct Row {
    OrderType type;
    int position;
    const char* name;
    const char* text;
  };
  const Row rows[] = {{OrderType::dineIn, 0, "dineIn", "Dine in"},
                      {OrderType::delivery, 1, "delivery", "Delivery"},
                      {OrderType::takeAway, 2, "takeAway", "Takeaway"}};
  for (const Row& r : rows) {
    EXPECT_EQ(int(r.type), r.position) << r.name;
    EXPECT_EQ(core::kOrderTypes[size_t(r.position)], r.type) << r.name;
    EXPECT_EQ(core::orderTypeName(r.type), r.name);
    EXPECT_EQ(core::orderTypeText(r.type), r.text);
    EXPECT_EQ(core::toString(r.type), QString("OrderType.") + r.name);
    EXPECT_EQ(core::orderTypeFromName(r.name), r.type);
  }
  // Stored by name only: a position or a display text is not a member name.
  EXPECT_EQ(core::orderTypeFromName("0"), std::nullopt);
  EXPECT_EQ(core::orderTypeFromName("Takeaway"), std::nullopt);
  EXPECT_EQ(core::orderTypeFromName("takeaway"), std::nullopt);
}

}  // namespace
