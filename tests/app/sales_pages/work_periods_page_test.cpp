// The work periods screen and the gate before selling, driven as a person
// would: the status card, starting and ending, the refused end with its
// unpaid bills, the closing dialog and its print, the figures of the chosen
// period, loads that overtake each other, and a failed load. Pictures in
// English and Arabic go to screenshots/ of the build tree.

#include <tests/support/dialog_wait.h>
#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/screenshot.h>
#include <tests/support/second_connection.h>
#include <tests/support/settle.h>
#include <tests/support/source_language.h>
#include <tests/support/temp_data_root.h>

#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/sales_pages/work_period_widgets.h>
#include <app/sales_pages/work_periods_page.h>
#include <app/store/order.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/elided_label.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>

#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using sales::WorkPeriod;
using sales::WorkPeriodsPage;
using store::Record;
using test_support::orderRecord;
using test_support::settle;
namespace f = store::order_fields;

// The account handed to the pages and the gate. Its name is what a started period must carry as
// account_name, and its currency symbol is the SAR in front of the amounts checked below.
Record shopAccount() {
  return test_support::accountRecord({.name = "Al Noor Trading"}, {{"currencySymbol", "SAR"}});
}

// Gives each test its own data from DataTest and a shown navigator to push pages on. Tests open a
// page, drive its controls with real clicks, and wait on signals or conditions, since loading,
// starting and ending finish some time after they are asked for.
class WorkPeriodsScreen : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Parks the pointer far from the 900 by 1100 window, so that no control is drawn as hovered.
    // The pictures compare button colours, which a hover could change.
    QCursor::setPos(5000, 5000);
    nav_ = std::make_unique<ui::Navigator>();
    nav_->resize(900, 1100);
    nav_->show();
    // A blank page lies at the bottom of the stack, so a pushed page always has something beneath
    // it.
    nav_->replaceAll(new QWidget);
  }
  // Takes things down from the outside in: open dialogs first, then the navigator with its pages,
  // then the toast, and the data last, so that no widget outlives the data it reads.
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a dialog open. Rejecting it here answers it,
    // so it does not reach into the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    nav_.reset();
    ui::Toast::dismiss();
    // Objects given to deleteLater() are freed only when their event is delivered. Delivering
    // those events now frees them before DataTest takes the data away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }

  // The page on top of the navigator, once its first load is shown.
  WorkPeriodsPage* open(bool reportOnly = false, std::optional<QString> id = std::nullopt) {
    auto* page = new WorkPeriodsPage(shopAccount(), reportOnly, std::move(id));
    (void)nav_->push(page);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot
    // stand in a function that returns a pointer. After a timeout the page is still returned and
    // the test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    settle();
    return page;
  }
  // Waits up to five seconds for the first changeFinished. The spy must be made before the click
  // that starts the change, or a signal sent during the click would be missed.
  static void waitChange(WorkPeriodsPage* page, QSignalSpy& finished) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 5000));
    (void)page;
  }
  // The text of one tile by its place in the grid, so the callers depend on the order of the
  // tiles: 0 is the total, 1 the count of invoices, 6 the cash and 8 the bank transfers.
  static QString tileValue(WorkPeriodsPage* page, int i) {
    return page->tiles()[size_t(i)]->valueText()->shownText();
  }
  // What a card or row shows, in order, without the marks that keep the
  // pieces in their direction.
  static QStringList cardTexts(QWidget* card) {
    QStringList out;
    for (auto* l : card->findChildren<QLabel*>()) {
      // A label that holds a pixmap is a sign, not text, and is skipped.
      if (l->pixmap().isNull()) {
        // An elided label may show a shortened text when the card is narrow, so its full text is
        // read. This keeps the comparison free of the window's width and fonts.
        QString t = ui::withoutDirectionMark(
            qobject_cast<ui::ElidedLabel*>(l) ? static_cast<ui::ElidedLabel*>(l)->fullText() : l->text());
        // U+2066 and U+2069 are the Unicode marks that open and close a left-to-right isolate.
        // They are invisible but would make the strings unequal.
        t.remove(QChar(0x2066)).remove(QChar(0x2069));
        out << t;
      }
    }
    return out;
  }
  // Finds a child of the dialog by type and object name. The result is null when there is no
  // dialog or no such child.
  template <class T>
  static T* inDialog(ui::DialogBox* box, const char* name) {
    return box ? box->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Starts a period straight through the model, without the page, and returns its id. It reads the
  // id back from the active period, so the start must have succeeded.
  static QString startPeriod() {
    WorkPeriod::start(QStringLiteral("Owner"));
    return store::text(*WorkPeriod::active(), "id");
  }
  // Adds through sales::Order, which puts the order into the open period, unlike
  // store::Order::add. It returns void because ASSERT_TRUE needs that; a failure leaves only this
  // helper, and the test itself goes on.
  static void sell(Record order) { ASSERT_TRUE(sales::Order::add(order)); }

  std::unique_ptr<ui::Navigator> nav_;
};

TEST_F(WorkPeriodsScreen, WithoutPeriodsOnlyTheReadyCardShows) {
  WorkPeriodsPage* page = open();
  EXPECT_EQ(page->title()->shownText(), "Work periods");
  EXPECT_TRUE(page->statusCard()->isVisible());
  EXPECT_TRUE(test_support::showsText(page, "Ready for a new shift"));
  EXPECT_TRUE(test_support::showsText(page, "Start a session to track its invoices and sales."));
  // label() gives the key of the text, not the translated words, so this check does not depend on
  // the language, while showsText() compares what is drawn.
  EXPECT_EQ(page->changeButton()->label(), "wp_start");
  EXPECT_EQ(page->changeButton()->sign(), sales::Sign::start);
  EXPECT_TRUE(page->changeButton()->isEnabled());
  EXPECT_FALSE(page->periodList()->isVisible()) << "no report without a period";
  EXPECT_EQ(page->refreshButton()->toolTip(), "Refresh");

  // The second page is pushed on top of the first. With no periods there is neither a status card
  // nor a list: the card is left out of every report, the list only because it is empty.
  WorkPeriodsPage* report = open(/*reportOnly=*/true);
  EXPECT_EQ(report->title()->shownText(), "Work period report");
  EXPECT_FALSE(report->statusCard()->isVisible());
  EXPECT_FALSE(report->periodList()->isVisible()) << "an empty list";
}

TEST_F(WorkPeriodsScreen, TheButtonStartsAPeriodNamedAfterTheAccount) {
  WorkPeriodsPage* page = open();
  QSignalSpy finished(page, &WorkPeriodsPage::changeFinished);
  // Starting asks no question: one click leads to changeFinished without a dialog. Only ending a
  // period is confirmed.
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);
  waitChange(page, finished);
  const auto active = WorkPeriod::active();
  ASSERT_TRUE(active);
  EXPECT_EQ(store::text(*active, "account_name"), "Al Noor Trading");
  EXPECT_FALSE(page->isChanging());
  ASSERT_TRUE(page->selectedPeriod());
  // The page must move its selection to the new period by itself, as nothing was chosen in the
  // list.
  EXPECT_EQ(store::text(*page->selectedPeriod(), "id"), store::text(*active, "id"))
      << "the new period is shown";
  EXPECT_TRUE(test_support::showsText(page, "Work period in progress"));
  EXPECT_EQ(page->changeButton()->label(), "wp_end");
  EXPECT_EQ(page->changeButton()->sign(), sales::Sign::stop);
  EXPECT_EQ(page->statusCard()->color(), ui::ColorStyle::information) << "green while open";
  EXPECT_TRUE(test_support::showsText(page, "No invoices in this work period yet."));
  EXPECT_TRUE(test_support::showsText(
      page, "Live totals refresh every 15 seconds. Cancelled invoices are excluded."));
}

TEST_F(WorkPeriodsScreen, TheTilesCountThePeriodAndTheMoneyReceived) {
  // Four orders count and a fifth is cancelled. Total 115 + 50 + 100 + 20 = 285; paid 115 + 50 =
  // 165; unpaid 20; credit 100; tax 15 + 5 = 20; cash 115 + 40 = 155; card 50 + 30 = 80. Cash and
  // card make 235, which is 285 less the unpaid 20 and the 30 still on credit.
  const QString period = startPeriod();
  sell(orderRecord({.id = "INV-W1-1", .finalTotal = 115, .taxTotal = 15}));
  sell(orderRecord(
      {.id = "INV-W1-2", .paymentStatus = "Paid", .paymentMethod = "Card", .finalTotal = 50, .taxTotal = 5}));
  // A paid split with a credit part is stored "Credit": its cash is still in the drawer.
  sell(orderRecord(
      {.id = "INV-W1-3", .paymentStatus = "Credit", .finalTotal = 100, .taxTotal = 0},
      {{"paymentMethod", "Split"}, {"cashAmount", 40}, {"cardAmount", 30}, {"creditAmount", 30}}));
  Record noStatus = orderRecord({.id = "INV-W1-4", .finalTotal = 20, .taxTotal = 0},
                                {{"customerName", "Omar"}, {"cashAmount", 0}});
  // An order with no payment status at all must count as unpaid: its 20 appears in the fourth
  // tile, and its card says Unpaid.
  noStatus.erase("paymentStatus");
  sell(noStatus);
  // The large amount makes a mistake plain: if the cancelled invoice were counted, the total would
  // be 1284 instead of 285.
  sell(orderRecord({.id = "INV-W1-5", .finalTotal = 999}));
  ASSERT_TRUE(test_support::runTask(sales::Order::remove("INV-W1-5")));

  WorkPeriodsPage* page = open();
  const QStringList expected{"SAR 285.00", "4",          "SAR 165.00", "SAR 20.00", "SAR 100.00",
                             "SAR 20.00",  "SAR 155.00", "SAR 80.00",  "SAR 0.00"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tileValue(page, i), expected[i]) << i;
  EXPECT_EQ(page->tiles()[6]->labelText()->shownText(), "Cash");
  EXPECT_EQ(page->tiles()[8]->labelText()->shownText(), "Bank Transfer");

  const QList<QWidget*> cards = page->invoiceCards();
  ASSERT_EQ(cards.size(), 4) << "the cancelled invoice and its note are left out";
  EXPECT_EQ(cardTexts(cards[0]), (QStringList{"#INV-W1-1", "Walk In Customer \u00b7 Paid", "SAR 115.00"}));
  EXPECT_EQ(cardTexts(cards[3]), (QStringList{"#INV-W1-4", "Omar \u00b7 Unpaid", "SAR 20.00"}));
  // The id is made when the period starts and is not given to orderRecord, so finding it on the
  // order shows that adding the sale stamped it.
  EXPECT_EQ(store::text(page->orders()[0], "workPeriodId"), period);
  EXPECT_FALSE(page->orders()[0].contains("cart")) << "the live report reads only the shown keys";
}

TEST_F(WorkPeriodsScreen, AnEndWithUnpaidBillsShowsThemAndKeepsThePeriodOpen) {
  startPeriod();
  // This bill goes in through store::Order, past the rule that ties a sale to the open period. It
  // must still block the end: the check covers every unpaid bill, not just those of the period.
  // The spaces around T7 must be trimmed in the row.
  Record earlier =
      orderRecord({.id = "TAB-7", .paymentStatus = "Unpaid", .finalTotal = 60}, {{"tableName", " T7 "}});
  ASSERT_TRUE(store::Order::add(earlier)) << "an earlier bill, stored outside any period";
  sell(orderRecord({.id = "INV-W1-9", .paymentStatus = "Unpaid", .finalTotal = 25}, {{"tableName", "   "}}));
  WorkPeriodsPage* page = open();
  QSignalSpy finished(page, &WorkPeriodsPage::changeFinished);
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);

  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->titleText()->shownText(), "End work period");
  EXPECT_EQ(confirm->contentText()->shownText(), "End this work period and save its closing report?");
  QTest::mouseClick(inDialog<sales::ActionButton>(confirm, "confirmEnd"), Qt::LeftButton);

  ui::DialogBox* blocked = nullptr;
  // The confirmation can still be visible for a moment after its click, so the wait goes on until
  // a different dialog is up.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (blocked = test_support::visibleDialog()) && blocked != confirm; }, 5000));
  EXPECT_EQ(blocked->objectName(), "blockedDialog");
  EXPECT_EQ(blocked->titleText()->shownText(), "Unpaid bills are still open");
  EXPECT_EQ(
      blocked->contentText()->shownText(),
      "Settle or cancel these 2 unpaid invoices and close their table bills before ending the work period.");
  // One row for each unpaid bill. A bill with a table name gets the table sign and a line with the
  // name; one whose name is only spaces is treated as having no table and gets the receipt sign.
  const auto rows = blocked->findChildren<QWidget*>("blockedOrder");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(cardTexts(rows[0]), (QStringList{"#TAB-7", "T7", "SAR 60.00"}));
  EXPECT_TRUE(rows[0]->findChild<QLabel*>("tableSign"));
  EXPECT_EQ(cardTexts(rows[1]), (QStringList{"#INV-W1-9", "SAR 25.00"}))
      << "a blank table name shows no line";
  EXPECT_TRUE(rows[1]->findChild<QLabel*>("receiptSign"));
  EXPECT_FALSE(page->isChanging()) << "busy is off while the dialog shows";
  saveScreenshot(blocked, "work_periods_blocked_en");

  QTest::mouseClick(inDialog<sales::ActionButton>(blocked, "keepOpen"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test_support::visibleDialog(); }, 3000));
  EXPECT_TRUE(WorkPeriod::active()) << "the period stays open";
}

TEST_F(WorkPeriodsScreen, CancellingTheConfirmationEndsNothing) {
  startPeriod();
  WorkPeriodsPage* page = open();
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_TRUE(confirm);
  inDialog<QPushButton>(confirm, "cancel")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test_support::visibleDialog(); }, 3000));
  // The dialog is gone before the page has necessarily dealt with the answer, so pending work runs
  // first and isChanging() is read after it.
  settle();
  EXPECT_TRUE(WorkPeriod::active());
  EXPECT_FALSE(page->isChanging());
}

TEST_F(WorkPeriodsScreen, AnEndShowsTheClosingReportWhichPrintsAndOpensTheReport) {
  const QString period = startPeriod();
  sell(orderRecord({.id = "INV-W1-1", .finalTotal = 1250}));
  WorkPeriodsPage* page = open();
  QSignalSpy finished(page, &WorkPeriodsPage::changeFinished);
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_TRUE(confirm);
  // Becomes null by itself if the confirmation is freed, which the wait below relies on.
  const QPointer<ui::DialogBox> confirmed(confirm);
  QTest::mouseClick(inDialog<sales::ActionButton>(confirm, "confirmEnd"), Qt::LeftButton);

  ui::DialogBox* closing = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // True for a visible dialog that is not the confirmation. While the confirmation lives,
        // the pointers are compared; once it is freed, whatever dialog is visible must be the new
        // one.
        return (closing = test_support::visibleDialog()) && (!confirmed || closing != confirmed.data());
      },
      5000));
  EXPECT_EQ(closing->objectName(), "closingDialog");
  // The period is already ended when the closing dialog appears, so the way this dialog is closed
  // no longer decides anything about the period.
  EXPECT_FALSE(WorkPeriod::active());
  EXPECT_EQ(closing->titleText()->shownText(), "Work period completed");
  EXPECT_EQ(ui::withoutDirectionMark(inDialog<ui::ElidedLabel>(closing, "closingTotal")->fullText()),
            "SAR 1250.00");
  // The count is simply put before a fixed word, hence "1 Invoices".
  EXPECT_EQ(ui::withoutDirectionMark(inDialog<ui::ElidedLabel>(closing, "closingCount")->fullText()),
            "1 Invoices");
  ASSERT_TRUE(page->selectedPeriod());
  EXPECT_EQ(store::text(*page->selectedPeriod(), "id"), period) << "the closed period is shown";
  EXPECT_FALSE(WorkPeriod::isOpen(*page->selectedPeriod()));
  EXPECT_EQ(page->statusCard()->color(), ui::ColorStyle::primary) << "blue again";
  saveScreenshot(closing, "work_periods_closing_en");

  // No printer can be configured yet: the print fails and says so.
  test_support::LogCapture log;
  QTest::mouseClick(inDialog<sales::ActionButton>(closing, "printReport"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log.contains("Work period closing print: Printer not configured"); }, 3000));
  // The log line is written before the message bar is sure to be up, so the page gets time to show
  // it.
  settle();
  ASSERT_TRUE(ui::MessageBar::current(page));
  EXPECT_EQ(ui::MessageBar::current(page)->message(),
            "Could not print the summary. Check your printer settings.");
  EXPECT_TRUE(inDialog<sales::ActionButton>(closing, "printReport")->isEnabled()) << "printing has ended";

  // The failed print left the dialog open and usable, so the same dialog can now lead to the
  // report, which comes as a new page on top of this one.
  QTest::mouseClick(inDialog<sales::ActionButton>(closing, "viewReport"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav_->top() != page; }, 3000));
  auto* report = qobject_cast<WorkPeriodsPage*>(nav_->top());
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->reportOnly());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !report->isLoading(); }, 3000));
  // The report must open on the period just closed, with its one invoice.
  EXPECT_EQ(store::text(*report->selectedPeriod(), "id"), period);
  EXPECT_EQ(report->invoiceCards().size(), 1);
}

TEST_F(WorkPeriodsScreen, AClosedSelectionStopsTheTimerFromReloading) {
  const QString first = startPeriod();
  WorkPeriod::end(first);
  WorkPeriodsPage* page = open(/*reportOnly=*/true, first);
  const int before = page->loadGeneration();
  // Calls the timer's step directly instead of waiting 15 seconds. loadGeneration() grows with
  // each load that is begun, so an unchanged number means that no load was started.
  page->tick();
  EXPECT_EQ(page->loadGeneration(), before) << "a closed period never refreshes";
  startPeriod();
  // Made after open(), so the first load is not counted: the refresh makes the count 1 and the
  // choice from the list makes it 2.
  QSignalSpy loaded(page, &WorkPeriodsPage::loaded);
  // A newer period exists by now, yet the refresh must not jump to it.
  page->refreshButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 3000));
  EXPECT_EQ(store::text(*page->selectedPeriod(), "id"), first) << "the refresh keeps the selection";
  page->periodList()->setCurrentIndex(0);
  // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex(), so
  // the test sends it itself.
  Q_EMIT page->periodList()->activated(0);  // the newest, open period
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 1; }, 3000));
  EXPECT_TRUE(WorkPeriod::isOpen(*page->selectedPeriod()));
  const int open = page->loadGeneration();
  page->tick();
  // The number is read right after tick(), without waiting, so it must go up when the load begins,
  // not when it ends.
  EXPECT_EQ(page->loadGeneration(), open + 1) << "an open period refreshes";
}

TEST_F(WorkPeriodsScreen, OfTwoLoadsOnlyTheLaterOneIsShown) {
  const QString first = startPeriod();
  WorkPeriod::end(first);
  const QString second = startPeriod();
  WorkPeriodsPage* page = open();
  // Both loads are asked for before either is waited for. The answer for the first period must not
  // replace the one for the second, which was asked for last.
  auto older = page->load(first);
  auto newer = page->load(second);
  test_support::runTask(std::move(older));
  test_support::runTask(std::move(newer));
  EXPECT_EQ(store::text(*page->selectedPeriod(), "id"), second);
}

TEST_F(WorkPeriodsScreen, AReportOfAPeriodThatIsGoneShowsTheNewest) {
  const QString first = startPeriod();
  WorkPeriod::end(first);
  const QString second = startPeriod();
  WorkPeriodsPage* page = open(/*reportOnly=*/true, QStringLiteral("WP-gone"));
  // An id that matches no period is no error: the page falls back to the newest period, which
  // stands at index 0 of the list.
  EXPECT_EQ(store::text(*page->selectedPeriod(), "id"), second);
  EXPECT_EQ(page->periodList()->count(), 2);
  EXPECT_EQ(page->periodList()->currentIndex(), 0);
  EXPECT_TRUE(page->periodList()->currentText().endsWith(QStringLiteral(" \u00b7 Live")));
  EXPECT_TRUE(page->periodList()->itemText(1).endsWith(QStringLiteral(" \u00b7 Closed")));
}

TEST_F(WorkPeriodsScreen, AFailedLoadKeepsWhatWasShownAndBlocksTheButtonUntilALoadSucceeds) {
  startPeriod();
  sell(orderRecord({.id = "INV-W1-1"}));
  WorkPeriodsPage* page = open();
  ASSERT_EQ(page->invoiceCards().size(), 1);
  test_support::SecondConnection other;
  // Renaming the table from another connection makes the page's next query fail as a real database
  // error would, while the rows stay whole for the second half of the test.
  ASSERT_EQ(other.tryExec("ALTER TABLE work_periods RENAME TO work_periods_away"), SQLITE_OK);
  test_support::LogCapture log;
  test_support::runTask(page->load());
  // errorText() holds the key of the message; the next check reads the translated sentence.
  EXPECT_EQ(page->errorText(), "wp_load_error");
  EXPECT_TRUE(test_support::showsText(page, "Could not load work periods. Tap refresh to retry."));
  EXPECT_FALSE(page->changeButton()->isEnabled());
  // A failed load must replace only the error state and leave the invoices from the last good load
  // in place.
  EXPECT_EQ(page->invoiceCards().size(), 1) << "the last data stays";
  EXPECT_FALSE(log.startingWith("Work period report load failed: ").isEmpty());

  ASSERT_EQ(other.tryExec("ALTER TABLE work_periods_away RENAME TO work_periods"), SQLITE_OK);
  // With the table back under its name, one good load must both clear the error and free the
  // button.
  test_support::runTask(page->load());
  EXPECT_TRUE(page->errorText().isEmpty());
  EXPECT_TRUE(page->changeButton()->isEnabled());
}

// Follows the account from the dashboard route to the page and into the stored period: the name
// given to the dashboard must come back as account_name.
TEST_F(WorkPeriodsScreen, TheDashboardOpensTheScreenForTheSignedInUser) {
  auto* dashboard = ui::Routes::make(ui::routes::kDashboard, shopAccount());
  ASSERT_TRUE(dashboard);
  (void)nav_->push(dashboard);
  settle();
  auto* button = dashboard->findChild<QAbstractButton*>("home_11");
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  // Read straight after the click: the dashboard pushes the page during the click, and only its
  // data arrives later.
  auto* page = qobject_cast<WorkPeriodsPage*>(nav_->top());
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->reportOnly());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 3000));
  QSignalSpy finished(page, &WorkPeriodsPage::changeFinished);
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 5000));
  EXPECT_EQ(store::text(*WorkPeriod::active(), "account_name"), "Al Noor Trading");
}

// ---------------------------------------------------------------- the gate

TEST_F(WorkPeriodsScreen, TheGateAnswersAtOnceWhenAPeriodIsOpen) {
  startPeriod();
  // With a period open the gate must answer true without asking. Had it shown a dialog, nobody
  // here would answer it.
  EXPECT_TRUE(test_support::runTask(sales::ensureActiveWorkPeriod(nav_.get(), shopAccount())));
  EXPECT_FALSE(test_support::visibleDialog());
}

TEST_F(WorkPeriodsScreen, TheGateAsksAndStartsOnlyOnYes) {
  struct Case {
    const char* button;
    Record account;
    bool open;
    const char* name;
  };
  // An account without a name starts a period under "Admin"; its email address is not used
  // instead. The cancel row needs no name, since the name is compared only when a period is open.
  const Case cases[] = {
      {"cancel", shopAccount(), false, ""},
      {"startPeriod", Record{{"email", "staff@shop.test"}}, true, "Admin"},
      {"startPeriod", shopAccount(), true, "Al Noor Trading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The rounds share one database, so a period started by an earlier round is ended first;
    // otherwise the gate would answer at once and show no dialog.
    if (const auto open = WorkPeriod::active()) WorkPeriod::end(store::text(*open, "id"));
    // The task is kept while the dialog is answered and is finished only afterwards. Waiting for
    // it here would hang, as its answer depends on the click below.
    auto gate = sales::ensureActiveWorkPeriod(nav_.get(), c.account);
    ui::DialogBox* box = test_support::waitForDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->titleText()->shownText(), "Start a work period");
    EXPECT_TRUE(inDialog<QLabel>(box, "dialogSign"));
    // The two buttons are of different classes, so each is looked up by its own type.
    if (std::string(c.button) == "cancel")
      inDialog<QPushButton>(box, "cancel")->click();
    else
      QTest::mouseClick(inDialog<sales::ActionButton>(box, c.button), Qt::LeftButton);
    EXPECT_EQ(test_support::runTask(std::move(gate)), c.open);
    const auto active = WorkPeriod::active();
    EXPECT_EQ(active.has_value(), c.open);
    if (active) {
      EXPECT_EQ(store::text(*active, "account_name"), c.name);
    }
    settle();
  }
}

TEST_F(WorkPeriodsScreen, TheGateTellsAFailureAndAnswersNo) {
  test_support::SecondConnection other;
  ASSERT_EQ(other.tryExec("ALTER TABLE work_periods RENAME TO work_periods_away"), SQLITE_OK);
  test_support::LogCapture log;
  // When the periods cannot be read, the gate must answer no, so that no sale starts without a
  // known period. It logs the cause and tells the user in the navigator's message bar, since there
  // is no page of its own to show it on.
  EXPECT_FALSE(test_support::runTask(sales::ensureActiveWorkPeriod(nav_.get(), shopAccount())));
  EXPECT_FALSE(log.startingWith("Work period access: ").isEmpty());
  ASSERT_TRUE(ui::MessageBar::current(nav_.get()));
  EXPECT_EQ(ui::MessageBar::current(nav_.get())->message(),
            "Could not change the work period. Refresh and try again.");
}

// ---------------------------------------------------------------- pictures

class WorkPeriodsPictures : public WorkPeriodsScreen, public ::testing::WithParamInterface<const char*> {
 protected:
  // The language is set before a test builds its page or dialog, so their texts and direction come
  // out in that language from the start.
  void SetUp() override {
    WorkPeriodsScreen::SetUp();
    test_support::startSourceLanguage(GetParam());
  }
  // The widgets go first, so the return to the usual language does not have to retranslate them.
  void TearDown() override {
    WorkPeriodsScreen::TearDown();
    test_support::resetLanguage();
  }
  bool rtl() const { return QString(GetParam()) == "ar"; }
};

TEST_P(WorkPeriodsPictures, TheOpenPeriodWithItsFiguresAndInvoices) {
  startPeriod();
  sell(orderRecord({.id = "INV-W1-101", .finalTotal = 115}, {{"customerName", "Walk In Customer"}}));
  sell(orderRecord({.id = "INV-W1-102", .paymentStatus = "Credit", .finalTotal = 230},
                   {{"customerName", "Fatima Al Zahra"}}));
  sell(orderRecord({.id = "INV-W1-103", .paymentStatus = "Unpaid", .finalTotal = 48}, {{"tableName", "T4"}}));
  WorkPeriodsPage* page = open();
  const auto shot = takeScreenshot(nav_.get(), QStringLiteral("work_periods_open_") + GetParam());
  ASSERT_TRUE(shot.saved());
  EXPECT_EQ(page->layoutDirection(), rtl() ? Qt::RightToLeft : Qt::LeftToRight);
  // Ties the drawn button to the state: the information colour while a period is open, the primary
  // colour in the ready picture below.
  EXPECT_TRUE(
      test_support::sameColour(shot.dominantColour(page->changeButton()), ui::ColorStyle::information));
  EXPECT_EQ(page->invoiceCards().size(), 3);
  const QRect back = shot.rectOf(page->backButton());
  // The start side is the left in English and the right in Arabic.
  EXPECT_TRUE(test_support::onStartSide(back, nav_->rect(), page->layoutDirection()));
  if (rtl()) {
    EXPECT_TRUE(test_support::showsText(page, "فترات العمل"));
    EXPECT_NE(page->tiles()[0]->labelText()->shownText(), "Total sales");
  }
  // The two tiles of a row share it: the first at the start side.
  const QRect sales = shot.rectOf(page->tiles()[0]), invoices = shot.rectOf(page->tiles()[1]);
  EXPECT_EQ(sales.top(), invoices.top());
  // In Arabic the total must lie to the right of the count, so the comparison is true; in English
  // it must be false. One line checks both directions.
  EXPECT_EQ(rtl(), sales.left() > invoices.left());
}

TEST_P(WorkPeriodsPictures, TheReadyCardAndTheClosingDialog) {
  WorkPeriodsPage* page = open();
  ASSERT_TRUE(takeScreenshot(nav_.get(), QStringLiteral("work_periods_ready_") + GetParam()).saved());
  EXPECT_TRUE(
      test_support::sameColour(takeScreenshot(nav_.get(), QStringLiteral("work_periods_ready_") + GetParam())
                                   .dominantColour(page->changeButton()),
                               ui::ColorStyle::primary));
  QSignalSpy finished(page, &WorkPeriodsPage::changeFinished);
  QTest::mouseClick(page->changeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 5000));
  sell(orderRecord({.id = "INV-W1-1", .finalTotal = 1250}));
  // Calls changePeriod() itself instead of clicking, so that the test holds the task and can run
  // it to its end after the pictures.
  auto ending = page->changePeriod();
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(takeScreenshot(confirm, QStringLiteral("work_periods_confirm_") + GetParam()).saved());
  // Once closed, the confirmation may be freed and the next dialog made at
  // its address: it is told apart by a guarded pointer, not the address.
  const QPointer<ui::DialogBox> confirmed(confirm);
  QTest::mouseClick(inDialog<sales::ActionButton>(confirm, "confirmEnd"), Qt::LeftButton);
  ui::DialogBox* closing = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (closing = test_support::visibleDialog()) && (!confirmed || closing != confirmed.data());
      },
      5000));
  settle();
  ASSERT_TRUE(takeScreenshot(closing, QStringLiteral("work_periods_closing_") + GetParam()).saved());
  // The task is still waiting for this dialog, so the dialog must be closed before the task is run
  // to its end.
  closing->reject();
  test_support::runTask(std::move(ending));
}

TEST_P(WorkPeriodsPictures, TheGateAndTheUnpaidBills) {
  auto gate = sales::ensureActiveWorkPeriod(nav_.get(), shopAccount());
  ui::DialogBox* ask = test_support::waitForDialog();
  ASSERT_TRUE(ask);
  settle();
  ASSERT_TRUE(takeScreenshot(ask, QStringLiteral("work_periods_gate_") + GetParam()).saved());
  // Saying yes opens the period that the sales below go into, and that changePeriod() later tries
  // to end.
  QTest::mouseClick(inDialog<sales::ActionButton>(ask, "startPeriod"), Qt::LeftButton);
  ASSERT_TRUE(test_support::runTask(std::move(gate)));

  sell(orderRecord({.id = "TAB-12", .paymentStatus = "Unpaid", .finalTotal = 96}, {{"tableName", "T12"}}));
  sell(orderRecord({.id = "INV-W1-7", .paymentStatus = "Unpaid", .finalTotal = 1430}));
  WorkPeriodsPage* page = open();
  auto ending = page->changePeriod();
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_TRUE(confirm);
  QTest::mouseClick(inDialog<sales::ActionButton>(confirm, "confirmEnd"), Qt::LeftButton);
  ui::DialogBox* blocked = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (blocked = test_support::visibleDialog()) && blocked != confirm; }, 5000));
  settle();
  const auto shot = takeScreenshot(blocked, QStringLiteral("work_periods_unpaid_") + GetParam());
  ASSERT_TRUE(shot.saved());
  // A label narrower than its size hint would have its text cut off. The long amount and the
  // Arabic texts are checked here by measure, as a picture alone fails no test.
  for (QWidget* row : blocked->findChildren<QWidget*>("blockedOrder"))
    for (auto* label : row->findChildren<QLabel*>())
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut";
  blocked->reject();
  test_support::runTask(std::move(ending));
}

// Runs each picture test once in English and once in Arabic. The value also ends the names of the
// pictures, as in work_periods_open_ar, so the two runs do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Languages, WorkPeriodsPictures, ::testing::Values("en", "ar"));

}  // namespace
