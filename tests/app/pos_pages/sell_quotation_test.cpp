// A saved quotation into the selling screen: the picker and its filter, the
// confirmation before the cart is replaced, the product each item finds,
// what is refused, and what the checkout receives and leaves behind.

#include <tests/app/pos/selling_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>
#include <tests/support/source_language.h>

#include <app/pos/cart_lines.h>
#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/quotation_picker.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/quotation.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/toast.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace {

using pos::PointOfSalePage;
using pos::QuotationPickerDialog;
using sale_test::SellingScreen;
using store::Record;

// Builds one line of a quotation as it is stored. Quantity and price are Records, not numbers, so
// a test can pass a number, a text such as "3" that has to be read as a number, or an "x" that
// cannot be.
Record item(const char* productId, const char* barcode, const char* name, Record quantity, Record price) {
  return Record{{"productId", productId}, {"barcode", barcode}, {"name", name},
                {"quantity", quantity},   {"price", price},     {"note", ""}};
}

// Builds a stored quotation with the same customer, note, discount and total unless `more` says
// otherwise. The discount is a text, "3.5", so loading it also tests its reading as a number. The
// total of 42 is not worked out from the items: two apples at 10 still give 42 here.
Record quotation(const char* id, const char* number, Record items, const Record& more = Record::object()) {
  Record q{{"id", id},
           {"number", number},
           {"customerName", "Omar"},
           {"customerPhone", "0500000000"},
           {"customerAddress", "Riyadh"},
           {"total", 42},
           {"discount", "3.5"},
           {"note", "deliver friday"},
           {"items", std::move(items)}};
  // Runs after the defaults are set, so a key in `more` replaces the default of the same name. The
  // picker tests get their dates, names and totals this way.
  for (const auto& [k, v] : more.items()) q[k] = v;
  return q;
}

class SellQuotation : public SellingScreen {
 protected:
  void SetUp() override {
    SellingScreen::SetUp();
    // A skip in the base set-up only returns from that function, so without this check the table
    // would be created for a test that is not going to run.
    if (IsSkipped()) return;
    // The test of the unreadable table drops it without saving a quotation first, so the table has
    // to exist before the test body starts.
    store::Quotation::ensureTable();
  }
  // Opens the picker from the header button.
  QuotationPickerDialog* openPicker(PointOfSalePage* page) {
    // The company's currency comes after the first load.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->currencySymbol().isEmpty(); }, 3000));
    // Clears an older toast, so that what toastText() gives after the load comes from this choice.
    ui::Toast::dismiss();
    // The choice goes on behind the open dialog and ends after it is answered. The fixture keeps
    // the task so that finish() can wait for that end.
    choosing_ = std::make_unique<QCoro::Task<>>(page->_chooseQuotationForPos());
    // The cast gives null when no dialog came or another kind did, which is why callers assert the
    // result before they use it.
    return qobject_cast<QuotationPickerDialog*>(test_support::waitForDialog());
  }
  // Picks the quotation of `number` and, when the cart was not empty,
  // answers the confirmation with `load`.
  void pick(PointOfSalePage* page, const QString& number, bool load = true) {
    // Read before the pick, because a load into an empty cart fills it, and a later look would
    // then expect a confirmation that is not coming.
    const bool asks = !cart().empty();
    QuotationPickerDialog* picker = openPicker(page);
    // A failed ASSERT in a helper leaves the helper and not the test, so the test body still runs
    // on after it with the cart as it was.
    ASSERT_NE(picker, nullptr);
    // Setting the filter narrows the rows, and the first one left is clicked. The number has to
    // put the wanted quotation on top, as it does where a test stores a single quotation.
    picker->searchField()->setText(number);
    ASSERT_FALSE(picker->shownRows().isEmpty()) << number.toStdString();
    QTest::mouseClick(picker->shownRows().first(), Qt::LeftButton);
    // A quotation without items is refused before the confirmation.
    if (asks) {
      // Stays null when the choice ends without a confirmation. The wait stops on either outcome,
      // so a quotation refused early does not cost the full three seconds and nothing is clicked.
      ui::DialogBox* confirm = nullptr;
      (void)QTest::qWaitFor([&] { return (confirm = confirmation()) || choosing_->isReady(); }, 3000);
      if (confirm) confirm->findChild<QPushButton*>(load ? "replaceLoad" : "replaceCancel")->click();
    }
    finish(page);
  }
  // Finds the confirmation by type, visibility and object name, so another open dialog box is not
  // taken for it. It gives null until the dialog is on screen, which lets callers poll it inside a
  // wait.
  static ui::DialogBox* confirmation() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ui::DialogBox*>(w);
          d && d->isVisible() && d->objectName() == "replaceCartDialog")
        return d;
    return nullptr;
  }
  // Waits for the load to end (its product load included); the toast it
  // left is still on show.
  void finish(PointOfSalePage*) {
    // The task is moved out to be run and the pointer is then cleared, so a second call finds
    // nothing to wait for and only processes events.
    if (choosing_) test_support::runTask(std::move(*choosing_));
    choosing_.reset();
    QCoreApplication::processEvents();
  }
  // Holds a task from openPicker() until finish() takes it, and is null outside that span. pick()
  // also asks it whether the choice has already ended.
  std::unique_ptr<QCoro::Task<>> choosing_;
};

// ---------------------------------------------------------------- loading

TEST_F(SellQuotation, ALoadedQuotationReplacesTheCartAfterConfirmingAndEmptiesSearchAndCategory) {
  // Category, search text and a cart line are all set before the load, so that there is something
  // for it to clear or replace.
  store::ProductCategory::add(Record{{"id", "Fruit"}, {"name", "Fruit"}});
  addProduct("A", "Apple", 10, {{"category", "Fruit"}});
  addProduct("B", "Bread", 10, {{"barcode", "B-1"}});
  addProduct("C", "Cheese", 10);
  // One item has numbers and no barcode, the other has its quantity and price as texts. Both must
  // reach the cart as numbers: "3" as 3 and "1.25" as 1.25.
  store::Quotation::save(quotation(
      "q1", "QT-7", Record::array({item("A", "", "Apple", 2, 4.5), item("B", "B-1", "Bread", "3", "1.25")})));
  PointOfSalePage* page = open();
  // With cheese in the cart the load has to ask first. Cancel is tried before the real load on the
  // same page, so the second pick also shows that a refusal leaves the page ready for another try.
  test_support::runTask(page->tapProduct(*store::Product::get("C")));
  page->selectCategory(QString("Fruit"));
  typeSearch(page, "app");

  pick(page, "QT-7", /*load=*/false);
  EXPECT_EQ(cart().size(), 1u) << "Cancel keeps the cart";
  EXPECT_TRUE(cart().contains("C"));
  // The source id is what ties a sale to its quotation, so a cancelled load must not leave one
  // behind.
  EXPECT_FALSE(page->quotation().sourceId.has_value());

  pick(page, "QT-7");
  ASSERT_EQ(cart().size(), 2u) << cart().dump();
  QStringList keys;
  for (const auto& [k, v] : cart().items()) keys << QString::fromStdString(k);
  EXPECT_EQ(keys, (QStringList{"A", "B"})) << "in the quotation's order";
  EXPECT_EQ(store::num(cart()["A"], "quantity"), 2.0);
  EXPECT_EQ(store::num(cart()["A"], "price"), 4.5);
  EXPECT_EQ(store::num(cart()["B"], "quantity"), 3.0);
  EXPECT_EQ(store::num(cart()["B"], "originalTakeaway"), 1.25);
  EXPECT_EQ(page->searchText(), "");
  EXPECT_FALSE(page->selectedCategory().has_value());
  EXPECT_EQ(toastText(), "Quotation QT-7 loaded. Review and checkout to create an invoice.");
  const PointOfSalePage::QuotationDetails& q = page->quotation();
  EXPECT_EQ(q.customerName, QString("Omar"));
  EXPECT_EQ(q.customerPhone, QString("0500000000"));
  EXPECT_EQ(q.customerAddress, QString("Riyadh"));
  EXPECT_EQ(q.note, QString("deliver friday"));
  EXPECT_EQ(q.number, QString("QT-7"));
  EXPECT_EQ(q.sourceId, QString("q1"));
  EXPECT_EQ(q.discount, 3.5);
  EXPECT_EQ(store::Quotation::getAll().size(), 1u) << "loading changes no quotation";
}

TEST_F(SellQuotation, TheCheckoutGetsTheDiscountAndTheIdAndTheSaleRemovesTheQuotation) {
  addProduct("A", "Apple", 10);
  store::Quotation::save(quotation("q1", "QT-1", Record::array({item("A", "", "Apple", 2, 10)})));
  PointOfSalePage* page = open(1000);
  pick(page, "QT-1");
  ASSERT_EQ(cart().size(), 1u);
  // The task is kept and not awaited yet, because it stays open while the checkout page is on top
  // and the page's inputs have to be read in that time.
  auto paying = page->checkout(PointOfSalePage::Pay::cash);
  pos::CheckoutPage* checkout = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (checkout = qobject_cast<pos::CheckoutPage*>(nav->top())); }, 3000));
  // The quotation's discount text "3.5" arrives as the number 3.5 in the checkout's write-off.
  EXPECT_EQ(checkout->inputs().writeOff, 3.5);
  EXPECT_EQ(checkout->inputs().sourceQuotationId, "q1");
  EXPECT_EQ(checkout->inputs().customerName, "Omar");
  EXPECT_EQ(checkout->inputs().note, "deliver friday");
  // Runs the payment to its end. After it the selling page is on top again, one order is stored,
  // and the quotation that was its source is gone.
  test_support::runTask(std::move(paying));
  EXPECT_EQ(nav->top(), page);
  EXPECT_EQ(store::Order::getAll().size(), 1u);
  EXPECT_TRUE(store::Quotation::getAll().empty()) << "the sale removes the quotation";
  // If the id stayed on the screen, the next sale would still name a quotation that no longer
  // exists.
  EXPECT_FALSE(page->quotation().sourceId.has_value()) << "the screen forgets it";
}

// Walks the two steps of the lookup: the item's product id first, and its barcode when the id is
// empty or unknown. In the third case both products carry 628-A, so a search by barcode alone
// could take Z, and the line has to be A because the id matches exactly.
TEST_F(SellQuotation, AnItemFindsItsProductByIdFirstThenByBarcode) {
  struct Case {
    const char* name;
    const char* productId;
    const char* barcode;
    bool sharedBarcode;
    const char* line;
  };
  for (const Case& c :
       {Case{"by id", "A", "", false, "A"}, Case{"id gone, barcode found", "GONE", "628-A", false, "A"},
        Case{"the exact id over a shared barcode", "A", "628-A", true, "A"},
        Case{"no id, barcode", "", "628-A", false, "A"}}) {
    SCOPED_TRACE(c.name);
    // Removes both products of the round before. Otherwise the Z of the third case would still
    // share 628-A in the fourth, where the barcode alone decides.
    for (const char* id : {"A", "Z"}) store::Product::remove(id);
    // "Z" is stored first, so it comes first by barcode in store order too.
    if (c.sharedBarcode) addProduct("Z", "Zucchini", 10, {{"barcode", "628-A"}});
    addProduct("A", "Apple", 10, {{"barcode", "628-A"}});
    store::Quotation::remove("q");
    store::Quotation::save(
        quotation("q", "QT-9", Record::array({item(c.productId, c.barcode, "Apple", 1, 5)})));
    PointOfSalePage* page = open();
    // The cart belongs to the store and not to the page, so the line of the round before is still
    // there. Emptied here, the pick goes through without a confirmation.
    store::Cart::cart() = Record::object();
    pick(page, "QT-9");
    EXPECT_EQ(cart().size(), 1u) << cart().dump();
    EXPECT_TRUE(cart().contains(c.line)) << cart().dump();
    nav->pop();
    // A popped page is deleted through a deferred event, which processEvents() does not deliver by
    // itself in a test body. Sending it here destroys the old page before the next round changes
    // the store and opens another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SellQuotation, WhatCannotBeLoadedSaysSoAndChangesNothing) {
  struct Case {
    const char* name;
    // A Record and not a list type, so that the last case can store an object where a list is
    // expected.
    Record items;
    const char* toast;
  };
  // A quotation loads whole or not at all: in the first case Apple is in the store, but the
  // unknown Mango stops both. The message names the missing item, or gives its id X when it has no
  // name. A quantity of 0 or "x" and a price of -1 make an item invalid, and with no valid item
  // left the load is refused.
  for (const Case& c :
       {Case{"an unknown product",
             Record::array({item("A", "", "Apple", 1, 5), item("X", "999", "Mango", 1, 5)}),
             "Quotation product missing from POS: Mango"},
        Case{"an unknown product without a name", Record::array({item("X", "", "", 1, 5)}),
             "Quotation product missing from POS: X"},
        Case{"only quantity 0", Record::array({item("A", "", "Apple", 0, 5), item("A", "", "Apple", "x", 5)}),
             "No valid products to load"},
        Case{"a negative price", Record::array({item("A", "", "Apple", 1, -1)}), "No valid products to load"},
        Case{"no items", Record::array(), "This quotation has no products"},
        Case{"items not a list", Record{{"A", 1}}, "This quotation has no products"}}) {
    SCOPED_TRACE(c.name);
    store::Product::remove("A");
    addProduct("A", "Apple", 10);
    addProduct("K", "Kiwi", 10);
    store::Quotation::remove("q");
    store::Quotation::save(quotation("q", "QT-5", c.items));
    PointOfSalePage* page = open();
    store::Cart::cart() = Record::object();
    // Puts one known line in the cart, so that "changes nothing" can be checked: K must still be
    // there alone after the refusal.
    test_support::runTask(page->tapProduct(*store::Product::get("K")));
    pick(page, "QT-5");
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_EQ(cart().size(), 1u);
    EXPECT_TRUE(cart().contains("K"));
    EXPECT_FALSE(page->quotation().sourceId.has_value());
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Zero is the lowest price that loads, where -1 is refused. With tax off the line's tax is 0,
// while originalTax still holds the product's 15.
TEST_F(SellQuotation, APriceOfZeroLoadsAndWithTaxOffTheLineCarriesNoTax) {
  addProduct("A", "Apple", 10, {{"tax", 15}});
  store::Quotation::save(quotation("q", "QT-3", Record::array({item("A", "", "Apple", 1, 0)})));
  // The setting goes straight into its table before the page opens, and the table is created in
  // case nothing has made it yet. The assertion on currentTaxOn() then proves that the page has
  // taken it over.
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, data TEXT)");
    db.exec(
        "INSERT OR REPLACE INTO settings (id, data) VALUES ('setting-tax-toggle', '{\"isTaxEnabled\": "
        "false}')");
  });
  PointOfSalePage* page = open();
  ASSERT_FALSE(page->currentTaxOn());
  pick(page, "QT-3");
  ASSERT_TRUE(cart().contains("A")) << cart().dump();
  EXPECT_EQ(store::num(cart()["A"], "price"), 0.0);
  EXPECT_EQ(store::num(cart()["A"], "tax"), 0.0);
  EXPECT_EQ(store::num(cart()["A"], "originalTax"), 15.0);
}

TEST_F(SellQuotation, AQuotationTableThatCannotBeReadSaysSo) {
  PointOfSalePage* page = open();
  {
    // The table is dropped from a second connection after the page has opened, so only the choice
    // of a quotation meets the error. The inner block closes that connection before the page reads
    // again.
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("DROP TABLE retail_quotations"), SQLITE_OK) << other.lastError();
  }
  test_support::LogCapture log;
  ui::Toast::dismiss();
  // Run to its end directly and not through openPicker(), which would wait for a dialog that must
  // not appear.
  test_support::runTask(page->_chooseQuotationForPos());
  EXPECT_EQ(test_support::visibleDialog(), nullptr) << "no list";
  EXPECT_TRUE(toastText().startsWith("Could not load quotations: ")) << toastText().toStdString();
  EXPECT_GT(toastText().size(), QString("Could not load quotations: ").size()) << "and the reason";
  EXPECT_TRUE(log.contains("no such table")) << log.lines().join("\n").toStdString();
}

// ---------------------------------------------------------------- the picker

TEST_F(SellQuotation, ThePickerListsNewestFirstAndFiltersByNumberCustomerAndPhone) {
  // Dates are given so that the order does not depend on the clock, and the oldest is saved first,
  // so the expected order is the reverse of the saving order.
  store::Quotation::save(quotation("q1", "QT-1", Record::array(), {{"createdAt", "2025-01-01T09:00:00"}}));
  store::Quotation::save(quotation(
      "q2", "QT-2", Record::array(),
      {{"createdAt", "2025-01-02T09:00:00"}, {"customerName", "Layla"}, {"customerPhone", "0511111111"}}));
  store::Quotation::save(quotation("q3", "", Record::array(), {{"createdAt", "2025-01-03T09:00:00"}}));
  PointOfSalePage* page = open();
  QuotationPickerDialog* picker = openPicker(page);
  ASSERT_NE(picker, nullptr);
  // Reads the rows afresh on each call, because a change of the filter changes which rows are
  // shown.
  const auto numbers = [&] {
    QStringList out;
    for (QWidget* row : picker->shownRows()) out << row->findChild<QLabel*>("quotationNumber")->text();
    return out;
  };
  EXPECT_EQ(numbers(), (QStringList{"Quotation", "QT-2", "QT-1"})) << "newest first; no number: Quotation";
  // The quotation has no items, yet the row shows 42.00: the stored total is displayed, not a sum
  // over the items.
  EXPECT_EQ(picker->shownRows().first()->findChild<QLabel*>("quotationTotal")->text(), "ر.س42.00");
  struct Case {
    const char* typed;
    QStringList shown;
  };
  // Spaces around the text and its case are ignored. "0511" is found in Layla's phone and not in
  // the default 0500000000, and "OMAR" finds the two quotations with the default customer. An
  // empty text brings the whole list back.
  for (const Case& c : {Case{" layla ", {"QT-2"}}, Case{"0511", {"QT-2"}}, Case{"qt-1", {"QT-1"}},
                        Case{"OMAR", {"Quotation", "QT-1"}}, Case{"", {"Quotation", "QT-2", "QT-1"}}}) {
    picker->searchField()->setText(c.typed);
    EXPECT_EQ(numbers(), c.shown) << c.typed;
    // isVisibleTo() asks whether the label would show with its dialog, so the answer does not
    // depend on the window itself being on screen.
    EXPECT_FALSE(picker->emptyText()->isVisibleTo(picker)) << c.typed;
  }
  picker->searchField()->setText("nobody");
  EXPECT_TRUE(picker->shownRows().isEmpty());
  EXPECT_TRUE(picker->emptyText()->isVisibleTo(picker));
  EXPECT_TRUE(test_support::showsText(picker, "No quotations found"));
  picker->findChild<QPushButton*>("quotationCancel")->click();
  finish(page);
  EXPECT_EQ(toastText(), "") << "cancel: nothing happens";
  EXPECT_TRUE(cart().empty());
}

TEST_F(SellQuotation, ThePickerAndTheConfirmationLookFinishedInEnglishAndArabic) {
  addProduct("A", "Apple", 10);
  store::Quotation::save(quotation("q1", "QT-1001", Record::array({item("A", "", "Apple", 2, 10)}),
                                   {{"createdAt", "2025-01-01T09:00:00"}, {"total", 20}}));
  // The newer quotation has an Arabic name and a total above a thousand, so the first row of both
  // screenshots shows them.
  store::Quotation::save(
      quotation("q2", "QT-1002", Record::array({item("A", "", "Apple", 1, 10)}),
                {{"createdAt", "2025-01-02T09:00:00"}, {"customerName", "ليلى"}, {"total", 1250.5}}));
  for (const char* language : {"en", "ar"}) {
    // Set before the page opens, so that the page and its dialogs are built in this language.
    test_support::startSourceLanguage(language);
    PointOfSalePage* page = open();
    // A line in the cart is needed for the confirmation to appear at all.
    test_support::runTask(page->tapProduct(*store::Product::get("A")));
    QuotationPickerDialog* picker = openPicker(page);
    ASSERT_NE(picker, nullptr);
    QCoreApplication::processEvents();
    saveScreenshot(picker, QString("sell_quotation_picker_") + language);
    EXPECT_EQ(picker->list()->size(), QSize(530, 430));
    QTest::mouseClick(picker->shownRows().first(), Qt::LeftButton);
    ui::DialogBox* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = confirmation()) != nullptr; }, 3000));
    QCoreApplication::processEvents();
    saveScreenshot(confirm, QString("sell_quotation_replace_") + language);
    confirm->findChild<QPushButton*>("replaceCancel")->click();
    finish(page);
    // Cancel has kept the apple in the cart, so it is taken out by hand before the second language
    // starts.
    store::Cart::cart() = Record::object();
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
  }
}

}  // namespace
