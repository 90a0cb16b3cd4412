// The supplier statement: the period it names, its rows and totals, the
// closing balance and its mark, the tax number line, an A4 page, and a file
// name that stays inside the temporary folder.

#include <app/purchasing/supplier_statement.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using purchasing::LedgerPeriod;
using store::Record;

// Days fall in March 2025 and are read in the machine's local time zone, the default of this
// QDateTime constructor. The ranges below are given as plain dates, so the edge entries match only
// if the statement cuts its days in local time as well.
std::int64_t when(int day, int h, int m, int s, int ms = 0) {
  return QDateTime(QDate(2025, 3, day), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

// Credits come to 1000 + 300 = 1300 and debits to 400 + 250 = 650. The third entry sits on the
// last millisecond of 3 March and the fourth on the first of 4 March, so a range ending on 3 March
// must take one and leave the other.
Record acme() {
  auto e = [](std::int64_t date, double debit, double credit, const char* voucher, const char* ref) {
    Record r = {{"date", date}, {"debit", debit}, {"credit", credit}, {"voucher", voucher}, {"ref", ref}};
    // Payments alone name who paid; the purchases lack the key.
    if (debit > 0) r["paidBy"] = "Admin";
    return r;
  };
  return Record{{"name", "Acme Traders"},
                {"phone", "0501"},
                {"address", "Road 1"},
                {"gstNo", "27ABCDE1234F1Z5"},
                {"transactions",
                 Record::array({e(when(1, 10, 0, 0), 0, 1000, "Purchase", "PUR-001-2024-25"),
                                e(when(1, 10, 0, 0), 400, 0, "Payment on Purchase", "PUR-001-2024-25 | Cash"),
                                e(when(3, 23, 59, 59, 999), 250, 0, "Payment", "PAY-2 | By Cash"),
                                e(when(4, 0, 0, 0), 0, 300, "Purchase", "PUR-002-2024-25")})}};
}

// The blanks around the symbol are there to be trimmed: the closing line expects one blank on
// either side of SAR. The tax name supplies the words before the supplier's number, as in "GST
// No".
const Record kGstShop = {{"name", "Corner Shop"}, {"currencySymbol", " SAR "}, {"taxName", "GST"}};

TEST(SupplierStatement, ARangeListsItsEntriesWithTotalsAndThePayableBalance) {
  const auto f = purchasing::supplierStatementFacts(
      acme(), LedgerPeriod::days(QDate(2025, 3, 1), QDate(2025, 3, 3)), kGstShop);
  EXPECT_EQ(f.periodText, "01/03/2025  To  03/03/2025");
  // Three entries lie in the range, and the TOTAL row follows as the fourth.
  ASSERT_EQ(f.rows.size(), 4u);
  // The ref "PAY-2 | By Cash" is split at the bar: the number stays on the first line, the rest
  // goes into brackets below it, and the payer comes last.
  EXPECT_EQ(f.rows[2][2], "PAY-2\n(By Cash)\nBy: Admin");
  // A zero debit is shown as a dash, not as 0.00.
  EXPECT_EQ(f.rows[0][3], "-");
  EXPECT_EQ(f.rows[3], (QStringList{"", "", "TOTAL", "650.00", "1000.00"}));
  // 1000 bought less 650 paid leaves 350 owed to the supplier.
  EXPECT_EQ(f.closingText, "CLOSING BALANCE : SAR 350.00 (PAYABLE)");
  EXPECT_EQ(f.partyLine, "GST No: 27ABCDE1234F1Z5");
  EXPECT_EQ(f.fileName, "Acme_Traders_Ledger.pdf");
  EXPECT_EQ(f.shareText, "Ledger Statement for Acme Traders (01/03/2025  To  03/03/2025)");

  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  const QString path = customers::writeStatement(f, out);
  EXPECT_TRUE(path.endsWith("/Acme_Traders_Ledger.pdf"));
  const test_support::ToolRun info = test_support::runTool("pdfinfo", {path});
  ASSERT_TRUE(info.ok());
  // A4, 210 x 297 mm, expressed in points of 1/72 inch.
  EXPECT_TRUE(info.text().contains("595.28 x 841.89 pts")) << info.text().toStdString();
  // The layout option keeps columns side by side as on the page, and the last "-" sends the text
  // to standard output, where the test reads it.
  const test_support::ToolRun text = test_support::runTool("pdftotext", {"-layout", path, "-"});
  ASSERT_TRUE(text.ok());
  for (const char* s : {"SUPPLIER LEDGER", "Supplier Details:", "STATEMENT PERIOD: 01/03/2025",
                        "CLOSING BALANCE : SAR 350.00 (PAYABLE)", "Debit (SAR)", "GST No: 27ABCDE1234F1Z5"})
    EXPECT_TRUE(text.text().contains(QString::fromUtf8(s))) << s << "\n" << text.text().toStdString();
  // A picture of the page, to be looked at.
  test_support::runTool("pdftoppm", {"-png", "-r", "60", "-singlefile", path, out + "/Acme_Traders_Ledger"});
}

TEST(SupplierStatement, WithoutAFilterThePeriodRunsFromTheOldestToTheNewestEntry) {
  // An empty period takes in all four entries, hence 1300 - 650 = 650, and the shown dates come
  // from the entries themselves.
  const auto f = purchasing::supplierStatementFacts(acme(), {}, kGstShop);
  EXPECT_EQ(f.periodText, "01/03/2025  To  04/03/2025");
  EXPECT_EQ(f.closingText, "CLOSING BALANCE : SAR 650.00 (PAYABLE)");
}

TEST(SupplierStatement, TheMarkAndTheDefaultsFollowTheBalanceAndTheCompany) {
  struct Case {
    double debit, credit;
    const char* closing;
  };
  // More debit than credit is an advance, less is payable, and equal sums carry no mark but keep
  // the blank before it. Without a company there is no currency symbol, which leaves two blanks
  // after the colon.
  const Case cases[] = {{120, 0, "CLOSING BALANCE :  120.00 (ADVANCE PAID)"},
                        {50, 50, "CLOSING BALANCE :  0.00 "},
                        {0, 10, "CLOSING BALANCE :  10.00 (PAYABLE)"}};
  for (const Case& c : cases) {
    const Record s = {
        {"name", "X"},
        {"gstNo", "9"},
        {"transactions", Record::array({Record{{"date", 1}, {"debit", c.debit}, {"credit", c.credit}}})}};
    const auto f = purchasing::supplierStatementFacts(s, {}, std::nullopt);
    EXPECT_EQ(f.closingText, c.closing);
    EXPECT_EQ(f.companyName, "Your Company Name");
    EXPECT_EQ(f.partyLine, "Tax No: 9");
  }
}

TEST(SupplierStatement, WithoutEntriesItNamesAllTimeAndTheFileStaysInTheFolder) {
  // The slash would be read as a folder separator in a path, so it has to become an underscore in
  // the file name.
  Record s = {{"name", "A/B"}};
  const auto f = purchasing::supplierStatementFacts(s, {}, kGstShop);
  EXPECT_EQ(f.periodText, "All Time");
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(f.fileName, "A_B_Ledger.pdf");
  EXPECT_EQ(purchasing::supplierStatementFileName(""), "Supplier_Ledger.pdf");
  // A chosen range is still named when nothing falls into it; "All Time" is for a statement with
  // neither filter nor entries.
  const auto filtered = purchasing::supplierStatementFacts(
      acme(), LedgerPeriod::days(QDate(2025, 5, 1), QDate(2025, 5, 2)), kGstShop);
  EXPECT_EQ(filtered.periodText, "01/05/2025  To  02/05/2025");
  EXPECT_TRUE(filtered.empty());

  QTemporaryDir folder;
  const QString path = customers::writeStatement(f, folder.path());
  // The temporary folder may be reached through a symbolic link, so the returned path is compared
  // with the folder's resolved form.
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).canonicalFilePath());
  const test_support::ToolRun text = test_support::runTool("pdftotext", {path, "-"});
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text.text().contains("No transactions found for this period."));
  EXPECT_TRUE(text.text().contains("All Time"));
}

}  // namespace
