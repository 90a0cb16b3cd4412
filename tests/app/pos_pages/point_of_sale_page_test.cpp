// The main selling screen: its layout by window width and language, what a
// tap on a card puts into the cart (boxes included), the cart sheet's
// total, dialogs and checkout buttons, the loads and the tax switch, and
// what closing the screen leaves behind.

#include <tests/app/pos/sale_fixture.h>
#include <tests/app/pos/selling_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/serial_pty.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/preferences.h>
#include <app/platform/retail_window.h>
#include <app/pos/cart_lines.h>
#include <app/pos/retail_pack_sales.h>
#include <app/pos/sell_catalog.h>
#include <app/pos_pages/card_flow.h>
#include <app/pos_pages/cart_sheet.h>
#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/staff.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/product_cards.h>
#include <app/ui/toast.h>
#include <engine/plugin_registry.h>
#include <host/plugins/serial_port.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

namespace {

using pos::PointOfSalePage;
using sale_test::SellingScreen;
using store::Record;

// ---------------------------------------------------------------- layout

struct WidthCase {
  int width;
  bool panel;
  // Compared only where the panel is expected; 0 stands for no panel.
  int panelWidth;
};

// Opens the screen anew at each width, because the panel's width as well as its presence depends
// on the window: 340 at 1000, 380 at 1250, and a button instead at 850.
TEST_F(SellingScreen, TheCartStandsInAPanelFromNineHundredAndInAButtonBelow) {
  addProduct("A", "Apple", 10);
  addProduct("B", "Bread", 10);
  addProduct("C", "Cheese", 10);
  for (const WidthCase c :
       {WidthCase{1000, true, 340}, WidthCase{1250, true, 380}, WidthCase{850, false, 0}}) {
    PointOfSalePage* page = open(c.width);
    // The cart is shared by the whole program and not owned by the page, so it is filled from
    // nothing after the page has opened, and redraw() then brings the page up to date.
    store::Cart::cart() = Record::object();
    for (const char* id : {"A", "B", "C"}) pos::addByTap(store::Cart::cart(), *store::Product::get(id), true);
    store::Cart::cart()["B"]["quantity"] = 5;
    // With one apple, five breads and half a cheese the cart holds 6.5 pieces on three lines, so
    // the button's "Cart (3)" can only be a count of lines.
    store::Cart::cart()["C"]["quantity"] = 0.5;
    page->redraw();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->cartPanel()->isVisible(), c.panel) << c.width;
    EXPECT_EQ(page->cartButton()->isVisible(), !c.panel) << c.width;
    if (c.panel) {
      EXPECT_EQ(page->cartPanel()->width(), c.panelWidth);
      EXPECT_EQ(rectIn(page->cartPanel(), page).left(), 0) << "on the left";
      EXPECT_LT(rectIn(page->cartPanel(), page).right(), rectIn(page->productArea(), page).left());
    } else {
      EXPECT_EQ(page->cartButton()->text(), "Cart (3)") << "lines, not pieces";
      const QRect b = rectIn(page->cartButton(), page);
      // QRect::right() is the last pixel inside the rectangle, hence the extra 1: the gap to the
      // window's edge is 16, and 12 at the bottom.
      EXPECT_EQ(page->width() - b.right() - 1, 16);
      EXPECT_EQ(page->height() - b.bottom() - 1, 12);
    }
    EXPECT_EQ(page->header()->height(), 70);
    nav->pop();
    // The old page must be gone before the next round. A closing selling screen empties the shared
    // cart, and a late deletion could empty the one the next round has filled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SellingScreen, TheProductAreaStartsNinetyTwoBelowTheBodyAndTheStripIsEightySixHigh) {
  PointOfSalePage* page = open(1000);
  QWidget* strip = page->findChild<QWidget*>("categoryStrip");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->height(), 86);
  // Counted from the top of the strip: 86 of strip and a gap of 6. With the header of 70 the
  // products start 162 below the top of the page.
  EXPECT_EQ(rectIn(page->productArea(), page).top() - rectIn(strip, page).top(), 92);
  EXPECT_EQ(rectIn(strip, page).top(), 70);
}

TEST_F(SellingScreen, InArabicThePanelStaysLeftAndBackStaysRight) {
  test_support::startSourceLanguage("ar");
  PointOfSalePage* page = open(1000);
  ASSERT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(rectIn(page->cartPanel(), page).left(), 0);
  // The header is mirrored, with back to the right of the search and reset to its left, while the
  // cart panel keeps its side.
  EXPECT_GT(rectIn(page->backButton(), page).left(), rectIn(page->searchField(), page).right());
  EXPECT_LT(rectIn(page->resetButton(), page).right(), rectIn(page->searchField(), page).left());
  nav->pop();
  // The page is deleted while Arabic is still set, so no open page has to live through the change
  // of language.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test_support::resetLanguage();
}

TEST_F(SellingScreen, OnANarrowWindowTheSearchTakesTheHeaderUntilCleared) {
  PointOfSalePage* page = open(650, 900);
  // isVisibleTo() asks whether the button would show within the page, so the answer does not
  // depend on the window itself being shown.
  EXPECT_FALSE(page->clearButton()->isVisibleTo(page));
  page->searchField()->lineEdit()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->searchFocused());
  // The list needs one element type, so each button is cast to its common base.
  for (QWidget* w :
       {static_cast<QWidget*>(page->scanButton()), static_cast<QWidget*>(page->quotationButton()),
        static_cast<QWidget*>(page->addItemButton()), static_cast<QWidget*>(page->productImagesButton()),
        static_cast<QWidget*>(page->categoryImagesButton())})
    EXPECT_FALSE(w->isVisibleTo(page)) << w->objectName().toStdString();
  EXPECT_TRUE(page->clearButton()->isVisibleTo(page));
  // Clearing also gives up the focus of the search, and that is what brings the header's buttons
  // back.
  page->clearButton()->click();
  EXPECT_FALSE(page->searchFocused());
  EXPECT_TRUE(page->scanButton()->isVisibleTo(page));
}

// ---------------------------------------------------------------- taps and boxes

TEST_F(SellingScreen, TwoTapsGiveOneLineOfQuantityTwo) {
  addProduct("A", "Apple", 10);
  PointOfSalePage* page = open();
  ui::ProductCard* card = page->cardOf("A");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 20));
  // The card is looked up again, because the first tap changes the cart and the grid may have
  // replaced its cards.
  card = page->cardOf("A");
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 20));
  QCoreApplication::processEvents();
  ASSERT_EQ(cart().size(), 1u);
  EXPECT_EQ(store::num(cart()["A"], "quantity"), 2.0);
  EXPECT_EQ(page->cardOf("A")->data().cartQuantity, 2.0) << "the card shows what the cart holds";
  EXPECT_EQ(page->panelSheet()->lineCards().size(), 1);
}

// Each tap is a task that waits for the unit dialog. The test starts it, answers the dialog and
// only then runs the task to its end; running it first would wait for an answer that never comes.
TEST_F(SellingScreen, ABoxProductAsksForTheUnitAndBoxesMergeIntoOneLine) {
  addProduct("P", "Pens", 100, {{"boxUnits", 12}, {"boxRetailPrice", 50}, {"retailPrice", 5}});
  PointOfSalePage* page = open();
  const Record pens = *store::Product::get("P");
  for (int i = 0; i < 2; ++i) {
    auto tap = page->tapProduct(pens);
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("unitTitle")->text(), "Pens — Select selling unit");
    QWidget* box = dialog->findChild<QWidget*>("boxChoice");
    EXPECT_EQ(box->findChild<QLabel*>("unitText")->text(), "Box (12 pieces)");
    EXPECT_EQ(box->findChild<QLabel*>("unitPrice")->text(), "50.00");
    // The piece is offered at its retailPrice of 5, beside the box at its boxRetailPrice of 50.
    EXPECT_EQ(dialog->findChild<QWidget*>("pieceChoice")->findChild<QLabel*>("unitPrice")->text(), "5.00");
    if (i == 0) {
      saveScreenshot(dialog, "sell_unit_choice_en");
      EXPECT_GE(box->width(), 300) << "the choices are not cut";
    }
    QTest::mouseClick(box, Qt::LeftButton);
    test_support::runTask(std::move(tap));
  }
  ASSERT_EQ(cart().size(), 1u);
  // Boxes have a key of their own, the product's id with a suffix, so boxes and pieces of one
  // product can stand in the cart as separate lines.
  const Record& line = cart()["P_retail_box"];
  EXPECT_EQ(store::text(line, "name"), "Pens (Box)");
  EXPECT_EQ(store::num(line, "quantity"), 2.0);
  // One box counts as 12 pieces of stock, so this line of two boxes stands for 24.
  EXPECT_EQ(store::num(line, "stockRatio"), 12.0);

  auto tap = page->tapProduct(pens);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->findChild<QWidget*>("pieceChoice"), Qt::LeftButton);
  test_support::runTask(std::move(tap));
  EXPECT_TRUE(cart().contains("P")) << "Piece / Unit adds a line keyed by the id";

  auto cancelled = page->tapProduct(pens);
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QPushButton*>("unitCancel")->click();
  test_support::runTask(std::move(cancelled));
  // The two lines are the boxes and the piece from before.
  EXPECT_EQ(cart().size(), 2u) << "cancel adds nothing";
}

TEST_F(SellingScreen, ABoxThatIsNotWholeAddsAPieceWithoutAsking) {
  struct Case {
    const char* name;
    Record units, price;
  };
  // A box is offered only for a whole number of units above 1 and a price above 0. The cases break
  // one condition each: 12.5, 1 and 0 units, a price of 0, and units that are text.
  for (const Case& c : {Case{"half", 12.5, 50}, Case{"one", 1, 50}, Case{"zero", 0, 50}, Case{"free", 12, 0},
                        Case{"text", "x", 50}}) {
    EXPECT_FALSE(pos::RetailPackSales::enabled(Record{{"boxUnits", c.units}, {"boxRetailPrice", c.price}}))
        << c.name;
  }
  addProduct("H", "Half box", 10, {{"boxUnits", 12.5}, {"boxRetailPrice", 50}});
  PointOfSalePage* page = open();
  // The task comes to its end by itself here, as there is no dialog to answer.
  test_support::runTask(page->tapProduct(*store::Product::get("H")));
  EXPECT_EQ(test_support::visibleDialog(), nullptr);
  ASSERT_TRUE(cart().contains("H"));
  EXPECT_EQ(store::num(cart()["H"], "quantity"), 1.0);
}

TEST_F(SellingScreen, BoxBarcodesMatchTrimmedWhateverTheCaseAndTheFilterFindsThem) {
  // The stored barcode has blanks around it and the searches differ in case. Both are evened out
  // before comparing, but the whole code must match, so "bx-7" does not find BX-77.
  const Record box{{"boxUnits", 6}, {"boxRetailPrice", 30}, {"boxBarcode", " BX-77 "}};
  EXPECT_TRUE(pos::RetailPackSales::matches(box, "BX-77"));
  EXPECT_TRUE(pos::RetailPackSales::matches(box, "bx-77 "));
  EXPECT_FALSE(pos::RetailPackSales::matches(box, "bx-7"));
  EXPECT_EQ(pos::RetailPackSales::code(box), "BX-77");
  // A retailPrice of null counts as missing, and the text falls back to the price.
  EXPECT_EQ(pos::RetailPackSales::piecePriceText(Record{{"retailPrice", nullptr}, {"price", 3}}), "3.00");
  addProduct("X", "Crate", 10, box);
  addProduct("Y", "Other", 10);
  PointOfSalePage* page = open();
  typeSearch(page, "bx-77");
  EXPECT_EQ(shownIds(page), QStringList{"X"});
}

// ---------------------------------------------------------------- sheet

TEST_F(SellingScreen, TheSheetTotalAddsTaxOnTopOnlyWhereTheCheckoutDoes) {
  struct Case {
    const char* name;
    Record taxType;
    bool taxOn;
    double total;
  };
  // The net price is (100 - 10) x 2 = 180. Only the exact type "exclusive" adds the 15 percent,
  // 27, for 207; a missing type or "Inclusive" with a capital leaves the total at 180.
  for (const Case& c : {Case{"no tax type", nullptr, true, 180}, Case{"inclusive", "inclusive", true, 180},
                        Case{"exclusive", "exclusive", true, 207}, Case{"other", "Inclusive", true, 180},
                        Case{"switch off", nullptr, false, 180}}) {
    // The tax is text here and a number in the cart line further down, so both forms have to be
    // accepted.
    Record line{{"price", 100}, {"quantity", 2}, {"dineInDiscount", 10}, {"tax", "15"}};
    if (!c.taxType.is_null()) line["taxType"] = c.taxType;
    EXPECT_NEAR(pos::calculateItemNetPriceTotal(line, c.taxOn), c.total, 1e-9) << c.name;
  }
  // A price that is not a number gives a total of 0 for the line.
  EXPECT_EQ(pos::calculateItemNetPriceTotal(Record{{"price", "x"}, {"quantity", 2}}, true), 0);
  PointOfSalePage* page = open(1000);
  store::Cart::cart()["L"] =
      Record{{"name", "Lamp"}, {"price", 100}, {"quantity", 2}, {"dineInDiscount", 10}, {"tax", 15}};
  page->redraw();
  EXPECT_EQ(page->panelSheet()->totalText(), "ر.س180.00");
  EXPECT_EQ(page->panelSheet()->countText(), "1 Items");
}

TEST_F(SellingScreen, InBengaliTheCountLineReadsTheNumberAndItsWord) {
  test_support::startSourceLanguage("bn");
  PointOfSalePage* page = open(1000);
  store::Cart::cart()["L"] = Record{{"name", "Lamp"}, {"price", 1}, {"quantity", 1}};
  store::Cart::cart()["M"] = Record{{"name", "Mat"}, {"price", 1}, {"quantity", 4}};
  page->redraw();
  // Two lines with five pieces between them: the count is of lines here too.
  EXPECT_EQ(page->panelSheet()->countText(), "2 টি আইটেম");
  EXPECT_EQ(PointOfSalePage::_posLabel("Grand Total"), "সর্বমোট");
  // A label without a translation comes back unchanged.
  EXPECT_EQ(PointOfSalePage::_posLabel("Unknown label"), "Unknown label");
  nav->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test_support::resetLanguage();
}

TEST_F(SellingScreen, SheetLineControlsStepRemoveAndDelete) {
  PointOfSalePage* page = open(1000);
  store::Cart::cart()["A"] = Record{{"name", "Apple"}, {"price", 1}, {"quantity", 1.5}};
  store::Cart::cart()["B"] = Record{{"name", "Bread"}, {"price", 1}, {"quantity", 0.5}};
  store::Cart::cart()["C"] = Record{{"name", "Cheese"}, {"price", 1}, {"quantity", 1}};
  page->redraw();
  // Clicks the middle of one of a line's controls. The controls are areas painted on the card, not
  // widgets, so the caller names the method that answers the area.
  auto press = [&](int line, auto rect) {
    // Read anew for each press, since the cards of the press before may have been replaced or
    // removed.
    QList<ui::CartProductCard*> cards = page->panelSheet()->lineCards();
    ASSERT_GT(cards.size(), line);
    ui::CartProductCard* c = cards[line];
    QTest::mouseClick(c, Qt::LeftButton, {}, (c->*rect)().center());
    QCoreApplication::processEvents();
  };
  press(0, &ui::CartProductCard::decrementRect);
  EXPECT_DOUBLE_EQ(store::num(cart()["A"], "quantity"), 0.5) << "1.5 leaves 0.5";
  press(1, &ui::CartProductCard::decrementRect);
  // A step down takes off 1, and a line with nothing left is removed: 1.5 becomes 0.5 and stays,
  // while 0.5 goes.
  EXPECT_FALSE(cart().contains("B")) << "0.5 goes";
  // With Bread gone, Cheese has moved up from index 2 to index 1.
  press(1, &ui::CartProductCard::incrementRect);
  EXPECT_DOUBLE_EQ(store::num(cart()["C"], "quantity"), 2);
  press(1, &ui::CartProductCard::deleteRect);
  EXPECT_FALSE(cart().contains("C"));
  EXPECT_EQ(cart().size(), 1u);
}

// Opens a line dialog, types `text` and saves; answers the error line (empty
// when the dialog closed).
QString applyInDialog(ui::DialogBox* dialog, const QString& text) {
  // A QPointer becomes null when its dialog is deleted. Saving may delete it during the event
  // processing below, and a plain pointer would then dangle.
  QPointer<pos::LineValueDialog> d = qobject_cast<pos::LineValueDialog*>(dialog);
  if (!d) return QStringLiteral("<no dialog>");
  d->field()->setText(text);
  d->findChild<QPushButton*>("lineValueSave")->click();
  QCoreApplication::processEvents();
  // A dialog that closed has gone with the events.
  return d && d->isVisible() ? d->errorLine()->text() : QString();
}

TEST_F(SellingScreen, ThePriceDialogTakesADecimalCommaAndRefusesWhatIsOutOfRange) {
  PointOfSalePage* page = open(1000);
  struct Case {
    const char* input;
    std::optional<double> price;
  };
  // Zero is a valid price and 999999999 the highest one accepted here. One comma can stand for the
  // decimal point, but "1,234.50", with both signs, is refused rather than read as a thousand.
  for (const Case& c : {Case{"12,5", 12.5}, Case{"0", 0.0}, Case{"999999999", 999999999.0}, Case{"-1", {}},
                        Case{"1000000000", {}}, Case{"1,234.50", {}}, Case{"abc", {}}, Case{" ", {}}}) {
    store::Cart::cart() = Record::object();
    // All the price fields start at 4, so a field that the save left out would still show 4 below.
    store::Cart::cart()["A"] = Record{{"name", "Apple"},       {"price", 4},
                                      {"originalPrice", 4},    {"originalDineIn", 4},
                                      {"originalDelivery", 4}, {"originalTakeaway", 4},
                                      {"quantity", 1},         {"dineInDiscount", 0}};
    page->redraw();
    auto editing = page->_editCartPrice("A");
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr) << c.input;
    EXPECT_EQ(qobject_cast<pos::LineValueDialog*>(dialog)->field()->text(), "4.00");
    const QString error = applyInDialog(dialog, c.input);
    if (c.price) {
      EXPECT_EQ(error, QString()) << c.input;
      test_support::runTask(std::move(editing));
      // The new price also replaces the original prices of the line, for each order type, not just
      // the current one.
      for (const char* k :
           {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
        EXPECT_EQ(store::num(cart()["A"], k), *c.price) << c.input << " " << k;
    } else {
      EXPECT_EQ(error, "Enter a valid price (0 or greater)") << c.input;
      // The dialog is still open after the error. Rejecting it lets the task finish, and the old
      // price must have stayed.
      dialog->reject();
      test_support::runTask(std::move(editing));
      EXPECT_EQ(store::num(cart()["A"], "price"), 4) << c.input;
    }
  }
}

TEST_F(SellingScreen, TheQuantityDialogRefusesZeroAndTooManyAndTakesADecimalComma) {
  PointOfSalePage* page = open(1000);
  struct Case {
    const char* input;
    std::optional<double> quantity;
  };
  // Zero is refused here, unlike in the price dialog. The upper limit lies between 99999, which is
  // taken, and 100000, which is not.
  for (const Case& c :
       {Case{"0", {}}, Case{"100000", {}}, Case{"-2", {}}, Case{"2,5", 2.5}, Case{"99999", 99999.0}}) {
    store::Cart::cart() = Record::object();
    store::Cart::cart()["A"] = Record{{"name", "Apple"}, {"price", 4}, {"quantity", 3}};
    page->redraw();
    auto editing = page->_editCartQuantity("A");
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // A whole quantity is put into the field without decimals, where the price dialog writes 4.00.
    EXPECT_EQ(qobject_cast<pos::LineValueDialog*>(dialog)->field()->text(), "3") << "compact number text";
    const QString error = applyInDialog(dialog, c.input);
    if (c.quantity) {
      EXPECT_EQ(error, QString()) << c.input;
      test_support::runTask(std::move(editing));
      EXPECT_EQ(store::num(cart()["A"], "quantity"), *c.quantity) << c.input;
    } else {
      EXPECT_EQ(error, "Enter a valid quantity greater than zero") << c.input;
      dialog->reject();
      test_support::runTask(std::move(editing));
      EXPECT_EQ(store::num(cart()["A"], "quantity"), 3) << c.input;
    }
  }
}

TEST_F(SellingScreen, ANoteOfBlanksIsStoredEmptyAndANoteIsTrimmed) {
  PointOfSalePage* page = open(1000);
  for (const auto& [typed, stored] : {std::pair{"   ", ""}, std::pair{"  no ice ", "no ice"}}) {
    // The line is written again in each round with the note "old", so an empty result proves that
    // the blanks replaced it and were not ignored.
    store::Cart::cart()["A"] = Record{{"name", "Tea"}, {"price", 4}, {"quantity", 1}, {"note", "old"}};
    page->redraw();
    auto editing = page->_showAddNoteDialog("A");
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<ui::CustomTextFromField*>("noteField");
    EXPECT_EQ(field->text(), "old");
    field->setText(QString::fromUtf8(typed));
    dialog->findChild<QPushButton*>("noteSave")->click();
    test_support::runTask(std::move(editing));
    EXPECT_EQ(store::text(cart()["A"], "note"), QString::fromUtf8(stored));
  }
  // Removes line widgets still queued for deletion, so that findChild() below cannot return a note
  // label from an earlier drawing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* noteText = page->panelSheet()->findChild<QLabel*>("lineNoteText");
  ASSERT_NE(noteText, nullptr);
  EXPECT_EQ(noteText->text(), "Note: no ice");
}

// ---------------------------------------------------------------- checkout

TEST_F(SellingScreen, CheckoutOnAnEmptyCartOnlySaysSo) {
  PointOfSalePage* page = open(1000);
  for (auto kind : {PointOfSalePage::Pay::cash, PointOfSalePage::Pay::card, PointOfSalePage::Pay::pay}) {
    // Without this the toast of the payment kind before would satisfy the check for the next one.
    ui::Toast::dismiss();
    test_support::runTask(page->checkout(kind));
    EXPECT_EQ(toastText(), "empty_cart");
    EXPECT_EQ(nav->top(), page) << "nothing opened";
  }
}

// An item shows its live stock on its card once its stock was recorded; a
// new item, with no stock rows yet, wears no "Only 0 left".
TEST_F(SellingScreen, ANewItemWearsNoStockTagUntilItsStockIsRecorded) {
  addProduct("A", "Apple", 10, {{"as", "item"}});
  addProduct("B", "Banana", 10, {{"as", "item"}});
  // Only Apple gets a stock row, 3 in and 0 out. Both products are items, so the row is the one
  // difference that can explain the label.
  ASSERT_TRUE(
      store::Invstock::add(store::Invstock::makeRow("A", "Apple", 3, 0, "Opening", "2025-01-01T10:00:00")));
  PointOfSalePage* page = open(1000);
  ASSERT_NE(page->cardOf("A"), nullptr);
  ASSERT_NE(page->cardOf("B"), nullptr);
  EXPECT_NE(page->cardOf("A")->stockLabel(), nullptr) << "recorded stock shows";
  EXPECT_EQ(page->cardOf("B")->stockLabel(), nullptr) << "no stock ever recorded";
}

TEST_F(SellingScreen, CashCompletesTheSaleAndTheStockFigureDrops) {
  addProduct("A", "Apple", 10, {{"as", "item"}});
  Record row = store::Invstock::makeRow("A", "Apple", 10, 0, "Opening", "2025-01-01T10:00:00");
  ASSERT_TRUE(store::Invstock::add(row));
  PointOfSalePage* page = open(1000);
  ASSERT_EQ(page->cardOf("A")->stockLabel() != nullptr, true);
  EXPECT_EQ(page->liveStock("A"), 10);
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  // The checkout page opens and completes the sale without any input from the test; running the
  // task to its end then leads back to the selling screen.
  auto paying = page->checkout(PointOfSalePage::Pay::cash);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<pos::CheckoutPage*>(nav->top()) != nullptr; }, 3000));
  test_support::runTask(std::move(paying));
  EXPECT_EQ(nav->top(), page);
  EXPECT_TRUE(cart().empty());
  EXPECT_TRUE(page->panelSheet()->lineCards().isEmpty());
  QTest::qWait(500);
  // Two taps sold two of the ten apples, leaving 8. The figure is polled because the new stock
  // reaches the page some time after the sale has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->liveStock("A") == 8; }, 3000));
  // The live figure comes first and the cards follow, so the page settles before its card is read.
  settle(page);
  ui::ProductCard* card = page->cardOf("A");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->stockLabel(), nullptr);
  EXPECT_EQ(card->data().stock, 8.0);
  EXPECT_EQ(store::Order::getAll().size(), 1u);
}

TEST_F(SellingScreen, ACardSaleOnANarrowWindowClosesTheSheetAndReturnsToAllAndAnEmptySearch) {
  addProduct("A", "Apple", 10, {{"category", "Fruit"}});
  store::ProductCategory::add(Record{{"id", "Fruit"}, {"name", "Fruit"}});
  // 800 is below the 900 that the panel needs, so the cart opens as a modal sheet and the sale
  // starts from the button on it.
  PointOfSalePage* page = open(800, 900);
  page->selectCategory(QStringLiteral("Fruit"));
  settle(page);
  typeSearch(page, "app");
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  auto sheet = page->openCartSheet();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->modalSheet() != nullptr; }, 2000));
  saveScreenshot(nav.get(), "sell_sheet_en");
  QTest::mouseClick(page->modalSheet()->cardButton(), Qt::LeftButton);
  // Both conditions are needed: the page alone could be on top before the sale is done, with the
  // cart still full.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == page && cart().empty(); }, 5000));
  test_support::runTask(std::move(sheet));
  EXPECT_EQ(page->modalSheet(), nullptr) << "the sheet closed";
  EXPECT_FALSE(page->selectedCategory().has_value()) << "back to the all chip";
  EXPECT_EQ(page->searchText(), "");
  EXPECT_EQ(store::text(store::Order::getAll().at(0), "paymentMethod"), "Card");
}

// The counterpart of the card sale above: payment through the full checkout keeps the chosen
// category and the search text.
TEST_F(SellingScreen, AfterPayTheCategoryAndTheSearchStay) {
  addProduct("A", "Apple", 10, {{"category", "Fruit"}});
  store::ProductCategory::add(Record{{"id", "Fruit"}, {"name", "Fruit"}});
  PointOfSalePage* page = open(1000);
  page->selectCategory(QStringLiteral("Fruit"));
  settle(page);
  typeSearch(page, "app");
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  auto paying = page->checkout(PointOfSalePage::Pay::pay);
  pos::CheckoutPage* checkout = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (checkout = qobject_cast<pos::CheckoutPage*>(nav->top())); }, 3000));
  // The company's data is loaded after the page has opened, and the test waits for it before it
  // completes the sale.
  ASSERT_TRUE(QTest::qWaitFor([&] { return checkout->companyLoaded(); }, 3000));
  // With neither flag set the checkout waits for the cashier, so the test has to complete the sale
  // itself.
  EXPECT_FALSE(checkout->inputs().autoCash);
  EXPECT_FALSE(checkout->inputs().autoCard);
  test_support::runTask(checkout->_complete());
  test_support::runTask(std::move(paying));
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->selectedCategory(), QString("Fruit"));
  EXPECT_EQ(page->searchText(), "app");
}

TEST_F(SellingScreen, TheCheckoutGetsTheCartTheTaxSwitchAndTheQuotationDetails) {
  addProduct("A", "Apple", 10);
  PointOfSalePage* page = open(1000);
  // Each detail has its own value, so a mix-up between two fields on the way to the checkout would
  // show.
  page->setQuotationForTesting({.customerName = "Omar",
                                .customerPhone = "0500000000",
                                .customerAddress = "Riyadh",
                                .note = "gift",
                                .number = "Q-1",
                                .sourceId = "q1",
                                .discount = 2});
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  auto paying = page->checkout(PointOfSalePage::Pay::pay);
  pos::CheckoutPage* checkout = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (checkout = qobject_cast<pos::CheckoutPage*>(nav->top())); }, 3000));
  const pos::CheckoutInputs& in = checkout->inputs();
  EXPECT_EQ(in.orderType, core::OrderType::dineIn);
  EXPECT_EQ(in.cart, cart());
  EXPECT_EQ(in.customerName, "Omar");
  EXPECT_EQ(in.customerPhone, "0500000000");
  EXPECT_EQ(in.customerAddress, "Riyadh");
  EXPECT_EQ(in.note, "gift");
  EXPECT_EQ(in.sourceQuotationId, "q1");
  // The discount of the quotation arrives as the write-off.
  EXPECT_EQ(in.writeOff, 2);
  EXPECT_TRUE(in.isTaxEnabled);
  nav->pop();  // the checkout's back button: nothing changes
  test_support::runTask(std::move(paying));
  // Leaving the checkout without paying must keep both the cart and the quotation, so that the
  // cashier can go on with the sale. Only the reset drops them.
  EXPECT_EQ(cart().size(), 1u);
  EXPECT_EQ(page->quotation().sourceId, QString("q1"));
  page->resetButton()->click();
  EXPECT_TRUE(cart().empty());
  EXPECT_FALSE(page->quotation().sourceId.has_value()) << "the reset forgets the quotation";
}

// ---------------------------------------------------------------- loads

TEST_F(SellingScreen, ASearchCoversEveryCategoryAndClearingItReturnsToTheChosenOne) {
  addProduct("A", "Cabbage", 10, {{"category", "Veg"}});
  addProduct("B", "Abacus", 10, {{"category", "Toys"}});
  addProduct("C", "Carrot", 10, {{"category", "Veg"}});
  addProduct("D", "Doll", 10, {{"category", "Toys"}, {"secondName", "Fab doll"}});
  addProduct("E", "Eel", 10, {{"category", "Fish"}, {"barcode", " AB-1 "}});
  PointOfSalePage* page = open();
  page->selectCategory(QStringLiteral("Veg"));
  settle(page);
  EXPECT_EQ(shownIds(page), (QStringList{"A", "C"}));
  typeSearch(page, "ab");
  // "ab" is found in the names Abacus and Cabbage, in the second name "Fab doll" and in Eel's
  // barcode, although the chosen category is Veg. Carrot is in that category but has no match.
  EXPECT_EQ(shownIds(page), (QStringList{"B", "A", "D", "E"})) << "sorted by name";
  page->clearButton()->click();
  settle(page);
  // The search only set the category aside, so clearing it brings back Veg and not the whole list.
  EXPECT_EQ(shownIds(page), (QStringList{"A", "C"}));
  EXPECT_EQ(page->selectedCategory(), QString("Veg"));
}

TEST_F(SellingScreen, OfTwoQuickLoadsOnlyTheSecondIsShown) {
  addProduct("A", "Apple", 10);
  addProduct("B", "Banana", 10);
  PointOfSalePage* page = open();
  page->searchField()->setText("apple");
  auto first = page->loadProducts();
  {
    // The signals of the field are blocked so that setting the text does not start a load of its
    // own; the second load is then the one called below.
    const QSignalBlocker quiet(page->searchField());
    page->searchField()->setText("banana");
  }
  auto second = page->loadProducts();
  test_support::runTask(std::move(second));
  // The older load is run to its end last. Its late result for "apple" must not replace the list
  // already shown for "banana".
  test_support::runTask(std::move(first));
  settle(page);
  EXPECT_EQ(shownIds(page), QStringList{"B"});
}

TEST_F(SellingScreen, CardsShowTheActivePriceTheLiveStockAndTheNameInTheLanguage) {
  // A dineInPrice of 0, even as text, counts as not set, and the card falls back to the price of
  // 7.5. Bread has a dineInPrice of 9 and shows that.
  addProduct("A", "Apple", 10, {{"dineInPrice", "0"}, {"price", "7.5"}, {"as", "item"}});
  addProduct("B", "Bread", 10, {{"dineInPrice", 9}, {"as", "product"}});
  addProduct("C", "Cheese", 10, {{"translations", {{"ar", "جبن"}}}});
  // The second name serves as the Arabic name because its language is AR; the blanks around it are
  // trimmed and the capitals do not matter.
  addProduct("D", "Dates", 10, {{"secondName", " تمر "}, {"secondNameLanguage", "AR"}});
  // Rows of the id itself and of the id with an underscore and a suffix are added up: 10 - 3 = 7
  // for A. The 50 of "AB" belong to another product, though its id begins with A too.
  for (auto [id, add, minus] :
       {std::tuple{"A", 10.0, 0.0}, std::tuple{"A_red", 0.0, 3.0}, std::tuple{"AB", 50.0, 0.0}})
    ASSERT_TRUE(
        store::Invstock::add(store::Invstock::makeRow(id, "x", add, minus, "n", "2025-01-01T10:00:00")));
  PointOfSalePage* page = open();
  EXPECT_EQ(page->cardOf("A")->data().price, 7.5);
  EXPECT_EQ(page->cardOf("B")->data().price, 9.0);
  EXPECT_EQ(page->cardOf("A")->data().stock, 7.0) << "the variant's rows count, AB's do not";
  EXPECT_FALSE(page->cardOf("B")->data().stock.has_value()) << "only items show stock";
  EXPECT_EQ(page->cardOf("C")->data().displayName, QString("Cheese"));
  nav->pop();
  // The page is closed and opened again for the second language, so its cards are built from the
  // start with the Arabic names.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test_support::startSourceLanguage("ar");
  page = open();
  EXPECT_EQ(page->cardOf("C")->data().displayName, QString("جبن"));
  EXPECT_EQ(page->cardOf("D")->data().displayName, QString("تمر"));
  nav->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test_support::resetLanguage();
}

TEST_F(SellingScreen, AnEmptyListShowsTheEmptyGridPicture) {
  PointOfSalePage* page = open(1000);
  EXPECT_TRUE(page->emptyGrid()->isVisible());
  EXPECT_FALSE(page->grid()->isVisible());
  // The label could be visible and still blank, so the picture itself is checked as well.
  EXPECT_FALSE(page->emptyGrid()->pixmap().isNull());
}

TEST_F(SellingScreen, CategoriesAreSortedBehindTheAllChip) {
  store::ProductCategory::add(Record{{"id", "z"}, {"name", "zebra"}});
  store::ProductCategory::add(Record{{"id", "a"}, {"name", "Apples"}});
  store::ProductCategory::add(Record{{"id", "m"}, {"name", "mangoes"}});
  PointOfSalePage* page = open();
  QStringList ids;
  for (const Record& c : *page->categories()) ids << store::text(c, "id");
  // The ids follow the names Apples, mangoes and zebra, not the order in which the categories were
  // added.
  EXPECT_EQ(ids, (QStringList{"a", "m", "z"}));
  auto* all = page->strip()->findChild<ui::PosCategoryWidget*>("allChip");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->isSelected());
  page->selectCategory(QStringLiteral("m"));
  QCoreApplication::processEvents();
  for (auto* chip : page->strip()->findChildren<ui::PosCategoryWidget*>("categoryChip")) {
    // Chips that are not in view are left out of the comparison.
    if (chip->isVisible()) {
      EXPECT_EQ(chip->isSelected(), chip->property("categoryId").toString() == "m");
    }
  }
}

// ---------------------------------------------------------------- tax, rights, lifecycle

TEST_F(SellingScreen, AMissingSettingsTableKeepsTaxOnAndSaysWhy) {
  // The log is captured before the page opens, since the tax switch is read while it loads.
  test_support::LogCapture log;
  PointOfSalePage* page = open();
  EXPECT_TRUE(page->currentTaxOn());
  EXPECT_TRUE(page->globalTaxOn());
  EXPECT_TRUE(log.contains("Settings table error (Defaulting to true): "))
      << log.lines().join("\n").toStdString();
  EXPECT_TRUE(log.contains("no such table")) << log.lines().join("\n").toStdString();
}

TEST_F(SellingScreen, TheStoredTaxSwitchIsReadAndABadOneIsIgnored) {
  struct Case {
    const char* data;
    bool taxOn;
    bool logged;
  };
  // A null value counts as not set and keeps tax on without a log line. Text in place of a
  // boolean, or data that is not JSON, also keeps tax on but is logged.
  for (const Case& c :
       {Case{R"({"isTaxEnabled": false})", false, false}, Case{R"({"isTaxEnabled": true})", true, false},
        Case{R"({"isTaxEnabled": null})", true, false}, Case{R"({"isTaxEnabled": "no"})", true, true},
        Case{"not json", true, true}}) {
    store::Database::write([&](SQLite::Database& db) {
      // The test creates the table itself, because a new test database has none. From the second
      // round on it exists, and the row with the fixed id is replaced.
      db.exec("CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, data TEXT)");
      SQLite::Statement q(db, "INSERT OR REPLACE INTO settings (id, data) VALUES ('setting-tax-toggle', ?)");
      q.bind(1, c.data);
      q.exec();
    });
    test_support::LogCapture log;
    PointOfSalePage* page = open();
    EXPECT_EQ(page->currentTaxOn(), c.taxOn) << c.data;
    EXPECT_EQ(page->globalTaxOn(), c.taxOn) << c.data;
    EXPECT_EQ(log.contains("Settings table error (Defaulting to true): "), c.logged) << c.data;
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SellingScreen, AStaffUserWithoutTheRightsIsRefusedTheQuickAdd) {
  // An empty map of rights: the user is known and stored, but has been granted nothing.
  Record staff = test_support::staffRecord({.rights = test_support::rightsMap({})});
  ASSERT_TRUE(store::Waiter::add(staff));
  PointOfSalePage* page = open(1000, 760, staff);
  page->addItemButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(toastText(), "Access denied");
  EXPECT_EQ(nav->top(), page);
}

TEST_F(SellingScreen, TheOwnersQuickAddOpensTheItemsPageAndReloadsOnReturn) {
  PointOfSalePage* page = open(1000);
  // The category needs no record of its own. It is chosen only so that the return from the items
  // page has something to reset.
  page->selectCategory(QStringLiteral("Veg"));
  settle(page);
  auto adding = page->quickAdd();
  ASSERT_NE(nav->top(), page);
  // Either page is accepted on top, the items page itself or the page that says it is not
  // available.
  const bool placeholder = qobject_cast<ui::NotAvailablePage*>(nav->top()) != nullptr;
  EXPECT_TRUE(placeholder || nav->top()->objectName() == "KitchenPage");
  // Added while the other screen covers this one, so the product can only appear if the return
  // loads the list again.
  addProduct("N", "New", 1);
  nav->pop();
  test_support::runTask(std::move(adding));
  settle(page);
  EXPECT_FALSE(page->selectedCategory().has_value());
  // New has no category given, and it shows because the return also went back to the all chip.
  EXPECT_EQ(shownIds(page), QStringList{"N"});
}

TEST_F(SellingScreen, ClosingTheScreenEmptiesTheCartAndLeavesTheFrameOnce) {
  // The sender below captures nothing, so its counters have to be static. They are set to 0
  // separately, because a static keeps its value when the test is repeated in the same run.
  static int enters = 0, leaves = 0;
  enters = leaves = 0;
  // Stands in for the real window and counts the modes: 3 on entering the full-screen frame, 4 on
  // leaving it. Answering true reports success.
  platform::RetailWindow::setSenderForTesting([](int mode) {
    if (mode == 3) ++enters;
    if (mode == 4) ++leaves;
    return true;
  });
  addProduct("A", "Apple", 10);
  PointOfSalePage* page = open();
  EXPECT_TRUE(page->enteredFullScreen());
  EXPECT_EQ(enters, 1);
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  ASSERT_FALSE(cart().empty());
  page->backButton()->click();
  // The clean-up is checked after the page's deletion has been carried out. Leaving through both
  // the button and the deletion must still send the leave mode just once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(leaves, 1);
  // The sender is shared by the whole program, so it is taken out again for the tests that follow.
  platform::RetailWindow::setSenderForTesting(nullptr);
}

TEST_F(SellingScreen, ThePoleDisplayGetsTheSheetTotalOnlyWhileTheScreenIsOnTop) {
  test_support::SerialPtyPair pty;
  if (!pty.available()) GTEST_SKIP() << "socat is not installed: no pty pair for a port";
  // The plugin and the preferences are set before the page opens, so the display is configured
  // from its first drawing on.
  engine::plugins().registerPlugin("serial_port", std::make_shared<host::SerialPort>());
  platform::Preferences::setBool(pos::serial_keys::enabled, true);
  platform::Preferences::setString(pos::serial_keys::port, pty.port());
  platform::Preferences::setString(pos::serial_keys::protocol, "ASCII CR");
  // All three prices are 4 and the tax is 0, so the total is 4.00 whichever price the sale uses.
  addProduct("A", "Apple", 10, {{"price", 4}, {"retailPrice", 4}, {"dineInPrice", 4}, {"tax", 0}});
  PointOfSalePage* page = open(1000);
  test_support::runTask(page->tapProduct(*store::Product::get("A")));
  QByteArray got;
  // The bytes may arrive in pieces, so they are collected until the amount is followed by a
  // carriage return.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (got += pty.readAll(50)).contains("4.00\r"); }, 3000))
      << got.toStdString();
  auto* cover = new QWidget;
  auto covering = nav->push(cover);
  store::Cart::cart()["A"]["quantity"] = 3;
  page->redraw();
  // Nothing is expected, so there is no event to wait for. The pause gives an unwanted write the
  // time to arrive before the port is read.
  QTest::qWait(300);
  EXPECT_FALSE(pty.readAll().contains("12.00")) << "another screen is on top";
  nav->pop();
  test_support::runTask(std::move(covering));
  // The total of 3 x 4 = 12.00 was held back while the page was covered; drawing again on top must
  // send it.
  page->redraw();
  got.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return (got += pty.readAll(50)).contains("12.00\r"); }, 3000));
  engine::plugins().unregisterPlugin("serial_port");
}

// ---------------------------------------------------------------- screenshots

TEST_F(SellingScreen, LooksFinishedInEnglishAndArabic) {
  // The data covers the different looks of a card: plenty of stock and little, another category, a
  // box product and a translated name.
  store::ProductCategory::add(Record{{"id", "Drinks"}, {"name", "Drinks"}});
  store::ProductCategory::add(Record{{"id", "Bakery"}, {"name", "Bakery"}});
  addProduct("A", "Mineral Water", 40, {{"as", "item"}, {"price", 2.5}});
  addProduct("B", "Orange Juice 1L", 3, {{"as", "item"}, {"price", 8}});
  addProduct("C", "Croissant", 10, {{"category", "Bakery"}, {"price", 4}});
  addProduct("D", "Pens", 10, {{"boxUnits", 12}, {"boxRetailPrice", 50}, {"price", 5}});
  addProduct("E", "Arabic Coffee", 10, {{"price", 35}, {"translations", {{"ar", "قهوة عربية"}}}});
  ASSERT_TRUE(store::Invstock::add(store::Invstock::makeRow("A", "x", 40, 0, "n", "2025-01-01T10:00:00")));
  ASSERT_TRUE(store::Invstock::add(store::Invstock::makeRow("B", "x", 3, 0, "n", "2025-01-01T10:00:00")));
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    PointOfSalePage* page = open(1250, 760);
    test_support::runTask(page->tapProduct(*store::Product::get("A")));
    test_support::runTask(page->tapProduct(*store::Product::get("A")));
    test_support::runTask(page->tapProduct(*store::Product::get("C")));
    store::Cart::cart()["C"]["note"] = "warm";
    page->redraw();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test_support::showsText(page, QString(language) == "ar" ? "الإجمالي الكلي" : "Grand Total"));
    saveScreenshot(nav.get(), QString("sell_wide_") + language);
    // The open window is resized and not opened again, so the narrow picture also shows the change
    // from panel to button with a filled cart.
    nav->resize(850, 900);
    QCoreApplication::processEvents();
    saveScreenshot(nav.get(), QString("sell_narrow_") + language);
    auto sheet = page->openCartSheet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->modalSheet() != nullptr; }, 2000));
    QCoreApplication::processEvents();
    saveScreenshot(nav.get(), QString("sell_modal_sheet_") + language);
    // The sheet sits two levels inside its dialog. Rejecting that dialog ends the task of
    // openCartSheet(), which is run to its end next.
    qobject_cast<QDialog*>(page->modalSheet()->parentWidget()->parentWidget())->reject();
    test_support::runTask(std::move(sheet));
    auto editing = page->_editCartPrice("A");
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // A refused price keeps the dialog open, so the picture shows it with its error line.
    applyInDialog(dialog, "-1");
    saveScreenshot(dialog, QString("sell_price_dialog_") + language);
    dialog->reject();
    test_support::runTask(std::move(editing));
    nav->pop();
    // The page is deleted before the language is reset and the next round begins, which also
    // empties the cart for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
  }
}

}  // namespace
