// The purchase records' rules: the narrow read, the filters (search, status,
// method, dates), the pages and the summary in one pass, the table's cells,
// the CSV as a spreadsheet reads it, and the deletion that reverses a bill
// in one transaction whatever fails.

#include <app/purchasing/purchase_records.h>
#include <app/purchasing/purchase_save.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/app/purchasing/purchase_fixture.h>
#include <tests/support/crash_point.h>
#include <tests/support/outside_tool.h>
#include <tests/support/temp_data_root.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace purchasing;
using purchase_test::at;
using store::Record;
using store::RecordList;

std::int64_t ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

// The three bills of the summary: B1 paid in cash, B2 on credit, B3 split.
RecordList threeBills() {
  return {Record{{"id", "PUR-001-2025-26"},
                 {"timestamp", ms(at(2025, 6, 1))},
                 {"supplierId", "S1"},
                 {"supplierName", "Acme"},
                 {"taxableTotal", 690},
                 {"taxTotal", 30},
                 {"transportCharge", 25.5},
                 {"roundOff", 0.5},
                 {"finalTotal", 746},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Cash"},
                 {"cashAmount", 746},
                 {"upiAmount", 0},
                 {"cardAmount", 0},
                 {"narration", "say \"hi\""},
                 {"items", Record::array({Record{{"name", "never read"}}})}},
          Record{{"id", "PUR-002-2025-26"},
                 {"timestamp", ms(at(2025, 6, 2))},
                 {"supplierId", "S2"},
                 {"supplierName", "Beta"},
                 {"taxableTotal", 1000},
                 {"finalTotal", 1000},
                 {"paymentStatus", "Credit"},
                 {"paymentMethod", "None"},
                 {"narration", "=1+1"}},
          Record{{"id", "PUR-003-2025-26"},
                 {"timestamp", ms(at(2025, 6, 3))},
                 {"supplierId", "S1"},
                 {"supplierName", "Acme"},
                 {"invoiceNo", "INV-7"},
                 {"taxableTotal", 300},
                 {"finalTotal", 300},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Split"},
                 {"cashAmount", 100},
                 {"upiAmount", 150},
                 {"cardAmount", 50}}};
}

// Turns documents into rows as the screen gets them, newest first; the stable sort keeps rows with
// equal timestamps in input order. The tax map goes from supplier id to tax number, and by default
// it knows only S1.
std::vector<PurchaseRow> rowsOf(const RecordList& docs, QHash<QString, QString> tax = {{"S1", "300111"}}) {
  std::vector<PurchaseRow> rows;
  for (const Record& d : docs) rows.push_back(purchaseRowOf(d, tax));
  std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.timestamp > b.timestamp; });
  return rows;
}

// The view holds indexes, not rows, so it must be read against the same vector that applyFilters
// was given.
QStringList shownIds(const std::vector<PurchaseRow>& rows, const RecordsView& v) {
  QStringList out;
  for (int i : v.shown) out << rows[static_cast<std::size_t>(i)].id;
  return out;
}

// ---------------------------------------------------------------- filters

struct FilterCase {
  const char* name;
  // Changes a default RecordFilters; whatever it leaves alone keeps the default, so each case
  // tries one filter.
  std::function<void(RecordFilters&)> set;
  // The expected bills in display order, not just as a set.
  QStringList ids;
};

class RecordFiltering : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RecordFiltering, ListsTheBillsThatPassEveryFilter) {
  RecordList docs = threeBills();
  // Has no payment status, and carries a tax number of its own that a search must not find, since
  // the rows take theirs from the supplier map.
  docs.push_back(Record{{"id", "PUR-004-2025-26"},
                        {"timestamp", ms(at(2025, 6, 4))},
                        {"paymentMethod", "Transfer"},
                        {"supplierTaxNo", "999"},
                        {"supplierId", "S9"}});
  // Stands exactly at the midnight that opens 4 June: older than bill 004 at 10:00, and on the
  // edge of the date range case.
  docs.push_back(Record{{"id", "PUR-005-2025-26"},
                        {"timestamp", ms(QDateTime(QDate(2025, 6, 4), QTime(0, 0)))},
                        {"paymentMethod", "Bank Transfer"},
                        {"paymentStatus", "Paid"}});
  const auto rows = rowsOf(docs);
  RecordFilters f;
  GetParam().set(f);
  EXPECT_EQ(shownIds(rows, applyFilters(rows, f)), GetParam().ids);
}

// Pads each serial to three digits, so 4 becomes PUR-004-2025-26.
QStringList ids(std::initializer_list<int> serials) {
  QStringList out;
  for (int s : serials) out << QString("PUR-%1-2025-26").arg(s, 3, 10, QChar('0'));
  return out;
}

// Searches ignore case and outer blanks. The split bill 003 holds cash and card amounts, yet
// neither the Cash nor the Card filter lists it, because the method itself is compared. UPI also
// takes the two transfer methods.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFiltering,
    ::testing::Values(
        FilterCase{"all", [](RecordFilters&) {}, ids({4, 5, 3, 2, 1})},
        FilterCase{"blanks", [](RecordFilters& f) { f.search = "   "; }, ids({4, 5, 3, 2, 1})},
        FilterCase{"lowerCaseId", [](RecordFilters& f) { f.search = "pur-00"; }, ids({4, 5, 3, 2, 1})},
        FilterCase{"supplierTaxNumber", [](RecordFilters& f) { f.search = "300111"; }, ids({3, 1})},
        FilterCase{"storedTaxNumberIgnored", [](RecordFilters& f) { f.search = "999"; }, ids({})},
        FilterCase{"invoiceNo", [](RecordFilters& f) { f.search = " inv-7 "; }, ids({3})},
        FilterCase{"upiTakesTransfers", [](RecordFilters& f) { f.method = "UPI"; }, ids({4, 5})},
        FilterCase{"cashNotSplit", [](RecordFilters& f) { f.method = "Cash"; }, ids({1})},
        FilterCase{"creditOnlyUnderAll", [](RecordFilters& f) { f.method = "Card"; }, ids({})},
        FilterCase{"paidHidesNoStatus", [](RecordFilters& f) { f.status = "Paid"; }, ids({5, 3, 1})},
        FilterCase{"credit", [](RecordFilters& f) { f.status = "Credit"; }, ids({2})},
        FilterCase{"oldestFirst", [](RecordFilters& f) { f.ascending = true; }, ids({1, 2, 3, 5, 4})},
        FilterCase{"singleDay",
                   [](RecordFilters& f) {
                     f.dates.mode = RecordDates::Mode::singleDay;
                     // Only the start is set: in this mode it alone names the day, and bill 002 at
                     // 10:00 falls inside it.
                     f.dates.start = QDateTime(QDate(2025, 6, 2), QTime(0, 0));
                   },
                   ids({2})},
        FilterCase{"rangeTakesMidnightAfter",
                   [](RecordFilters& f) {
                     f.dates.mode = RecordDates::Mode::range;
                     f.dates.start = QDateTime(QDate(2025, 6, 2), QTime(0, 0));
                     // The end names a whole day and includes the midnight after it: 003 at 10:00
                     // on 3 June is in, 005 at 00:00 on 4 June is in, and 004 at 10:00 is out.
                     f.dates.end = QDateTime(QDate(2025, 6, 3), QTime(0, 0));
                   },
                   ids({5, 3, 2})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RecordPaging, HundredRowsAPage) {
  RecordList docs;
  // Timestamps run from 1 to 101, so bill 1 is the oldest and ends up last, alone on the second
  // page.
  for (int i = 1; i <= 101; ++i)
    docs.push_back(Record{{"id", QString("PUR-%1-2025-26").arg(i).toStdString()}, {"timestamp", i}});
  const auto rows = rowsOf(docs);
  const RecordsView v = applyFilters(rows, {});
  EXPECT_EQ(v.pages(), 2);
  // An empty list still has one page, so a page counter never reads zero.
  EXPECT_EQ(applyFilters({}, {}).pages(), 1);
  // Index 100 is the first row of page two; its serial is the number the caller passes in, so
  // numbering can run on across pages.
  EXPECT_EQ(rowCells(rows[static_cast<std::size_t>(v.shown[100])], 101, "SAR").front(), "101");
}

TEST(RecordSummary, SumsTheListedBillsByStatus) {
  RecordList docs = threeBills();
  // Counts as an invoice and in the grand total, but in neither the paid nor the credit sum, and
  // its cash is left out as well.
  docs.push_back(Record{{"id", "X"}, {"finalTotal", 5}, {"cashAmount", 5}});  // no status
  const auto rows = rowsOf(docs);
  const PurchaseSummary s = applyFilters(rows, {}).summary;
  EXPECT_EQ(s.invoices, 4);
  EXPECT_DOUBLE_EQ(s.taxable, 1990);
  EXPECT_DOUBLE_EQ(s.tax, 30);
  EXPECT_DOUBLE_EQ(s.transport, 25.5);
  EXPECT_DOUBLE_EQ(s.roundOff, 0.5);
  // 746 + 1000 + 300 + 5 = 2051, with the bill that has no status included.
  EXPECT_DOUBLE_EQ(s.grand, 2051);
  // Only bills marked Paid: 746 + 300 = 1046.
  EXPECT_DOUBLE_EQ(s.paid, 1046);
  EXPECT_DOUBLE_EQ(s.credit, 1000);
  // 746 from the cash bill and 100 from the split one; the 5 of the bill without status would make
  // it 851.
  EXPECT_DOUBLE_EQ(s.cash, 846);
  EXPECT_DOUBLE_EQ(s.upi, 150);
  EXPECT_DOUBLE_EQ(s.card, 50);
}

TEST(RecordCells, FollowTheColumnsRules) {
  // A nearly bare record, so most cells show what stands in for an absent value. The time is 14:00
  // to pin the twelve-hour form with PM.
  const auto rows = rowsOf({Record{{"timestamp", ms(at(2025, 6, 1, 14))},
                                   {"roundOff", -0.4},
                                   {"labourCharge", 0},
                                   {"writeOffAmount", 3},
                                   {"paymentMethod", "Cash"}}});
  const QStringList c = rowCells(rows[0], 1, "SAR");
  // One cell fewer than the 22 headings and widths checked below; a new column has to change all
  // three together.
  ASSERT_EQ(c.size(), 21);
  EXPECT_EQ(c[1], "01 Jun 2025, 02:00 PM");
  EXPECT_EQ(c[2], "N/A");
  EXPECT_EQ(c[3], "01 Jun 2025") << "the entry date stands in";
  EXPECT_EQ(c[4], "-");
  EXPECT_EQ(c[5], "Unknown");
  EXPECT_EQ(c[6], "-");
  EXPECT_EQ(c[9], "-");
  EXPECT_EQ(c[13], "SAR3.00");
  // The minus sign follows the currency, and a negative round-off is shown instead of being
  // treated as empty.
  EXPECT_EQ(c[14], "SAR-0.40");
  // A payment method alone does not make a bill paid; without a status the cell reads Unpaid.
  EXPECT_EQ(c[16], "Unpaid");
  int width = 0;
  for (int w : columnWidths()) width += w;
  EXPECT_EQ(width, 2450);
  EXPECT_EQ(columnWidths().size(), 22u);
  EXPECT_EQ(tableHeadings("VAT").size(), 22);
}

// ---------------------------------------------------------------- CSV

QStringList csvFields(const QString& path) {
  // Lets Python's csv module parse the file and print the field count of each record, so the
  // quoting is judged by an independent reader. Needs python3 on the machine. newline='' leaves
  // line ends to the csv reader, which keeps a line break inside quotes within its field.
  const auto run = test_support::runTool(
      "python3",
      {"-c",
       "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')): print(len(r))",
       path});
  return run.text().split('\n', Qt::SkipEmptyParts);
}

TEST(RecordsCsv, WritesRowsAndTheTotalLineAsASpreadsheetReadsThem) {
  const auto rows = rowsOf(threeBills());
  const RecordsView v = applyFilters(rows, {});
  const QString csv = purchaseRecordsCsv(rows, v.shown, "VAT", ms(at(2025, 7, 1)));
  const QStringList lines = csv.split('\n');
  // Heading, three bills, the total line, and the empty piece after the closing LF make six.
  ASSERT_EQ(lines.size(), 6) << csv.toStdString();
  EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends in LF";
  EXPECT_FALSE(csv.contains('\r'));
  EXPECT_TRUE(
      lines[0].startsWith("S.No,Entry Date,Internal Bill No.,Supplier Inv Date,Supplier Inv No.,Supplier "
                          "Name,Supplier VAT No.,Taxable Amt,VAT Amt,"));
  EXPECT_TRUE(lines[0].endsWith("Final Total,Status,Method,Cash,Bank Transfer,Card,Narration"));
  // The sums cover the three listed bills: taxable 690 + 1000 + 300 = 1990, final 746 + 1000 + 300
  // = 2046. The total line has two decimals, while the bill rows below show 746.0 and 25.5.
  EXPECT_EQ(lines[4],
            ",,,,,TOTAL,,1990.00,30.00,0.00,25.50,0.00,0.00,0.00,0.50,2046.00,,,846.00,150.00,50.00,");
  // Newest first puts bill 001 on the last bill line, index 3, and bill 002 on index 2.
  const QString b1 = lines[3];
  EXPECT_TRUE(b1.contains(",746.0,")) << b1.toStdString();
  EXPECT_TRUE(b1.contains(",25.5,"));
  // Inner quotes are doubled and the field is wrapped in quotes, the usual CSV escape.
  EXPECT_TRUE(b1.endsWith("\"say \"\"hi\"\"\"")) << b1.toStdString();
  // The apostrophe before the equals sign makes a spreadsheet show the narration as text instead
  // of evaluating it as a formula.
  EXPECT_TRUE(lines[2].endsWith("\"'=1+1\"")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains("\"Credit\",\"None\""));

  QTemporaryDir dir;
  // The tax name goes into the headings, so a comma, a quote or a line break in it would shift the
  // columns if the heading were not quoted.
  for (const char* taxName : {"VAT", "VAT, 15%", "Tax \"A\"\nB"}) {
    const QString path = writeCsv(purchaseRecordsCsv(rows, v.shown, taxName, 0), csvFileName(7), dir.path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE(f.peek(3).startsWith("\xEF\xBB\xBF"));
    const QStringList counts = csvFields(path);
    // Five records: the heading, three bills and the total. The line break in the last tax name
    // must not add a sixth.
    ASSERT_EQ(counts.size(), 5) << taxName;
    for (const QString& n : counts) EXPECT_EQ(n, "22") << taxName;
  }
  EXPECT_EQ(csvFileName(7), "Purchase_Records_7.csv");
}

// ---------------------------------------------------------------- deletion

class PurchaseDeletion : public test_support::DataTest {
 public:
  // The base sets up the data root first, because everything after it writes to the store.
  // Purchases and the journal get their tables here, since some tests reach them without saving a
  // bill.
  void SetUp() override {
    DataTest::SetUp();
    purchase_test::storeBillWorld();
    store::Purchase::ensureTable();
    store::Invstock::ensureTable();
  }
  // Dereferences the lookup directly, so the supplier must be stored; stock below asks the same of
  // its product.
  Record supplier() { return *store::Supplier::get("ACME"); }
  double stock(const char* id) { return store::num(*store::Product::get(id), "quantity"); }
  // The save's own bill, with an older cash entry of it and other entries.
  void savedBill(const char* status = "Paid") {
    BillEntry e = purchase_test::cardBill();
    e.status = status;
    ASSERT_TRUE(savePurchase(e, purchase_test::clockAt(at(2025, 6, 2))).saved());
    // Read again after the save, so the update carries the entries the save has just posted along
    // with the three added here.
    Record s = supplier();
    s["transactions"].push_back(Record{
        {"date", 1}, {"debit", 10.0}, {"credit", 0.0}, {"voucher", "Payment"}, {"ref", "PAY-3 | By Cash"}});
    // Belongs to the bill although its number stands after the method, so the deletion has to
    // remove it too.
    s["transactions"].push_back(Record{{"date", 1},
                                       {"debit", 5.0},
                                       {"credit", 0.0},
                                       {"voucher", "Payment on Purchase"},
                                       {"ref", "Cash | PUR-001-2025-26"}});
    // Shares its first characters with the bill's number but is another bill; a plain prefix
    // comparison would delete it.
    s["transactions"].push_back(Record{
        {"date", 1}, {"debit", 0.0}, {"credit", 9.0}, {"voucher", "Purchase"}, {"ref", "PUR-0012-2025-26"}});
    ASSERT_TRUE(store::Supplier::update(s));
  }
  QStringList refs() {
    QStringList out;
    const Record s = supplier();
    for (const Record& e : s["transactions"]) out << store::text(e, "ref");
    return out;
  }
};

TEST_F(PurchaseDeletion, ReversesStockJournalLedgerAndDeletesTheBill) {
  savedBill();
  // 150 in stock plus 10 boxes of 12 gives 270.
  ASSERT_EQ(stock("P1"), 270);
  const DeleteOutcome out = deletePurchase("PUR-001-2025-26", "2025-06-03T10:00:00.000");
  ASSERT_TRUE(out.done()) << out.error.toStdString();
  EXPECT_EQ(stock("P1"), 150);
  EXPECT_EQ(stock("P2"), 7);
  int reversed = 0;
  // The journal also keeps the rows written by the save, so only those with the deletion's
  // narration are counted: 120 for P1 and 5 for P2.
  for (const Record& row : store::Invstock::getAll())
    if (row["narration"] == "Purchase Bill Deleted (Bill No: PUR-001-2025-26)") {
      ++reversed;
      EXPECT_TRUE(store::num(row, "minusQty") == 120 || store::num(row, "minusQty") == 5);
    }
  EXPECT_EQ(reversed, 2);
  // Three entries go: the purchase, its card payment and the older cash payment. The two foreign
  // ones stay, in their order.
  EXPECT_EQ(refs(), (QStringList{"PAY-3 | By Cash", "PUR-0012-2025-26"}));
  EXPECT_FALSE(store::Purchase::get("PUR-001-2025-26"));
  EXPECT_EQ(store::num(supplier(), "credit"), 0);
}

TEST_F(PurchaseDeletion, ACreditBillClampsCreditAtZero) {
  Record s = supplier();
  // Less than the bill's 1000, so a plain subtraction would leave -400.
  s["credit"] = 600.0;
  ASSERT_TRUE(store::Supplier::update(s));
  Record bill = {
      {"id", "PUR-009-2025-26"}, {"supplierId", "ACME"}, {"finalTotal", 1000}, {"paymentStatus", "Credit"}};
  ASSERT_TRUE(store::Purchase::add(bill));
  ASSERT_TRUE(deletePurchase("PUR-009-2025-26", "2025-06-03T10:00:00.000").done());
  EXPECT_EQ(store::num(supplier(), "credit"), 0);
}

TEST_F(PurchaseDeletion, ALineWhoseProductIsGoneChangesNothing) {
  savedBill();
  // Removed after the save, so the bill still has a line for a product the store no longer holds.
  ASSERT_TRUE(store::Product::remove("P2"));
  const auto before = store::Invstock::getAll().size();
  ASSERT_TRUE(deletePurchase("PUR-001-2025-26", "x").done());
  // One row, for P1 only. The P2 line is skipped without stopping the deletion, whereas a save
  // does write a journal row for such a line.
  EXPECT_EQ(store::Invstock::getAll().size(), before + 1);
  EXPECT_EQ(stock("P1"), 150);
}

TEST_F(PurchaseDeletion, ABillWithoutIdLeavesEveryLedgerEntry) {
  Record s = supplier();
  s["transactions"] =
      Record::array({Record{{"ref", "PAY-1 | By Cash"}, {"debit", 5.0}}, Record{{"ref", "anything"}}});
  ASSERT_TRUE(store::Supplier::update(s));
  // Written with SQL directly, so the row does not pass through the store's add.
  store::Database::write([](SQLite::Database& db) {
    db.exec("INSERT INTO purchases (id, data) VALUES ('', '{\"supplierId\":\"ACME\",\"finalTotal\":1}')");
  });
  ASSERT_TRUE(deletePurchase("", "x").done());
  // Entries are matched by reference, and a bill without an id must not claim any of them.
  EXPECT_EQ(refs(), (QStringList{"PAY-1 | By Cash", "anything"}));
}

TEST_F(PurchaseDeletion, ABillAlreadyGoneChangesNothing) {
  const DeleteOutcome out = deletePurchase("PUR-404-2025-26", "x");
  EXPECT_FALSE(out.done());
  // A known cause is named in reason; a failure inside the store leaves reason empty, as the next
  // test checks.
  EXPECT_EQ(out.reason, kBillGone);
}

TEST_F(PurchaseDeletion, AFailedSupplierWriteLeavesTheStockAndTheBill) {
  savedBill();
  // The trigger comes after savedBill, because the save updates the supplier as well and would
  // fail on it.
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER fail_supplier BEFORE UPDATE ON suppliers BEGIN SELECT RAISE(ABORT, 'injected'); END");
  });
  const auto rows = store::Invstock::getAll().size();
  const DeleteOutcome out = deletePurchase("PUR-001-2025-26", "x");
  EXPECT_FALSE(out.done());
  EXPECT_TRUE(out.reason.isEmpty());
  // Neither the stock nor the journal keeps a trace of the attempt, because the supplier's failure
  // undoes the whole transaction.
  EXPECT_EQ(stock("P1"), 270);
  EXPECT_EQ(store::Invstock::getAll().size(), rows);
  EXPECT_TRUE(store::Purchase::get("PUR-001-2025-26"));
}

TEST(PurchaseEntries, BelongToTheBillByTheirReference) {
  // The number must be a whole part of the reference, alone or on either side of the bar, with or
  // without blanks around it. More digits or text attached to it make it a different reference.
  const struct {
    const char* ref;
    bool own;
  } cases[] = {{"PUR-001-2025-26", true},        {"PUR-001-2025-26 | Card", true},
               {"Cash | PUR-001-2025-26", true}, {"PAY-3 | By Cash", false},
               {"PUR-0012-2025-26", false},      {"x PUR-001-2025-26", false},
               {"UPI|PUR-001-2025-26", true}};
  for (const auto& c : cases)
    EXPECT_EQ(isEntryOfPurchase(Record{{"ref", c.ref}}, "PUR-001-2025-26"), c.own) << c.ref;
  // Two empty values are equal as text, yet must not count as a match.
  EXPECT_FALSE(isEntryOfPurchase(Record{{"ref", ""}}, ""));
  EXPECT_FALSE(isEntryOfPurchase(Record::object(), "PUR-001-2025-26"));
}

// The name links this body to the runUntilCrashPoint call below, so the two must change together.
ORBAY_CRASH_SCENARIO(deletePurchaseBill) { deletePurchase("PUR-001-2025-26", "2025-06-03T10:00:00.000"); }

TEST_F(PurchaseDeletion, AKillInsideTheDeletionLeavesTheBillWhole) {
  savedBill();
  const auto rows = store::Invstock::getAll().size();
  const auto run =
      test_support::runUntilCrashPoint("deletePurchaseBill", data().root(), kCrashInsidePurchaseDelete);
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  // Closed so that the checks below read the database opened afresh after the kill.
  store::Database::closeForTesting();
  EXPECT_EQ(stock("P1"), 270);
  EXPECT_EQ(store::Invstock::getAll().size(), rows);
  EXPECT_TRUE(store::Purchase::get("PUR-001-2025-26"));
}

class RecordsRead : public test_support::DataTest {};

TEST_F(RecordsRead, ReadsTheListedKeysAndEachSuppliersCurrentNumber) {
  store::Supplier::ensureTable();
  // This number is on the supplier only; none of the bills stores it, so finding it in a row
  // proves that it was looked up at read time.
  Record s = {{"id", "S1"}, {"name", "Acme"}, {"gstNo", "NEW-9"}};
  ASSERT_TRUE(store::Supplier::add(s));
  for (Record d : threeBills()) ASSERT_TRUE(store::Purchase::add(d));
  const auto rows = loadPurchaseRecords();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "PUR-003-2025-26");
  EXPECT_EQ(rows[0].taxNumber, "NEW-9");
  EXPECT_FALSE(rows[2].doc.contains("items"));
  // The oldest bill was stored with 16 keys; all but items come back, and keys it never had are
  // not added.
  EXPECT_EQ(rows[2].doc.size(), 15u) << rows[2].doc.dump();
}

}  // namespace
