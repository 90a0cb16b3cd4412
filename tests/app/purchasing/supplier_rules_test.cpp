// The supplier rules against a real store: the record the add sheet
// stores, the period and its totals, the reference split, the payment
// number over every supplier, the payment and the deletion that change the
// record as stored, and the edit that carries the name into the supplier's
// purchases in one transaction.

#include <app/purchasing/supplier_record.h>
#include <app/purchasing/supplier_writes.h>
#include <app/store/database.h>
#include <app/store/ledger_numbers.h>
#include <app/store/party_models.h>
#include <tests/app/purchasing/supplier_ledger_fixture.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using SupplierWriteOutcome = purchasing::WriteOutcome;
using store::Record;
using supplier_test::acmeLedger;
using supplier_test::ledgerEntry;
using supplier_test::march;

// Gives each test a supplier and a purchase table with the payment numbering in place. supplier
// and purchase write through the models, rawSupplier goes round them with plain SQL, and largestOf
// looks at what the triggers made of either.
class SupplierRules : public test_support::DataTest {
 public:
  void SetUp() override {
    DataTest::SetUp();
    // The suppliers table must exist before the numbering is asked for: on a file without it,
    // ensureLedgerNumbers creates nothing.
    store::Supplier::ensureTable();
    store::Purchase::ensureTable();
    // The numbering comes with the table, as the supplier rules make it.
    store::Database::write(
        [](SQLite::Database& db) { store::detail::ensureLedgerNumbers(db, store::kSupplierPayments); });
  }
  // The totals are given apart from the entries and are not summed from them, so a test can store
  // a debit that disagrees with its ledger. A failed ASSERT here leaves this helper, and the test
  // itself goes on.
  void supplier(const char* id, const char* name, const Record& entries, double debit = 0,
                double credit = 0) {
    Record s = {
        {"id", id},        {"name", name},   {"phone", "0501"},  {"address", "Road 1"},    {"state", "Goa"},
        {"gstNo", "27AB"}, {"debit", debit}, {"credit", credit}, {"transactions", entries}};
    ASSERT_TRUE(store::Supplier::add(s));
  }
  void purchase(const char* id, const char* supplierId) {
    Record p = {{"id", id},
                {"supplierName", "Old"},
                {"supplierPhone", "1"},
                {"supplierTaxNo", "X"},
                {"finalTotal", 100.0},
                {"narration", "keep"}};
    // A null id leaves the key out altogether, which makes a purchase that belongs to no supplier.
    if (supplierId) p["supplierId"] = supplierId;
    ASSERT_TRUE(store::Purchase::add(p));
  }
  // The result is dereferenced without a check, so the id must already be stored.
  Record stored(const char* id) { return *store::Supplier::get(id); }
  // Writes a row the family would never write: any data text at all.
  void rawSupplier(const std::string& id, const std::string& data) {
    store::Database::write([&](SQLite::Database& db) {
      // OR REPLACE lets a test overwrite a row that was written through the model under the same
      // id.
      SQLite::Statement q(db, "INSERT OR REPLACE INTO suppliers (id, data) VALUES (?, ?)");
      q.bind(1, id);
      q.bind(2, data);
      q.exec();
    });
  }
  std::optional<std::int64_t> largestOf(const std::string& id) {
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT largest FROM supplier_payment_numbers WHERE id = ?");
      q.bind(1, id);
      // Nothing comes back when the supplier has no row in the numbers table. A NULL in the column
      // would be read as 0, so the two cases stay apart.
      return q.executeStep() ? q.getColumn(0).getInt64() : std::optional<std::int64_t>();
    });
  }
  Record purchaseOf(const char* id) { return *store::Purchase::get(id); }
};

// ---------------------------------------------------------------- the record

TEST(SupplierRecord, TheAddSheetStoresTheFiveTrimmedKeysAndZeroTotalsWithoutALedger) {
  const Record r = purchasing::newSupplierRecord({" Acme ", " 0501 ", " Road ", " Goa ", "  "});
  // Comparing the text also fixes the order of the keys and the totals as 0.0, not 0. The blank
  // tax number is kept as an empty string and its key is not dropped.
  EXPECT_EQ(
      r.dump(),
      R"({"name":"Acme","phone":"0501","address":"Road","state":"Goa","gstNo":"","debit":0.0,"credit":0.0})");
  EXPECT_FALSE(r.contains("transactions"));
  EXPECT_TRUE(r["debit"].is_number_float());
}

TEST(SupplierRecord, TheCardShowsDebitMinusCreditAndTheSearchLooksAtNamePhoneAndState) {
  const Record s = {
      {"name", "Acme"}, {"phone", "0501 77"}, {"state", "Maharashtra"}, {"debit", 0}, {"credit", "1500"}};
  // The credit is stored as text and still counts as a number: 0 - 1500 = -1500. A negative
  // balance means that purchases exceed payments, the opposite sign to closing() of a period.
  EXPECT_EQ(purchasing::cardBalance(s), -1500);
  // The query is trimmed and compared without regard to case, and an empty one matches.
  for (const char* q : {"MAH", " mah ", "acm", "77", ""}) EXPECT_TRUE(purchasing::matchesSearch(s, q)) << q;
  for (const char* q : {"Road", "goa"}) EXPECT_FALSE(purchasing::matchesSearch(s, q)) << q;
}

TEST(SupplierRecord, AReferenceSplitsIntoReferenceAndMode) {
  struct Case {
    const char* ref;
    const char* reference;
    const char* mode;
  };
  // The number may stand on either side of the bar. With no number, as in "Cash |", the whole text
  // stays the reference while the mode is still taken from it. A third part is dropped.
  const Case cases[] = {{"PAY-2 | By Cash", "PAY-2", "By Cash"},
                        {"Cash | PUR-9", "PUR-9", "Cash"},
                        {"PUR-001-2024-25 | Cash", "PUR-001-2024-25", "Cash"},
                        {"Cash |", "Cash |", "Cash"},
                        {"PUR-7", "PUR-7", ""},
                        {"UPI | PUR-1 | x", "PUR-1", "UPI"}};
  for (const Case& c : cases) {
    const purchasing::LedgerRef r = purchasing::splitLedgerRef(QString::fromUtf8(c.ref));
    EXPECT_EQ(r.reference, c.reference) << c.ref;
    EXPECT_EQ(r.mode, c.mode) << c.ref;
  }
}

TEST(SupplierRecord, ThePeriodTakesItsLastDaysLastMomentAndNotTheNextDay) {
  const Record s = {{"transactions", acmeLedger()}};
  const auto sorted = purchasing::sortedLines(s);
  // The payment at 23:59:59.999 on the 3rd is inside and the purchase at midnight of the 4th is
  // outside, so closing is 1000 - (400 + 250) = 350.
  const purchasing::SupplierView range =
      purchasing::viewOf(sorted, purchasing::LedgerPeriod::days(QDate(2025, 3, 1), QDate(2025, 3, 3)));
  EXPECT_EQ(range.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(range.purchases, 1000);
  EXPECT_DOUBLE_EQ(range.payments, 650);
  EXPECT_DOUBLE_EQ(range.closing(), 350);
  // A default period sets no limits, so the 300 of the 4th joins in: 1300 - 650 = 650.
  const purchasing::SupplierView all = purchasing::viewOf(sorted, {});
  EXPECT_DOUBLE_EQ(all.purchases, 1300);
  EXPECT_DOUBLE_EQ(all.payments, 650);
  EXPECT_DOUBLE_EQ(all.closing(), 650);
}

TEST(SupplierRecord, AnEntryWithoutDateOrVoucherSortsFirstAsAPurchaseInNoPeriod) {
  const Record s = {
      {"transactions", Record::array({ledgerEntry(march(2, 9, 0, 0), 5, 0, "Payment", "PAY-1 | By UPI"),
                                      Record{{"credit", "70"}}})}};
  const auto sorted = purchasing::sortedLines(s);
  ASSERT_EQ(sorted.size(), 2u);
  // The entry without a date was stored second, so its first place comes from the sorting.
  EXPECT_FALSE(sorted[0].dated);
  EXPECT_EQ(sorted[0].voucher, "Purchase");
  EXPECT_EQ(sorted[0].ref, "-");
  EXPECT_DOUBLE_EQ(sorted[0].credit, 70);
  // Even a period of a hundred years leaves the undated line out, and the one line left is the
  // payment of 2 March.
  EXPECT_EQ(purchasing::viewOf(sorted, purchasing::LedgerPeriod::days(QDate(2000, 1, 1), QDate(2099, 1, 1)))
                .lines.size(),
            1u);
}

TEST(SupplierRecord, OnlyATaxNumberOfTheGstinShapeIsLookedUp) {
  // The answer is the trimmed text in capitals, ready to be looked up. The refused ones include
  // one of 14 characters, one of 16, and one of 15 with a hyphen where a digit belongs.
  EXPECT_EQ(purchasing::gstinShape(" 27abcde1234f1z5 ").value_or(QString()), "27ABCDE1234F1Z5");
  for (const char* t : {"hello", "", "2ABCDE1234F1Z5", "27ABCDE1234F1Z5X", "27ABCDE-234F1Z5"})
    EXPECT_FALSE(purchasing::gstinShape(t)) << t;
}

TEST(SupplierRecord, TheLookedUpStateIsTheFirstListEntryItHolds) {
  // The result is the list's own spelling, whatever case or surrounding words the looked-up text
  // has.
  EXPECT_EQ(purchasing::matchState(" MAHARASHTRA "), "Maharashtra");
  EXPECT_EQ(purchasing::matchState("Jammu and Kashmir"), "Jammu and Kashmir");
  EXPECT_EQ(purchasing::matchState("State of Goa"), "Goa");
  EXPECT_TRUE(purchasing::isGstTax("gst"));
  EXPECT_FALSE(purchasing::isGstTax("VAT"));
}

// ---------------------------------------------------------------- payments

TEST_F(SupplierRules, ThePaymentNumberRunsOverEverySupplierAndSkipsOtherEntries) {
  // With no payment stored, the numbering starts at 1.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 1);
  supplier("s1", "Acme",
           Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-3 | By Cash"),
                          ledgerEntry(1, 5, 0, "Payment", "PAY-x | By Cash")}));
  supplier("s2", "Beta",
           Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-7 | By UPI"),
                          ledgerEntry(1, 5, 0, "Payment on Purchase", "PAY-40 | Cash")}));
  // The largest is the 7 of the second supplier, and one is added. PAY-x has no number, and PAY-40
  // stands under "Payment on Purchase", which is not counted.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 8);
}

// The largest number of each ledger, kept by the table's triggers in SQL
// for a row written through the store and one written by anything else:
// both read a reference as the numbering does.
TEST_F(SupplierRules, EachLedgersLargestNumberIsKeptByTheTableAsTheNumberingReadsIt) {
  const char* refs[] = {"PAY-12 | By Cash",
                        "PAY-7|By UPI",
                        "PAY-x | By Cash",
                        "PAY-",
                        "PAY- 9 ",
                        "PAY-PAY-4 | a | b",
                        "PAY-PA-Y-3",
                        "PAY-+5",
                        "PAY-++5",
                        "PAY-007 | By UPI",
                        "PAY-\u00a011\u3000\u2028| By Bank",
                        "PAY-\u0085\\t8\\r\\n",
                        "PAY-5\u200b",
                        "PAY-9223372036854775807",
                        "PAY-9223372036854775808",
                        "PAY-000000000000000000000042",
                        "PAY--3",
                        "PAY-0",
                        "PAY-\u0661\u0662",
                        "PAY-1 2",
                        "PAY-1.0",
                        "PAY-1e3",
                        "PAY-0x1F",
                        "PAY-6 | PAY-60",
                        "| PAY-6",
                        "pay-5",
                        "Pay-5",
                        " PAY-6",
                        "PAY-\u00e9"};
  int i = 0;
  for (const char* escaped : refs) {
    const std::string ref = Record::parse(std::string("\"") + escaped + "\"").get<std::string>();
    const auto n = purchasing::paymentNumberOf(QString::fromStdString(ref));
    // The table is held to the C++ reading, narrowed to numbers from 1 up and to references that
    // begin with exactly "PAY-"; rfind with position 0 tests that start. So PAY-0, pay-5 and PAY-6
    // after a space must all leave no row.
    const std::optional<std::int64_t> expected =
        n && *n >= 1 && ref.rfind("PAY-", 0) == 0 ? n : std::optional<std::int64_t>();
    // The first name is finished before the second is begun, so both carry the same number, as w0
    // and r0, and i moves on once for the pair.
    const std::string written = "w" + std::to_string(i), raw = "r" + std::to_string(i++);
    // The two extra entries must not change the result: PAY-x has no number, and PAY-99999 belongs
    // to a purchase.
    supplier(
        written.c_str(), "Acme",
        Record::array({ledgerEntry(1, 5, 0, "Payment", ref.c_str()), ledgerEntry(1, 5, 0, "Payment", "PAY-x"),
                       ledgerEntry(1, 0, 5, "Purchase", "PAY-99999")}));
    rawSupplier(
        raw, Record{{"transactions", Record::array({ledgerEntry(1, 5, 0, "Payment", ref.c_str())})}}.dump());
    EXPECT_EQ(largestOf(written), expected) << escaped;
    EXPECT_EQ(largestOf(raw), expected) << escaped;
  }
}

TEST_F(SupplierRules, ThePaymentNumberIsReadFromItsIndexAndTheStepReadsTheRowsWrittenBefore) {
  // Column 3 of the query plan is its readable detail, which names the index used. Reading the
  // largest number from the index saves going through every ledger for each payment.
  const std::string plan = store::Database::read([](SQLite::Database& db) {
    std::string out;
    SQLite::Statement q(db, "EXPLAIN QUERY PLAN " + store::largestLedgerNumberSql(store::kSupplierPayments));
    while (q.executeStep()) out += q.getColumn(3).getString() + "\n";
    return out;
  });
  EXPECT_NE(plan.find("supplier_payment_numbers_largest"), std::string::npos) << plan;
  supplier("s1", "Acme", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-3 | By Cash")}));
  // The triggers must accept such data without failing the write. The rows that follow hold text
  // that is not JSON, entries that are not objects, a list at the top level, and a ledger stored
  // as a string; their 70, 60 and 90 do not count.
  rawSupplier("s2", "{");
  rawSupplier("s3", "not json at all");
  rawSupplier("s4", R"({"transactions":[1,"PAY-70",null,{"voucher":"Payment","ref":55}]})");
  rawSupplier("s5", R"([{"voucher":"Payment","ref":"PAY-60"}])");
  rawSupplier("s6", R"({"transactions":"[{\"voucher\":\"Payment\",\"ref\":\"PAY-90\"}]"})");
  rawSupplier("s7", R"({"transactions":[{"voucher":"Payment","ref":"PAY-41 | By Cash"}]})");
  // Of all these rows just s1 with 3 and s7 with 41 hold usable numbers, so the next is 42.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 42);
  // Replaced, renamed and removed rows take their numbers with them.
  supplier("s8", "Omar", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-90 | By Cash")}));
  // SQLite fires delete triggers for a replaced row only when recursive triggers are on, so the
  // insert itself has to put 50 in place of the 90.
  rawSupplier("s8", R"({"transactions":[{"voucher":"Payment","ref":"PAY-50 | By Cash"}]})");
  supplier("s9", "Sara", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-95 | By Cash")}));
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE suppliers SET id = 's10' WHERE id = 's9'"); });
  // The number 95 has moved from s9 to s10 with the rename, and the old id keeps no row.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 96);
  EXPECT_EQ(largestOf("s9"), std::nullopt);
  // Another connection's writes count at once: nothing is kept in the
  // process between two reads.
  test_support::SecondConnection other;
  other.db().exec("DELETE FROM suppliers WHERE id = 's10'");
  // With s10 gone the largest is the 50 of s8, which also proves that its earlier 90 was replaced.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 51);
  other.db().exec(R"(UPDATE suppliers SET data = '{"transactions":[{"voucher":"Payment","ref":"PAY-200"}]}')"
                  " WHERE id = 's1'");
  EXPECT_EQ(purchasing::nextPaymentNumber(), 201);
  // A file whose table lost its numbers (a restore takes the triggers out
  // and runs the step again): the step reads them from the records.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM supplier_payment_numbers"); });
  // The answer of 1 shows that this read trusts the table and does not fall back to the ledgers,
  // so the table must be refilled whenever its rows are lost.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 1);
  // Only the rows were deleted, so this step runs while the table and its triggers still stand and
  // has to cope with that.
  store::Database::write(
      [](SQLite::Database& db) { store::detail::createLedgerNumbers(db, store::kSupplierPayments); });
  EXPECT_EQ(purchasing::nextPaymentNumber(), 201);
}

// A file whose suppliers came after the schema steps (or from another
// program) gets the numbering at the first supplier rule, read from the
// records it holds; a file without suppliers gets no table from the steps.
TEST_F(SupplierRules, ASuppliersTableWithoutItsNumberingGetsItFromItsRecords) {
  store::Database::write([](SQLite::Database& db) {
    // The triggers have to go as well as the table, or the next insert would fail on writing to a
    // table that is not there.
    for (const char* what : {"added", "removed", "changed"})
      db.exec(std::string("DROP TRIGGER supplier_payment_") + what);
    db.exec("DROP TABLE supplier_payment_numbers");
  });
  supplier("s1", "Acme", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-5 | By Cash")}));
  // PAY-5 was stored while no trigger stood, so the 6 can only come from reading the record
  // itself.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 6);
  supplier("s2", "Beta", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-9 | By Cash")}));
  // The second supplier is added after the numbering has returned, and its 9 is counted as well.
  EXPECT_EQ(purchasing::nextPaymentNumber(), 10);

  SQLite::Database fresh(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  store::detail::ensureLedgerNumbers(fresh, store::kSupplierPayments);
  // An empty sqlite_master means that no table, index or trigger was made.
  EXPECT_EQ(fresh.execAndGet("SELECT count(*) FROM sqlite_master").getInt(), 0);
}

TEST_F(SupplierRules, APaymentAppendsToTheStoredLedgerAndRaisesDebit) {
  supplier("s1", "Acme", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-3 | By Cash")}), 5, 0);
  supplier("s2", "Beta", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-7 | By UPI")}));
  // Written after the page read the record: a purchase's entry.
  Record s = stored("s1");
  // Stands in for another screen saving in between. recordPayment gets just the id, so it has to
  // work on this newer record and must not lose the entry.
  s["transactions"].push_back(ledgerEntry(2, 0, 90, "Purchase", "PUR-001-2025-26"));
  s["credit"] = 90.0;
  ASSERT_TRUE(store::Supplier::update(s));
  const SupplierWriteOutcome out = purchasing::recordPayment("s1", 12.5, "By UPI", 1000);
  ASSERT_TRUE(out.done()) << out.error.toStdString();
  const Record after = stored("s1");
  ASSERT_EQ(after["transactions"].size(), 3u);
  // The number is 8 because s2 holds PAY-7, although this supplier's own largest is 3. The text
  // comparison also fixes the key order and the amounts as floats.
  EXPECT_EQ(
      after["transactions"][2].dump(),
      R"({"date":1000,"debit":12.5,"credit":0.0,"voucher":"Payment","ref":"PAY-8 | By UPI","paidBy":"Admin",)"
      R"("appliedToDebt":12.5,"depositAmount":0.0})");
  // 5 + 12.5 = 17.5, while the credit of 90 written in between stays.
  EXPECT_DOUBLE_EQ(after["debit"].get<double>(), 17.5);
  EXPECT_DOUBLE_EQ(after["credit"].get<double>(), 90);
  // The outcome hands back the record as it was stored, so a caller can show it without reading
  // again.
  EXPECT_EQ(out.supplier, after);
  EXPECT_EQ(purchasing::nextPaymentNumber(), 9);
}

TEST_F(SupplierRules, AFailedReadOfThePaymentNumbersRefusesThePayment) {
  supplier("s1", "Acme", Record::array());
  supplier("s2", "Beta", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-7 | By UPI")}));
  // The numbers seen through a view whose row of s2 cannot be read: the
  // supplier's own row reads and writes (its triggers write the table
  // behind the view), the read of the largest number fails.
  store::Database::write([](SQLite::Database& db) {
    // SQLite also changes the name inside the triggers on a rename, so they go on filling the kept
    // table, while a read of the old name meets the view.
    db.exec("ALTER TABLE supplier_payment_numbers RENAME TO supplier_payment_numbers_kept");
    // json('{') raises an error when it is evaluated, and CASE evaluates it for s2 alone, so rows
    // of other suppliers can still be read.
    db.exec(
        "CREATE VIEW supplier_payment_numbers AS SELECT id, CASE WHEN id = 's2' THEN json('{') ELSE largest "
        "END AS largest FROM supplier_payment_numbers_kept");
  });
  ASSERT_TRUE(store::Supplier::get("s1"));
  const SupplierWriteOutcome out = purchasing::recordPayment("s1", 10, "By Cash", 1);
  // Treating the failed read as "no payments yet" would hand out PAY-1 beside an existing PAY-7,
  // so the payment is refused and the record stays as it was.
  EXPECT_EQ(out.kind, SupplierWriteOutcome::Kind::Failed) << "never numbered 1";
  EXPECT_EQ(stored("s1")["transactions"].size(), 0u);
  EXPECT_DOUBLE_EQ(stored("s1")["debit"].get<double>(), 0);
  // The same view with every row readable takes the payment.
  store::Database::write([](SQLite::Database& db) {
    db.exec("DROP VIEW supplier_payment_numbers");
    db.exec("CREATE VIEW supplier_payment_numbers AS SELECT id, largest FROM supplier_payment_numbers_kept");
  });
  const SupplierWriteOutcome again = purchasing::recordPayment("s1", 10, "By Cash", 1);
  ASSERT_TRUE(again.done()) << again.error.toStdString();
  EXPECT_EQ(stored("s1")["transactions"][0]["ref"], "PAY-8 | By Cash");
}

TEST_F(SupplierRules, DeletingAPaymentClampsTheTotalsAndTakesOneOfTwoEqualEntries) {
  const Record pay = ledgerEntry(1, 500, 0, "Payment", "PAY-1 | By Cash");
  // The stored debit of 300 is smaller than one payment of 500, so taking the payment off gives
  // -200, which is clamped to 0.
  supplier("s1", "Acme", Record::array({pay, pay}), 300, 800);
  // The entry is found by its content, not by a position. Two equal entries are therefore told
  // apart by count alone, and one call removes one.
  ASSERT_TRUE(purchasing::deletePayment("s1", pay).done());
  Record after = stored("s1");
  EXPECT_EQ(after["transactions"].size(), 1u);
  EXPECT_DOUBLE_EQ(after["debit"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(after["credit"].get<double>(), 800);
  ASSERT_TRUE(purchasing::deletePayment("s1", pay).done());
  // Both copies are gone by now, and the third call reports that instead of succeeding without
  // effect.
  EXPECT_EQ(purchasing::deletePayment("s1", pay).kind, SupplierWriteOutcome::Kind::Gone);
  EXPECT_EQ(stored("s1")["transactions"].size(), 0u);
}

// ---------------------------------------------------------------- the edit

TEST_F(SupplierRules, AnEditRewritesTheThreeKeysOfItsOwnPurchasesOnly) {
  supplier("s1", "Acme", Record::array({ledgerEntry(1, 5, 0, "Payment", "PAY-3 | By Cash")}), 5, 0);
  supplier("s2", "Beta", Record::array());
  purchase("p1", "s1");
  purchase("p2", "s2");
  purchase("p3", "s1");
  purchase("p4", nullptr);
  // The fields are name, phone, address, state and tax number. The blank last one is a value too:
  // it clears the stored tax number here and in the purchases.
  ASSERT_TRUE(
      purchasing::updateSupplier("s1", {" Acme Traders ", " 0509 ", " Road 9 ", " Kerala ", "  "}).done());
  const Record s = stored("s1");
  EXPECT_EQ(s["name"], "Acme Traders");
  EXPECT_EQ(s["state"], "Kerala");
  EXPECT_EQ(s["gstNo"], "");
  // The edit does not carry the ledger, so it has to survive from the stored record.
  EXPECT_EQ(s["transactions"].size(), 1u);
  for (const char* id : {"p1", "p3"}) {
    const Record p = purchaseOf(id);
    EXPECT_EQ(p["supplierName"], "Acme Traders");
    EXPECT_EQ(p["supplierPhone"], "0509");
    EXPECT_EQ(p["supplierTaxNo"], "");
    // Shows that a purchase is changed key by key and not rebuilt from the supplier.
    EXPECT_EQ(p["narration"], "keep");
  }
  // p2 belongs to another supplier and p4 to none, so both keep the old name.
  for (const char* id : {"p2", "p4"}) EXPECT_EQ(purchaseOf(id)["supplierName"], "Old") << id;
}

TEST_F(SupplierRules, AFailureAtTheSecondPurchaseLeavesEverythingAsStored) {
  supplier("s1", "Acme", Record::array());
  purchase("p1", "s1");
  purchase("p2", "s1");
  store::Database::write([](SQLite::Database& db) {
    // ABORT undoes just the statement that failed and leaves the transaction open. The supplier
    // and p1, if already written, return to their old values only when the whole transaction is
    // rolled back, which the checks below require.
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON purchases WHEN OLD.id = 'p2' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  EXPECT_EQ(purchasing::updateSupplier("s1", {"Omar", "1", "2", "3", ""}).kind,
            SupplierWriteOutcome::Kind::Failed);
  EXPECT_EQ(stored("s1")["name"], "Acme");
  EXPECT_EQ(purchaseOf("p1")["supplierName"], "Old");
  EXPECT_EQ(purchaseOf("p2")["supplierName"], "Old");
}

TEST_F(SupplierRules, ThePurchasesOfASupplierAreFoundThroughTheirIndex) {
  std::string plan;
  store::Database::read([&](SQLite::Database& db) {
    // Explaining a query does not run it, so the test needs no purchases. Without the index, each
    // edit of a supplier would scan the whole purchase table.
    SQLite::Statement q(db, "EXPLAIN QUERY PLAN SELECT id FROM purchases WHERE key_supplierId = 's1'");
    while (q.executeStep()) plan += q.getColumn(3).getString() + "\n";
  });
  EXPECT_NE(plan.find("idx_purchases_supplierId"), std::string::npos) << plan;
}

TEST_F(SupplierRules, AWriteOnAReadOnlyStoreFailsAndSaysSo) {
  supplier("s1", "Acme", Record::array());
  // The setting belongs to a connection, so it is made through write to reach the one that
  // recordPayment writes with.
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = ON"); });
  const SupplierWriteOutcome out = purchasing::recordPayment("s1", 10, "By Cash", 1);
  // Switched back before the checks, so the connection does not stay read-only for whatever uses
  // it next.
  store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA query_only = OFF"); });
  EXPECT_EQ(out.kind, SupplierWriteOutcome::Kind::Failed);
  EXPECT_EQ(stored("s1")["transactions"].size(), 0u);
}

}  // namespace
