// The ledger store and its vouchers: units, the chart, posting, reversal,
// the period lock, accounts and the queries.

#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/finance/finance_engine.h>
#include <app/store/database.h>
#include <app/store/ledger_tables.h>

#include <QDate>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using finance::FinanceEngine;
using finance::VoucherLine;
using test_support::runTask;

// What a call raised, in the text form a screen shows; empty when it
// passed.
QString failureOf(const std::function<void()>& call) {
  // Just std::exception and its subclasses become text; another thrown type passes through and
  // fails the test. A call that passes yields an empty string, which is why tests compare the
  // result with "".
  try {
    call();
  } catch (const std::exception& e) {
    return finance::failureText(e);
  }
  return {};
}

// Refusals are compared as whole text, prefix included, so a test fails on a changed sentence as
// well as on a call that wrongly passes.
QString bad(const char* sentence) { return QStringLiteral("Bad state: ") + QLatin1String(sentence); }

// Negative offsets lie in the past, positive ones in the future. Going through FinanceEngine::day
// gives the text form that posting and locking accept.
QString daysFromToday(int days) { return FinanceEngine::day(QDate::currentDate().addDays(days)); }

// Reads the first column of the first row, so the query must return a row; a count(*) does so even
// over an empty table.
std::int64_t count(const char* sql) {
  return store::Database::read([&](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
}

// Posts as the actor "primary" and hands back the voucher id, which the tests feed to lines and
// reverse. The defaults make an ordinary manual voucher; a test passes a kind or memo when that is
// what it checks.
std::int64_t post(const QString& day, std::vector<VoucherLine> lines,
                  const QString& kind = QStringLiteral("Journal"),
                  const QString& memo = QStringLiteral("Opening cash")) {
  return runTask(FinanceEngine::post(QStringLiteral("primary"), day, kind, std::move(lines), memo));
}

// The tests below expect exact totals, such as 20 accounts or 0 vouchers, so they depend on the
// base fixture giving a store that no earlier test has filled.
class Ledger : public test_support::DataTest {};

using Sides = std::pair<std::int64_t, std::int64_t>;  // debit, credit

// ---------------------------------------------------------------- units

TEST(LedgerUnits, TypedAmountsReadDigitsIntoHundredths) {
  // An empty cents value marks text that must be refused. One decimal counts as tenths: 12.5 is 12
  // * 100 + 50 = 1250. Ten whole digits pass and eleven do not, while leading zeros and outer
  // blanks are accepted.
  struct Case {
    const char* typed;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {" 12.5 ", 1250}, {"0.05", 5},   {"007", 700},
      {"0", 0},         {"0.00", 0},   {"9999999999.99", 999999999999},
      {"12.345", {}},   {"-1", {}},    {"1,000", {}},
      {".5", {}},       {"5.", {}},    {"12345678901", {}},
      {"", {}},         {"1 000", {}}, {"+5", {}},
      {"١٢", {}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a call that throws leaves it empty; a value from the
    // previous case could otherwise hide the failure.
    std::optional<std::int64_t> got;
    // The last case is written in Arabic-Indic digits, so the text must be read as UTF-8. It
    // proves that digits outside 0 to 9 are refused even though Unicode classes them as digits.
    const QString failure = failureOf([&] { got = FinanceEngine::money(QString::fromUtf8(c.typed)); });
    if (c.cents) {
      EXPECT_EQ(got, c.cents) << c.typed;
    } else {
      EXPECT_EQ(failure, bad("Use a positive amount with up to two decimals.")) << c.typed;
    }
  }
}

// Two cases guard the sign. For -5 the whole part is 0, which carries no sign of its own, yet the
// result must be -0.05. INT64_MIN has no positive counterpart in 64 bits, so a plain negation
// before formatting would overflow.
TEST(LedgerUnits, AmountsShowTwoDecimalsAndTheirSign) {
  struct Case {
    std::int64_t cents;
    const char* shown;
  } cases[] = {
      {250075, "2500.75"}, {-150, "-1.50"}, {0, "0.00"}, {-5, "-0.05"}, {INT64_MIN, "-92233720368547758.08"}};
  for (const Case& c : cases) EXPECT_EQ(FinanceEngine::display(c.cents), QLatin1String(c.shown)) << c.cents;
}

TEST(LedgerUnits, OnlyCanonicalDaysAreDays) {
  EXPECT_EQ(FinanceEngine::day(QDate(2024, 3, 5)), "2024-03-05");
  // A day must exist and be written with full width: 2024-02-29 passes because 2024 is a leap
  // year, 2023-02-29 does not, and 2024-3-5 is a real day in the wrong form. Fixed width also
  // makes text order equal to date order.
  struct Case {
    const char* text;
    bool canonical;
  } cases[] = {{"2024-03-05", true},   {"2024-02-29", true}, {"2023-02-29", false},
               {"2024-02-30", false},  {"2024-3-5", false},  {"2024-03-05T10:00", false},
               {" 2024-03-05", false}, {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(FinanceEngine::isCanonicalDay(QLatin1String(c.text)), c.canonical) << c.text;
}

// ---------------------------------------------------------------- the store

TEST_F(Ledger, ANewFileHoldsTheLedgerBeforeAnyLedgerCall) {
  // Only the open runs here. A call to ready first could create what the schema lacks and make the
  // check below pass for the wrong reason.
  store::Database::open();
  EXPECT_TRUE(store::Database::read([](SQLite::Database& db) { return store::ledger::ledgerComplete(db); }))
      << "the tables, their indexes and the chart come with the file's schema";
  // Asks SQLite how it would run a lookup by account code. Column 3 of each plan row is the
  // readable detail, which names the index when one is used; a full scan of the table would not
  // mention it.
  const std::string plan = store::Database::read([](SQLite::Database& db) {
    SQLite::Statement q(db, "EXPLAIN QUERY PLAN SELECT count(*) FROM op_fin_lines WHERE code = '1000'");
    std::string out;
    while (q.executeStep()) out += q.getColumn(3).getString() + "\n";
    return out;
  });
  EXPECT_NE(plan.find("op_fin_lines_code"), std::string::npos) << plan;
}

// The second ready call must change nothing, so the count stays at 20. The first and last rows
// also pin the order of the chart, from code 1000 to 5400.
TEST_F(Ledger, TheFileComesWithTheChartAndReadyAddsNothingMore) {
  runTask(FinanceEngine::ready());
  runTask(FinanceEngine::ready());
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_accounts"), 20);
  const auto chart = runTask(FinanceEngine::accounts());
  ASSERT_EQ(chart.size(), 20u);
  EXPECT_EQ(chart.front().code, "1000");
  EXPECT_EQ(chart.front().name, "Cash in hand");
  EXPECT_EQ(chart.back().code, "5400");
  EXPECT_EQ(chart.back().kind, "Expense");
}

TEST_F(Ledger, ReadyMakesWhatAHandEditedFileLacksAndKeepsARenamedAccount) {
  runTask(FinanceEngine::ready());
  // Four separate kinds of damage: a missing table, a missing index, a missing account and a
  // changed name. The next ready must repair the first three and leave the fourth alone, since a
  // new name is the user's choice.
  store::Database::write([](SQLite::Database& db) {
    db.exec("DROP TABLE op_fin_locks");
    db.exec("DROP INDEX op_fin_lines_code");
    db.exec("DELETE FROM op_fin_accounts WHERE code = '5300'");
    db.exec("UPDATE op_fin_accounts SET name = 'Shop sales' WHERE code = '4000'");
  });
  runTask(FinanceEngine::ready());
  // sqlite_master lists tables and indexes alike by name, so a count of 2 means that both dropped
  // objects are back.
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name IN ('op_fin_locks', 'op_fin_lines_code')"),
            2);
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_accounts"), 20);
  const auto chart = runTask(FinanceEngine::accounts());
  const auto sales = std::find_if(chart.begin(), chart.end(), [](const auto& a) { return a.code == "4000"; });
  // Stops the test here when the code is absent, because the next check dereferences the iterator.
  ASSERT_NE(sales, chart.end());
  EXPECT_EQ(sales->name, "Shop sales") << "an existing code keeps its name";
}

TEST_F(Ledger, TheLinesTableRefusesTwoSidesOrANegativeSideWhateverTheWriter) {
  runTask(FinanceEngine::ready());
  // Values are journal, code, debit and credit: first both sides filled, then a negative debit,
  // then a negative credit. They go in by plain SQL, past the checks of FinanceEngine, so the
  // refusal has to come from the database.
  for (const char* values : {"(1, '1000', 100, 100)", "(1, '1000', -1, 0)", "(1, '1000', 0, -1)"}) {
    EXPECT_THROW(
        store::Database::write([&](SQLite::Database& db) {
          db.exec(std::string("INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES ") + values);
        }),
        SQLite::Exception)
        << values;
  }
}

// ---------------------------------------------------------------- posting

TEST_F(Ledger, PostingNetsLinesPerAccountInTheirFirstOrder) {
  const QString today = FinanceEngine::today();
  // Balanced as 11500 = 10000 + 1500. The account 2100 is posted third but read back second, so
  // callers of lines get an order that fits the account code and not the order of the posted
  // lines.
  const std::int64_t sale = post(today, {{"1000", 11500, 0}, {"4000", 0, 10000}, {"2100", 0, 1500}});
  const auto lines = runTask(FinanceEngine::lines(sale));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].code, "1000");
  EXPECT_EQ(lines[0].name, "Cash in hand");
  EXPECT_EQ(lines[0].debit, 11500);
  EXPECT_EQ(lines[1].code, "2100");
  EXPECT_EQ(lines[1].credit, 1500);

  // The two lines on 1000 become one debit of 100 + 50 = 150, which still balances the credit of
  // 150. The 5400 line is zero on both sides and vanishes, so four given lines leave two rows.
  const std::int64_t merged =
      post(today, {{"1000", 100, 0}, {"1000", 50, 0}, {"5400", 0, 0}, {"4000", 0, 150}});
  const auto two = runTask(FinanceEngine::lines(merged));
  ASSERT_EQ(two.size(), 2u) << "merged, and the empty line not written";
  EXPECT_EQ(two[0].debit, 150);
  EXPECT_EQ(two[1].credit, 150);

  const auto journal = runTask(FinanceEngine::journal());
  // Both vouchers share a day, so only the id can decide which comes first.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].id, merged) << "the later voucher of a day first";
  EXPECT_EQ(journal[0].memo, "Opening cash");
  EXPECT_EQ(journal[0].actor, "primary");
  EXPECT_FALSE(journal[0].reversalOf);
  // The closing Z marks the creation time as UTC, while the voucher's day is a plain calendar
  // date.
  EXPECT_TRUE(journal[0].created.endsWith('Z'));
}

TEST_F(Ledger, PostingRefusesWhatBreaksAVoucherAndWritesNothing) {
  // Set before the cases run so that the one dated on the lock day meets the lock. The cases dated
  // today lie after it and are refused for their own reason.
  runTask(FinanceEngine::lock(daysFromToday(-3)));
  const QString today = FinanceEngine::today();
  // Some cases balance in total and still fail. Debit 100 and credit 100 on the same account net
  // to zero and leave no line to write. Debit -100 against credit -100 is equal too, so only the
  // check on each side stops it. The line with 100 on both sides shows that this check comes
  // before the balance check.
  struct Case {
    const char* what;
    QString day;
    std::vector<VoucherLine> lines;
    QString memo;
    const char* sentence;
  } cases[] = {
      {"nets to nothing",
       today,
       {{"1000", 100, 0}, {"1000", 0, 100}},
       "m",
       "Debits and credits must balance."},
      {"one account", today, {{"1000", 100, 0}}, "m", "Debits and credits must balance."},
      {"unbalanced", today, {{"1000", 100, 0}, {"4000", 0, 90}}, "m", "Debits and credits must balance."},
      {"both sides", today, {{"1000", 100, 100}, {"4000", 0, 0}}, "m", "Invalid debit or credit."},
      {"a negative side", today, {{"1000", -100, 0}, {"4000", 0, -100}}, "m", "Invalid debit or credit."},
      {"unknown account", today, {{"1000", 100, 0}, {"9999", 0, 100}}, "m", "Unknown account: 9999"},
      {"tomorrow",
       daysFromToday(1),
       {{"1000", 100, 0}, {"4000", 0, 100}},
       "m",
       "Enter a valid date (not future) and description."},
      {"not canonical",
       "2024-3-5",
       {{"1000", 100, 0}, {"4000", 0, 100}},
       "m",
       "Enter a valid date (not future) and description."},
      {"blank memo",
       today,
       {{"1000", 100, 0}, {"4000", 0, 100}},
       "   ",
       "Enter a valid date (not future) and description."},
      {"on the lock day",
       daysFromToday(-3),
       {{"1000", 100, 0}, {"4000", 0, 100}},
       "m",
       "Accounting period is locked."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureOf([&] { post(c.day, c.lines, QStringLiteral("Journal"), c.memo); }), bad(c.sentence))
        << c.what;
  // Counted after all ten refusals, so a voucher row or a stray line left by any of them would
  // show here.
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_journal"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_lines"), 0);
  // The lock includes its own day: three days ago was refused above, two days ago is open.
  EXPECT_EQ(failureOf([&] {
              post(daysFromToday(-2), {{"1000", 100, 0}, {"4000", 0, 100}});
            }),
            "")
      << "the day after the lock posts";
}

// ---------------------------------------------------------------- reversal

TEST_F(Ledger, AReversalSwapsTheSidesTodayOnceAndOnlyForManualVouchers) {
  // Dated yesterday so that the reversal's own date, today, can be told apart from the date of the
  // voucher it undoes.
  const QString yesterday = daysFromToday(-1);
  const std::int64_t journal = post(yesterday, {{"1000", 500, 0}, {"4100", 0, 500}});
  runTask(FinanceEngine::reverse(journal, QStringLiteral("u7")));
  const auto rows = runTask(FinanceEngine::journal());
  ASSERT_EQ(rows.size(), 2u);
  // Newest first, so the reversal of today precedes yesterday's voucher. The reference points into
  // rows, which must stay unchanged while reversal.id is used further down.
  const finance::JournalRow& reversal = rows[0];
  EXPECT_EQ(reversal.day, FinanceEngine::today());
  EXPECT_EQ(reversal.kind, "Reversal");
  EXPECT_EQ(reversal.memo, QStringLiteral("Reversal of voucher %1").arg(journal));
  EXPECT_EQ(reversal.reversalOf, journal);
  const auto lines = runTask(FinanceEngine::lines(reversal.id));
  ASSERT_EQ(lines.size(), 2u);
  // Cash was debited 500 and is now credited 500, and the income account moves the other way, so
  // the pair sums to zero on each account.
  EXPECT_EQ(lines[0].credit, 500);
  EXPECT_EQ(lines[1].debit, 500);

  const std::int64_t sale =
      post(yesterday, {{"1000", 100, 0}, {"4000", 0, 100}}, QStringLiteral("Auto orders"));
  const std::int64_t depreciation =
      post(yesterday, {{"5400", 100, 0}, {"1500", 0, 100}}, QStringLiteral("Depreciation"));
  // One sentence covers four reasons: a voucher that is itself a reversal, two kinds that are not
  // manual, and an id that does not exist.
  for (std::int64_t id : {reversal.id, sale, depreciation, std::int64_t(999)})
    EXPECT_EQ(failureOf([&] { runTask(FinanceEngine::reverse(id, QStringLiteral("u7"))); }),
              bad("Cannot reverse this voucher."))
        << id;
  // The voucher is manual, so it passes the check on kind and the second attempt fails later. The
  // text names the column reversal_of instead of giving a sentence, which shows that the database
  // holds the rule of one reversal per voucher.
  const QString second = failureOf([&] { runTask(FinanceEngine::reverse(journal, QStringLiteral("u7"))); });
  EXPECT_TRUE(second.contains("reversal_of")) << second.toStdString();
  // Four vouchers: the manual one, its single reversal, the sale and the depreciation. The refused
  // attempts added none.
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_journal"), 4);

  // Posted while the period is open, then locked through today. A reversal takes today's date,
  // which now falls inside the lock, so it must be refused.
  const std::int64_t fresh = post(yesterday, {{"1000", 70, 0}, {"4100", 0, 70}});
  runTask(FinanceEngine::lock(FinanceEngine::today()));
  EXPECT_EQ(failureOf([&] { runTask(FinanceEngine::reverse(fresh, QStringLiteral("u7"))); }),
            bad("Accounting period is locked."));
}

// ---------------------------------------------------------------- the lock

TEST_F(Ledger, TheLockOnlyMovesForward) {
  runTask(FinanceEngine::lock(QStringLiteral("2024-03-31")));
  EXPECT_EQ(failureOf([] { runTask(FinanceEngine::lock(QStringLiteral("2024-03-31"))); }), "")
      << "the same day again";
  EXPECT_EQ(failureOf([] { runTask(FinanceEngine::lock(QStringLiteral("2024-02-29"))); }),
            bad("Cannot reopen locked periods."));
  // A day in the future, a day that April does not have and a word that is no date share one
  // refusal.
  for (const QString& day : {daysFromToday(1), QStringLiteral("2024-04-31"), QStringLiteral("soon")})
    EXPECT_EQ(failureOf([&] { runTask(FinanceEngine::lock(day)); }), bad("Invalid lock date."))
        << day.toStdString();
  // The repeated call passed without adding a second row for the same day.
  EXPECT_EQ(count("SELECT count(*) FROM op_fin_locks WHERE through_day = '2024-03-31'"), 1);
}

// ---------------------------------------------------------------- accounts

TEST_F(Ledger, AccountsAreAddedOnceWithTheirNameTrimmed) {
  runTask(FinanceEngine::addAccount(QStringLiteral("1015"), QStringLiteral("  Second bank "),
                                    QStringLiteral("Asset")));
  const auto chart = runTask(FinanceEngine::accounts());
  ASSERT_EQ(chart.size(), 21u);
  // Index 2 means that the new code was sorted into the chart, with two lower codes before it, and
  // not appended at the end.
  EXPECT_EQ(chart[2].code, "1015");
  EXPECT_EQ(chart[2].name, "Second bank");
  EXPECT_FALSE(failureOf([] {
                 runTask(FinanceEngine::addAccount(QStringLiteral("1015"), QStringLiteral("Other"),
                                                   QStringLiteral("Asset")));
               }).isEmpty())
      << "the table's key refuses a second 1015";
  EXPECT_EQ(runTask(FinanceEngine::accounts())[2].name, "Second bank");
}

TEST_F(Ledger, AccountsRefuseBadFieldsAndTheToolsCodesUsedOtherwise) {
  // Codes may have twelve characters but not two or thirteen, and a leading blank is refused,
  // whereas a name is trimmed. The kind is case-sensitive. A reserved code passes when name and
  // kind both fit: 5500 is refused as "Depr" and added as "Depreciation expense".
  struct Case {
    const char* code;
    const char* name;
    const char* kind;
    const char* sentence;  // nullptr: added
  } cases[] = {
      {"12", "Two digits", "Asset", "Enter a valid unique account code, name and type."},
      {"1234567890123", "Thirteen", "Asset", "Enter a valid unique account code, name and type."},
      {" 123", "Blank before", "Asset", "Enter a valid unique account code, name and type."},
      {"1234", "   ", "Asset", "Enter a valid unique account code, name and type."},
      {"1234", "Lower kind", "asset", "Enter a valid unique account code, name and type."},
      {"5500", "Depr", "Expense", "Account 5500 is reserved for the accountant tools."},
      {"1590", "Accumulated depreciation", "Liability", "Account 1590 is reserved for the accountant tools."},
      {"4200", "Gain", "Income", "Account 4200 is reserved for the accountant tools."},
      {"5600", "Asset disposal loss", "Income", "Account 5600 is reserved for the accountant tools."},
      {"5500", " Depreciation expense ", "Expense", nullptr},
      {"123456789012", "Twelve digits", "Equity", nullptr},
  };
  // Starts from the size of the built-in chart and rises with each accepted case, so the last
  // check expects 22 and would catch a refused account that was stored anyway.
  std::size_t added = 20;
  for (const Case& c : cases) {
    const QString failure = failureOf([&] {
      runTask(FinanceEngine::addAccount(QLatin1String(c.code), QLatin1String(c.name), QLatin1String(c.kind)));
    });
    if (c.sentence) {
      EXPECT_EQ(failure, bad(c.sentence)) << c.code << " " << c.name;
    } else {
      EXPECT_EQ(failure, "") << c.code;
      ++added;
    }
  }
  EXPECT_EQ(runTask(FinanceEngine::accounts()).size(), added);
}

// ---------------------------------------------------------------- balances

TEST_F(Ledger, BalancesSumEveryAccountOfTheChartAndLeaveClosingOutOfAPeriod) {
  post("2024-01-10", {{"1000", 1000, 0}, {"3000", 0, 1000}});
  post("2024-02-10", {{"1000", 250, 0}, {"4000", 0, 250}});
  // The close moves the 250 of sales to 3100 and leaves account 4000 with 250 on both sides. Its
  // kind is what lets a period report leave it out.
  post("2024-02-29", {{"4000", 250, 0}, {"3100", 0, 250}}, QStringLiteral("Auto fiscal close"));
  post("2024-03-10", {{"5100", 40, 0}, {"1000", 0, 40}});

  // A code missing from the result gives -1 on both sides, which no real balance here has. That
  // separates an account left out of the report from one listed with zeros.
  auto row = [](const std::vector<finance::BalanceRow>& rows, const char* code) {
    for (const auto& r : rows)
      if (r.code == QLatin1String(code)) return Sides(r.debit, r.credit);
    return Sides(-1, -1);
  };
  // Without a start day everything up to and including the end day counts: cash is 1000 + 250 =
  // 1250, and the rent of March is not in it.
  const auto atEnd = runTask(FinanceEngine::balances(QStringLiteral("2024-02-29")));
  EXPECT_EQ(atEnd.size(), 20u);
  EXPECT_EQ(row(atEnd, "1000"), Sides(1250, 0));
  EXPECT_EQ(row(atEnd, "4000"), Sides(250, 250)) << "the close counts up to its day";
  EXPECT_EQ(row(atEnd, "5100"), Sides(0, 0)) << "after the end day";
  EXPECT_EQ(row(atEnd, "2300"), Sides(0, 0)) << "never used";

  // With a start day the January voucher drops out, so cash shows 250 in and 40 out. The close
  // lies inside the period but is skipped; otherwise sales would show 250 on both sides and the
  // period's income would disappear.
  const auto period =
      runTask(FinanceEngine::balances(QStringLiteral("2024-03-31"), QStringLiteral("2024-02-01")));
  EXPECT_EQ(row(period, "1000"), Sides(250, 40));
  EXPECT_EQ(row(period, "4000"), Sides(0, 250)) << "without the close";
  EXPECT_EQ(row(period, "3000"), Sides(0, 0)) << "before the start";
}

}  // namespace
