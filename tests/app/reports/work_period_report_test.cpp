// The work-period report's rules: figures summed where the orders are
// stored (and equal to the closing receipt's count), closed periods' kept
// once, the paid product sales, the filters and pages, the summary lines,
// the CSV and the summary PDF.

#include <tests/support/outside_tool.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <app/printing/summary_receipt.h>
#include <app/reports/work_period_report.h>
#include <app/reports/work_period_report_figures.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

using reports::WorkPeriodProductSale;
using reports::WorkPeriodReportRow;
using reports::WorkPeriodSoldLine;
using sales::WorkPeriod;
using store::Record;
using test_support::orderRecord;

// Times in these tests are microseconds since the epoch, so the 60'000'000 puts the start exactly
// one minute before kOrderTime. An order stamped kOrderTime therefore lies inside a period that
// starts at kStart.
constexpr std::int64_t kStart = test_support::kOrderTime - 60'000'000;

// A null price leaves the key out altogether instead of storing a null, so a line such as Cake
// reaches the report with no price field at all.
Record cartLine(const char* name, Record quantity, Record price = Record()) {
  Record line{{"name", name}, {"quantity", quantity}};
  if (!price.is_null()) line["price"] = price;
  return line;
}

// Gives the tests their stored data. Periods are written by plain SQL so that a test can pick any
// start, end and snapshot text, while orders go in through store::Order. The usual course is to
// add a period and its orders, read it live, then call freeze and read it again, expecting from
// the snapshot what the orders gave.
class WorkPeriodReport : public test_support::DataTest {
 protected:
  static void addPeriod(const QString& id, std::int64_t started,
                        std::optional<std::int64_t> ended = std::nullopt,
                        const QString& by = QStringLiteral("Ali"),
                        std::optional<std::string> snapshot = std::nullopt) {
    // The insert below names the table, so the table has to exist first.
    WorkPeriod::ensureTable();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db,
                          "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
                          "VALUES (?, ?, ?, ?, ?)");
      q.bind(1, id.toStdString());
      q.bind(2, started);
      // A null ended_at is what makes a period live. Binding an index without a value stores SQL
      // NULL, so a period added without an end is live and one added with an end is closed.
      if (ended)
        q.bind(3, *ended);
      else
        q.bind(3);
      q.bind(4, by.toStdString());
      // Without a snapshot the column is NULL. That suits a live period; a closed one left like
      // this makes the report's load throw.
      if (snapshot)
        q.bind(5, *snapshot);
      else
        q.bind(5);
      q.exec();
    });
  }
  // The assertion returns from this helper only. A failed add marks the test as failed, but the
  // test body carries on with the order missing.
  static void add(Record order) { ASSERT_TRUE(store::Order::add(order)); }
  static Record period(const QString& id) {
    for (const Record& p : WorkPeriod::list())
      if (store::text(p, "id") == id) return p;
    // The function returns a value, so it can't use an ASSERT macro. It records the failure with
    // the id and hands back an empty map, which lets the test run on.
    ADD_FAILURE() << "no period " << id.toStdString();
    return Record::object();
  }
  // Ends the period as WorkPeriod::end does (its live report frozen as the
  // snapshot), even with unpaid invoices in the table, which end() refuses.
  static void freeze(const QString& id, std::int64_t ended) {
    // The members are taken before the update below, while the period has no end yet and its
    // orders are still what the report reads. Setting the end first would ask for the report of a
    // closed period that has no snapshot.
    const store::RecordList members = WorkPeriod::report(period(id));
    std::string snapshot = "[";
    // Builds a JSON list by hand, with a comma before each element but the first. Two members give
    // [{...},{...}] and no members give [], which is still a valid list.
    for (size_t i = 0; i < members.size(); ++i)
      snapshot += (i ? "," : "") + store::encodeDocument(members[i]);
    snapshot += "]";
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "UPDATE work_periods SET ended_at = ?, snapshot = ? WHERE id = ?");
      q.bind(1, ended);
      q.bind(2, snapshot);
      q.bind(3, id.toStdString());
      q.exec();
    });
  }
  // Takes the text as it is, without checking it, so that a test can store something that is no
  // JSON. A null pointer stores SQL NULL, and the period's start and end stay as they were.
  static void setSnapshot(const QString& id, const char* text) {
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "UPDATE work_periods SET snapshot = ? WHERE id = ?");
      if (text)
        q.bind(1, text);
      else
        q.bind(1);
      q.bind(2, id.toStdString());
      q.exec();
    });
  }

  // WP-7: a paid cash sale with lines, a credit split, an unpaid sale, one
  // without a status, one "paid" in lower case, a credit note and a
  // cancelled invoice.
  static void addWp7() {
    // The five counted invoices total 100 + 100 + 50 + 20 + 10 = 280. The credit note's 99 and the
    // cancelled invoice's 77 are chosen so that counting either by mistake would show in that sum.
    addPeriod("WP-7", kStart);
    const Record stamp{{"workPeriodId", "WP-7"}};
    Record cash = orderRecord({.id = "PAID-CASH", .finalTotal = 100, .taxTotal = 15}, stamp);
    // Each line tries one grouping rule: "Tea" and " tea " must fall together, Cake has no price
    // and so sells for 0, and Milk's quantity of 0 must drop it from the product sales.
    cash["cart"] = Record{{"a", cartLine("Tea", 2, 5)},
                          {"b", cartLine(" tea ", 1, 5)},
                          {"c", cartLine("Cake", 3)},
                          {"d", cartLine("Milk", 0, 4)}};
    add(cash);
    // The three parts, 40 cash, 30 card and 30 credit, make up the total of 100. The status is
    // Credit, so the whole 100 counts as credit sales although 70 of it was received.
    Record split =
        orderRecord({.id = "SPLIT", .paymentStatus = "Credit", .finalTotal = 100, .taxTotal = 0}, stamp);
    split["paymentMethod"] = "Split";
    split["cashAmount"] = 40;
    split["cardAmount"] = 30;
    split["creditAmount"] = 30;
    add(split);
    add(orderRecord({.id = "UNPAID", .paymentStatus = "Unpaid", .finalTotal = 50, .taxTotal = 0}, stamp));
    Record none = orderRecord({.id = "NO-STATUS", .finalTotal = 20, .taxTotal = 0}, stamp);
    // Removes the key itself, which is a different case from a stored null; the null status is
    // tried in a later test.
    none.erase("paymentStatus");
    // With an explicit zero this order adds nothing to the cash figure the tests expect.
    none["cashAmount"] = 0;
    add(none);
    // The lower-case status splits two rules. The paid figure leaves this invoice's 10 out, yet
    // the product sales include its tea, since they take the status in any case.
    Record lower =
        orderRecord({.id = "LOWER", .paymentStatus = "paid", .finalTotal = 10, .taxTotal = 0}, stamp);
    lower["cart"] = Record{{"a", cartLine("Tea", 1, 5)}};
    add(lower);
    add(orderRecord({.id = "CN-1", .finalTotal = 99},
                    {{"workPeriodId", "WP-7"}, {"documentType", "creditNote"}}));
    add(orderRecord({.id = "CANCELLED", .finalTotal = 77}, {{"workPeriodId", "WP-7"}, {"isDeleted", true}}));
  }
};

// Compares field by field with EXPECT, so one run reports each figure that differs, labelled with
// the text passed in. A field added to WorkPeriodFigures needs a line here too, or a difference in
// it would go unnoticed. The amounts are compared as nearly equal doubles, because the two sides
// may add them up in a different order.
void expectSame(const printing::WorkPeriodFigures& a, const printing::WorkPeriodFigures& b,
                const char* what) {
  EXPECT_EQ(a.invoices, b.invoices) << what;
  EXPECT_DOUBLE_EQ(a.sales, b.sales) << what;
  EXPECT_DOUBLE_EQ(a.paid, b.paid) << what;
  EXPECT_DOUBLE_EQ(a.unpaid, b.unpaid) << what;
  EXPECT_DOUBLE_EQ(a.credit, b.credit) << what;
  EXPECT_DOUBLE_EQ(a.tax, b.tax) << what;
  EXPECT_DOUBLE_EQ(a.cash, b.cash) << what;
  EXPECT_DOUBLE_EQ(a.card, b.card) << what;
  EXPECT_DOUBLE_EQ(a.transfer, b.transfer) << what;
}

TEST_F(WorkPeriodReport, ALivePeriodCountsItsInvoicesAndTheMoneyOfEveryOrder) {
  addWp7();
  const printing::WorkPeriodFigures f = reports::workPeriodFiguresOf(period("WP-7"));
  EXPECT_EQ(f.invoices, 5);
  // Paid 100, unpaid 70 and credit 100 make only 270 of these 280. The other 10 is the invoice
  // whose status is "paid" in lower case, which counts in the sales but in none of the three.
  EXPECT_DOUBLE_EQ(f.sales, 280);
  EXPECT_DOUBLE_EQ(f.paid, 100);
  // The 70 is the 50 of UNPAID plus the 20 of NO-STATUS.
  EXPECT_DOUBLE_EQ(f.unpaid, 70) << "a missing status counts as unpaid";
  EXPECT_DOUBLE_EQ(f.credit, 100);
  EXPECT_DOUBLE_EQ(f.tax, 15);
  // The split brings 40 of this cash; the remaining 100 comes from the other orders.
  EXPECT_DOUBLE_EQ(f.cash, 140) << "the credit split's cash is in the drawer too";
  EXPECT_DOUBLE_EQ(f.card, 30);
  EXPECT_DOUBLE_EQ(f.transfer, 0);
  // The same period is counted a second time from its full order records, so the report and the
  // closing receipt can't drift apart unnoticed.
  expectSame(f, printing::workPeriodFigures(WorkPeriod::report(period("WP-7"))),
             "the closing receipt's count");
}

// No amount is spelled out here. The test only demands that the report reads each odd value as the
// closing receipt does, first from the stored orders and then from the snapshot.
TEST_F(WorkPeriodReport, AmountsAndStatusesReadAsTheReadersReadThem) {
  addPeriod("WP-1", kStart);
  struct Value {
    const char* what;
    Record value;
  };
  const Value values[] = {{"text with letters", "12abc"},
                          {"blanks around", " 7 "},
                          {"true", true},
                          {"null", nullptr},
                          {"exponent", "1e2"},
                          {"negative", -3.25},
                          {"a list", Record::array({1})},
                          {"a map", Record{{"a", 1}}},
                          {"sign and point", "+.5"}};
  const char* statuses[] = {"Paid", "Unpaid", "Credit", "PAID", "Other"};
  int n = 0;
  for (const Value& v : values) {
    // The counter goes up before it is used, so the ids run from "1" to "9" and the status picked
    // below already sees the new number.
    Record order = orderRecord({.id = QString::number(++n)}, {{"workPeriodId", "WP-1"}});
    for (const char* key : {"finalTotal", "taxTotal", "cashAmount", "cardAmount", "upiAmount"})
      order[key] = v.value;
    // Pairs values and statuses in turn. The first order has n = 1 and gets "Unpaid", the fifth
    // has 5 % 5 = 0 and gets "Paid", so it is "1e2" that lands in the paid sum.
    order["paymentStatus"] = statuses[n % 5];
    add(order);
  }
  Record nullStatus = orderRecord({.id = "NULL-STATUS", .finalTotal = 4}, {{"workPeriodId", "WP-1"}});
  nullStatus["paymentStatus"] = nullptr;
  add(nullStatus);
  // A status that is a number must be read alike on both sides too, instead of being taken for
  // text on one of them.
  Record numberStatus = orderRecord({.id = "NUMBER-STATUS", .finalTotal = 6}, {{"workPeriodId", "WP-1"}});
  numberStatus["paymentStatus"] = 5;
  add(numberStatus);
  // Taken once while the period is live and then used as the measure for both readings, so the
  // snapshot is held against the live count and not against itself.
  const printing::WorkPeriodFigures receipt = printing::workPeriodFigures(WorkPeriod::report(period("WP-1")));
  expectSame(reports::workPeriodFiguresOf(period("WP-1")), receipt, "live");
  freeze("WP-1", test_support::kOrderTime + 1);
  expectSame(reports::workPeriodFiguresOf(period("WP-1")), receipt, "from the snapshot");
}

// An order without a period stamp belongs to the period when its timestamp is a stored integer not
// before the start. The eight orders probe the edges of that rule, and only two of them may pass.
TEST_F(WorkPeriodReport, AnotherPeriodTakesUnstampedOrdersByTheirIntegerTime) {
  addPeriod("WP-8", kStart);
  // The timestamp is passed as a Record so that its stored type survives: the same moment is tried
  // as an integer, as text and as a floating-point number.
  const auto unstamped = [](const char* id, Record timestamp) {
    Record o = orderRecord({.id = id, .finalTotal = 1});
    o["timestamp"] = timestamp;
    return o;
  };
  add(unstamped("INSIDE", test_support::kOrderTime));
  // The start itself is included, while the next order, one microsecond earlier, is out.
  add(unstamped("AT-START", kStart));
  add(unstamped("BEFORE", kStart - 1));
  add(unstamped("TEXT-TIME", std::to_string(test_support::kOrderTime)));
  add(unstamped("REAL-TIME", double(test_support::kOrderTime)));
  // A stamp that is present but null is not the same as no stamp: this order isn't taken in by its
  // time.
  add(orderRecord({.id = "NULL-STAMP", .finalTotal = 1}, {{"workPeriodId", nullptr}}));
  add(orderRecord({.id = "OTHER-STAMP", .finalTotal = 1}, {{"workPeriodId", "WP-9"}}));
  const printing::WorkPeriodFigures f = reports::workPeriodFiguresOf(period("WP-8"));
  EXPECT_EQ(f.invoices, 2) << "INSIDE and AT-START";
  expectSame(f, printing::workPeriodFigures(WorkPeriod::report(period("WP-8"))), "membership");
}

// Reads the period three times: live, just after its end, and after one of its orders has been
// stored again as cancelled. All three must agree, since a closed period is read from its
// snapshot.
TEST_F(WorkPeriodReport, AnEndedPeriodKeepsItsFiguresWhateverHappensToItsOrders) {
  addWp7();
  reports::WorkPeriodFigureCache kept;
  const auto live = reports::loadWorkPeriodReport(kept);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(kept.size(), 0) << "a live period's figures are never kept";
  freeze("WP-7", test_support::kOrderTime + 1);
  // Passing the same cache is fine here, because the live load left nothing in it; this load has
  // to read the snapshot.
  const auto closed = reports::loadWorkPeriodReport(kept);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_FALSE(closed[0].isLive());
  expectSame(closed[0].figures, live[0].figures, "ended");
  Record cancelled = orderRecord({.id = "PAID-CASH"}, {{"workPeriodId", "WP-7"}, {"isDeleted", true}});
  add(cancelled);
  // A new cache forces the snapshot to be read again. With the old one the figures would match
  // merely because they were remembered.
  reports::WorkPeriodFigureCache fresh;
  expectSame(reports::loadWorkPeriodReport(fresh)[0].figures, live[0].figures, "after a cancellation");
}

TEST_F(WorkPeriodReport, AClosedPeriodsFiguresAreSummedOnce) {
  // The snapshot holds one order of 5 and WP-2's holds none. WP-2 starts later and so comes first
  // in the result, which is why WP-1 is looked up at index 1.
  addPeriod("WP-1", kStart, kStart + 10, "A", R"([{"finalTotal":5}])");
  addPeriod("WP-2", kStart + 20, kStart + 30, "B", R"([])");
  reports::WorkPeriodFigureCache kept;
  EXPECT_DOUBLE_EQ(reports::loadWorkPeriodReport(kept)[1].figures.sales, 5);
  // The period with an empty list is kept as well, so having no orders doesn't cause it to be read
  // again.
  EXPECT_EQ(kept.size(), 2);
  setSnapshot("WP-1", "not json");  // read again, this would fail
  const auto again = reports::loadWorkPeriodReport(kept);
  EXPECT_DOUBLE_EQ(again[1].figures.sales, 5);
  EXPECT_EQ(again[0].id, "WP-2") << "newest start first";
}

TEST_F(WorkPeriodReport, ASnapshotThatIsNoListFailsTheLoad) {
  // Besides broken text, the cases include JSON that is valid but no list: a map, a number, and a
  // string whose content merely looks like a list. The null pointer stands for a snapshot that was
  // not stored.
  const char* snapshots[] = {R"({"finalTotal":5})", "5", "not json", R"("[]")", nullptr};
  for (const char* snapshot : snapshots) {
    // Each round inserts the same id, so the row of the round before has to go first.
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM work_periods"); });
    addPeriod("WP-1", kStart, kStart + 10);
    setSnapshot("WP-1", snapshot);
    reports::WorkPeriodFigureCache kept;
    EXPECT_THROW(reports::loadWorkPeriodReport(kept), std::exception) << (snapshot ? snapshot : "null");
    // The load throws and returns no rows, so the row is built by hand. The sold lines are read
    // from the snapshot on a path of their own, which has to refuse the same texts.
    WorkPeriodReportRow closed;
    closed.id = "WP-1";
    closed.startedAt = kStart;
    closed.endedAt = kStart + 10;
    EXPECT_THROW(reports::workPeriodSoldLines({closed}), std::exception) << (snapshot ? snapshot : "null");
  }
}

// The three elements that are no maps still count as invoices, with nothing in any amount, so the
// count is 4 although only one element is an order.
TEST_F(WorkPeriodReport, ASnapshotElementThatIsNoMapCountsAsAnEmptyOrder) {
  addPeriod("WP-1", kStart, kStart + 10, "A",
            R"(["text", 5, null, {"finalTotal":"3","paymentStatus":"Paid"}])");
  const printing::WorkPeriodFigures f = reports::workPeriodFiguresOf(period("WP-1"));
  expectSame(f, printing::workPeriodFigures(WorkPeriod::report(period("WP-1"))), "odd elements");
  EXPECT_EQ(f.invoices, 4);
  // Even the paid element yields no sold line, because it carries no cart.
  EXPECT_TRUE(reports::workPeriodSoldLines({{"WP-1", kStart, kStart + 10, "A", {}}}).empty());
}

TEST_F(WorkPeriodReport, ProductSalesGroupThePaidLinesOfLiveAndClosedPeriods) {
  addWp7();
  reports::WorkPeriodFigureCache kept;
  const auto rows = reports::loadWorkPeriodReport(kept);
  // Tea is 2 + 1 + 1 = 4 pieces at 5 each, 20 in all: two lines from PAID-CASH and one from LOWER.
  // Cake keeps its quantity with an amount of 0, and Milk is gone.
  const std::vector<WorkPeriodProductSale> expected{{"Tea", 4, 20}, {"Cake", 3, 0}};
  EXPECT_EQ(reports::workPeriodProductSales(rows), expected);
  freeze("WP-7", test_support::kOrderTime + 1);
  EXPECT_EQ(reports::workPeriodProductSales(reports::loadWorkPeriodReport(kept)), expected)
      << "from the snapshot";
}

// A closed period's lines are read from its snapshot text in C++, a live
// one's by SQL over the orders: both read every kind of stored name,
// quantity, price and status alike.
TEST_F(WorkPeriodReport, ASnapshotsLinesReadAsTheLiveOrdersLines) {
  addPeriod("WP-1", kStart);
  // Each value serves as name, quantity and price at once, so a reader that treats one type
  // differently in any of the three places gives itself away.
  const Record values[] = {3,
                           2.5,
                           -1,
                           true,
                           false,
                           nullptr,
                           "4",
                           " 7 ",
                           "12abc",
                           "",
                           "كمون",
                           "a \"q\"",
                           Record::array({1}),
                           Record{{"a", 1}}};
  // Only the first three count as paid. "Paid " has a trailing blank, which is not trimmed away,
  // and the number and the boolean are not taken for a status.
  const Record statuses[] = {"Paid", "paid", "PAID", "Paid ", "Unpaid", 1, true, nullptr};
  int n = 0;
  for (const Record& status : statuses)
    for (const Record& v : values) {
      Record o = orderRecord({.id = QString::number(++n)}, {{"workPeriodId", "WP-1"}});
      o["paymentStatus"] = status;
      // Line "b" has a plain name and price, so there only the quantity varies. Line "c" is text
      // instead of a map and must yield nothing.
      o["cart"] = Record{{"a", Record{{"name", v}, {"quantity", v}, {"price", v}}},
                         {"b", Record{{"name", "Tea"}, {"quantity", v}, {"price", 2}}},
                         {"c", "not a line"}};
      add(o);
    }
  // The credit note is marked Paid and has a proper line. If it were counted, there would be 85
  // lines instead of 84.
  Record creditNote = orderRecord({.id = "CN"}, {{"workPeriodId", "WP-1"}, {"documentType", "creditNote"}});
  creditNote["paymentStatus"] = "Paid";
  creditNote["cart"] = Record{{"a", Record{{"name", "Tea"}, {"quantity", 1}, {"price", 1}}}};
  add(creditNote);
  // Turns the lines into tuples and sorts them, because the two readings need to give the same
  // lines but not in the same order.
  const auto lines = [](const WorkPeriodReportRow& row) {
    std::vector<std::tuple<QString, double, double>> out;
    for (const WorkPeriodSoldLine& l : reports::workPeriodSoldLines({row}))
      out.emplace_back(l.name, l.quantity, l.price);
    std::sort(out.begin(), out.end());
    return out;
  };
  reports::WorkPeriodFigureCache kept;
  const auto live = lines(reports::loadWorkPeriodReport(kept).at(0));
  // Three paid statuses times two map lines times 14 values make 84. Lines with an empty name or a
  // quantity of 0 or less are among them: they are dropped later, when the lines are grouped, and
  // not while they are read.
  EXPECT_EQ(live.size(), 3u * 2 * std::size(values)) << "the three \"paid\" statuses' two map lines";
  freeze("WP-1", test_support::kOrderTime + 1);
  const auto closed = reports::loadWorkPeriodReport(kept).at(0);
  // Were the period still live, the comparison below would hold the orders' lines against
  // themselves and prove nothing.
  ASSERT_FALSE(closed.isLive());
  EXPECT_EQ(lines(closed), live);
}

TEST(WorkPeriodSales, LinesGroupByTheirTrimmedNameInAnyCase) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Milk and Juice go for a quantity that isn't above zero, the two blank names for having no text
  // left after trimming, and Bread and Bun because their price or quantity is not a finite number.
  const std::vector<WorkPeriodSoldLine> lines{
      {"Tea", 2, 5}, {" tea ", 1, 5},   {"Cake", 3, 0},  {"Milk", 0, 4},    {"Juice", -1, 4},  {"", 1, 9},
      {"   ", 1, 9}, {"Bread", 1, nan}, {"Bun", inf, 1}, {"Water", 0.5, 3}, {"Coffee", 1, 20}, {"TEA", 1, 5}};
  // The three teas add up to 4 pieces and 20, under the spelling met first. Coffee also comes to
  // 20 and stays behind Tea, which was met earlier; Water is 0.5 × 3 = 1.5.
  const std::vector<WorkPeriodProductSale> expected{
      {"Tea", 4, 20}, {"Coffee", 1, 20}, {"Water", 0.5, 1.5}, {"Cake", 3, 0}};
  EXPECT_EQ(reports::groupWorkPeriodSales(lines), expected) << "equal amounts keep the order first met";
}

// The start is a local date and time, turned from milliseconds into the microseconds a row holds.
// The end is taken in microseconds already, and leaving it out gives a live row.
WorkPeriodReportRow rowOf(const QString& id, const QDateTime& start, std::optional<std::int64_t> end = {},
                          const QString& by = QStringLiteral("Ali")) {
  WorkPeriodReportRow r;
  r.id = id;
  r.startedAt = start.toMSecsSinceEpoch() * 1000;
  r.endedAt = end;
  r.accountName = by;
  return r;
}

TEST(WorkPeriodTexts, DurationsReadHoursAndTwoDigitMinutes) {
  struct Case {
    std::int64_t minutes;
    const char* text;
  };
  // 27 × 60 + 40 minutes read "27:40", so the hours run on past a day. The negative case fixes
  // what is shown when the end lies before the start.
  const Case cases[] = {{5, "0:05"}, {27 * 60 + 40, "27:40"}, {0, "0:00"}, {60, "1:00"}, {-5, "0:55"}};
  for (const Case& c : cases) {
    WorkPeriodReportRow r;
    r.startedAt = 1'000'000'000;
    // Adds 59 seconds to the cases that aren't negative: 5 minutes 59 seconds must still read
    // "0:05", which shows that seconds are cut off and not rounded.
    r.endedAt = r.startedAt + c.minutes * 60'000'000 + 59'000'000 * (c.minutes >= 0);
    EXPECT_EQ(reports::workPeriodDuration(r, 0), c.text) << c.minutes;
  }
  WorkPeriodReportRow live;
  live.startedAt = 0;
  EXPECT_EQ(reports::workPeriodDuration(live, 90 * 60'000'000LL), "1:30") << "a live one runs to now";
  EXPECT_EQ(reports::workPeriodDate(std::nullopt), "Live");
  // The blank between currency and amount stays even when the currency is empty.
  EXPECT_EQ(reports::workPeriodMoney(QString(), 5), " 5.00");
  EXPECT_EQ(reports::workPeriodMoney("SAR", 1250.5), "SAR 1250.50");
}

TEST(WorkPeriodPages, PagesOfTwentyClampTheShownIndexOnly) {
  struct Case {
    int shown, index, pages, current, first, count;
  };
  // 41 rows make pages of 20, 20 and 1. With 5 rows the asked index 2 is pulled back to 0, exactly
  // 20 rows don't open a second page, and no rows mean no pages at all.
  const Case cases[] = {{41, 0, 3, 0, 0, 20}, {41, 1, 3, 1, 20, 20}, {41, 2, 3, 2, 40, 1},
                        {5, 2, 1, 0, 0, 5},   {0, 0, 0, 0, 0, 0},    {20, 1, 1, 0, 0, 20}};
  for (const Case& c : cases) {
    const reports::WorkPeriodPageSpan s = reports::workPeriodPageSpan(c.shown, c.index);
    EXPECT_EQ(s.pages, c.pages) << c.shown << "@" << c.index;
    EXPECT_EQ(s.current, c.current) << c.shown << "@" << c.index;
    EXPECT_EQ(s.first, c.first) << c.shown << "@" << c.index;
    EXPECT_EQ(s.count, c.count) << c.shown << "@" << c.index;
  }
}

TEST(WorkPeriodFilters, TheRangeFiltersByTheStartDayAlone) {
  // Both end days are included. EVE-BEFORE runs into 1 March but started on 28 February, so it is
  // out, as is DAY-AFTER, which starts at the very midnight that follows the range.
  const std::vector<WorkPeriodReportRow> rows{
      rowOf("LAST-MINUTE", QDateTime(QDate(2026, 3, 3), QTime(23, 59))),
      rowOf("EVE-BEFORE", QDateTime(QDate(2026, 2, 28), QTime(23, 0)),
            QDateTime(QDate(2026, 3, 1), QTime(2, 0)).toMSecsSinceEpoch() * 1000),
      rowOf("FIRST-MIDNIGHT", QDateTime(QDate(2026, 3, 1), QTime(0, 0))),
      rowOf("DAY-AFTER", QDateTime(QDate(2026, 3, 4), QTime(0, 0)))};
  reports::WorkPeriodReportFilters filters;
  filters.startDays = {QDate(2026, 3, 1), QDate(2026, 3, 3)};
  QStringList ids;
  for (const auto& r : reports::filteredWorkPeriods(rows, filters)) ids << r.id;
  EXPECT_EQ(ids.join(','), "LAST-MINUTE,FIRST-MIDNIGHT");
}

TEST(WorkPeriodFilters, SelectionStatusSearchAndOrderCombine) {
  const QDateTime day(QDate(2026, 3, 1), QTime(8, 0));
  // The ends of 5 and 9 lie far before the starts. That doesn't matter here, since the status
  // filter asks only whether a row has an end.
  const std::vector<WorkPeriodReportRow> rows{rowOf("WP-1", day, 5, "Sara"),
                                              rowOf("WP-2", day.addDays(1), std::nullopt, "Ali"),
                                              rowOf("WP-3", day.addDays(2), 9, "ALINA")};
  struct Case {
    const char* what;
    reports::WorkPeriodReportFilters filters;
    const char* ids;
  };
  // Starts from the default filters and changes just what the given function sets, so each case
  // below shows only the setting it is about.
  const auto with = [](auto set) {
    reports::WorkPeriodReportFilters f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"all, newest first", {}, "WP-3,WP-2,WP-1"},
      {"oldest first", with([](auto& f) { f.oldestFirst = true; }), "WP-1,WP-2,WP-3"},
      {"live", with([](auto& f) { f.status = reports::kWorkPeriodLive; }), "WP-2"},
      {"closed", with([](auto& f) { f.status = reports::kWorkPeriodClosed; }), "WP-3,WP-1"},
      {"search the operator in any case", with([](auto& f) { f.search = "  ali "; }), "WP-3,WP-2"},
      {"search the id", with([](auto& f) { f.search = "wp-1"; }), "WP-1"},
      {"a selected live period shown closed", with([](auto& f) {
         // The filters add up: choosing a period does not override the status, so a live period
         // under the closed filter leaves an empty list.
         f.selected = QStringLiteral("WP-2");
         f.status = reports::kWorkPeriodClosed;
       }),
       ""},
      {"a selected period", with([](auto& f) { f.selected = QStringLiteral("WP-1"); }), "WP-1"},
  };
  for (const Case& c : cases) {
    QStringList ids;
    for (const auto& r : reports::filteredWorkPeriods(rows, c.filters)) ids << r.id;
    EXPECT_EQ(ids.join(','), c.ids) << c.what;
  }
}

WorkPeriodReportRow wp7Row() {
  WorkPeriodReportRow r = rowOf("WP-7", QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
  // The values go in by position: invoices, sales, tax, paid, unpaid, credit, cash, card,
  // transfer. Tax stands third here, although the summary prints it after the credit sales.
  r.figures = {5, 280, 15, 100, 70, 100, 140, 30, 0};
  return r;
}

TEST(WorkPeriodSummary, TheLinesComeInTheirOrderWithTotalSalesTheOnlyBoldMoney) {
  const Record account{{"name", "Orbay Cafe"}, {"currencySymbol", "SAR"}};
  const std::vector<WorkPeriodProductSale> sold{{"Tea", 4, 20}, {"Cake", 3, 0}};
  const printing::SummaryReceipt all =
      reports::workPeriodSummary(account, {wp7Row()}, {}, sold, QStringLiteral("en"));
  QStringList shown;
  // Writes each line as text so that the whole receipt compares at once: "# " marks a centred line
  // and "* " a bold one. Centred is tested first, so a heading shows as "# " whether it is bold or
  // not.
  for (const auto& l : all.lines())
    shown << (l.centered ? "# " : l.bold ? "* " : "") + l.label + (l.value ? " = " + *l.value : QString());
  EXPECT_EQ(shown.join('\n').toStdString(),
            "# Orbay Cafe\n# Work Periods Report\nStatus = All\nWork periods = 1\nInvoices = 5\n"
            "* Total sales = SAR 280.00\nPaid sales = SAR 100.00\nUnpaid sales = SAR 70.00\n"
            "Credit sales = SAR 100.00\nTax = SAR 15.00\nCash = SAR 140.00\nCard = SAR 30.00\n"
            "Bank Transfer = SAR 0.00\n# Product Sales (Paid Only)\nTea  (Qty: 4) = SAR 20.00\n"
            "Cake  (Qty: 3) = SAR 0.00");
  EXPECT_EQ(all.language(), "en");

  reports::WorkPeriodReportFilters selected;
  selected.selected = QStringLiteral("WP-7");
  selected.search = QStringLiteral(" ali ");
  selected.startDays = {QDate(2026, 3, 1), QDate(2026, 3, 3)};
  const printing::SummaryReceipt one = reports::workPeriodSummary(account, {wp7Row()}, selected, {}, "ar");
  // Without options and products the receipt has 15 lines: two headings, the status, two counts,
  // eight amounts, the product heading and the line for no sales. Adding 4 for the selection, 1
  // for the range and 1 for the search gives 21.
  ASSERT_EQ(one.lines().size(), 21u) << "the selection's four, the range and the search";
  EXPECT_EQ(one.lines()[2].label, "Selected Work Period");
  EXPECT_EQ(one.lines()[2].value, "WP-7");
  // This is the selected period's own state, which is separate from the status filter's line
  // further down.
  EXPECT_EQ(one.lines()[4].value, "Live");
  EXPECT_EQ(one.lines()[5].value, "Ali");
  EXPECT_EQ(one.lines()[6].value, "01 Mar 2026 – 03 Mar 2026");
  EXPECT_EQ(one.lines()[8].value, "ali");
  EXPECT_EQ(one.lines().back().label, "No paid product sales");
  EXPECT_FALSE(one.lines().back().value);
}

TEST(WorkPeriodCsv, EveryCellQuotedRowsEndCrLfAfterAByteOrderMark) {
  WorkPeriodReportRow quoted = wp7Row();
  quoted.id = "WP-8";
  // Holds the two characters that could break a cell, a quote and a comma. Inside the quoted cell
  // each quote is doubled and the comma stays as it is.
  quoted.accountName = QStringLiteral("Ali \"A\", 2");
  quoted.endedAt = quoted.startedAt + 65 * 60'000'000LL;
  WorkPeriodReportRow formula = wp7Row();
  formula.id = "WP-9";
  // A text starting with "=" would be run as a formula by a spreadsheet program. The last check
  // expects an apostrophe in front of it.
  formula.accountName = QStringLiteral("=HYPERLINK(1)");
  // The second argument is the present time for live rows. Five minutes after the start gives WP-7
  // its duration of "0:05", while the closed row uses its own end.
  const QByteArray csv =
      reports::workPeriodCsv({wp7Row(), quoted, formula}, wp7Row().startedAt + 5 * 60'000'000LL);
  ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
  // The line break separates rows and does not close the last one, so the number of rows is the
  // number of breaks plus one.
  EXPECT_FALSE(csv.endsWith("\r\n"));
  // Skips the three bytes of the byte order mark, which would otherwise stick to the first
  // heading.
  const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(
      rows[0].toStdString(),
      "\"Work period\",\"Started\",\"Ended\",\"Started by\",\"Duration (h:mm)\",\"Status\",\"Invoices\","
      "\"Total sales\",\"Paid sales\",\"Unpaid sales\",\"Credit sales\",\"Tax\",\"Cash\",\"Card\","
      "\"Bank Transfer\"");
  EXPECT_EQ(
      rows[1].toStdString(),
      "\"WP-7\",\"01 Mar 2026, 08:00:00\",\"Live\",\"Ali\",\"0:05\",\"Live\",\"5\",\"280.00\",\"100.00\","
      "\"70.00\",\"100.00\",\"15.00\",\"140.00\",\"30.00\",\"0.00\"");
  EXPECT_TRUE(rows[2].contains("\"01 Mar 2026, 09:05:00\",\"Ali \"\"A\"\", 2\",\"1:05\",\"Closed\""))
      << rows[2].toStdString();
  EXPECT_TRUE(rows[3].contains(",\"'=HYPERLINK(1)\",")) << rows[3].toStdString();

  // 45 rows and the heading row make 46, so the export isn't cut to the 20 rows of a page.
  std::vector<WorkPeriodReportRow> many(45, wp7Row());
  EXPECT_EQ(reports::workPeriodCsv(many, 0).count("\r\n") + 1, 46);
}

TEST(WorkPeriodCsv, TheFileIsWrittenWholeUnderItsName) {
  QTemporaryDir dir;
  const QString path = reports::workPeriodCsvPath(dir.path(), 1234);
  EXPECT_EQ(QFileInfo(path).fileName(), "Work_Periods_1234.csv");
  EXPECT_EQ(QFileInfo(reports::workPeriodPdfPath(dir.path(), 99)).fileName(), "Work_Period_Summary_99.pdf");
  reports::writeWorkPeriodFile(path, "old");
  // The second write must replace the content, neither adding to it nor failing because the file
  // exists.
  reports::writeWorkPeriodFile(path, "new");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "new");
  // A missing folder is not created on the way; the write throws instead.
  EXPECT_THROW(reports::writeWorkPeriodFile(dir.filePath("missing/x.csv"), "x"), std::runtime_error);
}

// The pages' text as poppler reads it, one string per page.
QStringList pdfPages(const QByteArray& pdf, int* pageCount = nullptr, QString* size = nullptr) {
  // The folder and the file in it are deleted when the function returns, so both tools have to run
  // before that.
  QTemporaryDir dir;
  const QString path = dir.filePath("s.pdf");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(pdf);
  // Closing writes out what is still buffered; otherwise the tools might read a file that is cut
  // short.
  f.close();
  const auto info = test_support::runTool("pdfinfo", {path});
  const QRegularExpression pages("Pages:\\s+(\\d+)"), box("Page size:\\s+([0-9. x]+) pts");
  // If the pattern isn't found, the captured text is empty and the count becomes 0, which the
  // callers' checks then report.
  if (pageCount) *pageCount = pages.match(info.text()).captured(1).toInt();
  if (size) *size = box.match(info.text()).captured(1).trimmed();
  const auto text = test_support::runTool("pdftotext", {"-layout", path, "-"});
  // pdftotext ends each page with a form feed, so the empty piece after the last one is skipped. A
  // page without text would be skipped too, which is why callers compare the number of pieces with
  // pdfinfo's page count.
  return text.text().split(QChar('\f'), Qt::SkipEmptyParts);
}

TEST(WorkPeriodPdf, ASummaryIsAnA4PageNumberedOverItsPages) {
  const Record account{{"name", "Orbay Cafe"}, {"currencySymbol", "SAR"}};
  const printing::PdfFace face = reports::workPeriodPdfFace();
  int count = 0;
  QString size;
  const printing::SummaryReceipt short_ =
      reports::workPeriodSummary(account, {wp7Row()}, {}, {{"Tea", 4, 20}}, "en");
  QStringList pages = pdfPages(reports::workPeriodSummaryPdf(short_.lines(), face), &count, &size);
  EXPECT_EQ(count, 1);
  // A4 upright, 210 × 297 mm, in points of 1/72 inch.
  EXPECT_EQ(size, "595.28 x 841.89");
  ASSERT_EQ(pages.size(), 1);
  // poppler drops the blanks of small print: "1 / 1" reads "1/1".
  EXPECT_TRUE(QString(pages[0]).remove(' ').contains("1/1")) << pages[0].toStdString();
  EXPECT_TRUE(pages[0].contains("SAR 280.00"));

  std::vector<WorkPeriodProductSale> sold;
  // The amounts fall from 120 to 1, so the list is already in the order of product sales and Item
  // 119 comes last.
  for (int i = 0; i < 120; ++i) sold.push_back({QStringLiteral("Item %1").arg(i), 1, 120.0 - i});
  const printing::SummaryReceipt long_ = reports::workPeriodSummary(account, {wp7Row()}, {}, sold, "en");
  pages = pdfPages(reports::workPeriodSummaryPdf(long_.lines(), face), &count);
  ASSERT_GE(count, 3);
  // Stops the test here when a page is missing, because the loop below indexes the pages up to the
  // count.
  ASSERT_EQ(pages.size(), count);
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(QString(pages[i]).remove(' ').contains(QStringLiteral("%1/%2").arg(i + 1).arg(count))) << i;
  // The last product must be on the last page, which shows that the page breaks lose nothing at
  // the end.
  EXPECT_TRUE(pages.back().contains("Item 119"));
}

TEST(WorkPeriodPdf, TheFirstFontThatLoadsElseQtsSansFace) {
  QStringList asked;
  // Imitates two ways of failing: a key with the named ending throws, and the others return empty
  // bytes, which are no font. The search has to go on after either.
  const printing::AssetLoader none = [&asked](const QString& key) {
    asked << key;
    if (key.endsWith("NotoSansArabic-Regular.ttf")) throw std::runtime_error("missing");
    return QByteArray();
  };
  const printing::PdfFace fallback = reports::workPeriodPdfFace(none);
  EXPECT_EQ(asked, reports::kWorkPeriodPdfFontKeys) << "each key tried in order";
  EXPECT_FALSE(fallback.family.isEmpty());
  const Record account{{"name", "Orbay Cafe"}};
  const auto lines = reports::workPeriodSummary(account, {wp7Row()}, {}, {}, "en").lines();
  EXPECT_TRUE(reports::workPeriodSummaryPdf(lines, fallback).startsWith("%PDF")) << "made without any asset";

  // Called without a loader, it uses the program's own assets, so a different family from the
  // fallback shows that a shipped font was really loaded.
  const printing::PdfFace shipped = reports::workPeriodPdfFace();
  EXPECT_NE(shipped.family, fallback.family) << "the Naskh asset is shipped";
}

TEST(WorkPeriodPdf, DirectionIsDecidedPerTextByTheArabicBlocks) {
  struct Case {
    const char* text;
    bool rtl;
  };
  // One letter from the Arabic, Arabic Supplement (U+0750) or Arabic Extended-A (U+08A0) block is
  // enough, even beside Latin text. The presentation forms from U+FB50 don't count, and an empty
  // text runs left to right.
  const Case cases[] = {
      {"Total sales", false}, {"إجمالي المبيعات", true}, {"SAR 280.00", false},          {"ریال", true},
      {"\u0750", true},       {"\u08A0x", true},         {"\uFB50 presentation", false}, {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(reports::isWorkPeriodArabicText(QString::fromUtf8(c.text)), c.rtl) << c.text;
}

}  // namespace
