// The sales records screen driven as a person would: today's rows in pages
// of 100, the remote rows of the exchange, the e-invoice states of a row,
// the texts in Arabic and French, the work-period report's right, the CSV
// through the share sheet, loads that overtake each other, and pictures in
// both layouts, both modes and both directions.

#include <tests/support/file_mode.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/records.h>
#include <tests/support/right_to_left.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <app/cloud/invoice_exchange.h>
#include <app/platform/private_files.h>
#include <app/records/records_texts.h>
#include <app/records_pages/invoice_send.h>
#include <app/records_pages/records_page.h>
#include <app/records_pages/records_table.h>
#include <app/records_pages/summary_sheet.h>
#include <app/reports_pages/work_period_report_page.h>
#include <app/store/account.h>
#include <app/store/order.h>
#include <app/store/staff.h>
#include <app/ui/message_bar.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/users/user_rights.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using records::RecordsPage;
using records::RecordsTableModel;
using store::Record;
using store::RecordList;

// Gives microseconds since the epoch, the unit of the orders' timestamps, counted from local
// midnight. 60 gives 00:01 today, and a negative count reaches back into yesterday. The result may
// lie later than the present moment, so a test run just after midnight still gets rows of today.
std::int64_t todayAt(int secondsAfterMidnight) {
  return (QDate::currentDate().startOfDay().toMSecsSinceEpoch() + secondsAfterMidnight * 1000LL) * 1000;
}

// Each test starts with one account in the store, with SAR as its currency and VAT as its tax
// name. Orders are added before open(), because the page reads the store when it loads. An order
// added later shows only after _fetchOrders(), and a change of filter or page must be followed by
// listed() before the rows are checked.
class RecordsScreen : public test_support::ScreenTest {
 protected:
  // The base set-up runs first and its tear-down last, so the store and the navigator are there
  // for all that is done in between. The exchange is reset at both ends, since its received source
  // is static and would otherwise pass from one test to the next.
  void SetUp() override {
    ScreenTest::SetUp();
    cloud::InvoiceExchangeService::resetForTests();
    store::Account::add(test_support::accountRecord({}, {{"currencySymbol", "SAR"}, {"taxName", "VAT"}}));
  }
  void TearDown() override {
    cloud::InvoiceExchangeService::resetForTests();
    ui::Toast::dismiss();
    ScreenTest::TearDown();
  }

  // The fields in extra are passed on to the record builder along with the id and the time.
  // ASSERT_TRUE only leaves this helper: the test is marked as failed but runs on, without the
  // order.
  void addOrder(const QString& id, std::int64_t timestamp, const Record& extra = Record::object()) {
    Record order = test_support::orderRecord({.id = id, .timestamp = timestamp}, extra);
    ASSERT_TRUE(store::Order::add(order)) << id.toStdString();
  }

  // A null account stands for the first one in the store. Tests pass their own when the record has
  // changed or when a staff user is logged in. The page goes onto the navigator's stack, so tests
  // take it off with pop() and don't delete it.
  RecordsPage* open(bool creditNotes = false, int width = 1280, Record account = Record()) {
    if (account.is_null()) account = *store::Account::getAll().begin();
    nav->resize(width, 800);
    auto* page = new RecordsPage(account, creditNotes);
    (void)nav->push(page);
    // Both flags must be down: _isLoading covers the load as a whole, isReading() the list's own
    // reads. A timeout is only an EXPECT, so the page is returned even then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->_isLoading && !page->isReading(); }, 10000));
    test_support::settle();
    return page;
  }

  // The list's reads (a page, the count and total) run off the UI thread.
  static void listed(RecordsPage* page) {
    // Call it after each change of filter, search, scope or page. Without the wait the checks
    // could still see the rows of the list before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isReading(); }, 10000));
  }

  // Row and column count from 0, and the row is the one on the page shown, not in the whole list.
  // Columns used here include 0 for the running number, 3 for the bill and its device, 5 for the
  // phone, 11 for the round-off, 12 for the total and 14 for cash.
  static QString cell(RecordsPage* page, int row, int column) {
    return page->tableModel()->cellText(row, column);
  }
};

TEST_F(RecordsScreen, TodaysRowsComeInPagesOfAHundred) {
  // One order a second, from INV-000 at 00:01:00 to INV-249 at 00:05:09, so the newest has the
  // highest number. The padding to three digits matters to the search below: "INV-00" then matches
  // INV-000 to INV-009, ten rows.
  for (int i = 0; i < 250; ++i) addOrder(QString("INV-%1").arg(i, 3, 10, QChar('0')), todayAt(60 + i));
  // An hour before midnight, so it must stay out of the count of 250.
  addOrder("YESTERDAY", todayAt(-3600));
  RecordsPage* page = open();
  EXPECT_EQ(page->pagerText(), "Page 1/3 (250 items)");
  EXPECT_EQ(cell(page, 0, 3), "INV-249 · Windows") << "newest first";
  page->goToPage(2);
  listed(page);
  EXPECT_EQ(cell(page, 0, 0), "101") << "the running number goes on across pages";
  // Page 1 holds INV-249 down to INV-150, so page 2 starts at 249 - 100 = 149 and its last row,
  // index 99, is INV-050. The 50 rows left over make up page 3.
  EXPECT_EQ(cell(page, 0, 3), "INV-149 · Windows");
  page->goToPage(3);
  listed(page);
  EXPECT_EQ(page->tableModel()->rowCount(), 50);
  EXPECT_EQ(page->pagerText(), "Page 3/3 (250 items)");
  page->goToPage(2);
  listed(page);
  EXPECT_EQ(cell(page, 99, 3), "INV-050 · Windows") << "back a page: the same rows";
  // Writing the field alone lists nothing new; _applyFilters() starts the read. The page stands at
  // 2 here, so the check for page 1 proves that the filter moved it.
  page->_statusFilter = "Paid";
  page->_applyFilters();
  listed(page);
  EXPECT_EQ(page->_currentPage, 1) << "a filter change shows page 1";
  EXPECT_EQ(cell(page, 0, 0), "1");
  page->setSearchText("INV-00");
  listed(page);
  EXPECT_EQ(page->pagerText(), "Page 1/1 (10 items)");
  page->setSearchText("no such bill");
  listed(page);
  EXPECT_TRUE(page->findChild<QWidget*>("recordsEmptyPicture")->isVisible())
      << "nothing matches: the picture";
  EXPECT_FALSE(page->findChild<QWidget*>("recordsPager")->isVisible());
}

TEST_F(RecordsScreen, ADateChangeReadsTheDaysOfTheNewFilter) {
  addOrder("TODAY", todayAt(3600));
  // The two old orders stand one second apart on either side of midnight. With 3 March as the last
  // day, OLD at 23:59:59 is in and LATER at 00:00:00 is out: the end day counts in full.
  addOrder("OLD", QDateTime(QDate(2024, 3, 3), QTime(23, 59, 59)).toMSecsSinceEpoch() * 1000);
  addOrder("LATER", QDateTime(QDate(2024, 3, 4), QTime(0, 0, 0)).toMSecsSinceEpoch() * 1000);
  RecordsPage* page = open();
  EXPECT_EQ(page->_filteredCount, 1) << "only today's rows are listed";
  page->setDateFilter(QDate(2024, 3, 1), QDate(2024, 3, 3));
  listed(page);
  ASSERT_EQ(page->_filteredOrders.size(), 1u);
  EXPECT_EQ(store::text(page->_filteredOrders[0], "id"), "OLD");
  page->_resetFilters();
  listed(page);
  // Three rows, not one: a reset lifts the date filter altogether and doesn't go back to the
  // today-only list the page opened with.
  EXPECT_EQ(page->_filteredOrders.size(), 3u) << "no date filter after a reset";
  EXPECT_EQ(page->_deviceScope, records::scope::kThis);
}

TEST_F(RecordsScreen, RemoteRowsAreReadOnlyAndNamedByTheirDevice) {
  addOrder("LOCAL", todayAt(60));
  const std::int64_t now = todayAt(120);
  // Four rows come in, but only one may be added to the list. AND-1 arrives twice and must show
  // once, and the rows of the Windows and Linux origins are left out. The time is captured by
  // value, as the source is called again on later loads.
  cloud::InvoiceExchangeService::setReceivedSourceForTesting([now] {
    auto inv = [now](const char* id, Record extra = Record::object()) {
      Record r = {{"id", id},
                  {"timestamp", now},
                  {"paymentStatus", "Paid"},
                  {"paymentMethod", "Transfer"},
                  {"finalTotal", 40},
                  {"items", Record::array()}};
      for (auto& [k, v] : extra.items()) r[k] = v;
      return r;
    };
    return RecordList{Record{{"origin", "retail-android-1"}, {"invoice", inv("AND-1")}},
                      Record{{"origin", "retail-windows-01"}, {"invoice", inv("MINE")}},
                      Record{{"origin", "retail-linux-2"}, {"invoice", inv("LINUX")}},
                      Record{{"origin", "retail-android-1"}, {"invoice", inv("AND-1")}}};
  });
  RecordsPage* page = open();
  EXPECT_EQ(page->_filteredOrders.size(), 1u) << "this device first";
  page->setDeviceScope(records::scope::kAll);
  listed(page);
  // LOCAL and a single AND-1. The remote row is a minute newer, which puts it at row 0.
  ASSERT_EQ(page->_filteredOrders.size(), 2u);
  EXPECT_EQ(cell(page, 0, 3), "AND-1 · Android");
  EXPECT_EQ(cell(page, 0, 6), "Unknown");
  EXPECT_EQ(page->tableModel()->data(page->tableModel()->index(0, 6), Qt::ForegroundRole).value<QColor>(),
            ui::Palette::toastError);
  // The first argument tells whether credit notes are listed. The second points to the ids now
  // being sent, and may be null when no send is under way.
  records::ActionsDelegate delegate(false, nullptr);
  const auto buttons = delegate.buttons(page->_filteredOrders[0]);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].glyph, records::Glyph::lock);
  EXPECT_FALSE(buttons[0].action) << "the lock is no button";
  page->_methodFilter = "UPI";
  page->_applyFilters();
  listed(page);
  EXPECT_EQ(page->_filteredOrders.size(), 1u) << "a transfer is found under UPI";
  EXPECT_FALSE(page->findChild<ui::Text*>("recordsRemoteUnavailable")->isVisible());
  takeScreenshot(page, "records_remote_rows_en");

  // A round-off that is no number makes the remote rows unreadable. The load must then drop the
  // remote part, raise _remoteUnavailable and still list the local rows.
  cloud::InvoiceExchangeService::setReceivedSourceForTesting([now] {
    return RecordList{Record{{"origin", "retail-android-1"},
                             {"invoice",
                              {{"id", "A"},
                               {"timestamp", now},
                               {"paymentStatus", "Paid"},
                               {"roundOff", "abc"},
                               {"items", Record::array()}}}}};
  });
  // The UPI filter from above would hide LOCAL and spoil the count below, so it's lifted first.
  // _fetchOrders() is used because it asks the exchange again.
  page->_methodFilter = "All";
  test_support::runTask(page->_fetchOrders());
  EXPECT_TRUE(page->_remoteUnavailable);
  ASSERT_EQ(page->_filteredCount, 1) << "the local rows still load";
  EXPECT_EQ(store::text(page->_filteredOrders[0], "id"), "LOCAL");
  auto* line = page->findChild<ui::Text*>("recordsRemoteUnavailable");
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->shownText(), "Remote cache unavailable — showing local records only.");
}

TEST_F(RecordsScreen, TheBillCellTellsTheEInvoiceState) {
  addOrder("REP", todayAt(60), {{"zatcaStatus", "reported"}});
  // Holds a failed status and a pending queue entry at once, to show which of the two the bill
  // cell goes by.
  addOrder("FAIL", todayAt(120), {{"zatcaStatus", "production_failed"}, {"zatcaQueueStatus", "pending"}});
  // Paid in cash, yet all three parts are 0. The whole total of 75 must then be taken as cash, or
  // the Cash column would show nothing for this sale.
  addOrder("CASH", todayAt(180),
           {{"paymentStatus", "Paid"},
            {"paymentMethod", "Cash"},
            {"finalTotal", 75},
            {"cashAmount", 0},
            {"upiAmount", 0},
            {"cardAmount", 0}});
  RecordsPage* page = open();
  ASSERT_EQ(page->_filteredOrders.size(), 3u);
  records::ActionsDelegate delegate(false, &page->_sendingIds);
  // Newest first, so the rows come in the reverse of the order they were added: CASH at 180 s,
  // FAIL at 120 s, REP at 60 s.
  const Record& cash = page->_filteredOrders[0];
  const Record& failed = page->_filteredOrders[1];
  const Record& reported = page->_filteredOrders[2];
  EXPECT_EQ(records::billState(reported).glyph, records::Glyph::verified);
  EXPECT_EQ(records::billState(reported).tip, "Reported to the ZATCA server");
  EXPECT_EQ(delegate.buttons(reported).size(), 2u) << "no send button once reported";
  EXPECT_EQ(records::billState(failed).tip, "ZATCA submission failed: Unknown error");
  EXPECT_EQ(records::billState(failed).glyph, records::Glyph::cloudCrossed) << "failed wins over pending";
  EXPECT_EQ(delegate.buttons(failed).size(), 3u);
  // The send button comes first and is the third one; the other two are there for a reported row
  // as well.
  EXPECT_EQ(delegate.buttons(failed)[0].action, records::RowAction::sendNow);
  EXPECT_EQ(cell(page, 0, 14), "SAR75.00") << "a paid cash sale without parts shows its total under Cash";
  EXPECT_EQ(records::paymentParts(cash).cash, 75);
  EXPECT_EQ(page->tableModel()->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(),
            "Tax Amount (VAT)");
}

TEST_F(RecordsScreen, ArabicAndFrenchTexts) {
  {
    test_support::InLanguage arabic("ar");
    EXPECT_EQ(records::recordsText("Final Total"), "الإجمالي النهائي");
    EXPECT_EQ(records::recordsText("By Cash:"), "نقدًا:");
    EXPECT_EQ(records::recordsText("By Card:"), ui::translate("By Card:"))
        << "payment words bypass the table";
    RecordsPage* page = open();
    EXPECT_EQ(page->tableModel()->headerData(12, Qt::Horizontal, Qt::DisplayRole).toString(),
              "الإجمالي النهائي");
    nav->pop();
  }
  {
    test_support::InLanguage french("fr");
    EXPECT_EQ(records::recordsText("S.No"), "N°");
  }
  EXPECT_EQ(records::recordsText("Summary Overview", "en"), "Summary Overview");
  // The lookup minds upper and lower case: in small letters the key finds no Arabic text and comes
  // back unchanged. A language without texts, such as "de" below, ends in the same way, with the
  // English key.
  EXPECT_EQ(records::recordsText("summary overview", "ar"), "summary overview") << "no row: the key itself";
  EXPECT_EQ(records::recordsText("Summary Overview", "de"), "Summary Overview");
}

using test_support::drawnX;

// In a right-to-left line, signs and spaces take their place from the text around them, so a phone
// number's groups can swap sides and a plus or minus can land behind its digits. The test
// therefore compares where characters are drawn, by drawnX, and not just their order in the
// string.
TEST_F(RecordsScreen, PhonesAndAmountsReadAsTypedInArabic) {
  addOrder("INV-LW0123456789ABCDEF0123456789ABCDEF-17", todayAt(3600),
           {{"customerPhone", "+966 50 123 4567"}, {"roundOff", -5}, {"finalTotal", 95}});
  test_support::InLanguage arabic("ar");
  // A Latin symbol, an Arabic one and none at all: the direction of the letters beside an amount
  // influences how its sign and digits are laid out, so each case is drawn on its own.
  for (const char* currency : {"SAR", "ر.س", ""}) {
    Record account = *store::Account::getAll().begin();
    account["currencySymbol"] = currency;
    ASSERT_TRUE(store::Account::update(account));
    RecordsPage* page = open(false, 1280, account);
    const RecordsTableModel* model = page->tableModel();
    const auto shown = [&](int column) {
      return model->data(model->index(0, column), Qt::DisplayRole).toString();
    };

    const QString phone = shown(5);
    // U+2066 and U+2069 are the invisible marks that open and close a left-to-right isolate. Apart
    // from them, the text shown must be exactly the phone number as typed.
    EXPECT_EQ(QString(phone).remove(QChar(0x2066)).remove(QChar(0x2069)), "+966 50 123 4567");
    EXPECT_LT(drawnX(phone, phone.indexOf('+')), drawnX(phone, phone.indexOf("966")))
        << currency << ": the plus stands left of the number";
    EXPECT_LT(drawnX(phone, phone.indexOf("966")), drawnX(phone, phone.indexOf("4567")))
        << currency << ": the groups in the order typed";

    const QString roundOff = shown(11);
    EXPECT_LT(drawnX(roundOff, roundOff.indexOf('-')), drawnX(roundOff, roundOff.indexOf('5')))
        << currency << ": the minus stands before the digits";
    // The symbol keeps the side it has beside a plain amount on any screen.
    if (QString(currency).size() > 0) {
      // The yardstick is the symbol joined to a plain 95.00 and drawn the same way. The total and
      // the negative round-off must both have the symbol on that side, whichever it is for this
      // currency.
      const QString plain = QString(currency) + "95.00";
      const bool symbolLeft = drawnX(plain, 0) < drawnX(plain, plain.indexOf('9'));
      const QString total = shown(12);
      EXPECT_EQ(drawnX(total, 0) < drawnX(total, total.indexOf('9')), symbolLeft) << currency;
      EXPECT_EQ(drawnX(roundOff, 0) < drawnX(roundOff, roundOff.indexOf('5')), symbolLeft) << currency;
    }
    // The bill number mixes letters, digits and hyphens, so its start must stay left of its final
    // "-17".
    const QString bill = shown(3);
    EXPECT_LT(drawnX(bill, bill.indexOf("INV")), drawnX(bill, bill.indexOf("-17"))) << currency;
    nav->pop();
  }
}

TEST_F(RecordsScreen, TheChosenDaysReadAsWrittenInArabic) {
  test_support::InLanguage arabic("ar");
  RecordsPage* page = open();
  page->setDateFilter(QDate(2026, 10, 20), QDate(2026, 12, 18));
  listed(page);
  const auto* line = page->findChild<ui::Text*>("recordsDateLine");
  ASSERT_NE(line, nullptr);
  const QString range = line->shownText();
  for (const char* day : {"20 Oct", "18 Dec"}) {
    // In "20 Oct" the day starts at offset 0 and the month at offset 3, hence the at + 3 below.
    const qsizetype at = range.indexOf(QString::fromLatin1(day));
    ASSERT_GE(at, 0) << range.toStdString();
    EXPECT_LT(drawnX(range, at), drawnX(range, at + 3)) << day << ": the day stands left of its month";
  }
  // Each date reads from left to right inside, but the range as a whole runs from right to left,
  // so the first day is drawn further right than the last.
  EXPECT_GT(drawnX(range, range.indexOf("20 Oct")), drawnX(range, range.indexOf("18 Dec")))
      << "the first day comes first, from the right";
  // Without an end day the line shows a single date with its year. In "20 Oct 2026" the month
  // starts at offset 3 and the year at offset 7.
  page->setDateFilter(QDate(2026, 10, 20), std::nullopt);
  listed(page);
  const QString one = line->shownText();
  const qsizetype at = one.indexOf("20 Oct 2026");
  ASSERT_GE(at, 0) << one.toStdString();
  EXPECT_LT(drawnX(one, at), drawnX(one, at + 3));
  EXPECT_LT(drawnX(one, at + 3), drawnX(one, at + 7)) << "the year stays right of the month";
}

TEST_F(RecordsScreen, PicturesOfARowWithAPhoneAndANegativeAmount) {
  addOrder("INV-LW0123456789ABCDEF0123456789ABCDEF-17", todayAt(3600),
           {{"customerPhone", "+966 50 123 4567"}, {"roundOff", -5}, {"finalTotal", 95}});
  struct Case {
    const char* language;
    const char* currency;
    const char* name;
  };
  for (const Case& c :
       {Case{"en", "SAR", "records_row_phone_amount_en"}, Case{"ar", "SAR", "records_row_phone_amount_ar"},
        Case{"ar", "ر.س", "records_row_phone_amount_ar_arabic_symbol"}}) {
    test_support::InLanguage in(c.language);
    // The page gets the changed record itself, and the store is brought to the same state, so both
    // hold this round's currency.
    Record account = *store::Account::getAll().begin();
    account["currencySymbol"] = c.currency;
    ASSERT_TRUE(store::Account::update(account));
    // Wide enough for all 18 columns.
    RecordsPage* page = open(false, 2300, account);
    EXPECT_TRUE(takeScreenshot(nav.get(), c.name).saved());
    // cellText() gives the plain text without direction marks, so it can be compared as typed even
    // in Arabic. The symbol comes before the minus in the string, as in SAR-5.00, wherever the two
    // are drawn.
    EXPECT_EQ(page->tableModel()->cellText(0, 5), "+966 50 123 4567");
    EXPECT_EQ(page->tableModel()->cellText(0, 11), QString(c.currency) + "-5.00");
    nav->pop();
  }
}

TEST_F(RecordsScreen, EveryHeaderInEveryLanguage) {
  // The headers that once stayed English, with their English texts.
  const std::pair<int, const char*> named[] = {{9, "Service Charge"}, {13, "Status"}};
  for (const char* language : {"en", "ar", "ur", "fr", "bn", "tr"}) {
    test_support::InLanguage in(language);
    RecordsPage* page = open();
    for (const auto& [column, english] : named) {
      const QString header =
          page->tableModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
      if (QString(language) == "en")
        EXPECT_EQ(header, english);
      else
        EXPECT_NE(header, english) << language << " column " << column;
    }
    nav->pop();
  }
}

TEST_F(RecordsScreen, AStaffUserWithoutTheReportRightIsRefused) {
  // Starts with reports_1 only. The report wants reports_6, which is granted further down while
  // the same page stays open, so the right has to be looked up at the moment the report is opened.
  Record staff =
      test_support::staffRecord({.name = "Omar", .rights = test_support::rightsMap({"reports_1"})});
  const std::optional<QString> id = store::Waiter::add(staff);
  ASSERT_TRUE(id);
  RecordsPage* page = open(false, 1280, users::loggedInStaff(*store::Waiter::get(*id)));
  EXPECT_EQ(page->currencySymbol(), "SAR") << "the company's currency under a staff login";
  // A refused task ends by itself, so it can be run to its end here. The page must still be on top
  // afterwards, with the message shown on it.
  test_support::runTask(page->_openWorkPeriodsReport());
  EXPECT_EQ(nav->top(), page);
  ui::MessageBarView* bar = ui::MessageBar::current(page);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->message(), "Access denied");
  ui::MessageBar::clear(page);

  ASSERT_TRUE(users::RetailUserRights::saveStaff(*id, test_support::rightsMap({"reports_6"})));
  // The task is kept and not run to its end yet: it is finished only after the report has been
  // popped. Until then the test waits for the report page to appear and for its loads to stop.
  auto opening = page->_openWorkPeriodsReport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() != page; }, 5000));
  auto* report = qobject_cast<reports::WorkPeriodsReportPage*>(nav->top());
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([report] { return !report->isLoading() && report->loadsRunning() == 0; }, 5000));
  nav->pop();
  test_support::runTask(std::move(opening));
}

TEST_F(RecordsScreen, CsvGoesToTheShareSheet) {
  // Takes the place of the share sheet and notes the paths handed to it. It also copies each file
  // into the test's data folder, because the original is deleted after sharing and its contents
  // couldn't be read any more.
  test_support::RecordingShareScope share;
  share->copyInto = data().root();
  RecordsPage* page = open();
  test_support::runTask(page->_shareExcel());
  EXPECT_TRUE(share->shared.isEmpty()) << "nothing listed: no file";
  ASSERT_NE(ui::Toast::current(), nullptr);
  EXPECT_EQ(ui::Toast::current()->shownText(), "No records to process");

  addOrder("INV-1", todayAt(60), {{"customerName", "Ali \"Bro\""}});
  // The order was added after the page had loaded, so it takes a new load before there is a row to
  // export.
  test_support::runTask(page->_fetchOrders());
  test_support::runTask(page->_shareExcel());
  ASSERT_EQ(share->shared.size(), 1);
  const QFileInfo handed(share->shared[0]);
  EXPECT_TRUE(handed.fileName().startsWith("Order_Records_"));
  EXPECT_EQ(handed.path(), platform::privateTempFolder()) << "never the system's shared temporary folder";
  EXPECT_FALSE(handed.exists()) << "the temporary file goes once it is shared";
  QFile file(data().root() + "/" + handed.fileName());
  EXPECT_EQ(test_support::modeOf(file.fileName()), 0600u) << "the copy is its owner's alone";
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("S.No,Date,Bill No.,Customer Name,Contact,Tax Series,Taxable Amt,VAT Amt,"));
  // A CSV field with quotes is wrapped in quotes and its own are doubled: Ali "Bro" becomes "Ali
  // ""Bro""".
  EXPECT_TRUE(text.contains("\"Ali \"\"Bro\"\"\""));
  EXPECT_FALSE(page->_isLoading);
}

TEST_F(RecordsScreen, AnOlderLoadNeverReplacesANewerOne) {
  addOrder("KEEP", todayAt(60));
  addOrder("GONE", todayAt(120));
  RecordsPage* page = open();
  ASSERT_EQ(page->_filteredCount, 2);
  bool once = false;
  // The first load has read both rows when it asks the exchange; meanwhile
  // GONE is cancelled and a second load runs to its end.
  cloud::InvoiceExchangeService::setReceivedSourceForTesting([&] {
    // The inner load calls this same source, so without the flag it would start yet another load
    // each time, without end.
    if (!once) {
      once = true;
      store::Order::patch("GONE", Record{{"isDeleted", true}});
      test_support::runTask(page->_fetchOrders());
    }
    return RecordList{};
  });
  // The outer load holds KEEP and GONE while the inner one lists KEEP alone. When the outer one
  // goes on, it must see that it has been overtaken, or the count would go back to 2.
  test_support::runTask(page->_fetchOrders());
  ASSERT_TRUE(once);
  ASSERT_EQ(page->_filteredCount, 1) << "the older load's rows were dropped";
  EXPECT_EQ(store::text(page->_filteredOrders[0], "id"), "KEEP");
}

TEST_F(RecordsScreen, AFilterSetBeforeTheFirstListIsTheOneListed) {
  addOrder("PAID", todayAt(60));
  addOrder("OWED", todayAt(120), {{"paymentStatus", "Unpaid"}});
  nav->resize(1280, 800);
  // Built by hand because open() returns only after the first list is done, and here the filter
  // must be set before that.
  auto* page = new RecordsPage(*store::Account::getAll().begin(), false);
  (void)nav->push(page);
  // The rows read while the page was built were read without it.
  page->_statusFilter = "Paid";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->_isLoading && !page->isReading(); }, 10000));
  ASSERT_EQ(page->_filteredCount, 1);
  ASSERT_EQ(page->_filteredOrders.size(), 1u);
  EXPECT_EQ(store::text(page->_filteredOrders[0], "id"), "PAID");
}

TEST_F(RecordsScreen, APageShownWithoutANavigatorListsItsRows) {
  addOrder("ALONE", todayAt(60));
  // Lives on the stack, with no navigator to own or size it, so the test sets the size and shows
  // it. It's gone when the test ends.
  RecordsPage page(*store::Account::getAll().begin(), false);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page._isLoading && !page.isReading(); }, 10000));
  ASSERT_NE(page.table(), nullptr);
  EXPECT_TRUE(page.table()->isVisible());
  EXPECT_TRUE(page.findChild<QWidget*>("recordsSearch")->isVisible());
  EXPECT_EQ(page.pagerText(), "Page 1/1 (1 items)");
  EXPECT_EQ(cell(&page, 0, 3), "ALONE · Windows");
}

TEST_F(RecordsScreen, CreditNotesModeListsOnlyTheNotes) {
  // A cancelled sale and the credit note made for it, each naming the other. The sales list must
  // show neither: A is marked as deleted and CN-A is a note.
  addOrder("A", todayAt(60), {{"isDeleted", true}, {"creditNoteId", "CN-A"}});
  addOrder("CN-A", todayAt(120), {{"documentType", "creditNote"}, {"originalInvoiceId", "A"}});
  RecordsPage* sales = open();
  EXPECT_TRUE(sales->_filteredOrders.empty());
  EXPECT_TRUE(sales->findChild<QWidget*>("recordsEmptyPicture")->isVisible());
  EXPECT_FALSE(sales->findChild<QWidget*>("recordsPager")->isVisible());
  RecordsPage* notes = open(true);
  ASSERT_EQ(notes->_filteredOrders.size(), 1u);
  // A note's bill cell has two lines, its own number and the bill it refers to, and no device
  // name.
  EXPECT_EQ(cell(notes, 0, 3), "CN-A\nRef: A");
  records::ActionsDelegate delegate(true, nullptr);
  EXPECT_EQ(delegate.buttons(notes->_filteredOrders[0]).size(), 2u) << "no cancel on a credit note";
  EXPECT_EQ(notes->devicePanel(), nullptr);
}

TEST_F(RecordsScreen, PicturesInBothLayoutsModesAndDirections) {
  // Six sales a minute apart, mixed so that one picture shows many states: every second row has a
  // customer, row 1 is reported, row 2 has failed and row 3 is unpaid.
  for (int i = 0; i < 6; ++i)
    addOrder(QString("INV-%1").arg(i), todayAt(60 * (i + 1)),
             {{"customerName", i % 2 ? "Fatima Al-Zahrani" : ""},
              {"paymentStatus", i == 3 ? "Unpaid" : "Paid"},
              {"zatcaStatus", i == 1 ? "reported" : (i == 2 ? "production_failed" : "")}});
  addOrder("CN-INV-9", todayAt(30), {{"documentType", "creditNote"}, {"originalInvoiceId", "INV-9"}});
  for (const char* language : {"en", "ar"}) {
    test_support::InLanguage in(language);
    for (const bool notes : {false, true})
      for (const int width : {649, 650}) {
        RecordsPage* page = open(notes, width);
        // 649 and 650 lie on either side of the switch to the wide layout, so a limit moved by one
        // pixel is noticed.
        EXPECT_EQ(page->isWide(), width >= 650) << page->width();
        const QString name =
            QString("records_%1_%2_%3").arg(notes ? "credit" : "sales").arg(width).arg(language);
        const auto shot = takeScreenshot(nav.get(), name);
        EXPECT_TRUE(shot.saved()) << name.toStdString();
        if (QString(language) == "ar") {
          EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
        }
        nav->pop();
      }
  }
}

}  // namespace

namespace {

// Adds to the clean-up the two static hooks of the summary sheet and the send. The tests' hooks
// capture their local variables by reference, so they must not stay set once a test is over.
class RecordsActions : public RecordsScreen {
 protected:
  void TearDown() override {
    records::setSummarySheetObserverForTesting({});
    records::setSendNowForTesting({});
    RecordsScreen::TearDown();
  }
};

TEST_F(RecordsActions, TheTotalBarOpensTheSummaryOnTheFilteredRows) {
  addOrder("A", todayAt(60), {{"finalTotal", 10}, {"paymentStatus", "Paid"}});
  addOrder("B", todayAt(120), {{"finalTotal", 30}, {"paymentStatus", "Unpaid"}});
  RecordsPage* page = open();
  page->_statusFilter = "Paid";
  page->_applyFilters();
  listed(page);
  records::SummarySheet* opened = nullptr;
  // Set before the click, since it's how the test gets hold of the sheet. The sheet may open only
  // after the click has returned, hence the wait below.
  records::setSummarySheetObserverForTesting([&](records::SummarySheet* sheet) { opened = sheet; });
  QWidget* bar = page->findChild<QWidget*>("recordsTotalBar");
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened != nullptr; }, 5000));
  ASSERT_TRUE(opened->input().figures) << "summed where the rows are stored, with the page's filters";
  EXPECT_EQ(opened->input().filters.status, "Paid");
  // Only A, which is paid, passes the filter: 10 and one bill. Had the filter not reached the
  // summary, it would be 10 + 30 = 40 and two bills.
  EXPECT_EQ(opened->facts().figures.finalTotal, 10);
  EXPECT_EQ(opened->input().currencySymbol, "SAR");
  EXPECT_EQ(opened->facts().figures.bills, 1);
  opened->close();
}

TEST_F(RecordsActions, TheRowsSendButtonSendsOnceAndReloads) {
  addOrder("S", todayAt(60), {{"zatcaStatus", "production_failed"}});
  RecordsPage* page = open();
  int calls = 0;
  // Stands in for the real send: it counts the call and gives back the same order as reported. The
  // id is taken by value so that the coroutine holds its own copy.
  records::setSendNowForTesting([&calls](QString id) -> QCoro::Task<Record> {
    ++calls;
    Record r = test_support::orderRecord({.id = id});
    r["zatcaStatus"] = "reported";
    co_return r;
  });
  auto* delegate = qobject_cast<records::ActionsDelegate*>(page->table()->itemDelegateForColumn(1));
  ASSERT_NE(delegate, nullptr);
  // Both signals go out with no turn of the event loop in between, like a fast double tap. The
  // first puts the row's id among those being sent, and that must hold back the second.
  Q_EMIT delegate->triggered(0, records::RowAction::sendNow);
  Q_EMIT delegate->triggered(0, records::RowAction::sendNow);
  // An empty _sendingIds isn't enough to tell that the send is done, as it's empty before the
  // start too; calls > 0 rules that out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->_sendingIds.isEmpty() && calls > 0; }, 5000));
  EXPECT_EQ(calls, 1) << "a second tap while the send runs starts none";
}

}  // namespace
