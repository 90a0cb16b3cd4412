// The accountant tools: their store and its refusal on a chart that gives a
// tool account another meaning, the shared month and day checks, the
// fifteen views, the bank statement import and matching, statement checks,
// and the fixed asset register with its depreciation and disposal.

#include <tests/support/records.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/finance/finance_advanced.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/sales/order_rules.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QDate>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace accountant_tools_test {

using finance::FinanceAdvanced;
using finance::FinanceEngine;
using finance::ViewRow;
using finance::VoucherLine;

// Turns a call into a comparable text: the failure's sentence if it throws, empty if it passes.
// Expecting "" therefore means that the call must succeed.
QString outcome(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return finance::failureText(e);
  }
  return {};
}

// The ledger's own refusals carry this prefix, while number-format and database errors don't, and
// the tests tell them apart by it. The text is read as UTF-8 because some sentences hold an en
// dash.
QString bad(const char* sentence) { return QStringLiteral("Bad state: ") + QString::fromUtf8(sentence); }

// Builds the debit side of a voucher in whole cents, so 15000 is 150.00; cr() below fills the
// other side. One of the two amounts is zero in every line built this way.
VoucherLine dr(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), cents, 0}; }
VoucherLine cr(const char* code, std::int64_t cents) { return {QString::fromLatin1(code), 0, cents}; }

// Posts the lines as one voucher and returns its id, which the tests pass on to matching, asset
// registration and reversal. The kind matters where a view groups by it.
std::int64_t voucher(const char* day, std::vector<VoucherLine> lines, const char* kind = "Journal",
                     const char* memo = "entry") {
  return FinanceEngine::postNow(QStringLiteral("primary"), QString::fromLatin1(day),
                                QString::fromLatin1(kind), lines, QString::fromUtf8(memo));
}

// Reads the first column of the first row. The query must yield a row, as counts do; a look-up
// that finds nothing throws.
std::int64_t scalar(const std::string& sql) {
  return store::Database::read([&](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
}

// Each row as "column=value" pairs joined by commas, null as "null".
QStringList shown(const std::vector<ViewRow>& rows) {
  // Rows and columns keep the order of the view, so comparing the texts checks names, order and
  // values at once.
  QStringList out;
  for (const ViewRow& row : rows) {
    QStringList cells;
    for (const auto& [column, value] : row)
      cells << column + QLatin1Char('=') + (value.isValid() ? value.toString() : QStringLiteral("null"));
    out << cells.join(QLatin1Char(','));
  }
  return out;
}

QStringList view(const char* key, const char* month) {
  return shown(FinanceAdvanced::reportNow(QString::fromLatin1(key), QString::fromLatin1(month)));
}

// One column of every row of a view.
QStringList column(const char* key, const char* month, const char* name) {
  // A row without the named column adds nothing, while a null value adds "null", so a misspelt
  // name gives an empty list.
  QStringList out;
  for (const ViewRow& row : FinanceAdvanced::reportNow(QString::fromLatin1(key), QString::fromLatin1(month)))
    for (const auto& [c, value] : row)
      if (c == QLatin1String(name)) out << (value.isValid() ? value.toString() : QStringLiteral("null"));
  return out;
}

// Tests that touch the store use this fixture; the plain checks of text and dates in ToolChecks
// run without it.
class Tools : public test_support::DataTest {};

// ---------------------------------------------------------------- store and checks

TEST_F(Tools, AMonthMustBeFourDigitsADashAndAMonthNumberForEveryView) {
  // The count is fixed first, so that the loops below can't pass by running over a shorter list.
  ASSERT_EQ(FinanceAdvanced::viewKeys().size(), 15);
  // These are a month above twelve, one without its zero, a short year, month zero and a leading
  // space, which isn't trimmed away here.
  for (const QString& key : FinanceAdvanced::viewKeys())
    for (const char* month : {"2024-13", "2024-1", "24-01", "2024-00", " 2024-01"})
      EXPECT_EQ(outcome([&] { FinanceAdvanced::reportNow(key, QString::fromLatin1(month)); }),
                bad("Use YYYY-MM."))
          << key.toStdString() << " " << month;
  // On a ledger without vouchers a valid month must still work for every view.
  for (const QString& key : FinanceAdvanced::viewKeys())
    EXPECT_EQ(outcome([&] { FinanceAdvanced::reportNow(key, QStringLiteral("2024-01")); }), "")
        << key.toStdString();
  // The month is valid, so the refusal concerns the key. Refund Review is a view, but its name in
  // small letters isn't accepted.
  EXPECT_EQ(
      outcome([] { FinanceAdvanced::reportNow(QStringLiteral("refund review"), QStringLiteral("2024-01")); }),
      bad("Unknown report"));
}

TEST(ToolChecks, MonthEndsDaysAndWholeNumbers) {
  // February is checked in a leap year and in a common one, next to a month of 31 days and one of
  // 30.
  const std::pair<const char*, const char*> ends[] = {{"2024-02", "2024-02-29"},
                                                      {"2023-02", "2023-02-28"},
                                                      {"2024-12", "2024-12-31"},
                                                      {"2024-04", "2024-04-30"}};
  for (const auto& [month, end] : ends) EXPECT_EQ(FinanceAdvanced::monthEnd(QString::fromLatin1(month)), end);
  const QString today = FinanceEngine::today();
  // Today is the last day accepted; tomorrow, in the list below, is refused with the same sentence
  // as a day that doesn't exist.
  EXPECT_EQ(FinanceAdvanced::day(today), today);
  for (const QString& d : {QStringLiteral("2024-02-30"), QStringLiteral("2024-2-05"),
                           FinanceEngine::day(QDate::currentDate().addDays(1))})
    EXPECT_EQ(outcome([&] { FinanceAdvanced::day(d); }), bad("Enter a valid date, not in the future."))
        << d.toStdString();
  // Spaces around the number are dropped, but letters, an empty text and a decimal point are
  // errors.
  EXPECT_EQ(FinanceAdvanced::integer(QStringLiteral(" 42 ")), 42);
  for (const char* text : {"12a", "", "1.5"}) {
    const QString failure = outcome([&] { FinanceAdvanced::integer(QString::fromLatin1(text)); });
    EXPECT_FALSE(failure.isEmpty()) << text;
    EXPECT_FALSE(failure.startsWith("Bad state: ")) << "a number-format error, not a ledger refusal";
  }
  // The result is in cents and keeps its sign. A single decimal stands for tens of cents, so -12.5
  // becomes -1250.
  EXPECT_EQ(FinanceAdvanced::signedAmount(QStringLiteral(" -12.5 ")), -1250);
  EXPECT_EQ(FinanceAdvanced::signedAmount(QStringLiteral("150.00")), 15000);
  // A plus sign, a third decimal, a doubled minus and a thousands separator are refused and not
  // rounded or skipped.
  for (const char* text : {"+5", "-12.345", "--1", "1,000"})
    EXPECT_EQ(outcome([&] { FinanceAdvanced::signedAmount(QString::fromLatin1(text)); }),
              bad("Use a positive amount with up to two decimals."))
        << text;
}

TEST_F(Tools, AToolAccountGivenAnotherMeaningStopsEveryToolAndLeavesNoToolTable) {
  // The ledger's tables must exist before the conflicting account can be inserted, while the tools
  // have not yet been set up. Their first use below then meets the conflict.
  FinanceEngine::readyNow();
  store::Database::write([](SQLite::Database& db) {
    db.exec("INSERT INTO op_fin_accounts (code, name, kind) VALUES ('5500', 'Bank charges', 'Expense')");
  });
  // Depreciation posts its expense to 5500, so an account of that code with another name must stop
  // the tools before they post to it.
  const QString message = bad("Account 5500 is already assigned differently. Review Chart of Accounts.");
  EXPECT_EQ(
      outcome([] { FinanceAdvanced::reportNow(QStringLiteral("Fixed Assets"), QStringLiteral("2024-01")); }),
      message);
  EXPECT_EQ(outcome([] {
              FinanceAdvanced::importBankCsvNow(
                  QStringLiteral("account,reference,date,amount\n"
                                 "1010,A,2024-01-02,1.00"));
            }),
            message);
  // Asset 1 doesn't exist either, yet the message is about the account: the chart is checked
  // before the arguments.
  EXPECT_EQ(outcome([] {
              FinanceAdvanced::depreciateNow(1, QStringLiteral("2024-01"), QStringLiteral("primary"));
            }),
            message);
  // None of the eleven tool tables may remain, because a setup that stops on a conflict is undone
  // as a whole.
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'op_fin_%' AND name IN ("
                   "'op_fin_aging_review','op_fin_cost_moves','op_fin_statement_checks','op_fin_assets',"
                   "'op_fin_asset_disposals','op_fin_depreciation','op_fin_bank_items','op_fin_cash_class',"
                   "'op_fin_centers','op_fin_center_tags','op_fin_budgets')"),
            0);
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_accounts WHERE code = '1590'"), 0)
      << "undone with the tables";
}

TEST_F(Tools, ActiveVouchersAndTheLockAsTheToolsSeeThem) {
  const std::int64_t kept = voucher("2024-03-01", {dr("1000", 100), cr("3000", 100)});
  const std::int64_t reversed = voucher("2024-03-02", {dr("1000", 100), cr("3000", 100)});
  FinanceEngine::reverseNow(reversed, QStringLiteral("primary"));
  // A reversal is a voucher of its own that points back to the one it cancels through reversal_of.
  const std::int64_t reversal = scalar("SELECT id FROM op_fin_journal WHERE reversal_of IS NOT NULL");
  FinanceEngine::lockNow(QStringLiteral("2024-03-31"));
  FinanceAdvanced::readyNow();
  // The checks run inside the write because activeJournal() and unlocked() take the open database.
  store::Database::write([&](SQLite::Database& db) {
    EXPECT_EQ(FinanceAdvanced::activeJournal(db, kept).day, "2024-03-01");
    // A reversed voucher, the reversal itself and an unknown id are all refused with one sentence,
    // so none of them can serve as the base for a tool's entry.
    for (std::int64_t id : {reversed, reversal, std::int64_t(9999)})
      EXPECT_EQ(outcome([&] { FinanceAdvanced::activeJournal(db, id); }), bad("Voucher missing or reversed."))
          << id;
    // The lock includes its own day: 31 March is closed and 1 April is the first open day.
    EXPECT_EQ(outcome([&] { FinanceAdvanced::unlocked(db, QStringLiteral("2024-03-31")); }),
              bad("Accounting period is locked."));
    EXPECT_EQ(outcome([&] { FinanceAdvanced::unlocked(db, QStringLiteral("2024-04-01")); }), "");
  });
}

// ---------------------------------------------------------------- bank

const char* const kStatement =
    "account,reference,date,amount\r\n1010,ST-1,2024-03-05,150.00\r\n\r\n 1010 , ST-2 , 2024-03-06 , -20.5 "
    "\r\n";

TEST_F(Tools, TheStatementImportTakesNewLinesOnceAndRefusesAConflictWhole) {
  // Two items come out of the text: its CRLF line ends, the blank line and the spaces around the
  // fields of ST-2 don't matter.
  EXPECT_EQ(FinanceAdvanced::importBankCsvNow(QString::fromLatin1(kStatement)), 2);
  // Lines already stored with the same content are skipped, so the same statement can be imported
  // again without doubling anything.
  EXPECT_EQ(FinanceAdvanced::importBankCsvNow(QString::fromLatin1(kStatement)), 0);
  EXPECT_EQ(FinanceAdvanced::importBankCsvNow(QStringLiteral(
                "account,reference,date,amount\n1010,ST-1,2024-03-05,150.00\n1020,ST-1,2024-03-05,150.00")),
            1)
      << "the same reference on the card clearing account is another item";
  // ST-9 is new and stands first, while ST-1 comes with 151.00 against the stored 150.00. The
  // order shows that an accepted line is undone when a later one conflicts.
  const QString conflicting =
      QStringLiteral("account,reference,date,amount\n1010,ST-9,2024-03-07,1.00\n1010,ST-1,2024-03-05,151.00");
  EXPECT_EQ(outcome([&] { FinanceAdvanced::importBankCsvNow(conflicting); }),
            bad("Conflicting statement reference: ST-1"));
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_bank_items"), 3) << "ST-9 went with the refusal";
  // Item 3 stands before item 2, so the day comes before the order of import. The amount -20.5 is
  // stored as -2050 cents.
  EXPECT_EQ(view("Bank Reconciliation", "2024-03").join('\n'),
            "id=1,code=1010,ref=ST-1,day=2024-03-05,amount=15000,journal=null,status=Unmatched\n"
            "id=3,code=1020,ref=ST-1,day=2024-03-05,amount=15000,journal=null,status=Unmatched\n"
            "id=2,code=1010,ref=ST-2,day=2024-03-06,amount=-2050,journal=null,status=Unmatched");
}

TEST_F(Tools, TheStatementImportRefusesBadTextWithItsSentence) {
  const QString header = QStringLiteral("account,reference,date,amount\n");
  QString tooMany = header;
  // One row above the limit; the text of exactly 5000 further down must pass.
  for (int i = 0; i < 5001; ++i) tooMany += QStringLiteral("1010,R%1,2024-03-05,1.00\n").arg(i);
  const QString tomorrow = FinanceEngine::day(QDate::currentDate().addDays(1));
  struct Case {
    QString text;
    const char* message;
  };
  // The cases cover the row count, the header with its column order, the shape of a row, zero and
  // malformed amounts, and dates. An extra comma makes five fields, quotes aren't read, 1000 isn't
  // a bank or card account, and a blank reference is refused.
  const Case cases[] = {
      {header, "Import 1\u20135000 rows at a time."},
      {tooMany, "Import 1\u20135000 rows at a time."},
      {QString(), "Required header: account,reference,date,amount"},
      {QStringLiteral("reference,account,date,amount\n1010,A,2024-03-05,1.00"),
       "Required header: account,reference,date,amount"},
      {header + QStringLiteral("1010,ST,1,2024-03-05,1.00"),
       "Invalid CSV row: 1010,ST,1,2024-03-05,1.00. Use unquoted fields without embedded commas."},
      {header + QStringLiteral("1010,\"ST\",2024-03-05,1.00"),
       "Invalid CSV row: 1010,\"ST\",2024-03-05,1.00. Use unquoted fields without embedded commas."},
      {header + QStringLiteral("1000,ST,2024-03-05,1.00"),
       "Invalid CSV row: 1000,ST,2024-03-05,1.00. Use unquoted fields without embedded commas."},
      {header + QStringLiteral("1010, ,2024-03-05,1.00"),
       "Invalid CSV row: 1010, ,2024-03-05,1.00. Use unquoted fields without embedded commas."},
      {header + QStringLiteral("1010,ST,2024-03-05,-0"), "Zero statement amount."},
      {header + QStringLiteral("1010,ST,2024-03-05,0.00"), "Zero statement amount."},
      {header + QStringLiteral("1010,ST,2024-03-05,+5"), "Use a positive amount with up to two decimals."},
      {header + QStringLiteral("1010,ST,2024-03-05,-12.345"),
       "Use a positive amount with up to two decimals."},
      {header + QStringLiteral("1010,ST,2024-3-05,1.00"), "Enter a valid date, not in the future."},
      {header + QStringLiteral("1010,ST,") + tomorrow + QStringLiteral(",1.00"),
       "Enter a valid date, not in the future."},
  };
  // The printed text is cut to 80 characters because one of the cases has thousands of rows.
  for (const Case& c : cases)
    EXPECT_EQ(outcome([&] { FinanceAdvanced::importBankCsvNow(c.text); }), bad(c.message))
        << c.text.left(80).toStdString();
  // Not one of the refused texts left an item behind.
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_bank_items"), 0);

  QString full = header;
  for (int i = 0; i < 5000; ++i) full += QStringLiteral("1010,R%1,2024-03-05,1.00\n").arg(i);
  EXPECT_EQ(FinanceAdvanced::importBankCsvNow(full), 5000);
  // The day of the lock is closed to imports as well, even for a reference not seen before.
  FinanceEngine::lockNow(QStringLiteral("2024-03-05"));
  EXPECT_EQ(
      outcome([&] { FinanceAdvanced::importBankCsvNow(header + QStringLiteral("1010,L,2024-03-05,1.00")); }),
      bad("Accounting period is locked."));
}

TEST_F(Tools, AnItemMatchesOneVoucherOfTheSameAccountAndSignedAmountNotLaterThanIt) {
  FinanceAdvanced::importBankCsvNow(
      QStringLiteral("account,reference,date,amount\n"
                     "1010,ST-1,2024-03-05,150.00\n1010,ST-M,2024-03-05,-150.00\n"
                     "1020,ST-C,2024-03-05,150.00\n1010,ST-E,2024-03-04,150.00\n"
                     "1010,ST-2,2024-03-06,150.00\n1020,ST-D,2024-03-06,20.00"));
  // Finds an item by its reference alone, which works because the references in this test are
  // unique across both accounts.
  const auto item = [](const char* ref) {
    return scalar(std::string("SELECT id FROM op_fin_bank_items WHERE ref = '") + ref + "'");
  };
  const std::int64_t deposit = voucher("2024-03-05", {dr("1010", 15000), cr("4000", 15000)});
  // This voucher has a bank line and a card line, so each account can be matched to an item of its
  // own.
  const std::int64_t both = voucher("2024-03-05", {dr("1010", 15000), dr("1020", 2000), cr("4000", 17000)});
  struct Case {
    const char* ref;
    std::int64_t voucher;
    const char* message;  // empty: matched
  };
  // The order matters, because the first match of ST-1 sets up the refusal that follows it. ST-M
  // has the wrong sign, ST-C the wrong account, and ST-E is dated a day before the voucher. ST-D
  // is a day later than its voucher, which is allowed.
  const Case cases[] = {
      {"ST-M", deposit, "Account and signed amount must match exactly."},
      {"ST-C", deposit, "Account and signed amount must match exactly."},
      {"ST-E", deposit, "Voucher is later than statement item."},
      {"ST-1", 9999, "Voucher missing or reversed."},
      {"ST-1", deposit, ""},
      {"ST-1", deposit, "Statement item already matched."},
      {"ST-D", both, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome([&] { FinanceAdvanced::matchNow(item(c.ref), c.voucher); }),
              *c.message ? bad(c.message) : QString())
        << c.ref;
  EXPECT_EQ(outcome([&] { FinanceAdvanced::matchNow(9999, deposit); }), bad("Statement item not found."));
  // ST-2 fits the deposit in account, amount and day, but ST-1 already holds that voucher. The
  // database's unique constraint stops it, so the message has no ledger prefix.
  const QString second = outcome([&] { FinanceAdvanced::matchNow(item("ST-2"), deposit); });
  EXPECT_TRUE(second.contains("UNIQUE"))
      << "a voucher matches one item per account: " << second.toStdString();
  EXPECT_FALSE(second.startsWith("Bad state: "));
  // Matching works by account: the 20.00 on 1020 is taken by ST-D, while the 150.00 on 1010 of the
  // same voucher is still open.
  EXPECT_EQ(column("Unmatched Bank Ledger", "2024-03", "id"), (QStringList{QString::number(both)}))
      << "the deposit and the card line are matched, the bank line of the other is not";
  FinanceAdvanced::unmatchNow(item("ST-1"));
  // After ST-1 is released just ST-D keeps its voucher.
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_bank_items WHERE journal IS NOT NULL"), 1);
  EXPECT_EQ(outcome([&] { FinanceAdvanced::unmatchNow(9999); }), bad("Statement item not found."));
}

TEST_F(Tools, AStatementCheckSetsTheStatementBesideItsItemsAndTheLedger) {
  // The ledger of 1010 runs 100000 + 50000 - 20000 = 130000 by the end of March, the closing
  // balance given below.
  voucher("2024-02-10", {dr("1010", 100000), cr("3000", 100000)});
  const std::int64_t in = voucher("2024-03-03", {dr("1010", 50000), cr("4000", 50000)});
  voucher("2024-03-20", {dr("5100", 20000), cr("1010", 20000)});
  FinanceAdvanced::importBankCsvNow(
      QStringLiteral("account,reference,date,amount\n"
                     "1010,IN,2024-03-04,500.00\n1010,OUT,2024-03-21,-200.00"));
  FinanceAdvanced::matchNow(scalar("SELECT id FROM op_fin_bank_items WHERE ref = 'IN'"), in);
  // The opening 100000 with the items +50000 and -20000 gives the closing 130000, hence a
  // statement difference of 0. The receipt is matched, so the ledger lines left over are 100000
  // and -20000, which make the outstanding 80000. The one unmatched item is OUT.
  FinanceAdvanced::statementCheckNow(QStringLiteral("2024-03"), QStringLiteral("1010"), 100000, 130000,
                                     QStringLiteral("primary"));
  const QStringList rows = view("Statement Check", "2024-03");
  ASSERT_EQ(rows.size(), 1);
  // The comparison stops after the actor, which leaves the rest of the row open.
  EXPECT_TRUE(rows[0].startsWith(
      "id=1,month=2024-03,code=1010,opening=100000,closing=130000,statement_difference=0,"
      "ledger=130000,outstanding=80000,adjusted_difference=80000,unmatched=1,actor=primary,"))
      << rows[0].toStdString();
  EXPECT_EQ(view("Statement Check", "2024-02"), QStringList());

  struct Case {
    const char* month;
    const char* code;
    const char* actor;
    const char* message;
  };
  // Taken from the current date so that the month is well formed but still to come, whenever the
  // test runs.
  const QString nextMonth = QDate::currentDate().addMonths(1).toString(QStringLiteral("yyyy-MM"));
  const Case cases[] = {{"2024-3", "1010", "primary", "Use YYYY-MM."},
                        {"2024-03", "1000", "primary", "Bank/card account and accountant required."},
                        {"2024-03", "1010", " ", "Bank/card account and accountant required."}};
  for (const Case& c : cases)
    EXPECT_EQ(outcome([&] {
                FinanceAdvanced::statementCheckNow(QString::fromLatin1(c.month), QString::fromLatin1(c.code),
                                                   0, 0, QString::fromLatin1(c.actor));
              }),
              bad(c.message));
  EXPECT_EQ(outcome([&] {
              FinanceAdvanced::statementCheckNow(nextMonth, QStringLiteral("1010"), 0, 0, "primary");
            }),
            bad("Enter a valid date, not in the future."));
  // Just the first day of March is locked here, and that is enough to refuse a check for the whole
  // month.
  FinanceEngine::lockNow(QStringLiteral("2024-03-01"));
  EXPECT_EQ(outcome([&] {
              FinanceAdvanced::statementCheckNow(QStringLiteral("2024-03"), QStringLiteral("1010"), 0, 0,
                                                 "primary");
            }),
            bad("Accounting period is locked."))
      << "a month whose first day is locked";
}

TEST_F(Tools, AStatementLineByHandIsCheckedAndADuplicateFailsOnTheStore) {
  // The reference is stored without its spaces, and for that reason the plain CARD-1 below counts
  // as the same one.
  FinanceAdvanced::bankItemNow(QStringLiteral("1020"), QStringLiteral(" CARD-1 "),
                               QStringLiteral("2024-03-05"), -100);
  EXPECT_EQ(column("Bank Reconciliation", "2024-03", "ref"), (QStringList{"CARD-1"}));
  // One rule is broken at a time: the cash account, a blank reference, an amount of zero.
  for (const auto& [code, ref, amount] :
       {std::tuple{"1000", "X", 1}, std::tuple{"1010", " ", 1}, std::tuple{"1010", "X", 0}})
    EXPECT_EQ(outcome([&] {
                FinanceAdvanced::bankItemNow(QString::fromLatin1(code), QString::fromLatin1(ref),
                                             QStringLiteral("2024-03-05"), amount);
              }),
              bad("Use bank 1010 or card clearing 1020, unique statement reference and nonzero amount."));
  // Day and amount differ from the first entry, yet account and reference alone make it a
  // duplicate. The import skips a repeated line or names the conflict; here the unique constraint
  // answers.
  const QString duplicate = outcome([] {
    FinanceAdvanced::bankItemNow(QStringLiteral("1020"), QStringLiteral("CARD-1"),
                                 QStringLiteral("2024-03-06"), 5);
  });
  EXPECT_TRUE(duplicate.contains("UNIQUE")) << duplicate.toStdString();
}

// ---------------------------------------------------------------- assets

TEST_F(Tools, AnAssetDepreciatesMonthByMonthFromTheMonthAfterItsAcquisition) {
  // The voucher's debit to 1500 supplies the cost and its day the acquisition date; neither is
  // passed to assetNow().
  const std::int64_t bought = voucher("2024-01-20", {dr("1500", 100000), cr("1000", 100000)});
  const std::int64_t asset =
      FinanceAdvanced::assetNow(QStringLiteral(" Oven "), QStringLiteral("Kitchen"), bought, 0, 3);
  // Tries one month for this asset and returns the refusal, or an empty text when it was posted.
  const auto post = [&](const char* month) {
    return outcome([&] {
      FinanceAdvanced::depreciateNow(asset, QString::fromLatin1(month), QStringLiteral("primary"));
    });
  };
  // The month of the purchase carries no depreciation. With a life of three months the allowed
  // ones are February, March and April.
  EXPECT_EQ(post("2024-01"), bad("Month must be within useful life, starting the month after acquisition."));
  // March can't be posted while February is missing, so the months stay without gaps.
  EXPECT_EQ(post("2024-03"), bad("Post all earlier months first; duplicate months cannot be posted."));
  for (const char* m : {"2024-02", "2024-03", "2024-04"}) EXPECT_EQ(post(m), "") << m;
  EXPECT_EQ(post("2024-04"), bad("Post all earlier months first; duplicate months cannot be posted."));
  // May would be a fourth month and lies beyond the useful life.
  EXPECT_EQ(post("2024-05"), bad("Month must be within useful life, starting the month after acquisition."));
  const std::string posted = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(
        db,
        "SELECT j.day, j.kind, j.memo, l.code, l.debit, l.credit FROM op_fin_journal j JOIN "
        "op_fin_lines l ON l.journal_id = j.id WHERE j.kind = 'Depreciation' ORDER BY j.id, l.code");
    std::string out;
    while (q.executeStep())
      out += q.getColumn(0).getString() + " " + q.getColumn(2).getString() + " " +
             q.getColumn(3).getString() + " " + q.getColumn(4).getString() + "/" +
             q.getColumn(5).getString() + "\n";
    return out;
  });
  // 100000 over three months is 33333 with a remainder, and the last month takes it: 100000 - 2 x
  // 33333 = 33334. Entries are dated at the month's end, here 29 February in the leap year,
  // debiting 5500 and crediting 1590.
  EXPECT_EQ(posted,
            "2024-02-29 Asset 1 / 2024-02 1590 0/33333\n2024-02-29 Asset 1 / 2024-02 5500 33333/0\n"
            "2024-03-31 Asset 1 / 2024-03 1590 0/33333\n2024-03-31 Asset 1 / 2024-03 5500 33333/0\n"
            "2024-04-30 Asset 1 / 2024-04 1590 0/33334\n2024-04-30 Asset 1 / 2024-04 5500 33334/0\n");
  // The view is asked for January and still shows the full 100000, although the entries are dated
  // from February to April: the figure isn't cut off at the chosen month.
  EXPECT_EQ(
      view("Fixed Assets", "2024-01"),
      (QStringList{QStringLiteral("id=1,name=Oven,category=Kitchen,acquisition=%1,day=2024-01-20,cost=100000,"
                                  "residual=0,months=3,disposed_day=null,depreciated=100000,"
                                  "acquisition_reversed=0")
                       .arg(bought)}));
  EXPECT_EQ(outcome([&] { FinanceAdvanced::depreciateNow(77, QStringLiteral("2024-02"), "primary"); }),
            bad("Asset not found."));
}

TEST_F(Tools, EvenMonthsWithAResidualAndAMonthThatRoundsToZero) {
  // The residual is taken off first: (100000 - 10000) / 36 gives exactly 2500 a month.
  const std::int64_t even = FinanceAdvanced::assetNow(
      "Van", "Vehicles", voucher("2023-01-15", {dr("1500", 100000), cr("1000", 100000)}), 10000, 36);
  // The month number is padded to two digits, as the month check demands.
  for (int m = 2; m <= 4; ++m)
    FinanceAdvanced::depreciateNow(even, QStringLiteral("2023-%1").arg(m, 2, 10, QChar('0')), "primary");
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_depreciation WHERE asset = 1 AND amount = 2500"), 3);
  // Five cents over ten months is half a cent a month, which comes to zero, so no empty voucher is
  // posted.
  const std::int64_t tiny = FinanceAdvanced::assetNow(
      "Pen", "Office", voucher("2024-01-10", {dr("1500", 5), cr("1000", 5)}), 0, 10);
  EXPECT_EQ(outcome([&] { FinanceAdvanced::depreciateNow(tiny, QStringLiteral("2024-02"), "primary"); }),
            bad("Monthly depreciation rounds to zero; review useful life."));
}

TEST_F(Tools, RegistrationNeedsAnActiveVoucherDebitingFixedAssets) {
  // Three vouchers tell the cases apart: this one credits 1500, the next doesn't touch it, and the
  // last debits it as a purchase should.
  const std::int64_t credit = voucher("2024-01-10", {dr("1000", 5000), cr("1500", 5000)});
  const std::int64_t none = voucher("2024-01-10", {dr("1200", 5000), cr("1000", 5000)});
  const std::int64_t bought = voucher("2024-01-10", {dr("1500", 5000), cr("1000", 5000)});
  struct Case {
    const char* name;
    const char* category;
    std::int64_t voucher;
    std::int64_t residual;
    std::int64_t months;
    const char* message;
  };
  // The credit voucher does have a line on 1500, so it passes the look for one and fails on cost,
  // where even a residual of 0 isn't below it. A residual equal to the cost of 5000 is refused
  // too. A life of 601 months is one above the limit.
  const Case cases[] = {
      {" ", "Office", bought, 0, 12, "Enter name, category, residual and useful life (1\u2013600 months)."},
      {"Desk", "Office", bought, 0, 601,
       "Enter name, category, residual and useful life (1\u2013600 months)."},
      {"Desk", "Office", bought, -1, 12,
       "Enter name, category, residual and useful life (1\u2013600 months)."},
      {"Desk", "Office", 9999, 0, 12, "Voucher missing or reversed."},
      {"Desk", "Office", none, 0, 12, "Voucher needs a debit to Fixed assets (1500)."},
      {"Desk", "Office", credit, 0, 12, "Residual must be below acquisition cost."},
      {"Desk", "Office", bought, 5000, 12, "Residual must be below acquisition cost."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome([&] {
                FinanceAdvanced::assetNow(QString::fromLatin1(c.name), QString::fromLatin1(c.category),
                                          c.voucher, c.residual, c.months);
              }),
              bad(c.message))
        << c.message;
  // 600 months is the longest life accepted, and this registration uses up the voucher.
  FinanceAdvanced::assetNow("Desk", "Office", bought, 0, 600);
  // One acquisition voucher backs one asset, so a second registration with valid values fails on
  // the unique constraint.
  const QString again = outcome([&] { FinanceAdvanced::assetNow("Desk", "Office", bought, 0, 12); });
  EXPECT_TRUE(again.contains("UNIQUE")) << again.toStdString();
}

TEST_F(Tools, ADisposalClearsTheAssetAtItsBookValueWithTheGainOrLoss) {
  struct Case {
    const char* name;
    std::int64_t proceeds;
    const char* lines;
  };
  // 120000 over 12 months is 10000 a month; after three months 30000 is written down and the book
  // value is 90000. Proceeds of 100000 leave a gain of 10000 on 4200, no proceeds put the whole
  // 90000 on 5600 as a loss, and 90000 leaves neither line.
  const Case cases[] = {
      {"sold at a gain", 100000, "1000 100000/0; 1500 0/120000; 1590 30000/0; 4200 0/10000"},
      {"written off", 0, "1500 0/120000; 1590 30000/0; 5600 90000/0"},
      {"sold at book value", 90000, "1000 90000/0; 1500 0/120000; 1590 30000/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is taken down and set up again so that every case starts with an empty store,
    // although all of them run in one test.
    test_support::DataTest::TearDown();
    test_support::DataTest::SetUp();
    const std::int64_t asset = FinanceAdvanced::assetNow(
        "Till", "Shop", voucher("2024-01-10", {dr("1500", 120000), cr("1010", 120000)}), 0, 12);
    // A disposal on 15 May needs February to April posted first. May isn't complete by then and
    // isn't asked for.
    EXPECT_EQ(outcome([&] {
                FinanceAdvanced::disposeAssetNow(asset, QStringLiteral("2024-05-15"), "1000", c.proceeds,
                                                 "primary");
              }),
              bad("Post earlier completed depreciation months before disposal."));
    for (const char* m : {"2024-02", "2024-03", "2024-04"})
      FinanceAdvanced::depreciateNow(asset, m, "primary");
    const std::int64_t disposal =
        FinanceAdvanced::disposeAssetNow(asset, QStringLiteral("2024-05-15"), "1000", c.proceeds, "primary");
    // Lines are sorted by code and written as debit/credit, so one text shows which accounts are
    // touched, and that cash has no line when there are no proceeds.
    const std::string lines = store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db,
                          "SELECT code, debit, credit FROM op_fin_lines WHERE journal_id = ? ORDER BY code");
      q.bind(1, static_cast<std::int64_t>(disposal));
      std::string out;
      while (q.executeStep())
        out += (out.empty() ? "" : "; ") + q.getColumn(0).getString() + " " + q.getColumn(1).getString() +
               "/" + q.getColumn(2).getString();
      return out;
    });
    EXPECT_EQ(lines, c.lines);
    // May lies within the useful life and is next in order, so the disposal alone is what stops
    // it.
    EXPECT_EQ(outcome([&] { FinanceAdvanced::depreciateNow(asset, "2024-05", "primary"); }),
              bad("Asset disposed."));
    EXPECT_EQ(outcome([&] { FinanceAdvanced::disposeAssetNow(asset, "2024-05-16", "1000", 0, "primary"); }),
              bad("Asset already disposed."));
    EXPECT_EQ(column("Fixed Assets", "2024-05", "disposed_day"), (QStringList{"2024-05-15"}));
  }
}

TEST_F(Tools, ADisposalRefusesWhatItCannotClear) {
  const std::int64_t asset = FinanceAdvanced::assetNow(
      "Till", "Shop", voucher("2024-01-10", {dr("1500", 120000), cr("1010", 120000)}), 0, 12);
  // May is posted as well this time, at the month's end, so a disposal on 15 May would come before
  // depreciation already in the ledger.
  for (const char* m : {"2024-02", "2024-03", "2024-04", "2024-05"})
    FinanceAdvanced::depreciateNow(asset, m, "primary");
  struct Case {
    const char* day;
    const char* account;
    std::int64_t proceeds;
    const char* actor;
    const char* message;
  };
  // For 9 January depreciation also exists after the date, but the answer names the acquisition,
  // so that check comes first. The card clearing account 1020, good for statement items, can't
  // take the proceeds.
  const Case cases[] = {
      {"2024-05-15", "1000", 100000, "primary", "Depreciation exists after disposal date."},
      {"2024-01-09", "1000", 0, "primary", "Disposal precedes acquisition."},
      {"2024-05-31", "1020", 0, "primary", "Enter valid proceeds, cash/bank account and accountant."},
      {"2024-05-31", "1000", -1, "primary", "Enter valid proceeds, cash/bank account and accountant."},
      {"2024-05-31", "1000", 0, " ", "Enter valid proceeds, cash/bank account and accountant."},
      {"2024-5-31", "1000", 0, "primary", "Enter a valid date, not in the future."},
  };
  // Counted before and after, because a refused disposal must leave no voucher in the ledger.
  const std::int64_t vouchers = scalar("SELECT count(*) FROM op_fin_journal");
  for (const Case& c : cases)
    EXPECT_EQ(outcome([&] {
                FinanceAdvanced::disposeAssetNow(asset, QString::fromLatin1(c.day),
                                                 QString::fromLatin1(c.account), c.proceeds,
                                                 QString::fromLatin1(c.actor));
              }),
              bad(c.message))
        << c.message;
  EXPECT_EQ(outcome([&] { FinanceAdvanced::disposeAssetNow(99, "2024-05-31", "1000", 0, "primary"); }),
            bad("Asset not found."));
  EXPECT_EQ(scalar("SELECT count(*) FROM op_fin_journal"), vouchers);
}

TEST_F(Tools, AReversedAcquisitionStopsDepreciationAndShowsInTheRegister) {
  const std::int64_t bought = voucher("2024-01-10", {dr("1500", 120000), cr("1010", 120000)});
  const std::int64_t asset = FinanceAdvanced::assetNow("Till", "Shop", bought, 0, 12);
  // The asset was registered while its voucher was active. Depreciation and disposal check it
  // again, so reversing it later stops both.
  FinanceEngine::reverseNow(bought, QStringLiteral("primary"));
  EXPECT_EQ(outcome([&] { FinanceAdvanced::depreciateNow(asset, "2024-02", "primary"); }),
            bad("Voucher missing or reversed."));
  EXPECT_EQ(outcome([&] { FinanceAdvanced::disposeAssetNow(asset, "2024-02-01", "1000", 0, "primary"); }),
            bad("Voucher missing or reversed."));
  // The asset stays in the register, marked by this column and not removed.
  EXPECT_EQ(column("Fixed Assets", "2024-02", "acquisition_reversed"), (QStringList{"1"}));
}

// ---------------------------------------------------------------- views over the ledger

TEST_F(Tools, TheMonthlyViewsReadTheLedgerOfTheirMonth) {
  // The receipt balances as 11500 = 10000 + 1500, with the tax on 2100; the payment carries its
  // tax on 1300.
  voucher("2024-03-02", {dr("1000", 11500), cr("4000", 10000), cr("2100", 1500)}, "Receipt");
  voucher("2024-03-03", {dr("1200", 10000), dr("1300", 1500), cr("1010", 11500)}, "Payment");
  // Dated one day after the end of March, so its amounts would change the figures below if a view
  // reached past its month.
  voucher("2024-04-01", {dr("1000", 115), cr("4000", 100), cr("2100", 15)}, "Receipt");
  const std::int64_t transfer = voucher("2024-03-04", {dr("1010", 5000), cr("1000", 5000)});
  const std::int64_t rent = voucher("2024-03-05", {dr("5100", 3000), cr("1000", 3000)});
  // The reversal is dated today and not in March, so views by date still show the rent in March
  // while views of active vouchers drop it.
  FinanceEngine::reverseNow(rent, QStringLiteral("primary"));
  // The amount is credit less debit: tax paid on purchases counts as -1500 and tax charged on
  // sales as +1500.
  EXPECT_EQ(view("VAT Ledger", "2024-03").join('\n'),
            "code=1300,name=Input VAT,debit=1500,credit=0,amount=-1500\n"
            "code=2100,name=Output VAT,debit=0,credit=1500,amount=1500");
  const QStringList cash = column("Cash Flow", "2024-03", "id");
  EXPECT_FALSE(cash.contains(QString::number(transfer))) << "a transfer between cash and bank moves no cash";
  EXPECT_EQ(cash.size(), 3) << "the receipt, the payment and the rent; its reversal is dated today";
  EXPECT_EQ(column("Cash Flow", "2024-03", "category"),
            (QStringList{"Unclassified", "Unclassified", "Unclassified"}));
  EXPECT_EQ(view("Center Allocation", "2024-03").join('\n'),
            "kind=Journal,unassigned=1\nkind=Payment,unassigned=1\n"
            "kind=Receipt,unassigned=1")
      << "the reversed rent is no longer active";
  // The rent of 3000 is still an expense here, unlike in the allocation above, because this view
  // adds up March's ledger lines and the reversal lies outside the month.
  EXPECT_EQ(view("Center Results", "2024-03").join('\n'),
            "center=Unassigned,kind=Expense,amount=3000\ncenter=Unassigned,kind=Income,amount=10000");
  // The two are the bank lines of the March payment and of the transfer; April has none of its
  // own.
  EXPECT_EQ(view("Unmatched Bank Ledger", "2024-04").size(), 2) << "earlier months' bank lines stay listed";
}

TEST_F(Tools, CreditSalesAwaitReviewAndCancelledSalesTheirRefundReview) {
  using test_support::orderRecord;
  constexpr std::int64_t kMarch5 = 1709640000000000;  // 2024-03-05 12:00 UTC, in microseconds
  // Enabled from 1 March so that both sales, dated 5 March, fall within what is posted.
  test_support::runTask(finance::FinanceSync::enable(QStringLiteral("2024-03-01")));
  // A credit sale of 100, which is 10000 cents in the ledger, with no tax so that the aging amount
  // equals the total.
  store::Order::add(orderRecord(
      {.id = "INV-1", .timestamp = kMarch5, .paymentStatus = "Credit", .finalTotal = 100, .taxTotal = 0},
      {{"paymentMethod", "Credit"}}));
  store::Order::add(orderRecord({.id = "INV-2", .timestamp = kMarch5}));
  // Both sales must be in the ledger before the second is removed, since the review expected below
  // is for a sale that was cancelled after posting.
  test_support::runTask(finance::FinanceSync::sync());
  ASSERT_TRUE(test_support::runTask(sales::Order::remove(QStringLiteral("INV-2"))));
  const QStringList aging = view("Customer Aging", "2024-03");
  ASSERT_EQ(aging.size(), 1) << aging.join('\n').toStdString();
  // Nobody has set a due date yet, so due, outstanding and actor are null and the sale stands
  // under "Needs review" and not in a bucket by age.
  EXPECT_EQ(aging[0],
            "source=orders:INV-1,invoice_date=2024-03-05,original_amount=10000,due=null,outstanding=null,"
            "actor=null,"
            "reviewed=null,aging_bucket=Needs review");
  EXPECT_EQ(view("Customer Aging", "2024-02"), QStringList()) << "posted after that month's end";
  EXPECT_EQ(view("Supplier Aging", "2024-03"), QStringList());
  // The removed sale appears under its own id with CN- in front and waits for review.
  EXPECT_EQ(view("Refund Review", "2024-03"), (QStringList{"id=CN-INV-2,status=Review required"}));
}

}  // namespace accountant_tools_test

namespace accountant_tools_test {

// The views' look-ups name their indexes: a sale's verified cost voucher by
// kind and memo (a schema step adds it to the ledger), the statement items
// by voucher.
TEST_F(Tools, TheLookUpsOfTheViewsGoThroughTheirIndexes) {
  // Run first so that the tables and indexes exist before a plan is asked for.
  FinanceAdvanced::readyNow();
  // Returns SQLite's description of how it would run the statement, without running it. The fourth
  // column holds the text that names an index when one is used.
  const auto plan = [](const char* sql) {
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, std::string("EXPLAIN QUERY PLAN ") + sql);
      std::string out;
      while (q.executeStep()) out += q.getColumn(3).getString() + "\n";
      return out;
    });
  };
  // Kind and memo are both compared for equality, the condition that an index on the two can
  // serve. Without it every voucher would be scanned for each look-up.
  const std::string cost = plan(
      "SELECT id FROM op_fin_journal WHERE kind = 'Auto reviewed COGS' AND memo = 'Verified cost for sale "
      "1'");
  EXPECT_NE(cost.find("op_fin_journal_kind_memo"), std::string::npos) << cost;
  // The value 5 needs no matching voucher, because the plan depends on the form of the query and
  // not on a stored row.
  const std::string items = plan("SELECT 1 FROM op_fin_bank_items WHERE journal = 5");
  EXPECT_NE(items.find("op_fin_bank_items_journal"), std::string::npos) << items;
}

}  // namespace accountant_tools_test
