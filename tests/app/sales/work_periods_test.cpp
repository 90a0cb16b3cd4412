// Work periods: one open at most, the unpaid invoices that keep one from
// ending, who belongs to a period, the snapshot a closed period's report
// reads forever, and the reads by index that find the candidates.

#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/order.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using sales::WorkPeriod;
using store::Record;
using store::RecordList;
using test_support::orderRecord;
namespace f = store::order_fields;

// These tests run the period calls on stored orders and compare the answers mostly as id lists
// joined by commas, so one string checks both members and order. Orders go in two ways: through
// the sales layer, which stamps the open period on them, or straight into the store, which lets a
// test choose a foreign stamp or none. The usual path is to start a period, add orders, then end
// it or ask for its report. While the period is open the report is worked out anew at each call;
// after the end it comes from the stored snapshot.
QString idsOf(const RecordList& list) {
  QStringList out;
  for (const Record& r : list) out << store::text(r, "id");
  return out.join(',');
}

class WorkPeriods : public test_support::DataTest {
 protected:
  // Starting is a no-op while a period is open, so a call then returns the period already running.
  // After an end it opens a new one.
  static Record open() {
    WorkPeriod::start(QStringLiteral("Owner"));
    return *WorkPeriod::active();
  }
  // Goes through the sales layer, so the order is stamped with the open period and belongs to it
  // whatever its timestamp. A failed ASSERT here leaves just this helper, and the test runs on.
  static void add(Record doc) { ASSERT_TRUE(sales::Order::add(doc)); }
  // Skips the stamping, so the test decides whether workPeriodId is present and what it holds.
  static void storeRaw(Record doc) { ASSERT_TRUE(store::Order::add(doc)); }
};

TEST_F(WorkPeriods, StartingTwiceKeepsTheFirstPeriod) {
  const Record first = open();
  WorkPeriod::start(QStringLiteral("Someone else"));
  const RecordList all = WorkPeriod::getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], first);
  EXPECT_EQ(store::text(first, "account_name"), "Owner");
  // The id is built from the start time: a period started at 100 would be WP-100.
  EXPECT_EQ(store::text(first, "id"), "WP-" + store::text(first, "started_at"));
  EXPECT_TRUE(first["ended_at"].is_null());
  EXPECT_TRUE(first["snapshot"].is_null());
}

TEST_F(WorkPeriods, EndingStoresTheSnapshotOnceAndTheSecondEndIsRefused) {
  const Record period = open();
  add(orderRecord({.id = "A"}));
  const Record closed = WorkPeriod::end(store::text(period, "id"));
  EXPECT_TRUE(closed["ended_at"].is_number_integer());
  EXPECT_FALSE(WorkPeriod::active());
  EXPECT_EQ(idsOf(WorkPeriod::report(closed)), "A");
  const RecordList stored = WorkPeriod::getAll();
  ASSERT_EQ(stored.size(), 1u);
  // Callers may go on with the returned record without reading the table again.
  EXPECT_EQ(stored[0], closed) << "the answer is the stored row";
  try {
    WorkPeriod::end(store::text(period, "id"));
    FAIL() << "a second end";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Work period is already closed.");
  }
  EXPECT_EQ(WorkPeriod::getAll()[0], closed) << "the snapshot is unchanged";
  EXPECT_THROW(WorkPeriod::end("WP-none"), std::runtime_error);
}

TEST_F(WorkPeriods, TheSnapshotOfAnEmptyPeriodIsAnEmptyList) {
  const Record closed = WorkPeriod::end(store::text(open(), "id"));
  // An empty list, not null: null is what a period that has not ended carries, so the two stay
  // distinguishable.
  EXPECT_EQ(store::text(closed, "snapshot"), "[]");
  EXPECT_TRUE(WorkPeriod::report(closed).empty());
}

TEST_F(WorkPeriods, AnyUnpaidInvoiceOfTheTableBlocksTheEnd) {
  const Record period = open();
  // Stamped with another period, yet it still blocks: the check looks at the whole table, not at
  // the members of the period being ended.
  storeRaw(orderRecord({.id = "EARLIER", .paymentStatus = "Unpaid"}, {{"workPeriodId", "WP-1"}}));
  // A null status counts as unpaid, and so does a missing key, which the next order covers.
  storeRaw(orderRecord({.id = "NONE", .timestamp = 5}, {{"paymentStatus", nullptr}}));
  Record missing = orderRecord({.id = "MISSING"}, {{"workPeriodId", "WP-1"}});
  missing.erase("paymentStatus");
  storeRaw(missing);
  // From here on no row blocks: cancelled invoices and credit notes are passed over even when
  // Unpaid, and a status such as Credit or Open is not taken for unpaid.
  storeRaw(orderRecord({.id = "CANCELLED", .paymentStatus = "Unpaid"}, {{"isDeleted", true}}));
  storeRaw(orderRecord({.id = "CN-NOTE", .paymentStatus = "Unpaid"}, {{"documentType", "creditNote"}}));
  storeRaw(orderRecord({.id = "PAID"}));
  storeRaw(orderRecord({.id = "CREDIT", .paymentStatus = "Credit"}));
  storeRaw(orderRecord({.id = "OTHER", .paymentStatus = "Open"}));
  try {
    WorkPeriod::end(store::text(period, "id"));
    FAIL() << "the end went through";
  } catch (const sales::WorkPeriodCloseBlocked& blocked) {
    EXPECT_EQ(idsOf(blocked.orders()), "EARLIER,NONE,MISSING") << "in table order";
  }
  // The refusal comes before anything is written: no end time, no snapshot.
  EXPECT_TRUE(WorkPeriod::active()) << "the period stays open";
  EXPECT_TRUE(WorkPeriod::getAll()[0]["snapshot"].is_null());
}

TEST_F(WorkPeriods, MembershipByStampElseByTime) {
  const Record period{
      {"id", "WP-100"}, {"started_at", 100}, {"ended_at", 200}, {"account_name", "A"}, {"snapshot", nullptr}};
  // Without an end there is no upper bound, so the order at 200 is outside the closed period but
  // inside this one.
  Record openPeriod = period;
  openPeriod["ended_at"] = nullptr;
  struct Case {
    const char* what;
    Record order;
    bool inClosed, inOpen;
  };
  // A workPeriodId key decides alone, even when it is null. Without the key the time decides, from
  // the start inclusive to the end exclusive: 100 is in, 200 is out. The time must be a stored
  // integer, so "150" and 150.0 do not count.
  const Case cases[] = {
      {"stamped with it", {{"workPeriodId", "WP-100"}, {"timestamp", 5}}, true, true},
      {"stamped with another, inside the span", {{"workPeriodId", "WP-7"}, {"timestamp", 150}}, false, false},
      {"stamped null", {{"workPeriodId", nullptr}, {"timestamp", 150}}, false, false},
      {"at the start", {{"timestamp", 100}}, true, true},
      {"at the end", {{"timestamp", 200}}, false, true},
      {"before", {{"timestamp", 99}}, false, false},
      {"time as text", {{"timestamp", "150"}}, false, false},
      {"time as a real number", {{"timestamp", 150.0}}, false, false},
      {"no time", Record::object(), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkPeriod::includes(period, c.order), c.inClosed) << c.what;
    EXPECT_EQ(WorkPeriod::includes(openPeriod, c.order), c.inOpen) << c.what << " (open)";
  }
}

TEST_F(WorkPeriods, TheLiveReportFollowsCancellationsTheClosedOneNever) {
  // The same record is passed to both live reports. It holds no orders, so the second call sees
  // the cancellation of A.
  const Record period = open();
  add(orderRecord({.id = "A"}));
  add(orderRecord({.id = "B"}));
  EXPECT_EQ(idsOf(WorkPeriod::report(period)), "A,B");
  ASSERT_TRUE(test_support::runTask(sales::Order::remove("A")));
  EXPECT_EQ(idsOf(WorkPeriod::report(period)), "B") << "the live view drops a cancelled invoice";

  const Record closed = WorkPeriod::end(store::text(period, "id"));
  const RecordList frozen = WorkPeriod::report(closed);
  // B is cancelled after the end, so the table no longer agrees with the snapshot, and the report
  // must follow the snapshot.
  ASSERT_TRUE(test_support::runTask(sales::Order::remove("B")));
  EXPECT_EQ(WorkPeriod::report(closed), frozen);
  EXPECT_EQ(WorkPeriod::report(WorkPeriod::getAll()[0]), frozen) << "read back from the table";
  EXPECT_EQ(idsOf(frozen), "B");
}

TEST_F(WorkPeriods, TheLiveReportCountsUnstampedOrdersByTime) {
  const Record period = open();
  const std::int64_t start = period["started_at"].get<std::int64_t>();
  storeRaw(orderRecord({.id = "OLD", .timestamp = start - 1}));
  storeRaw(orderRecord({.id = "IN", .timestamp = start}));
  storeRaw(orderRecord({.id = "ELSEWHERE", .timestamp = start + 1}, {{"workPeriodId", "WP-9"}}));
  // Timestamp 1 lies long before the start, so the stamp alone brings this order in.
  add(orderRecord({.id = "STAMPED", .timestamp = 1}));
  EXPECT_EQ(idsOf(WorkPeriod::report(period)), "IN,STAMPED");
}

TEST_F(WorkPeriods, AReportOfFewKeysReadsOnlyThemAndTheRulesKeys) {
  const Record period = open();
  // The items key is stored on purpose; without it, its absence from the report would prove
  // nothing.
  add(orderRecord({.id = "A", .finalTotal = 30}, {{"items", Record::array()}}));
  const RecordList rows = WorkPeriod::report(period, {"finalTotal"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["finalTotal"], 30);
  EXPECT_FALSE(rows[0].contains("items"));
  EXPECT_FALSE(rows[0].contains("customerName"));
  // The id was not asked for, but it comes along with the keys the membership rules need.
  EXPECT_EQ(store::text(rows[0], "id"), "A");
}

TEST_F(WorkPeriods, TheListOfPeriodsLeavesTheSnapshotsInTheTable) {
  const Record first = open();
  add(orderRecord({.id = "A", .finalTotal = 30}));
  const Record closed = WorkPeriod::end(store::text(first, "id"));
  const Record second = open();
  const RecordList listed = WorkPeriod::list();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(store::text(listed[0], "id"), store::text(second, "id")) << "newest first";
  EXPECT_FALSE(listed[1].contains("snapshot"));
  EXPECT_EQ(listed[1]["ended_at"], closed["ended_at"]);
  // The listed row has no snapshot key, so the report has to fetch the snapshot by the period's
  // id. It must not take the missing key for an open period.
  EXPECT_EQ(WorkPeriod::report(listed[1]), WorkPeriod::report(closed)) << "read from the table";
  const RecordList few = WorkPeriod::report(listed[1], {"finalTotal"});
  ASSERT_EQ(few.size(), 1u);
  EXPECT_EQ(few[0]["finalTotal"], 30);
  EXPECT_FALSE(few[0].contains("customerName"));
}

TEST_F(WorkPeriods, AmountsReadNumbersAndNumericTexts) {
  const Record r{{"text", "12.50"}, {"int", 7}, {"word", "twelve"}, {"null", nullptr}, {"yes", true}};
  EXPECT_EQ(WorkPeriod::amount(r, "text"), 12.5);
  EXPECT_EQ(WorkPeriod::amount(r, "int"), 7.0);
  // Text that is no number, null, a boolean and a missing key all read as 0 rather than throwing.
  for (const char* zero : {"word", "null", "yes", "missing"})
    EXPECT_EQ(WorkPeriod::amount(r, zero), 0) << zero;
}

TEST_F(WorkPeriods, TheEndAndTheLiveReportFindTheirCandidatesByIndex) {
  // No order has been stored yet, and a query can be planned only once its table and indexes
  // exist.
  store::Order::ensureTable();
  const std::string unpaid = store::Order::queryPlan(store::Order::findByOrMissingSql(f::paymentStatus));
  EXPECT_NE(unpaid.find("idx_orders_paymentStatus"), std::string::npos) << unpaid;
  EXPECT_EQ(unpaid.find("SCAN orders"), std::string::npos) << unpaid;
  // Members come from two searches, by stamp and, for orders without one, by time range, so both
  // indexes must appear. SQLite writes SCAN for a walk through the whole table.
  const std::string members =
      store::Order::queryPlan(store::Order::findByOrMissingInRangeSql(f::workPeriodId, f::timestamp));
  EXPECT_NE(members.find("idx_orders_workPeriodId"), std::string::npos) << members;
  EXPECT_NE(members.find("idx_orders_timestamp"), std::string::npos) << members;
  EXPECT_EQ(members.find("SCAN orders"), std::string::npos) << members;
}

}  // namespace
