// The import of the business documents, run as the dashboard runs it: what
// it posts, what it knows again, what it sends to review, the refunds an
// accountant confirms, and the posting start.

#include <tests/support/party_records.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/sales/order_rules.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using finance::FinanceEngine;
using finance::FinanceSync;
using store::Record;
using test_support::runTask;

// Orders carry their time in microseconds, while purchases, expenses and ledger entries carry
// milliseconds, so the two units must not be swapped. Noon UTC falls on the same calendar day in
// zones from UTC-12 up to just short of UTC+12.
constexpr std::int64_t kMarch5Micros = 1709640000000000;  // 2024-03-05 12:00 UTC
constexpr std::int64_t kFeb28Micros = 1709121600000000;   // 2024-02-28 12:00 UTC
constexpr std::int64_t kMarch6Ms = 1709726400000;         // 2024-03-06 12:00 UTC

// Gives the refusal's text, or an empty string when the call goes through, so a table of cases can
// hold accepted and refused calls side by side. Something thrown that is not a std::exception
// passes on to the test.
QString refusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return finance::failureText(e);
  }
  return {};
}

// Runs an import to its end and gives the report. A run that fails also comes back as text, not as
// an exception, so callers compare strings in both cases.
QString sync() { return runTask(FinanceSync::sync()); }

// The first line holds the four counts; the lines after it name the documents in review.
QString firstLine(const QString& report) { return report.section(QLatin1Char('\n'), 0, 0); }

std::string readText(const std::string& sql) {
  return store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, sql);
    return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
  });
}

// The lines of the voucher that posted a source, "1000 Dr 11500, ...", and
// its day.
std::string voucherOf(const std::string& source) {
  // One row comes back for each voucher line, and ordering by account code makes the text
  // independent of the order in which the lines were written. A source that was never posted
  // matches nothing and gives an empty string.
  return store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(
        db,
        "SELECT j.day, j.kind, j.memo, j.actor, l.code, l.debit, l.credit FROM op_fin_sources s "
        "JOIN op_fin_journal j ON j.id = s.journal_id JOIN op_fin_lines l ON l.journal_id = j.id "
        "WHERE s.source = ? ORDER BY l.code");
    q.bind(1, source);
    std::string out;
    while (q.executeStep()) {
      // The voucher's own columns repeat on each joined row, so they are written from the first
      // row only.
      if (out.empty())
        out = q.getColumn(0).getString() + " " + q.getColumn(1).getString() + " " +
              q.getColumn(2).getString() + " " + q.getColumn(3).getString() + ":";
      const std::int64_t debit = q.getColumn(5).getInt64();
      // A line with a zero debit is shown by its credit. Amounts are whole hundredths: a sale of
      // 115 shows as 11500.
      out += " " + q.getColumn(4).getString() +
             (debit ? " Dr " + std::to_string(debit) : " Cr " + std::to_string(q.getColumn(6).getInt64()));
    }
    return out;
  });
}

class Import : public test_support::DataTest {
 protected:
  // The shop of the checks: four sales (one before the start), a purchase,
  // an expense, a customer receipt and a supplier payment.
  void seedShop() {
    using namespace test_support;
    // Relies on the builder's defaults: a total of 115 with 15 of tax, paid in cash, which the
    // checks below see as 11500, 1500 and 10000.
    store::Order::add(orderRecord({.id = "INV-A1-001", .timestamp = kMarch5Micros}));
    // A split sale with a part left on credit, as the checkout stores it
    // (its creditAmount is not what the ledger reads).
    store::Order::add(orderRecord(
        {.id = "INV-A1-002",
         .timestamp = kMarch5Micros,
         .paymentStatus = "Credit",
         .finalTotal = 100,
         .taxTotal = 0},
        {{"paymentMethod", "Split"}, {"cashAmount", 40}, {"cardAmount", 30}, {"creditAmount", 100}}));
    // An unpaid sale is counted as skipped; it is neither posted nor sent to review.
    store::Order::add(orderRecord({.id = "INV-A1-003",
                                   .timestamp = kMarch5Micros,
                                   .paymentStatus = "Unpaid",
                                   .finalTotal = 50,
                                   .taxTotal = 0}));
    // Dated before the 2024-03-01 start, so it appears in none of the report's counts.
    store::Order::add(
        orderRecord({.id = "INV-A1-000", .timestamp = kFeb28Micros, .finalTotal = 20, .taxTotal = 0}));
    store::Purchase::add(purchaseRecord({.id = "PUR-1", .billDate = kMarch6Ms, .paymentMethod = "Card"}));
    // The spaces around the payment method are deliberate input: the expense must still be
    // credited to 1010.
    store::Expense::add(
        expenseRecord({.id = "EXP-1", .timestamp = kMarch6Ms, .paymentMethod = " Bank Transfer "}));
    // The entry does not say how much went to debt and how much to advance, so it must end in
    // review. Only the part of the reference before the bar, RCPT-1, goes into the source key.
    store::Customer::add(partyRecord(
        {.id = "C1"},
        {ledgerEntry({.voucher = "Receipt", .ref = "RCPT-1 | By Cash", .date = kMarch6Ms, .credit = 30})}));
    store::Supplier::add(partyRecord(
        {.id = "S1"},
        {ledgerEntry({.voucher = "Payment", .ref = "PAY-1 | By Cash", .date = kMarch6Ms, .debit = 40})}));
  }
  // Nothing posts until this is called, and the start can be set only once, so a test calls it at
  // most once. The day lies between the February sale and the March documents.
  void enable() { runTask(FinanceSync::enable(QStringLiteral("2024-03-01"))); }

  // The review lines that the seeded shop gives on each run while the two party entries stay as
  // they are. A party source is keyed by a JSON array of party id and voucher reference. There is
  // no closing newline, as the report has none after its last review line.
  static inline const QString kShopReview = QStringLiteral(
      "customers:[\"C1\",\"RCPT-1\"] — Bad state: Legacy receipt: confirm debt/advance allocation manually\n"
      "suppliers:[\"S1\",\"PAY-1\"] — Bad state: Supplier payment: confirm payable/advance allocation "
      "manually");
};

// ---------------------------------------------------------------- a run

TEST_F(Import, NothingPostsBeforeThePostingStart) {
  // The documents are stored first, so the zero journal count comes from the missing start and not
  // from an empty shop.
  seedShop();
  EXPECT_EQ(sync(), "Not enabled. Select an accounting start date first.");
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_journal"), "0");
  EXPECT_EQ(readText("SELECT report FROM op_fin_import_status WHERE id = 1"),
            "Not enabled. Select an accounting start date first.");
}

TEST_F(Import, TheShopsDocumentsPostOnceEachAndTheRestGoesToReview) {
  seedShop();
  enable();
  const QString first = sync();
  // Seven of the eight seeded documents are counted: 4 posted, 1 skipped, 2 in review. The
  // February sale is the eighth.
  EXPECT_EQ(first, "Posted: 4 | Already posted: 0 | Unpaid skipped: 1 | Review: 2\n" + kShopReview);
  EXPECT_EQ(readText("SELECT report FROM op_fin_import_status WHERE id = 1"), first.toStdString());
  // The signature is the day followed by code and amount pairs, debits positive and credits
  // negative, so the amounts sum to zero: 11500 - 1500 - 10000. It is what lets a later change be
  // noticed.
  EXPECT_EQ(readText("SELECT signature FROM op_fin_sources WHERE source = 'orders:INV-A1-001'"),
            R"(["2024-03-05",["1000",11500],["2100",-1500],["4000",-10000]])");
  EXPECT_EQ(voucherOf("orders:INV-A1-001"),
            "2024-03-05 Auto orders orders:INV-A1-001 POS import: 1000 Dr 11500 2100 Cr 1500 4000 Cr 10000");
  // The receivable is what cash and card leave open, 10000 - 4000 - 3000 = 3000 on 1100. Reading
  // the stored creditAmount of 100 would give 10000 there and unbalance the voucher.
  EXPECT_EQ(voucherOf("orders:INV-A1-002"),
            "2024-03-05 Auto orders orders:INV-A1-002 POS import: 1000 Dr 4000 1020 Dr 3000 1100 Dr 3000 "
            "4000 Cr 10000");
  EXPECT_EQ(voucherOf("purchases:PUR-1"),
            "2024-03-06 Auto purchases purchases:PUR-1 POS import: 1010 Cr 23000 1200 Dr 20000 1300 Dr 3000");
  EXPECT_EQ(voucherOf("expenses:EXP-1"),
            "2024-03-06 Auto expenses expenses:EXP-1 POS import: 1010 Cr 5000 5400 Dr 5000");
  EXPECT_EQ(voucherOf("orders:INV-A1-000"), "") << "before the start: passed over";

  std::map<std::string, std::pair<std::int64_t, std::int64_t>> sides;
  std::int64_t debits = 0, credits = 0;
  for (const auto& row : runTask(FinanceEngine::balances(FinanceEngine::today()))) {
    // Accounts without a balance are left out, so the expected map need not list them.
    if (row.debit || row.credit) sides[row.code.toStdString()] = {row.debit, row.credit};
    debits += row.debit;
    credits += row.credit;
  }
  // Sums over the four vouchers: 1000 holds 11500 + 4000, 1010 holds 23000 + 5000 on the credit
  // side, and 4000 holds 10000 + 10000.
  const std::map<std::string, std::pair<std::int64_t, std::int64_t>> expected = {
      {"1000", {15500, 0}}, {"1010", {0, 28000}}, {"1020", {3000, 0}},
      {"1100", {3000, 0}},  {"1200", {20000, 0}}, {"1300", {3000, 0}},
      {"2100", {0, 1500}},  {"4000", {0, 20000}}, {"5400", {5000, 0}}};
  EXPECT_EQ(sides, expected);
  EXPECT_EQ(debits, 49500);
  EXPECT_EQ(credits, 49500);

  // The second run finds the same four sources and adds no voucher; the review items are reported
  // again, since nothing has settled them.
  EXPECT_EQ(sync(), "Posted: 0 | Already posted: 4 | Unpaid skipped: 1 | Review: 2\n" + kShopReview);
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_journal"), "4");
}

TEST_F(Import, APostedDocumentThatChangesOrGoesStaysInReviewWithItsVoucher) {
  seedShop();
  enable();
  sync();
  // Adding under an existing id replaces the document, here with an amount of 60 where the voucher
  // was posted for 50.
  store::Expense::add(test_support::expenseRecord(
      {.id = "EXP-1", .timestamp = kMarch6Ms, .amount = 60, .paymentMethod = " Bank Transfer "}));
  const QString changed = sync();
  // The changed expense moves from one count to the other: already posted falls from 4 to 3 and
  // review rises from 2 to 3.
  EXPECT_EQ(firstLine(changed), "Posted: 0 | Already posted: 3 | Unpaid skipped: 1 | Review: 3");
  // The newline on each side makes this match a whole line, not just part of one.
  EXPECT_TRUE(changed.contains(
      "\nexpenses:EXP-1 — Bad state: Posted transaction changed; accountant review required\n"))
      << changed.toStdString();

  // The document is gone but its source row remains, and that row is what the run reports.
  store::Expense::remove(QStringLiteral("EXP-1"));
  const QString removed = sync();
  EXPECT_TRUE(removed.contains("\nexpenses:EXP-1 — Source removed; review required\n"))
      << removed.toStdString();
  EXPECT_NE(voucherOf("expenses:EXP-1"), "") << "the voucher stays";

  Record unpaid = *store::Order::get(QStringLiteral("INV-A1-001"));
  unpaid["paymentStatus"] = "Unpaid";
  store::Order::add(unpaid);
  EXPECT_TRUE(sync().contains("orders:INV-A1-001 — Bad state: Previously posted transaction is now unpaid"));
  // After a change, a removal and a return to unpaid, the journal still has its first four
  // vouchers: the import neither corrects nor deletes them.
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_journal"), "4");
}

// The runs after a change give what a run that reads everything again
// gives: a run with nothing changed since the last gives the last text
// without reading, so each change the result depends on must reach it (a
// change it missed would leave the old text where the full run posts or
// reviews anew).
TEST_F(Import, ARunAfterAChangeGivesWhatAFullRunGives) {
  seedShop();
  enable();
  sync();
  // The first run reports four as posted and this one as already posted, so only from here on can
  // two reports be equal.
  const QString settled = sync();
  EXPECT_EQ(sync(), settled) << "nothing changed";
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes add up and their order matters: the lock must come before the sale that is meant
  // to meet it. Each one starts from the state the previous ones left.
  const Change changes[] = {
      {"an unpaid sale paid",
       [] {
         // The sale was skipped until now and becomes a document to post.
         ASSERT_TRUE(store::Order::patch("INV-A1-003", Record{{"paymentStatus", "Paid"}}));
       }},
      {"a new sale",
       [] {
         store::Order::add(test_support::orderRecord({.id = "INV-A1-004", .timestamp = kMarch5Micros}));
       }},
      {"a posted sale's total changed by SQL alone",
       [] {
         // Goes past the store's own calls, so the change must be noticed from the database
         // itself.
         store::Database::write([](SQLite::Database& db) {
           db.exec("UPDATE orders SET data = json_set(data, '$.finalTotal', 999) WHERE id = 'INV-A1-001'");
         });
       }},
      {"a posted expense removed by SQL alone",
       [] { store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM expenses"); }); }},
      {"a period lock", [] { runTask(FinanceEngine::lock(QStringLiteral("2024-03-05"))); }},
      {"a sale after the lock",
       [] {
         // Its day is the locked day, so it has to turn up in review and not in the journal.
         store::Order::add(test_support::orderRecord({.id = "INV-A1-005", .timestamp = kMarch5Micros}));
       }},
      {"a supplier's payment changed",
       [] {
         using test_support::ledgerEntry;
         store::Supplier::add(test_support::partyRecord(
             {.id = "S1"},
             {ledgerEntry(
                 {.voucher = "Payment", .ref = "PAY-1 | By Cash", .date = kMarch6Ms, .debit = 45})}));
       }},
  };
  // The first run after a change may post, and its counts then differ from those of the next run,
  // so its text is not compared. The second may reuse the remembered text; the third, after that
  // memory is dropped, reads everything. If a change were missed, the first two would repeat the
  // old text and the third would differ.
  for (const Change& c : changes) {
    c.make();
    sync();
    const QString next = sync();
    FinanceSync::forgetForTesting();
    EXPECT_EQ(next, sync()) << c.what;
  }
}

TEST_F(Import, AFullyAllocatedReceiptPostsAndAChangeOfItIsCaughtOnEveryRun) {
  enable();
  using test_support::ledgerEntry;
  // Of the amount, 20 is always a deposit and the rest goes to debt: 80 splits into 60 and 20, 90
  // into 70 and 20. With both parts stated and adding up to the receipt, there is nothing left to
  // confirm by hand.
  auto customer = [](double amount) {
    return test_support::partyRecord(
        {.id = "C2"},
        {ledgerEntry({.voucher = "Sale", .ref = "INV-9", .date = kMarch6Ms, .debit = 80}),
         ledgerEntry({.voucher = "Receipt", .ref = "RCPT-4 | Card", .date = kMarch6Ms, .credit = amount},
                     {{"appliedToDebt", amount - 20}, {"depositAmount", 20}})});
  };
  store::Customer::add(customer(80));
  // Only the receipt is counted; the party's Sale entry is not a document of its own here. With no
  // review lines, the report ends in a newline.
  EXPECT_EQ(sync(), "Posted: 1 | Already posted: 0 | Unpaid skipped: 0 | Review: 0\n");
  EXPECT_EQ(
      voucherOf(R"(customers:["C2","RCPT-4"])"),
      R"(2024-03-06 Auto customers customers:["C2","RCPT-4"] POS import: 1020 Dr 8000 1100 Cr 6000 2300 Cr 2000)");
  EXPECT_EQ(sync(), "Posted: 0 | Already posted: 1 | Unpaid skipped: 0 | Review: 0\n");
  store::Customer::add(customer(90));
  // Run twice because the second run has nothing new to read and must still report the changed
  // receipt.
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(
        sync(),
        "Posted: 0 | Already posted: 0 | Unpaid skipped: 0 | Review: 1\n"
        "customers:[\"C2\",\"RCPT-4\"] — Bad state: Posted transaction changed; accountant review required")
        << run;
  // With the first amount back, the entry matches its stored signature again, and the earlier
  // review leaves no trace.
  store::Customer::add(customer(80));
  EXPECT_EQ(sync(), "Posted: 0 | Already posted: 1 | Unpaid skipped: 0 | Review: 0\n") << "changed back";
}

TEST_F(Import, BadDocumentsAreReviewedAndTheRunGoesOn) {
  enable();
  // Two days ahead stays in the future whatever the local time zone. The sum is in milliseconds
  // and is multiplied by 1000 for the order's microseconds.
  const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
  store::Order::add(test_support::orderRecord({.id = "GOOD", .timestamp = kMarch5Micros}));
  // A zero timestamp and one that is not a number are both reported as missing, not taken as a day
  // in 1970.
  store::Order::add(test_support::orderRecord({.id = "ZERO"}, {{"timestamp", 0}}));
  store::Order::add(test_support::orderRecord({.id = "TEXT"}, {{"timestamp", "abc"}}));
  store::Order::add(test_support::orderRecord({.id = "AHEAD", .timestamp = (nowMs + 2 * 86400000) * 1000}));
  // The raw inserts below need the table, and no purchase has been added through the store in this
  // test.
  store::Purchase::ensureTable();
  // Written as a writer that supplies the key columns writes: the table's
  // triggers, which read the document, are not run for them.
  store::Database::write([](SQLite::Database& db) {
    // Two kinds of damage: '{' is not valid JSON, while '[1, 2]' is valid but is not an object.
    db.exec("INSERT INTO purchases (id, data, keys_stamp) VALUES ('BROKEN', '{', 1)");
    db.exec("INSERT INTO purchases (id, data, keys_stamp) VALUES ('LIST', '[1, 2]', 1)");
  });
  const QString report = sync();
  const QStringList lines = report.split(QLatin1Char('\n'));
  // Asserted, not just expected, because the lines are indexed below: one line of counts and five
  // of review.
  ASSERT_EQ(lines.size(), 6) << report.toStdString();
  EXPECT_EQ(lines[0], "Posted: 1 | Already posted: 0 | Unpaid skipped: 0 | Review: 5");
  EXPECT_EQ(lines[1], "orders:ZERO — Bad state: Missing timestamp");
  EXPECT_EQ(lines[2], "orders:TEXT — Bad state: Missing timestamp");
  EXPECT_EQ(lines[3], "orders:AHEAD — Bad state: Invalid date");
  // Only part of the text is checked, as the rest is the JSON parser's own wording.
  EXPECT_TRUE(lines[4].startsWith("purchases:BROKEN — ") && lines[4].contains("parse error"))
      << lines[4].toStdString();
  EXPECT_FALSE(lines[4].contains("Bad state")) << "the decoder's own words";
  EXPECT_TRUE(lines[5].startsWith("purchases:LIST — ")) << lines[5].toStdString();
}

// Unlike a broken purchase, which costs only its own review line, an unreadable party record ends
// the run. The failure is returned and also stored as the status report.
TEST_F(Import, APartyRecordThatCannotBeReadFailsTheWholeRun) {
  enable();
  store::Customer::ensureTable();
  store::Database::write(
      [](SQLite::Database& db) { db.exec("INSERT INTO customers (id, data) VALUES ('C9', '{')"); });
  const QString report = sync();
  EXPECT_TRUE(report.startsWith("Import failed: ") && report.contains("parse error")) << report.toStdString();
  EXPECT_EQ(readText("SELECT report FROM op_fin_import_status WHERE id = 1"), report.toStdString());
}

TEST_F(Import, ThePeriodLockStopsDocumentsUpToItsDay) {
  enable();
  // The lock includes its own day: a sale on March 5 is refused, while one a day later,
  // 86400000000 microseconds, posts.
  runTask(FinanceEngine::lock(QStringLiteral("2024-03-05")));
  store::Order::add(test_support::orderRecord({.id = "ON-LOCK", .timestamp = kMarch5Micros}));
  store::Order::add(test_support::orderRecord({.id = "AFTER", .timestamp = kMarch5Micros + 86400000000}));
  EXPECT_EQ(sync(),
            "Posted: 1 | Already posted: 0 | Unpaid skipped: 0 | Review: 1\n"
            "orders:ON-LOCK — Bad state: Period locked");
  // The refused sale leaves no source row, so it does not count as posted.
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_sources"), "1");
}

TEST_F(Import, ManyNewDocumentsPostAcrossSeveralCommitsInRowOrder) {
  enable();
  store::Expense::ensureTable();
  store::Database::write([](SQLite::Database& db) {
    // Makes E1 to E9000 with the row number as the amount, except that each thousandth is zero.
    // That gives 9 reviews and 8991 vouchers of two lines each, 17982 lines.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
        "INSERT INTO expenses (id, data) SELECT 'E' || i, json_object('id', 'E' || i, 'timestamp', "
        "1709726400000, "
        "'amount', CASE WHEN i % 1000 = 0 THEN 0 ELSE i END, 'paymentMethod', 'Cash') FROM n");
  });
  const QString report = sync();
  EXPECT_EQ(firstLine(report), "Posted: 8991 | Already posted: 0 | Unpaid skipped: 0 | Review: 9");
  // The first and last review lines show that the order of the rows holds across the whole run.
  EXPECT_TRUE(report.section('\n', 1, 1) == "expenses:E1000 — Bad state: Zero expense")
      << report.left(300).toStdString();
  EXPECT_TRUE(report.endsWith("expenses:E9000 — Bad state: Zero expense"));
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_lines"), "17982");
  EXPECT_EQ(firstLine(sync()), "Posted: 0 | Already posted: 8991 | Unpaid skipped: 0 | Review: 9");
}

TEST_F(Import, TwoCallersShareOneRunAndItsText) {
  seedShop();
  enable();
  // The run counter is compared by difference, as earlier tests in the same process may already
  // have raised it.
  const int before = FinanceSync::runs();
  // Both calls are made before either is waited for, so the second finds the first still under way
  // and joins it. Waiting in between would start a second run.
  auto first = FinanceSync::sync();
  auto second = FinanceSync::sync();
  EXPECT_EQ(FinanceSync::runs(), before + 1);
  const QString a = runTask(std::move(first));
  const QString b = runTask(std::move(second));
  EXPECT_EQ(a, b);
  // Both callers get the text of the run that posted; a run of its own would have told the second
  // that four were already posted.
  EXPECT_TRUE(a.startsWith("Posted: 4 |")) << a.toStdString();
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_journal"), "4");
}

// ---------------------------------------------------------------- refunds

TEST_F(Import, ACancelledSaleWaitsForItsRefundToBeConfirmedThenPostsInReverse) {
  seedShop();
  enable();
  sync();
  // Cancelling a sale leaves a credit note under the sale's id with "CN-" in front, and that note
  // is the document the import now meets.
  ASSERT_TRUE(runTask(sales::Order::remove(QStringLiteral("INV-A1-001"))));
  ASSERT_TRUE(runTask(sales::Order::remove(QStringLiteral("INV-A1-002"))));
  const QString waiting = sync();
  // The two credit notes join the two party entries in review, 2 + 2 = 4.
  EXPECT_EQ(firstLine(waiting), "Posted: 0 | Already posted: 4 | Unpaid skipped: 1 | Review: 4")
      << "the sales stay posted";
  const QString confirmFirst = QStringLiteral(
      " — Bad state: Confirm actual full refund through original payment methods in Accounting first.");
  EXPECT_TRUE(waiting.contains("\norders:CN-INV-A1-001" + confirmFirst + "\n")) << waiting.toStdString();
  EXPECT_TRUE(waiting.contains("\norders:CN-INV-A1-002" + confirmFirst + "\n"));

  // This sale left 3000 on 1100, so a refund through the original payment methods alone does not
  // cover it.
  EXPECT_EQ(refusalOf([] { runTask(FinanceSync::confirmRefund("CN-INV-A1-002", "primary")); }),
            "Bad state: Credit sale cancellation needs invoice allocation review.");
  runTask(FinanceSync::confirmRefund("CN-INV-A1-001", "primary"));
  // A repeated confirmation is accepted without an error but changes nothing; the first actor
  // stays on record.
  runTask(FinanceSync::confirmRefund("CN-INV-A1-001", "u9"));
  EXPECT_EQ(readText("SELECT signature || ' ' || actor FROM op_fin_refund_confirm"),
            R"({"1000":11500,"4000":-10000,"2100":-1500} primary)")
      << "confirmed once, by the first";

  const QString posted = sync();
  // Of the four in review, only the confirmed note posts. The other credit note and the two party
  // entries remain.
  EXPECT_EQ(firstLine(posted), "Posted: 1 | Already posted: 4 | Unpaid skipped: 1 | Review: 3");
  // Each line of the sale returns on the other side with the same amount, dated on the day of the
  // cancellation and not on the day of the sale.
  EXPECT_EQ(voucherOf("orders:CN-INV-A1-001"),
            FinanceEngine::today().toStdString() +
                " Auto orders orders:CN-INV-A1-001 POS import: 1000 Cr 11500 "
                "2100 Dr 1500 4000 Dr 10000");
  // The refund is a voucher of its own, with no reversal link to the sale's voucher.
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_journal WHERE reversal_of IS NOT NULL"), "0");

  // One more than the confirmed 115 is enough: the confirmation covers the note as it stood, and a
  // later edit sends it to review.
  Record changed = *store::Order::get(QStringLiteral("CN-INV-A1-001"));
  changed["finalTotal"] = 116;
  store::Order::add(changed);
  EXPECT_TRUE(
      sync().contains("\norders:CN-INV-A1-001 — Bad state: Credit note changed after confirmation.\n"));
}

TEST_F(Import, ARefundIsConfirmedOnlyForAPostedFullyLinkedCancellation) {
  seedShop();
  enable();
  sync();
  // This sale was unpaid and so never posted, which gives a proper credit note whose original has
  // no voucher to reverse.
  ASSERT_TRUE(runTask(sales::Order::remove(QStringLiteral("INV-A1-003"))));
  Record unlinked = *store::Order::get(QStringLiteral("CN-INV-A1-003"));
  // A copy that differs only in its id, to show that the note's id must match the sale it cancels.
  unlinked["id"] = "CN-OTHER";
  store::Order::add(unlinked);
  // Each case meets a different obstacle. The first names a note that does not exist in this test,
  // yet the blank actor is what is reported, so the identity is checked before the note is looked
  // up.
  struct Case {
    const char* note;
    const char* actor;
    const char* sentence;
  } cases[] = {
      {"CN-INV-A1-001", "  ", "Accountant identity required."},
      {"CN-NONE", "primary", "Credit note not found."},
      {"INV-A1-001", "primary", "Only full linked cancellations are supported."},
      {"CN-OTHER", "primary", "Only full linked cancellations are supported."},
      {"CN-INV-A1-003", "primary", "Original sale must already be posted."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusalOf([&] { runTask(FinanceSync::confirmRefund(c.note, c.actor)); }),
              QStringLiteral("Bad state: ") + c.sentence)
        << c.note;
  // No refused call leaves a confirmation behind.
  EXPECT_EQ(readText("SELECT count(*) FROM op_fin_refund_confirm"), "0");
}

// ---------------------------------------------------------------- the start

TEST_F(Import, ThePostingStartIsSetOnceToADayNotAheadAndAfterTheLock) {
  const QString today = FinanceEngine::today();
  const QString tomorrow = FinanceEngine::day(QDate::currentDate().addDays(1));
  // Locked up to the day before March 1, so a start on February 29 itself must be refused.
  runTask(FinanceEngine::lock(QStringLiteral("2024-02-29")));
  // A null sentence marks the case that must be accepted.
  struct Case {
    QString day;
    const char* sentence;
  } cases[] = {
      {tomorrow, "Invalid start date"},
      {QStringLiteral("2024-3-1"), "Invalid start date"},
      {QStringLiteral("2024-02-29"), "Choose a date after the locked period"},
      {today, nullptr},
      {QStringLiteral("2024-03-01"), "Start date already configured"},
  };
  // The order matters: the refused days must leave the start unset for today to be accepted, and
  // only then does a valid day fail because a start exists.
  for (const Case& c : cases)
    EXPECT_EQ(refusalOf([&] { runTask(FinanceSync::enable(c.day)); }),
              c.sentence ? QStringLiteral("Bad state: ") + c.sentence : QString())
        << c.day.toStdString();
  EXPECT_EQ(runTask(FinanceSync::start()), today);
}

TEST_F(Import, ThePartiesBalanceSummaryCountsDuesAdvancesAndInvalidRecords) {
  using test_support::partyRecord;
  // The dues add up to 10 + 2.5 = 12.50, with the amount stored as text counted like a number. The
  // credit of 3 is reported apart as an advance and not set against the dues.
  store::Customer::add(partyRecord({.id = "C1"}, {}, {{"debit", 10}, {"credit", 0}}));
  store::Customer::add(partyRecord({.id = "C2"}, {}, {{"debit", "2.5"}, {"credit", 0}}));
  store::Customer::add(partyRecord({.id = "C3"}, {}, {{"debit", 0}, {"credit", 3}}));
  EXPECT_EQ(
      runTask(FinanceSync::partyBalances()),
      "Current operational balances (all dates; not aged invoices):\n"
      "customers: due 12.50 | advances 3.00 | invalid records 0\n"
      "suppliers: due 0.00 | advances 0.00 | invalid records 0\n"
      "Compare to the existing customer/supplier statements and general ledger. Differences can include "
      "opening balances, unposted receipts and unapplied deposits.");
  // A negative balance is counted as an invalid record and kept out of the sums, so the supplier
  // dues stay at 0.00.
  store::Supplier::add(partyRecord({.id = "S1"}, {}, {{"debit", -4}, {"credit", 0}}));
  EXPECT_TRUE(runTask(FinanceSync::partyBalances())
                  .contains("\nsuppliers: due 0.00 | advances 0.00 | invalid records 1\n"));
}

}  // namespace
