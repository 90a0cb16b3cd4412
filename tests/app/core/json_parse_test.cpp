#include <app/core/json_parse.h>

#include <QThread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// `depth` arrays inside one another: "[[[]]]" for 3.
std::string arrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }
// `depth` objects inside one another: {"a":{"a":{}}} for 3.
std::string objects(int depth) {
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  return text + std::string(size_t(depth - 1), '}');
}
// A record whose value under "a" nests so that the whole record nests `depth` deep.
std::string recordWithArrays(int depth) { return "{\"id\":\"r\",\"a\":" + arrays(depth - 1) + "}"; }

enum class Outcome { Value, TooDeep, NotJson };

struct DepthCase {
  const char* name;
  std::string text;
  Outcome outcome;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class JsonDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(JsonDepth, RefusesTextsNestedDeeperThanTheLimit) {
  const DepthCase& c = GetParam();
  switch (c.outcome) {
    case Outcome::Value:
      EXPECT_EQ(core::parseJson<Json>(c.text), Json::parse(c.text)) << "read as the library reads it";
      EXPECT_FALSE(core::parseJsonOrDiscarded<Json>(c.text).is_discarded());
      break;
    case Outcome::TooDeep:
      EXPECT_THROW(core::parseJson<Json>(c.text), core::JsonTooDeep);
      EXPECT_TRUE(core::parseJsonOrDiscarded<Json>(c.text).is_discarded());
      break;
    case Outcome::NotJson:
      EXPECT_THROW(core::parseJson<Json>(c.text), nlohmann::json::parse_error);
      EXPECT_TRUE(core::parseJsonOrDiscarded<Json>(c.text).is_discarded());
      break;
  }
  // The unordered kind reads the same way.
  EXPECT_EQ(core::parseJsonOrDiscarded<nlohmann::json>(c.text).is_discarded(), c.outcome != Outcome::Value);
}

const std::string kManyBrackets(50000, '[');

INSTANTIATE_TEST_SUITE_P(
    Table, JsonDepth,
    ::testing::Values(
        DepthCase{"256 arrays", arrays(256), Outcome::Value},
        DepthCase{"257 arrays", arrays(257), Outcome::TooDeep},
        DepthCase{"256 objects", objects(256), Outcome::Value},
        DepthCase{"257 objects", objects(257), Outcome::TooDeep},
        DepthCase{"a record 256 deep", recordWithArrays(256), Outcome::Value},
        DepthCase{"a record 257 deep", recordWithArrays(257), Outcome::TooDeep},
        DepthCase{"50,000 arrays", arrays(50000), Outcome::TooDeep},
        DepthCase{"50,000 arrays never closed", kManyBrackets, Outcome::TooDeep},
        // Brackets inside a text are letters, not nesting.
        DepthCase{"brackets in a text", "{\"note\":\"" + kManyBrackets + "\"}", Outcome::Value},
        DepthCase{"brackets after escaped quotes in a text",
                  "[\"\\\"" + kManyBrackets + "\\\\\",\"{{{\\\"[[\"]", Outcome::Value},
        // The depth comes back down after each closed value.
        DepthCase{"many values side by side, each 200 deep",
                  "[" + arrays(200) + "," + arrays(200) + "," + objects(200) + "]", Outcome::Value},
        DepthCase{"plain values", "[1, -2.5, \"x\", true, null, {\"k\": {}}]", Outcome::Value},
        DepthCase{"a record with its keys in their order", "{\"z\":1,\"a\":2,\"m\":[3]}", Outcome::Value},
        DepthCase{"a repeated key keeps the last value", "{\"a\":1,\"a\":2}", Outcome::Value},
        DepthCase{"not JSON", "{\"a\": ", Outcome::NotJson}, DepthCase{"empty", "", Outcome::NotJson},
        DepthCase{"a value and more after it", "{} {}", Outcome::NotJson},
        DepthCase{"unclosed but shallow", "[[[", Outcome::NotJson}));

// A thread of a Windows program has 1 MiB of stack, an eighth of what a
// Linux thread has. The deepest value that is let in can still be walked
// recursively there (copied, compared, written out), and one nested without
// end is refused there without walking it.
TEST(JsonDepthOnASmallStack, TheDeepestValueLetInIsWalkedAndADeeperOneRefused) {
  bool walked = false, refused = false;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    const Json deepest = core::parseJson<Json>(arrays(core::kJsonDepthLimit));
    const Json copy = deepest;  // copying walks the value recursively
    walked = copy == deepest && copy.dump() == arrays(core::kJsonDepthLimit);
    try {
      core::parseJson<Json>(arrays(1'000'000));
    } catch (const core::JsonTooDeep&) {
      refused = true;
    }
  }));
  thread->setStackSize(1024 * 1024);
  thread->start();
  thread->wait();
  EXPECT_TRUE(walked);
  EXPECT_TRUE(refused);
}

TEST(JsonDepthRefusal, NamesTheLimit) {
  try {
    core::parseJson<Json>(arrays(300));
    ADD_FAILURE() << "no refusal";
  } catch (const core::JsonTooDeep& e) {
    EXPECT_STREQ(e.what(), "the JSON text nests deeper than 256 levels");
  }
}

}  // namespace
