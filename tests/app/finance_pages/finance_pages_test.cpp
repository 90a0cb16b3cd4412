// The finance screens driven as the accountant drives them: the refusal,
// the posting line, the voucher dialog's refusals, the details' reversal,
// the lock, the period days, the review copy, the new account's checks, a
// late load that must not hide a newer one, and the six statements with
// their exports, in English and Arabic.

#include <app/accounting_pages/legacy_book_pages.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/finance_pages/finance_page.h>
#include <app/finance_pages/finance_report_page.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/toast_wait.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using finance::FinanceEngine;
using finance::FinanceReportPage;
using finance::OrbayFinancePage;
using finance::VoucherLine;

// Drives the main finance screen and its statement pages through their widgets and checks lists,
// toasts, dialogs, clipboard and exported files against exact values. Vouchers are posted straight
// to the engine as balanced debit and credit lines in hundredths, then a page is pushed on the
// navigator and waited for until it stops loading. One small January ledger feeds the overview,
// statement and export tests, so a changed amount there shifts expected totals in several places.
// The load gate is shared by the page class and not owned by a page, so the fixture clears it
// after each test.
VoucherLine debitOf(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), cents, 0}; }
VoucherLine creditOf(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), 0, cents}; }

// Gives no voucher number back; tests that name one, such as #5, rely on the order of posting. The
// kind matters as well: the details offer a reversal for a Journal voucher but not for an Auto
// orders one.
void postAt(const QString& day, const char* kind, std::vector<VoucherLine> lines, const char* memo) {
  FinanceEngine::postNow(QStringLiteral("primary"), day, QString::fromLatin1(kind), lines,
                         QString::fromUtf8(memo));
}

// The ledger of the statements' hand-computed checks.
void postJanuary() {
  // Cash account 1000 runs 5000.00 - 230.00 + 115.00 - 50.00 = 4835.00, the closing balance
  // expected of the cash book and the general ledger.
  postAt("2024-01-02", "Opening balance", {debitOf("1000", 500000), creditOf("3000", 500000)}, "Opening");
  postAt("2024-01-05", "Payment", {debitOf("1200", 20000), debitOf("1300", 3000), creditOf("1000", 23000)},
         "Stock bought");
  postAt("2024-01-10", "Receipt", {debitOf("1000", 11500), creditOf("4000", 10000), creditOf("2100", 1500)},
         "Cash sale");
  postAt("2024-01-15", "Payment", {debitOf("5100", 5000), creditOf("1000", 5000)}, "Rent");
  // This sale goes to the debtors account 1100 and not to cash, so it raises income by 200.00 and
  // leaves the cash balance as it was.
  postAt("2024-01-20", "Journal", {debitOf("1100", 23000), creditOf("4000", 20000), creditOf("2100", 3000)},
         "Credit sale");
}

class FinanceScreens : public test_support::ScreenTest {
 protected:
  // A gate left in place would hold back the second load of a page in a later test, and a toast
  // still showing could be read there as its answer. Both go before the base class takes the
  // screen down.
  void TearDown() override {
    OrbayFinancePage::setLoadGateForTesting({});
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }
  // A refused page is not waited for; the caller settles the event loop itself where that matters.
  OrbayFinancePage* openMain(bool allowed = true) {
    auto* page = new OrbayFinancePage(QStringLiteral("primary"), allowed);
    (void)nav->push(page);
    if (allowed) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    }
    return page;
  }
  void waitLoaded(OrbayFinancePage* page) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
  }
  // The January period on the main screen.
  void viewJanuary(OrbayFinancePage* page) {
    // The start moves first because a start after the end is refused. January 1 lies before the
    // end the page opens with, and the end can then come back to January 31 without crossing it.
    test_support::runTask(page->chooseDay(true, QDate(2024, 1, 1)));
    test_support::runTask(page->chooseDay(false, QDate(2024, 1, 31)));
    waitLoaded(page);
  }
  QString toastText() { return test_support::takeToast(5000); }
  FinanceReportPage* openReport(FinanceReportPage* page) {
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    return page;
  }
  // Gives null when there is no such button, which the voucher details test uses to prove that one
  // was not offered.
  static QPushButton* button(QWidget* root, const char* name) {
    return root->findChild<QPushButton*>(QLatin1String(name));
  }
};

TEST_F(FinanceScreens, WithoutTheRightOnlyAccessDeniedShowsAndNothingImports) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    // The counter belongs to the class and runs on across pages, so it is compared with its value
    // just before opening and not with zero.
    const int runs = finance::FinanceSync::runs();
    auto* page = openMain(false);
    test_support::settle();
    auto* denied = page->findChild<QLabel*>(QStringLiteral("accessDenied"));
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->text(),
              QString::fromUtf8(std::string_view(code) == "ar" ? "تم رفض الوصول" : "Access denied"));
    EXPECT_FALSE(page->topBar()->isVisible());
    EXPECT_EQ(finance::FinanceSync::runs(), runs);
    takeScreenshot(nav.get(), QStringLiteral("finance_denied_") + code);
    nav->pop();
    test_support::settle();
  }
}

TEST_F(FinanceScreens, BeforeEnablingThePostingLineSaysSoAndTheOverviewAddsUpThePeriod) {
  postJanuary();
  auto* page = openMain();
  EXPECT_TRUE(test_support::showsText(page, "POS posting disabled \u2014 configure start date."));
  EXPECT_TRUE(button(page, "enablePosting")->isVisible());
  viewJanuary(page);
  // Income is 100.00 + 200.00 without the tax on account 2100, expense is the rent of 50.00, and
  // the result is 250.00. The last tile adds up the assets: cash 4835.00, debtors 230.00 and
  // 230.00 on accounts 1200 and 1300, together 5295.00.
  EXPECT_EQ(page->tileValues(), (QStringList{"300.00", "50.00", "250.00", "5295.00"}));
  const QString sections[] = {"Overview", "Chart of Accounts", "Journal", "Period Lock"};
  for (const QString& s : sections) {
    page->showSection(s);
    test_support::settle();
    takeScreenshot(nav.get(),
                   QStringLiteral("finance_main_") + QString(s).replace(' ', '_').toLower() + "_en");
  }
  // The journal lists every voucher of the period, newest first.
  page->showSection("Journal");
  // Read through the model because the rows are what the list shows: the title joins number and
  // memo, the subtitle joins day and kind. Number 5 in front confirms the newest voucher comes
  // first.
  ASSERT_EQ(page->journalModel()->rowCount(), 5);
  EXPECT_EQ(page->journalModel()->rows().front().title, "#5 Credit sale");
  EXPECT_EQ(page->journalModel()->rows().front().subtitle, "2024-01-20 \u2022 Journal");
}

TEST_F(FinanceScreens, AStatementOpensOverTheOverviewWhichStaysSelected) {
  auto* page = openMain();
  // A statement's button pushes a page of its own on the navigator instead of switching the
  // section, so the wait looks at the type of the top page.
  button(page, "section:Trial Balance")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinanceReportPage*>(nav->top()) != nullptr; }, 3000));
  auto* report = qobject_cast<FinanceReportPage*>(nav->top());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !report->isLoading(); }, 8000));
  EXPECT_EQ(report->statement().title, "Trial Balance");
  EXPECT_TRUE(report->statement().note.endsWith(" POS import disabled."));
  // The older book of the same name stands behind it.
  report->findChild<QToolButton*>("legacy")->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return qobject_cast<accounting::LegacyTrialBalancePage*>(nav->top()) != nullptr; }, 3000));
  nav->pop();
  test_support::settle();
  // The same report object must be on top again, not a fresh one, once the older book is popped.
  EXPECT_EQ(nav->top(), report);
  nav->pop();
  test_support::settle();
  // The section buttons for statements leave the selection alone, so coming back must land on the
  // overview.
  EXPECT_EQ(page->section(), "Overview");
  button(page, "section:Sundry Debtors")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top()->objectName() == "SundryDebtorsPage"; }, 3000));
}

// What the voucher dialog says for what was typed.
TEST_F(FinanceScreens, TheVoucherDialogRefusesBadInputAndKeepsWhatWasTyped) {
  auto* page = openMain();
  struct Case {
    const char* name;
    const char* day;  // nullptr: left as it starts (today)
    const char* memo;
    const char* debit;
    const char* credit;
    const char* message;
  } cases[] = {
      {"three decimals", nullptr, "Cash in", "12.345", "12.34",
       "Bad state: Use a positive amount with up to two decimals."},
      {"both lines empty", nullptr, "Cash in", "", "", "Bad state: Debits and credits must balance."},
      {"memo of blanks", nullptr, "   ", "5", "5",
       "Bad state: Enter a valid date (not future) and description."},
      {"date cleared", "", "Cash in", "5", "5",
       "Bad state: Enter a valid date (not future) and description."},
      {"no such day", "2024-02-30", "Cash in", "5", "5",
       "Bad state: Enter a valid date (not future) and description."},
  };
  for (const Case& c : cases) {
    button(page, "voucher:Journal")->click();
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_EQ(dialog->titleText()->sourceText(), "Journal voucher");
    auto* day = dialog->findChild<QLineEdit*>("voucherDay");
    if (c.day) {
      // Typing a letter and deleting it empties the field by keystrokes. QLineEdit signals
      // textEdited only for user edits and not for setText, so this is how the cleared date counts
      // as edited even when no character follows.
      day->setText("x");
      QTest::keyClick(day, Qt::Key_Backspace);
      for (const char* p = c.day; *p; ++p) QTest::keyClick(day, *p);
    }
    dialog->findChild<QLineEdit*>("voucherMemo")->setText(c.memo);
    const auto debits = dialog->findChildren<QLineEdit*>("lineDebit");
    const auto credits = dialog->findChildren<QLineEdit*>("lineCredit");
    ASSERT_EQ(debits.size(), 2);
    // The debit goes on the first line and the credit on the second, leaving the other two amounts
    // blank. With 5 and 5 the voucher balances, so only the date or the memo can be at fault in
    // the last three cases.
    debits[0]->setText(c.debit);
    credits[1]->setText(c.credit);
    if (std::string_view(c.name) == "three decimals") takeScreenshot(dialog, "finance_voucher_dialog_en");
    auto* post = button(dialog, "post");
    post->click();
    EXPECT_EQ(toastText(), c.message) << c.name;
    // The button must come back to life after a refusal, or the typed voucher could not be
    // corrected and posted again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return post->isEnabled(); }, 3000)) << c.name;
    EXPECT_EQ(debits[0]->text(), c.debit) << c.name;
    EXPECT_EQ(dialog->findChild<QLineEdit*>("voucherMemo")->text(), c.memo) << c.name;
    button(dialog, "cancel")->click();
    test_support::settle();
  }
  // Checked once after the five refusals: a case that had posted something in spite of its message
  // would show up here.
  EXPECT_TRUE(FinanceEngine::journalNow().empty());
}

TEST_F(FinanceScreens, APostedVoucherIsListedAndOnlyManualOnesOfferReverse) {
  // Posted before the page opens, so this automatic voucher is number 1 and the one entered
  // through the dialog becomes number 2.
  postAt(FinanceEngine::today(), "Auto orders", {debitOf("1000", 100), creditOf("4000", 100)}, "orders:1");
  auto* page = openMain();
  button(page, "voucher:Journal")->click();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QLineEdit*>("voucherMemo")->setText("Owner's cash");
  dialog->findChildren<QLineEdit*>("lineDebit")[0]->setText("100");
  // The account is chosen by its code, held as the item's data, and not by the text shown, which
  // need not be the code alone. The first line keeps the account it starts with.
  auto* secondAccount = dialog->findChildren<QComboBox*>("lineAccount")[1];
  secondAccount->setCurrentIndex(secondAccount->findData("3000"));
  dialog->findChildren<QLineEdit*>("lineCredit")[1]->setText("100");
  button(dialog, "post")->click();
  // Both conditions are needed: the size shows that the new voucher arrived, and the loading flag
  // shows that the reload behind it has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->journal().size() == 2 && !page->isLoading(); }, 8000));
  page->showSection("Journal");
  EXPECT_EQ(page->journalModel()->rows().front().title, "#2 Owner's cash");

  struct Case {
    std::size_t row;
    // The journal is newest first, so row 0 is the voucher typed by hand and row 1 the automatic
    // one.
    bool reverse;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    (void)page->details(page->journal()[c.row]);
    ui::DialogBox* details = test_support::waitForDialog();
    ASSERT_NE(details, nullptr);
    EXPECT_NE(button(details, "close"), nullptr);
    EXPECT_EQ(button(details, "reverse") != nullptr, c.reverse) << page->journal()[c.row].kind.toStdString();
    if (c.reverse) takeScreenshot(details, "finance_voucher_details_en");
    button(details, "close")->click();
    test_support::settle();
  }
  // Reversing the manual one.
  (void)page->details(page->journal()[0]);
  ui::DialogBox* details = test_support::waitForDialog();
  button(details, "reverse")->click();
  ui::DialogBox* confirm = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The confirmation is picked out by its object name, since the details dialog may still be
        // on screen and a search for just a visible dialog could return that one.
        for (QWidget* w : QApplication::allWidgets())
          if (auto* d = qobject_cast<ui::DialogBox*>(w);
              d && d->isVisible() && d->objectName() == "financeConfirm")
            confirm = d;
        return confirm != nullptr;
      },
      3000));
  EXPECT_EQ(confirm->titleText()->sourceText(), "Post reversing voucher?");
  qobject_cast<QPushButton*>(confirm->actions()[1])->click();
  // Reversing adds a third voucher in front and leaves the original in the journal; nothing is
  // deleted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->journal().size() == 3 && !page->isLoading(); }, 8000));
  EXPECT_EQ(page->journal().front().kind, "Reversal");
}

TEST_F(FinanceScreens, AfterLockingThroughTodayAVoucherOfTodayIsRefused) {
  auto* page = openMain();
  page->showSection("Period Lock");
  EXPECT_TRUE(test_support::showsText(
      page, "Lock all dates through " + FinanceEngine::today() + ". This cannot be undone from the app."));
  // Locking is permanent, so the button only opens a question, and the period stays open until its
  // second action is pressed.
  button(page, "lockPeriod")->click();
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->titleText()->sourceText(), "Permanently lock through " + FinanceEngine::today() + "?");
  qobject_cast<QPushButton*>(confirm->actions()[1])->click();
  EXPECT_EQ(toastText(), "Period locked.");
  page->showSection("Overview");
  button(page, "voucher:Receipt")->click();
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QLineEdit*>("voucherMemo")->setText("Late cash");
  // Equal amounts and a memo make the voucher valid in itself, which leaves the lock as the only
  // reason to refuse it. The dialog's day is left at today, the last locked day, so the lock
  // includes its end date.
  dialog->findChildren<QLineEdit*>("lineDebit")[0]->setText("5");
  dialog->findChildren<QLineEdit*>("lineCredit")[1]->setText("5");
  button(dialog, "post")->click();
  EXPECT_EQ(toastText(), "Bad state: Accounting period is locked.");
  button(dialog, "cancel")->click();
}

TEST_F(FinanceScreens, APeriodStartAfterItsEndIsRefusedAndTheSameDayAccepted) {
  auto* page = openMain();
  test_support::runTask(page->chooseDay(true, QDate(2024, 1, 1)));
  test_support::runTask(page->chooseDay(false, QDate(2024, 5, 31)));
  waitLoaded(page);
  // June 1 lies after the end of May 31. The refusal must leave both days as they were, not move
  // the end along or swap them.
  test_support::runTask(page->chooseDay(true, QDate(2024, 6, 1)));
  EXPECT_EQ(toastText(), "Start must precede end.");
  EXPECT_EQ(page->from(), "2024-01-01");
  EXPECT_EQ(page->to(), "2024-05-31");
  // The same day at both ends is a period of one day and has to pass, so the check refuses only a
  // start strictly after the end.
  test_support::runTask(page->chooseDay(true, QDate(2024, 5, 31)));
  EXPECT_EQ(page->from(), "2024-05-31");
  EXPECT_TRUE(test_support::showsText(page, "From 2024-05-31"));
}

TEST_F(FinanceScreens, TheReviewCopyHoldsTheReportALineBreakAndThePartyText) {
  auto* page = openMain();
  page->findChild<QToolButton*>("reviewToggle")->click();
  button(page, "copyReview")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), page->report() + "\n" + page->partyReport());
  // Without this, two empty reports would satisfy the comparison above with nothing but the line
  // break on the clipboard.
  EXPECT_FALSE(page->report().isEmpty());
  EXPECT_EQ(toastText(), "Review report copied");
}

TEST_F(FinanceScreens, ANewAccountNeedsAValidCodeAndStaysOpenWhenRefused) {
  auto* page = openMain();
  page->showSection("Chart of Accounts");
  // The second code starts with a blank, which must neither be accepted nor quietly removed: the
  // field is compared with the exact text after the refusal.
  for (const char* code : {"12", " 123"}) {
    button(page, "addAccount")->click();
    ui::DialogBox* dialog = test_support::waitForDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("accountCode")->setText(code);
    dialog->findChild<QLineEdit*>("accountName")->setText("Petty cash");
    button(dialog, "save")->click();
    EXPECT_EQ(toastText(), "Bad state: Enter a valid unique account code, name and type.") << code;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("accountCode")->text(), code);
    dialog->done(0);
    test_support::settle();
  }
  button(page, "addAccount")->click();
  ui::DialogBox* dialog = test_support::waitForDialog();
  dialog->findChild<QLineEdit*>("accountCode")->setText("1050");
  dialog->findChild<QLineEdit*>("accountName")->setText("Petty cash");
  button(dialog, "save")->click();
  // The account is looked up in the engine and not on the page, so the test proves it was stored.
  // Waiting for the load as well keeps the page from being torn down in the middle of its refresh.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& a : FinanceEngine::accountsNow())
          if (a.code == "1050") return !page->isLoading();
        return false;
      },
      8000));
}

// A load that began before a post and ends after the post's reload must not
// put the older lists back.
TEST_F(FinanceScreens, AnOlderLoadEndingLateChangesNothingOnScreen) {
  // Opening the page is load 1, which is why the gate below holds load 2.
  auto* page = openMain();
  auto held = std::make_shared<QPromise<void>>();
  held->start();
  // The gate is called with the number of the load and suspends the one it picks. The promise is
  // shared because the stored gate and the test both need it.
  OrbayFinancePage::setLoadGateForTesting([held](int load) -> QCoro::Task<> {
    if (load == 2) {
      // The future is taken before the wait. Captures live in the lambda object and not in the
      // coroutine's frame, so nothing captured is used once the wait is over.
      QFuture<void> wait = held->future();
      co_await wait;
    }
  });
  (void)page->refresh();  // load 2: reads the empty journal, then waits
  // Load 2 has to get past its reading and reach the gate before the voucher is posted; otherwise
  // it would see the new entry and would not be out of date.
  test_support::settle();
  postAt(FinanceEngine::today(), "Journal", {debitOf("1000", 100), creditOf("4000", 100)},
         "posted meanwhile");
  (void)page->refresh();  // load 3 reads the new voucher
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->journal().size() == 1; }, 8000));
  // Load 2 is still suspended here. The flag therefore has to follow the newest load and not count
  // the ones in flight.
  EXPECT_FALSE(page->isLoading());
  held->finish();
  test_support::settle();
  // If the late load is rightly ignored there is no signal to wait for, so a short fixed pause
  // gives it the chance to do harm before the lists are checked.
  QTest::qWait(50);
  EXPECT_EQ(page->journal().size(), 1u);
  EXPECT_FALSE(page->isLoading());
}

// ---------------------------------------------------------------- statements

TEST_F(FinanceScreens, EachStatementShowsItsTableAndSummaryInBothLanguages) {
  postJanuary();
  struct Case {
    const char* title;
    // A factory and not a page, because each language needs a new one: the page is popped at the
    // end of its round.
    std::function<FinanceReportPage*()> make;
    // Two totals look alike but differ. The trial balance adds closing debit balances, 4835.00 +
    // 230.00 + 200.00 + 30.00 + 50.00 = 5345.00, while the day book adds the debits of the five
    // vouchers, 5000.00 + 230.00 + 115.00 + 50.00 + 230.00 = 5625.00. Liabilities are the tax of
    // 15.00 + 30.00.
    const char* totals;
  } cases[] = {
      {"Trial Balance", [] { return new finance::TrialBalancePage; },
       "Total debit: 5345.00 | Total credit: 5345.00"},
      {"Profit & Loss", [] { return new finance::ProfitAndLossPage; }, "Income: 300.00 | Expense: 50.00"},
      {"Balance Sheet", [] { return new finance::BalanceSheetPage; }, "Assets: 5295.00 | Liabilities: 45.00"},
      {"General Ledger", [] { return new finance::GeneralLedgerPage; },
       "Opening balance: 0.00 | Closing balance: 4835.00"},
      {"Day Book", [] { return new finance::DayBookPage; }, "Total debit: 5625.00 | Total credit: 5625.00"},
      {"Cash Book", [] { return new finance::CashBookPage; }, "Closing balance: 4835.00"},
  };
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    for (const Case& c : cases) {
      FinanceReportPage* page = openReport(c.make());
      test_support::runTask(page->chooseDay(true, QDate(2024, 1, 1)));
      test_support::runTask(page->chooseDay(false, QDate(2024, 1, 31)));
      ASSERT_FALSE(page->error()) << page->error()->toStdString();
      EXPECT_TRUE(page->table()->isVisible());
      // The expected totals contain English labels, so they are compared in this round only; the
      // Arabic round checks title, headers and date order instead.
      if (std::string_view(code) == "en") {
        EXPECT_TRUE(page->summary()->text().contains(c.totals)) << page->summary()->text().toStdString();
      } else {
        EXPECT_EQ(page->title()->shownText(), finance::FinanceReports::tr(c.title, true));
        EXPECT_EQ(page->table()->model()->headerData(0, Qt::Horizontal).toString(),
                  page->statement().columns[0]);
        // Arabic letters do not survive the conversion to Latin-1, so the two sides differ only if
        // the header holds letters outside it. An untranslated English header would be equal and
        // fail.
        EXPECT_NE(page->statement().columns[0], page->statement().columns[0].toLatin1());
        // The last day reads as written on the right-to-left button: its
        // year stands left of its day of the month.
        auto* to = page->findChild<QPushButton*>("toDay");
        QTextLayout line(to->text(), to->font());
        QTextOption rtl;
        rtl.setTextDirection(Qt::RightToLeft);
        line.setTextOption(rtl);
        line.beginLayout();
        QTextLine l = line.createLine();
        line.endLayout();
        // Neither the year nor the month 01 contains 31, so the first match is the day of the
        // month.
        const int year = int(to->text().indexOf("2024")), day = int(to->text().indexOf("31"));
        // The cursor is measured one character inside each number. At the edge of a run, where the
        // direction may change, a position can stand for two places on the line.
        EXPECT_LT(l.cursorToX(year + 1), l.cursorToX(day + 1)) << to->text().toStdString();
      }
      takeScreenshot(nav.get(), QStringLiteral("finance_statement_") +
                                    QString(c.title).replace(' ', '_').replace('&', "and").toLower() + "_" +
                                    code);
      nav->pop();
      test_support::settle();
    }
  }
}

TEST_F(FinanceScreens, TheExportsShareTheCsvAndPdfOfWhatIsShown) {
  postJanuary();
  test_support::RecordingShareScope share;
  QTemporaryDir copies;
  // The contents are read from copies in this folder, and the paths the page shared serve only for
  // checking the names.
  share->copyInto = copies.path();
  FinanceReportPage* page = openReport(new finance::ProfitAndLossPage);
  test_support::runTask(page->chooseDay(true, QDate(2024, 1, 1)));
  test_support::runTask(page->chooseDay(false, QDate(2024, 1, 31)));
  test_support::runTask(page->exportAs("csv"));
  ASSERT_EQ(share->shared.size(), 1);
  // The blank, the ampersand and the second blank of the title each become an underscore, which
  // gives three in a row. The date is the last day of the period.
  EXPECT_TRUE(share->shared[0].endsWith("/OrbayPOS_Profit___Loss_2024-01-31.csv"))
      << share->shared[0].toStdString();
  QFile csv(copies.filePath(QFileInfo(share->shared[0]).fileName()));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  // The file starts with the UTF-8 byte order mark, which lets spreadsheets recognise the
  // encoding, and the period has an en dash between its days, written here as its three bytes.
  EXPECT_TRUE(
      bytes.startsWith("\xEF\xBB\xBF\"\",\"Profit & Loss\",\"Period: 2024-01-01 \xE2\x80\x93 2024-01-31\""));
  test_support::runTask(page->exportAs("pdf"));
  ASSERT_EQ(share->shared.size(), 2);
  EXPECT_TRUE(share->shared[1].endsWith("/OrbayPOS_Profit___Loss_2024-01-31.pdf"));
  QFile pdf(copies.filePath(QFileInfo(share->shared[1]).fileName()));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
  EXPECT_FALSE(page->isBusy());
  // This export is started without being waited for, so that the busy flag can be seen while it is
  // still running.
  share->failWith = "disk full";
  (void)page->exportAs("csv");
  EXPECT_TRUE(page->isBusy());
  EXPECT_EQ(toastText(), "disk full");
  // The flag must be cleared on the failing path too, and by the time the toast appears, or the
  // page would stay blocked after one failed share.
  EXPECT_FALSE(page->isBusy());
}

}  // namespace
