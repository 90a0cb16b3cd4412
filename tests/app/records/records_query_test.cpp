// The records screen's reads in SQL against the same rules run in memory
// over the whole documents: every filter, both sort orders, rows without a
// time, the other devices' rows merged in, pages of any size, the count and
// total, the summary's figures, and the indexes that serve the reads.

#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <app/records/records_query.h>
#include <app/records/summary_overview.h>
#include <app/store/order.h>
#include <app/store/order_indexes.h>
#include <app/store/order_view.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

namespace records_query_test {

using records::Filters;
using store::Record;
using store::RecordList;

// Microseconds since the epoch for a minute of the local day: milliseconds at the start of the day
// plus the minutes, times 1000. Minute 31 is normally 00:31.
std::int64_t at(QDate day, int minute) {
  return (day.startOfDay().toMSecsSinceEpoch() + minute * 60'000LL) * 1000;
}

// Keeps the order of the rows, so comparing two of these lists checks the sorting as well as which
// rows are there.
QStringList ids(const RecordList& rows) {
  QStringList out;
  for (const Record& r : rows) out << store::text(r, "id");
  return out;
}

// The middle of the three days: i % 3 - 1 puts the orders on 2, 3 and 4 March.
const QDate kDay(2026, 3, 3);

// Orders over three days that differ in every key a filter reads, stored
// whole (carts included) and kept as the in-memory reference.
class RecordsQuery : public test_support::DataTest {
 protected:
  // The base class sets up first, since the orders are added to the store here. The fields repeat
  // with different periods (3, 4, 5, 6, 7, 11), so that most combinations turn up among the 60
  // orders. Status and name share the period 4, so Paid always goes with Élodie Martin and the
  // blank name with the lower-case paid.
  void SetUp() override {
    DataTest::SetUp();
    const char* statuses[] = {"Paid", "Unpaid", "Credit", "paid"};
    const char* methods[] = {"Cash", "Card", "Split", "Transfer", "UPI"};
    const char* names[] = {"Élodie Martin", "ali", "ALI", "  "};
    for (int i = 0; i < 60; ++i) {
      // Ids run from INV-00 to INV-59, and the minute 30 + i differs for each order, so no two
      // local orders share a time.
      Record o = test_support::orderRecord({.id = QString("INV-%1").arg(i, 2, 10, QChar('0')),
                                            .timestamp = at(kDay.addDays(i % 3 - 1), 30 + i),
                                            .finalTotal = 10 + i});
      o["paymentStatus"] = statuses[i % 4];
      o["paymentMethod"] = methods[i % 5];
      // A cash part is set whatever the method is, and as text. INV-14, for one, is a Transfer
      // with 12.5 in cash, which separates a filter on the method alone from one that also looks
      // at the parts.
      o["cashAmount"] = i % 7 == 0 ? Record("12.5") : Record(0);
      o["upiAmount"] = i % 11 == 0 ? 3 : 0;
      o["cardAmount"] = 0;
      o["customerName"] = names[i % 4];
      // Every sixth phone is a number instead of text. INV-06 holds 500106, the value one of the
      // filter cases searches for.
      o["customerPhone"] = i % 6 == 0 ? Record(500100 + i) : Record("0555" + std::to_string(i));
      o["waiter"] = i % 3 == 0 ? "Omar" : "Admin";
      // Without a saved tax series, the tax state of every fifth order has to come from its cart
      // lines.
      if (i % 5 == 0) o.erase("taxSeries");
      // The lines are uneven on purpose: names differ in blanks and capitals, one price is text,
      // every fifth quantity of b is null, and c is a string that readers have to pass over. Every
      // tenth order has tax 0 beside an originalTax of 15, and those orders also lack the tax
      // series, so there the lines decide.
      o["cart"] = {{"a", {{"name", i % 2 ? " Tea" : "Tea "}, {"quantity", 1 + i % 3}, {"price", "2.5"}}},
                   {"b",
                    {{"name", i % 4 ? "Coffee" : "coffee"},
                     {"quantity", i % 5 == 0 ? Record() : Record(2)},
                     {"price", 4},
                     {"originalTax", 15},
                     {"tax", i % 10 == 0 ? 0 : 15}}},
                   {"c", "not a line"}};
      // One order each for the special cases: a credit note, a deleted order, one without a time
      // and one without a status.
      if (i == 7) o["documentType"] = "creditNote";
      if (i == 8) o["isDeleted"] = true;
      if (i == 9) o.erase("timestamp");
      if (i == 10) o.erase("paymentStatus");
      ASSERT_TRUE(store::Order::add(o));
      // The copy is kept with its cart and with the deleted order included; leaving rows out is up
      // to the in-memory rules in expected().
      local.push_back(o);
    }
    // Two other devices' rows between the local ones.
    for (int i = 0; i < 5; ++i) {
      // Each remote row falls one microsecond after a local order: R-0 at minute 31 follows
      // INV-01, R-1 at minute 43 follows INV-13. The merge therefore has to slot them between
      // local rows, not put them before or after the whole block.
      Record r = {{"id", "R-" + std::to_string(i)},
                  {"timestamp", at(kDay, 31 + 12 * i) + 1},
                  {"paymentStatus", "Paid"},
                  {"paymentMethod", i % 2 ? "UPI" : "Cash"},
                  {"customerName", "ali"},
                  {"taxSeries", "Unknown"},
                  {"waiter", "Omar"},
                  {"finalTotal", 5.0 + i},
                  {"cart", {{"0", {{"name", "Tea"}, {"quantity", 1}, {"price", 2.5}}}}},
                  {"_frRemoteSnapshot", true},
                  {"_frOrigin", i % 2 ? "retail-android-3" : "retail-windows-2"}};
      remote.push_back(r);
    }
    // Sorted before the keys are taken, because the rows and their keys are later handed to
    // passingRemote side by side.
    records::sortNewestFirst(remote);
    remoteKeys = records::rowKeys(remote);
  }

  // The reference: the whole documents of the mode and the remote rows,
  // filtered and sorted in memory.
  RecordList expected(const Filters& f) const {
    // Remote rows join the reference for sales only; the credit notes are those of this device.
    RecordList all = records::keepMode(local, f.creditNotes);
    if (!f.creditNotes) all.insert(all.end(), remote.begin(), remote.end());
    return records::applyFilters(all, f);
  }

  // Reads the list as the screen would, handing each page's next position to the following read
  // until a page comes back empty. The remote rows are filtered once beforehand and merged in by
  // readPage.
  RecordList walk(const Filters& f, int pageSize) const {
    const RecordList shown = records::passingRemote(remote, remoteKeys, f);
    RecordList out;
    records::ListPosition from;
    // Stops a position that never advances from looping forever. The 65 rows take about ten pages
    // of 7, far below this limit.
    for (int guard = 0; guard < 200; ++guard) {
      records::ListPage page = records::readPage(f, from, pageSize, shown);
      EXPECT_LE(int(page.rows.size()), pageSize);
      if (page.rows.empty()) break;
      out.insert(out.end(), page.rows.begin(), page.rows.end());
      from = page.next;
    }
    return out;
  }

  RecordList local, remote;
  std::vector<records::RowKeys> remoteKeys;
};

// The name has no effect on the reads; it tells the cases apart in failure messages.
struct FilterCase {
  const char* name;
  Filters filters;
};

std::vector<FilterCase> filterCases() {
  // Starts each case from the scope of all devices, so that remote rows take part. The setter runs
  // last and may narrow the scope again.
  auto with = [](auto set) {
    Filters f;
    f.deviceScope = records::scope::kAll;
    set(f);
    return f;
  };
  return {
      {"everything", with([](Filters&) {})},
      {"oldest first", with([](Filters& f) { f.oldestFirst = true; })},
      {"this device", with([](Filters& f) { f.deviceScope = records::scope::kThis; })},
      {"android", with([](Filters& f) { f.deviceScope = records::scope::kAndroid; })},
      {"windows", with([](Filters& f) { f.deviceScope = records::scope::kWindows; })},
      {"one day", with([](Filters& f) { f.fromDate = kDay; })},
      {"a range, oldest first", with([](Filters& f) {
         f.fromDate = kDay.addDays(-1);
         f.toDate = kDay;
         f.oldestFirst = true;
       })},
      {"search in capitals with blanks", with([](Filters& f) { f.search = "  ÉLODIE "; })},
      {"search the plain letters of a name with accents", with([](Filters& f) { f.search = "MARTIN"; })},
      {"search a phone stored as a number", with([](Filters& f) { f.search = "500106"; })},
      {"search an id", with([](Filters& f) { f.search = "inv-1"; })},
      {"unpaid, missing status included", with([](Filters& f) { f.status = "Unpaid"; })},
      {"paid exactly", with([](Filters& f) { f.status = "Paid"; })},
      {"cash by method or part", with([](Filters& f) { f.method = "Cash"; })},
      {"transfer by method or part", with([](Filters& f) { f.method = "UPI"; })},
      {"card", with([](Filters& f) { f.method = "Card"; })},
      {"split", with([](Filters& f) { f.method = "Split"; })},
      {"waiter", with([](Filters& f) { f.waiter = "Omar"; })},
      {"no tax, from the lines too", with([](Filters& f) { f.tax = "No Tax"; })},
      {"tax", with([](Filters& f) { f.tax = "Tax"; })},
      {"credit notes", with([](Filters& f) {
         // INV-07 is the one stored credit note.
         f.creditNotes = true;
         f.fromDate.reset();
       })},
      {"nothing matches", with([](Filters& f) { f.search = "nobody by this name"; })},
      {"several at once", with([](Filters& f) {
         // The range spans all three days, so the other filters do the narrowing. No local order
         // is both Paid and named ali, since both go by i % 4; what is left is R-0, R-2 and R-4,
         // the remote rows paid in cash.
         f.fromDate = kDay.addDays(-1);
         f.toDate = kDay.addDays(1);
         f.status = "Paid";
         f.method = "Cash";
         f.search = "ali";
       })},
  };
}

TEST_F(RecordsQuery, PagesListWhatTheFiltersPassInDisplayOrder) {
  for (const FilterCase& c : filterCases()) {
    const RecordList want = expected(c.filters);
    // Pages of 7 put many boundaries inside the list, while 100 is more than all the rows and
    // takes them in one page.
    for (const int pageSize : {7, 100}) {
      const RecordList got = walk(c.filters, pageSize);
      EXPECT_EQ(ids(got), ids(want)) << c.name << ", pages of " << pageSize;
      for (const Record& row : got) {
        if (!records::isRemote(row)) {
          EXPECT_FALSE(row.contains("cart")) << c.name << ": a listed order carries no cart";
        }
        // The listed row has lost its cart, yet it must give the same tax state as the whole
        // document, also where that state comes from the cart lines.
        EXPECT_EQ(records::savedTaxState(row),
                  records::savedTaxState(*std::find_if(
                      want.begin(), want.end(), [&](const Record& w) { return w["id"] == row["id"]; })))
            << c.name << " " << store::text(row, "id").toStdString();
      }
    }
    // These totals cover the local orders alone, so the reference below skips the remote rows.
    const records::ListTotals totals = records::readLocalTotals(c.filters);
    double total = 0;
    std::int64_t localRows = 0;
    for (const Record& r : want)
      if (!records::isRemote(r)) {
        ++localRows;
        total += store::OrderView(r).finalTotal();
      }
    EXPECT_EQ(totals.count, localRows) << c.name;
    // A small tolerance, because the sums may be added up in a different order and round
    // differently in the last digits.
    EXPECT_NEAR(totals.finalTotal, total, 1e-9) << c.name;
  }
}

TEST_F(RecordsQuery, TheSummaryFiguresAreThoseOfTheFilteredRows) {
  for (const FilterCase& c : filterCases()) {
    const RecordList want = expected(c.filters);
    const records::SummaryFigures expectedFigures = records::summaryFigures(want);
    records::SummaryFigures got = records::readLocalFigures(c.filters);
    // The local part comes from the store and the remote part is worked out in memory. Added
    // together they must equal the figures of the one combined list, products included.
    records::addFigures(got, records::summaryFigures(records::passingRemote(remote, remoteKeys, c.filters)));
    EXPECT_EQ(got.bills, expectedFigures.bills) << c.name;
    // Pointers to members let one loop compare all the amounts. The index in a failure message is
    // the place in this list, so figure 5 is finalTotal.
    const double records::SummaryFigures::*amounts[] = {
        &records::SummaryFigures::taxable,       &records::SummaryFigures::tax,
        &records::SummaryFigures::serviceCharge, &records::SummaryFigures::writeOff,
        &records::SummaryFigures::roundOff,      &records::SummaryFigures::finalTotal,
        &records::SummaryFigures::paid,          &records::SummaryFigures::unpaid,
        &records::SummaryFigures::credit,        &records::SummaryFigures::cash,
        &records::SummaryFigures::transfer,      &records::SummaryFigures::card};
    for (std::size_t i = 0; i < std::size(amounts); ++i)
      EXPECT_NEAR(got.*amounts[i], expectedFigures.*amounts[i], 1e-9) << c.name << ", figure " << i;
    // Stops the test on a different length, as the loop below reads both lists by the same index.
    // Comparing by position also checks the order of the products.
    ASSERT_EQ(got.products.size(), expectedFigures.products.size()) << c.name;
    for (std::size_t i = 0; i < got.products.size(); ++i) {
      EXPECT_EQ(got.products[i].name, expectedFigures.products[i].name) << c.name;
      EXPECT_NEAR(got.products[i].qty, expectedFigures.products[i].qty, 1e-9) << c.name;
      EXPECT_NEAR(got.products[i].sales, expectedFigures.products[i].sales, 1e-9) << c.name;
    }
  }
}

// Every filter, a search that matches nothing included, is answered from the
// list index: a page walks it in display order and a count never sorts or
// scans the table, so an empty list shows without reading the documents.
TEST_F(RecordsQuery, IndexesServeThePagesAndTheStaffNames) {
  for (const FilterCase& c : filterCases()) {
    Filters f = c.filters;
    std::vector<std::pair<const char*, std::string>> reads = {
        {"a later page", records::localRowsSql(f, false, true)}, {"the count", records::localTotalsSql(f)}};
    // Orders without a time have a read of their own. It is checked only without a from date,
    // since such orders count as time 0 and fall before any range used here.
    if (!f.fromDate) reads.push_back({"the untimed rows", records::localRowsSql(f, true, false)});
    for (const auto& [what, sql] : reads) {
      const std::string plan = records::queryPlan(f, sql);
      EXPECT_NE(plan.find(store::kOrderListIndex), std::string::npos)
          << c.name << ", " << what << ": " << plan;
      // SQLite names a temporary B-tree in its plan when it has to sort rows itself, which would
      // mean reading every match before showing the first page.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.name << ", " << what << ": " << plan;
      // The plan says SCAN for a full pass, even one over an index, and SEARCH when it goes
      // straight to a range. This therefore also refuses a read that walks the entire index.
      EXPECT_EQ(plan.find("SCAN orders"), std::string::npos) << c.name << ", " << what << ": " << plan;
    }
  }
  for (const std::string& sql :
       {records::waiterNamesSql(), records::waiterNewestSql(false), records::waiterNewestSql(true)}) {
    const std::string plan = store::Order::queryPlan(sql);
    EXPECT_NE(plan.find("idx_orders_waiter_time"), std::string::npos) << plan;
  }
  // Each name once, with the time of its newest order of the mode.
  for (const bool notes : {false, true}) {
    // A name seen for the first time starts at 0 in the map, so max takes its first order's time
    // and then any later one. For credit notes the map holds just Admin, with the time of INV-07.
    std::map<QString, std::int64_t> want;
    for (const Record& o : records::keepMode(local, notes)) {
      const QString name = store::text(o, "waiter").trimmed();
      want[name] = std::max(want[name], records::timestampOf(o));
    }
    std::map<QString, std::int64_t> got;
    for (const auto& [name, time] : records::readWaiterUses(notes)) {
      // Checked before storing, because the map would silently merge a name returned twice.
      EXPECT_FALSE(got.count(name)) << name.toStdString();
      got[name] = time;
    }
    EXPECT_EQ(got, want) << (notes ? "credit notes" : "sales");
  }
}

}  // namespace records_query_test

namespace records_query_test {

// Pages that end inside a run of equal timestamps: the keyset goes on after
// the last row shown by its id, so no row is listed twice or skipped,
// whichever way the list is sorted and however many rows a page holds.
class RecordsPageBoundaries : public test_support::DataTest {};

// Five orders share the time t, with two just before, one just after and one without a time. The B
// ids are stored out of order, so the order of insertion cannot pass for an order by id.
TEST_F(RecordsPageBoundaries, APageEndingInsideEqualTimesLosesAndRepeatsNoRow) {
  const std::int64_t t = at(kDay, 600);
  const std::vector<std::pair<const char*, std::int64_t>> stored = {
      {"B-3", t},     {"B-1", t},     {"B-5", t},     {"B-2", t}, {"B-4", t},
      {"A-1", t - 1}, {"A-2", t - 1}, {"C-1", t + 1}, {"D-1", -1}};  // -1: no timestamp
  for (const auto& [id, time] : stored) {
    Record o = test_support::orderRecord({.id = id, .timestamp = time});
    // The negative time is only a marker; the field is removed before the order is stored.
    if (time < 0) o.erase("timestamp");
    ASSERT_TRUE(store::Order::add(o));
  }
  for (const bool oldest : {false, true}) {
    Filters f;
    f.fromDate.reset();  // the untimed row is listed too, as of time 0
    f.oldestFirst = oldest;
    // One page larger than the table is the reference for the small pages. The empty last argument
    // means no remote rows are merged.
    const RecordList whole = records::readPage(f, {}, 100, {}).rows;
    ASSERT_EQ(whole.size(), stored.size());
    // Equal neighbours are allowed here, as only the times are checked. The order of the ids among
    // equal times is settled by comparing the walks with this list.
    for (std::size_t i = 1; i < whole.size(); ++i) {
      const std::int64_t before = records::timestampOf(whole[i - 1]), now = records::timestampOf(whole[i]);
      EXPECT_TRUE(oldest ? before <= now : before >= now) << i;
    }
    // Newest first the list is C-1, the five B rows, the two A rows, then D-1. Pages of 2, 3 and 4
    // first end after one, two and three B rows. A page of 8 takes all the timed rows, so the next
    // one must go on with the order without a time.
    for (const int size : {1, 2, 3, 4, 8}) {
      RecordList walked;
      records::ListPosition from;
      // At one row a page, nine rows take ten reads, the last one empty, so 20 is enough and still
      // ends a walk that repeats itself.
      for (int guard = 0; guard < 20; ++guard) {
        records::ListPage page = records::readPage(f, from, size, {});
        if (page.rows.empty()) break;
        walked.insert(walked.end(), page.rows.begin(), page.rows.end());
        from = page.next;
      }
      EXPECT_EQ(ids(walked), ids(whole)) << (oldest ? "oldest" : "newest") << " first, pages of " << size;
    }
  }
}

}  // namespace records_query_test
