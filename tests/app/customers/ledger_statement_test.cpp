// The ledger statement: the period it names, its rows and totals, the
// closing balance, and a file name that stays inside the temporary folder
// whatever the customer is called.

#include <app/customers/ledger_statement.h>
#include <tests/support/outside_tool.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

namespace {

using customers::LedgerPeriod;
using store::Record;

std::int64_t day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)).toMSecsSinceEpoch(); }

Record ali(const Record& entries) {
  return Record{{"name", "Ali Traders Ltd"}, {"phone", "0501"}, {"transactions", entries}};
}

const Record kCompany = {{"name", "Corner Shop"}, {"currencySymbol", " ₹ "}};

TEST(LedgerStatement, WithoutEntriesItNamesAllTimeAndHasNoTable) {
  const auto f = customers::statementFacts(ali(Record::array()), {}, kCompany, "en");
  EXPECT_EQ(f.periodText, "All Time");
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(customers::statementFacts(ali(Record::array()), {}, std::nullopt, "en").companyName,
            "Your Company Name");
}

TEST(LedgerStatement, ThePeriodRowsTotalsAndBalanceFollowTheEntries) {
  const Record entries = Record::array(
      {Record{
           {"date", day(2024, 1, 5)}, {"debit", 500}, {"credit", 0}, {"voucher", "Bill"}, {"ref", "INV-1"}},
       Record{{"date", day(2024, 2, 20)},
              {"debit", 0},
              {"credit", 200},
              {"voucher", "Receipt"},
              {"ref", "RCPT-3 | By Cash"},
              {"receivedBy", "Admin"}}});
  const auto f = customers::statementFacts(ali(entries), {}, kCompany, "en");
  EXPECT_EQ(f.periodText, "05/01/2024  To  20/02/2024");
  ASSERT_EQ(f.rows.size(), 3u);
  EXPECT_EQ(f.rows[1][2], "RCPT-3\n(By Cash)\nBy: Admin");
  EXPECT_EQ(f.rows[0][4], "-");
  EXPECT_EQ(f.rows[2], (QStringList{"", "", "TOTAL", "500.00", "200.00"}));
  EXPECT_EQ(f.closingText, "CLOSING BALANCE : ₹ 300.00 (DUE)");
  // Kept beside the screenshots, to be looked at.
  const QString out = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(out);
  EXPECT_TRUE(customers::writeStatement(f, out).endsWith("Ali_Traders_Ltd_Ledger.pdf"));

  const auto feb = customers::statementFacts(
      ali(entries), LedgerPeriod::days(QDate(2024, 2, 1), QDate(2024, 2, 29)), kCompany, "en");
  EXPECT_EQ(feb.periodText, "01/02/2024  To  29/02/2024");
  EXPECT_EQ(feb.closingText, "CLOSING BALANCE : ₹ 200.00 (ADVANCE)");
  EXPECT_EQ(feb.rows.size(), 2u);
}

// Whether the page holds a patch of `color` at least `side` pixels square.
bool holdsPatch(const QImage& page, const QColor& color, int side) {
  for (int y = 0; y + side <= page.height(); y += side)
    for (int x = 0; x + side <= page.width(); x += side) {
      bool all = true;
      for (int dy = 0; dy < side && all; ++dy)
        for (int dx = 0; dx < side && all; ++dx) all = page.pixelColor(x + dx, y + dy) == color;
      if (all) return true;
    }
  return false;
}

// The statement's look, drawn in English and in Arabic and kept as pictures
// beside the screenshots: the table's heading band in slate, the period box
// and the closing balance in their tints, the grid and the balance's border
// in their own greys and blue.
TEST(LedgerStatement, ItIsDrawnInItsColoursInEveryDirection) {
  const Record entries = Record::array(
      {Record{
           {"date", day(2024, 1, 5)}, {"debit", 500}, {"credit", 0}, {"voucher", "Bill"}, {"ref", "INV-1"}},
       Record{{"date", day(2024, 2, 20)},
              {"debit", 0},
              {"credit", 200},
              {"voucher", "Receipt"},
              {"ref", "RCPT-3 | By Cash"},
              {"receivedBy", "Admin"}}});
  Record company = kCompany;
  company["address"] = "King Fahd Road, Riyadh";
  company["phone"] = "0112345678";
  const QString out = (test_support::testOutputDir() + QStringLiteral("/screenshots"));
  QDir().mkpath(out);
  for (const char* language : {"en", "ar"}) {
    QTemporaryDir folder;
    const auto facts = customers::statementFacts(ali(entries), {}, company, language);
    const QString pdf = customers::writeStatement(facts, folder.path());
    const QString png = out + "/customer_statement_" + language;
    ASSERT_TRUE(test_support::runTool("pdftoppm", {"-png", "-r", "72", "-singlefile", pdf, png}).ok())
        << language;
    const QImage page(png + ".png");
    // A4 at 72 dots an inch.
    ASSERT_NEAR(page.width(), 595, 1) << language;
    ASSERT_NEAR(page.height(), 842, 1) << language;
    struct Shade {
      QColor color;
      int side;
    };
    const Shade shades[] = {{QColor(0x37, 0x47, 0x4F), 6},
                            {QColor(0xF5, 0xF5, 0xF5), 6},
                            {QColor(0xE3, 0xF2, 0xFD), 6},
                            {QColor(0x90, 0xCA, 0xF9), 1},
                            {QColor(0xE0, 0xE0, 0xE0), 1}};
    for (const Shade& s : shades)
      EXPECT_TRUE(holdsPatch(page, s.color, s.side)) << language << " " << s.color.name().toStdString();
  }
}

TEST(LedgerStatement, TheFileNameIsSafeAndStaysInTheFolder) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {{"Ali Traders Ltd", "Ali_Traders_Ltd_Ledger.pdf"},
                        {"", "Customer_Ledger.pdf"},
                        {"../x", "___x_Ledger.pdf"},
                        {"a/b\\c:d", "a_b_c_d_Ledger.pdf"}};
  for (const Case& c : cases) EXPECT_EQ(customers::statementFileName(c.name), c.file) << c.name;
  EXPECT_EQ(customers::statementFileName(QString(200, QLatin1Char('x'))).size(), 80 + 11);

  QTemporaryDir folder;
  Record customer = ali(Record::array());
  customer["name"] = "../x";
  const auto facts = customers::statementFacts(customer, {}, kCompany, "en");
  const QString path = customers::writeStatement(facts, folder.path());
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).canonicalFilePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

}  // namespace
