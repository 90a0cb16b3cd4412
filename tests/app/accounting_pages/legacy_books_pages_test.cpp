// The older books' screens as the accountant uses them: what each shows for
// a day's documents, the banners, the period label and its menu, the newest
// request winning over a slower older one, a failed book clearing its
// figures, the PDFs handed to the share sheet, and the look in English and
// Arabic.

#include <app/accounting_pages/book_table.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/store/account.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/support/in_language.h>
#include <tests/support/outside_tool.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/toast_wait.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace {

using accounting::BookPage;
using accounting::BookPeriod;
using store::Record;

// Opens each of the older book pages on a small set of sales, purchases and expenses and compares
// tables, banners and figures with sums that can be done by hand. A page computes away from the UI
// thread and then applies the result, so a test changes the period or the store, waits for
// isLoading to fall and only then reads. Two tests look at that machinery itself: one holds a
// computation back with the static compute hook, the other uses a page of its own to see on which
// thread figures are freed. The long table is tested without a page.
std::int64_t booksNowMicros() {
  return QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000;
}
// Milliseconds, for the purchases, expenses and customer transactions. The sales are stamped in
// microseconds, so the two helpers are not interchangeable.
std::int64_t booksNowMillis() { return QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch(); }

// The cash part equals the total unless the caller overrides it, so a plain sale is fully paid and
// the books balance. The keys are applied last: a cashAmount of 99.98 on a total of 100 leaves two
// hundredths without a counterpart.
Record booksSale(const char* id, double total, double tax, Record keys = Record::object()) {
  Record o = test_support::orderRecord({.id = QString::fromLatin1(id), .timestamp = booksNowMicros()});
  o["finalTotal"] = total;
  o["taxTotal"] = tax;
  o["cashAmount"] = total;
  for (auto& [k, v] : keys.items()) o[k] = v;
  return o;
}

class LegacyBooks : public test_support::ScreenTest {
 protected:
  // One test installs a hook that blocks on a semaphore. The hook is static, so it has to go here,
  // also when a test has stopped early at a failed assertion.
  void TearDown() override {
    BookPage::setComputeHookForTesting({});
    ScreenTest::TearDown();
  }
  template <class Page>
  Page* open() {
    auto* page = new Page;
    nav->push(page);
    waitLoaded(page);
    return page;
  }
  // Takes the base class, so it serves every book here. The call that starts the computation must
  // have raised isLoading already, or the wait passes on the old figures.
  static void waitLoaded(BookPage* page) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    test_support::settle();
  }
  // Gives an empty string both when there is no banner and when it is hidden. Visibility is asked
  // relative to the page, so a banner can still be read while another page covers this one.
  static QString bannerText(BookPage* page) {
    auto* t = page->findChild<ui::Text*>("bannerText");
    return t && t->isVisibleTo(page) ? t->shownText() : QString();
  }
  // The numbers are chosen to be checked by hand: a sale of 1150 with 150 tax is 1000 net, a
  // purchase of 590 with 90 tax is 500 net, and with 200 rent the profit is 1000 - 500 - 200 =
  // 300. A failed assertion in here ends only this helper; the calling test goes on.
  void addShop() {
    Record account = test_support::accountRecord();
    account["currencySymbol"] = " SAR ";
    account["address"] = "King Fahd Road, Riyadh";
    ASSERT_TRUE(store::Account::add(account));
    ASSERT_TRUE(store::Order::add(booksSale("INV-1", 1150, 150)));
    ASSERT_TRUE(store::Purchase::add(Record{{"id", "PUR-1"},
                                            {"timestamp", booksNowMillis()},
                                            {"finalTotal", 590},
                                            {"taxTotal", 90},
                                            {"paymentStatus", "Paid"},
                                            {"paymentMethod", "Cash"}}));
    ASSERT_TRUE(store::Expense::add(Record{{"id", "EXP-1"},
                                           {"timestamp", booksNowMillis()},
                                           {"amount", 200},
                                           {"paymentMethod", "Cash"},
                                           {"category", "Rent"}}));
  }
};

TEST_F(LegacyBooks, TheProfitAndLossShowsBothSidesItsTotalAndTheResult) {
  addShop();
  auto* page = open<accounting::LegacyProfitAndLossPage>();
  const accounting::BookTable* t = page->table();
  EXPECT_EQ(page->periodLabel(), accounting::dayText(QDate::currentDate()));
  EXPECT_EQ(t->heading(),
            (QStringList{"Particulars (Dr)", "Amount (SAR)", "Particulars (Cr)", "Amount (SAR)"}));
  ASSERT_EQ(t->rows().size(), 3u);
  // Tax is taken off both sides: 590 - 90 = 500 against 1150 - 150 = 1000.
  EXPECT_EQ(t->rows()[0].cells, (QStringList{"Purchase Accounts (Net of Tax)", "500.00",
                                             "Sales Accounts (Net of Tax)", "1000.00"}));
  EXPECT_EQ(t->rows()[1].cells, (QStringList{"Rent", "200.00", "", ""}));
  // The profit is entered on the debit side as the balancing amount, which is why both totals read
  // 1000: 500 + 200 + 300.
  EXPECT_EQ(t->rows()[2].cells, (QStringList{"Net Profit", "300.00", "", ""}));
  EXPECT_EQ(t->total(), (QStringList{"TOTAL", "1000.00", "TOTAL", "1000.00"}));
  EXPECT_EQ(bannerText(page), "Net Profit: SAR300.00");
  takeScreenshot(nav.get(), "legacy_profit_and_loss_en");
  {
    test_support::InLanguage arabic("ar");
    auto* shown = open<accounting::LegacyProfitAndLossPage>();
    EXPECT_EQ(shown->periodLabel(), accounting::dayText(QDate::currentDate()));
    takeScreenshot(nav.get(), "legacy_profit_and_loss_ar");
  }
}

TEST_F(LegacyBooks, TheBalanceSheetAndTrialBalanceTallyTheSameShop) {
  addShop();
  auto* sheet = open<accounting::LegacyBalanceSheetPage>();
  EXPECT_EQ(sheet->table()->heading(),
            (QStringList{"Liabilities (Cr.)", "Cr. (SAR)", "Assets (Dr.)", "Dr. (SAR)"}));
  // By hand, the liabilities are 300 profit and 150 tax on the sale, 450 in all; the assets are 90
  // tax on the purchase and 1150 - 590 - 200 = 360 in cash, also 450. That is why the banner
  // reports a tally.
  EXPECT_EQ(sheet->table()->rows()[0].cells, (QStringList{"Profit & Loss A/c (Net Profit)", "300.00",
                                                          "Duties & Taxes (Input/Purchases)", "90.00"}));
  EXPECT_EQ(bannerText(sheet), "Balance Sheet is perfectly tallied");
  takeScreenshot(nav.get(), "legacy_balance_sheet_en");
  auto* trial = open<accounting::LegacyTrialBalancePage>();
  EXPECT_EQ(trial->table()->heading(), (QStringList{"Account Head", "Debit (SAR)", "Credit (SAR)"}));
  // The side without an amount holds a dash, where the profit and loss table leaves its unused
  // cells empty.
  EXPECT_EQ(trial->table()->rows()[0].cells, (QStringList{"Sales Account (Net of Tax)", "-", "1000.00"}));
  EXPECT_EQ(bannerText(trial), "Trial Balance is perfectly tallied");
  takeScreenshot(nav.get(), "legacy_trial_balance_en");
  {
    test_support::InLanguage arabic("ar");
    open<accounting::LegacyBalanceSheetPage>();
    takeScreenshot(nav.get(), "legacy_balance_sheet_ar");
    auto* shown = open<accounting::LegacyTrialBalancePage>();
    EXPECT_EQ(bannerText(shown), QString::fromUtf8("ميزان المراجعة متطابق تمامًا"));
    takeScreenshot(nav.get(), "legacy_trial_balance_ar");
  }
  // A mismatch turns the banner.
  ASSERT_TRUE(store::Order::add(booksSale("INV-2", 100, 0, {{"cashAmount", 99.98}})));
  // The new sale totals 100 but only 99.98 was taken in cash, so the sides are 0.02 apart, and
  // that is already enough for the warning. The page lies under the Arabic ones and is computed
  // again there, back in English.
  trial->resetToToday();
  waitLoaded(trial);
  EXPECT_EQ(bannerText(trial), "Warning: Mismatch in balances");
}

TEST_F(LegacyBooks, TheMenuAndResetChangeThePeriodAndTheFigures) {
  // In microseconds this is September 2020, so the sale is outside today's book and appears only
  // under all time.
  ASSERT_TRUE(store::Order::add(booksSale("OLD", 50, 0, {{"timestamp", 1600000000000000}})));
  auto* page = open<accounting::LegacyProfitAndLossPage>();
  EXPECT_TRUE(page->showsEmptyPicture()) << "nothing today";
  EXPECT_FALSE(page->findChild<QWidget*>("banner")->isVisibleTo(page));
  // The menu offers no clear row while a day is chosen... then all time.
  auto menu = page->showCalendarMenu();
  ui::DialogBox* sheet = nullptr;
  // The lambda assigns the pointer it tests, so the wait both detects the sheet and leaves it in
  // the variable for the checks that follow.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (sheet = page->findChild<ui::DialogBox*>("dateFilterSheet")); }, 3000));
  EXPECT_EQ(sheet->titleText()->shownText(), "Filter by Date");
  // With a day chosen the clear row is present, and clicking it switches to all time. Once the
  // period is all time the row is gone, as the second opening shows.
  ASSERT_NE(sheet->findChild<QPushButton*>("clearDateFilter"), nullptr);
  sheet->findChild<QPushButton*>("clearDateFilter")->click();
  // The period changes some turns after the click. Waiting for it first matters, because
  // waitLoaded would pass at once if the new computation had not started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->period().isAllTime(); }, 3000));
  waitLoaded(page);
  EXPECT_EQ(page->periodLabel(), "All Time");
  EXPECT_FALSE(page->showsEmptyPicture());
  EXPECT_EQ(page->account().grandTotal, 50);
  // The old sheet has to be gone before the menu is opened again. It carries the same object name,
  // so the next search could otherwise return the sheet that is closing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->findChild<ui::DialogBox*>("dateFilterSheet"); }, 3000));
  auto again = page->showCalendarMenu();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (sheet = page->findChild<ui::DialogBox*>("dateFilterSheet")); }, 3000));
  EXPECT_EQ(sheet->findChild<QPushButton*>("clearDateFilter"), nullptr) << "already all time";
  sheet->reject();
  test_support::settle();
  EXPECT_TRUE(page->period().isAllTime()) << "a dismissed menu changes nothing";
  page->findChild<QToolButton*>("reset")->click();
  waitLoaded(page);
  EXPECT_EQ(page->period(), BookPeriod::day(QDate::currentDate()));
  EXPECT_TRUE(page->showsEmptyPicture());
}

TEST_F(LegacyBooks, TheNewestRequestWinsOverASlowerOlderOne) {
  ASSERT_TRUE(store::Order::add(booksSale("TODAY", 100, 0)));
  // Gives the two periods different answers: today's assets are 100, those of all time 100 + 400 =
  // 500. A late result that was wrongly applied would show in the figure.
  ASSERT_TRUE(store::Order::add(booksSale("OLD", 400, 0, {{"timestamp", 1600000000000000}})));
  auto* page = open<accounting::LegacyBalanceSheetPage>();
  // Hold the "All Time" computation until the later day's one has shown.
  auto held = std::make_shared<QSemaphore>(0);
  // Atomic because the hook sets it on the computing thread while the test polls it on the UI
  // thread. Both it and the semaphore are shared and captured by value, so the hook never refers
  // to locals of a test that has ended.
  auto holding = std::make_shared<std::atomic<bool>>(false);
  // Installed after the page has opened, and it blocks only for all time, so today's computation
  // runs through it unhindered.
  BookPage::setComputeHookForTesting([held, holding](const BookPeriod& p) {
    if (p.isAllTime()) {
      *holding = true;
      held->acquire();
    }
  });
  page->setPeriod(BookPeriod::allTime());
  // Makes sure the older computation has really begun and is stuck in the hook before the newer
  // one is asked for. Without this the two might not overlap.
  ASSERT_TRUE(QTest::qWaitFor([&] { return holding->load(); }, 3000));
  page->setPeriod(BookPeriod::day(QDate::currentDate()));
  waitLoaded(page);
  EXPECT_EQ(page->sheet().totalAssets, 100);
  // Lets the one held computation finish. It must be released before the test ends, or its thread
  // would stay blocked in acquire.
  held->release();
  // A dropped result gives no sign to wait for, as isLoading is already false. So the test allows
  // a fixed time in which the late answer could arrive, then checks that nothing has changed.
  QTest::qWait(200);
  test_support::settle();
  EXPECT_EQ(page->sheet().totalAssets, 100) << "the older all-time figures never show";
  EXPECT_EQ(page->periodLabel(), accounting::dayText(QDate::currentDate()));
}

// A book's figures that note the thread they are freed on, on a page that
// lets go of them on the pool as the books' pages do.
struct FreedOn {
  // Atomics, as the destructor may write them on a pool thread while the test reads them on its
  // own.
  std::atomic<bool> freed{false}, onUiThread{false};
};
// Each destruction writes over the note, so what is read at the end is the thread of the last one.
// The note is held by shared pointer and lives on after the figures and the page.
struct NotedFigures {
  std::shared_ptr<FreedOn> note;
  ~NotedFigures() {
    note->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    note->freed = true;
  }
};
// The smallest page that can go through BookPage's load: it has no PDF, and its figures are one
// object whose only content is the note. It follows the same take, show and let go steps as a book
// with rows would.
class NotingBookPage : public BookPage {
 public:
  const std::shared_ptr<FreedOn> note = std::make_shared<FreedOn>();
  // Taken inside redraw, the moment the new figures are shown. A count above 1 would mean that
  // something besides the page still holds the book.
  long holdersWhenShown = 0;
  NotingBookPage() : BookPage(Settings{.title = "Noting", .errorLine = "Noting Error: "}) { recompute(); }
  // Hands the figures to the pool before the members are destroyed. If it were left to the
  // member's own destructor, the book would be freed on the thread that deletes the page.
  ~NotingBookPage() override { letGo(); }

 protected:
  void recompute() override {
    // Two stages: the outer function makes the figures and touches only its own copy of the note,
    // and the function it returns puts them into the page. Keeping the page's members to the
    // second stage is what lets the first run on another thread.
    compute([this, note = note](const BookPeriod&) -> Apply {
      auto made = std::make_shared<const NotedFigures>(NotedFigures{note});
      // Mutable so that the pointer can be moved out and not copied. A copy left in this function
      // would be a second holder for as long as the function exists, and the count in redraw would
      // not be 1.
      return [this, made = std::move(made)]() mutable {
        letGo();
        figures_ = std::move(made);
      };
    });
  }
  PdfJob makePdf() const override { return {}; }
  bool hasRows() const override { return bool(figures_); }
  void clearFigures() override { letGo(); }
  void redraw() override { holdersWhenShown = figures_.use_count(); }

 private:
  // The exchange empties figures_ at once and gives the reference to the job. The reset inside the
  // job frees the book while the pool thread is running it, and not later when the job object
  // itself is destroyed. With no figures it resets a null pointer, which does nothing.
  void letGo() {
    (void)QtConcurrent::run([f = std::exchange(figures_, nullptr)]() mutable { f.reset(); });
  }
  std::shared_ptr<const NotedFigures> figures_;
};

// A long book freed between two frames stalls the screen, so a page is the
// one holder of the book it shows, and a book let go on the pool is freed
// there: closing a page in the very turn its book arrived, before the event
// loop had let the awaited answer go, freed that book on the UI thread.
TEST_F(LegacyBooks, AShownBookIsThePagesAloneAndFreedWhereThePageLetsItGo) {
  // Not pushed on the navigator: the test owns this page and deletes it itself, at a moment of its
  // own choosing.
  auto* page = new NotingBookPage;
  page->show();
  // The event loop turned by hand: a test wait also sends the deferred
  // deletions, which the program's own loop leaves to a later turn.
  QElapsedTimer waited;
  waited.start();
  // Each round is limited to 20 ms and the whole wait to eight seconds. The loop stops as soon as
  // the book has arrived, so the delete below comes before any further turn of the event loop.
  while (page->isLoading() && waited.elapsed() < 8000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  ASSERT_FALSE(page->isLoading());
  EXPECT_EQ(page->holdersWhenShown, 1);
  // A copy of the pointer, because the page's own member goes with the page and the note is read
  // after that.
  const std::shared_ptr<FreedOn> note = page->note;
  delete page;
  // The destructor only queued the release. The pool has to finish before the note can tell where
  // the figures were freed.
  QThreadPool::globalInstance()->waitForDone();
  test_support::settle();
  EXPECT_TRUE(note->freed);
  EXPECT_FALSE(note->onUiThread);
}

TEST_F(LegacyBooks, AFailedBookClearsItsFiguresLogsAndSaysSo) {
  ASSERT_TRUE(store::Order::add(booksSale("TODAY", 100, 0)));
  auto* page = open<accounting::LegacyBalanceSheetPage>();
  ASSERT_FALSE(page->showsEmptyPicture());
  // The transactions field is a string where an array belongs, so the next computation fails. The
  // page has figures by now, which gives the failure something to clear.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  test_support::LogCapture log;
  page->resetToToday();
  waitLoaded(page);
  EXPECT_TRUE(page->showsEmptyPicture());
  EXPECT_TRUE(page->sheet().empty());
  EXPECT_EQ(log.startingWith("Balance Sheet Error: ").size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(test_support::takeToast().startsWith("Balance Sheet could not be computed: "));
}

TEST_F(LegacyBooks, EachBookSharesItsPdfUnderItsOwnName) {
  addShop();
  QTemporaryDir into;
  test_support::RecordingShareScope share;
  share->copyInto = into.path();
  // Each case holds a function and not a page, so a book is opened only when its turn comes and
  // the page being tested is the one just pushed.
  struct Case {
    std::function<BookPage*()> open;
    const char* prefix;
  } cases[] = {
      {[&] { return open<accounting::LegacyBalanceSheetPage>(); }, "Balance_Sheet_"},
      {[&] { return open<accounting::LegacyTrialBalancePage>(); }, "Trial_Balance_"},
      {[&] { return open<accounting::LegacyProfitAndLossPage>(); }, "Profit_And_Loss_"},
  };
  for (const Case& c : cases) {
    BookPage* page = c.open();
    // The recorder collects the shares of all three books, so each round checks for one more than
    // before and then reads the last entry.
    const int before = share->shared.size();
    page->findChild<QToolButton*>("sharePdf")->click();
    EXPECT_TRUE(page->isExporting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isExporting(); }, 8000));
    ASSERT_EQ(share->shared.size(), before + 1);
    const QString name = QFileInfo(share->shared.back()).fileName();
    EXPECT_TRUE(QRegularExpression(QString("^%1\\d{13}\\.pdf$").arg(c.prefix)).match(name).hasMatch())
        << name.toStdString();
  }
  // A share that fails says so.
  share->failWith = "disk full";
  auto* page = open<accounting::LegacyBalanceSheetPage>();
  page->findChild<QToolButton*>("sharePdf")->click();
  EXPECT_EQ(test_support::takeToast(), "Failed to generate PDF: disk full");
  // A failed share must bring the export flag down too, or the page would go on looking busy after
  // the message.
  EXPECT_FALSE(page->isExporting());
}

// The rows are made from the book as they are built, the opening line in
// the currency known when it was shown; the shop's own, read meanwhile or
// later, still heads the opening line and the figures.
TEST_F(LegacyBooks, TheRunningBooksOpenInTheShopsCurrency) {
  addShop();
  auto* cash = open<accounting::LegacyCashBookPage>();
  ASSERT_FALSE(cash->table()->rows().empty());
  // Row 0 of the table is the opening line, and its last cell is the balance. Reading it in SAR
  // shows that the shop's symbol is used there, as in the figures above the table.
  EXPECT_EQ(cash->table()->rows()[0].cells[5], "SAR0.00");
  EXPECT_EQ(cash->figures().first(), "SAR0.00");
  auto* ledger = open<accounting::LegacyGeneralLedgerPage>();
  ASSERT_FALSE(ledger->table()->rows().empty());
  EXPECT_EQ(ledger->table()->rows()[0].cells[5], "SAR0.00");
}

// A long table's rows are made when built or read: a row put in its place
// (the opening line in a currency that came later) reads and shows as put,
// the others as made, and only the rows near the view are built.
TEST_F(LegacyBooks, ARowPutInALongTablesPlaceReadsAndShowsAsPut) {
  accounting::BookTable table({1, 1}, {false, true});
  table.resize(400, 300);
  // The function is given the index and makes a row on demand; for index 0 the first cell is "0"
  // and for 4999 it is "4999". The checks below use these to tell made rows from the one that was
  // put in.
  table.setRows(
      {"Head", "Amount"}, 5000,
      [](std::size_t i) { return accounting::BookTableRow{{QString::number(i), "x"}, {}}; }, {});
  table.show();
  // Done after show, when the top rows have been built, so the row already on screen must be
  // replaced and not merely the answer for later reads.
  table.replaceRow(0, {{"OPENING", "SAR0.00"}, {}});
  ASSERT_EQ(table.rows().size(), 5000u);
  EXPECT_EQ(table.rows()[0].cells, QStringList({"OPENING", "SAR0.00"}));
  EXPECT_EQ(table.rows()[4999].cells, QStringList({"4999", "x"}));
  // Reading rows must not build widgets for them: in a window 300 high, fewer than 500 of the 5000
  // may exist, even after the last row has been read.
  EXPECT_LT(table.builtRows(), 500);
  // The replaced row is deleted later, so until this event is delivered its text "0" would still
  // be found among the children and the check for its absence would fail.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the row it replaced goes
  QStringList shown;
  for (const ui::Text* t : table.findChildren<ui::Text*>()) shown << t->shownText();
  EXPECT_TRUE(shown.contains("OPENING"));
  EXPECT_FALSE(shown.contains("0"));
  EXPECT_TRUE(shown.contains("1"));
}

TEST_F(LegacyBooks, TheCashBookShowsTheChosenBookAndItsFigures) {
  // One sale paid in two ways, 300 in cash and 200 by card. It gives one row in the cash book, one
  // in the bank book and two when both are shown together.
  ASSERT_TRUE(store::Order::add(
      booksSale("INV-7", 500, 0, {{"cashAmount", 300}, {"cardAmount", 200}, {"customerName", "Omar"}})));
  ASSERT_TRUE(store::Customer::add(Record{
      {"id", "C1"},
      {"name", "Mona"},
      {"transactions",
       Record::array(
           {{{"date", booksNowMillis() + 1}, {"debit", 0}, {"credit", 40}, {"ref", "RCPT-4 | UPI"}}})}}));
  auto* page = open<accounting::LegacyCashBookPage>();
  EXPECT_EQ(page->selectedBook(), "Cash Book");
  ASSERT_EQ(page->table()->rows().size(), 2u) << "the opening line and the cash part";
  EXPECT_EQ(page->table()->rows()[0].cells[1], "OPENING BALANCE");
  // The first column is left out of the comparison. The last is the running balance: 0 at the
  // opening and 300 after this receipt.
  EXPECT_EQ(page->table()->rows()[1].cells.mid(1),
            (QStringList{"Sale - Omar", "INV-7", "300.00", "-", "300.00"}));
  // Opening, received, paid and closing: 0 + 300 - 0 = 300.
  EXPECT_EQ(page->figures(), (QStringList{"\u20B90.00", "\u20B9300.00", "\u20B90.00", "\u20B9300.00"}));
  takeScreenshot(nav.get(), "legacy_cash_book_en");
  page->selectBook("Bank Book");
  waitLoaded(page);
  // The book's own rows do not include the opening line, unlike the table's. These two are the 200
  // card part and Mona's receipt of 40, which counts as bank money because its reference names
  // UPI.
  ASSERT_EQ(page->book().rows.size(), 2u);
  EXPECT_EQ(page->book().rows[0].inAmt, 200);
  EXPECT_EQ(page->book().rows[1].particulars, "Receipt - Mona");
  page->selectBook("All (Cash & Bank)");
  waitLoaded(page);
  EXPECT_EQ(page->book().rows.size(), 3u);
  // 300 cash, 200 card and 40 received make 540, in three rows.
  EXPECT_EQ(page->figures().last(), "\u20B9540.00");
  // Its PDF is named after the book.
  QTemporaryDir into;
  test_support::RecordingShareScope share;
  share->copyInto = into.path();
  page->findChild<QToolButton*>("sharePdf")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isExporting(); }, 8000));
  ASSERT_EQ(share->shared.size(), 1);
  // The blanks in the book's name become underscores while the brackets and the ampersand are
  // kept, so the pattern has to escape the brackets.
  EXPECT_TRUE(QRegularExpression("^All_\\(Cash_&_Bank\\)_\\d{13}\\.pdf$")
                  .match(QFileInfo(share->shared.back()).fileName())
                  .hasMatch())
      << share->shared.back().toStdString();
  // The reset brings back today's cash book.
  page->findChild<QToolButton*>("reset")->click();
  waitLoaded(page);
  EXPECT_EQ(page->selectedBook(), "Cash Book");
  // The reset brings back the chosen book as well as the day, so only the cash part of the sale is
  // left.
  EXPECT_EQ(page->book().rows.size(), 1u);
  {
    test_support::InLanguage arabic("ar");
    open<accounting::LegacyCashBookPage>();
    takeScreenshot(nav.get(), "legacy_cash_book_ar");
  }
  // A ledger that cannot be read clears the book and says so.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  test_support::LogCapture log;
  // The customer just stored has a string for its transactions. This page still shows its one row
  // under the Arabic page, and the failed computation must take both that row and the closing
  // figure of 300 away.
  page->resetToToday();
  waitLoaded(page);
  EXPECT_TRUE(page->showsEmptyPicture());
  EXPECT_EQ(page->figures().last(), "\u20B90.00");
  EXPECT_EQ(log.startingWith("Cash Book Error: ").size(), 1);
  EXPECT_TRUE(test_support::takeToast().startsWith("Cash & Bank Book could not be computed: "));
}

TEST_F(LegacyBooks, TheGeneralLedgerShowsTheChosenVoucherType) {
  ASSERT_TRUE(
      store::Order::add(booksSale("INV-8", 100, 0, {{"paymentStatus", "Credit"}, {"cashAmount", 0}})));
  ASSERT_TRUE(store::Expense::add(
      Record{{"id", "EXP-2"}, {"timestamp", booksNowMillis() + 1}, {"amount", 30}, {"category", "Rent"}}));
  auto* page = open<accounting::LegacyGeneralLedgerPage>();
  EXPECT_EQ(page->selectedType(), "All");
  // The ledger's rows leave the opening line out, but the table puts it at index 0. So the expense
  // is the second row here and index 2 in the table.
  ASSERT_EQ(page->ledger().rows.size(), 2u);
  // The sale on credit enters 100 as debit although no cash was taken, and the rent enters 30 as
  // credit, so the balance after it is 100 - 30 = 70.
  EXPECT_EQ(page->table()->rows()[2].cells.mid(1),
            (QStringList{"Expense - Rent", "EXP-2", "-", "30.00", "70.00"}));
  EXPECT_EQ(page->figures(), (QStringList{"\u20B90.00", "\u20B9100.00", "\u20B930.00", "\u20B970.00"}));
  takeScreenshot(nav.get(), "legacy_general_ledger_en");
  page->selectType("Sales");
  waitLoaded(page);
  // The type narrows the rows to the sale alone, and the shared file is then named after the type
  // and not after the whole ledger.
  ASSERT_EQ(page->ledger().rows.size(), 1u);
  QTemporaryDir into;
  test_support::RecordingShareScope share;
  share->copyInto = into.path();
  page->findChild<QToolButton*>("sharePdf")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isExporting(); }, 8000));
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QFileInfo(share->shared.back()).fileName().startsWith("Sales_Ledger_"));
  page->findChild<QToolButton*>("reset")->click();
  waitLoaded(page);
  EXPECT_EQ(page->selectedType(), "All");
  {
    test_support::InLanguage arabic("ar");
    open<accounting::LegacyGeneralLedgerPage>();
    takeScreenshot(nav.get(), "legacy_general_ledger_ar");
  }
}

}  // namespace
