// Members read out of a stored JSON text in C++ give what SQLite's own JSON
// functions give for the same text: the reports moved their reads out of
// SQL onto these readers and must show the same rows.

#include <app/store/document_query.h>
#include <app/store/json_members.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace json = store::json;

// Where SQLite is the reference, one text goes both to a query on an in-memory database and to the
// C++ readers, and the answers are compared. For single members, pickMembers fills an array of raw
// values, which kindOf, extractedValue and numberRule then interpret; MemberReader and
// ElementReader walk a whole object or array instead. The helpers here bring both sides to one
// spelling, with json_type's names for the kinds, so that a wrong type shows as clearly as a wrong
// value. Missing members and broken structure are checked against fixed expectations.
const char* kindName(json::Kind k) {
  switch (k) {
    // No name, because json_type gives NULL for a path that is not there.
    case json::Kind::missing:
      return "";
    case json::Kind::null:
      return "null";
    case json::Kind::trueValue:
      return "true";
    case json::Kind::falseValue:
      return "false";
    case json::Kind::integer:
      return "integer";
    case json::Kind::real:
      return "real";
    case json::Kind::text:
      return "text";
    case json::Kind::array:
      return "array";
    case json::Kind::object:
      return "object";
  }
  // Reached only by a value outside the enum; no SQLite type has this name, so a comparison with
  // it fails.
  return "?";
}

// SQLite's answer as text: the SQL type, then the value.
std::string sqlAnswer(const SQLite::Column& c) {
  if (c.isNull()) return "NULL";
  if (c.isInteger()) return "integer:" + std::to_string(c.getInt64());
  // std::to_string writes six decimals, so -0.25 becomes real:-0.250000; ourAnswer formats the
  // same way, which makes the strings comparable.
  if (c.isFloat()) return "real:" + std::to_string(c.getDouble());
  return "text:" + c.getString();
}

// Prefixes and number formats must stay the same as in sqlAnswer, since the tests compare the two
// strings. The type is the SQL one, not the JSON kind: SQLite extracts true as the integer 1 and
// an array as text.
std::string ourAnswer(const json::Extracted& e) {
  switch (e.type) {
    case json::Extracted::Type::null:
      return "NULL";
    case json::Extracted::Type::integer:
      return "integer:" + std::to_string(e.integer);
    case json::Extracted::Type::real:
      return "real:" + std::to_string(e.real);
    case json::Extracted::Type::text:
      return "text:" + e.text;
  }
  return "?";
}

// Values a stored document may hold, spelt as writers and older versions
// wrote them.
const std::vector<std::string> kStoredValues = {
    R"(12)",
    R"(-7)",
    R"(0)",
    R"(12.5)",
    R"(-0.25)",
    R"(1e3)",
    R"(2.5E-2)",
    R"(9223372036854775807)",
    R"(18446744073709551616)",
    R"(true)",
    R"(false)",
    R"(null)",
    R"("plain")",
    R"("")",
    R"(" 7 ")",
    R"("12abc")",
    R"("1e5")",
    R"("-3.5")",
    R"("+4")",
    R"(".5")",
    R"("0x10")",
    R"("1e")",
    R"("a \"quoted\" \\ text")",
    R"("line\nbreak\ttab")",
    R"("\u00e9\u0661 \ud83d\ude00")",
    R"("كمون")",
    R"([1, 2 , "x y"])",
    R"({ "a" : [ ], "b" : { "c" : "d e" } })",
    R"([])",
    R"({})",
};

TEST(JsonMembers, AValueReadsAsJsonExtractAndJsonTypeReadIt) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  // One bound text yields three columns, the references for extractedValue, kindOf and numberRule
  // in that order.
  SQLite::Statement q(db, "SELECT json_extract(?1,'$.k'), json_type(?1,'$.k'), " +
                              store::detail::numberExpression("k", "?1"));
  for (const std::string& v : kStoredValues) {
    SCOPED_TRACE(v);
    // The k inside "before" is a decoy: a reader that looked for the name without minding the
    // nesting would return 0. The member after it makes the value end at a comma, not at the
    // closing brace.
    const std::string doc = R"({"before": [1, {"k": 0}], "k": )" + v + R"(, "after": "x"})";
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    q.reset();
    q.bind(1, doc);
    ASSERT_TRUE(q.executeStep());
    std::array<std::string_view, 1> names{"k"}, raw;
    ASSERT_TRUE(json::pickMembers(doc, names, raw));
    EXPECT_EQ(ourAnswer(json::extractedValue(raw[0])), sqlAnswer(q.getColumn(0)));
    EXPECT_EQ(kindName(json::kindOf(raw[0])), q.getColumn(1).getString());
    // Tolerates a difference in the last bits, as the two sides may convert text to a double
    // differently.
    EXPECT_DOUBLE_EQ(json::numberRule(raw[0]), q.getColumn(2).getDouble());
  }
}

TEST(JsonMembers, AMissingMemberAndATextThatIsNoObjectHaveNothing) {
  std::array<std::string_view, 2> names{"k", "other"}, raw;
  // Names must match whole and in case, so neither "kk" nor "K" serves as k. The call still
  // returns true with a name not found: the result tells whether the text is an object, and raw
  // tells which members it has.
  ASSERT_TRUE(json::pickMembers(R"({"kk": 1, "K": 2, "other": 3})", names, raw));
  EXPECT_EQ(json::kindOf(raw[0]), json::Kind::missing);
  EXPECT_TRUE(json::extractedValue(raw[0]).isNull());
  EXPECT_EQ(json::numberRule(raw[0]), 0);
  EXPECT_EQ(raw[1], "3");
  // The k inside the array does not count, as the outermost value must be the object. Empty and
  // blank texts also give false and do not throw.
  for (const char* notObject : {R"([{"k": 1}])", R"("k")", "", "  "}) {
    EXPECT_FALSE(json::pickMembers(notObject, names, raw)) << notObject;
    EXPECT_EQ(json::kindOf(raw[0]), json::Kind::missing);
  }
}

TEST(JsonMembers, TheFirstOfARepeatedNameIsPickedAndAnEscapedNameIsDecoded) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  const std::string doc = R"({"k": "first", "\u006b": "second", "k": "third", "na\"me": 4})";
  SQLite::Statement q(db, "SELECT json_extract(?1,'$.k')");
  q.bind(1, doc);
  ASSERT_TRUE(q.executeStep());
  std::array<std::string_view, 2> names{"k", "na\"me"}, raw;
  ASSERT_TRUE(json::pickMembers(doc, names, raw));
  EXPECT_EQ(ourAnswer(json::extractedValue(raw[0])), sqlAnswer(q.getColumn(0)));
  EXPECT_EQ(raw[1], "4");
}

TEST(JsonMembers, MembersAndElementsComeInOrderAsJsonEachListsThem) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  for (const std::string text : {R"({"b": 1, "a": {"x": [1, 2]}, "b": "two", "c" : [ ] })",
                                 R"([ 1, "two", {"three": 3}, [4], null ])", R"({})", R"([])"}) {
    SCOPED_TRACE(text);
    // json_quote puts the quotes and escapes back on a text, because the readers hand over raw
    // values with theirs still on: the second b becomes b|text|"two" on both sides.
    SQLite::Statement q(db, "SELECT key, type, json_quote(value) FROM json_each(?1)");
    q.bind(1, text);
    std::vector<std::string> expected, ours;
    while (q.executeStep())
      expected.push_back(q.getColumn(0).getString() + "|" + q.getColumn(1).getString() + "|" +
                         (q.getColumn(1).getString() == "text" ? q.getColumn(2).getString() : ""));
    std::string_view name, value;
    json::MemberReader members(text);
    json::ElementReader elements(text);
    // Exactly one reader may accept the text. The other must then yield nothing, which is why both
    // loops below can run without a condition.
    EXPECT_NE(members.isObject(), elements.isArray());
    // Elements have no name, so the index stands in for it as in json_each's key column: the
    // object in the second text is listed as 2|object| with no value, since only texts are
    // compared by value.
    int index = 0;
    const auto add = [&](const std::string& key) {
      ours.push_back(key + "|" + kindName(json::kindOf(value)) + "|" +
                     (json::kindOf(value) == json::Kind::text ? std::string(value) : ""));
    };
    while (members.next(name, value)) add(std::string(name));
    while (elements.next(value)) add(std::to_string(index++));
    EXPECT_EQ(ours, expected);
  }
}

TEST(JsonMembers, ValidityIsDecidedAsJsonValidDecidesIt) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  // With one argument json_valid accepts strict JSON only, so single-quoted names and numbers such
  // as .5 or 1. count as invalid.
  SQLite::Statement q(db, "SELECT json_valid(?1)");
  for (const std::string text : {R"({"a": 1})",
                                 R"( [1, 2.5, -3e2, "x", true, false, null] )",
                                 R"("text")",
                                 "12",
                                 R"({"a": {"b": []}})",
                                 R"({"a": 1,})",
                                 R"([1,,2])",
                                 R"({"a" 1})",
                                 R"({'a': 1})",
                                 R"([01])",
                                 R"([1.])",
                                 R"([.5])",
                                 R"([-])",
                                 R"(["tab	in text"])",
                                 R"(["\x"])",
                                 R"(["\u12"])",
                                 R"(["\u12ab"])",
                                 R"({"a": 1} x)",
                                 "",
                                 "  ",
                                 R"([1] [2])",
                                 R"({"a": tru})",
                                 R"({"a": nul})",
                                 R"([1e+5, 1E-2])",
                                 R"([1e])",
                                 "[[[[]]]]",
                                 "[[[]]"}) {
    SCOPED_TRACE(text);
    q.reset();
    q.bind(1, text);
    ASSERT_TRUE(q.executeStep());
    // The expected verdict comes from SQLite, so valid and invalid texts can be added to the list
    // without marking which is which.
    EXPECT_EQ(json::isValidJson(text), q.getColumn(0).getInt() == 1);
  }
}

TEST(JsonMembers, ABrokenStructureFailsTheRead) {
  std::array<std::string_view, 1> names{"k"}, raw;
  // Unlike a text that is no object, an object that breaks off or lacks a separator throws. The
  // first text already holds k in full before its closing brace is missed, so pickMembers may not
  // stop reading once it has found every name.
  for (const char* broken :
       {R"({"k": 1)", R"({"k" 1})", R"({"a": [1, 2}, "k": 1)", R"({"k": "open})", R"({"a": 1 "k": 2})"})
    EXPECT_THROW(json::pickMembers(broken, names, raw), std::runtime_error) << broken;
}

}  // namespace
