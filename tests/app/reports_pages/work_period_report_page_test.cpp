// The work-period report driven as a user drives it: the first load and the
// list with its banner and pages, the filters, the timer that reloads only
// while a period is live and only the latest load, the period's own report,
// the CSV, the summary sheet with its print and PDF; the list, the sheet
// and the PDF in English and Arabic.

#include <app/core/time_util.h>
#include <app/platform/tasks.h>
#include <app/printing/usb_network_printer_service.h>
#include <app/reports_pages/work_period_report_page.h>
#include <app/sales/work_periods.h>
#include <app/sales_pages/work_periods_page.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <host/plugins/esc_pos_printer.h>
#include <tests/support/fake_esc_pos_printer.h>
#include <tests/support/in_language.h>
#include <tests/support/loopback_printer.h>
#include <tests/support/outside_tool.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/source_tree.h>
#include <tests/support/toast_wait.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace {

using reports::WorkPeriodsReportPage;
using store::Record;
using test_support::orderRecord;

// One minute before the time of the test orders, in microseconds, so a sale made by addLiveSale()
// falls after the live period's start.
constexpr std::int64_t kStart = test_support::kOrderTime - 60'000'000;

class WorkPeriodReportScreen : public test_support::ScreenTest {
 protected:
  void TearDown() override {
    // The hook is static and would outlive the test that set it. It is cleared first, so no later
    // load can call into a lambda whose captured locals are gone.
    WorkPeriodsReportPage::setLoadHookForTesting({});
    ScreenTest::TearDown();
  }
  const Record account{{"name", "Orbay Cafe"}, {"currencySymbol", "SAR"}};

  // `count` closed periods with empty snapshots, a day apart, in one
  // statement; then `live` open ones.
  static void addPeriods(int closed, bool live = false, const QString& by = QStringLiteral("Ali")) {
    // The rows go in through plain SQL, past the code that normally writes them, so the table has
    // to exist first.
    sales::WorkPeriod::ensureTable();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(
          db,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
          "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
          "SELECT 'WP-' || i, ? + i * 86400000000, ? + i * 86400000000 + 3600000000, ?, '[]' FROM n");
      q.bind(1, closed);
      q.bind(2, std::int64_t(kStart - 400 * 86'400'000'000LL));
      q.bind(3, std::int64_t(kStart - 400 * 86'400'000'000LL));
      q.bind(4, by.toStdString());
      // The first row of the recursive query has no condition, so a limit of 0 would still insert
      // WP-1. The guard is what makes addPeriods(0, true) add just the live period.
      if (closed > 0) q.exec();
      // A live period is one whose end is NULL; it has no snapshot yet, and its figures come from
      // the orders that carry its id.
      if (live) {
        SQLite::Statement l(db,
                            "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
                            "VALUES ('WP-LIVE', ?, NULL, ?, NULL)");
        l.bind(1, kStart);
        l.bind(2, by.toStdString());
        l.exec();
      }
    });
  }
  // The total is cut to a whole number, so pass whole amounts. The cart is worth 2 x 5 = 10
  // whatever the total is, which shows that the banner adds up the final totals and not the cart
  // lines.
  static void addLiveSale(double total, const char* status = "Paid") {
    Record o = orderRecord({.id = {}, .paymentStatus = status, .finalTotal = std::int64_t(total)},
                           {{"workPeriodId", "WP-LIVE"}});
    o["cart"] = Record{{"a", Record{{"name", "Tea"}, {"quantity", 2}, {"price", 5}}}};
    ASSERT_TRUE(store::Order::add(o));
  }
  // The page starts its first load by itself; this waits up to ten seconds for it. A timeout is
  // recorded as a failure and the page is returned all the same.
  WorkPeriodsReportPage* open() {
    auto* page = new WorkPeriodsReportPage(account);
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([page] { return !page->isLoading(); }, 10000));
    return page;
  }
  // Waits until no load is running at all. The tests need this for loads that the page or its
  // timer started, since they hold no task for those.
  static bool waitIdle(WorkPeriodsReportPage* page) {
    return QTest::qWaitFor([page] { return page->loadsRunning() == 0; }, 10000);
  }
  static QString shown(ui::Text* t) { return t->shownText(); }
};

TEST_F(WorkPeriodReportScreen, TheFirstLoadShowsTheBannerTableAndPages) {
  // 41 closed periods and the live one make 42, which at 20 to a page gives pages of 20, 20 and 2.
  addPeriods(41, true);
  addLiveSale(100);
  addLiveSale(50, "Unpaid");
  WorkPeriodsReportPage* page = open();
  ASSERT_EQ(page->periods().size(), 42u);
  EXPECT_EQ(page->bodyStates()->currentIndex(), 3);
  EXPECT_EQ(shown(page->bannerCount()), "42 Work periods");
  // 100 paid and 50 unpaid: a sale counts towards the total whether or not it has been paid.
  EXPECT_EQ(shown(page->bannerTotal()), "SAR 150.00");
  EXPECT_EQ(shown(page->pageText()), "1 / 3");
  EXPECT_EQ(page->periods().front().id, "WP-LIVE") << "newest first";
  EXPECT_NE(page->table()->findChild<QPushButton*>("wpId_WP-LIVE"), nullptr);
  page->nextPage();
  page->nextPage();
  EXPECT_EQ(shown(page->pageText()), "3 / 3");
  EXPECT_EQ(page->pageSpan().count, 2);
  page->nextPage();
  EXPECT_EQ(page->pageIndex(), 2) << "no page after the last";
  // Without the live period 41 are left, 20 + 20 + 1, so there are still three pages and the last
  // can be reached again below.
  page->setStatusChoice(reports::kWorkPeriodClosed);
  EXPECT_EQ(page->pageIndex(), 0) << "a filter change returns to the first page";
  EXPECT_EQ(shown(page->pageText()), "1 / 3");
  page->nextPage();
  page->nextPage();
  // The table shrinks to one period behind the page's back while the page stands at index 2.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("DELETE FROM work_periods WHERE id <> 'WP-1'"); });
  test_support::runTask(page->load());
  // The stored index is not changed by a load; it is brought into range when the page is shown.
  // Index 2 of a single page therefore reads 1 / 1 and spans the one remaining row. Code that
  // needs the rows on view must use pageSpan(), not pageIndex().
  EXPECT_EQ(page->pageIndex(), 2) << "the stored index stays";
  EXPECT_EQ(shown(page->pageText()), "1 / 1");
  EXPECT_EQ(page->pageSpan().count, 1);
}

TEST_F(WorkPeriodReportScreen, ASelectedLivePeriodShownClosedLeavesNothingToSummarise) {
  addPeriods(2, true);
  WorkPeriodsReportPage* page = open();
  EXPECT_TRUE(page->summaryButton()->isEnabled());
  page->setSelectedPeriod(QStringLiteral("WP-LIVE"));
  EXPECT_EQ(page->shownPeriods().size(), 1u);
  EXPECT_EQ(page->periodBox()->currentIndex(), 1) << "the choice shows the selected period";
  // The selection and the status are applied together. The selected period is live, so asking for
  // closed ones leaves nothing, and the body turns to its empty state, index 2, with the summary
  // and share turned off.
  page->setStatusChoice(reports::kWorkPeriodClosed);
  EXPECT_TRUE(page->shownPeriods().empty());
  EXPECT_EQ(page->bodyStates()->currentIndex(), 2);
  EXPECT_FALSE(page->summaryButton()->isEnabled());
  EXPECT_FALSE(page->shareMenuEnabled());
  // Reset has to drop the selection as well as the status; keeping either would go on hiding
  // periods.
  page->reset();
  EXPECT_EQ(page->filters().status, "All");
  EXPECT_FALSE(page->filters().selected);
  // Lets a load that is still running finish before the test's data is taken down.
  ASSERT_TRUE(waitIdle(page));
}

TEST_F(WorkPeriodReportScreen, TheTimerReloadsOnlyWhileAPeriodIsLive) {
  addPeriods(3);
  WorkPeriodsReportPage* page = open();
  ASSERT_TRUE(page->refreshTimer()->isActive());
  // At 20 ms the timer fires about six times during the 120 ms wait below, enough to show a reload
  // if one were started.
  page->setRefreshIntervalForTesting(20);
  const int first = page->loadGeneration();
  QTest::qWait(120);
  EXPECT_EQ(page->loadGeneration(), first) << "only closed periods: no reload";

  addPeriods(0, true);
  // The timer alone would never notice the new period, because with closed periods only it starts
  // no load. This load tells the page that a period is live.
  test_support::runTask(page->load());
  const int live = page->loadGeneration();
  // The generation goes up with each load, so two more mean that the timer has reloaded at least
  // twice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadGeneration() >= live + 2; }, 5000));
  // Stopped before waiting, or a further tick could start another load and the page might not come
  // to rest.
  page->refreshTimer()->stop();
  ASSERT_TRUE(waitIdle(page));
  // The three closed periods are kept once each, however many reloads there were.
  EXPECT_EQ(page->closedFiguresKept(), 3) << "closed periods summed once";
}

TEST_F(WorkPeriodReportScreen, OnlyTheLatestLoadAppliesItsResult) {
  addPeriods(1);
  WorkPeriodsReportPage* page = open();
  // A tick here would take the generation number that the test is about to hold back.
  page->refreshTimer()->stop();
  QSemaphore release;
  // The number the next load will get. The hook below blocks that load and lets others through.
  const int held = page->loadGeneration() + 1;
  WorkPeriodsReportPage::setLoadHookForTesting([&release, held](int generation) {
    if (generation == held) release.acquire();  // the older load waits on its worker
  });
  // The load starts with this call, before its task is waited for, so it is already the older one
  // when the next load begins.
  auto older = page->load();
  addPeriods(0, true);
  // The newer load runs to its end while the older is held, and it sees two periods.
  test_support::runTask(page->load());
  EXPECT_EQ(page->periods().size(), 2u);
  // The table is emptied before the older load goes on. Whether it read its one period earlier or
  // reads the empty table now, its result differs from the two rows on the page, so applying it
  // would show.
  store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM work_periods"); });
  release.release();
  // The older task must end inside the test, because its hook refers to the local semaphore.
  test_support::runTask(std::move(older));
  EXPECT_EQ(page->periods().size(), 2u) << "the older load, finishing last, changes nothing";
  // A tick after the dropped load must still run through, and the count of running loads must come
  // back to zero.
  page->refreshTick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadsRunning() == 0; }, 5000));
}

TEST_F(WorkPeriodReportScreen, AFailedLoadShowsTheErrorAndKeepsTheRows) {
  addPeriods(2);
  WorkPeriodsReportPage* page = open();
  ASSERT_EQ(page->periods().size(), 2u);
  // A snapshot is expected to be a list, as in the '[]' of addPeriods(); an object in its place
  // makes the load fail.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE work_periods SET snapshot = '{}' WHERE id = 'WP-1'"); });
  // This page is never pushed: it loads as soon as it is built and belongs to the test's own
  // stack.
  WorkPeriodsReportPage fresh(account);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.isLoading(); }, 10000));
  EXPECT_EQ(fresh.errorText(), "Could not load work periods. Tap refresh to retry.");
  EXPECT_EQ(fresh.bodyStates()->currentIndex(), 1);
  EXPECT_FALSE(fresh.summaryButton()->isEnabled());
  // The first page has closed periods only, so its timer starts no load and its two rows stay as
  // first read.
  EXPECT_EQ(page->periods().size(), 2u);
}

TEST_F(WorkPeriodReportScreen, ATappedIdOpensThatPeriodsOwnReportAndReloadsOnReturn) {
  addPeriods(1, true);
  WorkPeriodsReportPage* page = open();
  const int before = page->loadGeneration();
  auto* id = page->table()->findChild<QPushButton*>("wpId_WP-LIVE");
  ASSERT_NE(id, nullptr);
  id->click();
  // The new screen does not have to be there when click() returns, so the test waits for the top
  // of the navigator to change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 5000));
  auto* report = qobject_cast<sales::WorkPeriodsPage*>(nav->top());
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->reportOnly());
  nav->pop();
  // Coming back must start a new load, since the period may have changed on the other screen. The
  // second condition waits for that load to end.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return page->loadGeneration() > before && page->loadsRunning() == 0; }, 5000));
}

TEST_F(WorkPeriodReportScreen, TheCsvHoldsEveryShownPeriodAndGoesToTheShareSheet) {
  addPeriods(45);
  // A name with quotes and a comma breaks a CSV that does not quote its fields properly.
  addPeriods(0, true, QStringLiteral("Ali \"A\", 2"));
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  WorkPeriodsReportPage* page = open();
  page->setStatusChoice(reports::kWorkPeriodClosed);
  // The export has begun when share() returns, so the busy flag and the disabled menu can be
  // checked before the task is run to its end.
  auto sharing = page->share();
  EXPECT_TRUE(page->isExporting());
  EXPECT_FALSE(page->shareMenuEnabled());
  test_support::runTask(std::move(sharing));
  EXPECT_FALSE(page->isExporting());
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QFileInfo(share->shared[0]).fileName().startsWith("Work_Periods_"));
  QFile csv(into.filePath(QFileInfo(share->shared[0]).fileName()));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  // The file opens with the three-byte UTF-8 mark, by which spreadsheet programs recognise the
  // encoding.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // The rows are joined by CRLF with none after the last, so 45 breaks mean 46 lines: the header
  // and 45 closed periods, not just the 20 of the page on view.
  EXPECT_EQ(bytes.count("\r\n") + 1, 46);
  EXPECT_FALSE(bytes.contains("Ali \"\"A\"\", 2")) << "the live one is not shown";

  page->setStatusChoice(reports::kWorkPeriodLive);
  test_support::runTask(page->share());
  QFile live(into.filePath(QFileInfo(share->shared.last()).fileName()));
  ASSERT_TRUE(live.open(QIODevice::ReadOnly));
  // The field is put in quotes and each quote inside it is doubled, so the comma does not split
  // it.
  EXPECT_TRUE(live.readAll().contains(",\"Ali \"\"A\"\", 2\","));

  share->failWith = "no room";
  test_support::runTask(page->share());
  // The user reads a fixed sentence, not the "no room" of the failure, and the page leaves its
  // exporting state after a failure too.
  EXPECT_EQ(test_support::takeToast(), "Could not share the report. Please try again.");
  EXPECT_FALSE(page->isExporting());
}

TEST_F(WorkPeriodReportScreen, InArabicTheCsvHeadersAndStatusesAreArabicAndAmountsKeepThePoint) {
  test_support::InLanguage language("ar");
  addPeriods(1);
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  WorkPeriodsReportPage* page = open();
  test_support::runTask(page->share());
  ASSERT_EQ(share->shared.size(), 1);
  QFile csv(into.filePath(QFileInfo(share->shared[0]).fileName()));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Skips the three bytes of the UTF-8 mark, which would otherwise stick to the first header.
  const QStringList rows = QString::fromUtf8(csv.readAll().mid(3)).split("\r\n");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_FALSE(rows[0].contains("Work period")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")));
  EXPECT_FALSE(rows[1].contains("Closed"));
  // An empty snapshot sums to zero. The last field keeps Western digits and a decimal point in
  // Arabic, so a spreadsheet can still read it as a number.
  EXPECT_TRUE(rows[1].endsWith(",\"0.00\"")) << rows[1].toStdString();
}

class WorkPeriodSheet : public WorkPeriodReportScreen {
 protected:
  // The task of summary() is not waited for; the sheet is taken from the page once it is there.
  // The short wait lets the event loop lay it out. Tests close the sheet themselves with reject().
  reports::WorkPeriodSummarySheet* openSheet(WorkPeriodsReportPage* page) {
    (void)page->summary();
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->openSheet() != nullptr; }, 5000));
    QTest::qWait(20);
    return page->openSheet();
  }
};

TEST_F(WorkPeriodSheet, PrintingToastsTheOutcomeNeverThePrintersText) {
  addPeriods(1, true);
  addLiveSale(100);
  WorkPeriodsReportPage* page = open();
  reports::WorkPeriodSummarySheet* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->receipt().lines().size(), 15u) << "two headings, five figures and eight sums, one product";
  // No printer has been set up yet, so this print fails, and the toast must be the page's own
  // fixed sentence.
  test_support::runTask(sheet->print());
  EXPECT_EQ(test_support::takeToast(), "Could not print the summary. Check your printer settings.");
  EXPECT_FALSE(sheet->isPrinting());

  test_support::EscPosPrinterScope driver{std::make_shared<host::EscPosPrinter>()};
  test_support::LoopbackPrinter printer;
  // The limits are shared by the whole process, so they are saved here and put back at the end;
  // otherwise later tests would print without the settling pause.
  const printing::PrintLimits saved = printing::UsbNetworkPrinterService::limits();
  printing::PrintLimits quick;
  quick.settleMs = 0;
  printing::UsbNetworkPrinterService::setLimitsForTesting(quick);
  printing::UsbNetworkPrinterService::saveConfig(
      {"network", "Counter", "127.0.0.1", printer.port(), 80, false});
  // Printing starts with the call, so both buttons must already be off before the task is run.
  auto printingNow = sheet->print();
  EXPECT_FALSE(sheet->shareButton()->isEnabled()) << "both buttons wait for the print";
  EXPECT_FALSE(sheet->printButton()->isEnabled());
  test_support::runTask(std::move(printingNow));
  EXPECT_EQ(test_support::takeToast(), "Printed successfully");
  // The bytes are looked at after the connection has closed, when the ticket has arrived in full.
  EXPECT_TRUE(printer.waitForClose());
  EXPECT_FALSE(printer.received().isEmpty()) << "the ticket went to the network printer";
  printing::UsbNetworkPrinterService::setLimitsForTesting(saved);
  sheet->reject();
}

TEST_F(WorkPeriodSheet, ThePdfIsWrittenAndShared) {
  addPeriods(1, true);
  addLiveSale(100);
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  WorkPeriodsReportPage* page = open();
  reports::WorkPeriodSummarySheet* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  // Printing and sharing lock each other out: the print button goes off when the share starts and
  // comes back when it ends.
  auto sharing = sheet->sharePdf();
  EXPECT_FALSE(sheet->printButton()->isEnabled()) << "the print waits for the share";
  test_support::runTask(std::move(sharing));
  EXPECT_TRUE(sheet->printButton()->isEnabled());
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QFileInfo(share->shared[0]).fileName().startsWith("Work_Period_Summary_"));
  EXPECT_TRUE(QFileInfo(share->shared[0]).fileName().endsWith(".pdf"));
  sheet->reject();
}

// ---------------------------------------------------------------- the look in both languages

class WorkPeriodReportInLanguage : public WorkPeriodSheet,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(WorkPeriodReportInLanguage, TheListTheSheetAndThePdf) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  addPeriods(3, true, QStringLiteral("علي"));
  addLiveSale(100);
  addLiveSale(40, "Credit");
  WorkPeriodsReportPage* page = open();
  // With a live period the timer would reload, and the page could be redrawn in the middle of a
  // screenshot.
  page->refreshTimer()->stop();
  QTest::qWait(50);
  // 100 paid and 40 on credit: credit sales count as well.
  EXPECT_EQ(shown(page->bannerTotal()), "SAR 140.00");
  EXPECT_TRUE(takeScreenshot(nav.get(), "work_period_report_" + code).saved());
  reports::WorkPeriodSummarySheet* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  QTest::qWait(50);
  EXPECT_TRUE(takeScreenshot(nav.get(), "work_period_summary_" + code).saved());

  // Built from the very lines the sheet shows, so the picture of the sheet and the PDF can be
  // compared.
  const QByteArray pdf =
      reports::workPeriodSummaryPdf(sheet->receipt().lines(), reports::workPeriodPdfFace());
  QDir out((test_support::testOutputDir() + QStringLiteral("/screenshots")));
  out.mkpath(".");
  const QString path = out.filePath("work_period_summary_pdf_" + code + ".pdf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  // Closing writes out what is still buffered; the tool below would otherwise find an incomplete
  // file.
  f.close();
  // Draws page 1 alone at 60 dots per inch. A tool that did not make the PDF has to be able to
  // read it.
  const auto rendered = test_support::runTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", path,
                                                           out.filePath("work_period_summary_pdf_" + code)});
  EXPECT_TRUE(rendered.ok()) << rendered.err.toStdString();
  sheet->reject();
}

INSTANTIATE_TEST_SUITE_P(Languages, WorkPeriodReportInLanguage, ::testing::Values("en", "ar"));

}  // namespace
