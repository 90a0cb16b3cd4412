// The fiscal year close screen driven as the accountant drives it: the
// preview's lines, the tick and the confirmation before the close, an edit
// that drops the preview, a refused period, the copies for a spreadsheet,
// and the history, in English and Arabic.

#include <app/finance/finance_engine.h>
#include <app/finance/finance_year.h>
#include <app/finance_pages/finance_year_page.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <tests/support/dialog_wait.h>
#include <tests/support/in_language.h>
#include <tests/support/run_task.h>
#include <tests/support/screen_test.h>
#include <tests/support/screenshot.h>
#include <tests/support/settle.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace year_page_test {

using finance::FinanceEngine;
using finance::FinanceYearClose;
using finance::FinanceYearPage;
using finance::VoucherLine;

void postOn(const char* day, std::vector<VoucherLine> lines) {
  FinanceEngine::postNow(QStringLiteral("primary"), QString::fromLatin1(day), QStringLiteral("Journal"),
                         lines, QStringLiteral("entry"));
}

// Income 300.00 and rent 50.00 in January 2024 over 5625.00 of debits.
void postYear() {
  postOn("2024-01-02", {{"1000", 500000, 0}, {"3000", 0, 500000}});
  postOn("2024-01-05", {{"1200", 20000, 0}, {"1300", 3000, 0}, {"1000", 0, 23000}});
  postOn("2024-01-10", {{"1000", 11500, 0}, {"4000", 0, 10000}, {"2100", 0, 1500}});
  postOn("2024-01-15", {{"5100", 5000, 0}, {"1000", 0, 5000}});
  postOn("2024-01-20", {{"1100", 23000, 0}, {"4000", 0, 20000}, {"2100", 0, 3000}});
}

class YearScreen : public test_support::ScreenTest {
 protected:
  FinanceYearPage* open() {
    auto* page = new FinanceYearPage(QStringLiteral("primary"));
    (void)nav->push(page);
    test_support::settle();
    return page;
  }
  static QString line(QWidget* page, const char* name) {
    auto* l = page->findChild<QLabel*>(QLatin1String(name));
    return l && l->isVisible() ? l->text() : QString();
  }
  static QPushButton* button(QWidget* page, const char* name) {
    return page->findChild<QPushButton*>(QLatin1String(name));
  }
  static void previewDays(FinanceYearPage* page, const char* start, const char* end) {
    page->startField()->setText(QString::fromLatin1(start));
    page->endField()->setText(QString::fromLatin1(end));
    test_support::runTask(page->preview());
    test_support::settle();
  }
};

TEST_F(YearScreen, ItOpensOnLastYearAndShowsThePreviewWithTheEarlierCloses) {
  FinanceYearClose::readyNow();
  const auto empty = FinanceYearClose::previewNow(QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"));
  FinanceYearClose::closeNow(empty.start, empty.end, QStringLiteral("primary"), empty.json());
  postYear();
  for (const char* code : {"en", "ar"}) {
    test_support::InLanguage language(code);
    auto* page = open();
    const QString lastYear = QString::number(QDate::currentDate().year() - 1);
    EXPECT_EQ(page->startField()->text(), lastYear + "-01-01");
    EXPECT_EQ(page->endField()->text(), lastYear + "-12-31");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->history().size() == 1; }, 5000));
    EXPECT_TRUE(test_support::showsText(page, "2023-01-01 \u2014 2023-12-31"));
    previewDays(page, "2024-01-01", "2024-12-31");
    EXPECT_EQ(page->message(), "Draft closing review");
    EXPECT_EQ(line(page, "debit"), "Debit: 5625.00");
    EXPECT_EQ(line(page, "credit"), "Credit: 5625.00");
    EXPECT_EQ(line(page, "profit"), "Period profit: 250.00");
    EXPECT_EQ(line(page, "check"), "Ledger check: Balanced");
    EXPECT_EQ(line(page, "lock"), "Existing lock: 2023-12-31");
    EXPECT_FALSE(button(page, "close")->isEnabled()) << "the review tick comes first";
    takeScreenshot(nav.get(), QStringLiteral("finance_year_preview_") + code);
    nav->pop();
    test_support::settle();
  }
}

TEST_F(YearScreen, TheCloseAsksForTheTickAndTheConfirmationThenListsTheClose) {
  postYear();
  auto* page = open();
  previewDays(page, "2024-01-01", "2024-12-31");
  auto* tick = page->findChild<QCheckBox*>(QStringLiteral("reviewed"));
  tick->click();
  ASSERT_TRUE(button(page, "close")->isEnabled());

  // Cancelling the confirmation changes nothing.
  button(page, "close")->click();
  ui::DialogBox* confirm = test_support::waitForDialog();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->titleText()->sourceText(), "Permanently lock this fiscal period?");
  qobject_cast<QPushButton*>(confirm->actions()[0])->click();
  test_support::settle();
  EXPECT_TRUE(page->previewed().has_value());
  EXPECT_TRUE(page->isReviewed());
  EXPECT_TRUE(FinanceYearClose::historyNow().empty());

  button(page, "close")->click();
  confirm = test_support::waitForDialog();
  ASSERT_NE(confirm, nullptr);
  qobject_cast<QPushButton*>(confirm->actions()[1])->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->history().size() == 1 && !page->isBusy(); }, 8000));
  EXPECT_EQ(page->message(), "Closing snapshot saved and period locked.");
  EXPECT_FALSE(page->previewed().has_value());
  EXPECT_FALSE(page->isReviewed());
  EXPECT_EQ(page->history().front().endDay, "2024-12-31");

  // A second close through the same day is refused and the message says so.
  previewDays(page, "2024-01-01", "2024-12-31");
  page->findChild<QCheckBox*>(QStringLiteral("reviewed"))->click();
  button(page, "close")->click();
  confirm = test_support::waitForDialog();
  ASSERT_NE(confirm, nullptr);
  qobject_cast<QPushButton*>(confirm->actions()[1])->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return page->message() != "Draft closing review" && !page->isBusy(); }, 8000));
  EXPECT_EQ(page->message(), "Bad state: Period already locked.");
  EXPECT_TRUE(page->previewed().has_value()) << "a refused close keeps the preview and the tick";
  EXPECT_TRUE(page->isReviewed());
}

TEST_F(YearScreen, AnEditDropsThePreviewAndABadPeriodShowsItsRefusal) {
  postYear();
  auto* page = open();
  previewDays(page, "2024-01-01", "2024-12-31");
  page->findChild<QCheckBox*>(QStringLiteral("reviewed"))->click();
  QTest::keyClick(page->endField(), Qt::Key_Backspace);
  EXPECT_FALSE(page->previewed().has_value());
  EXPECT_FALSE(page->isReviewed());
  EXPECT_TRUE(line(page, "debit").isEmpty());
  for (const char* end : {"2024-02-30", "2024-1-31", "2099-12-31"}) {
    previewDays(page, "2024-01-01", end);
    EXPECT_EQ(page->message(), "Bad state: Enter a valid completed fiscal period. End must be before today.")
        << end;
    EXPECT_FALSE(page->previewed().has_value());
  }
}

TEST_F(YearScreen, TheCopiesGoToTheClipboardAsTabSeparatedBalances) {
  postYear();
  FinanceYearClose::readyNow();
  const auto seen = FinanceYearClose::previewNow(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"));
  FinanceYearClose::closeNow(seen.start, seen.end, QStringLiteral("primary"), seen.json());
  auto* page = open();
  previewDays(page, "2025-01-01",
              FinanceEngine::day(QDate::currentDate().addDays(-1)).toLatin1().constData());
  button(page, "copy")->click();
  const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_GE(copied.size(), 3);
  EXPECT_TRUE(copied[0].startsWith("Fiscal period\t2025-01-01\t"));
  EXPECT_TRUE(copied.contains("3100\tRetained earnings\t-250.00\t0.00\t0.00\t-250.00"))
      << copied.join('\n').toStdString();

  ASSERT_TRUE(QTest::qWaitFor([&] { return page->history().size() == 1; }, 5000));
  page->findChild<QToolButton*>(QStringLiteral("copyHistory"))->click();
  const QStringList history = QGuiApplication::clipboard()->text().split('\n');
  EXPECT_EQ(history[0], "Fiscal period\t2024-01-01\t2024-12-31");
  EXPECT_TRUE(history.contains("4000\tSales\t0.00\t0.00\t300.00\t-300.00"))
      << "the stored snapshot, before its close";
}

TEST_F(YearScreen, TheCalendarRouteOpensTheCloseWithTheActingUser) {
  store::Record argument{{"userId", "acct-7"}};
  QWidget* made = ui::Routes::make(QString::fromLatin1(ui::routes::kFinanceYear), argument);
  auto* page = qobject_cast<FinanceYearPage*>(made);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->actor(), "acct-7");
  delete made;
  made = ui::Routes::make(QString::fromLatin1(ui::routes::kFinanceYear), store::Record::object());
  ASSERT_NE(qobject_cast<FinanceYearPage*>(made), nullptr);
  EXPECT_EQ(qobject_cast<FinanceYearPage*>(made)->actor(), "primary");
  delete made;
}

}  // namespace year_page_test
