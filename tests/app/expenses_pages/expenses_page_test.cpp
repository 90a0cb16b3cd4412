// The expense register driven as a user drives it: the day it opens on and
// the periods it is set to, the sort, the add sheet's refusals and its one
// save (also for a double tap, and a failure that keeps the sheet), the PIN
// that guards a deletion, and the documents handed to the share sheet; with
// screenshots in English and Arabic.

#include <app/expenses/expense_record.h>
#include <app/expenses/expense_texts.h>
#include <app/expenses_pages/expenses_page.h>
#include <app/platform/tasks.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/failure_text.h>
#include <app/users/pin.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/recording_share.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/toast_wait.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using expenses::ExpensePeriod;
using expenses::ExpensesPage;
using store::Record;

// Gives a local clock time on the current date in milliseconds since the epoch. The page opens on
// today's records, so a fixed date would fall outside what it first shows.
std::int64_t todayAt(int h, int m = 0) {
  return QDateTime(QDate::currentDate(), QTime(h, m)).toMSecsSinceEpoch();
}

// The tests share one pattern: store records, open the page, act on its widgets, then read the
// page, the toast or the store. open() and settled() wait for loading to end, so that results
// aren't read from the state before a change.
class ExpenseScreens : public test_support::ScreenTest {
 protected:
  // Timestamp and amount are Records so that a test can pass a number, a text or nullptr. The
  // assertion inside ends this helper on failure, not the test that called it.
  void addExpense(const char* id, const Record& timestamp, const Record& amount,
                  const char* category = "Rent", const char* note = "") {
    Record e = {{"id", id},
                {"category", category},
                {"paymentMethod", "Cash"},
                {"note", note},
                {"enteredBy", "Admin"}};
    // A null means that the key is left out of the record, not that a null is stored under it.
    if (!amount.is_null()) e["amount"] = amount;
    if (!timestamp.is_null()) e["timestamp"] = timestamp;
    ASSERT_TRUE(store::Expense::add(e));
  }
  // Returns the page once its first load has ended, so callers may read shown() and totalText() at
  // once. EXPECT is used because a fatal assertion can't stand in a function that returns a value.
  ExpensesPage* open(const Record& user = Record{{"name", "Sara"}}) {
    auto* page = new ExpensesPage(user);
    (void)nav->push(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
    return page;
  }
  // Waits for the loads a change started.
  void settled(ExpensesPage* page) {
    // The short pause lets the event loop start a reload that the change has queued. Without it
    // isLoading() could still be false from before, and the wait would pass on the old rows.
    QTest::qWait(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 5000));
  }
  QString toastText() { return test_support::waitForToast(); }
  void clearToast() { ui::Toast::dismiss(); }
  // The task is started and not waited for, because the test must work the dialog while it is
  // open. Callers check the returned pointer for null before using it.
  ui::DialogBox* openSheet(ExpensesPage* page) {
    platform::fireAndForget(page->_showAddExpenseSheet(), QStringLiteral("sheet"));
    return test_support::waitForDialog();
  }
  // Renaming the table makes later statements on expenses fail while the database itself stays
  // open. Tests call this after the page has loaded and the dialog is up, so just the save or the
  // deletion fails.
  void loseTable() {
    store::Database::write(
        [](SQLite::Database& db) { db.exec("ALTER TABLE expenses RENAME TO expenses_gone"); });
  }
};

TEST_F(ExpenseScreens, ItOpensOnTodayAndAPeriodKeepsItsDaysWhole) {
  const QDate today = QDate::currentDate();
  addExpense("today", todayAt(9), 40.0);
  // One second before midnight is the late edge of yesterday: today's filter must leave it out,
  // and a range starting yesterday must take it in.
  addExpense("yesterday", QDateTime(today.addDays(-1), QTime(23, 59, 59)).toMSecsSinceEpoch(), 5.0);
  addExpense("none", nullptr, 3.0);
  // Neither field is a number here. The text timestamp keeps the record out of the dated periods,
  // while the text amount still counts as 12.50 in the full total.
  addExpense("text", "abc", "12.5");
  addExpense("noAmount", todayAt(8), nullptr);
  ExpensesPage* page = open();
  EXPECT_EQ(page->periodText(), QLocale::c().toString(today, "dd MMM yyyy"));
  // The two are "today" and "noAmount". The second is listed although it adds nothing to the
  // total, which stays at 40.00.
  ASSERT_EQ(page->shown().size(), 2u);
  EXPECT_EQ(page->shown()[0]["id"], "today") << "newest first";
  EXPECT_EQ(page->totalText(), "₹40.00");

  page->setPeriod(ExpensePeriod::range(today.addDays(-1), today));
  settled(page);
  // Yesterday's record joins the two of today; the one without a timestamp and the one with a text
  // stay out.
  EXPECT_EQ(page->shown().size(), 3u);
  page->setPeriod(ExpensePeriod::range(today.addDays(-3), today.addDays(-2)));
  settled(page);
  EXPECT_TRUE(page->shown().empty());
  EXPECT_EQ(page->totalText(), "₹0.00");
  // Only the picture, no text.
  auto* picture = page->findChild<QLabel*>("noExpenses");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_TRUE(picture->text().isEmpty());
  EXPECT_TRUE(takeScreenshot(nav.get(), "expenses_page_empty_en").saved());

  // Cleared: every record, one without a timestamp and one whose timestamp
  // is a text among them.
  page->setPeriod({});
  settled(page);
  EXPECT_EQ(page->periodText(), "All Time");
  EXPECT_EQ(page->shown().size(), 5u);
  // 40 + 5 + 3 + 12.5 gives 60.50, with the missing amount counted as zero.
  EXPECT_EQ(page->totalText(), "₹60.50");

  page->resetToToday();
  settled(page);
  EXPECT_EQ(page->shown().size(), 2u);
}

TEST_F(ExpenseScreens, TheSortButtonSaysItsOrderAndFlipsIt) {
  addExpense("early", todayAt(8), 1.0);
  addExpense("late", todayAt(18), 2.0);
  ExpensesPage* page = open();
  // The tooltip names the order now in force, not the one a click would bring.
  EXPECT_EQ(page->sortButton()->toolTip(), "Sort DESC (Newest First)");
  EXPECT_EQ(page->shown()[0]["id"], "late");
  page->sortButton()->click();
  settled(page);
  EXPECT_EQ(page->sortButton()->toolTip(), "Sort ASC (Oldest First)");
  EXPECT_EQ(page->shown()[0]["id"], "early");
  page->sortButton()->click();
  settled(page);
  EXPECT_EQ(page->shown()[0]["id"], "late");
}

TEST_F(ExpenseScreens, TheCurrencyIsTheFirstAccountsBlankMeaningNone) {
  struct Case {
    Record account;
    const char* total;
  };
  // A symbol is trimmed of its spaces, an empty one means that no symbol is shown, and a missing
  // key falls back to ₹.
  const Case cases[] = {{Record{{"id", "a"}, {"currencySymbol", " SAR "}}, "SAR0.00"},
                        {Record{{"id", "a"}, {"currencySymbol", ""}}, "0.00"},
                        {Record{{"id", "a"}, {"name", "Shop"}}, "₹0.00"}};
  for (const Case& c : cases) {
    // The cases share the id "a", so the account of the previous case must go before the next is
    // added.
    store::Account::remove("a");
    ASSERT_TRUE(store::Account::add(Record(c.account)));
    ExpensesPage* page = open();
    // Polled rather than read once, because open() waits for isLoading() alone and the symbol may
    // not be in the total by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->totalText() == c.total; }, 3000)) << c.total;
    nav->pop();
  }
}

TEST_F(ExpenseScreens, RefusedAmountsKeepTheSheetAndADoubleTapStoresOne) {
  ExpensesPage* page = open();
  ui::DialogBox* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  auto* amount = sheet->findChild<ui::CustomTextFromField*>("amount");
  auto* save = sheet->findChild<QPushButton*>("saveExpense");
  ASSERT_TRUE(amount && save);
  // Besides zero, a negative and plain text, the list holds NaN and Infinity, which number parsers
  // often accept, and the empty field.
  for (const char* bad : {"0", "-5", "abc", "NaN", "Infinity", ""}) {
    // The refusals share one text, so the last toast must go first or it could pass for the answer
    // to this click.
    clearToast();
    amount->setText(bad);
    save->click();
    EXPECT_EQ(toastText(), "* Please enter a valid amount") << bad;
    EXPECT_EQ(amount->text(), bad);
    EXPECT_TRUE(sheet->isVisible());
  }
  EXPECT_TRUE(store::Expense::getAll().empty());
  amount->setText(" 12.5 ");
  sheet->findChild<ui::CustomTextFromField*>("note")->setText("  tea  ");
  clearToast();
  // The clicks follow each other with no wait between them, so the second comes before the test
  // has seen the sheet close. Still one record may be stored.
  save->click();
  save->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test_support::visibleDialog() == nullptr; }, 5000));
  // The store was empty, so the number is 001. The year suffix comes from the application's own
  // function, which keeps the test valid in any year.
  const QString id =
      QStringLiteral("EXP-001-") + expenses::_getFinancialYearSuffix(QDateTime::currentDateTime());
  EXPECT_EQ(toastText(), "Expense " + id + " saved successfully");
  const store::RecordList all = store::Expense::getAll();
  ASSERT_EQ(all.size(), 1u);
  // The amount is stored as a number without its spaces, the note is trimmed, and enteredBy is the
  // name of the user the page was opened with. Category and payment method are what the untouched
  // sheet offers.
  EXPECT_EQ(all[0]["amount"], 12.5);
  EXPECT_EQ(all[0]["note"], "tea");
  EXPECT_EQ(all[0]["enteredBy"], "Sara");
  EXPECT_EQ(all[0]["category"], "Rent");
  EXPECT_EQ(all[0]["paymentMethod"], "Cash");
  // The page picks up the new record by itself; the test asks for no reload.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 5000));
}

TEST_F(ExpenseScreens, AFailedSaveSaysSoAndKeepsTheSheet) {
  ExpensesPage* page = open();
  ui::DialogBox* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  loseTable();
  sheet->findChild<ui::CustomTextFromField*>("amount")->setText("250");
  clearToast();
  sheet->findChild<QPushButton*>("saveExpense")->click();
  EXPECT_EQ(toastText(), "Expense could not be saved. Please try again.");
  EXPECT_TRUE(sheet->isVisible());
  // The button must be usable again after the failure, or the user could not try once more from
  // the sheet that stayed open.
  EXPECT_TRUE(sheet->findChild<QPushButton*>("saveExpense")->isEnabled());
  sheet->reject();
}

TEST_F(ExpenseScreens, TheSavedToastIsInTheInterfaceLanguage) {
  test_support::InLanguage language("tr");
  // Three of the year before: the saved one is the fourth.
  const QString suffix = expenses::_getFinancialYearSuffix(QDateTime::currentDateTime());
  for (const char* n : {"001", "002", "003"})
    addExpense(QString("EXP-%1-%2").arg(n, suffix).toUtf8().constData(), todayAt(1), 1.0);
  ExpensesPage* page = open();
  ui::DialogBox* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<ui::CustomTextFromField*>("amount")->setText("250");
  clearToast();
  sheet->findChild<QPushButton*>("saveExpense")->click();
  // The Turkish sentence starts with the id where the English one has it after a word, so the id
  // has to be placed by the translation.
  EXPECT_EQ(toastText(), "EXP-004-" + suffix + " gideri başarıyla kaydedildi");
  // The dump reads 250.0 and not 250, which shows that the typed whole number was stored as a
  // floating-point value.
  EXPECT_EQ(store::Expense::get("EXP-004-" + suffix)->at("amount").dump(), "250.0");
}

TEST_F(ExpenseScreens, OnlyTheUsersPinDeletesAndADigestMatchesItsDigits) {
  addExpense("EXP-001-2024-25", todayAt(9), 10.0);
  // The user record holds what makeStoredPin() returns, not the digits, so accepting 4821 below
  // means comparing against that stored form.
  const Record user = {{"name", "Sara"}, {"pin", users::makeStoredPin("4821").toStdString()}};
  ExpensesPage* page = open(user);
  // The task is kept so that the test can run it to its end after the right PIN; the dialog is
  // already up while it is pending.
  auto deleting = page->_confirmAndDeleteExpense(page->shown()[0]);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->contentText()->sourceText().startsWith("Deleting "));
  auto* pin = dialog->findChild<ui::CustomTextFromField*>("pin");
  // The stored digest typed as it is: it must not pass for the PIN.
  const QString digest = store::text(user, "pin");
  for (const QString& wrong : {QStringLiteral("9072"), QString(), digest}) {
    clearToast();
    pin->setText(wrong);
    dialog->findChild<QPushButton*>("delete")->click();
    EXPECT_EQ(toastText(), "* Invalid PIN code");
    EXPECT_TRUE(dialog->isVisible());
  }
  EXPECT_TRUE(store::Expense::get("EXP-001-2024-25"));
  // Spaces around the right digits are ignored.
  pin->setText(" 4821 ");
  clearToast();
  dialog->findChild<QPushButton*>("delete")->click();
  // The deletion must have finished before the store is read, otherwise the record could still be
  // there.
  test_support::runTask(std::move(deleting));
  EXPECT_FALSE(store::Expense::get("EXP-001-2024-25"));
  EXPECT_EQ(toastText(), "Expense deleted successfully");
}

TEST_F(ExpenseScreens, ARecordWithoutAPinRefusesAndAFailedDeleteSaysWhy) {
  addExpense("EXP-001-2024-25", todayAt(9), 10.0);
  // This user has no PIN at all, so there is nothing that typed digits could match, and the
  // deletion is refused.
  ExpensesPage* page = open(Record{{"name", "Sara"}});
  auto refused = page->_confirmAndDeleteExpense(page->shown()[0]);
  ui::DialogBox* dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<ui::CustomTextFromField*>("pin")->setText("1234");
  dialog->findChild<QPushButton*>("delete")->click();
  EXPECT_EQ(toastText(), "* Invalid PIN code");
  dialog->findChild<QPushButton*>("cancel")->click();
  test_support::runTask(std::move(refused));
  EXPECT_TRUE(store::Expense::get("EXP-001-2024-25"));

  nav->pop();
  // The PIN may also come from the adminPin key, here as plain digits. It is accepted: the failure
  // below comes from the deletion and not from the PIN check.
  page = open(Record{{"adminPin", "1234"}});
  auto failing = page->_confirmAndDeleteExpense(page->shown()[0]);
  dialog = test_support::waitForDialog();
  ASSERT_NE(dialog, nullptr);
  loseTable();
  dialog->findChild<ui::CustomTextFromField*>("pin")->setText("1234");
  clearToast();
  dialog->findChild<QPushButton*>("delete")->click();
  test_support::runTask(std::move(failing));
  const QString shown = toastText();
  EXPECT_TRUE(shown.startsWith("Failed to delete: ")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("no such table")) << "the technical text stays in the log";
}

TEST_F(ExpenseScreens, TheVoucherAndTheReportAreHandedToTheShareSheet) {
  test_support::RecordingShareScope share;
  QTemporaryDir into;
  share->copyInto = into.path();
  addExpense("EXP-003-2024-25", todayAt(9), 10.0, "Water");
  ExpensesPage* page = open();
  test_support::runTask(page->_shareExpenseVoucherPdf(page->shown()[0]));
  ASSERT_EQ(share->shared.size(), 1);
  EXPECT_EQ(QFileInfo(share->shared[0]).fileName(), "Voucher_EXP-003-2024-25.pdf");
  // The busy mark has to be cleared when a document is done, and again after the failed one at the
  // end.
  EXPECT_FALSE(page->isDocumentBusy());
  test_support::runTask(page->_shareExpensesReportPdf());
  ASSERT_EQ(share->shared.size(), 2);
  EXPECT_TRUE(QFileInfo(share->shared[1]).fileName().startsWith("Expense_Report_"));

  // From here the share fails with this reason, and the toast must carry it after its own words.
  share->failWith = "the disk is full";
  clearToast();
  test_support::runTask(page->_shareExpensesReportPdf());
  EXPECT_EQ(toastText(), "Failed to generate PDF: the disk is full");
  EXPECT_FALSE(page->isDocumentBusy());
}

TEST_F(ExpenseScreens, TheHubsRouteOpensTheRegister) {
  QWidget* page = ui::Routes::make(ui::routes::kExpenses, Record{{"name", "Sara"}});
  // The route's result is a plain widget pointer, so the cast proves which page was made. It isn't
  // pushed, and the test deletes it itself.
  ASSERT_NE(qobject_cast<ExpensesPage*>(page), nullptr);
  delete page;
}

class ExpenseScreensInLanguage : public ExpenseScreens, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExpenseScreensInLanguage, ThePageTheSheetAndThePinDialogShowTheirTexts) {
  test_support::InLanguage language(GetParam());
  const QString code = QString::fromLatin1(GetParam());
  ASSERT_TRUE(store::Account::add(Record{{"id", "a"}, {"name", "Corner Shop"}, {"currencySymbol", "SAR"}}));
  addExpense("EXP-001-2024-25", todayAt(9, 15), 1250.5, "Water", "Tanker for the kitchen");
  addExpense("EXP-002-2024-25", todayAt(11, 40), "80", "Fuel & Transport");
  addExpense("EXP-003-2024-25", todayAt(13, 5), 12.0, "Something else");
  ExpensesPage* page = open(Record{{"name", "Sara"}, {"pin", "1234"}});
  // The symbol is waited for separately, since the total and the screenshot below need it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->currencySymbol() == "SAR"; }, 3000));
  EXPECT_EQ(page->shown().size(), 3u);
  // 1250.5 + 80 + 12 gives 1342.50; the 80 was stored as a text and still counts.
  EXPECT_EQ(page->totalText(), "SAR1342.50");
  EXPECT_EQ(page->title()->sourceText(), expenses::_t("Expenses"));
  EXPECT_EQ(page->list()->model()->rowCount(), 3);
  EXPECT_TRUE(takeScreenshot(nav.get(), "expenses_page_" + code).saved());

  ui::DialogBox* sheet = openSheet(page);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText()->sourceText(), expenses::_t("Record Expense"));
  EXPECT_TRUE(takeScreenshot(sheet, "expenses_add_sheet_" + code).saved());
  sheet->reject();
  // The old dialog must be gone before the next one opens, or waitForDialog() could return the
  // sheet in place of the PIN dialog.
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));

  platform::fireAndForget(page->_confirmAndDeleteExpense(page->shown()[0]), QStringLiteral("delete"));
  ui::DialogBox* pin = test_support::waitForDialog();
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->titleText()->sourceText(), expenses::_t("Enter PIN to Delete"));
  EXPECT_TRUE(takeScreenshot(pin, "expenses_pin_dialog_" + code).saved());
  pin->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return test_support::visibleDialog() == nullptr; }, 3000));

  // The period is cleared first so that the menu opens with no day or range set, the state in
  // which it has no button for clearing.
  page->setPeriod({});
  settled(page);
  EXPECT_EQ(page->periodText(), expenses::_t("All Time"));
  platform::fireAndForget(page->_showCalendarMenu(), QStringLiteral("menu"));
  ui::DialogBox* menu = test_support::waitForDialog();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->findChild<QPushButton*>("clearFilter"), nullptr) << "only while a day or range is set";
  EXPECT_TRUE(takeScreenshot(menu, "expenses_filter_menu_" + code).saved());
  menu->reject();
}

INSTANTIATE_TEST_SUITE_P(Languages, ExpenseScreensInLanguage, ::testing::Values("en", "ar"));

}  // namespace
