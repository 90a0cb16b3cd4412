// The older books' rules: how amounts, times and the period read, and what
// the balance sheet, trial balance and profit and loss make of a shop's
// documents, in exact sums.

#include <tests/support/outside_tool.h>
#include <tests/support/records.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <app/accounting/book_figures.h>
#include <app/accounting/book_pdf.h>
#include <app/accounting/book_reading.h>
#include <app/accounting/cash_book.h>
#include <app/store/account.h>
#include <app/store/models.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using accounting::BookPeriod;
using accounting::Money;
using store::Record;

// QTime holds no more than milliseconds, so extraMicros supplies the finer part: QTime(23, 59, 59)
// with 1 is one microsecond past that second. The day and time are taken in the local zone.
std::int64_t localMicros(QDate day, QTime time, int extraMicros = 0) {
  return QDateTime(day, time).toMSecsSinceEpoch() * 1000 + extraMicros;
}
// Purchases, expenses and party entries are stamped in milliseconds here, while sales are stamped
// in microseconds. Mixing up the two helpers would put a document in another period.
std::int64_t localMillis(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }

// Read once for the whole run. The stamps and the periods asked for derive from this one value, so
// they agree with each other even if midnight passes during the run. It must stand before the two
// constants below, which are initialised from it.
const QDate kToday = QDate::currentDate();
// Ten in the morning leaves room for the small offsets that tests add to order their documents,
// without leaving the day.
const std::int64_t kNowMicros = localMicros(kToday, QTime(10, 0));
const std::int64_t kNowMillis = localMillis(kToday, QTime(10, 0));

// A sale of today, its totals and keys as given.
Record saleOf(const char* id, Record keys) {
  // The stamp is set before the given keys are copied over, so a test can replace it like any
  // other default.
  Record o = test_support::orderRecord({.id = QString::fromLatin1(id), .timestamp = kNowMicros});
  for (auto& [k, v] : keys.items()) o[k] = v;
  return o;
}

// By default an unpaid credit purchase of nothing, stamped in milliseconds. A key given by the
// test replaces the default of the same name, so each test spells out just what matters to it.
Record purchaseOf(const char* id, Record keys) {
  Record p = {{"id", id},      {"timestamp", kNowMillis},   {"finalTotal", 0},
              {"taxTotal", 0}, {"paymentStatus", "Credit"}, {"paymentMethod", "None"}};
  for (auto& [k, v] : keys.items()) p[k] = v;
  return p;
}

// One line of a party's ledger, with neither debit nor credit until the test gives one. Its time
// is stored under "date", not "timestamp".
Record entry(Record keys) {
  Record e = {{"date", kNowMillis}, {"debit", 0}, {"credit", 0}, {"voucher", ""}, {"ref", ""}};
  for (auto& [k, v] : keys.items()) e[k] = v;
  return e;
}

// The id doubles as the name, which is why a customer made as "Mona" shows up as "Receipt - Mona"
// in the cash book.
Record party(const char* id, Record transactions) {
  return {{"id", id}, {"name", id}, {"transactions", std::move(transactions)}};
}

// Gives 0 for a head that is not there, which matches a sheet's habit of leaving zero rows out.
// The first row with the head wins.
double headAmount(const std::vector<accounting::HeadRow>& side, const char* head) {
  for (const auto& r : side)
    if (r.head == QLatin1String(head)) return r.amount;
  return 0;
}

// ------------------------------------------------------------ reading rules

TEST(BookReading, AmountsReadTheirTextFormAsAnExactDecimal) {
  struct Case {
    const char* what;
    Record value;
    const char* expected;  // the exact decimal, as Money::parse reads it
  } cases[] = {
      {"a number", 1150, "1150"},
      {"a numeric text", "1150", "1150"},
      {"blanks around", " 12.50 ", "12.5"},
      {"an exponent", "1e3", "1000"},
      {"a fraction as stored", 99.995, "99.995"},
      {"a negative text", "-3.25", "-3.25"},
      {"not a number", "abc", "0"},
      {"a boolean", true, "0"},
      {"null", nullptr, "0"},
      {"a list", Record::array({1}), "0"},
  };
  for (const Case& c : cases) {
    const Record doc = {{"v", c.value}};
    // The comparison is between exact decimals. 99.995 has no exact binary value, so it is equal
    // here only if the stored number is read through its short decimal text. Values that are not
    // numbers read as zero instead of failing.
    EXPECT_EQ(accounting::moneyAt(doc, "v"), *Money::parse(QString::fromLatin1(c.expected))) << c.what;
  }
  EXPECT_TRUE(accounting::moneyAt(Record::object(), "v").isZero()) << "missing";
  // A thousand tenths sum to exactly 100, where a running double drifts.
  Money sum;
  // Each 0.1 must come in as exactly one tenth, so that a thousand of them make a whole 100 with
  // no tolerance in the comparison.
  for (int i = 0; i < 1000; ++i) sum += accounting::moneyOf(0.1);
  EXPECT_EQ(sum, Money::whole(100));
  EXPECT_EQ(Money::parse(u"0.1")->toDouble() + 0.0, 0.1);
}

TEST(BookReading, StoredTimesReadTheirUnits) {
  // The second number is what wholeAt reads from the record, the third what secondsOrMillisMicros
  // makes of that whole number. Text that is no number and null both read as 0.
  struct Case {
    Record stored;
    std::int64_t whole;
    std::int64_t secondsOrMillisMicros;
  } cases[] = {
      {1700000000, 1700000000, 1700000000000000},          // seconds
      {1700000000000, 1700000000000, 1700000000000000},    // milliseconds
      {"1709640000000", 1709640000000, 1709640000000000},  // a numeric text
      {"abc", 0, 0},
      {nullptr, 0, 0},
      {9999999999, 9999999999, 9999999999000000},  // the last value read as seconds
  };
  for (const Case& c : cases) {
    const Record doc = {{"timestamp", c.stored}};
    EXPECT_EQ(accounting::wholeAt(doc, "timestamp"), c.whole) << c.stored.dump();
    // Values up to 9999999999 are taken as seconds and multiplied by 1000000; the larger ones here
    // are taken as milliseconds and multiplied by 1000. So 1700000000 and 1700000000000 both
    // become 1700000000000000, the same moment.
    EXPECT_EQ(accounting::secondsOrMillisMicros(c.whole), c.secondsOrMillisMicros) << c.stored.dump();
  }
}

TEST(BookPeriodTest, ARangeHoldsEveryMomentOfItsDaysAndTheLastSecondBeforeIt) {
  // The range starts just after 23:59:59.000 on the day before and ends just before midnight after
  // its last day. For the 10th to the 12th, 23:59:59.000 on the 9th is out, one microsecond later
  // is in, and 00:00:00 on the 13th is out again.
  const QDate d10(2025, 3, 10), d12(2025, 3, 12), d9(2025, 3, 9), d13(2025, 3, 13);
  const BookPeriod range = BookPeriod::range(d10, d12);
  struct Case {
    const char* what;
    std::int64_t micros;
    bool in;
  } cases[] = {
      {"23:59:59.999 on the 12th", localMicros(d12, QTime(23, 59, 59, 999)), true},
      {"00:00:00 on the 13th", localMicros(d13, QTime(0, 0)), false},
      {"00:00:00 on the 10th", localMicros(d10, QTime(0, 0)), true},
      {"23:59:59.000 on the 9th", localMicros(d9, QTime(23, 59, 59)), false},
      {"23:59:59.500 on the 9th", localMicros(d9, QTime(23, 59, 59, 500)), true},
      {"a microsecond after 23:59:59 on the 9th", localMicros(d9, QTime(23, 59, 59), 1), true},
  };
  for (const Case& c : cases) EXPECT_EQ(accounting::isDateInRange(range, c.micros), c.in) << c.what;

  // One day: its calendar day only, whatever time the reset stored.
  const BookPeriod today = BookPeriod::day(kToday);
  EXPECT_TRUE(accounting::isDateInRange(today, localMicros(kToday, QTime(0, 0, 1))));
  EXPECT_TRUE(accounting::isDateInRange(today, localMicros(kToday, QTime(0, 0))));
  // Unlike a range, a single day does not take in the last second of the day before: 23:59:59.999
  // yesterday is out.
  EXPECT_FALSE(accounting::isDateInRange(today, localMicros(kToday.addDays(-1), QTime(23, 59, 59, 999))));
  EXPECT_FALSE(accounting::isDateInRange(today, localMicros(kToday.addDays(1), QTime(0, 0))));
  // A range of one day is that day.
  const BookPeriod same = BookPeriod::range(d10, d10);
  EXPECT_TRUE(accounting::isDateInRange(same, localMicros(d10, QTime(23, 59, 59, 999))));
  EXPECT_FALSE(accounting::isDateInRange(same, localMicros(d10.addDays(1), QTime(0, 0))));
  // All time holds anything, the epoch included.
  EXPECT_TRUE(accounting::isDateInRange(BookPeriod::allTime(), 0));
}

TEST(BookPeriodTest, TheLabelNamesThePeriod) {
  // The pattern shapes the start of a range. The end keeps its year, so "dd MMM" gives "28 Dec -
  // 03 Jan 2025", and a single day shows its year even when the pattern has none.
  struct Case {
    BookPeriod period;
    const char* pattern;
    const char* label;
  } cases[] = {
      {BookPeriod::allTime(), "dd MMM yyyy", "All Time"},
      {BookPeriod::day(QDate(2025, 3, 5)), "dd MMM", "05 Mar 2025"},
      {BookPeriod::range(QDate(2025, 3, 1), QDate(2025, 3, 31)), "dd MMM yyyy", "01 Mar 2025 - 31 Mar 2025"},
      {BookPeriod::range(QDate(2024, 12, 28), QDate(2025, 1, 3)), "dd MMM", "28 Dec - 03 Jan 2025"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accounting::periodText(c.period, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.label));
}

TEST(BookReading, TheCompanyHeaderKeepsTheStoredSymbolTrimmed) {
  // A missing or null symbol falls back to the rupee sign, but a stored empty text is kept as
  // empty. A missing name reads as empty.
  struct Case {
    Record account;
    const char* symbol;
    const char* name;
  } cases[] = {
      {{{"currencySymbol", " SAR "}, {"name", "Noor"}}, "SAR", "Noor"},
      {{{"currencySymbol", ""}}, "", ""},
      {{{"name", "Noor"}}, "\u20B9", "Noor"},
      {{{"currencySymbol", nullptr}}, "\u20B9", ""},
      // A name that is not text stops the reading; the symbol read before stays.
      {{{"currencySymbol", "$"}, {"name", 12}, {"phone", "055"}}, "$", ""},
  };
  for (const Case& c : cases) {
    const accounting::BookCompany company = accounting::companyFrom(c.account);
    EXPECT_EQ(company.currencySymbol, QString::fromUtf8(c.symbol)) << c.account.dump();
    EXPECT_EQ(company.name, QString::fromUtf8(c.name)) << c.account.dump();
  }
}

TEST(BookReading, BankWordsInTheModeOrTheReferenceMakeABankPayment) {
  // Either text is enough to make a bank payment. The mode is matched without regard to case or
  // surrounding blanks, and a reference may hold the word after a receipt number. With both empty
  // the payment counts as cash.
  struct Case {
    const char* mode;
    const char* ref;
    bool bank;
  } cases[] = {
      {"Bank Transfer", "", true},
      {"Card", "", true},
      {"UPI", "", true},
      {"Cash", "", false},
      {"None", "", false},
      {"", "", false},
      {"", "RCPT-4 | Bank Transfer", true},
      {"", "RCPT-5 | Wallet", true},
      {"", "RCPT-6 | Cash", false},
      {" ONLINE ", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accounting::isBankMode(QString::fromLatin1(c.mode), QString::fromLatin1(c.ref)), c.bank)
        << c.mode << " / " << c.ref;
}

// ------------------------------------------------------------ the books

class BookFigures : public test_support::DataTest {};

TEST_F(BookFigures, ABalanceSheetSortsMoneyIntoItsHeads) {
  // The sale is split by its own amounts: 60 goes to the drawer and 40 to the bank, whatever the
  // method says.
  ASSERT_TRUE(store::Order::add(
      saleOf("S1", {{"finalTotal", 100}, {"taxTotal", 0}, {"cashAmount", 60}, {"cardAmount", 40}})));
  // A discount is no money received, so the credit of 20 must leave cash at 60 and bank at 40. It
  // moves the customer's balance and the profit instead.
  ASSERT_TRUE(store::Customer::add(
      party("C1", Record::array({entry({{"credit", 20}, {"mode", "DISCOUNT"}, {"voucher", "Discount"}})}))));
  const auto sheet = accounting::computeBalanceSheet(BookPeriod::day(kToday));
  EXPECT_EQ(headAmount(sheet.assets, "Cash in Hand"), 60);
  EXPECT_EQ(headAmount(sheet.assets, "Bank Balance"), 40);
  // The discount allowed lowers the profit by 20 and the customer owes 20 less.
  EXPECT_EQ(headAmount(sheet.liabilities, "Profit & Loss A/c (Net Profit)"), 80);
  EXPECT_EQ(headAmount(sheet.liabilities, "Advance Received from Customers"), 20);
  // Both sides come to 100: 60 + 40 in assets against 80 + 20 in liabilities.
  EXPECT_TRUE(sheet.tallies());
}

TEST_F(BookFigures, ABalanceSheetKeepsTheHeadsOrderAndDropsZeroRows) {
  // An unpaid sale with no matching customer entry. Its 115 has no party ledger behind it, so it
  // is carried by the debtors' adjustment row, which keeps the sheet in balance.
  ASSERT_TRUE(store::Order::add(saleOf("S1", {{"finalTotal", 115},
                                              {"taxTotal", 15},
                                              {"paymentStatus", "Unpaid"},
                                              {"paymentMethod", "Credit"},
                                              {"cashAmount", 0}})));
  // The same on the buying side: the 50 owed has no supplier entry and goes to the creditors'
  // adjustment. The tax of 5 stands among the assets.
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P1", {{"finalTotal", 50}, {"taxTotal", 5}})));
  const auto sheet = accounting::computeBalanceSheet(BookPeriod::day(kToday));
  // Profit is net of tax: 115 - 15 = 100 in sales less 50 - 5 = 45 in purchases gives 55. With 15
  // of tax and 50 owed, the side adds up to 120, as do 5 + 115 on the other.
  const std::vector<accounting::HeadRow> liabilities = {{"Profit & Loss A/c (Net Profit)", 55},
                                                        {"Duties & Taxes (Output/Sales)", 15},
                                                        {"Ledger Adjustments (Creditors -)", 50}};
  const std::vector<accounting::HeadRow> assets = {{"Duties & Taxes (Input/Purchases)", 5},
                                                   {"Ledger Adjustments (Debtors -)", 115}};
  // Comparing whole lists checks the order of the heads and also that the zero ones, such as cash
  // and bank, are absent.
  EXPECT_EQ(sheet.liabilities, liabilities);
  EXPECT_EQ(sheet.assets, assets);
  EXPECT_EQ(sheet.totalLiabilities, 120);
  EXPECT_EQ(sheet.totalAssets, 120);
}

TEST_F(BookFigures, StoredTimesCountOnTheirOwnDay) {
  // 1700000000 seconds is 14-15 November 2023; the same in milliseconds
  // and as a numeric text of milliseconds count alike.
  const QDate november = QDateTime::fromSecsSinceEpoch(1700000000).date();
  const QDate march5 = QDateTime::fromMSecsSinceEpoch(1709640000000).date();
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P-S", {{"timestamp", 1700000000}, {"finalTotal", 10}})));
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P-T", {{"timestamp", "1709640000000"}, {"finalTotal", 20}})));
  // This stamp reads as 0, the epoch, so the purchase stays out of the dated periods below and is
  // found under all time, where the sum is 10 + 20 + 40 = 70.
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P-X", {{"timestamp", "abc"}, {"finalTotal", 40}})));
  struct Case {
    const char* what;
    BookPeriod period;
    // Each purchase is on credit with no supplier entry, so the creditors' adjustment shows the
    // total of the purchases that the period took in.
    double unpaid;
  } cases[] = {
      {"November 2023", BookPeriod::range(QDate(2023, 11, 1), QDate(2023, 11, 30)), 10},
      {"the day of the seconds", BookPeriod::day(november), 10},
      {"5 March 2024", BookPeriod::day(march5), 20},
      {"all of 2024", BookPeriod::range(QDate(2024, 1, 1), QDate(2024, 12, 31)), 20},
      {"all time", BookPeriod::allTime(), 70},
  };
  for (const Case& c : cases) {
    const auto sheet = accounting::computeBalanceSheet(c.period);
    EXPECT_EQ(headAmount(sheet.liabilities, "Ledger Adjustments (Creditors -)"), c.unpaid) << c.what;
  }
  // The profit and loss account reads the same purchases as milliseconds:
  // 1700000000 ms is in January 1970, so only "All Time" has it.
  const auto inNovember = accounting::computeProfitAndLoss(BookPeriod::day(november));
  EXPECT_TRUE(inNovember.empty());
}

TEST_F(BookFigures, MoneyReceivedCountsOnceWhereItWent) {
  // A credit sale paid in part by split: its cash and card parts are
  // receipts, only the rest is owed, and the customer's bill matches it.
  ASSERT_TRUE(store::Order::add(saleOf("S1", {{"finalTotal", 100},
                                              {"taxTotal", 0},
                                              {"paymentStatus", "Credit"},
                                              {"paymentMethod", "Split"},
                                              {"cashAmount", 40},
                                              {"cardAmount", 30},
                                              {"upiAmount", 0}})));
  // The bill refers to S1 and equals the 30 still owed, so the sale and the customer's ledger
  // agree and no adjustment row is needed.
  ASSERT_TRUE(store::Customer::add(
      party("C1", Record::array({entry({{"debit", 30}, {"voucher", "Bill"}, {"ref", "S1"}})}))));
  {
    const auto sheet = accounting::computeBalanceSheet(BookPeriod::day(kToday));
    // The profit is the full 100 of the sale, paid or not. The assets match it with 30 + 40 + 30.
    const std::vector<accounting::HeadRow> liabilities = {{"Profit & Loss A/c (Net Profit)", 100}};
    const std::vector<accounting::HeadRow> assets = {
        {"Sundry Debtors (Customers)", 30}, {"Cash in Hand", 40}, {"Bank Balance", 30}};
    EXPECT_EQ(sheet.liabilities, liabilities);
    EXPECT_EQ(sheet.assets, assets);
  }
  // A paid cash bill and its own payment entry leave the drawer once.
  ASSERT_TRUE(store::Order::remove("S1"));
  ASSERT_TRUE(store::Customer::remove("C1"));
  ASSERT_TRUE(store::Purchase::add(purchaseOf(
      "P1", {{"finalTotal", 100}, {"taxTotal", 0}, {"paymentStatus", "Paid"}, {"paymentMethod", "Cash"}})));
  // The purchase and the payment entry both tell of the same 100, tied by the reference P1.
  // Counting both would take 200 from the drawer. The supplier's credit and debit cancel out, so
  // nothing is owed and no creditor row appears.
  ASSERT_TRUE(store::Supplier::add(party(
      "V1", Record::array({entry({{"credit", 100}, {"voucher", "Purchase"}, {"ref", "P1"}}),
                           entry({{"debit", 100}, {"voucher", "Payment on Purchase"}, {"ref", "P1"}})}))));
  const auto sheet = accounting::computeBalanceSheet(BookPeriod::day(kToday));
  // Cash cannot stand as a negative asset, so an overdrawn drawer moves to the liabilities as a
  // suspense row of 100. The loss of 100 stands across from it among the assets.
  const std::vector<accounting::HeadRow> liabilities = {{"Negative Cash (Suspense)", 100}};
  const std::vector<accounting::HeadRow> assets = {{"Profit & Loss A/c (Net Loss)", 100}};
  EXPECT_EQ(sheet.liabilities, liabilities);
  EXPECT_EQ(sheet.assets, assets);
  // The trial balance follows the same rule: the overdrawn cash turns into a credit under the
  // suspense head, against the purchase's debit.
  const auto trial = accounting::computeTrialBalance(BookPeriod::day(kToday));
  const std::vector<accounting::TrialRow> rows = {{"Purchases Account (Net of Tax)", 100, 0},
                                                  {"Negative Cash (Suspense)", 0, 100}};
  EXPECT_EQ(trial.entries, rows);
}

TEST_F(BookFigures, APartyLedgerThatIsNotAListFailsTheBook) {
  // A text where the list should be must stop the book with an error; reading it as an empty
  // ledger would leave the party's balance out without notice.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  EXPECT_THROW(accounting::computeBalanceSheet(BookPeriod::allTime()), std::runtime_error);
  EXPECT_THROW(accounting::computeTrialBalance(BookPeriod::allTime()), std::runtime_error);
  // Entries that are not maps fail it too; a missing list is empty.
  ASSERT_TRUE(
      store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", Record::array({7})}}));
  EXPECT_THROW(accounting::computeBalanceSheet(BookPeriod::allTime()), std::runtime_error);
  // Adding under an id already in use replaces the record, so the bad ledger is gone by now. If it
  // were still stored, the call below would throw.
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Fine"}}));
  EXPECT_TRUE(accounting::computeBalanceSheet(BookPeriod::allTime()).empty());
}

TEST_F(BookFigures, ATrialBalanceTalliesBelowAHundredth) {
  ASSERT_TRUE(store::Order::add(saleOf("S1", {{"finalTotal", 115}, {"taxTotal", 15}, {"cashAmount", 115}})));
  const auto trial = accounting::computeTrialBalance(BookPeriod::day(kToday));
  // After the head come debit and credit. The credits 100 + 15 equal the cash debit of 115, with
  // the tax split off from the sale.
  const std::vector<accounting::TrialRow> rows = {{"Sales Account (Net of Tax)", 0, 100},
                                                  {"Duties & Taxes (Output/Sales)", 0, 15},
                                                  {"Cash in Hand", 115, 0}};
  EXPECT_EQ(trial.entries, rows);
  EXPECT_TRUE(trial.tallies());

  // Against a credit of 100, cash of 99.995 is off by 0.005 and still tallies, while 99.98 is off
  // by 0.02 and does not. The same amount as text must give the same answer as the number.
  struct Case {
    Record cash;
    bool tallied;
  } cases[] = {{99.995, true}, {99.98, false}, {"99.995", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(
        store::Order::add(saleOf("S1", {{"finalTotal", 100}, {"taxTotal", 0}, {"cashAmount", c.cash}})));
    const auto t = accounting::computeTrialBalance(BookPeriod::day(kToday));
    EXPECT_EQ(t.tallies(), c.tallied) << c.cash.dump();
    // S1 is replaced on each turn, not added again, and the credit side comes from the sale's
    // total. It therefore stays at 100 while the cash varies.
    EXPECT_EQ(t.totalCredit, 100) << c.cash.dump();
  }
  // Empty tables: no rows at all.
  ASSERT_TRUE(store::Order::remove("S1"));
  EXPECT_TRUE(accounting::computeTrialBalance(BookPeriod::allTime()).entries.empty());
}

TEST_F(BookFigures, AProfitAndLossSetsSalesAgainstPurchasesAndExpenses) {
  // The total is stored as text here and must still count as a number: 1150 - 150 of tax gives
  // sales of 1000.
  ASSERT_TRUE(store::Order::add(saleOf("S1", {{"finalTotal", "1150"}, {"taxTotal", 150}})));
  // Net of its 90 tax this purchase costs 500, which with the rent of 200 leaves 300 of the 1000
  // as profit.
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P1", {{"finalTotal", 590}, {"taxTotal", 90}})));
  ASSERT_TRUE(store::Expense::add(
      Record{{"id", "E1"}, {"timestamp", kNowMillis}, {"amount", 200}, {"category", "Rent"}}));
  // A credit note and a cancelled sale of the same day change nothing.
  ASSERT_TRUE(store::Order::add(saleOf("CN-S9", {{"finalTotal", 500}, {"documentType", "creditNote"}})));
  ASSERT_TRUE(store::Order::add(saleOf("S9", {{"finalTotal", 500}, {"isDeleted", true}})));
  const auto pnl = accounting::computeProfitAndLoss(BookPeriod::day(kToday));
  // The last value marks the balancing row. Net profit is placed on the debit side so that both
  // sides reach the grand total: 500 + 200 + 300 = 1000.
  const std::vector<accounting::AccountRow> debit = {
      {"Purchase Accounts (Net of Tax)", 500, false}, {"Rent", 200, false}, {"Net Profit", 300, true}};
  const std::vector<accounting::AccountRow> credit = {{"Sales Accounts (Net of Tax)", 1000, false}};
  EXPECT_EQ(pnl.debitRows, debit);
  EXPECT_EQ(pnl.creditRows, credit);
  EXPECT_EQ(pnl.grandTotal, 1000);
  EXPECT_EQ(pnl.netAmount, 300);
  EXPECT_TRUE(pnl.isProfit);
}

TEST_F(BookFigures, AProfitAndLossLossStandsOnTheCreditSide) {
  ASSERT_TRUE(store::Order::add(saleOf("S1", {{"finalTotal", 100}, {"taxTotal", 0}})));
  ASSERT_TRUE(store::Expense::add(
      Record{{"id", "E1"}, {"timestamp", kNowMillis}, {"amount", 150}, {"category", "Rent"}}));
  // An expense without a category is gathered under "Other Expenses".
  ASSERT_TRUE(store::Expense::add(Record{{"id", "E2"}, {"timestamp", kNowMillis + 1}, {"amount", 100}}));
  // A zero stored as text adds nothing and makes no row of its own: "Rent" stays a single row of
  // 150.
  ASSERT_TRUE(store::Expense::add(
      Record{{"id", "E3"}, {"timestamp", kNowMillis + 2}, {"amount", "0"}, {"category", "Rent"}}));
  const auto pnl = accounting::computeProfitAndLoss(BookPeriod::day(kToday));
  const std::vector<accounting::AccountRow> debit = {{"Rent", 150, false}, {"Other Expenses", 100, false}};
  // Expenses of 250 against sales of 100 leave a loss of 150. It goes to the credit side, so both
  // sides come to 250.
  const std::vector<accounting::AccountRow> credit = {{"Sales Accounts (Net of Tax)", 100, false},
                                                      {"Net Loss", 150, true}};
  EXPECT_EQ(pnl.debitRows, debit);
  EXPECT_EQ(pnl.creditRows, credit);
  EXPECT_EQ(pnl.grandTotal, 250);
  EXPECT_FALSE(pnl.isProfit);
  // Nothing in the period: no rows, a profit of nothing.
  const auto empty = accounting::computeProfitAndLoss(BookPeriod::day(kToday.addDays(-3)));
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.isProfit);
  EXPECT_EQ(empty.grandTotal, 0);
}

// ------------------------------------------------------------ PDFs

struct BookPdfText {
  QString text;  // pdftotext -layout
  QString info;  // pdfinfo
};

// Written where the documents of the test run are kept, to be looked at.
BookPdfText readBookPdf(const accounting::BookPdf& pdf) {
  const QString dir = (test_support::testOutputDir() + QStringLiteral("/documents"));
  QDir().mkpath(dir);
  // Runs of characters other than letters become one underscore, so "SALES LEDGER" is written as
  // legacy_SALES_LEDGER.pdf. Books with the same title overwrite each other; each is read back
  // before the next one is written.
  const QString path =
      dir + "/legacy_" + QString(pdf.title).replace(QRegularExpression("[^A-Za-z]+"), "_") + ".pdf";
  QFile f(path);
  // An unwritable file gives empty texts, which fail the checks for expected lines.
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(accounting::renderBookPdf(pdf));
  // Closed before the tools run, so that the whole document is on disk when they open it.
  f.close();
  // The -layout option keeps the cells of a table row on one text line, which the row patterns in
  // the tests depend on.
  return {test_support::runTool("pdftotext", {"-layout", path, "-"}).text(),
          test_support::runTool("pdfinfo", {path}).text()};
}

TEST(BookPdfs, EachBookPrintsItsHeaderPeriodTableAndClosingLine) {
  accounting::BookCompany company;
  company.currencySymbol = "SAR";
  company.name = "Noor Trading";
  company.address = "King Fahd Road";
  const QDate today(2025, 4, 2);

  // The figures are filled in by hand, so this test covers the printing alone and needs no stored
  // documents.
  accounting::BalanceSheet tallied;
  tallied.liabilities = {{"Profit & Loss A/c (Net Profit)", 87.5}};
  tallied.assets = {{"Cash in Hand", 87.5}};
  tallied.totalLiabilities = tallied.totalAssets = 87.5;
  accounting::BalanceSheet mismatched = tallied;
  // One hundredth apart, 87.49 against 87.50, is already too much for the closing line about a
  // tallied sheet.
  mismatched.totalAssets = 87.49;

  const BookPdfText sheet =
      readBookPdf(accounting::balanceSheetPdf(tallied, company, BookPeriod::allTime(), today));
  // This is A4 in points, as pdfinfo prints it.
  EXPECT_TRUE(sheet.info.contains("595.28 x 841.89 pts")) << sheet.info.toStdString();
  for (const char* line :
       {"Noor Trading", "King Fahd Road", "BALANCE SHEET", "Report Date: 02 Apr 2025", "PERIOD: All Time",
        "Liabilities (Cr.)", "Cr. (SAR)", "87.50", "*** The Balance Sheet is perfectly tallied ***"})
    EXPECT_TRUE(sheet.text.contains(QString::fromUtf8(line))) << line << "\n" << sheet.text.toStdString();
  EXPECT_FALSE(sheet.text.contains("Contact:")) << "no phone, no contact line";
  const BookPdfText off =
      readBookPdf(accounting::balanceSheetPdf(mismatched, company, BookPeriod::allTime(), today));
  EXPECT_FALSE(off.text.contains("perfectly tallied"));

  accounting::ProfitAndLoss pnl;
  pnl.creditRows = {{"Sales Accounts (Net of Tax)", 1000, false}};
  pnl.debitRows = {{"Net Profit", 1000, true}};
  pnl.grandTotal = 1000;
  // Set after the balance sheets were printed, because they check that a company without a phone
  // gets no contact line. From here on the line must appear.
  company.phone = "0551234567";
  const BookPdfText account = readBookPdf(accounting::profitAndLossPdf(
      pnl, company, BookPeriod::range(QDate(2025, 3, 1), QDate(2025, 3, 31)), today));
  for (const char* line : {"PROFIT & LOSS A/C", "FOR THE PERIOD: 01 Mar 2025 - 31 Mar 2025",
                           "Contact: 0551234567", "Amount (SAR)", "1000.00"})
    EXPECT_TRUE(account.text.contains(QString::fromUtf8(line))) << line << "\n" << account.text.toStdString();

  accounting::TrialBalance trial;
  trial.entries = {{"Cash in Hand", 250, 0}, {"Sales Account (Net of Tax)", 0, 250}};
  trial.totalDebit = trial.totalCredit = 250;
  const BookPdfText tb =
      readBookPdf(accounting::trialBalancePdf(trial, company, BookPeriod::day(QDate(2025, 3, 5)), today));
  EXPECT_TRUE(tb.text.contains("PERIOD: 05 Mar 2025"));
  EXPECT_TRUE(tb.text.contains("*** The Trial Balance is perfectly tallied ***"));
  // The company still has its symbol "SAR", so its absence comes from this book's own headings.
  EXPECT_FALSE(tb.text.contains("(SAR)")) << "the trial balance heading has no currency";
  // A zero side is printed as a dash, not as 0.00. The pattern allows any spacing, since the
  // columns' distance depends on the layout.
  EXPECT_TRUE(tb.text.contains(QRegularExpression("Cash in Hand\\s+250\\.00\\s+-"))) << tb.text.toStdString();
}

// ------------------------------------------------------------ the cash and bank book

QStringList cashRows(const accounting::CashBook& book) {
  // Turns each row into one text so that whole books compare as lists, order included. The time
  // and the running balance are left out; tests check the closing balance separately. The general
  // ledger uses the same rows, with the voucher type in the place of the mode.
  QStringList out;
  for (const auto& r : book.rows)
    out << QString("%1|%2|%3|%4|%5")
               .arg(r.mode, r.particulars, r.ref, accounting::amountText(r.inAmt),
                    accounting::amountText(r.outAmt));
  return out;
}

// Serves the cash book and the general ledger alike, since both are computed from the documents
// that a test stores.
class CashBookRules : public test_support::DataTest {};

TEST_F(CashBookRules, EachMovementLandsInItsBook) {
  // One sale, two movements: 300 in the cash book and 200 in the bank book, each under the same
  // reference.
  ASSERT_TRUE(store::Order::add(saleOf(
      "S1", {{"finalTotal", 500}, {"cashAmount", 300}, {"cardAmount", 200}, {"customerName", "Omar"}})));
  // With no amounts by method, the whole total of 80 follows the payment method to the bank. A
  // blank customer name is shown as "Cash Customer".
  ASSERT_TRUE(store::Order::add(saleOf(
      "S2", {{"finalTotal", 80}, {"cashAmount", 0}, {"paymentMethod", "Card"}, {"customerName", "  "}})));
  // On credit, yet 40 and 30 were received and are listed in their books. The 30 still owed is no
  // movement of money and appears in neither.
  ASSERT_TRUE(store::Order::add(saleOf("S3", {{"timestamp", kNowMicros + 1},
                                              {"finalTotal", 100},
                                              {"paymentStatus", "Credit"},
                                              {"paymentMethod", "Split"},
                                              {"cashAmount", 40},
                                              {"cardAmount", 30},
                                              {"customerName", "Ali"}})));
  // Unpaid and without any cash: this sale must add no row.
  ASSERT_TRUE(store::Order::add(saleOf("S4", {{"paymentStatus", "Unpaid"}, {"cashAmount", 0}})));
  // A paid purchase goes out of the drawer. Its empty supplier name is kept as it is, which leaves
  // "Purchase - " with nothing after the dash.
  ASSERT_TRUE(store::Purchase::add(purchaseOf("P1", {{"timestamp", kNowMillis + 1},
                                                     {"finalTotal", 60},
                                                     {"paymentStatus", "Paid"},
                                                     {"paymentMethod", "Cash"},
                                                     {"supplierName", ""}})));
  // The payment method sends this expense to the bank book, and the missing category reads as
  // "Other".
  ASSERT_TRUE(store::Expense::add(Record{
      {"id", "E1"}, {"timestamp", kNowMillis + 2}, {"amount", 25}, {"paymentMethod", "Bank Transfer"}}));
  // The words in the reference choose the book: "By Cash" the drawer, "By UPI" the bank. The third
  // entry, with its lower-case "rcpt-6", shows up in neither book. The growing dates fix the order
  // in which the rows are expected.
  ASSERT_TRUE(store::Customer::add(party(
      "Mona", Record::array({entry({{"date", kNowMillis + 3}, {"credit", 10}, {"ref", "RCPT-4 | By Cash"}}),
                             entry({{"date", kNowMillis + 4}, {"credit", 20}, {"ref", "RCPT-5 | By UPI"}}),
                             entry({{"date", kNowMillis + 5}, {"credit", 30}, {"ref", "rcpt-6 | Cash"}})}))));
  ASSERT_TRUE(store::Supplier::add(party(
      "Noor", Record::array({entry({{"date", kNowMillis + 6}, {"debit", 15}, {"ref", "PAY-1 | Cash"}})}))));
  const BookPeriod today = BookPeriod::day(kToday);
  EXPECT_EQ(cashRows(accounting::computeCashBook(accounting::kCashBook, today)),
            (QStringList{"Cash|Sale - Omar|S1|300.00|0.00", "Cash|Sale - Ali|S3|40.00|0.00",
                         "Cash|Purchase - |P1|0.00|60.00", "Cash|Receipt - Mona|RCPT-4 | By Cash|10.00|0.00",
                         "Cash|Payment - Noor|PAY-1 | Cash|0.00|15.00"}));
  EXPECT_EQ(cashRows(accounting::computeCashBook(accounting::kBankBook, today)),
            (QStringList{"Bank|Sale - Omar|S1|200.00|0.00", "Bank|Sale - Cash Customer|S2|80.00|0.00",
                         "Bank|Sale - Ali|S3|30.00|0.00", "Bank|Expense - Other|E1|0.00|25.00",
                         "Bank|Receipt - Mona|RCPT-5 | By UPI|20.00|0.00"}));
  // Both books together: five rows each, 350 + 330 = 680 in and 75 + 25 = 100 out. Nothing came
  // before today, so the closing balance is 580, the same as the running balance of the last row.
  const auto all = accounting::computeCashBook(accounting::kAllCashAndBank, today);
  EXPECT_EQ(all.rows.size(), 10u);
  EXPECT_EQ(all.totalIn, 680);
  EXPECT_EQ(all.totalOut, 100);
  EXPECT_EQ(all.closing, 580);
  EXPECT_EQ(all.rows.back().balance, 580);
}

TEST_F(CashBookRules, ADayOpensOnEverythingBeforeItAndEndsAtItsLastWholeSecond) {
  const QDate yesterday = kToday.addDays(-1);
  // Each sale is paid fully in cash, so every amount lands in the cash book whole.
  auto sale = [](const char* id, std::int64_t micros, int total) {
    return saleOf(id, {{"timestamp", micros}, {"finalTotal", total}, {"cashAmount", total}});
  };
  ASSERT_TRUE(store::Order::add(sale("OLD", localMicros(QDate(1999, 5, 1), QTime(9, 0)), 7)));
  ASSERT_TRUE(store::Order::add(sale("Y1", localMicros(yesterday, QTime(9, 0)), 100)));
  // 500000 microseconds make this half past the last second of yesterday. It belongs to the
  // opening balance and must not get lost between the two days.
  ASSERT_TRUE(store::Order::add(sale("Y2", localMicros(yesterday, QTime(23, 59, 59), 500000), 50)));
  ASSERT_TRUE(store::Order::add(sale("T1", localMicros(kToday, QTime(0, 0)), 20)));
  ASSERT_TRUE(store::Order::add(sale("T2", localMicros(kToday, QTime(23, 59, 59)), 30)));
  // One microsecond after 23:59:59 today is already outside the day, and the large amount would
  // show at once if it were counted. All time still lists it.
  ASSERT_TRUE(store::Order::add(sale("T3", localMicros(kToday, QTime(23, 59, 59), 1), 1000)));
  ASSERT_TRUE(store::Expense::add(Record{{"id", "E1"},
                                         {"timestamp", localMillis(kToday, QTime(12, 0))},
                                         {"amount", 5},
                                         {"paymentMethod", "Cash"}}));
  const auto day = accounting::computeCashBook(accounting::kCashBook, BookPeriod::day(kToday));
  // 7 + 100 + 50 = 157, everything before today's midnight, the sale of 1999 included.
  EXPECT_EQ(day.opening, 157);
  EXPECT_EQ(cashRows(day),
            (QStringList{"Cash|Sale - Walk In Customer|T1|20.00|0.00", "Cash|Expense - Other|E1|0.00|5.00",
                         "Cash|Sale - Walk In Customer|T2|30.00|0.00"}))
      << "23:59:59 and a fraction is after the day";
  EXPECT_EQ(day.closing, day.opening + day.totalIn - day.totalOut);
  // 157 + 20 + 30 - 5 = 202.
  EXPECT_EQ(day.closing, 202);
  // All time runs from 2000: what came before opens it.
  const auto all = accounting::computeCashBook(accounting::kCashBook, BookPeriod::allTime());
  EXPECT_EQ(all.opening, 7);
  // Two sales of yesterday, three of today and the expense; the sale of 1999 is in the opening
  // balance, not a row.
  EXPECT_EQ(all.rows.size(), 6u);
}

TEST_F(CashBookRules, APartyLedgerThatIsNotAListFailsTheBook) {
  ASSERT_TRUE(store::Customer::add(Record{{"id", "C1"}, {"name", "Bad"}, {"transactions", "x"}}));
  EXPECT_THROW(accounting::computeCashBook(accounting::kCashBook, BookPeriod::day(kToday)),
               std::runtime_error);
}

TEST(CashBookPdf, TheBookNamesItsHeadingAndFile) {
  accounting::CashBook book;
  book.opening = 10;
  // The values are time, reference, particulars, in, out, mode and balance. The balance of 310 is
  // the opening 10 plus 300.
  book.rows = {{localMicros(QDate(2025, 3, 5), QTime(9, 0)), "S1", "Sale - Omar", 300, 0, "Cash", 310}};
  book.totalIn = 300;
  book.closing = 310;
  const BookPdfText pdf = readBookPdf(accounting::cashBookPdf(
      book, accounting::kAllCashAndBank, {}, BookPeriod::day(QDate(2025, 3, 5)), QDate(2025, 3, 6)));
  for (const char* line : {"ALL (CASH & BANK)", "PERIOD: 05 Mar 2025", "OPENING BALANCE", "05/03/2025",
                           "Sale - Omar", "CLOSING BALANCE", "310.00", "Ref / Voucher No"})
    EXPECT_TRUE(pdf.text.contains(QString::fromUtf8(line))) << line << "\n" << pdf.text.toStdString();
  // Spaces turn into underscores while brackets and the ampersand stay, and the name ends in an
  // underscore.
  EXPECT_EQ(accounting::cashBookFileBase(accounting::kAllCashAndBank), "All_(Cash_&_Bank)_");
  EXPECT_EQ(accounting::cashBookFileBase(accounting::kCashBook), "Cash_Book_");
}

// ------------------------------------------------------------ the general ledger

TEST_F(CashBookRules, TheGeneralLedgerListsEachVoucherTypeAsDebitsAndCredits) {
  // Nothing was paid on this sale, yet it is listed at its full 100: the ledger follows vouchers,
  // where the cash book follows money.
  ASSERT_TRUE(store::Order::add(saleOf(
      "S1",
      {{"finalTotal", 100}, {"paymentStatus", "Credit"}, {"paymentMethod", "Credit"}, {"cashAmount", 0}})));
  ASSERT_TRUE(store::Order::add(saleOf("S2", {{"timestamp", kNowMicros + 1}, {"finalTotal", 50}})));
  // A credit note and, below it, a deleted sale must appear neither under "Sales" nor under "All".
  ASSERT_TRUE(store::Order::add(saleOf("CN-S9", {{"finalTotal", 70}, {"documentType", "creditNote"}})));
  ASSERT_TRUE(store::Order::add(saleOf("S9", {{"finalTotal", 70}, {"isDeleted", true}})));
  // The blank supplier name is neither trimmed nor replaced, so its two spaces follow the dash in
  // the expected text.
  ASSERT_TRUE(store::Purchase::add(
      purchaseOf("P1", {{"timestamp", kNowMillis + 1}, {"finalTotal", 30}, {"supplierName", "  "}})));
  // The credit entry is a receipt and gets a row. The debit entry merely repeats sale S1, which is
  // listed already, so a row for it would count the sale twice.
  ASSERT_TRUE(store::Customer::add(party(
      "Mona", Record::array({entry({{"date", kNowMillis + 2}, {"credit", 100}, {"ref", "RCPT-1 | Cash"}}),
                             entry({{"date", kNowMillis + 3}, {"debit", 100}, {"ref", "S1"}})}))));
  const BookPeriod today = BookPeriod::day(kToday);
  EXPECT_EQ(cashRows(accounting::computeGeneralLedger("Sales", today)),
            (QStringList{"Sales|Sale - Walk In Customer|S1|100.00|0.00",
                         "Sales|Sale - Walk In Customer|S2|50.00|0.00"}));
  EXPECT_EQ(cashRows(accounting::computeGeneralLedger("Purchases", today)),
            (QStringList{"Purchases|Purchase -   |P1|0.00|30.00"}));
  const auto all = accounting::computeGeneralLedger("All", today);
  EXPECT_EQ(cashRows(all), (QStringList{"Sales|Sale - Walk In Customer|S1|100.00|0.00",
                                        "Sales|Sale - Walk In Customer|S2|50.00|0.00",
                                        "Purchases|Purchase -   |P1|0.00|30.00",
                                        "Receipts|Receipt - Mona|RCPT-1 | Cash|100.00|0.00"}));
  // 100 + 50 - 30 + 100 = 220, with the purchase as the one row on the credit side.
  EXPECT_EQ(all.closing, 220);
  // No supplier entry is stored, so a known type without vouchers gives an empty ledger, not an
  // error.
  EXPECT_EQ(accounting::computeGeneralLedger("Payments", today).rows.size(), 0u);
}

TEST(GeneralLedgerPdf, TheTypeHeadsItsLedger) {
  accounting::CashBook ledger;
  ledger.opening = 5;
  ledger.totalIn = 100;
  ledger.closing = 105;
  // The balance of 105 is the opening 5 plus the sale of 100, and the closing row must repeat it.
  ledger.rows = {{localMicros(QDate(2025, 3, 5), QTime(9, 0)), "S1", "Sale - Omar", 100, 0, "Sales", 105}};
  const auto pdf = accounting::generalLedgerPdf(
      ledger, "Sales", {}, BookPeriod::range(QDate(2025, 3, 1), QDate(2025, 3, 31)), QDate(2025, 4, 1));
  // The voucher type in capitals followed by "LEDGER" makes the title.
  EXPECT_EQ(pdf.title, "SALES LEDGER");
  // The opening row leaves both amount columns empty and shows the balance alone, while the
  // closing row prints the totals, a zero one as 0.00.
  EXPECT_EQ(pdf.rows.front(), (QStringList{"", "OPENING BALANCE", "-", "", "", "5.00"}));
  EXPECT_EQ(pdf.rows.back(), (QStringList{"", "CLOSING BALANCE", "-", "100.00", "0.00", "105.00"}));
  const BookPdfText text = readBookPdf(pdf);
  // This ledger writes its range as 01/03/2025 To 31/03/2025, not with month names and a dash like
  // the other books. The pattern lets the spacing around "To" vary.
  EXPECT_TRUE(text.text.contains(QRegularExpression("PERIOD: 01/03/2025\\s+To\\s+31/03/2025")))
      << text.text.toStdString();
  EXPECT_TRUE(text.text.contains("Debit (Dr)"));
}

}  // namespace
