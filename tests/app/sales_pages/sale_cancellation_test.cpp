// Cancelling a sale into a credit note: the note replaces the sale, the
// sold stock comes back with a journal row per line, the bill's ledger
// entries leave the customer the sale found, and all of it is one
// transaction: a refusal, a failed write or a killed process leaves none of
// it. Then the PIN rule and the PIN dialog as a person uses it, with its
// pictures in English and Arabic.

#include <tests/support/crash_point.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>
#include <tests/support/settle.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/customers/customer_record.h>
#include <app/pos/sale_writer.h>
#include <app/sales/order_rules.h>
#include <app/sales/sale_cancellation_work.h>
#include <app/sales/work_periods.h>
#include <app/sales_pages/sale_cancellation.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/pin.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using sales::CancellationOutcome;
using store::Record;
using test_support::orderRecord;
using test_support::runTask;

// Most tests store products, customers and a sale with the id X, run the cancellation to its end,
// and compare the order rows, stock, journal and ledger with what was there before. Failures are
// brought about by triggers that refuse a write, by the queue's preparation hook, and by a child
// process killed at a named point. The dialog fixture builds on the same data and adds a page in a
// navigator; there the cancellation is started first, the dialog is then found and answered, and
// the task is awaited last. The picture fixture repeats the dialog for each language.
const char* const kRefusedToast =
    "Failed to delete order: Bad state: Unable to create credit note. The invoice may already be cancelled.";

// Entries of extra are written last, so they replace the defaults: a test can change the name or
// add a stockRatio. The base id names the product whose stock the line gives back.
Record line(const char* base, double quantity, Record extra = Record::object()) {
  Record l = {{"name", "Rice"}, {"quantity", quantity}, {"baseProductId", base}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

// The ref ties an entry to its bill. It is the bill's id, alone or followed by " |" and more text.
Record ledgerEntry(const char* ref, double debit, double credit = 0) {
  return {{"date", 1735732800000}, {"debit", debit}, {"credit", credit}, {"voucher", "Bill"}, {"ref", ref}};
}

class Cancellation : public test_support::DataTest {
 protected:
  // A period is open before any sale is stored, so the sales layer has one to stamp on the orders.
  void SetUp() override {
    DataTest::SetUp();
    sales::WorkPeriod::start(QStringLiteral("Owner"));
  }
  // The two queue settings are static and would outlive the test that made them, so they are
  // cleared here even when a test stops early.
  void TearDown() override {
    zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(std::nullopt);
    zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(std::nullopt);
    DataTest::TearDown();
  }
  // Entries of extra override the defaults, which is how a test stores a product as a dish or
  // under another name.
  static void product(const char* id, double quantity, Record extra = Record::object()) {
    Record p = {{"id", id}, {"name", std::string("Product ") + id}, {"as", "item"}, {"quantity", quantity}};
    for (auto& [k, v] : extra.items()) p[k] = v;
    ASSERT_TRUE(store::Product::add(p));
  }
  // The debit is stored as given and not summed from the transactions, so a test can set up a
  // total smaller than the entries to be removed.
  static void customer(const char* name, const char* phone, double debit, Record transactions) {
    Record c = {{"name", name},
                {"phone", phone},
                {"debit", debit},
                {"credit", 0},
                {"transactions", std::move(transactions)}};
    ASSERT_TRUE(store::Customer::add(c));
  }
  // Sells X as the checkout stores it.
  static void sell(Record cart, const char* customerName = "Walk In Customer", const char* phone = "") {
    // The id is fixed, so the note is always CN-X and a loop that sells again must first clear the
    // orders. Only the order is stored: no stock is deducted and no ledger entry is posted, so a
    // cancellation raises stock above the quantity the test began with.
    Record x =
        orderRecord({.id = "X", .paymentStatus = "Credit"},
                    {{"customerName", customerName}, {"customerPhone", phone}, {"cart", std::move(cart)}});
    ASSERT_TRUE(sales::Order::add(x));
  }
  // Runs the task to its end, so the tables can be checked as soon as this returns.
  static CancellationOutcome cancel(const char* id = "X") { return runTask(sales::cancelSale(id)); }
  // The product must exist, since the result of the lookup is dereferenced unchecked.
  static double stockOf(const char* id) { return store::num(*store::Product::get(id), "quantity"); }
  // Reads the row's text through another connection, which sees committed data only. A row that
  // does not exist gives an empty string. Comparing the text catches any change in the document,
  // not just in the fields a test thinks of.
  static std::string stored(const std::string& table, const std::string& id) {
    test_support::SecondConnection other;
    return other.dataOf(table, id);
  }
  // Asks the sales list, not the table: after a cancellation the row X still exists, marked as
  // deleted, but the list leaves it out.
  static bool isSale(const char* id) {
    for (const Record& o : sales::Order::getAll())
      if (store::text(o, "id") == id) return true;
    return false;
  }
  // Credit notes have to be asked for; the plain list used by isSale is read without that option.
  static bool isCreditNote(const QString& id) {
    for (const Record& o : sales::Order::getAll({.creditNotes = true}))
      if (store::text(o, "id") == id) return true;
    return false;
  }
};

// ---------------------------------------------------------------- the note and the stock

TEST_F(Cancellation, TheSaleBecomesItsCreditNoteAndBoxesComeBackByTheirRatio) {
  // Products are stored as "dish" as well, and the sale deducts from them.
  product("P2", 100);
  product("D", 5, {{"as", "dish"}, {"name", "Kabsa"}});
  // Both lines give back 3 boxes of 12, so 36 units: P2 goes from 100 to 136 and D from 5 to 41.
  sell({{"P2_box", line("P2", 3, {{"stockRatio", 12}, {"name", "Rice Box"}})},
        {"D_box", line("D", 3, {{"stockRatio", 12}, {"name", ""}})}});

  const auto out = cancel();
  ASSERT_TRUE(out.cancelled()) << out.error.toStdString();
  EXPECT_TRUE(isCreditNote("CN-X"));
  EXPECT_FALSE(isSale("X"));
  // The sale's row is kept and marked, with a link to its note, so the bill can still be looked up
  // by its id.
  const Record x = *store::Order::get("X");
  EXPECT_TRUE(store::isTrue(x, "isDeleted"));
  EXPECT_EQ(x["creditNoteId"], "CN-X");
  EXPECT_EQ(stockOf("P2"), 136);
  EXPECT_EQ(stockOf("D"), 41);
  const auto rows = store::Invstock::getAll();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["itemId"], "P2");
  // The name on the sold line wins over the product's own, which is "Product P2" here.
  EXPECT_EQ(rows[0]["itemName"], "Rice Box");
  EXPECT_EQ(rows[0]["addQty"], 36.0);
  EXPECT_EQ(rows[0]["minusQty"], 0.0);
  EXPECT_EQ(rows[0]["narration"], "Order Deleted (Bill No: X)");
  EXPECT_FALSE(store::text(rows[0], "date").isEmpty());
  EXPECT_EQ(rows[1]["itemName"], "Kabsa") << "a line without a name takes the product's";
  EXPECT_EQ(rows[1]["addQty"], 36.0);
}

TEST_F(Cancellation, TheNoteIsStoredReadyForTheEInvoicingQueueWithoutTheSalesOwnState) {
  // The phase has to be set before the cancellation, because the note gets its queue fields while
  // it is being created.
  zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(QStringLiteral("sandbox"));
  // The sale carries a status and a QR of its own. Copied to the note, they would describe another
  // document, so the test checks that they are gone.
  Record x = orderRecord({.id = "X"}, {{"zatcaStatus", "sandbox_reported"}, {"zatcaQr", "QR-OF-X"}});
  ASSERT_TRUE(sales::Order::add(x));
  ASSERT_TRUE(cancel().cancelled());
  const Record note = *store::Order::get("CN-X");
  EXPECT_EQ(note["zatcaPhase"], 2);
  EXPECT_EQ(note["zatcaQueueStatus"], "pending");
  EXPECT_FALSE(store::find(note, "zatcaStatus"));
  EXPECT_FALSE(store::find(note, "zatcaQr"));
  EXPECT_EQ(note["originalInvoiceId"], "X");
  EXPECT_EQ(note["creditNoteReason"], "Cancellation of invoice");
}

TEST_F(Cancellation, EachLineGivesItsQuantityTimesItsRatio) {
  // The first variant has an empty name and a ratio of 99. Every name ends in an empty string, so
  // a careless match would pick it for each variant line. Large holds its ratio as text and Odd
  // one that is no number.
  const Record variants = Record::array(
      {Record{{"name", ""}, {"stockRatio", 99}}, Record{{"name", "Small"}, {"stockRatio", 6}},
       Record{{"name", "Large"}, {"stockRatio", "24"}}, Record{{"name", "Odd"}, {"stockRatio", "many"}}});
  const Record withVariants = {{"id", "P"}, {"variants", variants}};
  struct Case {
    const char* what;
    Record line;
    Record product;
    double units;
  };
  // For a variant line the matching variant's ratio replaces the line's: 2 of Large give 2 x 24 =
  // 48 although the line says 1. Odd is matched but unreadable, so 5 x 1 = 5, not 5 x 3. Where the
  // name does not end in a variant, or the line is not marked as one, the line's own ratio holds:
  // 2 x 3 = 6.
  const Case cases[] = {
      {"no ratio counts one", {{"quantity", 2}}, withVariants, 2},
      {"the line's ratio", {{"quantity", 3}, {"stockRatio", 12}}, Record::object(), 36},
      {"an unreadable ratio counts one", {{"quantity", 3}, {"stockRatio", "x"}}, Record::object(), 3},
      {"a numeric text quantity", {{"quantity", "1.5"}, {"stockRatio", "4"}}, Record::object(), 6},
      {"an unreadable quantity gives nothing", {{"quantity", "two"}}, Record::object(), 0},
      {"the variant named in parentheses",
       {{"quantity", 2}, {"stockRatio", 1}, {"isVariant", true}, {"name", "Juice (Large)"}},
       withVariants,
       48},
      {"the first variant that ends the name",
       {{"quantity", 1}, {"isVariant", true}, {"name", "Juice (Small)"}},
       withVariants,
       6},
      {"a variant of unreadable ratio counts one",
       {{"quantity", 5}, {"stockRatio", 3}, {"isVariant", true}, {"name", "Juice (Odd)"}},
       withVariants,
       5},
      {"a name not ending in a variant keeps the line's ratio",
       {{"quantity", 2}, {"stockRatio", 3}, {"isVariant", true}, {"name", "Juice (Large) extra"}},
       withVariants,
       6},
      {"a line that is no variant keeps its ratio",
       {{"quantity", 2}, {"stockRatio", 3}, {"name", "Juice (Large)"}},
       withVariants,
       6},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(sales::restoredUnits(c.line, c.product), c.units) << c.what;
}

TEST_F(Cancellation, LinesOfOneProductAddUpAndLinesWithoutStockWriteNoJournalRow) {
  product("P1", 10);
  product("V", 50, {{"variants", Record::array({Record{{"name", "Large"}, {"stockRatio", 24}}})}});
  // P1 gets 2 + 3 x 2 = 8 back, so 10 becomes 18. The V line names no base product, so its cart
  // key serves as the id, and one Large gives 24: 50 becomes 74.
  sell({{"a", line("P1", 2)},
        {"b", line("P1", 3, {{"stockRatio", 2}})},
        {"V", {{"name", "Juice (Large)"}, {"quantity", 1}, {"isVariant", true}}},  // no base: the key
        {"gone", line("NO-SUCH-PRODUCT", 4)},
        {"zero", line("P1", 0)}});
  // The unknown product and the zero quantity do not stop the cancellation; they just leave no
  // trace in the journal.
  ASSERT_TRUE(cancel().cancelled());
  EXPECT_EQ(stockOf("P1"), 18);
  EXPECT_EQ(stockOf("V"), 74);
  const auto rows = store::Invstock::getAll();
  // Two rows for P1 and one for V: lines of one product share the stock total but are not merged
  // in the journal.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["addQty"], 2.0);
  EXPECT_EQ(rows[1]["addQty"], 6.0);
  EXPECT_EQ(rows[2]["itemId"], "V");
}

// ---------------------------------------------------------------- the ledger

TEST_F(Cancellation, TheBillsEntriesLeaveTheLedgerAndTheTotalsNeverGoBelowZero) {
  // The entries X and "X |pay" belong to the bill: together 150 of debit and 20 of credit. X1
  // merely begins with the same letter, and "Y |X" names the bill after the separator, so both
  // must stay.
  customer("Omar", "0503", 100,
           Record::array({ledgerEntry("X", 120), ledgerEntry("X |pay", 30, 20), ledgerEntry("X1", 40),
                          ledgerEntry("Y |X", 5)}));
  // The helper stores a credit of 0, so 10 is set directly. It is less than the 20 to be taken
  // off, which puts the credit total to the same test as the debit.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE customers SET data = json_set(data, '$.credit', 10)"); });
  // Blanks and letter case differ from the stored customer, who must be found all the same.
  sell(Record::object(), "  omar ", " 0503");
  ASSERT_TRUE(cancel().cancelled());
  const Record c = store::Customer::getAll().front();
  EXPECT_EQ(store::num(c, "debit"), 0) << "100 less 150";
  EXPECT_EQ(store::num(c, "credit"), 0) << "10 less 20";
  ASSERT_EQ(c["transactions"].size(), 2u);
  EXPECT_EQ(c["transactions"][0]["ref"], "X1");
  EXPECT_EQ(c["transactions"][1]["ref"], "Y |X");
}

TEST_F(Cancellation, TheCustomerIsTheOneOfTheSaleNotANamesake) {
  // The namesake is stored first and has an entry for X too, so a search by name alone would stop
  // at him and change the wrong ledger.
  customer("Ali", "0502", 70, Record::array({ledgerEntry("X", 70)}));
  customer("Ali", "0501", 80, Record::array({ledgerEntry("X", 80)}));
  sell(Record::object(), "Ali", "0501");
  ASSERT_TRUE(cancel().cancelled());
  const auto all = store::Customer::getAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(store::num(all[0], "debit"), 70) << "the namesake keeps its own entries";
  EXPECT_EQ(all[0]["transactions"].size(), 1u);
  EXPECT_EQ(store::num(all[1], "debit"), 0);
  EXPECT_TRUE(all[1]["transactions"].empty());
}

TEST_F(Cancellation, ABillWithoutALedgerCustomerLeavesEveryCustomerUntouched) {
  struct Case {
    const char* name;
    const char* phone;
  };
  // The walk-in customer is even a stored customer here: the name keeps no
  // ledger.
  customer("Walk In Customer", "", 50, Record::array({ledgerEntry("X", 50)}));
  // Omar also holds an entry for X. Searching the ledgers for the bill number, without matching
  // the customer, would therefore be noticed.
  customer("Omar", "0503", 50, Record::array({ledgerEntry("X", 50)}));
  // The whole documents are compared, so even a rewrite that leaves the totals alone would show.
  const std::string before =
      store::Customer::getAll().front().dump() + store::Customer::getAll().back().dump();
  // The walk-in name is recognised in any letter case. A blank name is not made up for by a phone
  // that matches Omar, and Omar's name with another phone is a different customer.
  for (const Case c :
       {Case{"WALK IN CUSTOMER", ""}, Case{"  ", "0503"}, Case{"", "0503"}, Case{"Omar", "0599"}}) {
    SCOPED_TRACE(c.name);
    // Each round sells X again, and the sale and note of the round before would be in the way.
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM orders"); });
    sell(Record::object(), c.name, c.phone);
    ASSERT_TRUE(cancel().cancelled());
    EXPECT_EQ(store::Customer::getAll().front().dump() + store::Customer::getAll().back().dump(), before);
  }
}

TEST_F(Cancellation, TheLedgerCustomerIsFoundAsTheSaleEngineFindsIt) {
  // The sale and its cancellation share one rule; these are its cases.
  struct Case {
    const char* storedName;
    Record storedPhone;
    const char* name;
    const char* phone;
    bool matches;
  };
  // Names and phones are compared without outer blanks, names also without regard to case. A null
  // phone equals an empty one, and the number 501 equals the text "501". An empty phone is no
  // wildcard: it does not match a customer who has one, nor the other way round.
  const Case cases[] = {
      {"Ali", "0501", "Ali", "0501", true},  {" ali ", "0501 ", "ALI", " 0501", true},
      {"Ali", "0501", "Ali", "0502", false}, {"Ali", "0501", "Alia", "0501", false},
      {"Ali", nullptr, "Ali", "", true},     {"Ali", 501, "Ali", "501", true},
      {"Ali", "", "Ali", "0501", false},     {"Ali", "0501", "Ali", "", false},
  };
  for (const Case& c : cases) {
    const Record stored = {{"name", c.storedName}, {"phone", c.storedPhone}};
    EXPECT_EQ(customers::isSaleCustomer(stored, c.name, c.phone), c.matches)
        << c.storedName << " / " << c.name << " " << c.phone;
  }
}

TEST_F(Cancellation, ACreditSaleOfTheSaleEngineIsUndoneWhole) {
  product("P1", 10);
  customer("Omar", "0502", 0, Record::array());
  // Unlike the sell helper, the sale writer deducts the stock and posts the debt, so here the
  // cancellation has real changes to reverse. Customer and phone stand both in the document and in
  // the plan and must agree, because the cancellation is given an id and has just the stored order
  // to go by.
  pos::SalePlan plan;
  plan.document = orderRecord({.id = "X", .paymentStatus = "Credit", .finalTotal = 80},
                              {{"customerName", "Omar"},
                               {"customerPhone", "0502"},
                               {"cart", {{"P1", line("P1", 2, {{"name", "Tea"}})}}}});
  plan.customerName = "Omar";
  plan.customerPhone = "0502";
  plan.timestampMicros = test_support::kOrderTime;
  pos::writeSale(plan);
  // Checked before cancelling: without the deduction to 8 and the debit of 80, the final values
  // would be no proof of a reversal.
  ASSERT_EQ(stockOf("P1"), 8);
  ASSERT_EQ(store::num(store::Customer::getAll().front(), "debit"), 80);

  ASSERT_TRUE(cancel().cancelled());
  EXPECT_EQ(stockOf("P1"), 10);
  const Record c = store::Customer::getAll().front();
  EXPECT_EQ(store::num(c, "debit"), 0);
  EXPECT_TRUE(c["transactions"].empty());
}

// Whatever the sale writer posts for a customer, the cancellation takes
// back: a customer named "Cash" keeps a ledger like any other, the walk-in
// customer none, on both sides.
TEST_F(Cancellation, ACreditSaleLeavesTheLedgerAsItWasBeforeTheSaleOnceCancelled) {
  struct Case {
    const char* name;
    bool posted;  // the sale leaves an entry on the ledger
  };
  for (const Case c : {Case{"Cash", true}, Case{" cash ", true}, Case{"Walk In Customer", false},
                       Case{"walk in customer ", false}}) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied, so X can be sold again and front() is this round's customer.
    store::Database::write([](SQLite::Database& db) {
      db.exec("DELETE FROM orders");
      // The table comes with the first customer stored.
      if (db.tableExists("customers")) db.exec("DELETE FROM customers");
    });
    // The customer already owes 20 from another bill. That entry has to survive, which a ledger
    // emptied by the cancellation would not show.
    customer(c.name, "0500", 20, Record::array({ledgerEntry("OLD-1", 20)}));
    const Record before = store::Customer::getAll().front();
    pos::SalePlan plan;
    plan.document = orderRecord({.id = "X", .paymentStatus = "Credit", .finalTotal = 45},
                                {{"customerName", c.name}, {"customerPhone", "0500"}, {"creditAmount", 45}});
    plan.customerName = c.name;
    plan.customerPhone = "0500";
    plan.timestampMicros = test_support::kOrderTime;
    pos::writeSale(plan);
    const Record sold = store::Customer::getAll().front();
    // A posted sale makes it 20 + 45 = 65 with a second entry. For the walk-in names the ledger
    // stays at 20, although such a customer is stored.
    EXPECT_EQ(store::num(sold, "debit"), c.posted ? 65 : 20);
    EXPECT_EQ(sold["transactions"].size(), c.posted ? 2u : 1u);

    ASSERT_TRUE(cancel().cancelled());
    // Amounts compare as numbers: the ledger writes 0 back as 0.0.
    const Record after = store::Customer::getAll().front();
    EXPECT_EQ(store::num(after, "debit"), store::num(before, "debit"));
    EXPECT_EQ(store::num(after, "credit"), store::num(before, "credit"));
    // The entries are compared as text, so the old one must come back with its order and number
    // format untouched.
    EXPECT_EQ(after["transactions"].dump(), before["transactions"].dump());
  }
}

// ---------------------------------------------------------------- all or nothing

TEST_F(Cancellation, ASecondCancelIsRefusedAndReversesNothingTwice) {
  product("P1", 10);
  customer("Omar", "0503", 100, Record::array({ledgerEntry("X", 60)}));
  sell({{"a", line("P1", 2)}}, "Omar", "0503");
  ASSERT_TRUE(cancel().cancelled());
  const std::string customerAfter = store::Customer::getAll().front().dump();

  // Capturing starts after the first cancellation, so the message looked for can come only from
  // the second.
  test_support::LogCapture log;
  const auto again = cancel();
  EXPECT_EQ(again.kind, CancellationOutcome::Kind::Refused);
  // The toast is the same for each kind of refusal tested here; the exact reason goes to the log.
  EXPECT_EQ(sales::cancellationMessage(again), kRefusedToast);
  EXPECT_TRUE(log.contains("SQLite Order Delete Error: This invoice has already been cancelled."));
  // One reversal makes 10 + 2 = 12; a second would have made 14.
  EXPECT_EQ(stockOf("P1"), 12);
  EXPECT_EQ(store::Invstock::count(), 1);
  EXPECT_EQ(store::Customer::getAll().front().dump(), customerAfter);

  const auto note = cancel("CN-X");
  EXPECT_EQ(note.kind, CancellationOutcome::Kind::Refused) << "a credit note is not cancelled";
  const auto gone = cancel("NO-SUCH-BILL");
  EXPECT_EQ(gone.kind, CancellationOutcome::Kind::Refused);
  EXPECT_EQ(sales::cancellationMessage(gone), kRefusedToast);
}

TEST_F(Cancellation, AFailedWriteLeavesTheSaleAsItWasAndARetryWorks) {
  product("P1", 10);
  customer("Omar", "0503", 60, Record::array({ledgerEntry("X", 60)}));
  // Two lines are needed for the journal case: the first row goes in and the second is refused, so
  // there is already a write to roll back.
  sell({{"a", line("P1", 2)}, {"b", line("P1", 1)}}, "Omar", "0503");
  const std::string sale = stored("orders", "X");
  const std::string p1 = stored("products", "P1");
  const std::string omar = store::Customer::getAll().front().dump();
  // Nothing has written to the journal yet, and SQLite cannot create a trigger on a table that
  // does not exist.
  store::Invstock::ensureTable();
  struct Case {
    const char* what;
    const char* refusal;  // SQL that makes a write fail
    const char* undo;
  };
  // Each trigger stops the cancellation at a different write, so work done before that point has
  // to be rolled back. Every case leaves the same data behind, which is why one set of values
  // taken before the loop serves them all.
  const Case cases[] = {
      {"the second journal row",
       "CREATE TRIGGER refuse BEFORE INSERT ON invstocks WHEN (SELECT COUNT(*) FROM invstocks) > 0 "
       "BEGIN SELECT RAISE(ABORT, 'journal refused'); END",
       "DROP TRIGGER refuse"},
      {"the ledger",
       "CREATE TRIGGER refuse BEFORE UPDATE ON customers BEGIN SELECT RAISE(ABORT, 'ledger refused'); END",
       "DROP TRIGGER refuse"},
      {"the product",
       "CREATE TRIGGER refuse BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'disk is full'); END",
       "DROP TRIGGER refuse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block closes this connection before the cancellation runs, so it cannot hold a
      // lock against it.
      test_support::SecondConnection other;
      ASSERT_EQ(other.tryExec(c.refusal), SQLITE_OK) << other.lastError();
    }
    test_support::LogCapture log;
    const auto out = cancel();
    // Failed, not Refused: the bill could be cancelled but a write went wrong, so the message
    // differs and a retry makes sense.
    EXPECT_EQ(out.kind, CancellationOutcome::Kind::Failed);
    EXPECT_FALSE(log.startingWith("SQLite Order Delete Error: ").isEmpty());
    const QString toast = sales::cancellationMessage(out);
    EXPECT_TRUE(toast.startsWith("Failed to delete order: Exception: ")) << toast.toStdString();
    EXPECT_EQ(stored("orders", "X"), sale) << "still a sale, unmarked";
    // The note must not stay behind either. With the sale unmarked and a CN-X stored, both would
    // count.
    EXPECT_TRUE(stored("orders", "CN-X").empty());
    EXPECT_EQ(stored("products", "P1"), p1);
    EXPECT_EQ(store::Invstock::count(), 0);
    EXPECT_EQ(store::Customer::getAll().front().dump(), omar);
    test_support::SecondConnection other;
    // The trigger has to go before the next round, which creates one under the same name.
    ASSERT_EQ(other.tryExec(c.undo), SQLITE_OK);
  }
  // With a known storage problem the user gets advice in place of the raw error text. The outcome
  // is built by hand, since a trigger's message does not make the disk really full.
  EXPECT_EQ(
      sales::cancellationMessage({.kind = CancellationOutcome::Kind::Failed,
                                  .error = "disk is full",
                                  .problem = store::StorageProblem::DiskFull}),
      "Failed to delete order: Exception: The disk is full: free some space, then try again. Nothing was "
      "saved.");

  // The failed attempts left nothing that blocks a later one: 10 + 2 + 1 = 13, two journal rows,
  // and a debit of 60 less 60.
  ASSERT_TRUE(cancel().cancelled()) << "the retry";
  EXPECT_EQ(stockOf("P1"), 13);
  EXPECT_EQ(store::Invstock::count(), 2);
  EXPECT_EQ(store::num(store::Customer::getAll().front(), "debit"), 0);
}

TEST_F(Cancellation, AFailedPreparationOrUnreadableDataChangesNothing) {
  product("P1", 10);
  // The variants are an object here, not the list that the ratio lookup expects.
  product("PV", 10, {{"variants", Record{{"Large", 24}}}});
  sell({{"a", line("P1", 2)}});
  // Makes the preparation of the e-invoicing data fail, and with it the whole cancellation. It is
  // cleared again below, so the second part fails for its own reason.
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(QStringLiteral("secure store locked"));
  EXPECT_EQ(cancel().kind, CancellationOutcome::Kind::Failed);
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(std::nullopt);
  EXPECT_TRUE(isSale("X"));

  // A line of a product whose variants are not a list: neither the line
  // nor any other is guessed at.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM orders"); });
  sell({{"a", line("P1", 2)}, {"b", line("PV", 1, {{"isVariant", true}, {"name", "Tea (Large)"}})}});
  EXPECT_EQ(cancel().kind, CancellationOutcome::Kind::Failed);
  EXPECT_TRUE(isSale("X"));
  // The P1 line is readable and comes first, yet its stock is not given back: one unreadable line
  // stops all of them.
  EXPECT_EQ(stockOf("P1"), 10);
  EXPECT_FALSE(store::Order::get("CN-X"));
}

// The body runs in a child process on the parent's data. It throws when the sale is not cancelled,
// so a refusal cannot pass for a completed run.
ORBAY_CRASH_SCENARIO(cancelSaleX) {
  if (!test_support::runTask(sales::cancelSale(QStringLiteral("X"))).cancelled())
    throw std::runtime_error("not cancelled");
}

TEST_F(Cancellation, AChildKilledInsideTheCancellationLeavesNoneOfItAndOneThatRunsOnLeavesAll) {
  product("P1", 10);
  customer("Omar", "0503", 60, Record::array({ledgerEntry("X", 60)}));
  sell({{"a", line("P1", 2)}}, "Omar", "0503");
  // Both rows are kept as text from before the first kill, and each round is compared with them.
  const std::string sale = stored("orders", "X");
  const std::string omar =
      stored("customers", store::text(store::Customer::getAll().front(), "id").toStdString());
  // The first point lies between the writes and the second just before the ledger, so in both
  // cases the process dies with work begun and not committed.
  for (const char* point : {sales::kCrashBetweenCancelWrites, sales::kCrashBeforeCancelLedger}) {
    SCOPED_TRACE(point);
    // This process lets go of the database before the child opens the same file.
    store::Database::closeForTesting();
    const auto run = test_support::runUntilCrashPoint("cancelSaleX", data().root(), point);
    ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
    // Closed again, so the checks below open the file afresh and see what a restarted program
    // would find after the kill.
    store::Database::closeForTesting();
    EXPECT_EQ(stored("orders", "X"), sale);
    EXPECT_FALSE(store::Order::get("CN-X"));
    EXPECT_EQ(stockOf("P1"), 10);
    EXPECT_EQ(store::Invstock::count(), 0);
    EXPECT_EQ(stored("customers", store::text(store::Customer::getAll().front(), "id").toStdString()), omar);
  }
  store::Database::closeForTesting();
  // No point has this name, so the child runs through. This shows that the scenario itself works
  // and that the empty results above come from the kill.
  const auto run = test_support::runUntilCrashPoint("cancelSaleX", data().root(), "no such point");
  ASSERT_FALSE(run.killedAtPoint);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  store::Database::closeForTesting();
  EXPECT_TRUE(isCreditNote("CN-X"));
  EXPECT_FALSE(isSale("X"));
  EXPECT_EQ(stockOf("P1"), 12);
  EXPECT_EQ(store::Invstock::count(), 1);
  EXPECT_EQ(store::num(store::Customer::getAll().front(), "debit"), 0);
}

// ---------------------------------------------------------------- the PIN

TEST(CancellationPin, TheTypedPinMustBeTheRecordsPin) {
  // The stored form is salted, so it cannot be compared with the typed digits directly; the check
  // has to go through the PIN rule.
  const Record salted = users::makeStoredPin("4821").toStdString();
  struct Case {
    const char* what;
    Record user;
    const char* typed;
    bool confirms;
  };
  // The pin field is used when it is there, and adminPin steps in when it is missing or null: with
  // 1111 and 9999 stored, typing 9999 fails. Blanks around either side are ignored, and a stored
  // number is compared by its digits. A blank or missing PIN confirms nothing, not even an empty
  // input, or such an account could cancel without a PIN.
  const Case cases[] = {
      {"the account's salted PIN", {{"pin", salted}}, "4821", true},
      {"typed with blanks", {{"pin", salted}}, " 4821 ", true},
      {"a wrong PIN", {{"pin", salted}}, "4822", false},
      {"nothing typed", {{"pin", salted}}, "", false},
      {"adminPin when there is no pin", {{"adminPin", "9999"}}, "9999", true},
      {"adminPin when pin is null", {{"pin", nullptr}, {"adminPin", "9999"}}, "9999", true},
      {"pin wins over adminPin", {{"pin", "1111"}, {"adminPin", "9999"}}, "9999", false},
      {"a stored number", {{"pin", 1234}}, "1234", true},
      {"a plain PIN stored with blanks", {{"pin", " 1234 "}}, "1234", true},
      {"no PIN at all", Record::object(), "", false},
      {"a blank PIN", {{"pin", "  "}}, "", false},
      {"a blank PIN and adminPin", {{"pin", ""}, {"adminPin", ""}}, "", false},
      {"a staff record",
       {{"role", "waiter"}, {"pin", users::makeStoredPin("2468").toStdString()}},
       "2468",
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(sales::pinConfirms(c.user, c.typed), c.confirms) << c.what;
}

// ---------------------------------------------------------------- the dialog

class CancellationDialog : public Cancellation {
 protected:
  // The base comes first because the sale needs its data folder and open period. P1 starts at 10
  // and X sells 2 of it, so a cancellation shows as 12.
  void SetUp() override {
    Cancellation::SetUp();
    // Moves the pointer away from the window, so that no button is drawn as hovered.
    QCursor::setPos(5000, 5000);
    nav_ = std::make_unique<ui::Navigator>();
    nav_->resize(900, 700);
    nav_->show();
    page_ = new QWidget;
    nav_->replaceAll(page_);
    product("P1", 10);
    sell({{"a", line("P1", 2)}});
  }
  // The order matters. A test that stopped early may have left its dialog open, so that is
  // rejected first, then the navigator and the toast go. Qt carries out deleteLater only when such
  // events are delivered, so they are sent before the data is torn down.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    nav_.reset();
    ui::Toast::dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Cancellation::TearDown();
  }
  // The task starts when called and waits at the dialog, so the caller keeps it, answers the
  // dialog and then runs it to the end. X is read from the store at the call, so a later start
  // passes on the row as it is by then.
  QCoro::Task<bool> start(Record account = test_support::accountRecord()) {
    return sales::cancelSaleWithPin(page_, std::move(account), *store::Order::get("X"),
                                    QStringLiteral("Close"));
  }
  // Finds a part by object name and type. The result is null when either does not fit, so callers
  // check it before relying on it.
  template <class W>
  static W* part(ui::DialogBox* box, const char* name) {
    return box->findChild<W*>(QString::fromLatin1(name));
  }
  // Types `pin` and taps Confirm.
  static void confirmWith(ui::DialogBox* box, const char* pin) {
    auto* field = part<ui::CustomTextFromField>(box, sales::kPinFieldName);
    ASSERT_TRUE(field);
    QTest::keyClicks(field->lineEdit(), pin);
    QTest::mouseClick(part<ui::PrimaryButton>(box, sales::kPinConfirmName), Qt::LeftButton);
  }
  // An empty string means that no toast is showing.
  static QString toast() { return ui::Toast::current() ? ui::Toast::current()->message() : QString(); }

  std::unique_ptr<ui::Navigator> nav_;
  // Not owned here. A test that deletes the page sets this back to null.
  QWidget* page_ = nullptr;
};

TEST_F(CancellationDialog, ShowsTheBillAHiddenPinFieldAndTheCallersCancelLabel) {
  auto asking = start();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->objectName(), sales::kPinDialogName);
  EXPECT_EQ(box->titleText()->shownText(), "Enter Login PIN");
  // Just the beginning is compared; the bill number has to be that of the order passed in.
  EXPECT_TRUE(box->contentText()->shownText().startsWith("Cancel Bill No: X\nA credit note will be created"));
  auto* field = part<ui::CustomTextFromField>(box, sales::kPinFieldName);
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->keyboardType(), ui::CustomTextFromField::KeyboardType::number);
  EXPECT_EQ(field->shownHint(), "Enter PIN");
  // The label comes from the caller, here from start().
  EXPECT_EQ(part<QPushButton>(box, sales::kPinCancelName)->text(), "Close");
  auto* confirm = part<ui::PrimaryButton>(box, sales::kPinConfirmName);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->label(), "Confirm");
  EXPECT_EQ(confirm->backgroundColor(), ui::ColorStyle::error);

  // Escape is no way out; only the buttons close it.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  part<QPushButton>(box, sales::kPinCancelName)->click();
  // Closing the dialog ends the task with false. That is a choice and no failure, so no toast
  // appears either.
  EXPECT_FALSE(runTask(std::move(asking)));
  EXPECT_TRUE(isSale("X"));
  EXPECT_TRUE(toast().isEmpty());

  // A new dialog starts with an empty field.
  auto again = start();
  box = test_support::waitForDialog();
  ASSERT_TRUE(box);
  EXPECT_TRUE(part<ui::CustomTextFromField>(box, sales::kPinFieldName)->text().isEmpty());
  part<QPushButton>(box, sales::kPinCancelName)->click();
  EXPECT_FALSE(runTask(std::move(again)));
}

TEST_F(CancellationDialog, ConfirmsWithTheRightPinAndStopsOnAnyOther) {
  struct Case {
    const char* what;
    Record account;
    const char* typed;
    bool cancelled;
    const char* toast;
  };
  // The cases share one sale and build on each other, so their order counts. The first two must
  // leave X uncancelled for the third, and the fourth needs the third to have gone through.
  const Case cases[] = {
      {"a wrong PIN", test_support::accountRecord(), "1111", false, "Incorrect PIN. Cancellation stopped."},
      {"a record without a PIN", Record{{"email", "owner@shop.test"}}, "", false,
       "Incorrect PIN. Cancellation stopped."},
      {"the right PIN", test_support::accountRecord(), "4821", true,
       "Credit note created, stock restored & ledger updated"},
      {"a second cancel", test_support::accountRecord(), "4821", false, kRefusedToast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the toast of the case before, which could otherwise be taken for this one's.
    ui::Toast::dismiss();
    auto asking = start(c.account);
    ui::DialogBox* box = test_support::waitForDialog();
    ASSERT_TRUE(box);
    confirmWith(box, c.typed);
    EXPECT_EQ(runTask(std::move(asking)), c.cancelled);
    EXPECT_EQ(toast(), c.toast);
    // Error styling has to go with the result: success is shown plainly, and a wrong PIN or a
    // refusal as an error.
    EXPECT_EQ(ui::Toast::current() && ui::Toast::current()->isError(), !c.cancelled);
    if (std::string(c.what) == "a wrong PIN") {
      EXPECT_TRUE(isSale("X"));
      EXPECT_EQ(stockOf("P1"), 10);
    }
    // Lets the closed dialog finish going away, so the next waitForDialog finds the new one.
    test_support::settle();
  }
  EXPECT_TRUE(isCreditNote("CN-X"));
  // 10 + 2 once: neither the stopped attempts nor the refused one touched the stock.
  EXPECT_EQ(stockOf("P1"), 12);
}

TEST_F(CancellationDialog, ARemoteRowIsNeverCancelledAndAClosedPageGetsNoToast) {
  Record remote = *store::Order::get("X");
  // The flag alone marks the row as remote; everything else is the same local sale that can be
  // cancelled below.
  remote["_frRemoteSnapshot"] = true;
  // The task ends by itself with false. If a dialog were opened here, nobody would answer it.
  EXPECT_FALSE(runTask(sales::cancelSaleWithPin(page_, test_support::accountRecord(), remote, "Close")));
  EXPECT_FALSE(test_support::visibleDialog());

  auto asking = start();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_TRUE(box);
  auto* field = part<ui::CustomTextFromField>(box, sales::kPinFieldName);
  QTest::keyClicks(field->lineEdit(), "4821");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);  // Enter confirms too
  delete page_;                                        // the page closes while the cancellation runs
  page_ = nullptr;
  EXPECT_TRUE(runTask(std::move(asking))) << "the work runs to its end";
  EXPECT_TRUE(isCreditNote("CN-X"));
  // The toast belongs to the page, so without the page the result is kept and nothing is
  // announced.
  EXPECT_TRUE(toast().isEmpty());
}

// The parameter is the language code, used both to set the language and to name the picture.
class CancellationPictures : public CancellationDialog, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    CancellationDialog::SetUp();
    // The language is set before the test opens the dialog, so the dialog is built with its texts
    // and direction.
    test_support::startSourceLanguage(GetParam());
  }
  // The widgets go first and the language is reset last, so the next test starts with the default
  // one.
  void TearDown() override {
    CancellationDialog::TearDown();
    test_support::resetLanguage();
  }
};

TEST_P(CancellationPictures, ThePinDialog) {
  const bool rtl = std::string(GetParam()) == "ar";
  auto asking = start();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_TRUE(box);
  auto* field = part<ui::CustomTextFromField>(box, sales::kPinFieldName);
  // Two digits are typed and never confirmed; they are there so the picture shows how the field
  // hides its input.
  QTest::keyClicks(field->lineEdit(), "48");
  test_support::settle();
  const auto shot = takeScreenshot(box, QStringLiteral("cancel_sale_pin_") + GetParam());
  ASSERT_TRUE(shot.saved());
  // Arabic has to mirror the layout as well as translate the texts.
  EXPECT_EQ(box->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  if (rtl) {
    EXPECT_TRUE(test_support::showsText(box, "أدخل رمز الدخول"));
    EXPECT_TRUE(test_support::showsText(box, "تأكيد"));
  }
  EXPECT_TRUE(test_support::sameColour(
      shot.dominantColour(part<ui::PrimaryButton>(box, sales::kPinConfirmName)), ui::ColorStyle::error));
  // The field sits inside the card, below the message.
  const QRect f = shot.rectOf(field);
  EXPECT_GT(f.top(), shot.rectOf(box->contentText()).bottom());
  // Closing by the cancel button lets the waiting task finish. The sale stays as it is.
  part<QPushButton>(box, sales::kPinCancelName)->click();
  EXPECT_FALSE(runTask(std::move(asking)));
}

INSTANTIATE_TEST_SUITE_P(Languages, CancellationPictures, ::testing::Values("en", "ar"));

}  // namespace
