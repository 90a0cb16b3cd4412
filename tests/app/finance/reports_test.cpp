// The ledger statements over a small hand-checked ledger, the finance menu
// labels, and the statements' CSV and PDF documents.

#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/finance/finance_engine.h>
#include <app/finance/finance_labels.h>
#include <app/finance/finance_reports.h>
#include <app/finance/finance_sync.h>
#include <app/store/account.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using finance::FinanceEngine;
using finance::FinanceReports;
using finance::ReportRequest;
using finance::Statement;
using finance::VoucherLine;

// Adding half a unit before the truncating cast rounds to the nearest hundredth, so 0.29, which
// multiplies out to slightly under 29, still becomes 29 and not 28. This holds for amounts of zero
// or more, because the cast cuts toward zero.
std::int64_t units(double amount) { return static_cast<std::int64_t>(amount * 100 + 0.5); }

// The actor is fixed, and whatever postNow returns is dropped. Tests that expect voucher numbers
// therefore count on posting order in a fresh ledger: the third call here appears as voucher 3.
void postReport(const char* day, const char* kind, std::vector<VoucherLine> lines,
                const char* memo = "entry") {
  FinanceEngine::postNow(QStringLiteral("primary"), QString::fromLatin1(day), QString::fromLatin1(kind),
                         lines, QString::fromUtf8(memo));
}

// A voucher line holds the code, then the debit, then the credit. Each helper fills one side and
// leaves the other at zero, so swapping dr and cr flips the sign of the movement.
VoucherLine dr(const char* code, double amount) { return {QString::fromLatin1(code), units(amount), 0}; }
VoucherLine cr(const char* code, double amount) { return {QString::fromLatin1(code), 0, units(amount)}; }

// The ledger of the hand-computed checks.
void postJanuary() {
  // Cash runs 5000, then 4770 after the stock, 4885 after the cash sale and 4835 after the rent.
  // The expected values in several tests come from this chain, so changing an amount or the order
  // means working them out again.
  postReport("2024-01-02", "Opening balance", {dr("1000", 5000), cr("3000", 5000)}, "Opening");
  postReport("2024-01-05", "Payment", {dr("1200", 200), dr("1300", 30), cr("1000", 230)}, "Stock bought");
  postReport("2024-01-10", "Receipt", {dr("1000", 115), cr("4000", 100), cr("2100", 15)}, "Cash sale");
  postReport("2024-01-15", "Payment", {dr("5100", 50), cr("1000", 50)}, "Rent");
  // A sale on credit moves receivables and not cash, so it raises income to 300 but adds no row to
  // the ledger of account 1000.
  postReport("2024-01-20", "Journal", {dr("1100", 230), cr("4000", 200), cr("2100", 30)}, "Credit sale");
}

// The defaults cover the whole of January 2024 and account 1000 in English, so a test names just
// what it varies. The title picks the statement and is given in English even when an Arabic one is
// wanted.
Statement statementOf(const char* title, const char* from = "2024-01-01", const char* to = "2024-01-31",
                      const char* code = "1000", bool arabic = false) {
  return FinanceReports::loadNow({QString::fromUtf8(title), QString::fromLatin1(from),
                                  QString::fromLatin1(to), QString::fromLatin1(code), arabic});
}

// Code and the cells after the code's column.
std::vector<QStringList> rowsOf(const Statement& s) { return s.rows; }

// The base class gives each test its own data, and the tests below count on starting with no
// vouchers at all.
class Reports : public test_support::DataTest {};

TEST_F(Reports, TheCumulativeStatementsMatchTheHandComputedLedger) {
  postJanuary();
  const Statement tb = statementOf("Trial Balance");
  EXPECT_EQ(tb.columns, (QStringList{"Code", "Account", "Debit", "Credit"}));
  const std::vector<QStringList> tbRows = {
      {"1000", "Cash in hand", "4835.00", "0.00"}, {"1100", "Accounts receivable", "230.00", "0.00"},
      {"1200", "Inventory", "200.00", "0.00"},     {"1300", "Input VAT", "30.00", "0.00"},
      {"2100", "Output VAT", "0.00", "45.00"},     {"3000", "Capital", "0.00", "5000.00"},
      {"4000", "Sales", "0.00", "300.00"},         {"5100", "Rent", "50.00", "0.00"}};
  EXPECT_EQ(rowsOf(tb), tbRows);
  // The debit side is 4835 + 230 + 200 + 30 + 50 = 5345, and the credit side is 45 + 5000 + 300 =
  // 5345.
  EXPECT_EQ(tb.totals, "Total debit: 5345.00 | Total credit: 5345.00 | Difference: 0.00");
  // A cumulative statement counts from the beginning of the ledger, so its period text names the
  // last day and leaves out the first.
  EXPECT_EQ(tb.periodText, "Through 2024-01-31");
  EXPECT_EQ(tb.accountText, "");

  const Statement bs = statementOf("Balance Sheet");
  // Income and expense accounts have no rows of their own here. Their net, 300 - 50 = 250, appears
  // as an earnings row with an empty code, which is what makes 5295 in assets equal 45 + 5250.
  const std::vector<QStringList> bsRows = {
      {"Assets", "1000", "Cash in hand", "4835.00"},  {"Assets", "1100", "Accounts receivable", "230.00"},
      {"Assets", "1200", "Inventory", "200.00"},      {"Assets", "1300", "Input VAT", "30.00"},
      {"Liabilities", "2100", "Output VAT", "45.00"}, {"Equity", "3000", "Capital", "5000.00"},
      {"Equity", "", "Cumulative earnings", "250.00"}};
  EXPECT_EQ(rowsOf(bs), bsRows);
  EXPECT_EQ(bs.totals, "Assets: 5295.00 | Liabilities: 45.00 | Equity: 5250.00 | Difference: 0.00");
}

TEST_F(Reports, ThePeriodStatementsTakeTheirDaysAndTheOpeningComesBeforeTheFirst) {
  postJanuary();
  const Statement pl = statementOf("Profit & Loss");
  const std::vector<QStringList> plRows = {{"Income", "4000", "Sales", "300.00"},
                                           {"Expense", "5100", "Rent", "50.00"}};
  EXPECT_EQ(rowsOf(pl), plRows);
  EXPECT_EQ(pl.totals, "Income: 300.00 | Expense: 50.00 | Net profit: 250.00");
  EXPECT_EQ(pl.periodText, "Period: 2024-01-01 \u2013 2024-01-31");

  // Starting on the 6th puts the opening entry and the stock purchase before the period, so they
  // fold into the opening balance: 5000 - 230 = 4770.
  const Statement gl = statementOf("General Ledger", "2024-01-06");
  // The opening row carries the first day of the period but no voucher number, debit or credit.
  // The last column is a running balance: 4770 + 115 = 4885, then 4885 - 50 = 4835.
  const std::vector<QStringList> glRows = {{"2024-01-06", "", "Opening balance", "", "", "4770.00"},
                                           {"2024-01-10", "3", "Cash sale", "115.00", "0.00", "4885.00"},
                                           {"2024-01-15", "4", "Rent", "0.00", "50.00", "4835.00"}};
  EXPECT_EQ(rowsOf(gl), glRows);
  EXPECT_EQ(gl.totals, "Opening balance: 4770.00 | Closing balance: 4835.00");
  EXPECT_EQ(gl.accountText, "Account code: 1000");

  const Statement day = statementOf("Day Book", "2024-01-10", "2024-01-10");
  // The sale was posted as 1000, 4000, 2100 but is listed by account code, so the VAT line comes
  // before the sales line.
  const std::vector<QStringList> dayRows = {
      {"2024-01-10", "3", "1000 Cash in hand", "Cash sale", "115.00", "0.00"},
      {"2024-01-10", "3", "2100 Output VAT", "Cash sale", "0.00", "15.00"},
      {"2024-01-10", "3", "4000 Sales", "Cash sale", "0.00", "100.00"}};
  EXPECT_EQ(rowsOf(day), dayRows);
  EXPECT_EQ(day.totals, "Total debit: 115.00 | Total credit: 115.00 | Difference: 0.00");
}

TEST_F(Reports, TheFirstAndLastDaysBelongToThePeriod) {
  // The amounts are powers of two, so any total tells which vouchers went into it. A period total
  // of 6 is 2 + 4, which means both edge days counted and both outside days did not.
  postReport("2023-12-31", "Journal", {dr("1000", 1), cr("4000", 1)});
  postReport("2024-01-01", "Journal", {dr("1000", 2), cr("4000", 2)});
  postReport("2024-01-31", "Journal", {dr("1000", 4), cr("4000", 4)});
  postReport("2024-02-01", "Journal", {dr("1000", 8), cr("4000", 8)});
  EXPECT_EQ(statementOf("Profit & Loss").totals, "Income: 6.00 | Expense: 0.00 | Net profit: 6.00");
  // Two vouchers fall inside the period with two lines each, which makes four rows.
  EXPECT_EQ(statementOf("Day Book").rows.size(), 4u);
  const Statement cash = statementOf("Cash Book");
  // The December voucher gives the opening 1, and the closing is 1 + 2 + 4 = 7. The trial balance
  // below reaches the same 7 because it also takes in what came before the period.
  EXPECT_EQ(cash.totals, "Opening balance: 1.00 | Closing balance: 7.00");
  EXPECT_EQ(statementOf("Trial Balance").rows.front(), (QStringList{"1000", "Cash in hand", "7.00", "0.00"}));
}

TEST_F(Reports, AYearEndClosingVoucherStaysOutOfThePeriodButInEverythingElse) {
  postReport("2024-01-10", "Journal", {dr("1000", 100), cr("4000", 100)});
  // This voucher has the kind that a real year close posts. It empties account 4000 into 3100 on
  // the last day of the period, so counting it in the profit statement would bring income down to
  // zero.
  postReport("2024-01-31", "Auto fiscal close", {dr("4000", 100), cr("3100", 100)}, "Close 2024-01");
  EXPECT_EQ(statementOf("Profit & Loss").totals, "Income: 100.00 | Expense: 0.00 | Net profit: 100.00");
  const Statement tb = statementOf("Trial Balance");
  // Sales is credited 100 and debited 100, and an account that nets to zero gets no row. Cash and
  // retained earnings remain.
  ASSERT_EQ(tb.rows.size(), 2u);
  EXPECT_EQ(tb.rows[1], (QStringList{"3100", "Retained earnings", "0.00", "100.00"}));
  // The profit now sits in account 3100, so the computed earnings row must fall to zero or the
  // same 100 would count twice in equity.
  EXPECT_EQ(statementOf("Balance Sheet").rows.back(),
            (QStringList{"Equity", "", "Cumulative earnings", "0.00"}));
  EXPECT_EQ(statementOf("Day Book").rows.size(), 4u);
}

TEST_F(Reports, AnEmptyLedgerGivesNoRowsAndZeroSummaries) {
  struct Case {
    const char* title;
    std::vector<QStringList> rows;
    const char* totals;
  } cases[] = {
      {"Trial Balance", {}, "Total debit: 0.00 | Total credit: 0.00 | Difference: 0.00"},
      {"Profit & Loss", {}, "Income: 0.00 | Expense: 0.00 | Net profit: 0.00"},
      {"Day Book", {}, "Total debit: 0.00 | Total credit: 0.00 | Difference: 0.00"},
      {"Balance Sheet",
       {{"Equity", "", "Cumulative earnings", "0.00"}},
       "Assets: 0.00 | Liabilities: 0.00 | Equity: 0.00 | Difference: 0.00"},
      {"General Ledger",
       {{"2024-01-01", "", "Opening balance", "", "", "0.00"}},
       "Opening balance: 0.00 | Closing balance: 0.00"},
  };
  for (const Case& c : cases) {
    const Statement s = statementOf(c.title);
    EXPECT_EQ(s.rows, c.rows) << c.title;
    EXPECT_EQ(s.totals, c.totals) << c.title;
  }
}

TEST_F(Reports, AnUnknownAccountFallsBackToTheLowestCode) {
  postJanuary();
  const Statement s = statementOf("General Ledger", "2024-01-01", "2024-01-31", "9999");
  // The statement reports the code it actually used, not the one asked for, so a caller that shows
  // the account must read it from the statement.
  EXPECT_EQ(s.code, "1000");
  EXPECT_EQ(s.accountText, "Account code: 1000");
}

TEST_F(Reports, TheNoteTellsThePostingStartAndTheCompanyComesFromTheProfile) {
  ASSERT_TRUE(store::Account::add({{"id", "a1"}, {"name", "Al Noor"}, {"currencySymbol", "SAR"}}));
  // This is loaded before posting is enabled, so the note ends by saying the import is disabled.
  Statement s = statementOf("Trial Balance");
  EXPECT_EQ(s.note,
            "Accounting posting is incomplete; review exceptions before relying on this report. POS import "
            "disabled.");
  EXPECT_EQ(s.companyName, "Al Noor");
  EXPECT_EQ(s.currencySymbol, "SAR");
  finance::FinanceSync::enableNow(QStringLiteral("2024-01-01"));
  // A statement is a loaded value and does not follow later changes, so it has to be loaded again
  // to pick up the start day.
  s = statementOf("Trial Balance");
  EXPECT_TRUE(s.note.endsWith(" POS import start: 2024-01-01.")) << s.note.toStdString();
}

TEST_F(Reports, AnArabicStatementTranslatesItsWordsButNotTheImportNote) {
  postJanuary();
  const Statement s = statementOf("Balance Sheet", "2024-01-01", "2024-01-31", "1000", true);
  // The translated title has a field of its own, while the words inside columns, rows, totals and
  // period text are replaced in place. Dates and amounts keep their Western digits.
  EXPECT_EQ(s.shownTitle, "الميزانية العمومية");
  EXPECT_EQ(s.columns, (QStringList{"القسم", "الرمز", "الحساب", "المبلغ"}));
  EXPECT_EQ(s.rows.front().front(), "الأصول");
  EXPECT_EQ(s.rows.back()[2], "الأرباح المتراكمة");
  EXPECT_EQ(s.periodText, "حتى 2024-01-31");
  EXPECT_TRUE(s.note.endsWith(" POS import disabled."));
  EXPECT_TRUE(s.totals.startsWith("الأصول: 5295.00 | ")) << s.totals.toStdString();
  EXPECT_EQ(FinanceReports::tr("Net profit", false), "Net profit");
  EXPECT_EQ(FinanceReports::tr("POS", true), "POS");
}

// ---------------------------------------------------------------- labels

TEST(FinanceLabels, OnlyTheFiveLanguagesAndTheTablesKeysAreTranslated) {
  // The unchanged cases cover the ways a lookup can miss: a label that is not a key, such as the
  // lower-case spelling, a language without a table, an upper-case language code and an empty one.
  // Each gives back the label as it came in.
  struct Case {
    const char* code;
    const char* label;
    const char* shown;
  } cases[] = {
      {"ar", "Accounting Management", "إدارة المحاسبة"},
      {"ar", "Access denied", "تم رفض الوصول"},
      {"tr", "Trial Balance", "Mizan"},
      {"fr", "Overview", "Vue d’ensemble"},
      {"fr", "Journal", "Journal"},
      {"bn", "Close", "বন্ধ করুন"},
      {"ur", "chart of accounts", "chart of accounts"},
      {"ur", "Period Lock", "Period Lock"},
      {"de", "Trial Balance", "Trial Balance"},
      {"en", "Overview", "Overview"},
      {"AR", "Overview", "Overview"},
      {"", "Overview", "Overview"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(finance::financeLabel(QString::fromUtf8(c.label), QString::fromLatin1(c.code)),
              QString::fromUtf8(c.shown))
        << c.code << " " << c.label;
}

// ---------------------------------------------------------------- export

TEST(ReportExport, CellsThatOpenLikeAFormulaGetAnApostropheButNumbersStayPlain) {
  // Every cell is wrapped in quotes, and quotes inside it are doubled. An apostrophe goes in front
  // of a leading equals sign, plus, minus, at sign or tab, since a spreadsheet could read such
  // text as a formula. A complete negative number such as -5.00 is exempt so that it stays a
  // number, but a lone minus or -5. with no decimals is not.
  struct Case {
    const char* text;
    const char* cell;
  } cases[] = {
      {"-x", "\"'-x\""},
      {"-5.00", "\"-5.00\""},
      {"5", "\"5\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+966 5", "\"'+966 5\""},
      {"@a", "\"'@a\""},
      {"\tx", "\"'\tx\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"-", "\"'-\""},
      {"-5.", "\"'-5.\""},
      {"", "\"\""},
      {"a-b", "\"a-b\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FinanceReports::csvCell(QString::fromUtf8(c.text)), QString::fromUtf8(c.cell)) << c.text;
}

TEST(ReportExport, TheBaseNameKeepsOnlyAsciiLettersOfTheEnglishTitle) {
  // Each character outside the kept set becomes one underscore, so the space, ampersand and space
  // turn into three in a row. The hyphens of the date survive.
  EXPECT_EQ(FinanceReports::baseName("Profit & Loss", "2024-01-31"), "OrbayPOS_Profit___Loss_2024-01-31");
  EXPECT_EQ(FinanceReports::baseName("Trial Balance", "2026-12-14"), "OrbayPOS_Trial_Balance_2026-12-14");
}

class ReportFiles : public test_support::DataTest {};

// The last words a PDF reader finds in the file, each as drawn apart.
QStringList lastWords(const QString& path, int count) {
  // With -bbox the tool writes markup with one element per word, and the final dash sends it to
  // standard output. The pattern then collects the words in the order the file draws them.
  const test_support::ToolRun run = test_support::runTool("pdftotext", {"-bbox", path, "-"});
  QStringList words;
  const QRegularExpression word(QStringLiteral("<word [^>]*>([^<]*)</word>"));
  for (auto it = word.globalMatch(run.text()); it.hasNext();) words << it.next().captured(1);
  // When the page holds fewer words than asked for, the start is held at zero and the whole list
  // comes back. A very large count is thus a way to get every word.
  return words.mid(std::max<qsizetype>(0, words.size() - count));
}

TEST_F(ReportFiles, TheCsvHasItsMarkLinesAndCellsAndReplacesTheSameDaysFile) {
  postJanuary();
  // The extra sale lifts January income from 300 to 305, and its memo both opens with a minus and
  // contains quotes, to exercise the two cell rules together.
  postReport("2024-01-21", "Journal", {dr("1000", 5), cr("4000", 5)}, "-x \"quoted\"");
  QTemporaryDir folder;
  const Statement pl = statementOf("Profit & Loss");
  // The file is named after the last day of the period, not the first.
  const QString path = FinanceReports::writeCsv(pl, folder.path());
  EXPECT_EQ(QFileInfo(path).fileName(), "OrbayPOS_Profit___Loss_2024-01-31.csv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // The three bytes are the UTF-8 byte order mark, which lets spreadsheet programs recognise the
  // encoding. They are cut off below before the text is split.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_FALSE(bytes.endsWith("\r\n"));
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
  // The six lines are the heading, one line not checked here, the column names, two account rows
  // and the totals. Lines are joined by CRLF with none after the last, so the split leaves no
  // empty tail.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "\"\",\"Profit & Loss\",\"Period: 2024-01-01 \u2013 2024-01-31\",\"\",\"\"");
  EXPECT_EQ(lines[2], "\"Section\",\"Code\",\"Account\",\"Amount\"");
  EXPECT_EQ(lines[3], "\"Income\",\"4000\",\"Sales\",\"305.00\"");
  EXPECT_EQ(lines[5], "\"Income: 305.00 | Expense: 50.00 | Net profit: 255.00\"");

  const Statement day = statementOf("Day Book", "2024-01-21", "2024-01-21");
  const QString dayLines = QString::fromUtf8(FinanceReports::csv(day).mid(3));
  // The memo gains an apostrophe for its leading minus, its two quotes are doubled, and the whole
  // is wrapped in quotes.
  EXPECT_TRUE(dayLines.contains("\"'-x \"\"quoted\"\"\"")) << dayLines.toStdString();

  // A later export of the same day replaces the file.
  Statement empty = pl;
  // The copy keeps its title and end day, so it maps to the same file name. Without the two
  // account rows, six lines become four, and any leftover of the earlier file would raise that
  // count.
  empty.rows.clear();
  ASSERT_EQ(FinanceReports::writeCsv(empty, folder.path()), path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().split('\n').size(), 4);
}

TEST_F(ReportFiles, ThePdfIsLandscapeA4EndingOnItsPageNumber) {
  postJanuary();
  QTemporaryDir folder;
  for (bool arabic : {false, true}) {
    const Statement s = statementOf("Trial Balance", "2024-01-01", "2024-01-31", "1000", arabic);
    const QByteArray pdf = FinanceReports::pdf(s, arabic);
    // The PDFs go to the test output folder and not a temporary one, so they are still there after
    // the run.
    QDir().mkpath((test_support::testOutputDir() + QStringLiteral("/screenshots")));
    const QString path =
        (test_support::testOutputDir() + QStringLiteral("/screenshots/finance_report_pdf_")) +
        (arabic ? "ar" : "en") + QStringLiteral(".pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    out.close();
    const test_support::ToolRun info = test_support::runTool("pdfinfo", {path});
    // A4 is 297 by 210 mm, which at 72 points to the inch is 841.89 by 595.28. The larger number
    // coming first is what shows the page is landscape.
    EXPECT_TRUE(info.text().contains("841.89 x 595.28 pts")) << info.text().toStdString();
    // The word boundary keeps a count such as 10 from passing as 1.
    EXPECT_TRUE(info.text().contains(QRegularExpression("Pages:\\s+1\\b"))) << info.text().toStdString();
    const test_support::ToolRun text = test_support::runTool("pdftotext", {path, "-"});
    // English ends on the page number; the Arabic page draws its foot
    // before the table, so there it is one run of words somewhere.
    if (!arabic)
      EXPECT_EQ(lastWords(path, 3), (QStringList{"1", "/", "1"}));
    else
      EXPECT_TRUE(lastWords(path, 10000).join(' ').contains(" 1 / 1 "));
    // The totals text is matched in English alone, because the Arabic statement has its words
    // translated.
    if (!arabic) {
      EXPECT_TRUE(text.text().contains("Total debit: 5345.00")) << text.text().toStdString();
    }
    // A picture of the page for a person to look at.
    (void)test_support::runTool(
        "pdftoppm", {"-png", "-r", "60", "-singlefile", path,
                     (test_support::testOutputDir() + QStringLiteral("/screenshots/finance_report_pdf_")) +
                         (arabic ? "ar" : "en")});
  }
}

TEST_F(ReportFiles, ALongStatementRepeatsItsHeaderOnEveryPage) {
  // Sixty vouchers of two lines each give 120 day book rows, enough to run past one page.
  for (int i = 0; i < 60; ++i) postReport("2024-01-10", "Journal", {dr("1000", 1), cr("4000", 1)}, "sale");
  QTemporaryDir folder;
  const Statement s = statementOf("Day Book");
  const QString path = folder.filePath("long.pdf");
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(FinanceReports::pdf(s, false));
  // Closing flushes the bytes to disk before the outside tool opens the file.
  out.close();
  const test_support::ToolRun text = test_support::runTool("pdftotext", {path, "-"});
  // The tool ends each page's text with a form feed, so counting them counts the pages.
  const int pages = text.text().count(QChar('\f'));
  // With a single page the repeated header would prove nothing, so the test stops here in that
  // case.
  ASSERT_GT(pages, 1);
  EXPECT_EQ(text.text().count("Day Book"), pages);
  // The last page must show its own number and the total, and on that page the two are the same.
  EXPECT_EQ(lastWords(path, 3), (QStringList{QString::number(pages), "/", QString::number(pages)}));
}

}  // namespace
