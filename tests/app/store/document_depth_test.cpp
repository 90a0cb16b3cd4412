// Stored documents nested without end, written past the store with raw SQL
// (an old file, a restored backup, another program): a failed read of that
// row, named in the log, never a crash.

#include <app/store/database.h>
#include <app/store/models.h>

#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

using store::Record;
using test_support::LogCapture;

// The innermost array is the last level and holds nothing: depth 3 gives [[[]]].
std::string nestedArrays(int depth) {
  return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}
// The loop opens depth - 1 objects and the empty one is the last level, so depth 3 gives
// {"a":{"a":{}}}. Depth must be at least 1, because depth - 1 is turned into a size_t count.
std::string nestedObjects(int depth) {
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  return text + std::string(size_t(depth - 1), '}');
}

// The stored record itself is the outermost level.
struct StoredCase {
  const char* name;
  std::string data;
  bool readable;
};
// GoogleTest finds this by the argument's type and prints the name, not a document of up to
// 100,000 characters.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredDepth : public test_support::DataTest, public ::testing::WithParamInterface<StoredCase> {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_TRUE(store::Customer::getAllChecked().ok());  // the table exists
    ASSERT_TRUE(store::Customer::add(Record{{"id", "plain"}, {"name", "Plain"}}));
    // The id column and the id inside each document agree, so the tests can look for deepRow1 in
    // the error text.
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "INSERT INTO customers (id, data) VALUES ('deepRow1', ?)");
      q.bind(1, GetParam().data);
      q.exec();
    });
  }
};

TEST_P(StoredDepth, TooDeepIsAFailedReadOfThatRowNamedInTheLog) {
  const bool readable = GetParam().readable;
  // Capturing starts after SetUp, so only the lines of the two reads below count.
  LogCapture log;
  const auto one = store::Customer::getChecked("deepRow1");
  const auto all = store::Customer::getAllChecked();
  if (readable) {
    EXPECT_TRUE(one.ok()) << one.error.toStdString();
    EXPECT_TRUE(one.value.has_value());
    EXPECT_TRUE(all.ok()) << all.error.toStdString();
    EXPECT_EQ(all.value.size(), 2u);
    EXPECT_TRUE(log.startingWith("SQLite ").isEmpty());
    return;
  }
  struct Read {
    const char* op;
    bool failed;
    QString error;
  };
  // The single read and the list read run through the same checks; SCOPED_TRACE tells which one a
  // failure belongs to.
  for (const auto& [op, failed, error] :
       {Read{"Get", one.failed, one.error}, Read{"GetAll", all.failed, all.error}}) {
    SCOPED_TRACE(op);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(error.contains("deepRow1")) << error.toStdString();
    EXPECT_TRUE(error.contains("nests deeper than 256 levels")) << error.toStdString();
    const QStringList lines = log.startingWith(QStringLiteral("SQLite Customer %1 Error: ").arg(op));
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.front().contains("row deepRow1: ")) << lines.front().toStdString();
  }
  EXPECT_FALSE(one.value.has_value());
  // One row too deep fails the whole list: even the plain row is left out of it.
  EXPECT_TRUE(all.value.empty());
  // The other rows stay readable one by one.
  EXPECT_TRUE(store::Customer::get("plain").has_value());
}

// Brackets inside a text open no level, so the record that holds these is one level deep.
const std::string kBracketsInText(50000, '[');

// The record adds one level to what it holds: 255 arrays make 256 and are read, 256 make 257 and
// are not. Objects count the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDepth,
    ::testing::Values(
        StoredCase{"50,000 arrays", "{\"id\":\"deepRow1\",\"a\":" + nestedArrays(50000) + "}", false},
        StoredCase{"a record 256 deep", "{\"id\":\"deepRow1\",\"a\":" + nestedArrays(255) + "}", true},
        StoredCase{"a record 257 deep", "{\"id\":\"deepRow1\",\"a\":" + nestedArrays(256) + "}", false},
        StoredCase{"objects 257 deep", "{\"id\":\"deepRow1\",\"a\":" + nestedObjects(256) + "}", false},
        StoredCase{"objects 256 deep", "{\"id\":\"deepRow1\",\"a\":" + nestedObjects(255) + "}", true},
        StoredCase{"50,000 brackets in a text", "{\"id\":\"deepRow1\",\"note\":\"" + kBracketsInText + "\"}",
                   true}),
    [](const auto& param_info) {
      // GoogleTest takes only letters, digits and underscores in a case name, so "a record 256
      // deep" becomes arecord256deep. The names must still differ once the other characters are
      // gone.
      std::string name;
      for (char c : std::string(param_info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

// A value taken out by the query itself (not by reading the whole record)
// is held to the same limit.
TEST(StoredDepthQuery, ASelectedValueTooDeepFailsTheQuery) {
  test_support::TempDataRoot data;
  ASSERT_TRUE(store::Customer::add(Record{{"id", "c1"}, {"name", "Plain"}}));
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE customers SET data = ? WHERE id = 'c1'");
    q.bind(1, "{\"id\":\"c1\",\"tags\":" + nestedArrays(300) + ",\"name\":\"Plain\"}");
    q.exec();
  });
  LogCapture log;
  // The same row gives its name, though tags stands before it in the text: the 300 nested arrays
  // matter only when tags itself is asked for.
  EXPECT_TRUE(store::Customer::selectKeysChecked({"name"}).ok());
  const auto deep = store::Customer::selectKeysChecked({"tags"});
  EXPECT_TRUE(deep.failed);
  EXPECT_TRUE(deep.error.contains("nests deeper than 256 levels")) << deep.error.toStdString();
  EXPECT_EQ(log.startingWith("SQLite Customer SelectKeys Error: ").size(), 1);
}

}  // namespace
