// The day book and the sundry balances screens as the accountant uses them:
// the rows and figures of a day, a failed book clearing itself, the PDFs
// handed to the share sheet, the sundry search and totals following every
// keystroke, the date menu and its pickers, the newest load winning, the
// ledger opened from a party and the reload when it closes, and the look in
// English and Arabic.

#include <app/accounting_pages/day_book_page.h>
#include <app/accounting_pages/sundry_pages.h>
#include <app/store/account.h>
#include <app/store/models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>
#include <tests/support/temp_data_root.h>
#include <tests/support/toast_wait.h>

#include <QCalendarWidget>
#include <QDateTime>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace ledger_books_pages_test {

using accounting::BookPage;
using accounting::BookPeriod;
using accounting::SundryFilter;
using store::Record;

// Drives the day book and the sundry debtors and creditors pages through a navigator, against
// records the tests put in the store. Each test writes its records first, opens a page, waits
// until isLoading is false and the event loop has settled, then reads rows, figures and toasts. A
// change made in the store later reaches a page only through a new load, so the tests ask for one,
// by a reset, a filter or a closing ledger, and wait again. Orders are stamped in microseconds,
// from ten o'clock today by default, which keeps them inside the day book's opening period.
std::int64_t tenMicros() { return QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000; }
// The same instant as tenMicros in milliseconds, the unit that the purchases and expenses here are
// stamped in. Mixing the two up would put a record a thousandfold away from today.
std::int64_t tenMillis() { return QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch(); }

// The extra keys are copied in last, so they win over the defaults: INV-2 passes its own timestamp
// and replaces the ten o'clock one, while a key not passed keeps the value from orderRecord or the
// total given here.
Record daySale(const char* id, double total, Record keys = Record::object()) {
  Record o = test_support::orderRecord({.id = QString::fromLatin1(id), .timestamp = tenMicros()});
  o["finalTotal"] = total;
  for (auto& [k, v] : keys.items()) o[k] = v;
  return o;
}

// The balance comes from the debit and credit fields alone, since the transactions array is empty:
// 300 and 0 is 300 due, 0 and 300 is an advance of 300, 500 and 500 is settled.
Record party(const char* id, const char* name, double debit, double credit, const char* phone = "") {
  return {{"id", id},       {"name", name},     {"phone", phone},
          {"debit", debit}, {"credit", credit}, {"transactions", Record::array()}};
}

class LedgerBooks : public test_support::ScreenTest {
 protected:
  // The compute hook is static on BookPage, so it belongs to no single page and would reach into
  // the next test if left set. It is cleared before the base class takes the screen down.
  void TearDown() override {
    BookPage::setComputeHookForTesting({});
    ScreenTest::TearDown();
  }
  // Waits up to eight seconds for the first computation, then lets the page settle. A timeout is
  // recorded as a failure but the page is still returned, so callers assert the row count before
  // they index into the rows.
  accounting::LegacyDayBookPage* openDayBook() {
    auto* page = new accounting::LegacyDayBookPage;
    nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    test_support::settle();
    return page;
  }
  template <class Page>
  Page* openSundry() {
    auto* page = new Page;
    nav->push(page);
    waitLoaded(page);
    return page;
  }
  // Whatever starts a load must have turned isLoading on before this is called; otherwise the wait
  // ends at once and the test reads the old list. It is needed after every setFilter and refresh,
  // but not after typing, which works on the rows already loaded.
  static void waitLoaded(accounting::SundryBalancesPage* page) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    test_support::settle();
  }
  // Replaces the whole search text in one go, so successive calls do not add up: "beta" after
  // "055" searches for "beta" only. The filter is kept as it was.
  static void type(accounting::SundryBalancesPage* page, const QString& text) {
    page->findChild<ui::CustomTextFromField*>("search")->setText(text);
    test_support::settle();
  }
};

// ------------------------------------------------------------ the day book

TEST_F(LedgerBooks, TheDayBookListsTheDaysDocumentsWithTheirTotals) {
  Record account = test_support::accountRecord();
  // The blanks around the symbol are there on purpose: the figures must come out as SAR350.00,
  // with the symbol trimmed and nothing between it and the number.
  account["currencySymbol"] = " SAR ";
  ASSERT_TRUE(store::Account::add(account));
  ASSERT_TRUE(
      store::Order::add(daySale("INV-1", 300, {{"customerName", " CASH "}, {"paymentMethod", "UPI"}})));
  // Five microseconds after INV-1 is enough to sort this sale behind it. Being unpaid, it shows
  // its status after the number, where the paid INV-1 shows the payment method, with UPI worded as
  // Bank Transfer.
  ASSERT_TRUE(store::Order::add(daySale(
      "INV-2", 50, {{"customerName", "Omar"}, {"paymentStatus", "Unpaid"}, {"timestamp", tenMicros() + 5}})));
  // Stamped in milliseconds while the sales are in microseconds, so the expected order holds only
  // if the book brings both to one unit before it sorts.
  ASSERT_TRUE(store::Purchase::add(Record{{"id", "PUR-1"},
                                          {"timestamp", tenMillis() - 1},
                                          {"finalTotal", 120},
                                          {"paymentStatus", "Paid"},
                                          {"paymentMethod", "Cash"},
                                          {"supplierName", "Noor"}}));
  auto* page = openDayBook();
  ASSERT_EQ(page->book().rows.size(), 3u);
  EXPECT_EQ(page->book().rows[0].particulars, "Purchase - Noor") << "09:59:59.999 before 10:00:00";
  // The customer name " CASH " stands for no named customer: trimmed, it is shown as the walk-in
  // wording and not as a name.
  EXPECT_EQ(page->book().rows[1].particulars, "Sale - Walk In Customer");
  EXPECT_EQ(page->book().rows[1].displayRef, QString::fromUtf8("INV-1 • Bank Transfer"));
  EXPECT_EQ(page->book().rows[2].displayRef, QString::fromUtf8("INV-2 • Unpaid"));
  // Sales count as debit and the purchase as credit: 300 + 50 = 350, then 120, and the balance is
  // 350 - 120 = 230 on the debit side.
  EXPECT_EQ(page->figures(), (QStringList{"SAR350.00", "SAR120.00", "SAR230.00"}));
  EXPECT_TRUE(page->balanceIsDebit());
  EXPECT_EQ(page->list()->model()->rowCount(), 3);
  takeScreenshot(nav.get(), "legacy_day_book_en");
  {
    // The language holds for this block only, and a second page is opened inside it so that its
    // rows are worded in Arabic from the start. The first page stays beneath it and is used again
    // afterwards.
    test_support::InLanguage arabic("ar");
    auto* shown = openDayBook();
    EXPECT_EQ(shown->book().rows[1].particulars, QString::fromUtf8("بيع - عميل مباشر"));
    EXPECT_EQ(shown->book().rows[0].type, QString::fromUtf8("شراء"));
    takeScreenshot(nav.get(), "legacy_day_book_ar");
  }
  // More credit than debit turns the balance card.
  ASSERT_TRUE(store::Expense::add(Record{{"id", "EXP-1"}, {"timestamp", tenMillis() + 9}, {"amount", 400}}));
  // The expense of 400 brings the credit to 520 against a debit of 350. The figure shows the bare
  // difference of 170, so the side has to be read from balanceIsDebit.
  page->resetToToday();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
  EXPECT_EQ(page->figures().last(), "SAR170.00");
  EXPECT_FALSE(page->balanceIsDebit());
}

TEST_F(LedgerBooks, AFailedDayBookClearsItsRowsAndSaysSo) {
  ASSERT_TRUE(store::Order::add(daySale("INV-1", 300)));
  auto* page = openDayBook();
  // The first load must have produced rows, or the empty page after the failure would prove
  // nothing. The customer added next has a string where the transactions array belongs, which
  // makes the next computation fail.
  ASSERT_FALSE(page->showsEmptyPicture());
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  // The capture has to exist before the reset, because the error line is logged while the book is
  // being computed.
  test_support::LogCapture log;
  page->resetToToday();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
  test_support::settle();
  EXPECT_TRUE(page->showsEmptyPicture());
  EXPECT_TRUE(page->book().rows.empty());
  // All three figures go back to zero, so no total of the earlier 300 sale stays beside an empty
  // list. This test adds no account, and the amounts carry the rupee sign.
  EXPECT_EQ(page->figures(), (QStringList{"\u20B90.00", "\u20B90.00", "\u20B90.00"}));
  EXPECT_EQ(log.startingWith("DayBook Error: ").size(), 1);
  EXPECT_TRUE(test_support::takeToast().startsWith("Day Book could not be computed: "));
}

TEST_F(LedgerBooks, TheDayBookSharesItsStatement) {
  ASSERT_TRUE(store::Order::add(daySale("INV-1", 300)));
  // Declared before the share scope and so destroyed after it: the folder outlasts the recorder
  // that is told to copy into it.
  QTemporaryDir into;
  test_support::RecordingShareScope share;
  share->copyInto = into.path();
  auto* page = openDayBook();
  page->setPeriod(BookPeriod::allTime());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
  page->findChild<QToolButton*>("sharePdf")->click();
  // The export flag must be up as soon as click returns. The wait below relies on that, since it
  // would otherwise pass before the export had begun.
  EXPECT_TRUE(page->isExporting());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isExporting(); }, 8000));
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_TRUE(QRegularExpression("^DayBook_Statement_\\d{13}\\.pdf$")
                  .match(QFileInfo(share->shared.back()).fileName())
                  .hasMatch())
      << share->shared.back().toStdString();
}

// ------------------------------------------------------------ sundry balances

TEST_F(LedgerBooks, TheDebtorsListFollowsTheSearchOnEveryKeystroke) {
  ASSERT_TRUE(store::Customer::add(party("C1", "beta", 300, 0, "0569999")));
  ASSERT_TRUE(store::Customer::add(party("C2", "Alpha", 0, 300, "0551234")));
  ASSERT_TRUE(store::Customer::add(party("C3", "Settled", 500, 500)));
  // A record with no name, phone, credit or transactions at all. It must still count as 20 due and
  // be listed under an empty name, which sorts before the others.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C4"}, {"debit", 20}}));
  auto* page = openSundry<accounting::SundryDebtorsPage>();
  // Three of four: C3 has equal debit and credit, so nothing is outstanding and it is left out.
  ASSERT_EQ(page->visibleRows().size(), 3u);
  EXPECT_EQ(page->visibleRows()[0].name, "") << "the nameless one first";
  EXPECT_EQ(page->visibleRows()[1].name, "Alpha");
  // Dues are 300 + 20 = 320 and advances 300, so the net is 20 Dr. The net figure sits between the
  // Unicode characters for a left-to-right isolate and its end, which keep the amount and its side
  // in order inside right-to-left text.
  EXPECT_EQ(page->shownTotals(), (QStringList{"\u20B9320.00 Dr.", "\u20B9300.00 Cr.",
                                              "\u2066"
                                              "\u20B920.00 Dr."
                                              "\u2069"}));
  takeScreenshot(nav.get(), "sundry_debtors_en");
  // Only Alpha's number, 0551234, contains these digits; beta's begins 056. The totals follow the
  // rows shown and not the whole list, so the dues drop to 0 and the net turns to 300 Cr.
  type(page, "055");
  EXPECT_EQ(page->visibleRows().size(), 1u) << "phone digits narrow the list";
  EXPECT_EQ(page->shownTotals(), (QStringList{"\u20B90.00 Dr.", "\u20B9300.00 Cr.",
                                              "\u2066"
                                              "\u20B9300.00 Cr."
                                              "\u2069"}));
  type(page, "beta");
  EXPECT_EQ(page->shownTotals().last(), "\u2066\u20B9300.00 Dr.\u2069");
  type(page, "zzz");
  EXPECT_TRUE(page->showsEmptyList());
  EXPECT_EQ(page->findChild<ui::Text*>("emptyText")->shownText(), "No Pending Dues or Advances!");
  EXPECT_EQ(page->shownTotals(), (QStringList{"\u20B90.00 Dr.", "\u20B90.00 Cr.",
                                              "\u2066"
                                              "\u20B90.00 Dr."
                                              "\u2069"}));
  // With no row shown the button must answer with a message and make no PDF, even though the
  // unfiltered list has parties in it.
  page->findChild<QToolButton*>("sharePdf")->click();
  EXPECT_EQ(test_support::takeToast(), "No data to generate PDF.");
  type(page, "a");  // Alpha and beta: dues 300, advances 300
  EXPECT_EQ(page->shownTotals().last(), "\u2066\u20B90.00 Dr.\u2069");
  // Dues and advances that cancel out are not the same as an empty list: the net is zero with two
  // rows shown, and it is drawn in the sundryOpen colour.
  EXPECT_EQ(page->findChild<ui::Text*>("netOutstanding")->palette().color(QPalette::WindowText),
            ui::Palette::sundryOpen);
  // The refresh empties the search and clears the filter.
  page->setFilter({.day = QDate::currentDate(), .range = std::nullopt});
  waitLoaded(page);
  EXPECT_TRUE(page->filterMarkOn());
  page->findChild<QToolButton*>("refresh")->click();
  waitLoaded(page);
  EXPECT_EQ(page->searchText(), "");
  EXPECT_FALSE(page->filterMarkOn());
  EXPECT_EQ(page->visibleRows().size(), 3u);
  {
    test_support::InLanguage arabic("ar");
    openSundry<accounting::SundryDebtorsPage>();
    takeScreenshot(nav.get(), "sundry_debtors_ar");
  }
}

TEST_F(LedgerBooks, TheReportSharesTheRowsShownUnderItsFixedNameOrSaysWhyNot) {
  ASSERT_TRUE(store::Customer::add(party("C1", "alpha", 100, 0)));
  ASSERT_TRUE(store::Supplier::add(party("S1", "Noor", 0, 100)));
  QTemporaryDir into;
  test_support::RecordingShareScope share;
  share->copyInto = into.path();
  auto* debtors = openSundry<accounting::SundryDebtorsPage>();
  auto sharing = debtors->shareReport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return share->shared.size() == 1; }, 8000));
  EXPECT_EQ(QFileInfo(share->shared.back()).fileName(), "Customer_Balances_Report.pdf");
  auto* creditors = openSundry<accounting::SundryCreditorsPage>();
  creditors->findChild<QToolButton*>("sharePdf")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return share->shared.size() == 2; }, 8000));
  EXPECT_EQ(QFileInfo(share->shared.back()).fileName(), "Supplier_Balances_Report.pdf");
  // The wait above ends as soon as the share is recorded, which can be before the page has
  // finished its own part. Settling gives it that time before the same button is pressed again.
  test_support::settle();
  share->failWith = "disk full";
  creditors->findChild<QToolButton*>("sharePdf")->click();
  // The PDF is made before the share is tried, so the failure arrives late and the toast is given
  // the long wait. The reason from the share is passed on in the message.
  EXPECT_EQ(test_support::takeToast(8000), "Failed to generate PDF: disk full");
}

TEST_F(LedgerBooks, TheFilterKeepsThePartiesActiveInThePeriod) {
  const QDate march5(2025, 3, 5);
  ASSERT_TRUE(store::Customer::add(party("C1", "alpha", 100, 0)));
  ASSERT_TRUE(store::Customer::add(party("C2", "beta", 100, 0)));
  // Two edges in one order: the name matches "alpha" only when blanks and case are ignored, and
  // the last second of 5 March must still count as that day. Customer beta has no document and
  // drops out.
  ASSERT_TRUE(store::Order::add(
      daySale("O1", 100,
              {{"customerName", " ALPHA "},
               {"timestamp", QDateTime(march5, QTime(23, 59, 59)).toMSecsSinceEpoch() * 1000}})));
  auto* page = openSundry<accounting::SundryDebtorsPage>();
  ASSERT_EQ(page->visibleRows().size(), 2u);
  page->setFilter({.day = march5, .range = std::nullopt});
  waitLoaded(page);
  ASSERT_EQ(page->visibleRows().size(), 1u);
  EXPECT_EQ(page->visibleRows()[0].name, "alpha");
  EXPECT_EQ(page->bannerText(), "Filtered: \u206605 Mar 2025\u2069");
  EXPECT_TRUE(page->filterMarkOn());
  // The range runs over the new year, and its label leaves the years out. The only order is from
  // March, so nobody is active in the period and the list is empty.
  page->setFilter({.day = std::nullopt, .range = std::pair{QDate(2024, 12, 28), QDate(2025, 1, 3)}});
  waitLoaded(page);
  EXPECT_EQ(page->bannerText(), "Filtered: \u206628 Dec - 03 Jan\u2069");
  EXPECT_TRUE(page->visibleRows().empty());
  // The banner's close keeps the search.
  type(page, "al");
  // Unlike the refresh button, which empties the search as well, this removes the filter alone.
  // Then "al" still narrows the two customers to alpha.
  page->findChild<QToolButton*>("clearBanner")->click();
  waitLoaded(page);
  EXPECT_FALSE(page->filterMarkOn());
  EXPECT_EQ(page->searchText(), "al");
  EXPECT_EQ(page->visibleRows().size(), 1u);
}

TEST_F(LedgerBooks, TheDateMenuOffersDaysFrom2020ToToday) {
  ASSERT_TRUE(store::Customer::add(party("C1", "alpha", 100, 0)));
  auto* page = openSundry<accounting::SundryDebtorsPage>();
  auto menu = page->openDateFilterMenu();
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText()->shownText(), "Filter by Date");
  EXPECT_EQ(sheet->findChild<QPushButton*>("clearDateFilter"), nullptr) << "no filter yet";
  sheet->findChild<QPushButton*>("dateRange")->click();
  ui::DialogBox* picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The menu itself is a visible dialog, so the wait goes on until the dialog found is a
        // different one and holds a calendar. That also ensures the loop below has at least one
        // calendar to check.
        picker = test_support::visibleDialog();
        return picker && picker != sheet && picker->findChild<QCalendarWidget*>();
      },
      3000));
  for (auto* calendar : picker->findChildren<QCalendarWidget*>()) {
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate::currentDate());
  }
  picker->reject();
  test_support::settle();
  EXPECT_FALSE(page->filterMarkOn()) << "a dismissed picker changes nothing";
}

TEST_F(LedgerBooks, TheNewestLoadWins) {
  ASSERT_TRUE(store::Customer::add(party("C1", "alpha", 100, 0)));
  auto* page = openSundry<accounting::SundryCreditorsPage>();
  EXPECT_TRUE(page->visibleRows().empty());
  ASSERT_TRUE(store::Supplier::add(party("S1", "Noor", 400, 900)));
  // Two reloads in a row: only the second one's list may show, and both see
  // the supplier; the first is dropped when it ends.
  page->reload();
  // Noor has no document on that day, so the filtered load gives an empty list while the plain
  // reload before it would give one row. The two results differ, which is how the test can tell
  // whose list is showing.
  page->setFilter({.day = QDate(2025, 3, 5), .range = std::nullopt});
  waitLoaded(page);
  EXPECT_TRUE(page->visibleRows().empty()) << "the filtered load, not the earlier one, shows";
  // An empty filter asks for everybody again, and Noor appears with 900 - 400 = 500 Cr. For
  // creditors the credit total comes first and the debit total second, the reverse of the debtors
  // page.
  page->setFilter({});
  waitLoaded(page);
  ASSERT_EQ(page->visibleRows().size(), 1u);
  EXPECT_EQ(page->shownTotals(), (QStringList{"\u20B9500.00 Cr.", "\u20B90.00 Dr.",
                                              "\u2066"
                                              "\u20B9500.00 Cr."
                                              "\u2069"}));
  takeScreenshot(nav.get(), "sundry_creditors_en");
  {
    test_support::InLanguage arabic("ar");
    openSundry<accounting::SundryCreditorsPage>();
    takeScreenshot(nav.get(), "sundry_creditors_ar");
  }
}

TEST_F(LedgerBooks, ViewLedgerOpensThePartysLedgerAndReloadsWhenItCloses) {
  ASSERT_TRUE(store::Customer::add(party("C1", "alpha", 100, 0)));
  ASSERT_TRUE(store::Customer::add(party("C2", "beta", 100, 0)));
  auto* page = openSundry<accounting::SundryDebtorsPage>();
  // Both names contain "a", so the search hides nobody now. It is there to be found unchanged
  // after the ledger closes. Row 0 is alpha by the order of names.
  type(page, "a");
  auto acting = page->showActionSheet(0);
  ui::DialogBox* sheet = test_support::waitForDialog();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText()->shownText(), "alpha");
  sheet->findChild<QPushButton*>("viewLedger")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top()->objectName() == "CustomerLedgerPage"; }, 3000));
  QWidget* ledger = nav->top();
  EXPECT_NE(ledger, page);
  // Settled meanwhile: the list drops the customer on return, search kept.
  Record settled = *store::Customer::get("C1");
  // Credit now equals the debit of 100, so alpha has no balance left and the next load must leave
  // it out. The page under the ledger still holds the old two rows at this point.
  settled["credit"] = 100;
  ASSERT_TRUE(store::Customer::update(settled));
  nav->pop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() == page; }, 3000));
  // The reload starts once the ledger's push has answered, a turn or more
  // after the pop: until it has ended the earlier list stands.
  EXPECT_TRUE(QTest::qWaitFor([&] { return page->visibleRows().size() == 1; }, 8000))
      << "the list was read again when the ledger closed";
  waitLoaded(page);
  EXPECT_EQ(page->searchText(), "a");
  ASSERT_EQ(page->visibleRows().size(), 1u);
  EXPECT_EQ(page->visibleRows()[0].name, "beta");
}

}  // namespace ledger_books_pages_test
