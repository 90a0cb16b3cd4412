// Saving a bill against a real store: what the supplier, the products, the
// journal and the purchases hold afterwards; the checks that stop it before
// any write; one transaction whatever fails (a store failure, a taken
// number, a kill inside it); the numbers never handed on; and the barcode
// rule through the indexes against the rule over the whole table.

#include <app/purchasing/purchase_bill.h>
#include <app/purchasing/purchase_save.h>
#include <app/purchasing/supplier_writes.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/app/purchasing/purchase_fixture.h>
#include <tests/support/crash_point.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace purchasing;
using purchase_test::at;
using purchase_test::cardBill;
using purchase_test::clockAt;
using store::Record;
using store::RecordList;

// Each test starts from the stored supplier and the two products, with no bill, no journal row and
// no ledger entry.
class PurchaseSave : public test_support::DataTest {
 public:
  void SetUp() override {
    DataTest::SetUp();
    purchase_test::storeBillWorld();
  }
  Record supplier() { return *store::Supplier::get("ACME"); }
  Record product(const char* id) { return *store::Product::get(id); }
  std::size_t journalRows() { return store::Invstock::getAll().size(); }
  // Compares the store with the starting state, so it only fits a test that has not saved a bill
  // or posted to the supplier before.
  void expectNothingWritten() {
    EXPECT_EQ(store::num(supplier(), "credit"), 0);
    EXPECT_FALSE(supplier().contains("transactions"));
    EXPECT_EQ(store::num(product("P1"), "quantity"), 150);
    EXPECT_EQ(journalRows(), 0u);
    EXPECT_TRUE(store::Purchase::getAll().empty());
  }
  // A fixed clock, a day after the entry's own dates, so the stored timestamp can be checked
  // exactly.
  SaveOutcome save(const BillEntry& e) { return savePurchase(e, clockAt(at(2025, 6, 2, 9))); }
};

TEST_F(PurchaseSave, PaidByCardPostsTheLedgerStockJournalAndTheBill) {
  const SaveOutcome out = save(cardBill());
  ASSERT_TRUE(out.saved()) << out.error.toStdString();
  const Record p = *store::Purchase::get("PUR-001-2025-26");
  // The outcome hands back the very record that was stored.
  EXPECT_EQ(p, out.purchase);
  EXPECT_DOUBLE_EQ(store::num(p, "taxableTotal"), 690);
  EXPECT_DOUBLE_EQ(store::num(p, "taxTotal"), 30);
  // 690 + 30 + 25.50 = 745.50, rounded to 746, which leaves a round-off of 0.50.
  EXPECT_DOUBLE_EQ(store::num(p, "roundOff"), 0.5);
  EXPECT_EQ(store::num(p, "finalTotal"), 746);
  EXPECT_EQ(store::num(p, "cardAmount"), 746);
  EXPECT_EQ(store::num(p, "cashAmount"), 0);
  EXPECT_EQ(store::num(p, "upiAmount"), 0);
  EXPECT_EQ(store::num(p, "transportCharge"), 25.5);
  EXPECT_EQ(p["paymentMethod"], "Card");
  EXPECT_EQ(p["supplierTaxNo"], "300");
  // The time of the save, not the bill date of 1 June.
  EXPECT_EQ(p["timestamp"], at(2025, 6, 2, 9).toMSecsSinceEpoch());
  // 10 boxes of 12: stock is counted in single units.
  EXPECT_EQ(p["items"][0]["baseQty"], 120.0);
  EXPECT_DOUBLE_EQ(store::num(p["items"][0], "netAmount"), 630);
  EXPECT_DOUBLE_EQ(store::num(p["items"][1], "netAmount"), 90);

  const Record s = supplier();
  // A paid bill raises both sides by the same 746, so the supplier's balance does not move; the
  // two ledger entries below record each side.
  EXPECT_EQ(store::num(s, "credit"), 746);
  EXPECT_EQ(store::num(s, "debit"), 746);
  ASSERT_EQ(s["transactions"].size(), 2u);
  EXPECT_EQ(s["transactions"][0]["voucher"], "Purchase");
  EXPECT_EQ(s["transactions"][0]["ref"], "PUR-001-2025-26");
  EXPECT_EQ(s["transactions"][1]["voucher"], "Payment on Purchase");
  EXPECT_EQ(s["transactions"][1]["ref"], "PUR-001-2025-26 | Card");
  EXPECT_EQ(s["transactions"][1]["paidBy"], "Admin");

  EXPECT_EQ(store::num(product("P1"), "quantity"), 270);
  EXPECT_EQ(product("P1")["purchaseUnit"], "Box");
  EXPECT_EQ(store::num(product("P1"), "unitsPerPurchaseUnit"), 12);
  EXPECT_EQ(store::num(product("P2"), "quantity"), 12);
  // P2 was stored without a purchase unit; the save fills in a unit of one.
  EXPECT_EQ(product("P2")["purchaseUnit"], "Unit");
  EXPECT_EQ(store::num(product("P2"), "unitsPerPurchaseUnit"), 1);
  const RecordList journal = store::Invstock::getAll();
  ASSERT_EQ(journal.size(), 2u);
  // Added up so that the order of the journal rows does not matter: 120 + 5 = 125.
  EXPECT_EQ(store::num(journal[0], "addQty") + store::num(journal[1], "addQty"), 125);
  for (const Record& row : journal) EXPECT_EQ(row["narration"], "Purchase Bill No: PUR-001-2025-26");
}

TEST_F(PurchaseSave, OnCreditLeavesDebitAndWritesOneEntry) {
  BillEntry e = cardBill();
  e.status = "Credit";
  const SaveOutcome out = save(e);
  ASSERT_TRUE(out.saved());
  // The entry still says Card; the Credit status overrides it and sets all three amounts to zero.
  EXPECT_EQ(out.purchase["paymentMethod"], "None");
  for (const char* k : {"cashAmount", "upiAmount", "cardAmount"})
    EXPECT_EQ(store::num(out.purchase, k), 0) << k;
  EXPECT_EQ(store::num(supplier(), "debit"), 0);
  EXPECT_EQ(store::num(supplier(), "credit"), 746);
  EXPECT_EQ(supplier()["transactions"].size(), 1u);
}

TEST_F(PurchaseSave, APaymentStoredWhileTheBillWasEnteredSurvives) {
  const BillEntry e = cardBill();  // holds Acme as selected, 0 / 0
  // Posted after the entry took its copy of the supplier, so that copy is now out of date.
  ASSERT_TRUE(recordPayment("ACME", 50, "By Cash", at(2025, 6, 1).toMSecsSinceEpoch()).done());
  ASSERT_TRUE(save(e).saved());
  const Record s = supplier();
  // 50 + 746 = 796. Writing back the entry's copy would give 746 and lose the payment; the save
  // has to work from the stored supplier.
  EXPECT_EQ(store::num(s, "debit"), 796);
  ASSERT_EQ(s["transactions"].size(), 3u);
  EXPECT_EQ(s["transactions"][0]["voucher"], "Payment");
}

struct SplitCase {
  const char *cash, *upi, *card;
  // Null means the parts match and the save must go through.
  const char* refusal;
};

// WithParamInterface adds the parameters to the existing fixture, so setup and helpers are shared.
class SplitSave : public PurchaseSave, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitSave, PartsMustMatchTheGrandTotalToTheCent) {
  BillEntry e = cardBill();
  // A single line of 100 without transport makes the grand total exactly 100.00.
  e.lines = {
      Record{{"itemType", "Inventory"}, {"id", "P2"}, {"name", "Sugar"}, {"qty", 1}, {"netAmount", 100}}};
  e.transport.clear();
  e.method = "Split";
  e.cash = GetParam().cash;
  e.upi = GetParam().upi;
  e.card = GetParam().card;
  const auto refusal = checkEntry(e);
  if (!GetParam().refusal) {
    EXPECT_FALSE(refusal);
    const SaveOutcome out = save(e);
    ASSERT_TRUE(out.saved());
    EXPECT_EQ(store::num(supplier(), "debit"), 100);
    return;
  }
  ASSERT_TRUE(refusal);
  QString text = refusal->text;
  // The refusal holds a template with @ placeholders and their values apart; they are joined here
  // to compare the full sentence.
  for (auto it = refusal->args.cbegin(); it != refusal->args.cend(); ++it)
    text.replace("@" + it.key(), it.value());
  EXPECT_EQ(text, GetParam().refusal);
}

// The first case adds up to 100.00 in decimals that doubles cannot hold exactly, so the match must
// be made in cents. The second is one cent short. Parts left out count as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSave,
    ::testing::Values(SplitCase{"0.01", "66.79", "33.20", nullptr},
                      SplitCase{"50", "49.99", "",
                                "* Split settlement amount (SAR99.99) must match Grand Total (SAR100.00)!"},
                      SplitCase{"", "", "",
                                "* Split settlement amount (SAR0.00) must match Grand Total (SAR100.00)!"}));

TEST_F(PurchaseSave, ChecksBeforeAnyWrite) {
  struct Case {
    std::function<void(BillEntry&)> edit;
    const char* text;
  };
  for (const Case& c :
       {Case{[](BillEntry& e) { e.billNo.clear(); }, "* Bill number is not ready yet."},
        Case{[](BillEntry& e) { e.supplier.reset(); }, "* Please select a Supplier information first!"},
        Case{[](BillEntry& e) { e.lines.clear(); }, "* Please add at least one Item to the list!"}}) {
    // A new entry for each case, so one edit does not carry over into the next.
    BillEntry e = cardBill();
    c.edit(e);
    const auto refusal = checkEntry(e);
    ASSERT_TRUE(refusal) << c.text;
    EXPECT_EQ(refusal->text, c.text);
  }
  // The unedited bill passes, which shows that each refusal above comes from its edit alone.
  EXPECT_FALSE(checkEntry(cardBill()));
}

TEST_F(PurchaseSave, ABarcodeOwnedByAnotherProductRefusesTheWholeSave) {
  Record other = {{"id", "P9"}, {"name", "Other"}, {"barcode", " XY9"}};
  ASSERT_TRUE(store::Product::add(other));
  BillEntry e = cardBill();
  // Differs from the stored code in case and in the position of the blank, yet counts as the same.
  // The message shows it trimmed.
  e.lines[1]["barcode"] = "xy9 ";
  const SaveOutcome out = save(e);
  // Refused means a rule stopped the save; a store failure or a taken number gives Failed instead.
  EXPECT_EQ(out.kind, SaveOutcome::Kind::Refused);
  EXPECT_EQ(out.message, "Barcode already assigned to another product or selling unit: xy9");
  expectNothingWritten();
}

TEST_F(PurchaseSave, SavedBarcodesAndBoxKeysGoOntoTheProduct) {
  BillEntry e = cardBill();
  e.lines[0]["barcode"] = "U-1";
  e.lines[0]["boxBarcode"] = "B-1";
  e.lines[0]["boxUnits"] = 12.0;
  e.lines[0]["boxRetailPrice"] = 80.0;
  // Only blanks: this must not wipe the code already stored on P2.
  e.lines[1]["barcode"] = "  ";
  Record p2 = product("P2");
  p2["barcode"] = "KEEP";
  ASSERT_TRUE(store::Product::update(p2));
  ASSERT_TRUE(save(e).saved());
  EXPECT_EQ(product("P1")["barcode"], "U-1");
  EXPECT_EQ(product("P1")["boxBarcode"], "B-1");
  EXPECT_EQ(store::num(product("P1"), "boxRetailPrice"), 80);
  EXPECT_EQ(product("P2")["barcode"], "KEEP");
}

TEST_F(PurchaseSave, ALineWhoseProductIsGoneStillWritesItsJournalRow) {
  ASSERT_TRUE(store::Product::remove("P2"));
  ASSERT_TRUE(save(cardBill()).saved());
  // The bill still records what was bought, so both lines are journalled, but the deleted product
  // is not created again.
  EXPECT_EQ(journalRows(), 2u);
  EXPECT_FALSE(store::Product::get("P2"));
}

TEST_F(PurchaseSave, AStoredNumberFailsTheSaveAndKeepsTheStoredBill) {
  Record earlier = {{"id", "PUR-001-2025-26"}, {"finalTotal", 5}};
  ASSERT_TRUE(store::Purchase::add(earlier));
  const SaveOutcome out = save(cardBill());
  EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed);
  // The duplicate has its own reason, so it can be told apart from a store failure, which leaves
  // reason empty. The earlier bill keeps its total of 5.
  EXPECT_EQ(out.reason, kBillNumberTaken);
  EXPECT_EQ(store::num(*store::Purchase::get("PUR-001-2025-26"), "finalTotal"), 5);
  EXPECT_EQ(store::num(supplier(), "credit"), 0);
  EXPECT_EQ(store::num(product("P1"), "quantity"), 150);
  EXPECT_EQ(journalRows(), 0u);
}

TEST_F(PurchaseSave, TwoSavesOfOneEntryStoreOneBill) {
  ASSERT_TRUE(save(cardBill()).saved());
  // Same number, so the second save is turned down, and the ledger and stock below have moved only
  // once.
  EXPECT_FALSE(save(cardBill()).saved());
  EXPECT_EQ(store::Purchase::getAll().size(), 1u);
  EXPECT_EQ(store::num(supplier(), "credit"), 746);
  EXPECT_EQ(store::num(product("P1"), "quantity"), 270);
}

TEST_F(PurchaseSave, AFailedSupplierWriteRollsBackEverything) {
  // Makes every supplier update abort, which stands in for a failing disk; the trigger's text must
  // come back in error.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER fail_supplier BEFORE UPDATE ON suppliers BEGIN SELECT RAISE(ABORT, 'disk gone'); "
        "END");
  });
  const SaveOutcome out = save(cardBill());
  EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed);
  EXPECT_TRUE(out.reason.isEmpty());
  EXPECT_TRUE(out.error.contains("disk gone")) << out.error.toStdString();
  expectNothingWritten();
}

TEST_F(PurchaseSave, AFailedPurchaseInsertRollsBackTheLedgerAndStock) {
  store::Database::write([](SQLite::Database& db) {
    // Fails the insert of the bill itself, so any ledger or stock change made in the same
    // transaction has to be undone with it.
    db.exec("CREATE TRIGGER fail_purchase BEFORE INSERT ON purchases BEGIN SELECT RAISE(ABORT, 'full'); END");
  });
  EXPECT_FALSE(save(cardBill()).saved());
  expectNothingWritten();
}

TEST_F(PurchaseSave, ASupplierNoLongerStoredFailsTheSave) {
  BillEntry e = cardBill();
  e.supplier = Record{{"id", "GONE"}, {"name", "Gone"}};
  const SaveOutcome out = save(e);
  // The entry carries a full supplier record, but the save checks the stored one.
  EXPECT_EQ(out.reason, kSupplierGone);
  EXPECT_TRUE(store::Purchase::getAll().empty());
}

TEST_F(PurchaseSave, ADeletedNewestBillDoesNotHandItsNumberOn) {
  const auto clock = clockAt(at(2025, 6, 2));
  store::Purchase::ensureTable();
  Record old = {{"id", "PUR-041-2025-26"}};
  ASSERT_TRUE(store::Purchase::add(old));
  const BillNumbering n = nextBillNumber(clock);
  // Follows the highest stored number, 041; June 2025 falls in 2025-26.
  ASSERT_EQ(n.number, "PUR-042-2025-26");
  ASSERT_TRUE(save(cardBill("PUR-042-2025-26")).saved());
  ASSERT_TRUE(store::Purchase::remove("PUR-042-2025-26"));
  // After the removal 041 is again the highest stored bill, yet 042 is not offered twice, so the
  // number used by the save is remembered apart from the bills.
  EXPECT_EQ(nextBillNumber(clock).number, "PUR-043-2025-26");
}

ORBAY_CRASH_SCENARIO(savePurchaseBill) { savePurchase(cardBill(), systemClock()); }

TEST_F(PurchaseSave, AKillInsideTheSaveLeavesNothing) {
  const auto run =
      test_support::runUntilCrashPoint("savePurchaseBill", data().root(), kCrashInsidePurchaseSave);
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  // Closed so that the checks read the file as the killed run left it.
  store::Database::closeForTesting();
  expectNothingWritten();
  ASSERT_TRUE(save(cardBill()).saved()) << "the file is whole and the save runs again";
}

// The index form answers as the whole-table form does, over products that
// share codes in every role and order.
TEST_F(PurchaseSave, TheIndexedBarcodeRuleAgreesWithTheWholeTableRule) {
  // A fixed seed repeats the same products and lines on each run, so a disagreement can be
  // reproduced.
  std::mt19937 random(7);
  const std::vector<const char*> codes = {"a", "B", " c ", "d", ""};
  const auto pick = [&] { return codes[random() % codes.size()]; };
  RecordList products = store::Product::getAll();
  for (int n = 0; n < 30; ++n) {
    Record p = {{"id", "X" + std::to_string(n)}, {"name", "x"}, {"barcode", pick()}, {"boxBarcode", pick()}};
    ASSERT_TRUE(store::Product::add(p));
  }
  // Read again after the inserts, so both rules judge the same set of products.
  products = store::Product::getAll();
  for (int round = 0; round < 200; ++round) {
    RecordList lines;
    // Ids are drawn freely, so one bill can hold the same product twice or two products that claim
    // one code.
    for (int l = 0; l < 3; ++l)
      lines.push_back(Record{{"id", "X" + std::to_string(random() % 30)},
                             {"saveBarcodes", true},
                             {"barcode", pick()},
                             {"boxBarcode", pick()}});
    // Compares the message, not just whether there is one, so both forms must also agree on which
    // barcode they report.
    EXPECT_EQ(purchaseBarcodeError(lines, indexedBarcodeOwners()).value_or("none").toStdString(),
              _purchaseBarcodeError(lines, products).value_or("none").toStdString())
        << store::Record(lines).dump();
  }
}

TEST_F(PurchaseSave, TheBarcodeLookupIsServedByTheIndexes) {
  for (const char* key : {"barcode", "boxBarcode"}) {
    const std::string plan = store::Product::queryPlan(store::Product::queryText(key).findBy);
    // SQLite's query plan says USING INDEX when an index serves the search; a plain table scan
    // does not.
    EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << key << ": " << plan;
  }
}

}  // namespace
