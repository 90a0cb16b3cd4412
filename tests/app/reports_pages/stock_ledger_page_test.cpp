// The stock ledger and raw-material ledger screens: what they show after
// their load, the search and the reset, the date window the raw-material
// ledger opens on, their PDF shares, and both in English and Arabic.

#include <app/platform/tasks.h>
#include <app/reports_pages/raw_material_record_page.h>
#include <app/reports_pages/stock_ledger_page.h>
#include <app/store/account.h>
#include <app/store/catalog_models.h>
#include <app/store/party_models.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/text.h>
#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/recording_share.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/source_tree.h>
#include <tests/support/toast_wait.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using reports::RawMaterialRecordPage;
using reports::StockLedgerPage;
using store::Record;

// Fills the store and opens the two ledger screens on the navigator of ScreenTest. Pages read the
// store when they open, so a test stores its rows first, calls openLedger or openRaw, which wait
// for the load to end, and only then looks at the lists. Rows added later need a page opened anew.
class LedgerScreens : public test_support::ScreenTest {
 protected:
  // The raw-material screen writes its amounts with this currency symbol, so tests that expect
  // "SAR200.00" have to call this before they open the page.
  void company() {
    ASSERT_TRUE(store::Account::add(Record{{"name", "Corner Shop"},
                                           {"address", "King Road 1"},
                                           {"phone", "0501234567"},
                                           {"currencySymbol", "SAR"}}));
  }
  // The quantities add up to 5 + 0 + 3 + 4 = 12 in and 0 + 2.5 + 1 = 3.5 out, which leaves 8.5.
  // Tea's quantity is stored as text and still counts as 4, and the nulls count as nothing.
  void journal() {
    // The quantities are Records so that a row can hold a number, text or null. A failed assertion
    // leaves this lambda only, and the other rows are still added.
    auto row = [](const char* item, Record add, Record minus, const char* date, const char* narration) {
      ASSERT_TRUE(store::Invstock::add(Record{{"itemName", item},
                                              {"addQty", add},
                                              {"minusQty", minus},
                                              {"narration", narration},
                                              {"date", date}}));
    };
    row("Basmati rice", 5, 0, "2025-03-05T00:07:00", "Purchase Bill No: PUR-001-2025-26");
    row("Sugar", 0, 2.5, "2025-03-05T13:07:00", "Sale / Order Placed (Bill No: 12)");
    row("Salt", 3, 1, "2025-03-04T09:00:00", "Manual Stock Increase: count");
    row("Tea", "4", nullptr, "2025-03-06T09:00:00", "");
    row("Oil", nullptr, nullptr, "2025-03-07T09:00:00", "Order Updated (Bill No: 14)");
  }
  StockLedgerPage* openLedger() {
    auto* page = new StockLedgerPage(Record::object());
    nav->push(page);
    // The wait keeps the event loop running, which lets the load finish. It uses EXPECT because
    // the function has to return the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  RawMaterialRecordPage* openRaw() {
    auto* page = new RawMaterialRecordPage;
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    test_support::settle();
    return page;
  }
  // The time is in milliseconds here. Of the two items only the rice is a raw material, so each
  // bill adds one row to the ledger, worth 5 × 40 = 200; a second row would mean the soap had
  // slipped in.
  void rawBill(const char* id, std::int64_t at) {
    ASSERT_TRUE(store::Purchase::add(
        Record{{"id", id},
               {"supplierName", "Fresh Farms"},
               {"timestamp", at},
               {"items", Record::array({Record{{"name", "Rice"},
                                               {"itemType", "Raw Material (Kitchen)"},
                                               {"qty", 5},
                                               {"unit", "kg"},
                                               {"rate", 40},
                                               {"netAmount", 200}},
                                        Record{{"name", "Soap"}, {"itemType", "Inventory"}, {"qty", 1}}})}}));
  }
};

TEST_F(LedgerScreens, TheStockLedgerListsTheJournalWithItsCardsAndSearch) {
  journal();
  StockLedgerPage* page = openLedger();
  EXPECT_EQ(page->list()->model()->rowCount(), 5);
  EXPECT_EQ(page->cardTexts(), (QStringList{"+ 12", "- 3.5", "8.5"}));
  QSignalSpy redrawn(page, &StockLedgerPage::redrawn);
  // The blanks and the capitals must not matter: " RICE " has to find "Basmati rice".
  QTest::keyClicks(page->searchField(), " RICE ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list()->model()->rowCount() == 1; }, 5000));
  EXPECT_EQ(page->list()->model()->index(0, 0).data().toString(), "Basmati rice");
  // The cards count the rows shown and not the whole journal, so the search brings them down to
  // the rice alone.
  EXPECT_EQ(page->cardTexts(), (QStringList{"+ 5", "- 0", "5"}));
  // Set on top of the search, so that the reset further down has two filters to clear at once.
  page->setDateFilterForTesting(reports::StockDateMode::specificDate, QDate(2025, 3, 5), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->filterLine()->isVisibleTo(page); }, 5000));
  EXPECT_EQ(page->filterLine()->shownText(), "Filtered Date: 05/03/2025");
  page->resetButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->list()->model()->rowCount() == 5; }, 5000));
  EXPECT_TRUE(page->searchField()->text().isEmpty()) << "the reset empties the search too";
  EXPECT_FALSE(page->filterLine()->isVisibleTo(page));
}

TEST_F(LedgerScreens, TheStockLedgerSharesOneReplacedPdfAndRefusesAnEmptyList) {
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  // The page deletes its PDF once it has been shared, so the recorder puts a copy here for the
  // test to keep.
  share->copyInto = into.path();
  StockLedgerPage* empty = openLedger();
  // With nothing listed the click must end in the message and not start a share.
  empty->shareButton()->click();
  EXPECT_EQ(test_support::takeToast(), "No records available to generate PDF.");
  nav->pop();
  test_support::settle();

  journal();
  StockLedgerPage* page = openLedger();
  // Shares twice to show that the second PDF takes the place of the first under the same name
  // instead of getting a new one.
  for (int i = 0; i < 2; ++i) {
    // The spy is set up before the click, so the signal can't pass unheard.
    QSignalSpy ended(page, &StockLedgerPage::shareEnded);
    page->shareButton()->click();
    ASSERT_TRUE(ended.wait(10000));
  }
  ASSERT_EQ(share->shared.size(), 2);
  EXPECT_EQ(share->shared[0], share->shared[1]);
  EXPECT_EQ(QFileInfo(share->shared[0]).fileName(), "Stock_Ledger_Report.pdf");
  const QStringList left = QDir(QFileInfo(share->shared[0]).path()).entryList({"*.pdf"}, QDir::Files);
  EXPECT_TRUE(left.isEmpty()) << "the work file goes once it is shared";
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  // QFile::copy doesn't overwrite, so a PDF left by an earlier run has to be removed, or the old
  // one would stay.
  QFile::remove(out + "/stock_ledger_screen.pdf");
  QFile::copy(into.filePath("Stock_Ledger_Report.pdf"), out + "/stock_ledger_screen.pdf");
}

TEST_F(LedgerScreens, TheRawMaterialLedgerOpensOnTodayAndShowsOtherDaysOnceTheWindowChanges) {
  company();
  // Read once, so that both bills are exactly one day apart.
  const QDateTime now = QDateTime::currentDateTime();
  rawBill("TODAY", now.toMSecsSinceEpoch());
  rawBill("YESTERDAY", now.addDays(-1).toMSecsSinceEpoch());
  RawMaterialRecordPage* page = openRaw();
  // The opening window has a start but no end, which leaves out yesterday's bill.
  ASSERT_TRUE(page->window().startDate.has_value());
  EXPECT_FALSE(page->window().endDate.has_value());
  ASSERT_EQ(page->table()->model()->rowCount(), 1);
  EXPECT_EQ(page->table()->model()->index(0, 2).data().toString(), "TODAY");
  EXPECT_EQ(page->table()->model()->index(0, 5).data().toString(), "5 kg");
  EXPECT_EQ(page->table()->model()->index(0, 6).data().toString(), "-");
  EXPECT_EQ(page->table()->model()->index(0, 7).data().toString(), "40.00");
  // The amount is wrapped in the invisible characters U+2066 and U+2069, which keep it left to
  // right within Arabic text. They are taken out before comparing.
  EXPECT_EQ(page->table()->model()->index(0, 8).data().toString().remove(QChar(0x2066)).remove(QChar(0x2069)),
            "SAR200.00");

  QSignalSpy redrawn(page, &RawMaterialRecordPage::redrawn);
  page->setWindowForTesting({});
  // Waits for the end of the load and for the row count together, since either alone could be true
  // of the list before the change.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !page->isLoading() && page->table()->model()->rowCount() == 2; }, 5000));
  EXPECT_EQ(page->periodText()->shownText(), "All Time");
  // Two bills of 200 each.
  EXPECT_EQ(page->summaryTexts().last(), "Purchase Value: SAR400.00");
  // The reset goes back to the opening window and not to all time, so yesterday's bill disappears
  // again.
  page->resetButton()->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !page->isLoading() && page->table()->model()->rowCount() == 1; }, 5000));
  EXPECT_FALSE(page->window().endDate.has_value());
}

TEST_F(LedgerScreens, TheRawMaterialPdfIsALandscapeA4) {
  company();
  rawBill("TODAY", QDateTime::currentMSecsSinceEpoch());
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  RawMaterialRecordPage* page = openRaw();
  QSignalSpy ended(page, &RawMaterialRecordPage::exportEnded);
  page->exportButton()->click();
  ASSERT_TRUE(ended.wait(10000));
  ASSERT_EQ(share->shared.size(), 1);
  // Only the beginning of the name is checked; the copy below is found through the name that was
  // really shared.
  EXPECT_TRUE(QFileInfo(share->shared[0]).fileName().startsWith("Raw_Material_Ledger_"));
  const QString saved = into.filePath(QFileInfo(share->shared[0]).fileName());
  const test_support::ToolRun info = test_support::runTool("pdfinfo", {saved});
  ASSERT_TRUE(info.ok());
  // The width comes first, so the longer side in front means the A4 page lies on its side.
  EXPECT_TRUE(info.text().contains("841.89 x 595.28")) << info.text().toStdString();
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  QFile::remove(out + "/raw_material_screen.pdf");
  QFile::copy(saved, out + "/raw_material_screen.pdf");
}

// Adds the language code as a parameter to the fixture, so the same test body runs once for each
// language.
class LedgerScreensInLanguage : public LedgerScreens, public ::testing::WithParamInterface<const char*> {};

TEST_P(LedgerScreensInLanguage, BothLedgersShowTheirRows) {
  // Set before a page is built, so that its texts are made in this language, and kept for the
  // length of the test.
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  company();
  journal();
  StockLedgerPage* ledger = openLedger();
  EXPECT_EQ(ledger->list()->model()->rowCount(), 5);
  // The figure must read the same in both languages, with the same digits and sign.
  EXPECT_EQ(ledger->cardTexts().front(), "+ 12");
  // The language code in the name keeps one run's picture from replacing the other's.
  EXPECT_TRUE(takeScreenshot(nav.get(), "stock_ledger_" + code).saved());
  nav->pop();
  test_support::settle();
  rawBill("PUR-001-2025-26", QDateTime::currentMSecsSinceEpoch());
  RawMaterialRecordPage* raw = openRaw();
  EXPECT_EQ(raw->table()->model()->rowCount(), 1);
  EXPECT_TRUE(takeScreenshot(nav.get(), "raw_material_ledger_" + code).saved());
}

INSTANTIATE_TEST_SUITE_P(Languages, LedgerScreensInLanguage, ::testing::Values("en", "ar"));

}  // namespace
