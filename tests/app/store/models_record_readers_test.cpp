/*
 * Checks how num, qty, text and isTrue read one key of a record when the value is missing, null,
 * of another type or malformed. Each table row is parsed into a record and read by the first
 * three, so their answers to one input stand side by side. None of these inputs is expected to
 * throw.
 */
#include <app/store/record.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using store::Record;

struct ReadCase {
  const char* json;  // the value under "v"; nullptr: key absent
  double num;
  // Differs from num only for an absent or null value, where it is 1; unreadable text gives 0 in
  // both.
  double qty;
  const char* text;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. The null
// check matters because streaming a null char pointer is undefined.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << (c.json ? c.json : "<absent>"); }

class Readers : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Readers, ReadMissingAndMalformedValuesTheSameWay) {
  const auto& c = GetParam();
  Record r = Record::object();
  r["other"] = 5;
  if (c.json) r["v"] = Record::parse(c.json);
  EXPECT_DOUBLE_EQ(store::num(r, "v"), c.num);
  EXPECT_DOUBLE_EQ(store::qty(r, "v"), c.qty);
  EXPECT_EQ(store::text(r, "v").toStdString(), c.text);
}

// Text counts as a number only as a whole: " 7 " gives 7, but "12abc" gives 0, not 12.
INSTANTIATE_TEST_SUITE_P(
    Table, Readers,
    ::testing::Values(ReadCase{nullptr, 0, 1, ""}, ReadCase{"null", 0, 1, ""}, ReadCase{"12", 12, 12, "12"},
                      ReadCase{"12.5", 12.5, 12.5, "12.5"}, ReadCase{"12.0", 12, 12, "12.0"},
                      ReadCase{"\"12.50\"", 12.5, 12.5, "12.50"}, ReadCase{"\" 7 \"", 7, 7, " 7 "},
                      ReadCase{"\"-3\"", -3, -3, "-3"}, ReadCase{"\"+4\"", 4, 4, "+4"},
                      ReadCase{"\"1e3\"", 1000, 1000, "1e3"}, ReadCase{"\"abc\"", 0, 0, "abc"},
                      ReadCase{"\"\"", 0, 0, ""}, ReadCase{"\"12abc\"", 0, 0, "12abc"},
                      ReadCase{"\"NaN\"", 0, 0, "NaN"}, ReadCase{"true", 0, 0, "true"},
                      ReadCase{"[1]", 0, 0, "[1]"}, ReadCase{"{\"a\":1}", 0, 0, "{\"a\":1}"},
                      ReadCase{"\"0\"", 0, 0, "0"}, ReadCase{"0", 0, 0, "0"}));

TEST(Readers, WorkOnThingsThatAreNotRecords) {
  const Record notObject = Record::array({1, 2});
  EXPECT_EQ(store::num(notObject, "a"), 0);
  EXPECT_EQ(store::qty(notObject, "a"), 1);
  EXPECT_EQ(store::text(notObject, "a"), "");
  EXPECT_FALSE(store::isTrue(notObject, "a"));
}

// Nothing is converted: the text "true" and the number 1 both read as false.
TEST(Readers, OnlyTheBooleanTrueIsTrue) {
  const Record r = Record::parse(R"({"a":true,"b":"true","c":1,"d":false,"e":null})");
  EXPECT_TRUE(store::isTrue(r, "a"));
  for (const char* k : {"b", "c", "d", "e", "missing"}) EXPECT_FALSE(store::isTrue(r, k)) << k;
}

TEST(Records, KeepTheirKeysInInsertionOrder) {
  Record r = Record::object();
  r["zeta"] = 1;
  r["alpha"] = 2;
  r["mid"] = 3;
  EXPECT_EQ(r.dump(), R"({"zeta":1,"alpha":2,"mid":3})");
}

}  // namespace
