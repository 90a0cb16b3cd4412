// The rules that protect issued invoices: the open work period, the ids that
// may not be overwritten, what a later save keeps, the e-invoicing state the
// queue owns, and cancellation into a credit note in one transaction (a
// child killed between its two writes leaves neither).

#include <tests/support/crash_point.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/zatca/zatca_submission_queue.h>

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using store::Record;
using test_support::orderRecord;
using test_support::runTask;
namespace f = store::order_fields;

// INV-LW, 32 upper-case hex digits, a dash and a counter. With fewer digits or lower-case ones the
// id would not be protected, and the case that uses it would be overwritten.
const QString kLocalNumber = QStringLiteral("INV-LW0123456789ABCDEF0123456789ABCDEF-001");

// Most tests seed a row, run one sales call and compare what is stored. storeRaw seeds through
// store::Order and so passes by the sales rules: it needs no open period and can store states that
// sales::Order::add would refuse to replace.
class SalesOrders : public test_support::DataTest {
 protected:
  // Both overrides are set through static calls and would outlast the test that set them, so they
  // are cleared here even for tests that set neither.
  void TearDown() override {
    zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(std::nullopt);
    zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(std::nullopt);
    DataTest::TearDown();
  }
  // Opens a work period and answers its id.
  QString openPeriod() {
    sales::WorkPeriod::start(QStringLiteral("Owner"));
    return store::text(*sales::WorkPeriod::active(), "id");
  }
  // Answers the raw text of the row, not a parsed record, so a rewrite that parses to an equal
  // document still shows. Reading through a second connection shows what was committed rather than
  // what the program's own connection holds.
  static std::string stored(const QString& id) {
    test_support::SecondConnection other;
    return other.dataOf("orders", id.toStdString());
  }
  // A row written as an older program or the plain family would.
  static void storeRaw(const Record& doc) { ASSERT_TRUE(store::Order::add(Record(doc))); }
};

// ---------------------------------------------------------------- add

TEST_F(SalesOrders, AddWithoutAnOpenPeriodGivesNoValueAndStoresNothing) {
  // The capture has to exist before the call whose message it is asked for.
  test_support::LogCapture log;
  Record invoice = orderRecord({.id = "INV-W1-1"});
  EXPECT_FALSE(sales::Order::add(invoice));
  EXPECT_TRUE(log.contains("SQLite Order Add Error: Start a work period before saving an invoice."));
  EXPECT_EQ(store::Order::count(), 0);
  // The same refusal through the other entry point: add logs the reason and gives no value,
  // addChecked hands the reason back.
  const auto checked = sales::Order::addChecked(invoice);
  EXPECT_TRUE(checked.failed);
  EXPECT_EQ(checked.error, sales::kNoOpenWorkPeriod);
}

TEST_F(SalesOrders, ANewInvoiceTakesTheOpenPeriodWhateverTheCallerGave) {
  const QString period = openPeriod();
  // No id is given and the period is not the open one, so add has to fill in the first and replace
  // the second, in the caller's record as well as in the row.
  Record invoice = orderRecord({}, {{"workPeriodId", "WP-1"}});
  const auto id = sales::Order::add(invoice);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), store::kRandomIdLength) << "drawn, as the store draws ids";
  EXPECT_EQ(store::text(invoice, "id"), *id) << "the caller sees its id";
  EXPECT_EQ(store::text(invoice, f::workPeriodId), period) << "and its period";
  EXPECT_EQ(store::text(*store::Order::get(*id), f::workPeriodId), period);
}

// A period is open, so the add gets past that check and fails in the insert itself. By then an id
// or a period may have been worked out, and none of it may show in the caller's record.
TEST_F(SalesOrders, AnAddTheDatabaseRefusesLeavesTheCallersDocumentAsItWasGiven) {
  openPeriod();
  // The trigger below can only be created on a table that exists.
  store::Order::ensureTable();
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TRIGGER refuse_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'no room'); END");
  });
  // The first record brings its own period, which must still be WP-caller afterwards; the second
  // brings none and must not gain one.
  for (const Record& given :
       {orderRecord({.id = "INV-W1-1"}, {{"workPeriodId", "WP-caller"}}), orderRecord({.id = "INV-W1-2"})}) {
    SCOPED_TRACE(given.dump());
    Record invoice = given;
    const auto out = sales::Order::addChecked(invoice);
    EXPECT_TRUE(out.failed);
    EXPECT_NE(out.error.indexOf("no room"), -1) << out.error.toStdString();
    EXPECT_EQ(invoice, given) << "no period of a row that was never stored";
  }
  EXPECT_EQ(store::Order::count(), 0);
}

TEST_F(SalesOrders, AStoredOrderThatMayNotBeOverwrittenStaysByteForByte) {
  openPeriod();
  struct Case {
    const char* what;
    Record stored;
  };
  // The reasons for protection are kept apart. X1 is no issued number, so only its cancellation
  // protects it; CN-Y is given no document type, so its id alone has to do it.
  const Case cases[] = {
      {"an issued store number", orderRecord({.id = "INV-W12-3"})},
      {"an issued number of the other till kind", orderRecord({.id = "INV-A7-41"})},
      {"an issued local number", orderRecord({.id = kLocalNumber})},
      {"a cancelled invoice", orderRecord({.id = "X1"}, {{"isDeleted", true}, {"creditNoteId", "CN-X1"}})},
      {"a credit note", orderRecord({.id = "CN-X"}, {{"documentType", "creditNote"}})},
      {"a credit note's id", orderRecord({.id = "CN-Y"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storeRaw(c.stored);
    const QString id = store::text(c.stored, "id");
    // Taken after storeRaw and before the add, so the last comparison covers only what the add
    // did.
    const std::string before = stored(id);
    test_support::LogCapture log;
    Record replacement = orderRecord({.id = id, .finalTotal = 999});
    EXPECT_FALSE(sales::Order::add(replacement));
    EXPECT_TRUE(log.contains(
        "SQLite Order Add Error: Invoice reference already exists. No invoice was overwritten."));
    EXPECT_EQ(stored(id), before);
  }
}

// The counterpart of the test above: these ids come close to an issued number but miss its form,
// by a lower-case w, a second counter, lower-case hex digits or 16 digits instead of 32. TAB-4 has
// another form altogether.
TEST_F(SalesOrders, AnUnprotectedStoredOrderIsReplacedAndKeepsItsPeriod) {
  const QString period = openPeriod();
  for (const char* id : {"INV-w12-3", "INV-W12-3-1", "INV-LW0123456789abcdef0123456789abcdef-1",
                         "INV-LW0123456789ABCDEF-1", "TAB-4"}) {
    SCOPED_TRACE(id);
    // The row belongs to WP-earlier while another period is open, which tells keeping the stored
    // period apart from stamping the open one as for a new invoice.
    storeRaw(orderRecord({.id = id, .finalTotal = 10}, {{"workPeriodId", "WP-earlier"}}));
    Record replacement = orderRecord({.id = id, .finalTotal = 20});
    ASSERT_TRUE(sales::Order::add(replacement));
    const Record now = *store::Order::get(id);
    EXPECT_EQ(store::num(now, f::finalTotal), 20);
    EXPECT_EQ(store::text(now, f::workPeriodId), "WP-earlier") << "the period never changes";
    // The caller's record gave no period and receives the stored one, so it agrees with the row.
    EXPECT_EQ(store::text(replacement, f::workPeriodId), "WP-earlier");
  }
  // Shows that openPeriod answered a real id, so WP-earlier was kept against an actual open
  // period.
  EXPECT_FALSE(period.isEmpty());
}

// The whole id has to match. INV-A1-001 passes, so leading zeros in the counter are allowed, while
// xINV-W12-3 fails at the front and INV-W12-3-1 at the end. INV-W-3 lacks the till digits and
// INV-W12- the counter. Of the last three local forms, one has lower-case digits, one has 31
// digits instead of 32, and one starts with G, which is no hex digit.
TEST_F(SalesOrders, ProtectedIdsAreTheIssuedNumbersOfBothNumberings) {
  struct Case {
    const char* id;
    bool issued;
  };
  for (const Case& c : {Case{"INV-W12-3", true},
                        {"INV-A1-001", true},
                        {"INV-LW0123456789ABCDEF0123456789ABCDEF-001", true},
                        {"INV-w12-3", false},
                        {"INV-W12-3-1", false},
                        {"INV-W-3", false},
                        {"INV-W12-", false},
                        {"xINV-W12-3", false},
                        {"INV-LW0123456789abcdef0123456789abcdef-001", false},
                        {"INV-LW0123456789ABCDEF0123456789ABCDE-001", false},
                        {"INV-LWG123456789ABCDEF0123456789ABCDEF-1", false}})
    EXPECT_EQ(sales::Order::isProtectedInvoiceId(c.id), c.issued) << c.id;
}

TEST_F(SalesOrders, ASecondOpenPeriodWrittenByHandFailsOnTheIndex) {
  openPeriod();
  // Writing through another connection passes by sales::WorkPeriod, so the refusal comes from the
  // database. The insert leaves ended_at unset, hence null, which is what makes WP-2 an open
  // period.
  test_support::SecondConnection other;
  EXPECT_NE(
      other.tryExec("INSERT INTO work_periods (id, started_at, account_name) VALUES ('WP-2', 2, 'Intruder')"),
      SQLITE_OK);
  EXPECT_NE(other.lastError().find("one_active_work_period"), std::string::npos) << other.lastError();
  EXPECT_EQ(other.intOf("SELECT COUNT(*) FROM work_periods WHERE ended_at IS NULL"), 1);
}

// ---------------------------------------------------------------- update

TEST_F(SalesOrders, ALaterSaveKeepsThePeriodAndTheCancellation) {
  // The stored invoice is cancelled. The older copy below contradicts its period and isDeleted and
  // leaves out creditNoteId and deletedAt, so both a changed key and a missing one must come out
  // as stored.
  storeRaw(orderRecord({.id = "X"}, {{"workPeriodId", "WP-1"},
                                     {"isDeleted", true},
                                     {"creditNoteId", "CN-X"},
                                     {"deletedAt", 1735732900000000}}));
  Record older = orderRecord({.id = "X", .finalTotal = 50}, {{"workPeriodId", "WP-9"}, {"isDeleted", false}});
  ASSERT_TRUE(sales::Order::update(older));
  const Record now = *store::Order::get("X");
  EXPECT_EQ(store::num(now, f::finalTotal), 50) << "the save itself is kept";
  EXPECT_EQ(store::text(now, f::workPeriodId), "WP-1");
  EXPECT_TRUE(store::isTrue(now, f::isDeleted));
  EXPECT_EQ(store::text(now, f::creditNoteId), "CN-X");
  EXPECT_EQ(now[f::deletedAt], 1735732900000000);
}

// The same save is tried twice with no period open: refused when it asks for one, accepted when
// requireWorkPeriod is left at its default.
TEST_F(SalesOrders, ASaveThatNeedsAPeriodIsRefusedWithoutOne) {
  storeRaw(orderRecord({.id = "INV-W1-1"}));
  const std::string before = stored("INV-W1-1");
  test_support::LogCapture log;
  EXPECT_FALSE(
      sales::Order::update(orderRecord({.id = "INV-W1-1", .finalTotal = 7}), /*requireWorkPeriod=*/true));
  EXPECT_TRUE(log.contains("SQLite Order Update Error: Start a work period before saving an invoice."));
  EXPECT_EQ(stored("INV-W1-1"), before);
  EXPECT_TRUE(sales::Order::update(orderRecord({.id = "INV-W1-1", .finalTotal = 7})));
  // An update does not insert: an id without a row gives false.
  EXPECT_FALSE(sales::Order::update(orderRecord({.id = "NOT-STORED"})));
}

TEST_F(SalesOrders, TheEInvoicingStateOfAStoredOrderIsTheQueues) {
  storeRaw(orderRecord({.id = "INV-W1-1"}, {{"zatcaQueueStatus", "reported"}, {"zatcaUuid", "u-1"}}));
  // An older copy: the state it had when it was read, and a stale error.
  Record older = orderRecord({.id = "INV-W1-1", .finalTotal = 80},
                             {{"zatcaQueueStatus", "pending"}, {"zatcaError", "old"}});
  ASSERT_TRUE(sales::Order::update(older));
  // Each key the older copy got wrong goes back to the stored state: the changed status is
  // reported again, the uuid it lacked is kept, and the error that only it carried is not added.
  const Record now = *store::Order::get("INV-W1-1");
  EXPECT_EQ(store::num(now, f::finalTotal), 80);
  EXPECT_EQ(store::text(now, "zatcaQueueStatus"), "reported");
  EXPECT_EQ(store::text(now, "zatcaUuid"), "u-1");
  EXPECT_FALSE(now.contains("zatcaError"));
}

TEST_F(SalesOrders, TheSaveThatSettlesABillCarriesWhatThePreparationSet) {
  // Unlike the reported invoice above, this row is an unpaid bill stored with no e-invoicing keys
  // given. The save that settles it brings the first ones, and dropping them as stale would lose
  // what was prepared for the queue.
  storeRaw(orderRecord({.id = "TAB-1", .paymentStatus = "Unpaid"}));
  Record settled = orderRecord({.id = "TAB-1"}, {{"zatcaPhase", 2}, {"zatcaQueueStatus", "pending"}});
  ASSERT_TRUE(sales::Order::update(settled));
  const Record now = *store::Order::get("TAB-1");
  EXPECT_EQ(now["zatcaPhase"], 2);
  EXPECT_EQ(store::text(now, "zatcaQueueStatus"), "pending");
}

TEST_F(SalesOrders, AStoredCreditNoteStaysACreditNote) {
  storeRaw(orderRecord(
      {.id = "CN-X"},
      {{"documentType", "creditNote"}, {"originalInvoiceId", "X"}, {"originalInvoiceTimestamp", 17}}));
  // The older copy calls itself an invoice and lacks both links to the original. Type and links
  // stay as stored, while the total is taken from the save.
  Record older = orderRecord({.id = "CN-X", .finalTotal = 5}, {{"documentType", "invoice"}});
  ASSERT_TRUE(sales::Order::update(older));
  const Record now = *store::Order::get("CN-X");
  EXPECT_EQ(store::text(now, f::documentType), "creditNote");
  EXPECT_EQ(store::text(now, f::originalInvoiceId), "X");
  EXPECT_EQ(now[f::originalInvoiceTimestamp], 17);
  EXPECT_EQ(store::num(now, f::finalTotal), 5);
}

TEST_F(SalesOrders, SavingTheEInvoiceStateChangesOnlyThoseKeys) {
  storeRaw(orderRecord({.id = "INV-W1-1"}, {{"zatcaError", "timeout"}, {"zatcaQueueStatus", "failed"}}));
  Record before = *store::Order::get("INV-W1-1");
  // A null in the patch removes the key instead of storing a null, so zatcaError must be gone from
  // the result. The call answers the document as it now stands in the table.
  const auto now = store::Order::saveEInvoiceState(
      "INV-W1-1", Record{{"zatcaQueueStatus", "reported"}, {"zatcaError", nullptr}, {"zatcaHash", "h"}});
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, *store::Order::get("INV-W1-1"));
  Record expected = before;
  expected["zatcaQueueStatus"] = "reported";
  expected.erase("zatcaError");
  expected["zatcaHash"] = "h";
  EXPECT_EQ(*now, expected);

  const std::string kept = stored("INV-W1-1");
  test_support::LogCapture log;
  // One key outside e-invoicing refuses the whole patch: zatcaHash would be allowed by itself, yet
  // it is not written either.
  EXPECT_FALSE(store::Order::saveEInvoiceState("INV-W1-1", Record{{"zatcaHash", "x"}, {"finalTotal", 1}}));
  EXPECT_TRUE(log.contains("SQLite Order SaveEInvoiceState Error: not an e-invoicing key: finalTotal"));
  EXPECT_EQ(stored("INV-W1-1"), kept);
  EXPECT_FALSE(store::Order::saveEInvoiceState("NOT-STORED", Record{{"zatcaHash", "x"}}));
  EXPECT_EQ(store::Order::count(), 1) << "no row is made";
}

// ---------------------------------------------------------------- getAll

TEST_F(SalesOrders, ListingsOfInvoicesCreditNotesAndEverything) {
  storeRaw(orderRecord({.id = "A"}));
  storeRaw(orderRecord({.id = "B"}, {{"isDeleted", true}}));
  storeRaw(orderRecord({.id = "CN-B"}, {{"documentType", "creditNote"}}));
  // C has a document type that is not creditNote, and an isDeleted that is the text "true", not a
  // boolean. Neither keeps it out of the plain listing, whereas B, with a real true, is left out.
  storeRaw(orderRecord({.id = "C"}, {{"documentType", "quote"}, {"isDeleted", "true"}}));
  auto ids = [](const store::RecordList& list) {
    QStringList out;
    for (const Record& r : list) out << store::text(r, "id");
    return out.join(',');
  };
  EXPECT_EQ(ids(sales::Order::getAll()), "A,C");
  EXPECT_EQ(ids(sales::Order::getAll({.creditNotes = true})), "CN-B");
  // With fiscal set, cancelled invoices and credit notes are included, and creditNotes no longer
  // narrows the list, as the next line shows. CN-B comes before C, so the rows are not sorted by
  // id.
  EXPECT_EQ(ids(sales::Order::getAll({.fiscal = true})), "A,B,CN-B,C");
  EXPECT_EQ(ids(sales::Order::getAll({.creditNotes = true, .fiscal = true})), "A,B,CN-B,C");
}

// The text [1] is valid JSON but an array, not an object. The good row A is not returned either,
// so a caller cannot mistake a partial list for a complete one.
TEST_F(SalesOrders, AListingFailsAsAWholeOnARowThatIsNoDocument) {
  storeRaw(orderRecord({.id = "A"}));
  store::Database::write(
      [](SQLite::Database& db) { db.exec("INSERT INTO orders (id, data) VALUES ('bad', '[1]')"); });
  test_support::LogCapture log;
  const auto all = sales::Order::getAllChecked();
  EXPECT_TRUE(all.failed);
  EXPECT_TRUE(all.value.empty());
  EXPECT_FALSE(log.startingWith("SQLite Order GetAll Error: ").isEmpty());
}

// ---------------------------------------------------------------- cancellation

TEST_F(SalesOrders, CancellingWritesTheCreditNoteAndMarksTheInvoice) {
  openPeriod();
  // The invoice carries an e-invoicing status so that the checks below can tell the two rows
  // apart: the invoice keeps it, the note must not inherit it.
  Record invoice = orderRecord(
      {.id = "INV-W1-5"}, {{"zatcaQueueStatus", "reported"}, {"items", Record::array({Record{{"qty", 2}}})}});
  ASSERT_TRUE(sales::Order::add(invoice));
  const Record before = *store::Order::get("INV-W1-5");
  ASSERT_TRUE(runTask(sales::Order::remove("INV-W1-5")));

  const Record note = *store::Order::get("CN-INV-W1-5");
  EXPECT_EQ(store::text(note, f::documentType), "creditNote");
  EXPECT_EQ(store::text(note, f::originalInvoiceId), "INV-W1-5");
  EXPECT_EQ(note[f::originalInvoiceTimestamp], before[f::timestamp]);
  EXPECT_EQ(store::text(note, f::creditNoteReason), "Cancellation of invoice");
  EXPECT_EQ(note[f::workPeriodId], before[f::workPeriodId]) << "the note carries its invoice's period";
  EXPECT_EQ(note["items"], before["items"]);
  // No phase two is set in this test, so the note may carry no e-invoicing key at all.
  for (auto it = note.begin(); it != note.end(); ++it)
    EXPECT_FALSE(store::isEInvoiceKey(it.key())) << it.key();

  const Record marked = *store::Order::get("INV-W1-5");
  EXPECT_TRUE(store::isTrue(marked, f::isDeleted));
  EXPECT_EQ(store::text(marked, f::creditNoteId), "CN-INV-W1-5");
  // Both writes use one time: the moment the invoice was cancelled is the note's own timestamp.
  EXPECT_EQ(marked[f::deletedAt], note[f::timestamp]);
  EXPECT_EQ(store::text(marked, "zatcaQueueStatus"), "reported") << "the invoice's own state stays";

  test_support::LogCapture log;
  EXPECT_FALSE(runTask(sales::Order::remove("INV-W1-5"))) << "a second cancel";
  EXPECT_TRUE(log.contains("SQLite Order Delete Error: This invoice has already been cancelled."));
  EXPECT_FALSE(runTask(sales::Order::remove("CN-INV-W1-5"))) << "a credit note";
  // Still the invoice and its note: neither refused attempt added a row.
  EXPECT_EQ(store::Order::count(), 2);
}

// The sale writer writes the orders' key columns with each document: a sale,
// its later save and its cancellation are found by their keys, and no key
// column says other than its document.
TEST_F(SalesOrders, EveryWriteOfTheRulesWritesTheKeysWithTheDocument) {
  // Saves one invoice by all three paths, add, update and remove, and then looks at the key
  // columns of the rows they leave.
  const QString period = openPeriod();
  // The spaces and the capital are deliberate: the lookup for "sara" at the end finds the rows
  // only if the key is trimmed and lower-cased.
  Record invoice = orderRecord({.id = "INV-W1-7"}, {{"timestamp", 1735732800000000}, {"waiter", " Sara "}});
  ASSERT_TRUE(sales::Order::add(invoice));
  Record later = *store::Order::get("INV-W1-7");
  later["paymentStatus"] = "Credit";
  ASSERT_TRUE(sales::Order::update(later));
  ASSERT_TRUE(runTask(sales::Order::remove("INV-W1-7")));
  const auto keys = store::Database::read([](SQLite::Database& db) {
    std::vector<std::string> stale;
    // Each row this query returns has a key column that disagrees with its document, so the list
    // must be empty.
    SQLite::Statement q(db, store::Order::writeText().staleKeys);
    while (q.executeStep()) stale.push_back(q.getColumn(0).getString());
    // Written by the rules' own statements, not computed by the table's
    // triggers: each row's stamp has been set.
    return std::make_pair(stale,
                          db.execAndGet("SELECT count(*) FROM orders WHERE keys_stamp IS NULL").getInt());
  });
  EXPECT_EQ(keys.first, std::vector<std::string>{});
  EXPECT_EQ(keys.second, 0);
  // Two rows, because the credit note carries the period of its invoice.
  EXPECT_EQ(store::Order::findBy(f::workPeriodId, period.toStdString()).size(), 2u);
  EXPECT_EQ(store::Order::findBy(f::paymentStatus, "Credit").size(), 2u) << "the note is the invoice's copy";
  EXPECT_EQ(store::Order::findBy("waiter", "sara").size(), 2u);
}

TEST_F(SalesOrders, AnUnknownIdCancelsNothingAndSaysNothing) {
  // A cancelled invoice or a failed preparation is logged as a delete error; an id with no row
  // gives only false, without any order message.
  test_support::LogCapture log;
  EXPECT_FALSE(runTask(sales::Order::remove("NOPE")));
  EXPECT_TRUE(log.startingWith("SQLite Order").isEmpty());
}

TEST_F(SalesOrders, WithPhaseTwoOnTheCreditNoteCarriesTheQueuesFourKeys) {
  openPeriod();
  Record invoice = orderRecord({.id = "INV-W1-6"});
  ASSERT_TRUE(sales::Order::add(invoice));
  // Set after the invoice was added, so the four keys on the note come from the cancellation and
  // not from the sale.
  zatca::ZatcaSubmissionQueue::setPhaseTwoForTesting(QStringLiteral("simulation"));
  ASSERT_TRUE(runTask(sales::Order::remove("INV-W1-6")));
  const Record note = *store::Order::get("CN-INV-W1-6");
  EXPECT_EQ(note["zatcaPhase"], 2);
  EXPECT_EQ(store::text(note, "zatcaEnvironment"), "simulation");
  EXPECT_EQ(store::text(note, "zatcaQueueStatus"), "pending");
  EXPECT_TRUE(store::text(note, "zatcaQueuedAt").endsWith('Z')) << "UTC";
  EXPECT_FALSE(note.contains("zatcaError"));
}

TEST_F(SalesOrders, ACancellationThatCannotCompleteWritesNothing) {
  openPeriod();
  Record x = orderRecord({.id = "X"});
  Record y = orderRecord({.id = "Y"});
  ASSERT_TRUE(sales::Order::add(x));
  ASSERT_TRUE(sales::Order::add(y));
  // Takes the id that Y's credit note would get, so that cancellation fails on the note.
  storeRaw(orderRecord({.id = "CN-Y"}, {{"documentType", "creditNote"}}));

  // X fails for another reason: the preparation of the note for the queue is made to fail, and its
  // message ends up in the log.
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(QStringLiteral("secure store locked"));
  const std::string xBefore = stored("X");
  test_support::LogCapture log;
  EXPECT_FALSE(runTask(sales::Order::remove("X")));
  EXPECT_TRUE(log.contains("SQLite Order Delete Error: secure store locked"));
  EXPECT_EQ(stored("X"), xBefore);
  EXPECT_FALSE(store::Order::get("CN-X"));
  // Cleared so that Y can fail only on the row already stored under CN-Y.
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(std::nullopt);

  const std::string yBefore = stored("Y");
  EXPECT_FALSE(runTask(sales::Order::remove("Y"))) << "a row under the note's id already exists";
  EXPECT_EQ(stored("Y"), yBefore);
}

TEST_F(SalesOrders, BuildingACreditNoteLeavesTheInvoiceAsItWas) {
  const Record invoice =
      orderRecord({.id = "I"}, {{"zatcaPhase", 2}, {"cart", Record{{"a", Record{{"qty", 1}}}}}});
  const Record copy = invoice;
  Record note = sales::Order::buildCreditNote(invoice);
  // Changes a value three levels down, which would reach the invoice if note and invoice shared
  // any nested part.
  note["cart"]["a"]["qty"] = 5;
  EXPECT_EQ(invoice, copy);
  // Building refuses an invoice already cancelled and a credit note, so no note can be made of a
  // note.
  EXPECT_THROW(sales::Order::buildCreditNote(orderRecord({}, {{"isDeleted", true}})), std::runtime_error);
  EXPECT_THROW(sales::Order::buildCreditNote(orderRecord({}, {{"documentType", "creditNote"}})),
               std::runtime_error);
  // Building needs only a record, but creating looks for the stored invoice, and GONE has no row.
  EXPECT_THROW(
      sales::Order::createCreditNote("GONE", sales::Order::buildCreditNote(orderRecord({.id = "GONE"}))),
      std::runtime_error);
}

// Run in a child process under this name, against the data root the test passes. Throwing on a
// false answer keeps a refused cancellation from looking like a finished one.
ORBAY_CRASH_SCENARIO(cancelInvoiceX) {
  if (!test_support::runTask(sales::Order::remove(QStringLiteral("X"))))
    throw std::runtime_error("not cancelled");
}

TEST_F(SalesOrders, AChildKilledBetweenTheTwoWritesOfACancellationLeavesNeither) {
  openPeriod();
  Record x = orderRecord({.id = "X"});
  // X must be stored before the child starts, since the child cancels it in this same data root.
  ASSERT_TRUE(sales::Order::add(x));
  const std::string before = stored("X");

  const auto run =
      test_support::runUntilCrashPoint("cancelInvoiceX", data().root(), sales::kCrashBetweenCancelWrites);
  // Without this check, a child that failed early would leave the same untouched rows and the test
  // would pass without a kill.
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();

  // As the next start finds the file.
  store::Database::closeForTesting();
  // The child died inside its transaction, so SQLite drops the uncommitted write when the file is
  // next read.
  EXPECT_EQ(stored("X"), before) << "the invoice is not marked";
  EXPECT_FALSE(store::Order::get("CN-X")) << "and no credit note exists";
  // Nothing is left half done: the cancellation runs again in full.
  ASSERT_TRUE(runTask(sales::Order::remove("X")));
  // Had the first attempt left CN-X behind, the second would have been refused, as Y's is above.
  EXPECT_TRUE(store::Order::get("CN-X"));
  EXPECT_TRUE(store::isTrue(*store::Order::get("X"), f::isDeleted));
}

// The control for the test above: the same scenario with a point that matches nothing finishes by
// itself. It shows that the missing rows there are due to the kill and not to a child that never
// cancels.
TEST_F(SalesOrders, AChildThatRunsPastThePointLeavesBoth) {
  openPeriod();
  Record x = orderRecord({.id = "X"});
  ASSERT_TRUE(sales::Order::add(x));
  const auto run = test_support::runUntilCrashPoint("cancelInvoiceX", data().root(), "a point never reached");
  ASSERT_FALSE(run.killedAtPoint);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  // Closes this process's connection, so the checks read the file afresh after the child has
  // written to it.
  store::Database::closeForTesting();
  EXPECT_TRUE(store::Order::get("CN-X"));
  EXPECT_TRUE(store::isTrue(*store::Order::get("X"), f::isDeleted));
}

}  // namespace
