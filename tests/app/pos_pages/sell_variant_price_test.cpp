// Variants and typed prices on the selling screen: the variant dialog's
// rows, steppers and prices for this order only, the dialog that refuses
// to be dismissed, and the grid's price editor that lasts until the next
// load.

#include <tests/app/pos/selling_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_language.h>

#include <app/pos/cart_lines.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos_pages/variant_dialogs.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/product_cards.h>
#include <app/ui/toast.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using pos::PointOfSalePage;
using pos::PriceEntryDialog;
using pos::VariantSelectionDialog;
using sale_test::SellingScreen;
using store::Record;

// Builds the fields of a product with two variants. By default Red has a price of 0 and falls back
// to the product's dine-in price of 15, not to its plain price of 14. Blue has its own price of 12
// and a stock ratio of 2. A test can replace either variant.
Record shirt(const Record& red = Record{{"name", "Red"}, {"dineInPrice", 0}},
             const Record& blue = Record{{"name", "Blue"}, {"dineInPrice", 12}, {"stockRatio", 2}}) {
  return Record{{"dineInPrice", 15}, {"price", 14}, {"variants", Record::array({red, blue})}};
}

// Opens and works the variant dialog while the tap that caused it is still under way. The helpers
// read rows by index and controls by object name, so they show the dialog's state at the moment of
// the call.
class SellVariants : public SellingScreen {
 protected:
  // Opens the product's variant dialog through a tap on its card data.
  VariantSelectionDialog* openVariants(PointOfSalePage* page, const QString& id) {
    // The company's currency comes after the first load.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->currencySymbol().isEmpty(); }, 3000));
    // The tap does not end until its dialog is closed, so its task is kept here and finished by
    // closeVariants().
    tapping_ = std::make_unique<QCoro::Task<>>(page->tapProduct(*store::Product::get(id)));
    return qobject_cast<VariantSelectionDialog*>(test_support::waitForDialog());
  }
  // Leaves through the add button and then runs the tap to its end, so the page has taken note of
  // the cart before a test reads its cards. Lines made with plus are already in the cart, and
  // closing neither adds nor removes any.
  void closeVariants(VariantSelectionDialog* dialog) {
    dialog->addButton()->click();
    if (tapping_) test_support::runTask(std::move(*tapping_));
    tapping_.reset();
  }
  static QString rowText(VariantSelectionDialog* d, int row, const char* label) {
    return d->row(row)->findChild<QLabel*>(label)->text();
  }
  static QToolButton* rowButton(VariantSelectionDialog* d, int row, const char* name) {
    return d->row(row)->findChild<QToolButton*>(name);
  }
  // The price dialog a row's edit control opens.
  static PriceEntryDialog* openPrice(VariantSelectionDialog* d, int row) {
    rowButton(d, row, "variantEdit")->click();
    // Looked for by its own type, because the variant dialog is still visible behind it and a wait
    // for just any dialog could return that one. It stays null if nothing opens within three
    // seconds.
    PriceEntryDialog* price = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<PriceEntryDialog*>(w); shown && shown->isVisible()) price = shown;
          return price != nullptr;
        },
        3000);
    return price;
  }
  static void typeAndApply(PriceEntryDialog* d, const QString& text) {
    d->field()->setText(text);
    d->applyButton()->click();
    // Gives whatever follows the click time to run, so that the row and the cart can be read
    // straight afterwards. With a text that is no number the dialog stays open, and the caller has
    // to close it.
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
  // Null until openVariants() stores the tap, and cleared again once the dialog is closed and the
  // task has run.
  std::unique_ptr<QCoro::Task<>> tapping_;
};

// ---------------------------------------------------------------- prices

TEST(VariantPrices, AVariantsOwnPriceAboveZeroWinsHoweverStoredElseTheProductsActivePrice) {
  struct Case {
    const char* name;
    Record variant, product;
    double price;
  };
  // The first price above zero wins, in this order: the variant's dineInPrice, its plain price,
  // then the product's dineInPrice and plain price. With 70 and 75 on the variant the result is
  // 70. With -3 on the variant and a plain price of 4 on the product it is 4.
  for (const Case& c :
       {Case{"zero falls back", Record{{"dineInPrice", 0}}, Record{{"dineInPrice", 15}}, 15},
        Case{"own price", Record{{"dineInPrice", 12}}, Record{{"dineInPrice", 15}}, 12},
        Case{"text price", Record{{"dineInPrice", "7.5"}}, Record{{"dineInPrice", 15}}, 7.5},
        Case{"missing, product price", Record::object(), Record{{"price", 9}}, 9},
        Case{"negative falls back", Record{{"dineInPrice", -3}}, Record{{"price", 4}}, 4},
        // The spreadsheet import stores a variant as {name, price}.
        Case{"imported price", Record{{"name", "Small"}, {"price", 75.0}},
             Record{{"price", 80.0}, {"dineInPrice", 80.0}}, 75},
        Case{"edited price over imported", Record{{"price", 75.0}, {"dineInPrice", 70}},
             Record{{"price", 80.0}}, 70},
        Case{"imported zero falls back", Record{{"price", 0.0}}, Record{{"price", 80.0}}, 80}})
    EXPECT_EQ(PointOfSalePage::_getVariantActivePrice(c.variant, c.product), c.price) << c.name;
}

TEST(TypedPrices, APointIsTheMarkAndAnyNumberIsTaken) {
  // The value is optional, so that a typed 0 can be told from a text that is no number. Spaces
  // around the number are dropped, a comma as the decimal mark gives no value, and a negative
  // number is passed on as it is.
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  for (const Case& c : {Case{"9.5", 9.5}, Case{"0", 0.0}, Case{"-2", -2.0}, Case{" 12 ", 12.0},
                        Case{"9,5", {}}, Case{"abc", {}}, Case{"", {}}})
    EXPECT_EQ(pos::typedPrice(c.text), c.value) << c.text;
  // A whole number keeps one decimal, so 12 becomes "12.0". This is the form in which the price
  // dialogs show the present price, as in "15.0" and "10.0" below.
  EXPECT_EQ(pos::plainDecimal(12), "12.0");
  EXPECT_EQ(pos::plainDecimal(9.5), "9.5");
  EXPECT_EQ(pos::plainDecimal(0.1), "0.1");
}

// ---------------------------------------------------------------- the dialog

TEST_F(SellVariants, RowsShowTheirPriceAndPlusTwiceMakesOneLineOfTwo) {
  addProduct("V", "Shirt", 10, shirt());
  PointOfSalePage* page = open();
  VariantSelectionDialog* d = openVariants(page, "V");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rowCount(), 2);
  EXPECT_EQ(rowText(d, 0, "variantPrice"), "ر.س15.00") << "variant price 0: the product's";
  EXPECT_EQ(rowText(d, 1, "variantPrice"), "ر.س12.00");
  // Without a line in the cart there is nothing to take away, so minus starts disabled and becomes
  // active after the first plus.
  EXPECT_FALSE(rowButton(d, 0, "variantMinus")->isEnabled());
  rowButton(d, 0, "variantPlus")->click();
  rowButton(d, 0, "variantPlus")->click();
  // The line's key is the product id and the variant's name, V_Red, so a second plus raises the
  // quantity of that line instead of making another.
  ASSERT_EQ(cart().size(), 1u) << cart().dump();
  EXPECT_EQ(store::num(cart()["V_Red"], "quantity"), 2.0);
  EXPECT_EQ(store::num(cart()["V_Red"], "price"), 15.0);
  EXPECT_EQ(rowText(d, 0, "variantQuantity"), "2");
  // The row marks itself as chosen while its variant has a line in the cart.
  EXPECT_TRUE(d->row(0)->property("chosen").toBool());
  EXPECT_TRUE(rowButton(d, 0, "variantMinus")->isEnabled());
  rowButton(d, 1, "variantPlus")->click();
  EXPECT_EQ(cart().size(), 2u) << "each variant its own line";
  closeVariants(d);
  // Red has no stock ratio and counts once, Blue counts twice: 2 x 1 + 1 x 2 = 4. The card
  // therefore shows what is taken from stock and not the three pieces in the cart.
  EXPECT_EQ(page->cardOf("V")->data().cartQuantity, 2.0 + 1 * 2) << "quantity x stock ratio over both";
  EXPECT_EQ(cart().size(), 2u) << "closing changes nothing";
}

TEST_F(SellVariants, MinusOnALineOfOneRemovesItAndTheMinusGoesInactive) {
  addProduct("V", "Shirt", 10, shirt());
  PointOfSalePage* page = open();
  VariantSelectionDialog* d = openVariants(page, "V");
  ASSERT_NE(d, nullptr);
  // Two pluses give a quantity of 2, so the first minus leaves a line of 1 and the second has to
  // remove it instead of keeping a line of 0.
  rowButton(d, 1, "variantPlus")->click();
  rowButton(d, 1, "variantPlus")->click();
  rowButton(d, 1, "variantMinus")->click();
  EXPECT_EQ(store::num(cart()["V_Blue"], "quantity"), 1.0);
  rowButton(d, 1, "variantMinus")->click();
  EXPECT_FALSE(cart().contains("V_Blue"));
  EXPECT_FALSE(rowButton(d, 1, "variantMinus")->isEnabled());
  EXPECT_FALSE(d->row(1)->property("chosen").toBool());
  closeVariants(d);
}

TEST_F(SellVariants, ATypedPriceMakesTheNewLineOrChangesTheLineButNotItsQuantity) {
  addProduct("V", "Shirt", 10, shirt());
  PointOfSalePage* page = open();
  VariantSelectionDialog* d = openVariants(page, "V");
  ASSERT_NE(d, nullptr);
  // A price for this order goes into all five fields of the line, so the line has one price
  // whichever of them is read later.
  const char* const fields[] = {"price", "originalPrice", "originalDineIn", "originalDelivery",
                                "originalTakeaway"};

  // Before the first plus: the price the new line takes.
  PriceEntryDialog* price = openPrice(d, 0);
  ASSERT_NE(price, nullptr);
  // Red has no price of its own, so the field starts with the product's 15 in the plain decimal
  // form.
  EXPECT_EQ(price->field()->text(), "15.0");
  EXPECT_TRUE(test_support::showsText(price, "Edit Price: Red"));
  EXPECT_TRUE(test_support::showsText(price, "New Price (This Order Only)"));
  typeAndApply(price, "9.5");
  EXPECT_EQ(rowText(d, 0, "variantPrice"), "ر.س9.50");
  EXPECT_TRUE(cart().empty()) << "no line until plus";
  // The typed 9.5 was held by the dialog until now. This plus creates the line and gives it that
  // price.
  rowButton(d, 0, "variantPlus")->click();
  for (const char* k : fields) EXPECT_EQ(store::num(cart()["V_Red"], k), 9.5) << k;

  // After it: the line's prices, not its quantity.
  rowButton(d, 0, "variantPlus")->click();
  price = openPrice(d, 0);
  ASSERT_NE(price, nullptr);
  // The line exists by now with a quantity of 2, so the new price goes straight into it, and no
  // further plus is needed.
  typeAndApply(price, "4");
  for (const char* k : fields) EXPECT_EQ(store::num(cart()["V_Red"], k), 4.0) << k;
  EXPECT_EQ(store::num(cart()["V_Red"], "quantity"), 2.0);

  // Not a number: the dialog stays, nothing changes.
  price = openPrice(d, 0);
  ASSERT_NE(price, nullptr);
  // Applying a text that is no number must leave the dialog open. The guarded pointer turns null
  // if it was closed and deleted after all, so the check is a plain failure and not a crash.
  QPointer<PriceEntryDialog> guard(price);
  typeAndApply(price, "abc");
  EXPECT_TRUE(guard && guard->isVisible());
  EXPECT_EQ(store::num(cart()["V_Red"], "price"), 4.0);
  // The price dialog has to go before the variant dialog is closed from underneath it.
  price->cancelButton()->click();
  QCoreApplication::processEvents();
  closeVariants(d);
  EXPECT_EQ(store::num(*store::Product::get("V"), "dineInPrice"), 15.0) << "the record is not changed";
}

TEST_F(SellVariants, TheVariantDialogRefusesBackAndEscapeAndOnlyItsButtonsCloseIt) {
  addProduct("V", "Shirt", 10, shirt());
  PointOfSalePage* page = open();
  VariantSelectionDialog* d = openVariants(page, "V");
  ASSERT_NE(d, nullptr);
  QPointer<VariantSelectionDialog> guard(d);
  // True means that the back action was dealt with, not that something closed: the dialog takes it
  // and stays, and the selling page is still on top.
  EXPECT_TRUE(nav->maybePop()) << "the back action is taken";
  QTest::keyClick(d, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(guard && guard->isVisible()) << "and refused";
  EXPECT_EQ(nav->top(), page);
  d->closeButton()->click();
  // Done by hand, because closeVariants() would click the add button and this test leaves through
  // the close button.
  test_support::runTask(std::move(*tapping_));
  tapping_.reset();
  EXPECT_FALSE(guard && guard->isVisible());
}

TEST_F(SellVariants, NamelessVariantsShareOneLineNamedVariant) {
  // Neither variant has a name, so both are called "Variant" and share the key V_Variant. A plus
  // on each makes one line of 2, even though their prices are 3 and 4. The product has no name
  // either, so the dialog's title falls back to a general one.
  addProduct("V", "", 10, shirt(Record{{"dineInPrice", 3}}, Record{{"dineInPrice", 4}}));
  PointOfSalePage* page = open();
  VariantSelectionDialog* d = openVariants(page, "V");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(test_support::showsText(d, "Select Variant")) << "no product name";
  EXPECT_EQ(rowText(d, 0, "variantName"), "Variant");
  rowButton(d, 0, "variantPlus")->click();
  rowButton(d, 1, "variantPlus")->click();
  ASSERT_EQ(cart().size(), 1u);
  EXPECT_EQ(store::num(cart()["V_Variant"], "quantity"), 2.0);
  closeVariants(d);
}

TEST_F(SellVariants, TheMinusOfAVariantProductsCardOpensTheDialog) {
  addProduct("V", "Shirt", 10, shirt());
  PointOfSalePage* page = open();
  // Returns without a task to wait for, so the test waits for the dialog itself. A product with
  // variants can have several lines, and the card's minus leaves the choice to the dialog.
  page->minusProduct(*store::Product::get("V"));
  auto* d = qobject_cast<VariantSelectionDialog*>(test_support::waitForDialog());
  ASSERT_NE(d, nullptr);
  // No plus was clicked, so the add button only closes the dialog and the cart stays empty.
  d->addButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(cart().empty());
}

// ---------------------------------------------------------------- grid price

TEST_F(SellVariants, TheGridPriceLastsUntilTheNextLoadAndRefusesWhatIsNoNumber) {
  addProduct("A", "Apple", 10, {{"price", 10}, {"dineInPrice", 10}});
  PointOfSalePage* page = open();
  // The task is kept while the dialog is open. It survives the refused text and ends with the
  // accepted price.
  auto editing = page->_showEditPriceDialog(*store::Product::get("A"));
  auto* d = qobject_cast<PriceEntryDialog*>(test_support::waitForDialog());
  ASSERT_NE(d, nullptr);
  QPointer<PriceEntryDialog> guard(d);
  EXPECT_EQ(d->field()->text(), "10.0");
  EXPECT_TRUE(test_support::showsText(d, "Edit Price: Apple"));
  EXPECT_TRUE(test_support::showsText(d, "New Price"));
  EXPECT_EQ(d->applyButton()->text(), "Change");
  typeAndApply(d, "abc");
  EXPECT_EQ(toastText(), "valid_price_required");
  // toastText() gives the message's key here, so the words that the user reads are checked
  // separately.
  EXPECT_EQ(ui::Toast::current()->shownText(), "Please enter a valid price");
  EXPECT_TRUE(guard && guard->isVisible());
  // The same dialog takes the second try, so a refused text does not force the user to start
  // again.
  typeAndApply(d, "4");
  test_support::runTask(std::move(editing));
  EXPECT_EQ(toastText(), "price_changed");
  ASSERT_NE(page->cardOf("A"), nullptr);
  EXPECT_EQ(page->cardOf("A")->data().price, 4.0) << "the card shows the new price";
  ui::ProductCard* card = page->cardOf("A");
  // A real click on the card, near its top edge, so the price that reaches the cart is the one
  // that the card shows.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 20));
  QCoreApplication::processEvents();
  ASSERT_TRUE(cart().contains("A"));
  EXPECT_EQ(store::num(cart()["A"], "price"), 4.0);
  EXPECT_EQ(store::num(*store::Product::get("A"), "price"), 10.0) << "not stored";

  // Typing a search loads the products from the store again, and there the price is still 10. The
  // edited 4 lived on in the loaded list only, while the cart line keeps its own copy.
  typeSearch(page, "app");
  EXPECT_EQ(page->cardOf("A")->data().price, 10.0) << "the next load shows the stored price";
  EXPECT_EQ(store::num(cart()["A"], "price"), 4.0) << "lines in the cart keep theirs";
}

// ---------------------------------------------------------------- screenshots

TEST_F(SellVariants, TheDialogsLookFinishedInEnglishAndArabic) {
  // Small has no price and shows the product's 45. The other two have their own, so the
  // screenshots hold both kinds of row.
  addProduct(
      "V", "Cotton Shirt", 10,
      {{"dineInPrice", 45},
       {"variants", Record::array({Record{{"name", "Small"}}, Record{{"name", "Medium"}, {"dineInPrice", 50}},
                                   Record{{"name", "Large"}, {"dineInPrice", 55}}})}});
  for (const char* language : {"en", "ar"}) {
    test_support::startSourceLanguage(language);
    PointOfSalePage* page = open();
    VariantSelectionDialog* d = openVariants(page, "V");
    ASSERT_NE(d, nullptr);
    // Two pluses give the middle row a quantity, the chosen look and an active minus, next to two
    // rows that are still untouched.
    rowButton(d, 1, "variantPlus")->click();
    rowButton(d, 1, "variantPlus")->click();
    QCoreApplication::processEvents();
    saveScreenshot(d, QString("sell_variant_dialog_") + language);
    // Checks that no control of a row reaches past its right edge, in the Arabic layout as well as
    // in the English one.
    for (int i = 0; i < d->rowCount(); ++i)
      EXPECT_LE(d->row(i)->childrenRect().right(), d->row(i)->width()) << "row " << i << " not cut";
    PriceEntryDialog* price = openPrice(d, 1);
    ASSERT_NE(price, nullptr);
    QCoreApplication::processEvents();
    saveScreenshot(price, QString("sell_variant_price_dialog_") + language);
    price->cancelButton()->click();
    QCoreApplication::processEvents();
    closeVariants(d);
    auto editing = page->_showEditPriceDialog(*store::Product::get("V"));
    auto* grid = qobject_cast<PriceEntryDialog*>(test_support::waitForDialog());
    ASSERT_NE(grid, nullptr);
    QCoreApplication::processEvents();
    saveScreenshot(grid, QString("sell_edit_price_dialog_") + language);
    grid->cancelButton()->click();
    test_support::runTask(std::move(editing));
    // The Medium line stays in the cart when the dialog closes, so it is removed here. Otherwise
    // the Arabic round would start with a quantity of 2 and end with 4.
    store::Cart::cart() = Record::object();
    nav->pop();
    // Destroys the popped page now, so that it is gone before the language is reset and the next
    // page is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test_support::resetLanguage();
  }
}

}  // namespace
