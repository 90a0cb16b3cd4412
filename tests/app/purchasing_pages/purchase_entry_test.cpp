// The purchase entry driven as a user drives it: the number it shows, the
// line dialog's search, unit change and checks, the totals and the split
// indicator, the save off the UI thread that ends on the voucher (and a
// second press that records nothing), a failed save that keeps what was
// entered, and the voucher's share; each screen and the dialog in English
// and Arabic, narrow and wide.

#include <app/platform/data_paths.h>
#include <app/platform/private_files.h>
#include <app/purchasing/purchase_bill.h>
#include <app/purchasing_pages/purchase_entry_page.h>
#include <app/purchasing_pages/purchase_line_dialog.h>
#include <app/purchasing_pages/purchase_voucher_screen.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <host/plugins/pdf_render.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/toast_wait.h>

#include <QFileInfo>
#include <QListView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using purchasing::PurchaseEntryPage;
using purchasing::PurchaseLineDialog;
using purchasing::PurchasePrintPreviewScreen;
using store::Record;
using Field = PurchaseEntryPage::Field;

// A shown text without the marks that keep a value in its typed order.
QString plain(QString shown) { return shown.remove(QChar(0x2068)).remove(QChar(0x2069)); }

// The PIN is set because the account record asks for one; the currency and tax name are what the
// expected totals and tax row below are spelled with.
Record vatAccount() {
  Record a = test_support::accountRecord({.pin = "1234"});
  a["currencySymbol"] = "SAR";
  a["taxName"] = "VAT";
  return a;
}

// Stores one supplier and two products, then puts a blank page under the entry. The helpers build
// on each other: open() gives a numbered entry, openDialog() its line dialog, and addTeaBoxes() a
// bill worth 630.
class PurchaseEntryScreens : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    store::Supplier::ensureTable();
    Record s = {{"id", "ACME"},      {"name", "Acme <b>Trading</b>"},
                {"phone", "0501"},   {"address", "Road 1"},
                {"state", "Riyadh"}, {"gstNo", "300123"},
                {"debit", 0.0},      {"credit", 0.0}};
    ASSERT_TRUE(store::Supplier::add(s));
    // The price of 5 is for one piece, so a box of 12 costs 60. Sugar has no purchase unit but a
    // barcode, which lets a search find it by something other than its name.
    Record p1 = {{"id", "P1"},         {"name", "Tea Box"},     {"quantity", 150},
                 {"purchasePrice", 5}, {"purchaseUnit", "Box"}, {"unitsPerPurchaseUnit", 12}};
    Record p2 = {{"id", "P2"}, {"name", "Sugar"}, {"quantity", 7}, {"purchasePrice", 20}, {"barcode", "SG1"}};
    ASSERT_TRUE(store::Product::add(p1));
    ASSERT_TRUE(store::Product::add(p2));
    (void)nav->push(new QWidget);  // the hub the entry was opened from
  }
  // The bill number is read after the page is pushed. Returning before that ends would let a test
  // save while the number is still blank, which the page refuses.
  PurchaseEntryPage* open() {
    auto* page = new PurchaseEntryPage(vatAccount(), purchasing::systemClock());
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isNumbering(); }, 5000));
    return page;
  }
  // Returns null when no dialog appears. An ASSERT can't be used here because it needs a void
  // function, so the wait is an EXPECT and callers check the pointer themselves.
  PurchaseLineDialog* openDialog(PurchaseEntryPage* page) {
    auto task = page->_showAddItemDialog(page->isNarrow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->lineDialog() != nullptr; }, 5000));
    // Lets the event loop run so that pending work of the fresh dialog is done before a test types
    // into it.
    QTest::qWait(20);
    return page->lineDialog();
  }
  // Ten boxes at 60 make 600, and 5% tax adds 30, so the line is worth 630. A failed ASSERT in
  // here leaves this helper but not the calling test.
  void addTeaBoxes(PurchaseEntryPage* page) {
    PurchaseLineDialog* d = openDialog(page);
    ASSERT_TRUE(d);
    d->typeSearch("tea");
    ASSERT_EQ(d->suggestions()->rowCount(), 1);
    d->chooseSuggestion(0);
    d->setQuantity("10");
    d->setTaxRate("5");
    ASSERT_TRUE(d->addToList());
    // The page takes the line over after the dialog has accepted it, so the event loop gets a turn
    // before the caller looks at the totals.
    QTest::qWait(20);
  }
};

TEST_F(PurchaseEntryScreens, NumbersTheBillAndStartsEmpty) {
  PurchaseEntryPage* page = open();
  // With no purchases stored the count starts at 001. The rest of the number depends on the
  // financial year, so it isn't compared here.
  EXPECT_TRUE(page->billNumber().startsWith("PUR-001-")) << page->billNumber().toStdString();
  EXPECT_TRUE(page->showsEmptyLines());
  EXPECT_EQ(plain(page->grandTotalShown()), "SAR 0");
  EXPECT_EQ(page->taxRowsShown(), "VAT Amount: 0.00");
}

TEST_F(PurchaseEntryScreens, AFailedReadLeavesTheNumberEmptyAndTheSaveSaysSo) {
  // SetUp has already opened the database. It must be closed before the path is moved to a folder
  // that doesn't exist, so that the page's read has to open it anew and fails.
  store::Database::closeForTesting();
  platform::setDatabasesPath(data().path("no/such/folder"));
  PurchaseEntryPage* page = open();
  EXPECT_EQ(test_support::takeToast(), "Failed to number the bill: could not read purchases.");
  EXPECT_TRUE(page->billNumber().isEmpty());
  // The save checks the number before it stores anything, so a failed numbering can't produce a
  // bill without an id.
  auto saving = page->save();
  EXPECT_EQ(test_support::takeToast(), "* Bill number is not ready yet.");
}

TEST_F(PurchaseEntryScreens, TheDialogPicksAChangesUnitsAndAddsTheLine) {
  PurchaseEntryPage* page = open();
  PurchaseLineDialog* d = openDialog(page);
  ASSERT_TRUE(d);
  // Typed in lower case against the stored barcode SG1: the search ignores case and looks beyond
  // the name.
  d->typeSearch("sg1");
  ASSERT_EQ(d->suggestions()->rowCount(), 1);
  EXPECT_EQ(d->suggestions()->data(d->suggestions()->index(0), Qt::DisplayRole).toString(), "Sugar");
  d->typeSearch("tea");
  d->chooseSuggestion(0);
  // Choosing the product fills in its own unit: 12 pieces at 5 each give a rate of 60.00 per box.
  EXPECT_EQ(d->fields().unitsPer, "12.0");
  EXPECT_EQ(d->fields().rate, "60.00");
  EXPECT_EQ(d->rateLabelText(), "Purchase price per box");
  EXPECT_TRUE(d->unitsPerShown());
  EXPECT_TRUE(d->boxFieldsShown());
  // Going to pieces divides the rate again, 60 / 12 = 5, and hides the conversion field, which has
  // no meaning for a single piece.
  auto piece = d->choosePurchaseUnit("Piece");
  EXPECT_EQ(d->fields().rate, "5.00");
  EXPECT_FALSE(d->unitsPerShown());
  // Back on Box, the conversion of 12 and the rate of 60 must return unharmed: 10 x 60 = 600 plus
  // 5% is 630, and 10 x 12 gives 120 pieces of stock.
  auto box = d->choosePurchaseUnit("Box");
  d->setQuantity("10");
  d->setTaxRate("5");
  EXPECT_DOUBLE_EQ(d->amounts().net, 630);
  EXPECT_TRUE(d->summaryText().contains("Total stock received: 120 pieces"))
      << d->summaryText().toStdString();
  ASSERT_TRUE(d->addToList());
  QTest::qWait(20);
  ASSERT_EQ(page->lines().size(), 1u);
  EXPECT_FALSE(page->showsEmptyLines());
  EXPECT_EQ(plain(page->lineTable()->item(0, 4)->text()),
            QString::fromUtf8("10 Box × 12.0 = 120.0 stock units"));
  EXPECT_EQ(plain(page->grandTotalShown()), "SAR 630");
}

TEST_F(PurchaseEntryScreens, ARefusedLineKeepsTheDialogOpen) {
  PurchaseEntryPage* page = open();
  PurchaseLineDialog* d = openDialog(page);
  d->typeSearch("tea");
  d->chooseSuggestion(0);
  // The product and its rate are fine, so the zero quantity is the one reason for the refusal.
  d->setQuantity("0");
  EXPECT_FALSE(d->addToList());
  EXPECT_EQ(test_support::takeToast(), "Enter valid purchase quantity, conversion and rate.");
  EXPECT_TRUE(page->lineDialog());
  EXPECT_TRUE(page->lines().empty());
}

TEST_F(PurchaseEntryScreens, TotalsFollowTheSundryFieldsAndTheSplitIndicatorTheParts) {
  PurchaseEntryPage* page = open();
  addTeaBoxes(page);
  // 630 + 25.50 = 655.50, which goes up to 656; the half that was added is shown as the round-off.
  page->field(Field::transport)->setText("25.50");
  EXPECT_EQ(plain(page->grandTotalShown()), "SAR 656");
  EXPECT_EQ(page->roundOffShown(), "+0.50");
  page->setPaymentStatus("Paid");
  page->setPaymentMethod("Split");
  // None of the parts is filled in yet, so the whole 656 is still pending.
  EXPECT_EQ(page->splitIndicatorShown(), "Pending (Underpaid): SAR656.00");
  page->field(Field::cash)->setText("656");
  EXPECT_EQ(page->splitIndicatorShown(), "Amounts perfectly matched!");
  // Cash 656 and UPI 4 make 660, which is 4 above the total.
  page->field(Field::upi)->setText("4");
  EXPECT_EQ(page->splitIndicatorShown(), "Excess (Overpaid): SAR4.00");
  // Leaving Split clears its parts. Otherwise an old cash amount would come back unseen when Split
  // is chosen again.
  page->setPaymentMethod("Card");
  page->setPaymentMethod("Split");
  EXPECT_TRUE(page->field(Field::cash)->text().isEmpty());
  // The transport charge belongs to the bill and not to the line, so 25.50 remains and is rounded
  // to 26.
  page->removeLine(0);
  EXPECT_TRUE(page->showsEmptyLines());
  EXPECT_EQ(plain(page->grandTotalShown()), "SAR 26");
}

TEST_F(PurchaseEntryScreens, TheSaveRunsOnceAndReplacesTheEntryByTheVoucher) {
  test_support::RecordingShareScope share;
  // Whatever is registered under this name is removed first, so the voucher is drawn by the real
  // renderer set up here.
  engine::plugins().unregisterPlugin("pdf_render");
  engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  PurchaseEntryPage* page = open();
  page->setSupplier(*store::Supplier::get("ACME"));
  addTeaBoxes(page);
  page->setPaymentStatus("Paid");
  page->setPaymentMethod("Card");
  // A QPointer turns null once the page is destroyed, which a plain pointer couldn't show. After
  // the save, `page` itself must not be used any more.
  QPointer<PurchaseEntryPage> alive(page);
  // The call returns while the save is still running, which is why isSaving() is true right after
  // it. Its handle is kept until the test ends.
  auto first = page->save();
  EXPECT_TRUE(page->isSaving());
  auto second = page->save();  // pressed again while the first runs
  EXPECT_EQ(test_support::takeToast(), "Purchase & Stock Saved Successfully!");
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<PurchasePrintPreviewScreen*>(nav->top()); }, 5000));
  QTest::qWait(20);
  EXPECT_FALSE(alive);
  // The blank page and the voucher. Going back from the voucher therefore doesn't lead to an entry
  // that is already saved.
  EXPECT_EQ(nav->depth(), 2) << "the entry's place taken";
  EXPECT_EQ(store::Purchase::getAll().size(), 1u);
  // The credit grows by the bill's 630 although it was paid by card. Had the second press been
  // recorded too, it would be 1260.
  EXPECT_EQ(store::num(*store::Supplier::get("ACME"), "credit"), 630);
  auto* voucher = qobject_cast<PurchasePrintPreviewScreen*>(nav->top());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !voucher->isLoading(); }, 10000));
  EXPECT_EQ(voucher->pageCount(), 1) << voucher->loadError().toStdString();
  QTemporaryDir copies;
  share->copyInto = copies.path();
  auto sharing = voucher->_sharePdf();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !share->shared.isEmpty(); }, 5000));
  // The suffix is worked out from today's date, as the number itself is, so the test holds in any
  // financial year.
  EXPECT_EQ(QFileInfo(share->shared.front()).fileName(),
            "Purchase_Voucher_PUR-001-" + purchasing::getFinancialYearSuffix(QDate::currentDate()) + ".pdf");
  EXPECT_EQ(QFileInfo(share->shared.front()).absolutePath(),
            QFileInfo(platform::privateTempFolder()).canonicalFilePath());
  engine::plugins().unregisterPlugin("pdf_render");
}

TEST_F(PurchaseEntryScreens, AFailedSaveKeepsWhatWasEntered) {
  PurchaseEntryPage* page = open();
  page->setSupplier(*store::Supplier::get("ACME"));
  addTeaBoxes(page);
  page->field(Field::narration)->setText("keep me");
  // The trigger makes SQLite abort any update of a supplier, so the save breaks at the ledger
  // step. The last check finds no purchase stored: bill and ledger must succeed or fail together.
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TRIGGER fail_supplier BEFORE UPDATE ON suppliers BEGIN SELECT RAISE(ABORT, 'x'); END");
  });
  auto saving = page->save();
  const QString toast = test_support::takeToast();
  EXPECT_TRUE(toast.startsWith("Failed to save purchase: ")) << toast.toStdString();
  EXPECT_EQ(nav->top(), page);
  // The flag must be cleared after a failure as well, or the user could never press save again.
  EXPECT_FALSE(page->isSaving());
  EXPECT_EQ(page->lines().size(), 1u);
  EXPECT_EQ(page->field(Field::narration)->text(), "keep me");
  EXPECT_TRUE(store::Purchase::getAll().empty());
}

TEST_F(PurchaseEntryScreens, TheRouteOpensTheEntry) {
  QWidget* page = ui::Routes::make(ui::routes::kPurchaseEntry, vatAccount());
  EXPECT_TRUE(qobject_cast<PurchaseEntryPage*>(page));
  // The page was never handed to the navigator, so the test has to delete it.
  delete page;
}

// ---------------------------------------------------------------- in language

struct ShotCase {
  const char* language;
  int width;
};

// The fixture already descends from the gtest base class through ScreenTest. WithParamInterface
// adds the parameter alone, where TestWithParam would bring in that base a second time.
class PurchaseEntryInLanguage : public PurchaseEntryScreens,
                                public ::testing::WithParamInterface<ShotCase> {};

TEST_P(PurchaseEntryInLanguage, TheEntryTheDialogAndTheVoucherShowTheirTexts) {
  // Set before any page is built, so the texts are made in this language from the start.
  test_support::InLanguage language(GetParam().language);
  engine::plugins().unregisterPlugin("pdf_render");
  engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  const QString code = QString::fromLatin1(GetParam().language);
  const QString size = GetParam().width < purchasing::kNarrowBelow ? "narrow" : "wide";
  // The size must be set before the page opens, because isNarrow() is checked straight afterwards
  // and openDialog() passes it on.
  nav->resize(GetParam().width, 900);
  PurchaseEntryPage* page = open();
  EXPECT_EQ(page->isNarrow(), GetParam().width < purchasing::kNarrowBelow);
  page->setSupplier(*store::Supplier::get("ACME"));
  addTeaBoxes(page);
  page->field(Field::transport)->setText("25.50");
  page->setPaymentStatus("Paid");
  page->setPaymentMethod("Split");
  // 300 of the 656 due, so the picture shows the split indicator with an amount still pending.
  page->field(Field::cash)->setText("300");
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(nav.get(), "purchase_entry_" + size + "_" + code).saved());

  PurchaseLineDialog* d = openDialog(page);
  ASSERT_TRUE(d);
  d->typeSearch("tea");
  d->chooseSuggestion(0);
  d->setQuantity("2");
  d->setDiscount("%", "10");
  d->setTaxRate("5");
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(d, "purchase_line_dialog_" + size + "_" + code).saved());
  // Closes the dialog without adding its line, so the page keeps the one line that the voucher
  // below borrows.
  d->done(0);
  QTest::qWait(20);

  // The bill is written out by hand with a fixed number and fixed dates, so the picture doesn't
  // change with the day of the run. Its sums agree: 690 + 30 + 25.50 + 0.50 = 746.
  Record bill = {{"id", "PUR-001-2025-26"},
                 {"billDate", 1717200000000},
                 {"invoiceDate", 1717200000000},
                 {"invoiceNo", "INV-77"},
                 {"supplierName", "Acme"},
                 {"supplierPhone", "0501"},
                 {"supplierTaxNo", "300123"},
                 {"paymentStatus", "Paid"},
                 {"paymentMethod", "Card"},
                 {"cardAmount", 746},
                 {"taxableTotal", 690},
                 {"taxTotal", 30},
                 {"transportCharge", 25.5},
                 {"roundOff", 0.5},
                 {"finalTotal", 746},
                 {"narration", "Monthly stock"},
                 {"items", Record::array({page->lines().front()})}};
  auto* voucher = new PurchasePrintPreviewScreen(bill, vatAccount());
  (void)nav->push(voucher);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !voucher->isLoading(); }, 10000));
  EXPECT_EQ(voucher->pageCount(), 1) << voucher->loadError().toStdString();
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(nav.get(), "purchase_voucher_" + size + "_" + code).saved());
  engine::plugins().unregisterPlugin("pdf_render");
}

INSTANTIATE_TEST_SUITE_P(Shots, PurchaseEntryInLanguage,
                         ::testing::Values(ShotCase{"en", 1280}, ShotCase{"ar", 1280}, ShotCase{"en", 420},
                                           ShotCase{"ar", 420}),
                         [](const auto& p) {
                           // Test names must be unique and made of letters and digits, so language
                           // and width are joined, as in "enWide" and "arNarrow". The limit of 600
                           // merely separates the two widths used here, 420 and 1280.
                           return std::string(p.param.language) + (p.param.width < 600 ? "Narrow" : "Wide");
                         });

}  // namespace
