// The selling screen's search box as a scanner feeds it: what a submitted
// text adds (a product by its barcode, a box, a weighing-scale label's
// piece), what it refuses and says, the name search that stays, and the
// camera scanner's dialog.

#include <tests/app/pos/selling_screen_fixture.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/run_task.h>
#include <tests/support/second_connection.h>

#include <app/capture_pages/barcode_scanner_dialog.h>
#include <app/capture/camera.h>
#include <app/pos/cart_lines.h>
#include <app/pos_pages/cart_sheet.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos/search_lookup.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/toast.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <sqlite3.h>

namespace {

using pos::PointOfSalePage;
using pos::SearchLookup;
using sale_test::SellingScreen;
using store::Record;

// Adds one step to the selling screen: a submit that also waits for its effects. Tests that count
// loads, break the store or close the page call _submitSearch() themselves, because the steps
// around it would get in their way.
class SellSearch : public SellingScreen {
 protected:
  // Submits `text` as Enter in the search box would, and waits for it.
  static void submit(PointOfSalePage* page, const QString& text) {
    // The text is set first and left to settle, so that whatever the change of text sets off is
    // over before the submit begins.
    page->searchField()->setText(text);
    settle(page);
    // Dismissed after the text has settled, so an empty toastText() later means that the submit
    // itself said nothing.
    ui::Toast::dismiss();
    test_support::runTask(page->_submitSearch(text));
    // An add empties the box, and the grid then loads again. Waiting here lets tests read the box
    // and the grid at once.
    settle(page);
  }
};

// ---------------------------------------------------------------- scale labels

TEST(ScaleCodes, TheCheckDigitIsTheEanOneAndOnlyThirteenDigitsFrom21AreLabels) {
  // `label` is about the shape alone: thirteen digits that start with 21. `valid` is about the
  // last digit. For 210012300250 the digits in odd places add up to 11 and those in even places to
  // 5, which counts three times, so 11 + 15 = 26 and the check digit is 4. That makes
  // 2100123002504 valid, while ...505 is still a label but an invalid one.
  struct Case {
    const char* code;
    bool label, valid;
  };
  for (const Case& c : {Case{"2100123002504", true, true}, Case{"2100123002505", true, false},
                        Case{"2100123000005", true, true}, Case{"4006381333931", false, true},
                        Case{"210012300250", false, false}, Case{"21001230025041", false, false},
                        Case{"2200123002504", false, false}, Case{"21A0123002504", false, false}}) {
    EXPECT_EQ(SearchLookup::isScaleCode(c.code), c.label) << c.code;
    // The check digit is tested for thirteen plain digits only. toLongLong() gives 0 for a text
    // with a letter, so 21A0123002504 is left out here, as are the codes of twelve and fourteen
    // digits.
    if (QString(c.code).size() == 13 && QString(c.code).toLongLong() > 0) {
      EXPECT_EQ(SearchLookup::checkDigitValid(c.code), c.valid) << c.code;
    }
  }
}

TEST_F(SellSearch, AScaleLabelAddsItsPricedPieceAndTheSameLabelAgainMakesTwo) {
  // The product holds the first seven digits of the label. In 2100123 00250 4 the next five are
  // the price in hundredths, so 00250 means 2.50, and the last one is the check digit.
  addProduct("S", "Cheese by weight", 10, {{"barcode", "2100123"}});
  PointOfSalePage* page = open();
  submit(page, "2100123002504");
  // The key joins the product id and the price in hundredths. The same label again therefore meets
  // the same line, while a piece at another price would have a key of its own.
  ASSERT_TRUE(cart().contains("S_scale_250")) << cart().dump();
  const Record& line = cart()["S_scale_250"];
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
    EXPECT_EQ(store::num(line, k), 2.5) << k;
  EXPECT_EQ(store::num(line, "quantity"), 1.0);
  // The line keeps the product's own seven digits, not the whole label that was scanned.
  EXPECT_EQ(store::text(line, "barcode"), "2100123");
  EXPECT_EQ(page->searchText(), "") << "the box is empty after an add";
  // The line is looked up again after this submit instead of through the earlier reference, which
  // may not outlive a change of the cart.
  submit(page, "2100123002504");
  EXPECT_EQ(cart().size(), 1u);
  EXPECT_EQ(store::num(cart()["S_scale_250"], "quantity"), 2.0);
  EXPECT_EQ(page->panelSheet()->lineCards().size(), 1) << "the sheet follows the cart";
}

TEST_F(SellSearch, ScaleLabelsThatCannotBeSoldSaySoAndAddNothing) {
  struct Case {
    const char* name;
    const char* code;
    bool twoProducts;
    const char* toast;
  };
  // Shared by three cases: a price of zero, two products with the code, and none. A wrong check
  // digit has a message of its own.
  const char* const invalid = "Scale barcode: missing/duplicate product or invalid price";
  // The last three codes have correct check digits, so they get past that test and are refused for
  // the reason in their name. For 210012300000 the sum is 6 + 9 = 15, which gives the 5 at the
  // end.
  for (const Case& c :
       {Case{"wrong check digit", "2100123002505", false, "Invalid scale barcode check digit"},
        Case{"price 00000", "2100123000005", false, invalid},
        Case{"two products of the code", "2100123002504", true, invalid},
        Case{"no product of the code", "2100999002509", false, invalid}}) {
    SCOPED_TRACE(c.name);
    store::Product::remove("S");
    store::Product::remove("S2");
    addProduct("S", "Cheese by weight", 10, {{"barcode", "2100123"}});
    // The spaces around the second barcode do not make it a different one: it is compared trimmed,
    // so both products answer to 2100123.
    if (c.twoProducts) addProduct("S2", "Other cheese", 10, {{"barcode", " 2100123 "}});
    PointOfSalePage* page = open();
    store::Cart::cart() = Record::object();
    submit(page, c.code);
    EXPECT_EQ(toastText(), c.toast);
    EXPECT_TRUE(cart().empty());
    // An add empties the box, and a refusal must not, so the code can still be seen and corrected.
    EXPECT_EQ(page->searchText(), c.code) << "the text stays";
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SellSearch, AThirteenDigitCodeThatIsAProductsOwnBarcodeSellsThatProduct) {
  // A wrong check digit for a label, but some product's barcode: the
  // product wins over the label reading.
  addProduct("E", "Imported soap", 10, {{"barcode", "2100123002505"}});
  // Also stored, so that the label reading would have found a product and failed on the check
  // digit. The empty toast then shows that the product's own barcode was tried first.
  addProduct("S", "Cheese by weight", 10, {{"barcode", "2100123"}});
  PointOfSalePage* page = open();
  submit(page, "2100123002505");
  EXPECT_EQ(toastText(), "");
  ASSERT_TRUE(cart().contains("E")) << cart().dump();
  EXPECT_EQ(cart().size(), 1u);
}

// ---------------------------------------------------------------- barcodes and boxes

TEST_F(SellSearch, ABarcodeIsFoundTrimmedWhateverItsCaseAndAddedByTheScanPath) {
  addProduct("A", "Alpha", 10, {{"barcode", "abc"}, {"retailPrice", 7}});
  // "abcd" starts with the submitted text, so finding just Alpha shows that the whole barcode has
  // to match and not its beginning.
  addProduct("B", "Beta", 10, {{"barcode", "abcd"}});
  PointOfSalePage* page = open();
  submit(page, "ABC ");
  ASSERT_EQ(cart().size(), 1u) << cart().dump();
  ASSERT_TRUE(cart().contains("A"));
  EXPECT_EQ(store::num(cart()["A"], "price"), 7.0) << "a scan prices by the retail price";
  EXPECT_EQ(page->searchText(), "");
  submit(page, "abc");
  EXPECT_EQ(store::num(cart()["A"], "quantity"), 2.0) << "merged into the line of the id";
}

TEST_F(SellSearch, ABoxBarcodeAddsABoxWithoutAskingAndTheGridShowsTheCategoryAgain) {
  store::ProductCategory::add(Record{{"id", "Office"}, {"name", "Office"}});
  // The box is described on the product itself: 12 units, a price of its own and a barcode of its
  // own, apart from the product's barcode.
  addProduct("P", "Pens", 100,
             {{"category", "Office"}, {"boxUnits", 12}, {"boxRetailPrice", 50}, {"boxBarcode", "BX-1"}});
  // A product outside the chosen category, so the grid check at the end can tell the category from
  // the full list.
  addProduct("Q", "Paper", 100, {{"category", "Other"}});
  PointOfSalePage* page = open();
  page->selectCategory(QString("Office"));
  settle(page);
  // Submitted with a leading space and in lower case, since box barcodes are compared as loosely
  // as product barcodes.
  submit(page, " bx-1");
  EXPECT_EQ(test_support::visibleDialog(), nullptr) << "no unit choice";
  ASSERT_TRUE(cart().contains("P_retail_box")) << cart().dump();
  // The box line has its own key and takes its stock ratio of 12 from boxUnits.
  EXPECT_EQ(store::num(cart()["P_retail_box"], "stockRatio"), 12.0);
  EXPECT_EQ(page->searchText(), "");
  EXPECT_EQ(shownIds(page), QStringList{"P"}) << "the chosen category again";
}

// A box barcode has to point to a single product. It is refused when another box has the same one,
// even in other letter case, and also when it equals another product's normal barcode. Nothing is
// guessed and the text stays in the box.
TEST_F(SellSearch, ABoxBarcodeOfTwoProductsOrEqualToABarcodeIsAmbiguousAndKeepsTheText) {
  struct Case {
    const char* name;
    Record second;
  };
  for (const Case& c :
       {Case{"two boxes", Record{{"boxUnits", 6}, {"boxRetailPrice", 20}, {"boxBarcode", "bx-2"}}},
        Case{"a product's barcode", Record{{"barcode", "BX-2"}}}}) {
    SCOPED_TRACE(c.name);
    store::Product::remove("X");
    store::Product::remove("Y");
    addProduct("X", "Crate", 10, {{"boxUnits", 12}, {"boxRetailPrice", 50}, {"boxBarcode", "BX-2"}});
    addProduct("Y", "Other", 10, c.second);
    PointOfSalePage* page = open();
    store::Cart::cart() = Record::object();
    submit(page, "BX-2");
    EXPECT_EQ(toastText(), "Ambiguous box barcode");
    EXPECT_TRUE(cart().empty());
    EXPECT_EQ(page->searchText(), "BX-2");
    nav->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---------------------------------------------------------------- name search

TEST_F(SellSearch, DigitsFoundOnlyInBarcodesShowTheProductsAndSayNoNameHasThem) {
  // Two barcodes contain 628100 and the third does not. No barcode equals it, so nothing is sold
  // and the text works as a search instead.
  addProduct("T", "Tea", 10, {{"barcode", "6281000111"}});
  addProduct("C", "Coffee", 10, {{"barcode", "6281000222"}});
  addProduct("M", "Milk", 10, {{"barcode", "5000"}});
  PointOfSalePage* page = open();
  submit(page, "628100");
  EXPECT_EQ(shownIds(page), (QStringList{"C", "T"}));
  EXPECT_EQ(toastText(), "No product found for this barcode or name");
  EXPECT_EQ(page->searchText(), "628100");
  EXPECT_TRUE(cart().empty());

  // "TE" is part of the name Tea, whatever the case, and that is enough for the submit to stay
  // silent. The toast before came up because the digits were in barcodes and in no name.
  submit(page, "TE");
  EXPECT_EQ(shownIds(page), QStringList{"T"});
  EXPECT_EQ(toastText(), "") << "a name holds the text: nothing to say";
}

TEST_F(SellSearch, ABlankSubmitOnlyLoadsTheGridAgain) {
  // Trimmed, this barcode is as empty as the submitted text. The two must not count as a match, or
  // a blank Enter would sell the apple.
  addProduct("A", "Apple", 10, {{"barcode", " "}});
  PointOfSalePage* page = open();
  const int loads = page->loadCounter();
  ui::Toast::dismiss();
  // Called directly, because submit() sets the text and settles twice, which could add loads of
  // its own to the count.
  test_support::runTask(page->_submitSearch("   "));
  settle(page);
  EXPECT_EQ(page->loadCounter(), loads + 1);
  EXPECT_EQ(toastText(), "");
  EXPECT_TRUE(cart().empty()) << "a blank barcode matches nothing";
}

TEST_F(SellSearch, EnterInTheSearchBoxSubmitsItsText) {
  addProduct("A", "Apple", 10, {{"barcode", "111"}});
  PointOfSalePage* page = open();
  page->searchField()->setText("111");
  settle(page);
  // The key goes to the inner line edit, as from a keyboard or a scanner. No task comes back from
  // it, so the test polls the cart for the result.
  QTest::keyClick(page->searchField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cart().contains("A"); }, 3000));
  settle(page);
  EXPECT_EQ(page->searchText(), "");
}

TEST_F(SellSearch, AStoreThatCannotBeReadSaysTheBarcodeWasNotFoundAndLogsWhy) {
  addProduct("A", "Apple", 10, {{"barcode", "111"}});
  // Opened while the products table still exists, so the page has loaded and the error comes from
  // the barcode lookup alone.
  PointOfSalePage* page = open();
  test_support::LogCapture log;
  {
    test_support::SecondConnection other;
    ASSERT_EQ(other.tryExec("DROP TABLE products"), SQLITE_OK) << other.lastError();
  }
  ui::Toast::dismiss();
  test_support::runTask(page->_submitSearch("111"));
  // A failed lookup has a different message from a barcode that is simply unknown. The cause goes
  // to the log and not to the toast.
  EXPECT_EQ(toastText(), "Unable to find barcode");
  EXPECT_TRUE(log.contains("Barcode search error: ")) << log.lines().join("\n").toStdString();
  EXPECT_TRUE(cart().empty());
}

TEST_F(SellSearch, NothingIsAddedWhenTheScreenClosesDuringTheLookup) {
  addProduct("A", "Apple", 10, {{"barcode", "111"}});
  PointOfSalePage* page = open();
  // Starts the lookup and keeps its task without waiting. The page is then popped and destroyed
  // before the task is run to its end, so the rest of the lookup has to notice that its page is
  // gone and add nothing.
  auto submitting = page->_submitSearch("111");
  nav->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test_support::runTask(std::move(submitting));
  EXPECT_TRUE(cart().empty());
}

// ---------------------------------------------------------------- camera scanner

TEST_F(SellSearch, WithoutACameraTheScannerShowsItsBlackBoxAndCancelAddsNothing) {
  // The checks below hold for a machine without a camera. With one attached the dialog would start
  // scanning, so the test is skipped.
  if (capture::BarcodeScanner::hasCameraService()) GTEST_SKIP() << "a camera is attached";
  addProduct("A", "Apple", 10, {{"barcode", "111"}});
  PointOfSalePage* page = open();
  auto scanning = page->_openBarcodeScanner();
  capture::BarcodeScannerDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<capture::BarcodeScannerDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      3000));
  // Turns null if the dialog is deleted, so the check after the tap does not touch a dialog that
  // is already gone.
  QPointer<capture::BarcodeScannerDialog> guard(dialog);
  EXPECT_FALSE(dialog->showsPermissionWait()) << "no camera: no permission wait";
  EXPECT_FALSE(dialog->scanner()->running());
  // A tap outside the card does not close it.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
  // Lets a close that was only queued by the tap take place before the dialog is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(guard && guard->isVisible());
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  test_support::runTask(std::move(scanning));
  EXPECT_TRUE(cart().empty());
  EXPECT_EQ(page->searchText(), "");
}

TEST_F(SellSearch, AScannedCodeBecomesTheSearchTextAndIsSubmitted) {
  // This barcode has thirteen digits but does not start with 21, so it is no scale label and is
  // looked up as a normal barcode.
  addProduct("A", "Apple", 10, {{"barcode", "6291041500213"}});
  PointOfSalePage* page = open();
  auto scanning = page->_openBarcodeScanner();
  capture::BarcodeScannerDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<capture::BarcodeScannerDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      3000));
  (void)dialog->onDetection({QStringLiteral("6291041500213")});
  // The code was handed to the dialog directly, so the test needs no camera. The task then ends
  // the way it would after a real scan, with the submit included.
  test_support::runTask(std::move(scanning));
  settle(page);
  ASSERT_TRUE(cart().contains("A")) << cart().dump();
  EXPECT_EQ(page->searchText(), "") << "submitted and added, so emptied";
}

}  // namespace
