// The accountant tools screen driven as the accountant drives it: the
// refusal without the right, the month form, the typed phrases, a
// conversion's own error, the empty view, the cells and the safe copy, the
// computed columns, the summary lines and the bank statement import from
// the clipboard, with screenshots of three views in English and Arabic.

#include <app/finance/finance_advanced.h>
#include <app/finance/finance_engine.h>
#include <app/finance_pages/finance_advanced_page.h>
#include <app/store/database.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace advanced_page_test {

using finance::FinanceAdvanced;
using finance::FinanceAdvancedPage;
using finance::FinanceEngine;
using finance::ViewRow;

// Drives the accountant tools page through its own widgets: buttons and fields are found by object
// name, clicked or filled, and the page's rows, summaries, labels and clipboard text are compared
// with exact strings. Ledger data is written straight through the engine or the database before
// the page opens, so that its first load finds it. The fixture helpers carry the flow: open pushes
// a page on the navigator, show picks a month and a view, and submit fills the form behind an
// action. The page loads asynchronously, so reading it too early would see the previous view; the
// helpers wait until it is no longer busy. Money is passed as whole hundredths, so 500 appears as
// 5.00.
std::int64_t voucherOn(const char* day, std::vector<finance::VoucherLine> lines, const char* memo = "entry") {
  return FinanceEngine::postNow(QStringLiteral("primary"), QString::fromLatin1(day),
                                QStringLiteral("Journal"), lines, QString::fromUtf8(memo));
}

class ToolsScreen : public test_support::ScreenTest {
 protected:
  // With allowed false there is no wait for a load, only for the event loop to settle. Tests that
  // open a page twice pop it from the navigator themselves before the next one.
  FinanceAdvancedPage* open(bool allowed = true) {
    auto* page = new FinanceAdvancedPage(QStringLiteral("primary"), allowed);
    (void)nav->push(page);
    if (allowed) waitLoaded(page);
    test_support::settle();
    return page;
  }
  static void waitLoaded(FinanceAdvancedPage* page) {
    // Settling comes before the poll because a page whose load has not started yet is not busy
    // either, and would pass for loaded. A timeout after 8 seconds marks the test failed but does
    // not stop it.
    test_support::settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 8000));
  }
  // Without a month the page keeps the one it has. A failed assertion in here only leaves this
  // helper; the calling test runs on.
  static void show(FinanceAdvancedPage* page, const char* view, const char* month = nullptr) {
    if (month) {
      // What the month form does once it has checked the text.
      page->findChild<QPushButton*>(QStringLiteral("month"))->click();
      ui::DialogBox* box = test_support::waitForDialog();
      ASSERT_NE(box, nullptr);
      box->findChild<QLineEdit*>(QStringLiteral("field0"))->setText(QString::fromLatin1(month));
      box->findChild<QPushButton*>(QStringLiteral("save"))->click();
      // The form stays open when the month is refused, so its disappearance is the sign that the
      // text was accepted. Only then is the new load worth waiting for.
      EXPECT_TRUE(QTest::qWaitFor([&] { return test_support::visibleDialog() == nullptr; }, 5000));
      waitLoaded(page);
    }
    // The object name carries the English view name whatever the language shown, which is why the
    // same call works in the Arabic rounds.
    page->findChild<QPushButton*>(QStringLiteral("view:") + QLatin1String(view))->click();
    waitLoaded(page);
  }
  // Opens the form behind an action button, fills it and saves; answers the
  // error line, empty when the dialog closed.
  static QString submit(FinanceAdvancedPage* page, const char* action, const QStringList& values) {
    page->findChild<QPushButton*>(QStringLiteral("action:") + QLatin1String(action))->click();
    ui::DialogBox* box = test_support::waitForDialog();
    if (!box) return QStringLiteral("<no dialog>");
    // Values go to field0, field1 and so on in order, so the list must not be longer than the
    // form: findChild gives null for a name that does not exist.
    for (qsizetype i = 0; i < values.size(); ++i)
      box->findChild<QLineEdit*>(QStringLiteral("field%1").arg(i))->setText(values[i]);
    box->findChild<QPushButton*>(QStringLiteral("save"))->click();
    auto* error = box->findChild<QLabel*>(QStringLiteral("formError"));
    // The dialog may be destroyed when it closes, and the error label goes with it as its child.
    // The guarded pointer turns null then, and each condition tests it first, before the box or
    // the label is touched.
    QPointer<ui::DialogBox> alive(box);
    (void)QTest::qWaitFor([&] { return !alive || !alive->isVisible() || !error->text().isEmpty(); }, 5000);
    if (!alive || !alive->isVisible()) {
      waitLoaded(page);
      return {};
    }
    const QString text = error->text();
    // The refused form is cancelled so that the next submit does not find it still open.
    box->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    (void)QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 3000);
    waitLoaded(page);
    return text;
  }
};

TEST_F(ToolsScreen, WithoutTheRightOnlyAccessDeniedShowsAndNothingLoads) {
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    auto* page = open(false);
    auto* denied = page->findChild<QLabel*>(QStringLiteral("accessDenied"));
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->text(),
              QString::fromUtf8(std::string_view(code) == "ar" ? "تم رفض الوصول" : "Access denied"));
    EXPECT_EQ(page->findChild<QTableView*>(), nullptr);
    nav->pop();
    test_support::settle();
  }
  // The route refuses unless its argument says the user may.
  for (const store::Record& argument :
       {store::Record{{"userId", "7"}}, store::Record{{"userId", "7"}, {"allowed", "true"}},
        store::Record{{"userId", "7"}, {"allowed", false}}}) {
    // The first three arguments lack a boolean true: one has no entry, one has the text "true" and
    // one has false. A widget made here is never pushed on the navigator, so the test deletes it.
    QWidget* made = ui::Routes::make(QString::fromLatin1(ui::routes::kFinanceAdvanced), argument);
    auto* page = qobject_cast<FinanceAdvancedPage*>(made);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("accessDenied")), nullptr) << argument.dump();
    delete made;
  }
  QWidget* made =
      ui::Routes::make(QString::fromLatin1(ui::routes::kFinanceAdvanced), store::Record{{"allowed", true}});
  auto* page = qobject_cast<FinanceAdvancedPage*>(made);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("accessDenied")), nullptr);
  // The argument named no user, and the page falls back to this actor.
  EXPECT_EQ(page->actor(), "primary");
  delete made;
}

TEST_F(ToolsScreen, TheMonthFormRefusesABadMonthAndKeepsTheOldOne) {
  auto* page = open();
  const QString month = page->month();
  EXPECT_EQ(page->view(), "Statement Check");
  page->findChild<QPushButton*>(QStringLiteral("month"))->click();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->findChild<QLineEdit*>(QStringLiteral("field0"))->text(), month);
  // The text has the right shape and fails only because there is no month 13, so a check of digits
  // and dash alone would let it through.
  box->findChild<QLineEdit*>(QStringLiteral("field0"))->setText(QStringLiteral("2024-13"));
  box->findChild<QPushButton*>(QStringLiteral("save"))->click();
  auto* error = box->findChild<QLabel*>(QStringLiteral("formError"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !error->text().isEmpty(); }, 3000));
  EXPECT_EQ(error->text(), "Bad state: Use YYYY-MM.");
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(page->month(), month);
  takeScreenshot(box, QStringLiteral("finance_tools_month_error_en"));
  box->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
  waitLoaded(page);
  // Checked again after cancelling, since closing the form must not apply the refused text either.
  EXPECT_EQ(page->month(), month);
}

TEST_F(ToolsScreen, TypedPhrasesAndConversionsFailTheSaveBeforeAnythingIsCalled) {
  auto* page = open();
  show(page, "Refund Review");
  // The phrase differs from the accepted one only in its case, so the comparison must be case
  // sensitive.
  EXPECT_EQ(submit(page, "Confirm refund", {"CN-1", "confirm full refund"}),
            "Bad state: Confirmation required");
  // The exact phrase with blanks after it passes the phrase and reaches the
  // refund rules, which find no such credit note.
  const QString passed = submit(page, "Confirm refund", {"CN-1", "CONFIRM FULL REFUND   "});
  EXPECT_NE(passed, "Bad state: Confirmation required");
  show(page, "Fixed Assets");
  // The first field is no number, yet the answer is about the missing confirmation. This pins the
  // order: the confirmation is checked before the text is converted.
  EXPECT_EQ(submit(page, "Dispose asset (non-VAT)", {"not a number", "2024-01-01", "1000", "0", ""}),
            "Bad state: Confirm no VAT is due and no disposal voucher already exists.");
  show(page, "Weighted Cost");
  // A failed conversion reports in its own words, without the "Bad state: " prefix of the page's
  // refusals, and quotes the text it could not read. An empty answer would mean the form had
  // closed, hence the first check.
  const QString format = submit(page, "Calculate and post sale cost", {"12a", "A,1"});
  EXPECT_FALSE(format.isEmpty());
  EXPECT_FALSE(format.startsWith("Bad state: ")) << format.toStdString();
  EXPECT_TRUE(format.contains("12a")) << format.toStdString();
}

TEST_F(ToolsScreen, AnEmptyViewSaysNoRecordsAndItsCopyDoesNothing) {
  auto* page = open();
  show(page, "Cost Centers");
  EXPECT_TRUE(page->rows().empty());
  EXPECT_TRUE(test_support::showsText(page, "No records"));
  // A known text is put on the clipboard first, so that a copy which wrote an empty string would
  // be told apart from one that wrote nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  page->findChild<QPushButton*>(QStringLiteral("copy"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ToolsScreen, CellsShowCurrencyWholeNumbersRealsAndNullsAndTheCopyIsSafe) {
  struct Case {
    const char* column;
    QVariant value;
    const char* shown;
  };
  // The column name decides how an integer is shown: 3000 under amount is hundredths and gives
  // 30.00, while 25075 under debit stays as it is. A real keeps at least one decimal, so 3.0 does
  // not turn into 3, and a null becomes a dash.
  const Case cases[] = {{"amount", QVariant::fromValue<qint64>(3000), "30.00"},
                        {"outstanding", QVariant::fromValue<qint64>(-1250), "-12.50"},
                        {"debit", QVariant::fromValue<qint64>(25075), "25075"},
                        {"id", QVariant::fromValue<qint64>(7), "7"},
                        {"base_quantity", QVariant(2.5), "2.5"},
                        {"base_quantity", QVariant(3.0), "3.0"},
                        {"memo", QVariant(QStringLiteral("Rent")), "Rent"},
                        {"due", QVariant(), "\u2014"}};
  for (const Case& c : cases)
    EXPECT_EQ(FinanceAdvancedPage::cell(QString::fromLatin1(c.column), c.value), QString::fromUtf8(c.shown))
        << c.column;
  // A spreadsheet may run a pasted cell as a formula, so text starting with = or @ gets an
  // apostrophe in front. A leading sign is left alone when the whole text is a number, as in -5.00
  // or +1e5, but a lone minus is guarded. Tabs and line breaks become blanks because they separate
  // cells and rows in the copy.
  const std::pair<const char*, const char*> safe[] = {
      {"=cash", "'=cash"},         {"-5.00", "-5.00"},  {"+1e5", "+1e5"},
      {"@home", "'@home"},         {"-", "'-"},         {"\u2014", "\u2014"},
      {"two\nlines", "two lines"}, {"a\tb\rc", "a b c"}};
  for (const auto& [in, out] : safe)
    EXPECT_EQ(FinanceAdvancedPage::safe(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(ToolsScreen, TheWeightedCostViewShowsAndCopiesItsRows) {
  store::Database::write([](SQLite::Database& db) {
    FinanceAdvanced::readyNow();
    // Quantities are stored in thousandths and amounts in hundredths: 2500 must come out as 2.5
    // and 3000 as 30.00.
    db.exec("INSERT INTO op_fin_cost_moves VALUES (1, 'A100', '2024-03-01', 2500, 3000, 'primary')");
  });
  auto* page = open();
  show(page, "Weighted Cost");
  QTableView* table = page->table();
  ASSERT_TRUE(table->isVisible());
  QStringList headers;
  // The table header shows base quantity with a blank, while the copied header further down keeps
  // the column's own name with the underscore.
  for (int c = 0; c < table->model()->columnCount(); ++c)
    headers << table->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{"sku", "base quantity", "amount"}));
  QStringList cells;
  for (int c = 0; c < table->model()->columnCount(); ++c)
    cells << table->model()->index(0, c).data().toString();
  EXPECT_EQ(cells, (QStringList{"A100", "2.5", "30.00"}));
  page->findChild<QPushButton*>(QStringLiteral("copy"))->click();
  // Cells are parted by tabs and rows by a line feed, with none after the last row.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "sku\tbase_quantity\tamount\nA100\t2.5\t30.00");
}

TEST_F(ToolsScreen, MemosAreCopiedSafelyAndTheCashSummaryAddsUpTheClasses) {
  // Crediting cash account 1000 with 500 is an outflow and shows as -5.00. The voucher id is kept
  // because the classification and the expected line both need it.
  const std::int64_t formula = voucherOn("2024-03-02", {{"1000", 0, 500}, {"5100", 500, 0}}, "=cash");
  voucherOn("2024-03-03", {{"1000", 2000, 0}, {"4000", 0, 2000}}, "two\nlines");
  FinanceAdvanced::classifyNow(formula, QStringLiteral("Operating"));
  auto* page = open();
  show(page, "Cash Flow", "2024-03");
  const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
  page->findChild<QPushButton*>(QStringLiteral("copy"))->click();
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  // One header line and two vouchers. The line break inside the second memo would make this four
  // if it were copied as it stands.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "id\tday\tmemo\tcategory\tamount");
  EXPECT_EQ(lines[1], QStringLiteral("%1\t2024-03-02\t'=cash\tOperating\t-5.00").arg(formula));
  EXPECT_TRUE(lines[2].endsWith("\t2024-03-03\ttwo lines\tUnclassified\t20.00"));
  // The classes without movement are listed too, as 0.00. The net is -5.00 + 0.00 + 0.00 + 20.00 =
  // 15.00, so the unclassified voucher counts towards it.
  EXPECT_EQ(page->cashSummary(), (QStringList{"Operating: -5.00", "Investing: 0.00", "Financing: 0.00",
                                              "Unclassified: 20.00", "Net cash movement: 15.00"}));
  (void)copied;
}

TEST_F(ToolsScreen, AssetsShowTheirNetBookValueAndBudgetsTheirVariance) {
  const std::int64_t bought = voucherOn("2024-01-10", {{"1500", 100000, 0}, {"1000", 0, 100000}});
  const std::int64_t sold = voucherOn("2024-01-10", {{"1500", 100000, 0}, {"1010", 0, 100000}});
  // The oven cost 100000, or 1000.00, and the 4 spreads that over four months. The single month
  // depreciated below takes 250.00 and leaves 750.00.
  const std::int64_t kept = FinanceAdvanced::assetNow("Oven", "Kitchen", bought, 0, 4);
  const std::int64_t gone = FinanceAdvanced::assetNow("Till", "Shop", sold, 0, 4);
  FinanceAdvanced::depreciateNow(kept, QStringLiteral("2024-02"), QStringLiteral("primary"));
  // Disposal brings the book value to 0.00, yet the asset stays in the view, which is why two
  // values are expected.
  FinanceAdvanced::disposeAssetNow(gone, QStringLiteral("2024-01-20"), "1000", 100000, "primary");
  voucherOn("2024-03-05", {{"5100", 45000, 0}, {"1000", 0, 45000}});
  voucherOn("2024-03-06", {{"1000", 45000, 0}, {"4000", 0, 45000}});
  FinanceAdvanced::budgetNow("2024-03", "5100", "", 50000);
  FinanceAdvanced::budgetNow("2024-03", "4000", "", 50000);
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    auto* page = open();
    show(page, "Fixed Assets");
    // The computed column is the last pair of a display row, so back() reaches it without knowing
    // how many columns come before.
    QStringList net;
    for (const ViewRow& row : page->displayRows())
      net << FinanceAdvancedPage::cell("net_book_value", row.back().second);
    EXPECT_EQ(net, (QStringList{"750.00", "0.00"}));
    takeScreenshot(nav.get(), QStringLiteral("finance_tools_assets_") + code);
    show(page, "Budgets", "2024-03");
    // Both accounts moved 450.00 against a budget of 500.00, but the variances carry opposite
    // signs, because falling short is bad for income and good for an expense.
    QStringList variance;
    for (const ViewRow& row : page->displayRows())
      variance << FinanceAdvancedPage::cell("variance", row.back().second);
    EXPECT_EQ(variance, (QStringList{"-50.00", "50.00"}))
        << "income 4000 below its budget, rent 5100 under it";
    takeScreenshot(nav.get(), QStringLiteral("finance_tools_budgets_") + code);
    nav->pop();
    test_support::settle();
  }
}

TEST_F(ToolsScreen, TheAgingSummaryTotalsTheReviewsAndCountsTheRest) {
  store::Database::write([](SQLite::Database& db) {
    FinanceAdvanced::readyNow();
    // Each round builds one imported sale of 200.00 by hand: a journal row, a balanced pair of
    // lines and the source row that ties the invoice to the journal. The fixed ids 101 to 103 let
    // the three tables refer to each other.
    for (int i = 1; i <= 3; ++i) {
      db.exec("INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) VALUES (" +
              std::to_string(100 + i) + ", '2024-01-10', 'Auto orders', 'orders:INV-" + std::to_string(i) +
              "', 'POS import', 'x')");
      db.exec("INSERT INTO op_fin_lines VALUES (" + std::to_string(100 + i) + ", '1100', 20000, 0)");
      db.exec("INSERT INTO op_fin_lines VALUES (" + std::to_string(100 + i) + ", '4000', 0, 20000)");
      db.exec("INSERT INTO op_fin_sources VALUES ('orders:INV-" + std::to_string(i) + "', " +
              std::to_string(100 + i) + ", 'x')");
    }
  });
  // Two of the three invoices get a review, 100.00 and 20.50, which gives the total of 120.50. The
  // third has none and is the one still counted as needing review.
  FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-1", "2024-01-31", 10000, "primary");
  FinanceAdvanced::agingReviewNow("2024-03", "orders:INV-2", "2024-02-28", 2050, "primary");
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    auto* page = open();
    show(page, "Customer Aging", "2024-03");
    EXPECT_EQ(page->agingSummary(), "Reviewed total: 120.50 | Needs review: 1");
    EXPECT_TRUE(test_support::showsText(page, "Reviewed total: 120.50 | Needs review: 1"));
    takeScreenshot(nav.get(), QStringLiteral("finance_tools_aging_") + code);
    nav->pop();
    test_support::settle();
  }
}

TEST_F(ToolsScreen, TheClipboardStatementIsPreviewedThenImportedWhole) {
  QString text = QStringLiteral("account,reference,date,amount\n");
  // Sixty rows of at least 27 characters run well past the 800 that the preview shows, so the
  // preview has to cut the text.
  for (int i = 0; i < 60; ++i) text += QStringLiteral("1010,REF-%1,2024-03-05,%2.00\n").arg(i).arg(i + 1);
  QGuiApplication::clipboard()->setText(text);
  auto* page = open();
  show(page, "Bank Reconciliation", "2024-03");
  page->findChild<QPushButton*>(QStringLiteral("action:Import bank CSV"))->click();
  ui::DialogBox* box = test_support::waitForDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->contentText()->sourceText().endsWith("Preview:\n" + text.left(800)));
  qobject_cast<QPushButton*>(box->actions()[1])->click();
  // The count shows that the import used the full clipboard text and not the shortened preview.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 60 && !page->isBusy(); }, 8000));
}

}  // namespace advanced_page_test
