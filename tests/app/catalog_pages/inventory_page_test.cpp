// The inventory page as a person meets it: live stock from the journal,
// the chips and the search, the adjustment dialog and its refusals, the
// kept copies that a keystroke does not read again, and the page in English
// and Arabic.

#include <app/catalog/stock_adjustment.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/inventory_page.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/app/catalog_pages/catalog_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using catalog_pages::InventoryPage;
using store::Invstock;
using store::Product;
using store::Record;

// Stock here is what the journal adds up to, not the quantity kept on the product. The helpers
// write products and journal rows separately so that a test can make the two differ. typeAndSave
// drives the whole adjustment through the dialog and tells a refusal inside the dialog from an
// answer given after it has closed.
class Inventory : public test_support::CatalogScreenTest {
 protected:
  // The connection is made before the push, so a redraw during the push counts as well.
  InventoryPage* open() {
    auto* page = new InventoryPage(Record{{"currencySymbol", "SAR "}});
    bool drawn = false;
    auto c = QObject::connect(page, &InventoryPage::redrawn, page, [&] { drawn = true; });
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn; }, 5000));
    // The lambda writes to a local variable and the page outlives this call, so a later redraw
    // would write to a variable that is gone.
    QObject::disconnect(c);
    test_support::settle();
    return page;
  }
  void product(const char* id, const char* name, const char* category = "c1", const char* barcode = "") {
    ASSERT_TRUE(Product::add(Record{{"id", id},
                                    {"name", name},
                                    {"category", category},
                                    {"barcode", barcode},
                                    {"price", 10},
                                    {"warningQuantity", "2"}}));
  }
  // Adds only a journal row and leaves the product's own quantity alone. A row of 40 in and 1 out
  // counts as 39.
  void journal(const char* item, double add, double minus) {
    ASSERT_TRUE(Invstock::add(Invstock::makeRow(item, "x", add, minus, "n", "2026-01-01T00:00:00.000")));
  }
  // Opens the dialog of one product, types, presses Save; answers whether
  // the dialog closed.
  bool typeAndSave(InventoryPage* page, const char* id, bool increase, const QString& quantity,
                   const QString& reason = {}) {
    // The adjustment stays pending while its dialog is open, so the returned task is held here
    // and, after a refusal, run to its end.
    auto adjusting = page->adjustStock(id, increase);
    // A QPointer turns null when the dialog is deleted, which makes the visibility check after the
    // click possible in either case.
    QPointer<ui::DialogBox> box = test_support::waitForDialog();
    if (!box) return false;
    box->findChild<ui::CustomTextFromField*>("quantity")->setText(quantity);
    box->findChild<ui::CustomTextFromField*>("reason")->setText(reason);
    QSignalSpy finished(page, &InventoryPage::adjustmentFinished);
    box->findChild<QPushButton*>("save")->click();
    // Gives the dialog the chance to close before its visibility is taken as the answer.
    QCoreApplication::processEvents();
    // A dialog still on show has refused the input. It is rejected and the task finished, so that
    // the page is no longer adjusting and the next call can open a new dialog.
    if (box && box->isVisible()) {
      box->reject();
      test_support::runTask(std::move(adjusting));
      return false;
    }
    // Counted from before the click: the adjustment may end while the click
    // is processed.
    EXPECT_TRUE(finished.count() > 0 || finished.wait(5000));
    return true;
  }
};

TEST_F(Inventory, ListsLiveStockWithVariantsAndFilters) {
  product("P1", "Tea", "c1", "111");
  product("P10", "Coffee", "c2", "123");
  product("P2", "Juice 123", "c1");
  // P1 gets its own 5 and the 2 of its variant P1_red, so 7. P10 also begins with "P1" but is a
  // product of its own: counting it in would give 46. P2 has no rows and stands at 0.
  journal("P1", 5, 0);
  journal("P1_red", 2, 0);
  journal("P10", 40, 1);
  InventoryPage* page = open();
  EXPECT_EQ(page->shownNames(), (QStringList{"Coffee", "Juice 123", "Tea"}));
  EXPECT_DOUBLE_EQ(page->stockOf("P1"), 7);
  EXPECT_DOUBLE_EQ(page->stockOf("P10"), 39);
  EXPECT_DOUBLE_EQ(page->stockOf("P2"), 0);
  auto* figure = page->findChild<QWidget*>("cell_P1")->findChild<QLabel*>("stock");
  EXPECT_TRUE(test_support::showsText(page->findChild<QWidget*>("cell_P1"), "7")) << figure;

  const int reads = page->productReads() + page->stockReads();
  // Coffee matches by its barcode 123 and Juice 123 by its name, while Tea, with barcode 111,
  // drops out.
  ASSERT_TRUE(waitFor(page, &InventoryPage::redrawn, [&] { page->searchField()->setText("123"); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"P10", "P2"})) << "name or barcode";
  // The search text stays in force under the chip: Tea is in c1 too but does not contain 123.
  ASSERT_TRUE(waitFor(page, &InventoryPage::redrawn, [&] { page->chips()->tap(QString("c1")); }));
  EXPECT_EQ(page->shownIds(), (QStringList{"P2"}));
  EXPECT_EQ(page->productReads() + page->stockReads(), reads) << "nothing changed: nothing read again";

  journal("P2", 3, 0);  // a sale on another screen
  // The new search text is what brings on the redraw in which the changed journal is read.
  ASSERT_TRUE(waitFor(page, &InventoryPage::redrawn, [&] { page->searchField()->setText("Juice"); }));
  EXPECT_DOUBLE_EQ(page->stockOf("P2"), 3) << "a journal write is seen at the next redraw";
  // Still only the read made at opening, so a journal write does not cause the products to be read
  // again.
  EXPECT_EQ(page->productReads(), 1);
}

TEST_F(Inventory, AnIncreaseWritesTheRowAndTheQuantity) {
  product("P1", "Tea");
  // The stored quantity is made to disagree with the journal's 10. The result of 12 is 10 + 2,
  // where starting from the stored 7 would give 9.
  ASSERT_TRUE(Product::patch("P1", {{"quantity", 7}}));
  journal("P1", 10, 0);
  InventoryPage* page = open();
  // The spaces around the 2 must not make the input invalid.
  ASSERT_TRUE(typeAndSave(page, "P1", true, " 2 "));
  EXPECT_DOUBLE_EQ(store::num(*Product::get("P1"), "quantity"), 12);
  EXPECT_EQ(Invstock::findBy("narration", "Manual Stock Increase: Inventory Management").size(), 1u);
  EXPECT_DOUBLE_EQ(page->stockOf("P1"), 12) << "the page shows the new stock";
  EXPECT_FALSE(page->adjusting());
}

TEST_F(Inventory, ADecreasePastTheStockIsRefusedWithTheStock) {
  product("P1", "Tea");
  journal("P1", 3, 0);
  InventoryPage* page = open();
  // True although nothing is written: 5 is a valid quantity, so the dialog closes, and the
  // comparison with the stock of 3 is answered by the toast.
  ASSERT_TRUE(typeAndSave(page, "P1", false, "5"));
  EXPECT_EQ(toast(), "Insufficient stock: 3.00 available");
  // Only the row the test wrote itself.
  EXPECT_EQ(Invstock::count(), 1);
}

TEST_F(Inventory, WrongQuantitiesKeepTheDialogOpen) {
  product("P1", "Tea");
  InventoryPage* page = open();
  // Zero, negative, not a number and empty are turned down in the dialog itself. Each round opens
  // a fresh one, which relies on typeAndSave having ended the one before.
  for (const char* q : {"0", "-1", "abc", ""}) EXPECT_FALSE(typeAndSave(page, "P1", true, q)) << q;
  EXPECT_EQ(Invstock::count(), 0);
  EXPECT_FALSE(page->adjusting());
}

TEST_F(Inventory, AFailedWriteIsToldAndLeavesNothing) {
  product("P1", "Tea");
  journal("P1", 1, 0);
  InventoryPage* page = open();
  // The trigger makes each update of a products row fail, while inserts into the journal stay
  // possible. The count of 1 below therefore shows that the journal row does not remain when the
  // product's quantity cannot be written.
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  ASSERT_TRUE(typeAndSave(page, "P1", true, "1"));
  EXPECT_TRUE(toast().startsWith("Stock adjustment failed: ")) << toast().toStdString();
  EXPECT_EQ(Invstock::count(), 1);
}

TEST_F(Inventory, TheLedgerButtonOpensTheStockLedger) {
  InventoryPage* page = open();
  page->ledgerButton()->click();
  test_support::settle();
  ASSERT_NE(nav->top(), page);
  EXPECT_EQ(nav->top()->objectName(), "StockLedgerPage");
  // The object name alone does not tell which class is on top; this rules out the placeholder
  // page.
  EXPECT_EQ(qobject_cast<ui::NotAvailablePage*>(nav->top()), nullptr);
  nav->pop();
  test_support::settle();
  EXPECT_EQ(nav->top(), page);
}

TEST_F(Inventory, ComingBackToTheForegroundRedraws) {
  product("P1", "Tea");
  InventoryPage* page = open();
  const int reads = page->productReads();
  // The application's signal is emitted by hand, as no real change of state happens in the test.
  // Unlike a keystroke, a resume reads the products again even when nothing was written.
  ASSERT_TRUE(waitFor(page, &InventoryPage::redrawn,
                      [&] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive); }));
  EXPECT_EQ(page->productReads(), reads + 1) << "a resume reads again";
  ASSERT_TRUE(waitFor(page, &InventoryPage::redrawn, [&] { page->refreshButton()->click(); }));
  EXPECT_EQ(page->productReads(), reads + 2) << "so does the refresh button";
}

TEST_F(Inventory, InEnglishAndArabic) {
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c1"}, {"name", "Drinks"}}));
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "c2"}, {"name", "مشروبات"}}));
  product("P1", "Tea", "c1");
  product("P2", "Mineral Water 1.5 L", "c1");
  product("P3", "Fresh Orange Juice", "c2");
  journal("P1", 12, 0);
  // A fraction is shown with two decimals, as 1.50, while the whole stock of 7 in the first test
  // is shown as plain 7.
  journal("P2", 1.5, 0);
  journal("P3", 1, 0);
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    InventoryPage* page = open();
    // The redraw that open() waits for does not promise that the chips are filled, so the two
    // categories are awaited before the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->chips()->categories().size() == 2; }, 3000));
    test_support::settle();
    EXPECT_EQ(page->title()->shownText(), code == std::string("en") ? "Inventory" : "المخزون");
    EXPECT_TRUE(test_support::showsText(page, "1.50"));
    saveScreenshot(nav.get(), QStringLiteral("inventory_%1").arg(code));
    // Opens just the dialog, with the given name, so it can be pictured without an adjustment
    // being made.
    auto asking = page->askAdjustment("Tea", true);
    ASSERT_NE(test_support::waitForDialog(), nullptr);
    test_support::settle();
    saveScreenshot(test_support::visibleDialog(), QStringLiteral("inventory_adjust_%1").arg(code));
    test_support::visibleDialog()->reject();
    // The task is brought to its end before its page is popped.
    test_support::runTask(std::move(asking));
    nav->pop();
    test_support::settle();
  }
}

}  // namespace
