// The classic compact selling page: lines by tap and box, the row actions
// and line dialogs, scans, quotations, the rights of the items page, the
// checkout hand-off and the two widths.

#include <tests/app/shop_pos_pages/compact_fixture.h>

#include <tests/support/in_language.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>
#include <tests/support/temp_data_root.h>

#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/quotation_picker.h>
#include <app/shop_pos_pages/car_service_pos_page.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/shop_pos_pages/construction_pos_page.h>
#include <app/shop_pos_pages/gold_pos_page.h>
#include <app/store/party_models.h>
#include <app/store/quotation.h>
#include <app/store/staff.h>
#include <app/ui/routes.h>

#include <sqlite3.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QToolButton>

namespace compact_test {
namespace {

using shop_pos::MobilePosPage;

// The four routes must all make a MobilePosPage or a class derived from it, told apart by object
// name and title. The gold layout is the one that hides the quotation button.
TEST_F(CompactScreen, EachShopLayoutOpensItsPage) {
  struct Case {
    const char* route;
    const char* objectName;
    const char* title;
  };
  for (const Case& c :
       {Case{ui::routes::kMobilePos, "compactPosPage", "POS 3 - Classic"},
        Case{ui::routes::kGoldPos, "goldPosPage", "POS 4 - Gold & Jewellery"},
        Case{ui::routes::kConstructionPos, "constructionPosPage", "POS 5 - Construction Work"},
        Case{ui::routes::kCarServicePos, "carServicePosPage", "POS 6 - Car Service"}}) {
    // The page is made without a parent and never shown, so the test owns it and asks
    // isVisibleTo() below. isVisible() would be false for the button in any case.
    std::unique_ptr<QWidget> page(ui::Routes::make(c.route, company()));
    auto* compact = qobject_cast<MobilePosPage*>(page.get());
    ASSERT_NE(compact, nullptr) << c.route;
    EXPECT_EQ(compact->objectName(), c.objectName);
    EXPECT_EQ(compact->titleLabel()->text(), c.title);
    EXPECT_EQ(compact->quotationButton()->isVisibleTo(compact), QString(c.route) != ui::routes::kGoldPos)
        << c.route;
  }
}

TEST_F(CompactScreen, TwoTapsMakeOneLineAndTheBoxALineBesideIt) {
  // A product with a box makes _add() ask whether a piece or the box is sold, so each call here
  // needs its dialog answered.
  product("P1", "Charger", {{"boxUnits", 12}, {"boxRetailPrice", 100}, {"boxBarcode", "BOX1"}});
  MobilePosPage* page = open();
  for (int i = 0; i < 2; ++i)
    withDialog(page->_add(productOf("P1"), true),
               [](ui::DialogBox* d) { d->findChild<QAbstractButton*>("pieceChoice")->click(); });
  withDialog(page->_add(productOf("P1"), true),
             [](ui::DialogBox* d) { d->findChild<QAbstractButton*>("boxChoice")->click(); });
  // The box gets a key of its own, so pieces and boxes of one product are counted and priced on
  // separate lines.
  EXPECT_EQ(cartKeys(), (QStringList{"P1", "P1_retail_box"}));
  EXPECT_EQ(store::num(cart()["P1"], "quantity"), 2);
  EXPECT_EQ(store::num(cart()["P1_retail_box"], "price"), 100);
  withDialog(page->_add(productOf("P1"), true),
             [](ui::DialogBox* d) { d->findChild<QAbstractButton*>("unitCancel")->click(); });
  EXPECT_EQ(store::num(cart()["P1"], "quantity"), 2) << "a dismissed question adds nothing";
}

TEST_F(CompactScreen, ThePresentRetailPriceSellsEvenWhenEmpty) {
  // The empty retail price is present, so it counts as 0. The page does not fall back to the
  // `price` of 9.
  product("P1", "Cable", {{"retailPrice", ""}, {"price", 9}});
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  EXPECT_EQ(store::num(cart()["P1"], "price"), 0);
  EXPECT_EQ(page->totalLine()->text(), "Total: ر.س 0.00");
}

// The inclusive line holds 100 x 15 / 115 = 13.04 tax within its 100. The exclusive one adds 15 to
// its 100, which brings the total to 215.00 and the tax to 28.04.
TEST_F(CompactScreen, TotalsFollowTheTaxTypeAndThePoleDisplayFollowsThem) {
  // The capital letter is deliberate: the tax type must be recognised whatever its case.
  product("IN", "Inclusive", {{"retailPrice", 100}, {"tax", 15}, {"taxType", "Inclusive"}});
  product("EX", "Exclusive", {{"retailPrice", 100}, {"tax", 15}, {"taxType", "exclusive"}});
  MobilePosPage* page = open();
  run(page->_add(productOf("IN"), true));
  // The currency is passed as empty text, and the space that separates it from the amount remains,
  // hence the leading blank.
  EXPECT_EQ(shop_pos::money("", page->totals().total), " 100.00");
  EXPECT_EQ(shop_pos::money("", page->totals().tax), " 13.04");
  run(page->_add(productOf("EX"), true));
  EXPECT_EQ(shop_pos::money("", page->totals().total), " 215.00");
  EXPECT_EQ(shop_pos::money("", page->totals().tax), " 28.04");
  EXPECT_EQ(page->findChild<QLabel*>("compactInvoiceTotal")->text(), "ر.س 215.00");
}

TEST_F(CompactScreen, MinusAndTheQuantityDialog) {
  product("P1", "Case");
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  // The quantity is written straight into the cart to get a fraction. Minus takes off a whole
  // unit, so 1.5 becomes 0.5 and the line stays.
  cart()["P1"]["quantity"] = 1.5;
  page->minus("P1");
  EXPECT_EQ(store::num(cart()["P1"], "quantity"), 0.5);
  struct Case {
    const char* typed;
    double after;
  };
  // The cases build on one another. After "2,5" has set 2.5, the three refused texts must leave
  // that value alone, and "4" then replaces it.
  for (const Case& c : {Case{"2,5", 2.5}, Case{"0", 2.5}, Case{"-1", 2.5}, Case{"abc", 2.5}, Case{"4", 4}}) {
    withDialog(page->_editQuantity("P1"), [&](ui::DialogBox* d) {
      fieldOf(d)->setText(c.typed);
      buttonOf(d, "Save")->click();
    });
    EXPECT_EQ(store::num(cart()["P1"], "quantity"), c.after) << c.typed;
  }
  // Starting from 4, three taps lead to 1 and the fourth removes the line.
  page->minus("P1");
  page->minus("P1");
  page->minus("P1");
  page->minus("P1");
  EXPECT_TRUE(cart().empty()) << "minus at 1 removes the line";
}

TEST_F(CompactScreen, ThePriceDialogSavesOnlyValidPricesOnTheSameLine) {
  product("P1", "Case", {{"retailPrice", 20}});
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  // A comma works as the decimal sign, and zero is a valid price, unlike a zero quantity.
  for (const char* typed : {"1,5", "0"}) {
    withDialog(page->_editMobileUnitPrice("P1"), [&](ui::DialogBox* d) {
      fieldOf(d)->setText(typed);
      buttonOf(d, "Save")->click();
    });
    // The typed price also goes into `originalDelivery`, not just into `price`, so the line's
    // stored originals agree with what was typed.
    EXPECT_EQ(store::num(cart()["P1"], "originalDelivery"), QString(typed) == "0" ? 0 : 1.5) << typed;
  }
  // A negative price and one of a thousand million are both refused. The dialog then stays open,
  // so the test has to cancel it before the coroutine can end.
  for (const char* typed : {"-1", "1000000000"}) {
    auto editing = page->_editMobileUnitPrice("P1");
    ui::DialogBox* d = test_support::waitForDialog();
    ASSERT_NE(d, nullptr);
    fieldOf(d)->setText(typed);
    buttonOf(d, "Save")->click();
    QCoreApplication::processEvents();
    auto* error = d->findChild<QLabel*>("priceError");
    ASSERT_TRUE(d->isVisible()) << "the dialog stays open for " << typed;
    EXPECT_EQ(error->text(), "Enter a valid non-negative price");
    EXPECT_EQ(fieldOf(d)->text(), typed) << "nothing typed is lost";
    buttonOf(d, "Cancel")->click();
    run(std::move(editing));
    // The price is still the 0 saved by the last accepted text.
    EXPECT_EQ(store::num(cart()["P1"], "price"), 0) << typed;
  }
  // A line replaced while the dialog is open keeps its own price.
  auto editing = page->_editMobileUnitPrice("P1");
  ui::DialogBox* d = test_support::waitForDialog();
  ASSERT_NE(d, nullptr);
  // Changing the quantity is enough for the line to count as another one than the dialog was
  // opened for. The 55 typed afterwards is therefore not saved, and the price stays 0.
  cart()["P1"]["quantity"] = 7;
  fieldOf(d)->setText("55");
  buttonOf(d, "Save")->click();
  run(std::move(editing));
  EXPECT_EQ(store::num(cart()["P1"], "price"), 0);
}

// A scan adds without asking, because the code itself tells a piece from a box. A code that fits
// two products adds neither, lists both and stays in the search field for the cashier to choose.
TEST_F(CompactScreen, ScansAddOnePieceOneBoxOrNothing) {
  product("A", "Phone A",
          {{"barcode", "111"}, {"boxUnits", 10}, {"boxRetailPrice", 90}, {"boxBarcode", "BX-A"}});
  product("B", "Phone B", {{"barcode", "222"}});
  product("C", "Phone C", {{"barcode", "222"}});
  MobilePosPage* page = open();
  run(page->_scanned("111"));
  EXPECT_EQ(cartKeys(), QStringList{"A"}) << "a piece, without the box question";
  // The product has a box, so a tap on it would have opened the unit question. The scan of its own
  // barcode must not.
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
  run(page->_scanned("BX-A"));
  EXPECT_EQ(cartKeys(), (QStringList{"A", "A_retail_box"}));
  run(page->_scanned("222"));
  EXPECT_EQ(cartKeys(), (QStringList{"A", "A_retail_box"})) << "a code of two products adds nothing";
  EXPECT_EQ(page->shownCount(), 2) << "both are listed";
  EXPECT_EQ(page->searchField()->text(), "222");
}

TEST_F(CompactScreen, SearchListsTheWholeCatalogueByNameAndClearingReturnsToTheCategory) {
  product("1", "banana", {{"category", "fruit"}});
  // The second name matches a search as well, which "tuff" checks below.
  product("2", "Apple", {{"category", "fruit"}, {"secondName", "Tuffah"}});
  product("3", "Apricot jam", {{"category", "jars"}});
  MobilePosPage* page = open();
  run(page->_selectCategory(QString("fruit")));
  const auto names = [&] {
    QStringList out;
    for (const Record& p : page->shownProducts()) out << store::text(p, "name");
    return out;
  };
  EXPECT_EQ(names(), (QStringList{"Apple", "banana"}));
  // The jam belongs to another category than the selected one, so finding it shows that a search
  // goes beyond the open category.
  page->searchField()->setText("ap");
  // The change of text starts the load, and loading() must be true from then on. If it turned true
  // later, this wait would end at once and the old list would be checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 3000));
  EXPECT_EQ(names(), (QStringList{"Apple", "Apricot jam"}));
  page->searchField()->setText("tuff");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 3000));
  EXPECT_EQ(names(), QStringList{"Apple"});
  // The category chosen before the search is remembered, so clearing the text brings back the
  // fruit list and not the whole catalogue.
  page->searchField()->setText("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 3000));
  EXPECT_EQ(names(), (QStringList{"Apple", "banana"}));
  run(page->_selectCategory(QString("fruit")));
  EXPECT_FALSE(page->categoryOpen()) << "the open chip again closes the view";
  EXPECT_EQ(page->shownCount(), 0);
}

TEST_F(CompactScreen, StaffWithoutTheItemRightsAreRefused) {
  // Both rights are off here, and the page must refuse without opening anything on top of itself.
  Record staff = test_support::staffRecord(
      {.name = "Omar", .pin = "1357", .rights = Record{{"home_2", false}, {"master_4", false}}});
  ASSERT_TRUE(store::Waiter::add(staff));
  MobilePosPage* page = open(1200, staff);
  run(page->_openProductsForMobilePos());
  EXPECT_EQ(messageOn(page), "Access denied");
  EXPECT_EQ(nav->top(), page);
}

TEST_F(CompactScreen, ThePrimaryUserOpensTheItemsPageAndComesBackToFreshLists) {
  MobilePosPage* page = open();
  auto opening = page->_openProductsForMobilePos();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 3000)) << "the items page is on top";
  // The category is added to the store while the items page covers this one, so the page can learn
  // of it only by reading again on the way back.
  store::ProductCategory::add(Record{{"id", "new"}, {"name", "New shelf"}});
  nav->pop();
  run(std::move(opening));
  EXPECT_EQ(page->categories().size(), 1u) << "the categories are read again";
  EXPECT_EQ(page->categoryChips().size(), 2) << "All and the new one";
}

TEST_F(CompactScreen, TheCustomerDialogWantsANameAndKeepsWhatWasTyped) {
  MobilePosPage* page = open();
  auto asking = page->_addCustomerForInvoice();
  ui::DialogBox* d = test_support::waitForDialog();
  ASSERT_NE(d, nullptr);
  // A name of spaces alone counts as empty. The refusal keeps the dialog and the phone number, so
  // the second attempt has to correct just the name.
  fieldOf(d, 0)->setText("   ");
  fieldOf(d, 1)->setText("0500");
  buttonOf(d, "Save")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(messageOn(d), "Customer name is required");
  EXPECT_EQ(fieldOf(d, 1)->text(), "0500");
  fieldOf(d, 0)->setText("  Huda ");
  buttonOf(d, "Save")->click();
  run(std::move(asking));
  // The spaces around the name are cut off, and the address that was left blank is kept as empty
  // text.
  EXPECT_EQ(page->customerName(), QString("Huda"));
  EXPECT_EQ(page->customerPhone(), QString("0500"));
  EXPECT_EQ(page->customerAddress(), QString(""));
}

TEST_F(CompactScreen, UnreadableTablesAreToldAndKeepTheListAndTheCart) {
  product("A", "Apple");
  MobilePosPage* page = open();
  // Passing no category opens the whole catalogue, so one product is listed before the tables go.
  run(page->_selectCategory(std::nullopt));
  run(page->_add(productOf("A"), true));
  ASSERT_EQ(page->shownCount(), 1);
  (void)store::Quotation::getAll();  // the quotation table is made on first use
  {
    // The tables are dropped through another connection, and the scope closes it before the page
    // reads again.
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("DROP TABLE products"), SQLITE_OK) << other.lastError();
    ASSERT_EQ(other.tryExec("DROP TABLE retail_quotations"), SQLITE_OK) << other.lastError();
  }
  // Without this the search could be answered from the kept products and would not fail.
  pos::SellCatalog::forget();
  test_support::LogCapture log;
  page->searchField()->setText("app");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 3000));
  const QString lead = "Could not load products: ";
  EXPECT_TRUE(messageOn(page).startsWith(lead)) << messageOn(page).toStdString();
  // The message must be longer than its lead, so some reason follows it, but SQLite's own wording
  // must not reach the cashier.
  EXPECT_GT(messageOn(page).size(), lead.size()) << "and the reason";
  EXPECT_FALSE(messageOn(page).contains("no such table")) << "the technical text stays in the log";
  EXPECT_EQ(page->shownCount(), 1) << "the list stays";
  // The bar is cleared so that the next check cannot be met by the message about the products.
  ui::MessageBar::clear(page);
  run(page->_chooseQuotationForPos());
  EXPECT_EQ(test_support::visibleDialog(), nullptr) << "no list";
  EXPECT_TRUE(messageOn(page).startsWith("Could not load quotations: ")) << messageOn(page).toStdString();
  EXPECT_EQ(cartKeys(), QStringList{"A"});
}

Record quotation(const QString& id, Record items, const QString& customer = "Huda") {
  return {{"id", id.toStdString()},
          {"number", ("QT-" + id).toStdString()},
          {"customerName", customer.toStdString()},
          {"customerPhone", "0500000000"},
          {"items", std::move(items)}};
}

// `quantity` is a Record and not a number, so that a test can also store it as text, as with the
// "2" of Q-1.
Record cartLine(const QString& productId, const QString& name, Record quantity, double price = 12,
                const QString& barcode = QString()) {
  return {{"productId", productId.toStdString()},
          {"barcode", barcode.toStdString()},
          {"name", name.toStdString()},
          {"quantity", std::move(quantity)},
          {"price", price},
          {"note", ""}};
}

// The chooser is a chain of two dialogs: the picker and, if the cart has lines, the question
// whether to replace them. load() answers both and returns when the coroutine has ended.
class CompactQuotations : public CompactScreen {
 protected:
  // Loads the quotation of `id` through the chooser; `replace` answers the
  // replace question when the cart is not empty.
  void load(MobilePosPage* page, const QString& id) {
    auto choosing = page->_chooseQuotationForPos();
    auto* picker = qobject_cast<pos::QuotationPickerDialog*>(test_support::waitForDialog());
    // A failed assertion leaves load() and not the test that called it, so the checks after the
    // call still run.
    ASSERT_NE(picker, nullptr);
    for (const Record& q : store::Quotation::getAll())
      if (store::text(q, "id") == id) picker->choose(q);
    if (!cart().empty()) {
      // The picker may still be the visible dialog just after the choice. The wait therefore asks
      // for another dialog, one that has the button to be clicked.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            ui::DialogBox* d = test_support::visibleDialog();
            return d && d != picker && buttonOf(d, "Load Quotation");
          },
          3000));
      buttonOf(test_support::visibleDialog(), "Load Quotation")->click();
    }
    run(std::move(choosing));
  }
};

TEST_F(CompactQuotations, ValidItemsReplaceTheCartAndTheCustomerAndTheQuotationStays) {
  product("P1", "Cover");
  product("P2", "Glass");
  // The first item has quantity 0 and is left out. The second has the text "2", which is read as
  // the number 2, and it keeps the price of 30 from the quotation.
  store::Quotation::save(quotation("Q-1", {cartLine("P1", "Cover", 0), cartLine("P2", "Glass", "2", 30)}));
  MobilePosPage* page = open();
  // A line for P1 is already in the cart, so its absence afterwards shows that the load replaced
  // the cart and did not add to it.
  run(page->_add(productOf("P1"), true));
  load(page, "Q-1");
  EXPECT_EQ(cartKeys(), QStringList{"P2"}) << "the zero-quantity item is dropped";
  EXPECT_EQ(store::num(cart()["P2"], "quantity"), 2);
  EXPECT_EQ(store::num(cart()["P2"], "price"), 30);
  EXPECT_EQ(messageOn(page), "Quotation loaded");
  EXPECT_EQ(page->customerName(), QString("Huda"));
  EXPECT_EQ(store::Quotation::getAll().size(), 1u) << "the quotation stays listed";
}

TEST_F(CompactQuotations, RefusedLoadsKeepTheCart) {
  product("P1", "Cover");
  store::Quotation::save(quotation("Q-zero", {cartLine("P1", "Cover", 0)}));
  // One item without a product refuses the whole quotation, although its other item is valid. The
  // cart is never filled with a part of it.
  store::Quotation::save(quotation("Q-gone", {cartLine("P1", "Cover", 1), cartLine("GONE", "Old case", 1)}));
  MobilePosPage* page = open();
  run(page->_add(productOf("P1"), true));
  struct Case {
    const char* id;
    const char* message;
  };
  for (const Case& c : {Case{"Q-zero", "No valid products to load"},
                        Case{"Q-gone", "Product missing from catalogue: Old case"}}) {
    ui::MessageBar::clear(page);
    load(page, c.id);
    EXPECT_EQ(messageOn(page), c.message) << c.id;
    EXPECT_EQ(cartKeys(), QStringList{"P1"}) << c.id;
    // P1 is in both the cart and the quotations, so the unchanged quantity of 1 shows that nothing
    // was added to the line.
    EXPECT_EQ(store::num(cart()["P1"], "quantity"), 1) << c.id;
  }
}

TEST_F(CompactQuotations, AnItemFindsItsOwnProductBeforeOneSharingItsBarcode) {
  product("A", "Shared code", {{"barcode", "999"}});
  product("B", "Own product", {{"barcode", "555"}});
  // The item names product B but carries the barcode 999 of product A. The product id decides, so
  // the line must be B.
  store::Quotation::save(quotation("Q-1", {cartLine("B", "Own product", 1, 12, "999")}));
  MobilePosPage* page = open();
  load(page, "Q-1");
  EXPECT_EQ(cartKeys(), QStringList{"B"});
}

}  // namespace
}  // namespace compact_test
