// The tax report screens: what the load shows, the filters a user types,
// the pages, the summary, the CSV share, and both screens in English and
// Arabic.

#include <app/platform/tasks.h>
#include <app/reports_pages/tax_report_screen.h>
#include <app/store/account.h>
#include <app/store/order.h>
#include <app/store/party_models.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/text.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/right_to_left.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/toast_wait.h>

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using reports::TaxReportScreen;
using store::Record;

// Epoch milliseconds for a day of March 2025, taken in the machine's local time zone. The date
// filters below are built from local QDateTime values too, so a sale and a filter for the same day
// agree wherever the tests run.
std::int64_t taxMs(int day, int h = 10) {
  return QDateTime(QDate(2025, 3, day), QTime(h, 0)).toMSecsSinceEpoch();
}

// Records a screen has to show are added before it is opened, so that the load open() waits for
// already finds them.
class TaxReportScreens : public test_support::ScreenTest {
 protected:
  // The tax name reaches the screens' own wording: VAT gives "Total VAT Amount:" and the CSV
  // columns "VAT %" and "VAT Amt", while GST brings other columns. A failed ASSERT in here ends
  // just this helper, and the calling test runs on.
  void company(const char* taxName = "VAT") {
    ASSERT_TRUE(store::Account::add(
        Record{{"name", "Corner Shop"}, {"taxName", taxName}, {"currencySymbol", "SAR"}}));
  }
  // Four lines whose totals can be worked out by hand. Rice includes its tax: 118 / 1.18 = 100,
  // tax 18. Tea adds it: 2 x 100 = 200, tax 36. Sugar includes it: 150 / 1.05 = 142.86, tax 7.14.
  // Salt, whose type has a capital I, counts as exclusive: 10, tax 1. Together that makes 452.86
  // taxable and 62.14 tax, the sums the tests expect.
  void sales() {
    auto line = [](const char* name, double price, double tax, double qty, const char* type) {
      return Record{{"name", name},    {"price", price},  {"tax", tax},
                    {"quantity", qty}, {"taxType", type}, {"hsnCode", "1006"}};
    };
    ASSERT_TRUE(store::Order::add(Record{{"id", "INV-1"},
                                         {"timestamp", taxMs(2)},
                                         {"cart",
                                          {{"A", line("Basmati Rice 5kg", 118, 18, 1, "inclusive")},
                                           {"B", line("Tea", 100, 18, 2, "exclusive")}}}}));
    // The second order is stored in another shape: its timestamp is in microseconds, its cart is a
    // JSON text, and inside that text Sugar is a text once more while Salt is an object. Four rows
    // appear only if each of these forms is read.
    ASSERT_TRUE(store::Order::add(Record{{"id", "INV-2"},
                                         {"timestamp", taxMs(3) * 1000},
                                         {"cart", Record{{"C", line("Sugar", 50, 5, 3, "inclusive").dump()},
                                                         {"D", line("Salt", 10, 10, 1, "Inclusive")}}
                                                      .dump()}}));
  }
  template <class Screen>
  Screen* open() {
    auto* page = new Screen;
    nav->push(page);
    // A load that takes over five seconds is recorded as a failure, but the page is still
    // returned, so the checks that follow may fail as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  // Waits for the filter that a change started.
  bool redrawnAfter(TaxReportScreen* page, const std::function<void()>& change) {
    // The spy is connected before the change runs, and wait() counts just the signals that arrive
    // while it is waiting. The redraw therefore has to come through the event loop, after change()
    // has returned.
    QSignalSpy spy(page, &TaxReportScreen::redrawn);
    change();
    return spy.wait(5000);
  }
};

TEST_F(TaxReportScreens, TheSaleReportShowsItsRowsTotalsAndSummary) {
  company();
  sales();
  auto* page = open<reports::BillItemsReportScreen>();
  EXPECT_EQ(page->title()->shownText(), "Sale Tax Report");
  ASSERT_EQ(page->table()->model()->rowCount(), 4);
  EXPECT_EQ(page->table()->model()->columnCount(), 10);
  // The amount is wrapped in the invisible direction marks U+2066 and U+2069, which keep it in one
  // piece inside right-to-left text. They are removed here so that the plain words can be
  // compared.
  EXPECT_EQ(QString(page->summaryText()->shownText()).remove(QChar(0x2066)).remove(QChar(0x2069)),
            "Total Taxable: SAR452.86");
  EXPECT_EQ(page->pagerText()->shownText(), "Page 1/1 (4 items)");
  const auto lines = page->summaryLines();
  ASSERT_EQ(lines.size(), 2);
  // 18 + 36 + 7.14 + 1 = 62.14, with the account's tax name set into the label.
  EXPECT_EQ(lines[1], (QPair<QString, QString>{"Total VAT Amount:", "SAR62.14"}));
  EXPECT_EQ(page->table()->model()->index(0, 1).data().toString(), "INV-2") << "newest first";
  ASSERT_TRUE(redrawnAfter(page, [&] { page->sortButton()->click(); }));
  EXPECT_EQ(page->table()->model()->index(0, 1).data().toString(), "INV-1");
  // The tooltip tells what the next click will do, not the present order: the rows are now oldest
  // first, so it offers newest first.
  EXPECT_EQ(page->sortButton()->toolTip(), "Sort DESC (Newest First)");
}

TEST_F(TaxReportScreens, TypingAndChoosingFilterTheRowsAndTheResetClearsThem) {
  company();
  sales();
  auto* page = open<reports::BillItemsReportScreen>();
  // The rates on sale are 18, 18, 5 and 10, so typing 5 leaves Sugar alone.
  ASSERT_TRUE(redrawnAfter(page, [&] { QTest::keyClicks(page->rateSearch(), "5"); }));
  // Each keystroke filters; wait for the last one's answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->table()->model()->rowCount() == 1; }, 5000));
  EXPECT_EQ(page->table()->model()->index(0, 3).data().toString(), "Sugar");
  // The filters add up: this series leaves out the one row that the rate filter had kept, so
  // nothing remains.
  ASSERT_TRUE(redrawnAfter(page, [&] { page->seriesChoice()->setCurrentIndex(2); }));
  EXPECT_EQ(page->table()->model()->rowCount(), 0);
  // A single day needs just its start; the end of the filter stays a null QDateTime. The date line
  // is checked straight after the call, with no wait for a redraw.
  page->setDateFilterForTesting(
      {ui::DateFilterMode::singleDay, QDateTime(QDate(2025, 3, 2), QTime(0, 0)), {}});
  EXPECT_TRUE(page->dateLine()->isVisibleTo(page));
  EXPECT_EQ(page->dateLine()->shownText(), "Date: \u206602 Mar 2025\u2069");
  // One click has to undo three filters at once: the typed rate, the chosen series and the date.
  // The row count, the empty field and the hidden date line show each of them gone.
  ASSERT_TRUE(redrawnAfter(page, [&] { page->resetButton()->click(); }));
  EXPECT_EQ(page->table()->model()->rowCount(), 4);
  EXPECT_TRUE(page->rateSearch()->text().isEmpty());
  EXPECT_FALSE(page->dateLine()->isVisibleTo(page));
}

TEST_F(TaxReportScreens, OneHundredAndOneRowsMakeTwoPagesAndAFilterReturnsToTheFirst) {
  Record cart = Record::object();
  // One row more than a page holds, so the second page exists and has a single row.
  for (int i = 0; i < 101; ++i)
    cart["k" + std::to_string(i)] =
        Record{{"name", "Item " + std::to_string(i)}, {"price", 1}, {"tax", 5}, {"quantity", 1}};
  ASSERT_TRUE(store::Order::add(Record{{"id", "INV-1"}, {"timestamp", taxMs(2)}, {"cart", cart}}));
  auto* page = open<reports::BillItemsReportScreen>();
  EXPECT_EQ(page->pagerText()->shownText(), "Page 1/2 (101 items)");
  EXPECT_EQ(page->table()->model()->rowCount(), 100);
  EXPECT_FALSE(page->prevButton()->isEnabled());
  // Paging is checked without waiting for a redraw, so the page number, the rows and the buttons
  // must be up to date when click() returns.
  page->nextButton()->click();
  EXPECT_EQ(page->currentPage(), 2);
  EXPECT_EQ(page->table()->model()->rowCount(), 1);
  // The serial number runs on across pages: the first row of page 2 is 101, not 1.
  EXPECT_EQ(page->table()->model()->index(0, 0).data().toString(), "101");
  EXPECT_FALSE(page->nextButton()->isEnabled());
  // Filtering starts from page 2 on purpose. A filter can leave fewer pages than before, so the
  // screen goes back to page 1 and does not stay on a page that may be gone.
  ASSERT_TRUE(redrawnAfter(page, [&] { QTest::keyClicks(page->codeSearch(), "-"); }));
  EXPECT_EQ(page->currentPage(), 1);
}

TEST_F(TaxReportScreens, TheCsvIsSharedAndAnEmptyReportSaysSo) {
  company();
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  // The shared file is copied into this directory, and the test reads the copy by its file name.
  share->copyInto = into.path();
  auto* empty = open<reports::BillItemsReportScreen>();
  empty->shareButton()->click();
  EXPECT_EQ(test_support::takeToast(), "No records to process");
  EXPECT_TRUE(share->shared.isEmpty());
  // The empty screen is taken down before the sales are added, and a new one is opened for them,
  // so the second half starts from a fresh load.
  nav->pop();
  test_support::settle();

  sales();
  auto* page = open<reports::BillItemsReportScreen>();
  // Connected before the click, so the end of the share cannot be missed.
  QSignalSpy ended(page, &TaxReportScreen::shareEnded);
  page->shareButton()->click();
  ASSERT_TRUE(ended.wait(5000));
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QFileInfo(share->shared.front()).fileName().startsWith("Tax_Report_"));
  QFile f(into.filePath(QFileInfo(share->shared.front()).fileName()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines.front(),
            "S.No,Bill No.,Date,Item Name,HSNC/PCode,Tax Series,Qty,Taxable Amt,VAT %,VAT Amt,");
  // The file ends with a line break, so the last piece of the split is empty and the total row is
  // the one before it. Its blanks put TOTAL under Tax Series, 452.86 under Taxable Amt and 62.14
  // under VAT Amt.
  EXPECT_EQ(lines[lines.size() - 2], ",,,,,TOTAL,,452.86,,62.14,");

  share->failWith = "the disk is full";
  page->shareButton()->click();
  EXPECT_TRUE(test_support::takeToast().startsWith("Failed to share: "));
}

TEST_F(TaxReportScreens, ThePurchaseReportShowsTheBillsLines) {
  company("GST");
  ASSERT_TRUE(store::Purchase::add(Record{{"id", "PUR-001-2024-25"},
                                          {"invoiceNo", "S-77"},
                                          {"timestamp", taxMs(5)},
                                          {"supplierName", "Fresh Farms"},
                                          {"taxTotal", 30},
                                          {"items", Record::array({Record{{"name", "Rice"},
                                                                          {"hsnCode", "1006"},
                                                                          {"qty", 10},
                                                                          {"unit", "Box"},
                                                                          {"taxableAmount", 590},
                                                                          {"taxPct", 5},
                                                                          {"taxAmount", 25}}})}}));
  auto* page = open<reports::PurchaseTaxReportScreen>();
  EXPECT_EQ(page->title()->shownText(), "Purchase Tax Report");
  ASSERT_EQ(page->table()->model()->rowCount(), 1);
  EXPECT_EQ(page->table()->model()->columnCount(), 16);
  EXPECT_EQ(page->table()->model()->index(0, 8).data().toString(), "10 Box");
  // Under GST the rate is shown in halves: the line's 5 percent reads 2.5%.
  EXPECT_EQ(page->table()->model()->index(0, 11).data().toString(), "2.5%");
  EXPECT_EQ(page->summaryLines().size(), 4);
}

class TaxReportScreensInLanguage : public TaxReportScreens,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(TaxReportScreensInLanguage, BothReportsShowTheirTables) {
  // Set before any screen is built, so that the texts are made in the language under test.
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  company("GST");
  sales();
  ASSERT_TRUE(store::Purchase::add(Record{{"id", "PUR-001-2024-25"},
                                          {"invoiceNo", "S-77"},
                                          {"timestamp", taxMs(5)},
                                          {"supplierName", "Fresh Farms"},
                                          {"taxTotal", 30},
                                          {"items", Record::array({Record{{"name", "Rice"},
                                                                          {"hsnCode", "1006"},
                                                                          {"qty", 2.5},
                                                                          {"unit", "kg"},
                                                                          {"taxableAmount", 100.456},
                                                                          {"taxPct", 5},
                                                                          {"taxAmount", 5}}})}}));
  auto* sale = open<reports::BillItemsReportScreen>();
  auto plain = [](const QVariant& v) { return v.toString().remove(QChar(0x2066)).remove(QChar(0x2069)); };
  // The newest order comes first and Sugar is its first line, so half of 5 percent stands here.
  // Under VAT this column holds the tax amount.
  EXPECT_EQ(plain(sale->table()->model()->index(0, 9).data()), "2.5%");
  // A chosen range reads as written in either direction: each day beside
  // its month, the first day first.
  sale->setDateFilterForTesting({ui::DateFilterMode::range, QDateTime(QDate(2025, 2, 20), QTime(0, 0)),
                                 QDateTime(QDate(2025, 3, 2), QTime(23, 59, 59))});
  const QString range = sale->dateLine()->shownText();
  // The days are looked up in Latin letters in both languages. A day takes two digits and a space,
  // so at + 3 is the first letter of the month, which must be drawn to the right of the day.
  for (const char* day : {"20 Feb", "02 Mar"}) {
    const qsizetype at = range.indexOf(QString::fromLatin1(day));
    ASSERT_GE(at, 0) << range.toStdString();
    EXPECT_LT(test_support::drawnX(range, at), test_support::drawnX(range, at + 3)) << day;
  }
  // In Arabic the range itself runs from right to left, so the first day is drawn further right
  // than the last one.
  if (code == "ar") {
    EXPECT_GT(test_support::drawnX(range, range.indexOf("20 Feb")),
              test_support::drawnX(range, range.indexOf("02 Mar")));
  }
  // An empty filter brings the rows back before the screenshot is taken.
  sale->setDateFilterForTesting({});
  EXPECT_TRUE(takeScreenshot(nav.get(), "sale_tax_report_" + code).saved());
  nav->pop();
  test_support::settle();
  auto* purchase = open<reports::PurchaseTaxReportScreen>();
  // 100.456 is rounded to two decimals, giving 100.46.
  EXPECT_EQ(plain(purchase->table()->model()->index(0, 9).data()), "SAR100.46");
  EXPECT_TRUE(takeScreenshot(nav.get(), "purchase_tax_report_" + code).saved());
}

INSTANTIATE_TEST_SUITE_P(Languages, TaxReportScreensInLanguage, ::testing::Values("en", "ar"));

}  // namespace
