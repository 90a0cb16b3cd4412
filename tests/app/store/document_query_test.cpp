// Queries by key: they match what the record readers match, use their
// indexes, and leave the stored JSON text as it is. patch and the refusal of
// a document without id.

#include <app/store/models.h>
#include <app/store/schema_steps.h>

#include <tests/support/older_schemas.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using store::Filter;
using store::Filters;
using store::Record;
using test_support::LogCapture;

class Query : public test_support::DataTest {
 protected:
  // Sorted, so a test compares which rows came back and not their order. A row returned twice
  // still shows, because duplicates are kept.
  static std::vector<std::string> ids(const store::RecordList& rows) {
    std::vector<std::string> out;
    for (const Record& r : rows) out.push_back(store::text(r, "id").toStdString());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Gives one "id=data" line for each row, ordered by id, read through the store's own connection.
  // storedOrdersText builds the same form on a raw connection, so the two can be compared
  // directly.
  static std::string dataOf(const char* table) {
    return store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("SELECT id || '=' || data FROM ") + table + " ORDER BY id");
      std::string all;
      while (q.executeStep()) all += q.getColumn(0).getString() + "\n";
      return all;
    });
  }
};

struct FindCase {
  const char* name;
  const char* key;
  Record wanted;
  // Must be written in sorted order, since the test compares it with what ids() returns.
  std::vector<std::string> ids;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindBy : public Query, public ::testing::WithParamInterface<FindCase> {};

// Stored: the same barcode and name in the shapes older data and the LAN
// routes leave behind, and a key with no index (tableName).
TEST_P(FindBy, MatchesWhatTheReadersMatch) {
  // The first three rows hold one barcode, one name and one table number in different spellings.
  // "other" comes close to each of them without being equal, and "none" holds a null and a
  // boolean, which no case below may find.
  const Record rows[] = {
      {{"id", "num"}, {"barcode", 6291041500213}, {"name", "Mineral Water"}, {"tableName", 12}},
      {{"id", "text"}, {"barcode", "6291041500213"}, {"name", " mineral water "}, {"tableName", "12"}},
      {{"id", "blank"}, {"barcode", " 6291041500213\t"}, {"name", "MINERAL WATER"}, {"tableName", " 12.0 "}},
      {{"id", "other"}, {"barcode", "0062910415"}, {"name", "Mineral Waters"}, {"tableName", "12a"}},
      {{"id", "none"}, {"barcode", nullptr}, {"tableName", true}},
  };
  for (Record r : rows) ASSERT_TRUE(store::Product::add(r));
  const FindCase& c = GetParam();
  const auto found = store::Product::findByChecked(c.key, c.wanted);
  ASSERT_FALSE(found.failed) << found.error.toStdString();
  EXPECT_EQ(ids(found.value), c.ids);
}

// A wanted number and its numeric text find the same rows: 12 and " 12.00" both match 12, "12" and
// " 12.0 ". "12a" is no number, so it matches as text only. "0062910415" keeps its zeros and finds
// just the row that spells it so. An empty list means the query succeeds and finds nothing, which
// is also what a null has to give.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBy,
    ::testing::Values(
        FindCase{"BarcodeAsNumber", "barcode", 6291041500213, {"blank", "num", "text"}},
        FindCase{"BarcodeAsText", "barcode", "6291041500213", {"blank", "num", "text"}},
        FindCase{"BarcodeWithBlanks", "barcode", "  6291041500213 ", {"blank", "num", "text"}},
        FindCase{"BarcodeLeadingZerosAreText", "barcode", "0062910415", {"other"}},
        FindCase{"NameWhateverItsCaseAndBlanks", "name", "  mineral WATER", {"blank", "num", "text"}},
        FindCase{"NameIsNotAPrefix", "name", "Mineral", {}},
        FindCase{"NumberMatchesNumericTexts", "tableName", 12, {"blank", "num", "text"}},
        FindCase{"NumericTextMatchesNumbers", "tableName", " 12.00", {"blank", "num", "text"}},
        FindCase{"OtherTextExactly", "tableName", "12a", {"other"}},
        FindCase{"NullMatchesNothing", "barcode", nullptr, {}},
        FindCase{"CategoryIsExact", "category", "drinks", {}}));

// Orders at shuffled times, one work period in three, every fifth on credit.
class Orders : public Query {
 protected:
  // Divides evenly by 3 and by 5: 100 orders for each work period and 60 on credit. Tests below
  // write some of their numbers out (299, 298, 49), so a change here changes them too.
  static constexpr int kRows = 300;
  void SetUp() override {
    Query::SetUp();
    std::vector<int> order(kRows);
    for (int i = 0; i < kRows; ++i) order[size_t(i)] = i;
    // The rows go in out of time order, so a query that just returned them as they were inserted
    // would fail the order checks. The fixed seed makes a failing run repeatable with the same
    // standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // All the rows are added inside one transaction. A failed add leaves SetUp at the ASSERT,
    // before the commit.
    store::Transaction tx;
    for (int i : order) {
      // The total is the order's place in time, so tests read the place back from finalTotal. For
      // i = 7 this is INV-1007 in WP-1, Paid, with total 7; i = 10 is INV-1010 in WP-1 on Credit.
      Record o{{"id", "INV-" + std::to_string(1000 + i)},
               {"timestamp", std::int64_t(1735732800000000) + std::int64_t(i) * 1'000'000},
               {"workPeriodId", "WP-" + std::to_string(i % 3)},
               {"paymentStatus", i % 5 == 0 ? "Credit" : "Paid"},
               {"finalTotal", i}};
      ASSERT_TRUE(store::Order::add(o));
    }
    tx.commit();
  }
  // The timestamp SetUp gives order i; the two formulas must stay equal. The values lie below
  // 2^53, so turning them into a double for the range bounds loses nothing.
  static std::int64_t at(int i) { return std::int64_t(1735732800000000) + std::int64_t(i) * 1'000'000; }
};

TEST_F(Orders, RangeIsOrderedByTheKeyAndBoundsAreIncluded) {
  // With both bounds included, places 10 to 19 are ten rows; leaving out either end would give
  // nine.
  const auto rows = store::Order::findRange("timestamp", double(at(10)), double(at(19)));
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(store::num(rows[i], "finalTotal"), double(10 + i));
  // Both bounds lie before the first order: a range that holds nothing is empty.
  EXPECT_TRUE(store::Order::findRange("timestamp", 0, 1).empty());
}

TEST_F(Orders, PagesNewestFirstByOffsetAndByCursorAgree) {
  // The newest order has total 299, so a page at offset n begins with 299 - n: offset 250 begins
  // with 49, and offset 280 begins with 19 and has only 20 rows left. A limit of 0 and an offset
  // past the last row both give an empty page without failing; their -1 is not compared, because
  // there is no first row.
  struct PageCase {
    int limit, offset;
    size_t size;
    double first;
  } cases[] = {{50, 0, 50, 299}, {50, 250, 50, 49}, {50, 280, 20, 19}, {0, 0, 0, -1}, {10, 400, 0, -1}};
  for (const auto& c : cases) {
    const auto p = store::Order::pageChecked("timestamp", true, c.limit, c.offset);
    ASSERT_FALSE(p.failed) << p.error.toStdString();
    ASSERT_EQ(p.value.rows.size(), c.size) << c.offset;
    if (c.size) {
      EXPECT_EQ(store::num(p.value.rows.front(), "finalTotal"), c.first) << c.offset;
    }
  }
  // Walking by cursor gives every order once, newest first.
  std::vector<double> seen;
  // No cursor asks for the first page. Each page then hands over the cursor for the one after it,
  // and a page without one ends the walk.
  std::optional<store::PageCursor> after;
  do {
    // 300 orders in pages of 64 are four full pages and one of 44, so the walk crosses several
    // page borders, where a row could be lost or given twice.
    const auto p = store::Order::pageAfterChecked("timestamp", true, 64, after);
    ASSERT_FALSE(p.failed) << p.error.toStdString();
    for (const Record& r : p.value.rows) seen.push_back(store::num(r, "timestamp"));
    after = p.value.next;
  } while (after);
  ASSERT_EQ(seen.size(), size_t(kRows));
  // Ascending when read from the back means newest first. is_sorted lets equal neighbours pass, so
  // the set below is what shows that no order came twice.
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
  EXPECT_EQ(std::set<double>(seen.begin(), seen.end()).size(), seen.size());
}

TEST_F(Orders, APageOfOnePeriodHoldsOnlyItsOrdersNewestFirst) {
  // WP-1 holds the orders with i % 3 == 1, which are 1, 4, and so on up to 298. That gives 100
  // rows, and 298 as the first one seen.
  const Filters period{Filter::equals("workPeriodId", "WP-1")};
  std::vector<double> seen;
  std::optional<store::PageCursor> after;
  do {
    // The filter is passed again with each page, next to the cursor. The 100 matching orders come
    // as three pages of 30 and one of 10.
    const auto p = store::Order::pageAfterChecked("timestamp", true, 30, after, period);
    ASSERT_FALSE(p.failed) << p.error.toStdString();
    for (const Record& r : p.value.rows) {
      EXPECT_EQ(store::text(r, "workPeriodId"), "WP-1");
      seen.push_back(store::num(r, "finalTotal"));
    }
    after = p.value.next;
  } while (after);
  ASSERT_EQ(seen.size(), size_t(kRows / 3));
  EXPECT_EQ(seen.front(), 298);
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
  // By offset, with a second filter.
  const auto paid =
      store::Order::page("timestamp", true, 5, 2,
                         {Filter::equals("workPeriodId", "WP-1"), Filter::equals("paymentStatus", "Credit")});
  // Both filters hold where i % 15 == 10. The offset of 2 counts matching rows only, so it skips
  // 295 and 280, and the limit of 5 ends at 205.
  std::vector<double> totals;
  for (const Record& r : paid.rows) totals.push_back(store::num(r, "finalTotal"));
  // Credit orders of WP-1 newest first: 295, 280, 265, 250, 235, 220, 205, ...
  EXPECT_EQ(totals, (std::vector<double>{265, 250, 235, 220, 205}));
}

TEST_F(Orders, TotalsAndCountsPerPeriodInSql) {
  // The expected values are worked out here without the store: the multiples of 3 below 300 add up
  // to 14850, and 60 orders are on credit.
  double wanted = 0;
  int credit = 0;
  for (int i = 0; i < kRows; i += 3) wanted += i;
  // The comparison binds tighter than +=, so each fifth order adds one.
  for (int i = 0; i < kRows; ++i) credit += i % 5 == 0;
  const Filters period{Filter::equals("workPeriodId", "WP-0")};
  EXPECT_EQ(store::Order::sum("finalTotal", period), wanted);
  EXPECT_EQ(store::Order::count(period), kRows / 3);
  EXPECT_EQ(store::Order::count({Filter::equals("paymentStatus", "Credit")}), credit);
  // Grouped by status there are two entries and Credit comes first. The test relies on that order
  // when it reads byStatus[0].
  const auto byStatus = store::Order::sumBy("finalTotal", std::string("paymentStatus"));
  ASSERT_EQ(byStatus.size(), 2u);
  EXPECT_EQ(byStatus[0].group, "Credit");
  EXPECT_EQ(byStatus[0].count, credit);
  // The groups together must cover every order once: 0 to 299 add up to 300 * 299 / 2 = 44850, of
  // which credit makes 8850 and paid 36000.
  EXPECT_EQ(byStatus[0].total + byStatus[1].total, double(kRows * (kRows - 1) / 2));
  // A range filter includes both its bounds, as findRange does: places 0 to 9 are ten orders.
  EXPECT_EQ(store::Order::count({Filter::range("timestamp", double(at(0)), double(at(9)))}), 10);
  EXPECT_EQ(store::Order::maxOf("finalTotal"), 299);
}

// The e-invoicing queue's candidates: what its rule may pick, read through
// their own index, and nothing a run never sends.
TEST_F(Orders, TheEInvoiceQueueFindsOnlyItsCandidatesThroughItsIndex) {
  // The rule the rows spell out: a queue status of pending or sending makes a candidate whatever
  // zatcaStatus says. With the queue status absent or null, a zatcaStatus that ends in _failed
  // does. Any other queue status, even a number, keeps an order out, and so does a text that goes
  // on after _failed.
  struct Case {
    const char* id;
    Record keys;
    bool candidate;
  } cases[] = {
      {"pending", {{"zatcaQueueStatus", "pending"}}, true},
      {"sending", {{"zatcaQueueStatus", "sending"}, {"zatcaStatus", "sandbox_reported"}}, true},
      {"sent", {{"zatcaQueueStatus", "sent"}}, false},
      {"failed", {{"zatcaQueueStatus", "failed"}, {"zatcaStatus", "sandbox_failed"}}, false},
      {"old failure", {{"zatcaStatus", "simulation_failed"}, {"zatcaError", "timed out"}}, true},
      {"null queue", {{"zatcaQueueStatus", nullptr}, {"zatcaStatus", "sandbox_failed"}}, true},
      {"reported", {{"zatcaStatus", "reported"}}, false},
      {"failed in the middle", {{"zatcaStatus", "sandbox_failed_x"}}, false},
      {"a number", {{"zatcaQueueStatus", 1}, {"zatcaStatus", "sandbox_failed"}}, false},
      {"never queued", Record::object(), false},
  };
  std::set<std::string> expected;
  for (const Case& c : cases) {
    // The case's keys are laid over an order record that carries the case's id, so the cases
    // differ only in what the queue looks at.
    Record order = test_support::mergedOver(test_support::orderRecord({.id = c.id}), c.keys);
    ASSERT_TRUE(store::Order::add(order));
    if (c.candidate) expected.insert(c.id);
  }
  std::set<std::string> found;
  for (const Record& r : store::Order::eInvoiceQueueCandidates())
    found.insert(store::text(r, "id").toStdString());
  // Equality also covers the 300 orders from SetUp: they carry none of the queue's keys, so none
  // of them may turn up.
  EXPECT_EQ(found, expected);
  // The plan is asked for the same SQL text the model gives out, so a change to its condition that
  // no longer fits the index shows up here.
  const std::string plan = store::Order::queryPlan(store::Order::eInvoiceQueueSql());
  EXPECT_NE(plan.find("USING INDEX orders_einvoice_queue"), std::string::npos) << plan;
}

TEST_F(Orders, EachQueryIsServedByItsIndex) {
  struct PlanCase {
    const char* key;
    std::string index;
  } cases[] = {{"timestamp", "idx_orders_timestamp"},
               {"workPeriodId", "idx_orders_workPeriodId"},
               {"paymentStatus", "idx_orders_paymentStatus"}};
  for (const auto& c : cases) {
    const auto text = store::Order::queryText(c.key);
    // All six statements built for a key are held to the same two checks. The pointers avoid
    // copying the texts.
    for (const std::string* sql :
         {&text.findBy, &text.findRange, &text.page, &text.keysetPage, &text.sum, &text.maxOf}) {
      const std::string plan = store::Order::queryPlan(*sql);
      // SQLite writes either USING INDEX or USING COVERING INDEX before the name. Searching from "
      // INDEX " on accepts both.
      EXPECT_NE(plan.find(" INDEX " + c.index), std::string::npos) << c.key << ": " << plan;
      // SQLite names a TEMP B-TREE in its plan when it has to sort or group rows itself. Its
      // absence shows that the index already delivers them in the wanted order.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.key << ": " << plan;
    }
  }
  // Barcodes and names are searched without regard to blanks and case, so these lookups have to go
  // through the folded indexes and not through one on the value as written.
  const std::string barcode = store::Product::queryPlan(store::Product::queryText("barcode").findBy);
  EXPECT_NE(barcode.find("USING INDEX idx_products_barcode_folded"), std::string::npos) << barcode;
  const std::string box = store::Product::queryPlan(store::Product::queryText("boxBarcode").findBy);
  EXPECT_NE(box.find("USING INDEX idx_products_boxBarcode_folded"), std::string::npos) << box;
  const std::string category =
      store::ProductCategory::queryPlan(store::ProductCategory::queryText("name").findBy);
  EXPECT_NE(category.find("USING INDEX idx_product_categories_name_folded"), std::string::npos) << category;
  // The folded values are found through the index, in its order.
  const std::string values = store::Product::queryPlan(store::Product::queryText("barcode").foldedValues);
  EXPECT_NE(values.find(" INDEX idx_products_barcode_folded"), std::string::npos) << values;
  EXPECT_EQ(values.find("TEMP B-TREE"), std::string::npos) << values;
}

TEST_F(Query, FoldedValuesAreTheDistinctTrimmedLowerCaseTextsInRange) {
  // None of these documents has an id, and add has to accept them. The last test of this file
  // shows that an id which is present but empty is refused.
  for (const Record& b :
       {Record("101"), Record(" 103 "), Record(102), Record("ABC"), Record("101"), Record(nullptr)})
    ASSERT_TRUE(store::Product::add(Record{{"barcode", b}}));
  // The tilde sorts after the digits and letters in ASCII, so "9~" also takes in texts that begin
  // with 9 and go on with those. The number 102 comes back as text, " 103 " loses its blanks,
  // "101" is listed once although two rows hold it, and abc lies outside.
  const auto digits = store::Product::foldedValuesChecked("barcode", "0", "9~");
  ASSERT_TRUE(digits.ok());
  EXPECT_EQ(digits.value, (std::vector<std::string>{"101", "102", "103"}));
  // The bounds are compared with the folded text: "ABC" is found between a and z as abc.
  EXPECT_EQ(store::Product::foldedValuesChecked("barcode", "a", "z").value, std::vector<std::string>{"abc"});
  // A key without folded values is a failure and not an empty list, so a caller can tell the two
  // apart.
  EXPECT_TRUE(store::Product::foldedValuesChecked("category", "a", "z").failed) << "not a folded key";
}

// A sum reads each value as num() reads it.
TEST_F(Query, SumsReadValuesAsTheReadersDo) {
  // Numbers, numeric texts with blanks, signs and exponents, texts that only look like numbers,
  // one too large for a double, and values that are no text at all. What each should count as is
  // not written here: num() is the measure, so a change to num() has to be matched in the SQL sum.
  const Record values[] = {10,
                           2.5,
                           "2.5",
                           " 3 ",
                           "+4",
                           "-1.5",
                           ".5",
                           "5.",
                           "1e2",
                           "1E-1",
                           "abc",
                           "",
                           " ",
                           true,
                           false,
                           nullptr,
                           "--1",
                           "1e",
                           "1.2.3",
                           "0x10",
                           "inf",
                           "1e400",
                           "1 2",
                           "e5",
                           "-.e1",
                           "+",
                           "1e+2",
                           "1e-+2",
                           Record::array({1}),
                           Record{{"a", 1}}};
  double readers = 0;
  int n = 0;
  for (const Record& v : values) {
    // The ids run c0, c1 and so on, in the order of the table above; the loop at the end finds
    // each document by them.
    Record doc{{"id", "c" + std::to_string(n++)}, {"amount", v}};
    ASSERT_TRUE(store::Customer::add(doc));
    readers += store::num(doc, "amount");
  }
  // A document without the key at all: it must leave the total as it is.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "missing"}}));
  double read = 0;
  // The same values after a trip through the store. A difference here lies in storing or reading
  // them, not in the SQL sum.
  for (const Record& doc : store::Customer::getAll()) read += store::num(doc, "amount");
  EXPECT_DOUBLE_EQ(read, readers);
  const auto sum = store::Customer::sumByChecked("amount");
  ASSERT_FALSE(sum.failed) << sum.error.toStdString();
  // The sum may be added up in another order than the loop above, and floating point totals depend
  // on the order, hence the small tolerance.
  EXPECT_NEAR(sum.value.front().total, readers, 1e-9);
  // Each value on its own, so a difference names the value.
  for (int i = 0; i < n; ++i) {
    const Record doc = *store::Customer::get(QString("c%1").arg(i));
    // The filter on the id narrows the sum to one document, where no rounding between values can
    // hide a difference.
    EXPECT_DOUBLE_EQ(store::Customer::sum("amount", {Filter::equals("id", doc["id"])}),
                     store::num(doc, "amount"))
        << doc["amount"].dump();
  }
}

TEST_F(Query, SelectKeysGivesOnlyTheChosenKeysWithTheirTypes) {
  // The inner braces around "x" build an array of one text, as the expected row shows.
  ASSERT_TRUE(store::Customer::add(Record{
      {"id", "a"}, {"name", "Omar"}, {"vip", true}, {"tags", {"x"}}, {"due", 12.5}, {"note", nullptr}}));
  // A key the document lacks is left out of the row, while one stored as null stays as null. The
  // id is not added on its own: it is missing from the expected row because it was not asked for.
  const auto rows = store::Customer::selectKeys({"name", "vip", "tags", "due", "note", "absent"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dump(), R"({"name":"Omar","vip":true,"tags":["x"],"due":12.5,"note":null})");
}

TEST_F(Query, SelectKeysAskedTwiceGiveOneMemberEach) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "a"}, {"name", "Omar"}, {"due", 3}}));
  // Raw SQL writes the name twice into one document, so the test covers both repeats at once: in
  // the stored text and in the list of keys.
  store::Database::write([&](SQLite::Database& db) {
    db.exec(
        R"(UPDATE customers SET data = '{"id":"a","name":"Omar","name":"Second","due":3}' WHERE id = 'a')");
  });
  const auto rows = store::Customer::selectKeys({"name", "due", "name", "due", "id"});
  ASSERT_EQ(rows.size(), 1u);
  // The first stored name wins, and each key stands where it was first asked for: name, due, id.
  EXPECT_EQ(rows[0].dump(), R"({"name":"Omar","due":3,"id":"a"})");
}

TEST_F(Query, EachSelectedKeysVisitsTheRowsOneByOneAndStopsOnAFailure) {
  // Inserted out of id order, so the sequence of visits tells table order from order by id. The
  // extra key x must not show up in the rows.
  for (const char* id : {"b", "a", "c"})
    ASSERT_TRUE(store::Customer::add(Record{{"id", id}, {"name", id}, {"x", 1}}));
  std::vector<std::string> seen;
  const auto read =
      store::Customer::eachSelectedKeysChecked({"name"}, [&](Record&& row) { seen.push_back(row.dump()); });
  ASSERT_FALSE(read.failed);
  // On success the value is the number of rows visited.
  EXPECT_EQ(read.value, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"name":"b"})", R"({"name":"a"})", R"({"name":"c"})"}))
      << "in table order, only the keys asked";
  int visits = 0;
  // An exception from the visitor must come back as a failed read and not leave the call. The
  // counter stays at 2, so the third row is not visited after it.
  const auto failed = store::Customer::eachSelectedKeysChecked({"name"}, [&](Record&&) {
    if (++visits == 2) throw std::runtime_error("the reader gave up");
  });
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(visits, 2);
}

// The chosen keys are read from the stored text as other writers spell it:
// what a key's value holds (quotes, brackets, escapes) never ends the value
// early, and the value comes out as it was written.
struct PickCase {
  const char* name;
  const char* stored;
  // Compared with the row's dump, so the order of the keys, the number kinds and the spelling of
  // the output all count.
  const char* read;  // the row of keys a, b and c; empty when the read fails
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class SelectKeysOfStoredText : public Query, public ::testing::WithParamInterface<PickCase> {};

TEST_P(SelectKeysOfStoredText, ReadsTheValuesAsWritten) {
  const PickCase& c = GetParam();
  // The row is made through the model first and its document is then replaced by raw text, which
  // lets repeated names and broken JSON reach the reader.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "r"}}));
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE customers SET data = ? WHERE id = 'r'");
    q.bind(1, c.stored);
    q.exec();
  });
  LogCapture log;
  const auto rows = store::Customer::selectKeysChecked({"a", "b", "c"});
  // A broken document must fail the read and leave one line in the log, not come back as an empty
  // row.
  if (std::string(c.read).empty()) {
    EXPECT_TRUE(rows.failed);
    EXPECT_EQ(log.startingWith("SQLite Customer SelectKeys Error: ").size(), 1);
    return;
  }
  ASSERT_FALSE(rows.failed) << rows.error.toStdString();
  // A document without any of the three keys, or one that is not an object, still gives a row: the
  // empty object.
  ASSERT_EQ(rows.value.size(), 1u);
  EXPECT_EQ(rows.value[0].dump(), c.read);
}

// The skipped text "]}\"[{" would end its value early for a reader that counts brackets inside
// texts. -9007199254740993 is one past what a double can hold exactly, so it has to be read as an
// integer, while 99999999999999999999 exceeds 64 bits and becomes a real. The expected Arabic
// letter is split from the A after it, because A is a hex digit and would be taken into the \xb9
// escape. 01 fails because JSON allows no leading zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectKeysOfStoredText,
    ::testing::Values(
        PickCase{"InTheOrderAsked", R"({"c":3,"b":"two","a":1})", R"({"a":1,"b":"two","c":3})"},
        PickCase{"SkippedValueWithBracketsAndQuotesInTexts",
                 R"({"items":[{"n":"]}\"[{","m":[[]]}],"note":"}","a":"x"})", R"({"a":"x"})"},
        PickCase{"PickedNestedValue", R"({"a":[1,{"k":"]"}],"b":{"x":{"y":[]}}})",
                 R"({"a":[1,{"k":"]"}],"b":{"x":{"y":[]}}})"},
        PickCase{"EscapesInTexts", R"({"a":"q\"\\\/\n","b":"\u0639\u0041"})",
                 "{\"a\":\"q\\\"\\\\/\\n\",\"b\":\"\xd8\xb9"
                 "A\"}"},
        PickCase{"EscapedName", R"({"\u0061":"by escape"})", R"({"a":"by escape"})"},
        PickCase{"FirstOfARepeatedName", R"({"a":1,"a":2})", R"({"a":1})"},
        PickCase{"SpacesBetweenTokens", " \n{ \"a\" :\t-1.5e2 , \"b\" : true,\"c\":null }\r\n",
                 R"({"a":-150.0,"b":true,"c":null})"},
        PickCase{"NumbersKeepTheirKinds", R"({"a":0,"b":12.0,"c":-9007199254740993})",
                 R"({"a":0,"b":12.0,"c":-9007199254740993})"},
        PickCase{"ANumberPastTheWholeRangeIsAReal", R"({"a":99999999999999999999})", R"({"a":1e+20})"},
        PickCase{"AnEmptyObject", R"({})", R"({})"},
        PickCase{"NotAnObjectHasNoKeys", R"([{"a":1}])", R"({})"}, PickCase{"UnclosedText", R"({"a":"x)", ""},
        PickCase{"UnclosedSkippedValue", R"({"items":[{"n":1},"a":1})", ""},
        PickCase{"MissingValue", R"({"a":1,"b":})", ""}, PickCase{"BadLiteralPicked", R"({"a":tru})", ""},
        PickCase{"BadNumberPicked", R"({"a":01})", ""}),
    [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

// A file of the program before the indexes: version 1, rows written as
// other writers spell them.
TEST_F(Query, TheIndexStepLeavesTheStoredTextAsItWas) {
  // The fixture's store lets go of the file before the raw connection builds the old schema in it.
  // The CREATE TABLE lines need a file without those tables.
  store::Database::closeForTesting();
  const std::string file = data().databaseFile().toStdString();
  {
    // The block ends this connection before the store opens the file.
    SQLite::Database raw(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE products (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec(R"(INSERT INTO products VALUES ('a', '{ "barcode" : 6291041500213, "name":"X", "id":"a" }'))");
    raw.exec(
        R"(INSERT INTO products VALUES ('b', '{"name":"\u0041rabic \u0639","barcode":" 12 ","id":"b"}'))");
    raw.exec(R"(INSERT INTO products VALUES ('c', '{"category":1.50e1,"id":"c"}'))");
    raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    raw.exec(R"(INSERT INTO orders VALUES ('o', '{"timestamp":"1735732800000000","workPeriodId":7}'))");
    // Marks the file as version 1, so open() has the later steps to run.
    raw.exec("PRAGMA user_version = 1");
  }
  // Reads the file on a read-only connection of its own, so the comparison does not pass through
  // the store.
  auto rawText = [&](const char* table) {
    SQLite::Database raw(file, SQLite::OPEN_READONLY);
    SQLite::Statement q(raw, std::string("SELECT id || '=' || data FROM ") + table + " ORDER BY id");
    std::string all;
    while (q.executeStep()) all += q.getColumn(0).getString() + "\n";
    return all;
  };
  const std::string products = rawText("products"), orders = rawText("orders");
  store::Database::open();
  // Only names that begin with idx are listed, which leaves out orders_einvoice_queue and SQLite's
  // own primary key indexes.
  const auto indexNames = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(
        db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name");
    std::vector<std::string> names;
    while (q.executeStep()) names.push_back(q.getColumn(0).getString());
    return names;
  });
  // The list is complete, so a step that adds or drops such an index has to change it here too. It
  // includes indexes of tables the old file never had, such as customers and expenses, so those
  // tables were made as well.
  EXPECT_EQ(indexNames,
            (std::vector<std::string>{
                "idx_customers_sale", "idx_expenses_timestamp", "idx_invstocks_itemId_text",
                "idx_orders_cloudOrderId", "idx_orders_list", "idx_orders_paymentStatus",
                "idx_orders_timestamp", "idx_orders_waiter_folded", "idx_orders_waiter_time",
                "idx_orders_workPeriodId", "idx_product_categories_name_folded",
                "idx_products_barcode_folded", "idx_products_boxBarcode_folded", "idx_products_category",
                "idx_products_name_folded", "idx_purchases_supplierId", "idx_purchases_timestamp"}));
  store::Database::closeForTesting();
  EXPECT_EQ(rawText("products"), products);
  EXPECT_EQ(rawText("orders"), orders);
  {
    SQLite::Database raw(file, SQLite::OPEN_READONLY);
    // The index step and every later one ran.
    EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), store::knownSchemaVersion());
  }
  // The old rows are found through the new indexes in spite of their spelling: " 12 " by "12",
  // 1.50e1 by 15 and the number 7 by the text "7".
  EXPECT_EQ(ids(store::Product::findBy("barcode", "12")), std::vector<std::string>{"b"});
  EXPECT_EQ(ids(store::Product::findBy("category", 15)), std::vector<std::string>{"c"});
  EXPECT_EQ(store::Order::findBy("workPeriodId", "7").size(), 1u);
}

// A file whose key indexes were made over the whole document (the form
// before the key columns): the step that follows makes them again over the
// key columns, under the same names, and the reads by key still find values
// stored as numbers and as numeric texts.
TEST_F(Query, TheKeyColumnStepRebuildsTheIndexesMadeOverTheDocument) {
  store::Database::closeForTesting();
  const std::string file = data().databaseFile().toStdString();
  {
    SQLite::Database raw(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    // Both old indexes carry names the store still uses. A step that only created missing indexes
    // would find them present and leave the old form in place.
    raw.exec("CREATE INDEX idx_orders_timestamp ON orders (json_extract(data,'$.timestamp'), id)");
    raw.exec("CREATE INDEX idx_orders_waiter_folded ON orders (lower(json_extract(data,'$.waiter')), id)");
    // Three kinds of timestamp: a number here, a numeric text with blanks in "t" and a text that
    // is no number in "x".
    raw.exec(
        R"(INSERT INTO orders VALUES ('n', '{"id":"n","timestamp":1735732800000000,"waiter":" Sara "}'))");
    raw.exec(
        R"(INSERT INTO orders VALUES ('t', '{"id":"t","timestamp":" 1735732800000001 ","waiter":"SARA"}'))");
    raw.exec(R"(INSERT INTO orders VALUES ('x', '{"id":"x","timestamp":"soon","waiter":7}'))");
    // At version 9 the step that introduces the key columns is still to come when the store opens
    // the file.
    raw.exec("PRAGMA user_version = 9");
  }
  store::Database::open();
  // SQLite keeps each index's CREATE text in sqlite_master, which shows what the index is really
  // made over; its name alone would not.
  const auto indexSql = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name='orders' AND "
                        "name LIKE 'idx_%' ORDER BY name");
    std::map<std::string, std::string> sql;
    while (q.executeStep()) sql[q.getColumn(0).getString()] = q.getColumn(1).getString();
    return sql;
  });
  ASSERT_EQ(indexSql.size(), 7u);  // the key indexes, the staff-and-time one and the records list's
  for (const auto& [name, sql] : indexSql)
    EXPECT_EQ(sql.find("json_extract"), std::string::npos) << name << ": " << sql;
  EXPECT_NE(indexSql.at("idx_orders_timestamp").find("key_timestamp"), std::string::npos);

  // The number sits on the lower bound and the numeric text on the upper one, so both kinds are
  // compared as numbers and both bounds are included. "soon" stays outside.
  EXPECT_EQ(ids(store::Order::findRange("timestamp", 1735732800000000.0, 1735732800000001.0)),
            (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Order::findBy("waiter", "sara")), (std::vector<std::string>{"n", "t"}));
  // A text that is no number has no place in a range, but equality still finds it.
  EXPECT_EQ(ids(store::Order::findBy("timestamp", "soon")), std::vector<std::string>{"x"});
  const std::string plan = store::Order::queryPlan(store::Order::queryText("timestamp").findRange);
  EXPECT_NE(plan.find("USING INDEX idx_orders_timestamp"), std::string::npos) << plan;
}

// Every stored order as "id=data" lines, read on a connection of its own.
std::string storedOrdersText(const std::string& file) {
  SQLite::Database raw(file, SQLite::OPEN_READONLY);
  SQLite::Statement q(raw, "SELECT id || '=' || data FROM orders ORDER BY id");
  std::string all;
  while (q.executeStep()) all += q.getColumn(0).getString() + "\n";
  return all;
}

// A file whose key columns compare through IN lists (the form before the
// last key step): the step makes the columns and their indexes again, the
// staff-and-time index too, and the reads by key find what they found.
TEST_F(Query, TheKeyColumnRebuildKeepsTheRowsAndWhatTheKeysFind) {
  store::Database::closeForTesting();
  const std::string file = data().databaseFile().toStdString();
  {
    SQLite::Database raw(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    // Each key gets two helper columns, the value and its JSON type. The type is needed because
    // json_extract gives 1 for true, which could not be told from the number 1.
    for (const char* key : {"timestamp", "waiter"}) {
      const std::string k = key;
      // The columns are VIRTUAL because SQLite's ALTER TABLE can add generated columns of that
      // kind only, not stored ones.
      raw.exec("ALTER TABLE orders ADD COLUMN json_" + k + " AS (json_extract(data,'$." + k + "')) VIRTUAL");
      raw.exec("ALTER TABLE orders ADD COLUMN type_" + k + " AS (json_type(data,'$." + k + "')) VIRTUAL");
    }
    // A number is taken as it is and a text is trimmed and cast. Anything else matches no branch
    // and becomes NULL, so the true in row "x" compares with nothing.
    raw.exec(
        "ALTER TABLE orders ADD COLUMN key_timestamp AS (CASE WHEN type_timestamp IN ('integer','real') THEN "
        "json_timestamp WHEN type_timestamp = 'text' THEN CAST(trim(json_timestamp) AS REAL) END) VIRTUAL");
    // The number 7 gets through this CASE as the text "7", and this is why a search for "7" has to
    // find row "x" both before and after the step.
    raw.exec(
        "ALTER TABLE orders ADD COLUMN key_waiter_folded AS (CASE WHEN type_waiter IN "
        "('text','integer','real') "
        "THEN lower(trim(json_waiter)) END) VIRTUAL");
    raw.exec("CREATE INDEX idx_orders_timestamp ON orders (key_timestamp, id)");
    raw.exec("CREATE INDEX idx_orders_waiter_folded ON orders (key_waiter_folded, id)");
    // A partial index: it holds only the rows whose waiter is a text, so "x" with its 7 is not in
    // it.
    raw.exec(
        "CREATE INDEX idx_orders_waiter_time ON orders (trim(json_waiter), key_timestamp) WHERE type_waiter "
        "= "
        "'text'");
    raw.exec(
        R"(INSERT INTO orders (id, data) VALUES ('n', '{"id":"n","timestamp":1735732800000000,"waiter":" Sara "}'))");
    raw.exec(
        R"(INSERT INTO orders (id, data) VALUES ('t', '{"id":"t","timestamp":" 1735732800000001 ","waiter":"SARA"}'))");
    raw.exec(R"(INSERT INTO orders (id, data) VALUES ('x', '{"id":"x","timestamp":true,"waiter":7}'))");
    raw.exec("PRAGMA user_version = 12");
  }
  // Taken before open() changes the schema, to be compared with what the store reads afterwards.
  const std::string before = storedOrdersText(file);
  store::Database::open();
  EXPECT_EQ(dataOf("orders"), before);
  const auto schema = store::Database::read([](SQLite::Database& db) {
    // SQLite stores no SQL text for the index it makes itself for a primary key; the condition
    // leaves that entry out.
    SQLite::Statement q(db,
                        "SELECT name, sql FROM sqlite_master WHERE tbl_name = 'orders' AND sql IS NOT NULL");
    std::map<std::string, std::string> sql;
    while (q.executeStep()) sql[q.getColumn(0).getString()] = q.getColumn(1).getString();
    return sql;
  });
  for (const char* name : {"idx_orders_timestamp", "idx_orders_waiter_folded", "idx_orders_waiter_time",
                           "idx_orders_workPeriodId", "idx_orders_paymentStatus", "idx_orders_cloudOrderId"})
    EXPECT_TRUE(schema.count(name)) << name;
  // The table's own CREATE text contains the expressions of generated columns, so an IN list found
  // there would be an old column that survived.
  EXPECT_EQ(schema.at("orders").find(" IN ("), std::string::npos) << schema.at("orders");

  EXPECT_EQ(ids(store::Order::findRange("timestamp", 1735732800000000.0, 1735732800000001.0)),
            (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Order::findBy("waiter", "sara")), (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Order::findBy("waiter", "7")), std::vector<std::string>{"x"});
  EXPECT_TRUE(store::Order::findBy("timestamp", 1).empty());  // true compares as nothing
  const std::string plan = store::Order::queryPlan(store::Order::queryText("timestamp").findRange);
  EXPECT_NE(plan.find("USING INDEX idx_orders_timestamp"), std::string::npos) << plan;
}

// A file whose key columns are generated from the document (the form before
// the writers filled them): the step makes them plain columns filled from the
// documents, under the same index names, keeps the documents as they were,
// and the reads by key find what they found; a later write of the document
// alone still keeps its keys.
TEST_F(Query, ThePlainKeyColumnStepFillsTheKeysFromTheDocuments) {
  store::Database::closeForTesting();
  const std::string file = data().databaseFile().toStdString();
  {
    SQLite::Database raw(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Has to leave orders and products tables behind, since the rows below are inserted into them.
    test_support::makeGeneratedKeyColumns(raw);
    // The compiler joins the two raw strings into one statement. The three orders differ in which
    // keys they have: "n" is pending in the queue, "t" has only a failed zatcaStatus, and "x"
    // holds a boolean time and a numeric waiter.
    raw.exec(
        R"(INSERT INTO orders (id, data) VALUES ('n', '{"id":"n","timestamp":1735732800000000,"waiter":" Sara ",)"
        R"("workPeriodId":7,"zatcaQueueStatus":"pending"}'))");
    raw.exec(
        R"(INSERT INTO orders (id, data) VALUES ('t', '{"id":"t","timestamp":" 1735732800000001 ","waiter":"SARA",)"
        R"("paymentStatus":"Credit","zatcaStatus":"sandbox_failed"}'))");
    raw.exec(R"(INSERT INTO orders (id, data) VALUES ('x', '{"id":"x","timestamp":true,"waiter":7}'))");
    raw.exec(
        R"(INSERT INTO products (id, data) VALUES ('p', '{"id":"p","barcode":" 0062910415 ","name":"Tea"}'))");
    // One below the step under test, so that step is the first to run, wherever later steps move
    // the latest version.
    raw.exec("PRAGMA user_version = " + std::to_string(store::detail::kDocumentKeysStep - 1));
  }
  const std::string orders = storedOrdersText(file);
  store::Database::open();
  EXPECT_EQ(dataOf("orders"), orders);
  const auto schema = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL");
    std::map<std::string, std::string> sql;
    while (q.executeStep()) sql[q.getColumn(0).getString()] = q.getColumn(1).getString();
    return sql;
  });
  // Each of these must exist once the steps are done. Entries with _keys_ in their name are
  // checked for presence only; the indexes must no longer mention the json_ columns.
  for (const char* name : {"idx_orders_timestamp", "idx_orders_waiter_folded", "idx_orders_waiter_time",
                           "idx_orders_workPeriodId", "idx_orders_paymentStatus", "idx_orders_cloudOrderId",
                           "orders_einvoice_queue", "idx_orders_list", "idx_products_barcode_folded",
                           "orders_keys_added", "orders_keys_changed", "products_keys_changed"}) {
    ASSERT_TRUE(schema.count(name)) << name;
    if (std::string(name).rfind("_keys_") == std::string::npos) {
      EXPECT_EQ(schema.at(name).find("json_"), std::string::npos) << schema.at(name);
    }
  }
  for (const char* table : {"orders", "products"}) {
    EXPECT_EQ(schema.at(table).find("json_"), std::string::npos) << schema.at(table);
    EXPECT_EQ(store::Database::read([&](SQLite::Database& db) {
                return db
                    .execAndGet(std::string("SELECT count(*) FROM pragma_table_xinfo('") + table +
                                "') WHERE hidden > 1 OR name LIKE 'json%' OR name LIKE 'type%'")
                    .getInt();
              }),
              0)
        << table;
  }
  // True when the model's staleKeys statement returns at least one row. It is asked after the step
  // and again after the raw UPDATE, and must find nothing both times.
  const auto stale = [] {
    return store::Database::read([](SQLite::Database& db) {
      SQLite::Statement q(db, store::Order::writeText().staleKeys);
      return q.executeStep();
    });
  };
  EXPECT_FALSE(stale());
  // The records list's columns too, filled from the same documents, under
  // the list index.
  EXPECT_NE(schema.at("idx_orders_list").find("(list_mode, key_timestamp, id, list_id, list_name,"),
            std::string::npos)
      << schema.at("idx_orders_list");
  // The rows come in the order n, t, x. The list keeps the waiter as written, blanks and capitals
  // included, unlike the folded key. An order without a paymentStatus is listed as Unpaid, and the
  // number 7 becomes text.
  EXPECT_EQ(store::Database::read([](SQLite::Database& db) {
              return db
                  .execAndGet(
                      "SELECT group_concat(list_waiter || '/' || list_status, ',') FROM (SELECT * FROM "
                      "orders ORDER BY id)")
                  .getString();
            }),
            " Sara /Unpaid,SARA/Credit,7/Unpaid");

  EXPECT_EQ(ids(store::Order::findRange("timestamp", 1735732800000000.0, 1735732800000001.0)),
            (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Order::findBy("waiter", "sara")), (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Order::findBy("workPeriodId", "7")), std::vector<std::string>{"n"});
  EXPECT_EQ(ids(store::Order::findBy("paymentStatus", "Credit")), std::vector<std::string>{"t"});
  // "n" is a candidate by its pending status and "t" by its failed one without a queue status, so
  // both keys were filled from the documents.
  EXPECT_EQ(ids(store::Order::eInvoiceQueueCandidates()), (std::vector<std::string>{"n", "t"}));
  EXPECT_EQ(ids(store::Product::findBy("barcode", "0062910415")), std::vector<std::string>{"p"});
  EXPECT_TRUE(store::Order::findBy("timestamp", 1).empty());  // true compares as nothing
  const std::string plan = store::Order::queryPlan(store::Order::queryText("timestamp").findRange);
  EXPECT_NE(plan.find(" INDEX idx_orders_timestamp"), std::string::npos) << plan;

  // Changes the document alone and names no key column. The checks after it pass only if the
  // columns follow: "n" must be found under timestamp 5 and must leave the queue.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        R"(UPDATE orders SET data = json_set(data, '$.timestamp', 5, '$.zatcaQueueStatus', 'sent') WHERE id = 'n')");
  });
  EXPECT_FALSE(stale());
  EXPECT_EQ(ids(store::Order::findBy("timestamp", 5)), std::vector<std::string>{"n"});
  EXPECT_EQ(ids(store::Order::eInvoiceQueueCandidates()), std::vector<std::string>{"t"});
}

TEST_F(Query, PatchMergesChosenKeysAndNeverCreatesARow) {
  ASSERT_TRUE(store::Account::add(Record{{"id", "acc"}, {"email", "a@b.c"}, {"pin", "old"}}));
  const auto patched = store::Account::patch("acc", Record{{"pin", "new"}});
  ASSERT_TRUE(patched);
  // The patched key keeps its place in the document and the other keys stay untouched. The next
  // check makes sure the returned document is also the stored one.
  EXPECT_EQ(patched->dump(), R"({"id":"acc","email":"a@b.c","pin":"new"})");
  EXPECT_EQ(store::Account::get("acc")->dump(), patched->dump());

  LogCapture log;
  // An id that is not stored is no failure of the database: the result is not failed but holds no
  // document, and the log tells why.
  const auto missing = store::Account::patchChecked("gone", Record{{"pin", "x"}});
  EXPECT_FALSE(missing.failed);
  EXPECT_FALSE(missing.value);
  EXPECT_EQ(log.startingWith("SQLite Account Patch Error: no document with id gone").size(), 1);
  EXPECT_FALSE(store::Account::get("gone"));
  EXPECT_EQ(store::Account::getAll().size(), 1u);
  // A patch must not give a document another id; this is a failure, unlike the missing row above.
  EXPECT_TRUE(store::Account::patchChecked("acc", Record{{"id", "other"}}).failed);
}

TEST_F(Query, AConditionalWriteDecidesOnTheStoredDocument) {
  ASSERT_TRUE(store::QrOrder::add(Record{{"id", "q"}, {"isPending", 1}, {"cart", {{"a", 1}, {"b", 2}}}}));
  // The rule sees what is stored, and what it decides is what happens.
  struct Case {
    const char* what;
    store::ConditionalChange change;
    store::ConditionalOutcome::Kind kind;
    std::string after;  // empty: the row is gone
  };
  // The cases run in turn on the same stored row, each starting from what the one before left.
  // Removal has to come last, because the part below the loop needs the row to be gone.
  const std::vector<Case> cases = {
      {"left", store::ConditionalChange::leave(), store::ConditionalOutcome::Left,
       R"({"id":"q","isPending":1,"cart":{"a":1,"b":2}})"},
      {"merged", store::ConditionalChange::merge({{"cart", {{"b", 2}}}}), store::ConditionalOutcome::Merged,
       R"({"id":"q","isPending":1,"cart":{"b":2}})"},
      {"removed", store::ConditionalChange::remove(), store::ConditionalOutcome::Removed, ""},
  };
  for (const Case& c : cases) {
    // Filled inside the rule, so the id check below also proves that the rule was called with the
    // stored document.
    Record seen;
    const auto out = store::QrOrder::patchIf("q", [&](const Record& stored) {
      seen = stored;
      return c.change;
    });
    ASSERT_FALSE(out.failed) << c.what;
    EXPECT_EQ(out.value.kind, c.kind) << c.what;
    EXPECT_EQ(seen["id"], "q") << c.what;
    const auto stored = store::QrOrder::get("q");
    // The merge replaces cart as a whole: {"b":2} drops "a" from it. After the removal get() finds
    // nothing, and the empty string stands for that.
    EXPECT_EQ(stored ? stored->dump() : std::string(), c.after) << c.what;
  }
  bool asked = false;
  // With no row there is nothing to decide on: the outcome is Missing and the rule is not called,
  // which asked records.
  const auto missing = store::QrOrder::patchIf("q", [&](const Record&) {
    asked = true;
    return store::ConditionalChange::remove();
  });
  EXPECT_EQ(missing.value.kind, store::ConditionalOutcome::Missing);
  EXPECT_FALSE(asked);
  // The row is stored again, so the failure comes from the attempt to change its id and not from a
  // missing row.
  ASSERT_TRUE(store::QrOrder::add(Record{{"id", "q"}}));
  EXPECT_TRUE(store::QrOrder::patchIf("q", [](const Record&) {
                return store::ConditionalChange::merge({{"id", "z"}});
              }).failed);
}

TEST_F(Query, AWriteBetweenAConditionalTestAndItsWriteIsNotLost) {
  ASSERT_TRUE(store::QrOrder::add(Record{{"id", "q"}, {"isPending", 1}, {"cart", {{"a", 1}, {"b", 2}}}}));
  std::atomic<bool> testing = false;
  std::thread claim;
  const auto out = store::QrOrder::patchIf("q", [&](const Record& stored) {
    // Another writer claims the order while this one has tested it: its
    // write waits for this transaction, and lands after it.
    testing = true;
    // Started inside the rule and joined only after patchIf has returned. Joining it here would
    // never end, because the thread waits for the transaction this rule runs in.
    claim = std::thread([] { store::QrOrder::patch("q", Record{{"isPending", 2}}); });
    // Gives the other thread time to reach its write while this transaction is still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stored["isPending"], 1);
    return store::ConditionalChange::merge({{"cart", {{"b", 2}}}});
  });
  claim.join();
  ASSERT_TRUE(testing);
  EXPECT_EQ(out.value.kind, store::ConditionalOutcome::Merged);
  // Both changes survive: isPending is 2 from the waiting writer and cart is the merged one. A
  // writer that put back a whole document it had read earlier would have lost one of them.
  EXPECT_EQ(store::QrOrder::get("q")->dump(), R"({"id":"q","isPending":2,"cart":{"b":2}})");
}

TEST_F(Query, UpdateOrAddOfADocumentWithoutIdWritesNothing) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "kept"}}));
  // The id is missing, empty and null in turn, and all three count as no id.
  const Record cases[] = {Record{{"v", 1}}, Record{{"id", ""}, {"v", 1}}, Record{{"id", nullptr}, {"v", 1}}};
  for (const Record& doc : cases) {
    // A new capture for each document, so exactly one line is expected each time.
    LogCapture log;
    const auto r = store::Customer::updateChecked(doc);
    EXPECT_TRUE(r.failed) << doc.dump();
    EXPECT_FALSE(r.value);
    EXPECT_EQ(log.startingWith("SQLite Customer Update Error: document has no id").size(), 1) << doc.dump();
  }
  LogCapture log;
  Record emptyId{{"id", ""}, {"v", 1}};
  EXPECT_FALSE(store::Customer::add(emptyId));
  EXPECT_FALSE(store::Waiter::add(emptyId));
  // The prefix names the model, so the refused Waiter does not add to this count.
  EXPECT_EQ(log.startingWith("SQLite Customer Add Error: document has no id").size(), 1);
  // Nothing was written by any of the refused calls; only the first customer is there, and no row
  // sits under an empty id.
  EXPECT_EQ(store::Customer::getAll().size(), 1u);
  EXPECT_FALSE(store::Customer::get(""));
}

}  // namespace
