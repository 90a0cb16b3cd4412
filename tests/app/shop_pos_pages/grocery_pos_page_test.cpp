// The grocery selling screen: the pad and the figures, the cart table's
// row actions and quantity dialog, the two arrangements, the search and
// barcode intake (scale labels, boxes, names), the tax switch, the checkout
// hand-off (one checkout at a time), the add-product rights, leaving the
// screen, and its screenshots.

#include <tests/app/pos/sale_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/temp_data_root.h>

#include <app/pos/sell_catalog.h>
#include <app/pos_pages/checkout_page.h>
#include <app/shop_pos_pages/grocery_cart_table.h>
#include <app/shop_pos_pages/grocery_pos_page.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/staff.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/toast.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTest>

#include <memory>

namespace grocery_test {
namespace {

using shop_pos::GroceryCartModel;
using shop_pos::GroceryPosPage;
using store::Record;

// The fixture puts one grocery page on top of the navigator and reaches it through its own
// accessors and coroutines. Tests edit the shared cart directly, so they call redraw() before
// reading figures unless the page itself made the change. Coroutines that open a dialog or a page
// are held in a variable, answered, and then finished with run().
class GroceryScreen : public sale_test::SaleScreenTest {
 protected:
  GroceryScreen() : SaleScreenTest({1200, 760}) {}
  // SellCatalog keeps its products outside the page, so closing the page does not clear them. They
  // have to be forgotten separately, or a later read could be answered from products of an earlier
  // state of the database.
  void forgetKept() override { pos::SellCatalog::forget(); }

  // Pushes the screen at `width` and waits for its tax switch to be read.
  GroceryPosPage* open(int width = 1200, const Record& account = Record()) {
    // The width is set before the page is pushed, because the page picks its side-by-side or
    // stacked arrangement from it.
    nav->resize(width, 760);
    // A null account stands for the company record. Tests of rights pass a staff record instead.
    auto* page = new GroceryPosPage(account.is_null() ? company() : account);
    // The task is kept in the fixture and not awaited here, because the test needs the page while
    // it is still open.
    pushing_ = std::make_unique<QCoro::Task<QVariant>>(nav->push(page));
    // Reading the tax switch is asynchronous and can rewrite the tax of lines already in the cart.
    // Returning earlier would let a test read figures that are about to change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->taxRead(); }, 3000));
    QCoreApplication::processEvents();
    return page;
  }
  // Types `text` into the search field and waits for its results.
  static void type(GroceryPosPage* page, const QString& text) {
    // Changing the text can start a load by itself. The explicit loadProducts() gives the test a
    // task to wait for, so the results are in place when type() returns.
    page->searchField()->setText(text);
    run(page->loadProducts());
  }
  // Loads the results as type() does and then submits the same text. A test can therefore check
  // both the list and what the submit did with the cart, the toast and the field.
  static void submit(GroceryPosPage* page, const QString& text) {
    page->searchField()->setText(text);
    run(page->loadProducts());
    run(page->_submitSearch(text));
  }
  // Call this before open(), since the page reads the switch while it opens. `data` is stored as
  // it is given, so a case can also store a value of the wrong JSON type.
  static void storeTaxSwitch(const char* data) {
    store::Database::write([&](SQLite::Database& db) {
      // A test database starts without this table, which AMissingSettingsTableKeepsTaxOnAndSaysWhy
      // relies on, so the table is made here on demand.
      db.exec("CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, data TEXT)");
      // The id is fixed and the insert replaces, so a second case in the same test overwrites the
      // first one's switch.
      SQLite::Statement q(db, "INSERT OR REPLACE INTO settings (id, data) VALUES ('setting-tax-toggle', ?)");
      q.bind(1, data);
      q.exec();
    });
  }
  // A tap on the cell of `key`'s row, at the start, middle or end of it.
  static void tapCell(GroceryPosPage* page, const QString& key, int column, double along) {
    QTableView* table = page->cartTable();
    for (int row = 0; row < page->cartModel()->rowCount(); ++row) {
      // The row is looked up by its cart key, so callers need not know the order in which the
      // table shows the lines.
      if (page->cartModel()->keyAt(row) != key) continue;
      const QRect r = table->visualRect(page->cartModel()->index(row, column));
      // `along` is a fraction of the cell's width. In a cell 100 pixels wide, 0.05 lands 5 pixels
      // from the left edge, where the quantity cell has its minus, and 0.95 lands on its plus.
      const QPoint at(r.left() + int(r.width() * along), r.center().y());
      // visualRect() answers in viewport coordinates, so the click has to go to the viewport and
      // not to the table itself.
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
      QCoreApplication::processEvents();
      return;
    }
    // This marks the test as failed but does not stop it, so the checks after the tap still run
    // and report.
    ADD_FAILURE() << "no row " << key.toStdString();
  }
  // Returns null when no checkout is on top within three seconds, so callers must assert the
  // result before using it. The cast inside the wait gives null for other pages, which keeps the
  // wait going.
  pos::CheckoutPage* waitForCheckout() {
    pos::CheckoutPage* page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = qobject_cast<pos::CheckoutPage*>(nav->top())) != nullptr; },
                          3000);
    return page;
  }
};

// ---------------------------------------------------------------- pad and figures

TEST_F(GroceryScreen, ThePadAndTheTilesDriveTotalPaidAndChange) {
  GroceryPosPage* page = open();
  // The price has a fraction on purpose: 37.25 becomes a bill of 37.00, so the test can tell the
  // whole-unit total from the plain sum.
  cart()["a"] = {{"name", "Rice"}, {"price", 37.25}, {"quantity", 1}, {"tax", 0}};
  page->redraw();
  const auto press = [&](const QString& key) { page->padKey(key)->click(); };
  // The second point is ignored, so the four presses leave ".55".
  for (const char* k : {".", "5", ".", "5"}) press(k);
  EXPECT_EQ(page->enteredAmount(), ".55");
  press("CE");
  EXPECT_EQ(page->enteredAmount(), "");
  press(".");
  EXPECT_EQ(page->paidValue()->text(), "ر.س 0.00") << "a lone point";
  // A tile replaces the entered text, here the lone point, while a pad key appends to it. So 50
  // followed by the key 0 gives 500, and the next tap on the tile sets it back to 50.
  page->tile(50)->click();
  press("0");
  EXPECT_EQ(page->enteredAmount(), "500");
  page->tile(50)->click();
  EXPECT_EQ(page->grandTotalValue()->text(), "ر.س 37.00") << "the bill's whole-unit total";
  // The change is taken from the whole-unit total: 50 - 37 = 13.00, not 12.75.
  EXPECT_EQ(page->changeValue()->text(), "ر.س 13.00");
  page->tile(20)->click();
  EXPECT_EQ(page->paidValue()->text(), "ر.س 20.00");
  // Paying 20 for 37 leaves the change at zero and does not show -17.
  EXPECT_EQ(page->changeValue()->text(), "ر.س 0.00");
}

// One line of 10 at 15% is shown under three tax types. Included tax is 10 x 15 / 115 = 1.3043,
// shown as 1.31. Exclusive tax is 1.50 on top, so the line comes to 11.50 and the bill to 12.00 in
// whole units.
TEST_F(GroceryScreen, TheFiguresFollowTheTaxTypeAndTheTableShowsTheLines) {
  struct Case {
    Record taxType;
    const char* total;
    const char* vat;
    const char* bill;  // whole units
  };
  GroceryPosPage* page = open();
  // As the checkout charges them: tax on top only for "exclusive".
  for (const Case& c : {Case{"inclusive", "10.00", "1.31", "10.00"}, Case{nullptr, "10.00", "1.31", "10.00"},
                        Case{"exclusive", "11.50", "1.50", "12.00"}}) {
    // The page stays open for all three cases, so the cart is emptied first and redraw() has to
    // bring in the new line.
    cart() = Record::object();
    Record line = {{"name", "Oil"}, {"barcode", "B1"}, {"price", 10}, {"quantity", 1}, {"tax", 15}};
    // For the null case the key is left out altogether, which must give the same figures as
    // "inclusive".
    if (!c.taxType.is_null()) line["taxType"] = c.taxType;
    cart()["P1"] = line;
    page->redraw();
    EXPECT_EQ(page->grandTotalValue()->text(), QString("ر.س ") + c.bill);
    EXPECT_EQ(page->vatValue()->text(), QString("ر.س ") + c.vat);
    GroceryCartModel* m = page->cartModel();
    ASSERT_EQ(m->rowCount(), 1);
    // The row shows the exact line total, 11.50 for "exclusive", although the grand total above is
    // the rounded 12.00. The rate column keeps the unit price of 10.00 whatever the tax type.
    EXPECT_EQ(m->index(0, GroceryCartModel::totalColumn).data().toString(), c.total);
    EXPECT_EQ(m->index(0, GroceryCartModel::rateColumn).data().toString(), "10.00");
    EXPECT_EQ(m->index(0, GroceryCartModel::quantityColumn).data().toString(), "1");
    EXPECT_EQ(m->index(0, GroceryCartModel::barcodeColumn).data().toString(), "B1");
  }
  EXPECT_EQ(page->cartModel()->headerData(GroceryCartModel::quantityColumn, Qt::Horizontal, Qt::DisplayRole),
            "Qty.");
}

// ---------------------------------------------------------------- rows

TEST_F(GroceryScreen, MinusPlusAndDeleteActOnTheTappedRow) {
  GroceryPosPage* page = open();
  // The quantity 1.5 covers both outcomes of minus, which takes off one whole unit. The first tap
  // leaves 0.5, and the second would go below zero, so the line is removed.
  cart()["a"] = {{"name", "Dates"}, {"price", 5}, {"quantity", 1.5}};
  cart()["b"] = {{"name", "Salt"}, {"price", 1}, {"quantity", 1}};
  page->redraw();
  tapCell(page, "a", GroceryCartModel::quantityColumn, 0.05);
  EXPECT_DOUBLE_EQ(store::num(cart()["a"], "quantity"), 0.5);
  tapCell(page, "a", GroceryCartModel::quantityColumn, 0.05);
  EXPECT_EQ(cartKeys(), QStringList{"b"}) << "minus on 0.5 removes the line";
  tapCell(page, "b", GroceryCartModel::quantityColumn, 0.95);
  EXPECT_DOUBLE_EQ(store::num(cart()["b"], "quantity"), 2);
  // The delete column removes the line outright, although its quantity is 2 by now.
  tapCell(page, "b", GroceryCartModel::deleteColumn, 0.5);
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->cartModel()->rowCount(), 0);
}

TEST_F(GroceryScreen, TheQuantityDialogKeepsARefusedTextAndTakesAGoodOne) {
  GroceryPosPage* page = open();
  cart()["a"] = {{"name", "Flour"}, {"price", 3}, {"quantity", 2}};
  page->redraw();
  // A comma is taken as the decimal sign. 99999 is the largest quantity tried that is accepted,
  // next to the refused 100000 below.
  for (const auto& [typed, taken] : std::vector<std::pair<QString, double>>{{"2,5", 2.5}, {"99999", 99999}}) {
    // The coroutine runs until its dialog is open and then waits for the answer. It is held here
    // so that run() can finish it after Save, and only then is the cart checked.
    auto editing = page->_editCartQuantity("a");
    ui::DialogBox* d = test_support::waitForDialog();
    ASSERT_NE(d, nullptr);
    auto* field = d->findChild<ui::CustomTextFromField*>("groceryQuantityField");
    auto* error = d->findChild<QLabel*>("groceryQuantityError");
    ASSERT_NE(field, nullptr);
    // The second round opens a new dialog, which must not show the error left by the first round's
    // refusals.
    EXPECT_EQ(error->text(), "");
    for (const char* refused : {"0", "-1", "abc", "100000"}) {
      field->setText(refused);
      // The refusals go through the Return key and the good text through the Save button, so both
      // ways of confirming are covered.
      QTest::keyClick(field->lineEdit(), Qt::Key_Return);
      EXPECT_TRUE(d->isVisible()) << refused;
      EXPECT_EQ(error->text(), "Enter a valid quantity greater than zero");
      EXPECT_EQ(field->text(), refused) << "the text stays for correcting";
    }
    field->setText(typed);
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "Save") b->click();
    run(std::move(editing));
    EXPECT_DOUBLE_EQ(store::num(cart()["a"], "quantity"), taken) << typed.toStdString();
  }
  run(page->_editCartQuantity("gone"));
  EXPECT_FALSE(nav->hasOpenDialog()) << "a line that is gone opens nothing";
}

// ---------------------------------------------------------------- arrangement

TEST_F(GroceryScreen, From780TheAreasStandSideBySide) {
  // These two widths lie on either side of the switch: 780 is the narrowest side-by-side
  // arrangement and 779 already stacks.
  for (const auto& [width, stacked] : std::vector<std::pair<int, bool>>{{780, false}, {779, true}}) {
    GroceryPosPage* page = open(width);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->stacked(), stacked) << width;
    const QRect cartArea = page->cartArea()->geometry(), pane = page->rightPane()->geometry();
    if (stacked) {
      EXPECT_LT(cartArea.bottom(), pane.top()) << "the cart area on top";
      // The tolerance accepts a lower pane of 60 to 76 percent of the page's height, which leaves
      // room for the bars and margins around it.
      EXPECT_NEAR(double(pane.height()) / page->height(), 0.68, 0.08);
    } else {
      EXPECT_LT(cartArea.right(), pane.left());
      // The areas share the width about seven to three. Without margins, a width of 780 would give
      // 546 and 234.
      EXPECT_NEAR(double(cartArea.width()) / pane.width(), 7.0 / 3.0, 0.35);
    }
    nav->pop();
    // A closed page may be deleted through a deferred event, which processEvents() does not
    // deliver here. Sending it by hand removes the old page before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---------------------------------------------------------------- search and intake

TEST_F(GroceryScreen, NineResultsListSixRowsAndATapAddsAndClears) {
  for (int i = 1; i <= 9; ++i) product(QString("P%1").arg(i), QString("Soap %1").arg(i));
  GroceryPosPage* page = open();
  type(page, "soap");
  // The data keeps all nine matches, while the list's model stops at six rows.
  EXPECT_EQ(page->productsData().rows.size(), 9u);
  EXPECT_EQ(page->resultsList()->model()->rowCount(), 6);
  EXPECT_TRUE(page->resultsList()->isVisibleTo(page));
  run(page->_tapResult(*store::Product::get("P3")));
  EXPECT_EQ(cartKeys(), QStringList{"P3"});
  EXPECT_EQ(page->searchField()->text(), "");
  EXPECT_FALSE(page->resultsList()->isVisibleTo(page));
}

// Two loads overlap and are finished in the reverse order. The older one ends last, yet the result
// must stay with the newer text.
TEST_F(GroceryScreen, AnOvertakenRefreshIsDropped) {
  product("A1", "Apple");
  product("B1", "Banana");
  GroceryPosPage* page = open();
  {
    // Without the blocker, setText() could start a load of its own, and there would be more than
    // the two loads whose order the test controls.
    const QSignalBlocker quiet(page->searchField());
    page->searchField()->setText("apple");
  }
  auto older = page->loadProducts();
  {
    const QSignalBlocker quiet(page->searchField());
    page->searchField()->setText("banana");
  }
  auto newer = page->loadProducts();
  run(std::move(newer));
  run(std::move(older));
  ASSERT_EQ(page->productsData().rows.size(), 1u);
  // The entries of `rows` are positions in `list`, so a product is reached through both.
  EXPECT_EQ(store::text((*page->productsData().list)[page->productsData().rows[0]], "name"), "Banana");
}

// The label 2101234012505 splits into the product's barcode 2101234, the price 01250 in
// hundredths, which is 12.50, and the check digit 5. The weighted sum of the first twelve digits
// is 14 + 3 x 7 = 35, and 5 brings it to 40, a multiple of ten.
TEST_F(GroceryScreen, ScaleLabelsAddPricedLinesOrSayWhyNot) {
  product("S1", "Cheese", {{"barcode", "2101234"}, {"taxType", "exclusive"}});
  product("D1", "Olives", {{"barcode", "2105555"}});
  product("D2", "Olives B", {{"barcode", "2105555"}});
  // This barcode has the form of a scale label with a correct check digit, but the product carries
  // it whole.
  product("E1", "Labelled", {{"barcode", "2107777012507"}});
  GroceryPosPage* page = open();
  submit(page, "2101234012505");
  // The key joins the product and the price in hundredths. The same label scanned again therefore
  // raises the quantity of this line, while another price would make another key.
  ASSERT_EQ(cartKeys(), QStringList{"S1_scale_1250"});
  const Record& line = cart()["S1_scale_1250"];
  EXPECT_DOUBLE_EQ(store::num(line, "price"), 12.5);
  // The product is marked "exclusive", but the label's price already is what the customer pays, so
  // the line is made "inclusive" and no tax is added on top.
  EXPECT_EQ(line["taxType"], "inclusive");
  EXPECT_EQ(line["barcode"], "2101234");
  EXPECT_EQ(page->searchField()->text(), "");
  submit(page, "2101234012505");
  EXPECT_DOUBLE_EQ(store::num(cart()["S1_scale_1250"], "quantity"), 2);

  struct Refusal {
    const char* code;
    const char* message;
  };
  // The first code has a wrong last digit. The other three have correct check digits and fail
  // later: a price of zero, a barcode that no product has, and a barcode shared by D1 and D2.
  for (const Refusal& r :
       {Refusal{"2101234012506", "Invalid scale barcode check digit"},
        Refusal{"2101234000007", "Scale barcode: missing/duplicate product or invalid price"},
        Refusal{"2109999012501", "Scale barcode: missing/duplicate product or invalid price"},
        Refusal{"2105555012503", "Scale barcode: missing/duplicate product or invalid price"}}) {
    ui::Toast::dismiss();
    submit(page, r.code);
    EXPECT_EQ(toast(), r.message) << r.code;
    EXPECT_EQ(page->searchField()->text(), r.code) << "the text stays";
    EXPECT_EQ(cartKeys(), QStringList{"S1_scale_1250"}) << r.code;
  }
  // Read as a label, this code would name the barcode 2107777, which no product has, and would be
  // refused. So the match on the whole barcode must come before the reading as a label.
  submit(page, "2107777012507");
  EXPECT_EQ(cartKeys(), (QStringList{"S1_scale_1250", "E1"})) << "its own 13-digit barcode sells the product";
}

TEST_F(GroceryScreen, BoxBarcodesAddTheBoxOrAreRefusedWhenAmbiguous) {
  product("B1", "Water", {{"boxUnits", 12}, {"boxRetailPrice", 20}, {"boxBarcode", "BOXW"}});
  product("B2", "Juice", {{"boxUnits", 6}, {"boxRetailPrice", 30}, {"boxBarcode", "BCX1"}});
  product("X1", "Other");  // its own barcode is BCX1
  GroceryPosPage* page = open();
  // The lower-case code finds the same box as the upper-case one, so the two submits make one line
  // of two boxes.
  submit(page, "boxw");
  submit(page, "BOXW");
  EXPECT_EQ(cartKeys(), QStringList{"B1_retail_box"});
  EXPECT_DOUBLE_EQ(store::num(cart()["B1_retail_box"], "quantity"), 2);
  // BCX1 is both the box code of Juice and the own barcode of the product X1. The page adds
  // neither and leaves the text in the field.
  submit(page, "BCX1");
  EXPECT_EQ(toast(), "Ambiguous box barcode");
  EXPECT_EQ(page->searchField()->text(), "BCX1");
  EXPECT_EQ(cartKeys(), QStringList{"B1_retail_box"});
}

TEST_F(GroceryScreen, ANameOrAPartOfABarcodeListsAndAnEmptySubmitOnlyRefreshes) {
  product("M1", "Milk", {{"barcode", "628100123"}});
  GroceryPosPage* page = open();
  // These digits stand inside 628100123. A part of a barcode is enough to list the product but not
  // to sell it, so the toast and the listed row appear together.
  submit(page, "8100");
  EXPECT_EQ(toast(), "No product found for this barcode or name");
  EXPECT_EQ(page->productsData().rows.size(), 1u) << "the product is listed by its barcode's digits";
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->searchField()->text(), "8100");
  ui::Toast::dismiss();
  submit(page, "mil");
  EXPECT_EQ(toast(), "") << "a name that is found says nothing";
  const int before = page->loadSeq();
  // The blank text goes straight to the submit while the field still holds "mil". The growing load
  // number shows that a refresh ran.
  run(page->_submitSearch("   "));
  EXPECT_GT(page->loadSeq(), before);
  EXPECT_TRUE(cart().empty());
  // The whole barcode does sell, and the second submit raises the same line to 2.
  submit(page, "628100123");
  submit(page, "628100123");
  EXPECT_EQ(cartKeys(), QStringList{"M1"});
  EXPECT_DOUBLE_EQ(store::num(cart()["M1"], "quantity"), 2);
}

TEST_F(GroceryScreen, AFailedProductReadSaysSoAndChangesNothing) {
  product("M1", "Milk");
  GroceryPosPage* page = open();
  cart()["k"] = {{"name", "Kept"}, {"price", 1}, {"quantity", 1}};
  store::Database::write([](SQLite::Database& db) { db.exec("DROP TABLE products"); });
  // Without this the search could be answered from the kept products and would never meet the
  // dropped table.
  pos::SellCatalog::forget();
  test_support::LogCapture log;
  type(page, "mi");
  EXPECT_EQ(toast(), "Unable to search products");
  EXPECT_TRUE(log.contains("Retail product search error: "));
  // The submit reports its own failure, with another toast and log line than the search before it.
  // Neither touches the line in the cart or the text.
  run(page->_submitSearch("mi"));
  EXPECT_EQ(toast(), "Unable to find barcode");
  EXPECT_TRUE(log.contains("Barcode search error: "));
  EXPECT_EQ(cartKeys(), QStringList{"k"});
  EXPECT_EQ(page->searchField()->text(), "mi");
}

// ---------------------------------------------------------------- tax switch

TEST_F(GroceryScreen, AMissingSettingsTableKeepsTaxOnAndSaysWhy) {
  // The capture starts before open(), because the failing read happens while the page opens.
  test_support::LogCapture log;
  GroceryPosPage* page = open();
  EXPECT_TRUE(page->taxOn());
  EXPECT_TRUE(log.contains("Settings table error (Defaulting to true): "))
      << log.lines().join("\n").toStdString();
}

TEST_F(GroceryScreen, TheStoredSwitchReTaxesTheCartAndReachesTheCheckout) {
  struct Case {
    const char* data;
    bool taxOn;
  };
  // The JSON value false turns the tax off. The text "false" does not, and leaves it on.
  for (const Case& c :
       {Case{R"({"isTaxEnabled": false})", false}, Case{R"({"isTaxEnabled": "false"})", true}}) {
    storeTaxSwitch(c.data);
    // The line is in the cart before the page opens, so reading the switch has to change its tax.
    // `originalTax` holds the rate of 15 beside the `tax` that may become 0.
    cart()["P1"] = {{"name", "Oil"}, {"price", 10}, {"originalPrice", 10}, {"originalDineIn", 10},
                    {"quantity", 1}, {"tax", 15},   {"originalTax", 15}};
    GroceryPosPage* page = open();
    EXPECT_EQ(page->taxOn(), c.taxOn) << c.data;
    EXPECT_EQ(store::num(cart()["P1"], "tax"), c.taxOn ? 15 : 0) << c.data;
    EXPECT_EQ(page->vatValue()->text(), c.taxOn ? "ر.س 1.31" : "ر.س 0.00") << c.data;
    auto paying = page->_groceryCheckout(false, false);
    pos::CheckoutPage* checkout = waitForCheckout();
    ASSERT_NE(checkout, nullptr);
    EXPECT_EQ(checkout->inputs().isTaxEnabled, c.taxOn) << c.data;
    EXPECT_EQ(checkout->inputs().orderType, core::OrderType::dineIn);
    // The checkout coroutine ends when its page closes, so the pop comes before run(). The second
    // pop then closes the grocery page itself.
    nav->pop();
    run(std::move(paying));
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---------------------------------------------------------------- checkout

TEST_F(GroceryScreen, CashOnAnEmptyCartOnlySaysSo) {
  GroceryPosPage* page = open();
  run(page->_groceryCheckout(true, false));
  EXPECT_EQ(toast(), "empty_cart");
  EXPECT_EQ(nav->top(), page);
}

TEST_F(GroceryScreen, CashCompletesTheSaleAndTwoQuickTapsMakeOneInvoice) {
  product("P1", "Tea");
  GroceryPosPage* page = open();
  submit(page, "BCP1");
  page->tile(100)->click();
  // No events are processed between these four clicks, so the later ones arrive while the first
  // checkout is still under way. busy() marks that time, and the single invoice shows that they
  // were ignored.
  page->cashButton()->click();
  page->cashButton()->click();  // the second tap, before the first checkout has closed
  page->cardButton()->click();
  page->payButton()->click();
  // The first checkout has to be over and the grocery page back on top. Checking earlier would
  // count invoices before the sale is stored.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && nav->top() == page; }, 5000));
  EXPECT_EQ(store::Order::getAll().size(), 1u) << "one invoice";
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->enteredAmount(), "");
  EXPECT_EQ(stockOf("P1"), 49) << "stock taken once";
}

// Coming back without paying keeps the cart but clears the entered amount, the search text and its
// results. busy() must be false again, or no further checkout could start.
TEST_F(GroceryScreen, BackFromTheCheckoutKeepsTheLinesAndEmptiesAmountAndSearch) {
  product("P1", "Tea");
  GroceryPosPage* page = open();
  submit(page, "BCP1");
  page->padKey("5")->click();
  type(page, "te");
  auto paying = page->_groceryCheckout(false, false);
  ASSERT_NE(waitForCheckout(), nullptr);
  EXPECT_TRUE(page->busy());
  nav->pop();
  run(std::move(paying));
  EXPECT_EQ(cartKeys(), QStringList{"P1"});
  EXPECT_EQ(page->enteredAmount(), "");
  EXPECT_EQ(page->searchField()->text(), "");
  EXPECT_TRUE(page->productsData().empty());
  EXPECT_FALSE(page->busy());
}

// ---------------------------------------------------------------- rights and leaving

TEST_F(GroceryScreen, AddProductNeedsOneOfTheTwoRights) {
  struct Case {
    Record rights;
    bool opens;
  };
  // Both rights are off in the first case, and master_4 alone is on in the second, which is enough
  // to open the page.
  for (const Case& c : {Case{Record{{"home_2", false}, {"master_4", false}}, false},
                        Case{Record{{"home_2", false}, {"master_4", true}}, true}}) {
    Record staff = test_support::staffRecord({.name = "Omar", .pin = "1357", .rights = c.rights});
    ASSERT_TRUE(store::Waiter::add(staff));
    // The toast of the refused case would otherwise still be there when the second case expects
    // none.
    ui::Toast::dismiss();
    GroceryPosPage* page = open(1200, staff);
    auto adding = page->_openAddProductPage();
    if (c.opens) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 3000));
      // The class is checked by its name in the meta-object, so the test needs no header of that
      // page.
      EXPECT_STREQ(nav->top()->metaObject()->className(), "catalog_pages::AddKitchenDish");
      nav->pop();
    }
    run(std::move(adding));
    EXPECT_EQ(toast(), c.opens ? "" : "Access denied");
    EXPECT_EQ(nav->top(), page);
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(GroceryScreen, PosRecordOpensTheSalesRecordsAndResetEmptiesEverything) {
  product("P1", "Tea");
  GroceryPosPage* page = open();
  auto opening = page->_openRecords();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 3000));
  EXPECT_STREQ(nav->top()->metaObject()->className(), "records::RecordsPage");
  nav->pop();
  run(std::move(opening));
  submit(page, "BCP1");
  page->padKey("7")->click();
  type(page, "te");
  page->resetButton()->click();
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->enteredAmount(), "");
  EXPECT_EQ(page->searchField()->text(), "");
  EXPECT_EQ(page->grandTotalValue()->text(), "ر.س 0.00");
}

TEST_F(GroceryScreen, TheHubsPos2OpensTheScreenAndLeavingItEmptiesTheCart) {
  // The route's page has no parent, so the test owns it. It is destroyed before the cart is
  // filled, which leaves a single grocery page for the part about leaving.
  std::unique_ptr<QWidget> made(ui::Routes::make(ui::routes::kGroceryPos, company()));
  EXPECT_NE(qobject_cast<GroceryPosPage*>(made.get()), nullptr);
  made.reset();
  product("P1", "Tea");
  GroceryPosPage* page = open();
  submit(page, "BCP1");
  EXPECT_EQ(cartKeys(), QStringList{"P1"});
  page->backButton()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(nav->top(), nullptr);
  EXPECT_TRUE(cart().empty());
}

TEST_F(GroceryScreen, TheSearchFieldTakesTheFocusOnlyWhileTheScreenIsOnTop) {
  GroceryPosPage* page = open();
  // A widget can have the keyboard focus only in an active window, so the checks below depend on
  // this.
  nav->activateWindow();
  QLineEdit* line = page->searchField()->lineEdit();
  line->setText("abc");
  // With true the whole text is selected, so the next typing or scan replaces it. Without the
  // argument the caret goes to the end and the text is kept.
  page->_focusGrocerySearchField(true);
  QTest::qWait(20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }, 2000));
  EXPECT_EQ(line->selectedText(), "abc");
  page->_focusGrocerySearchField();
  QTest::qWait(20);
  EXPECT_EQ(line->selectedText(), "") << "the caret goes to the end";
  EXPECT_EQ(line->cursorPosition(), 3);
  auto* cover = new QWidget;
  auto covering = nav->push(cover);
  // The field gives up the focus first, so that having it afterwards could only come from the new
  // request.
  line->clearFocus();
  page->_focusGrocerySearchField();
  QTest::qWait(30);
  EXPECT_FALSE(line->hasFocus()) << "another page covers the screen";
  nav->pop();
}

// ---------------------------------------------------------------- screenshots

class GroceryPictures : public GroceryScreen, public ::testing::WithParamInterface<const char*> {};

// The sum is 32.50 + 2 x 4.75 = 42.00, and 50 paid leaves 8.00. The second width expects the same
// figures, so leaving the page must have emptied the cart in between.
TEST_P(GroceryPictures, BothWidthsInEachLanguage) {
  test_support::InLanguage language(GetParam());
  const bool arabic = QString(GetParam()) == "ar";
  product("P1", "Basmati Rice 5kg",
          {{"barcode", "6281000000011"}, {"retailPrice", 32.5}, {"taxType", "inclusive"}});
  product("P2", "Fresh Milk",
          {{"barcode", "6281000000028"}, {"retailPrice", 4.75}, {"taxType", "inclusive"}});
  for (int width : {1200, 700}) {
    GroceryPosPage* page = open(width);
    submit(page, "6281000000011");
    submit(page, "6281000000028");
    submit(page, "6281000000028");
    page->tile(50)->click();
    // Only the milk has "fresh" in its name, so the pictures show a results list of one row while
    // the cart holds both products.
    type(page, "fresh");
    QCoreApplication::processEvents();
    const auto shot = takeScreenshot(nav.get(), QString("grocery_pos_%1_%2").arg(width).arg(GetParam()));
    EXPECT_TRUE(shot.saved());
    // Both positions are mapped to the page, since the buttons may have different parents. Reset
    // must stay left of back in Arabic too, where layouts normally mirror.
    EXPECT_LT(page->resetButton()->mapTo(page, QPoint()).x(), page->backButton()->mapTo(page, QPoint()).x())
        << "the top bar stays left to right";
    EXPECT_TRUE(test_support::showsText(page, arabic ? "الباقي" : "CHANGE"));
    EXPECT_TRUE(test_support::showsText(page, arabic ? "الإجمالي الكلي" : "Grand Total"));
    EXPECT_EQ(page->grandTotalValue()->text(), "ر.س 42.00");
    EXPECT_EQ(page->changeValue()->text(), "ر.س 8.00");
    EXPECT_EQ(page->stacked(), width < 780);
    EXPECT_EQ(page->resultsList()->model()->rowCount(), 1);
    // The quantity dialog is pictured once for each language, with its refusal showing, so the
    // narrow round skips it.
    if (width == 1200) {
      auto editing = page->_editCartQuantity("P2");
      ui::DialogBox* d = test_support::waitForDialog();
      ASSERT_NE(d, nullptr);
      d->findChild<ui::CustomTextFromField*>("groceryQuantityField")->setText("0");
      QTest::keyClick(d->findChild<ui::CustomTextFromField*>("groceryQuantityField")->lineEdit(),
                      Qt::Key_Return);
      QCoreApplication::processEvents();
      EXPECT_TRUE(test_support::showsText(
          d, arabic ? "أدخل كمية صحيحة أكبر من صفر" : "Enter a valid quantity greater than zero"));
      EXPECT_TRUE(test_support::showsText(d, "Fresh Milk"));
      EXPECT_TRUE(takeScreenshot(d, QString("grocery_pos_quantity_%1").arg(GetParam())).saved());
      d->reject();
      run(std::move(editing));
      EXPECT_DOUBLE_EQ(store::num(cart()["P2"], "quantity"), 2) << "a refused quantity changes nothing";
    }
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GroceryPictures, ::testing::Values("en", "ar"));

}  // namespace
}  // namespace grocery_test
