// The purchase records driven as a user drives them: the empty list and its
// share, the pages of 101 bills, the search back to page 1, the total and
// the summary sheet, the CSV handed to the share sheet, and the deletion
// behind the PIN (wrong, blank-padded, an account without one); the table,
// the summary and the PIN dialog in English and Arabic.

#include <app/purchasing/purchase_records.h>
#include <app/purchasing_pages/purchase_records_page.h>
#include <app/purchasing_pages/purchase_voucher_screen.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/toast_wait.h>

#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using purchasing::PurchaseRecordsPage;
using store::Record;

// Drops the Unicode isolate marks U+2068 and U+2069, which are invisible on screen but would make
// a comparison fail. The string is taken by value because remove() changes it in place.
QString unmarked(QString shown) { return shown.remove(QChar(0x2068)).remove(QChar(0x2069)); }

Record shopAccount(const char* pin = "1234") {
  Record a = test_support::accountRecord({.pin = pin});
  a["currencySymbol"] = "SAR";
  a["taxName"] = "VAT";
  return a;
}

// SetUp leaves the store empty, so a test chooses its own data: nothing at all, 101 bare bills, or
// threeBills(). It then calls open(), which waits until the list has been read.
class PurchaseRecordsScreens : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The tables are created up front because one test writes its bills with plain SQL, which
    // would fail on a missing table.
    store::Purchase::ensureTable();
    store::Supplier::ensureTable();
    store::Product::ensureTable();
    (void)nav->push(new QWidget);
  }
  // One paid in cash, one on credit and one split over three ways of payment. Totals: 746 + 1000 +
  // 300 = 2046 due, of which 746 + 300 = 1046 is paid and 1000 open; cash is 746 + 100 = 846.
  void threeBills() {
    const std::int64_t day = 1748736000000LL;  // 1 June 2025
    // The ledger holds one entry for the first bill and one payment that has nothing to do with
    // it. Deleting the bill must take the first and leave the second.
    Record s = {{"id", "S1"},
                {"name", "Acme"},
                {"gstNo", "300111"},
                {"debit", 746.0},
                {"credit", 1746.0},
                {"transactions", Record::array({Record{{"ref", "PUR-001-2025-26"}, {"credit", 746.0}},
                                                Record{{"ref", "PAY-3 | By Cash"}, {"debit", 5.0}}})}};
    ASSERT_TRUE(store::Supplier::add(s));
    // The stock of 150 includes the 120 that the first bill brought in, so 30 must remain once
    // that bill is deleted.
    Record p = {{"id", "P1"}, {"name", "Tea"}, {"quantity", 150}};
    ASSERT_TRUE(store::Product::add(p));
    // The times lie one second apart, which fixes the order. The list shows the newest first, so
    // PUR-001 ends up in the last row.
    const Record bills[] = {
        {{"id", "PUR-001-2025-26"},
         {"timestamp", day},
         {"supplierId", "S1"},
         {"supplierName", "Acme <i>Co</i>"},
         {"taxableTotal", 690},
         {"taxTotal", 30},
         {"transportCharge", 25.5},
         {"roundOff", 0.5},
         {"finalTotal", 746},
         {"paymentStatus", "Paid"},
         {"paymentMethod", "Cash"},
         {"cashAmount", 746},
         {"items", Record::array({Record{
                       {"itemType", "Inventory"}, {"id", "P1"}, {"name", "Tea"}, {"baseQty", 120}}})}},
        {{"id", "PUR-002-2025-26"},
         {"timestamp", day + 1000},
         {"supplierName", "Beta"},
         {"taxableTotal", 1000},
         {"finalTotal", 1000},
         {"paymentStatus", "Credit"},
         {"paymentMethod", "None"}},
        {{"id", "PUR-003-2025-26"},
         {"timestamp", day + 2000},
         {"supplierName", "Gamma"},
         {"taxableTotal", 300},
         {"finalTotal", 300},
         {"paymentStatus", "Paid"},
         {"paymentMethod", "Split"},
         {"cashAmount", 100},
         {"upiAmount", 150},
         {"cardAmount", 50}}};
    for (Record b : bills) ASSERT_TRUE(store::Purchase::add(b));
  }
  PurchaseRecordsPage* open(const Record& account = shopAccount()) {
    auto* page = new PurchaseRecordsPage(account);
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  // Opens the PIN dialog of the first listed bill, types `pin` and confirms.
  void confirmDeletion(PurchaseRecordsPage* page, const QString& pin) {
    // The row taken is the last one, which for threeBills() is the oldest bill, PUR-001. The
    // helper returns right after the click, so callers learn the outcome from the toast.
    auto deleting = page->_deletePurchase(page->model()->rowAt(page->model()->rowCount() - 1).doc);
    ui::DialogBox* box = test_support::waitForDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), purchasing::kDeletePinDialogName);
    box->findChild<ui::CustomTextFromField*>("pin")->setText(pin);
    // A real mouse click, so the button has to be shown and enabled for the deletion to go on.
    QPushButton* confirm = box->findChild<QPushButton*>("confirmDelete");
    QTest::mouseClick(confirm, Qt::LeftButton);
  }
};

TEST_F(PurchaseRecordsScreens, NoPurchasesShowThePictureAndShareNothing) {
  PurchaseRecordsPage* page = open();
  EXPECT_TRUE(page->showsEmpty());
  // With nothing listed the export stops at this message, before any file is made.
  auto sharing = page->_shareExcel();
  EXPECT_EQ(test_support::takeToast(), "No records to process");
}

TEST_F(PurchaseRecordsScreens, HundredAndOneBillsMakeTwoPagesAndASearchReturnsToTheFirst) {
  store::Database::write([](SQLite::Database& db) {
    // A recursive query writes the 101 bills in one statement instead of 101 calls. Each is worth
    // 1, and the times rise by a millisecond so that the order is fixed.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101) "
        "INSERT INTO purchases (id, data) SELECT printf('PUR-%03d-2025-26', i), "
        "json_object('id', printf('PUR-%03d-2025-26', i), 'timestamp', 1748736000000 + i, 'finalTotal', 1) "
        "FROM n");
  });
  PurchaseRecordsPage* page = open();
  EXPECT_EQ(page->pageText(), "Page 1/2");
  EXPECT_FALSE(page->prevEnabled());
  page->nextPage();
  // A page holds 100 bills, so one is left for the second. Its serial number is 101 because the
  // count runs on across pages.
  EXPECT_EQ(page->model()->rowCount(), 1);
  EXPECT_EQ(unmarked(page->model()->data(page->model()->index(0, 0), Qt::DisplayRole).toString()), "101");
  EXPECT_FALSE(page->nextEnabled());
  // Typed in lower case and while on page 2. It matches PUR-001 to PUR-009 but not PUR-010, so
  // nine bills of 1 each give 9.00, and the view must go back to page 1, as page 2 no longer
  // exists.
  page->setSearch("pur-00");
  EXPECT_EQ(page->currentPage(), 1);
  EXPECT_EQ(page->view().shown.size(), 9u);
  EXPECT_EQ(page->totalText(), "Total Purchases: SAR9.00");
}

TEST_F(PurchaseRecordsScreens, TheTotalBarAndTheCsvOfTheListedBills) {
  threeBills();
  test_support::RecordingShareScope share;
  QTemporaryDir copies;
  share->copyInto = copies.path();
  PurchaseRecordsPage* page = open();
  EXPECT_EQ(page->totalText(), "Total Purchases: SAR2046.00");
  // The oldest bill is in the third row. Its supplier name contains tags, which the model must
  // hand out as typed.
  EXPECT_EQ(unmarked(page->model()->data(page->model()->index(2, 5), Qt::DisplayRole).toString()),
            "Acme <i>Co</i>");
  auto sharing = page->_shareExcel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !share->shared.isEmpty(); }, 5000));
  // The page is busy until the share is over, so the test waits for that as well before it reads
  // the copied file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
  QFile csv(copies.filePath(QFileInfo(share->shared.front()).fileName()));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n');
  EXPECT_EQ(lines.at(4),
            ",,,,,TOTAL,,1990.00,30.00,0.00,25.50,0.00,0.00,0.00,0.50,2046.00,,,846.00,150.00,50.00,");
  EXPECT_TRUE(QFileInfo(share->shared.front()).fileName().startsWith("Purchase_Records_"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
}

TEST_F(PurchaseRecordsScreens, AWrongPinDeletesNothingAndABlankPaddedOneDeletes) {
  threeBills();
  PurchaseRecordsPage* page = open();
  // The refused attempt comes first and the bill must still be there afterwards, so the second
  // attempt works on untouched data.
  confirmDeletion(page, "9999");
  EXPECT_EQ(test_support::takeToast(), "Incorrect PIN. Deletion cancelled.");
  EXPECT_TRUE(store::Purchase::get("PUR-001-2025-26"));
  // Blanks around the typed PIN are ignored.
  confirmDeletion(page, " 1234 ");
  EXPECT_EQ(test_support::takeToast(), "Purchase deleted, stock reverted & ledger updated");
  EXPECT_FALSE(store::Purchase::get("PUR-001-2025-26"));
  // 150 in stock less the 120 received with the deleted bill.
  EXPECT_EQ(store::num(*store::Product::get("P1"), "quantity"), 30);
  const Record s = *store::Supplier::get("S1");
  EXPECT_EQ(s["transactions"].size(), 1u);
  // The page reads its list again after the toast. Waiting for isLoading() alone could succeed
  // before that reading has begun, so the count is part of the condition.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading() && page->allPurchases().size() == 2; }, 3000));
}

TEST_F(PurchaseRecordsScreens, AnAccountWithoutPinIsRefused) {
  threeBills();
  Record account = shopAccount();
  // Both keys have to go, or one of them would still supply a PIN. An empty input must not count
  // as equal to a PIN that isn't there.
  account.erase("pin");
  account.erase("adminPin");
  PurchaseRecordsPage* page = open(account);
  confirmDeletion(page, "");
  EXPECT_EQ(test_support::takeToast(), "Incorrect PIN. Deletion cancelled.");
  EXPECT_EQ(store::Purchase::getAll().size(), 3u);
}

TEST_F(PurchaseRecordsScreens, ABillGoneMeanwhileIsTold) {
  threeBills();
  PurchaseRecordsPage* page = open();
  // Removed behind the page's back: the list still shows the row, so the deletion starts from a
  // bill that the store no longer has.
  ASSERT_TRUE(store::Purchase::remove("PUR-001-2025-26"));
  confirmDeletion(page, "1234");
  EXPECT_EQ(test_support::takeToast(), "Failed to delete purchase: the bill no longer exists.");
}

TEST_F(PurchaseRecordsScreens, TheRouteOpensTheRecords) {
  QWidget* page = ui::Routes::make(ui::routes::kPurchaseRecords, shopAccount());
  EXPECT_TRUE(qobject_cast<PurchaseRecordsPage*>(page));
  delete page;
}

class PurchaseRecordsInLanguage : public PurchaseRecordsScreens,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(PurchaseRecordsInLanguage, TheTableTheSummaryAndThePinDialogShowTheirTexts) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  threeBills();
  PurchaseRecordsPage* page = open();
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(nav.get(), "purchase_records_" + code).saved());
  auto summary = page->_showSummaryBottomSheet();
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_TRUE(sheet);
  QStringList values;
  // findChildren() returns the labels in the order of the widget tree, so the values can be
  // compared as one list from top to bottom.
  for (auto* t : sheet->findChildren<ui::Text*>("summaryValue")) values << unmarked(t->shownText());
  // The sheet starts with the number of bills and passes through the charges to the total of 2046.
  // Then come paid 1046 and credit 1000, which add up to it, and the paid part by cash, UPI and
  // card.
  EXPECT_EQ(values, (QStringList{"3", "SAR1990.00", "SAR30.00", "SAR0.00", "SAR25.50", "SAR0.00", "SAR0.00",
                                 "SAR0.00", "SAR0.50", "SAR2046.00", "SAR1046.00", "SAR1000.00", "SAR846.00",
                                 "SAR150.00", "SAR50.00"}));
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(sheet, "purchase_summary_" + code).saved());
  // The sheet must be gone before the PIN dialog opens, or waitForDialog() could return the wrong
  // one.
  sheet->done(0);
  QTest::qWait(20);
  auto deleting = page->_deletePurchase(page->model()->rowAt(0).doc);
  ui::DialogBox* pin = test_support::waitForDialog();
  ASSERT_TRUE(pin);
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(pin, "purchase_delete_pin_" + code).saved());
  // Closed without a PIN, so the dialog is seen for its picture and no bill is deleted.
  pin->done(0);
  QTest::qWait(20);
}

INSTANTIATE_TEST_SUITE_P(Languages, PurchaseRecordsInLanguage, ::testing::Values("en", "ar"));

}  // namespace
