// The customer record's rules: how its amounts, dates and references read,
// which customer a sale, a name or a search means, and what the ledger page
// shows of a period.

#include <app/customers/customer_record.h>
#include <app/customers/customer_texts.h>

#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using customers::LedgerPeriod;
using store::Record;

// Each value is stored under one key and read back, so the table pins down what counts as an
// amount. A text is trimmed before it is read, so " 7 " gives 7. The boolean true gives 0 and not
// 1, and the text "NaN" gives 0, which keeps a value that is not a number out of later sums.
TEST(CustomerReaders, AmountsReadNumbersAndNumericTextsElseZero) {
  struct Case {
    Record value;
    double amount;
  };
  const Case cases[] = {{50, 50},     {12.5, 12.5},         {"12.5", 12.5}, {" 7 ", 7}, {"abc", 0},
                        {nullptr, 0}, {Record::array(), 0}, {true, 0},      {"NaN", 0}};
  for (const Case& c : cases) {
    const Record r = {{"credit", c.value}};
    EXPECT_EQ(customers::amountOf(r, "credit"), c.amount) << c.value.dump();
  }
  // A key that is absent reads as 0, the same as one holding null.
  EXPECT_EQ(customers::amountOf(Record::object(), "credit"), 0);
  // The balance is debit less credit, and each side goes through the same lenient reading: the
  // text "500" less the number 200 is 300.
  EXPECT_EQ(customers::balanceOf(Record{{"debit", "500"}, {"credit", 200}}), 300);
  // With no debit stored the sum is 0 - 50, so a customer who paid ahead has a negative balance.
  EXPECT_EQ(customers::balanceOf(Record{{"credit", 50}}), -50);
}

// A date is a count of milliseconds, held as an integer, a numeric text or a floating-point number
// without a fraction. A half millisecond makes the entry undated instead of being rounded, and a
// calendar text such as 10/03/2024 is not parsed.
TEST(CustomerReaders, EntryDatesAreWholeMillisecondsElseUndated) {
  struct Case {
    Record value;
    bool dated;
    std::int64_t millis;
  };
  const Case cases[] = {{1710028800000LL, true, 1710028800000LL},
                        {"1710028800000", true, 1710028800000LL},
                        {1710028800000.0, true, 1710028800000LL},
                        {1710028800000.5, false, 0},
                        {"10/03/2024", false, 0},
                        {nullptr, false, 0}};
  for (const Case& c : cases) {
    const Record e = {{"date", c.value}};
    // The two readers must be used together: entryMillis gives 0 for an undated entry, which is
    // also the valid moment of the epoch, so only hasEntryDate tells them apart.
    EXPECT_EQ(customers::hasEntryDate(e), c.dated) << c.value.dump();
    EXPECT_EQ(customers::entryMillis(e), c.millis) << c.value.dump();
  }
}

// The result is an optional with two different negatives. An absent or null ledger is an empty
// array that can be appended to, while a value of another type gives no array at all, so a caller
// can refuse to write over it.
TEST(CustomerReaders, AMissingLedgerIsEmptyAndALedgerOfAnotherKindIsUnreadable) {
  EXPECT_EQ(customers::ledgerOf(Record::object()), Record::array());
  EXPECT_EQ(customers::ledgerOf(Record{{"transactions", nullptr}}), Record::array());
  // The text "[]" would parse as an empty array, but it is still a text: the type decides, and the
  // content is not looked into.
  EXPECT_FALSE(customers::ledgerOf(Record{{"transactions", "[]"}}).has_value());
  EXPECT_FALSE(customers::ledgerOf(Record{{"transactions", Record::object()}}).has_value());
}

// The third argument is the id of the record being edited, empty for a new customer. That record
// is passed over, since saving a customer under an unchanged name must not clash with itself.
TEST(CustomerMatchers, ANameIsTakenTrimmedAndInAnyCaseButNotByTheRecordEdited) {
  const std::vector<Record> list = {{{"id", "a1"}, {"name", "Ali Khan"}}, {{"id", "b2"}, {"name", "Sara"}}};
  struct Case {
    const char* entered;
    const char* editing;
    bool taken;
  };
  // "Ali" is free although "Ali Khan" exists, because whole names are compared. "sara" is taken
  // while a1 is edited, because it belongs to b2. An empty name never counts as taken here.
  const Case cases[] = {{"  ALI KHAN ", "", true},
                        {"Ali Khan", "a1", false},
                        {"Ali", "", false},
                        {"sara", "a1", true},
                        {"", "", false}};
  for (const Case& c : cases)
    EXPECT_EQ(customers::nameTaken(list, c.entered, c.editing), c.taken) << c.entered << " / " << c.editing;
}

// The three records differ in where a query can hit. The phone 777 is stored as a number and must
// still be searched as text, and a null or absent field must simply not match.
TEST(CustomerMatchers, TheSearchLooksInNamePhoneAndAddress) {
  const Record khan = {{"name", "Ali Khan"}, {"phone", "0501"}, {"address", "Riyadh"}};
  const Record street = {{"name", "Omar"}, {"phone", 777}, {"address", "Ali Street 4"}};
  const Record other = {{"name", "Sara"}, {"address", nullptr}};
  struct Case {
    const char* query;
    bool khan, street, other;
  };
  // The query is trimmed and matched in any case as a part of a field: "77" is found inside 777,
  // and "ali" in a name as well as in a street. An empty query matches every record, so the
  // unfiltered list needs no separate path.
  const Case cases[] = {{"ali", true, true, false},  {"  ALI ", true, true, false},
                        {"77", false, true, false},  {"", true, true, true},
                        {"riy", true, false, false}, {"zz", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(customers::matchesSearch(khan, c.query), c.khan) << c.query;
    EXPECT_EQ(customers::matchesSearch(street, c.query), c.street) << c.query;
    EXPECT_EQ(customers::matchesSearch(other, c.query), c.other) << c.query;
  }
  // The shortcut page looks at the name and the phone only.
  EXPECT_FALSE(customers::matchesNameOrPhone(street, "ali"));
  // The phone stored as a number is found here too, by a part of its digits.
  EXPECT_TRUE(customers::matchesNameOrPhone(street, "77"));
}

// The sort has to be stable: "bob" and "BOB" are equal in lower case, so 1 stays before 4.
// Comparing the raw letters would put "BOB" first.
TEST(CustomerMatchers, TheListSortsByNameInLowerCaseKeepingTies) {
  std::vector<Record> list = {{{"id", "1"}, {"name", "bob"}},
                              {{"id", "2"}, {"name", "Ann"}},
                              {{"id", "3"}},
                              {{"id", "4"}, {"name", "BOB"}},
                              {{"id", "5"}, {"name", "Émile"}}};
  customers::sortByName(list);
  std::vector<std::string> ids;
  for (const Record& r : list) ids.push_back(r["id"]);
  // The record without a name sorts as an empty text and so leads the list.
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "2", "1", "4", "5"}));
}

// The comparison is made on the dumped text, so the order of the keys and the form of each number
// count, not just the values.
TEST(CustomerEntries, AReceiptStoresItsKeysInOrder) {
  const Record e = customers::receiptEntry(1710028800000LL, 12.5, 8, "By Cash");
  EXPECT_EQ(e.dump(),
            R"({"date":1710028800000,"debit":0.0,"credit":12.5,"voucher":"Receipt","ref":"RCPT-8 | By Cash",)"
            R"("receivedBy":"Admin"})");
  // A whole amount is still stored as a floating-point number, so 50 is written as 50.0.
  EXPECT_EQ(customers::receiptEntry(0, 50, 1, "By UPI")["credit"].dump(), "50.0");
}

// The number is what stands before the first bar, without the prefix and the spaces around it. No
// number gives nullopt and not 0, so the numbering can pass over such a reference.
TEST(CustomerEntries, AReferenceGivesItsReceiptNumberWhenItHasOne) {
  struct Case {
    const char* ref;
    std::optional<std::int64_t> number;
  };
  // A repeated prefix is dropped as well, so "RCPT-RCPT-4 | a | b" gives 4, and the bar needs no
  // spaces around it, as in "RCPT-7|By Card".
  const Case cases[] = {{"RCPT-12 | By Cash", 12}, {"RCPT-7|By Card", 7}, {"RCPT-x | By Cash", std::nullopt},
                        {"RCPT-", std::nullopt},   {"RCPT- 9 ", 9},       {"RCPT-RCPT-4 | a | b", 4}};
  for (const Case& c : cases) EXPECT_EQ(customers::receiptNumberOf(c.ref), c.number) << c.ref;
}

// The typed text is trimmed, then refused with nullopt unless it can be added to a total. Zero and
// negative amounts fail, and so does 1e400, which is beyond the range of a double.
TEST(CustomerEntries, OnlyAFiniteAmountAboveZeroIsPaid) {
  struct Case {
    const char* typed;
    std::optional<double> amount;
  };
  const Case cases[] = {{"12.5", 12.5},        {" 50 ", 50.0},        {"0", std::nullopt},
                        {"-5", std::nullopt},  {"abc", std::nullopt}, {"NaN", std::nullopt},
                        {"inf", std::nullopt}, {"", std::nullopt},    {"1e400", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(customers::parsePaymentAmount(c.typed), c.amount) << c.typed;
}

// shortAmount gives the fewest digits that still stand for the number, with at least one decimal,
// while money has two decimals and no grouping of thousands, so 1500 becomes 1500.00.
TEST(CustomerEntries, AmountsShowInTheirShortestFormWithADecimal) {
  EXPECT_EQ(customers::shortAmount(50), "50.0");
  EXPECT_EQ(customers::shortAmount(12.5), "12.5");
  EXPECT_EQ(customers::shortAmount(0.1), "0.1");
  EXPECT_EQ(customers::money(1500), "1500.00");
  EXPECT_EQ(customers::money(-50), "-50.00");
}

// The order of the two parts depends on the text: a receipt puts its number first and the mode
// after it, while "Cash | INV-9" has the mode first, so the parts are swapped.
TEST(LedgerShown, AReferenceSplitsIntoReferenceAndMode) {
  struct Case {
    const char* ref;
    customers::LedgerRef shown;
  };
  // Without a bar the whole text is the reference and the mode is empty. "Cash |" has no reference
  // to show, so the whole text stands in for it. A third part, as in "UPI | R-1 | x", is left out.
  const Case cases[] = {{"RCPT-4 | By Cash", {"RCPT-4", "By Cash"}},
                        {"Cash | INV-9", {"INV-9", "Cash"}},
                        {"Cash |", {"Cash |", "Cash"}},
                        {"INV-9", {"INV-9", ""}},
                        {"UPI | R-1 | x", {"R-1", "UPI"}},
                        {"A | ", {"A", ""}}};
  for (const Case& c : cases) EXPECT_EQ(customers::splitLedgerRef(c.ref), c.shown) << c.ref;
}

// The moment is built in the machine's own time zone, as the period is given in calendar days. A
// fixed number of milliseconds could fall on another day elsewhere.
std::int64_t localMillis(int y, int m, int d, int h, int min, int s, int ms) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms)).toMSecsSinceEpoch();
}

// Both ends belong to the period, down to the millisecond: 23:59:59.999 on the last day is in, and
// the midnight right after it is out.
TEST(LedgerShown, ADayPeriodHoldsItsFirstAndLastMomentsOnly) {
  const LedgerPeriod day = LedgerPeriod::days(QDate(2024, 3, 10), QDate(2024, 3, 10));
  struct Case {
    std::int64_t millis;
    bool in;
  };
  const Case cases[] = {{localMillis(2024, 3, 10, 0, 0, 0, 0), true},
                        {localMillis(2024, 3, 10, 23, 59, 59, 999), true},
                        {localMillis(2024, 3, 9, 23, 59, 59, 500), false},
                        {localMillis(2024, 3, 11, 0, 0, 0, 0), false}};
  for (const Case& c : cases) EXPECT_EQ(day.contains(c.millis), c.in) << c.millis;
  // A default period has no bounds, so it holds any moment tried here, even the epoch.
  EXPECT_TRUE(LedgerPeriod{}.contains(0));
}

Record ledgerCustomer(const Record& entries) { return Record{{"name", "Ali"}, {"transactions", entries}}; }

TEST(LedgerShown, ThePeriodSortsItsEntriesAndTotalsThemAlone) {
  // The entries are out of date order on purpose, and one credit is a text, so that sorting and
  // lenient reading are both exercised.
  const Record entries = Record::array({
      {{"date", localMillis(2024, 3, 12, 9, 0, 0, 0)},
       {"debit", 500},
       {"credit", 0},
       {"voucher", "Bill"},
       {"ref", "INV-2"}},
      {{"date", localMillis(2024, 3, 10, 9, 0, 0, 0)},
       {"debit", 0},
       {"credit", "200"},
       {"voucher", "Receipt"}},
      {{"debit", 40}},  // undated: first, and in no period
      {{"date", localMillis(2024, 2, 1, 9, 0, 0, 0)}, {"debit", 1000}},
  });
  const auto sorted = customers::sortedLines(ledgerCustomer(entries));
  ASSERT_EQ(sorted.size(), 4u);
  // The undated entry comes first and shows the defaults for what it lacks: "Bill" as voucher and
  // "-" as reference.
  EXPECT_FALSE(sorted[0].dated);
  EXPECT_EQ(sorted[0].voucher, "Bill");
  EXPECT_EQ(sorted[0].ref, "-");
  EXPECT_EQ(sorted[3].ref, "INV-2");

  // An empty period keeps all the lines, the undated one included: debits of 500 + 40 + 1000 less
  // a credit of 200 make 1340.
  const auto all = customers::viewOf(sorted, {});
  EXPECT_EQ(all.lines.size(), 4u);
  EXPECT_EQ(all.balance(), 1340);

  // March leaves out the undated 40 and February's 1000. No balance is carried in from before the
  // period, so the result is 500 - 200 = 300.
  const auto march = customers::viewOf(sorted, LedgerPeriod::days(QDate(2024, 3, 1), QDate(2024, 3, 31)));
  ASSERT_EQ(march.lines.size(), 2u);
  EXPECT_EQ(march.debit, 500);
  EXPECT_EQ(march.credit, 200);
  EXPECT_EQ(march.balance(), 300);
  // The lines stay in date order after filtering, so the receipt of 10 March precedes the bill of
  // the 12th.
  EXPECT_TRUE(march.lines[0].isReceipt());
}

// Showing is more forgiving than ledgerOf: a ledger that cannot be read gives an empty list here
// instead of a missing value.
TEST(LedgerShown, ALedgerOfAnotherKindShowsNoEntries) {
  EXPECT_TRUE(customers::sortedLines(Record{{"transactions", "oops"}}).empty());
  EXPECT_TRUE(customers::sortedLines(Record::object()).empty());
}

// The flag picks which of the two tables is asked. A language without a table still gets a usable
// text, and an unknown key comes back as it is, so a label is not left blank.
TEST(CustomerTexts, TheTablesSpeakEveryLanguageAndFallBackToTheKey) {
  struct Case {
    const char* language;
    const char* key;
    const char* text;
    bool ledger;
  };
  const Case cases[] = {
      {"ar", "Select Customer", "اختيار العميل", false},
      {"tr", "Balance", "Bakiye", false},
      {"en", "Add Customer", "Add Customer", false},
      {"de", "Add Customer", "Add Customer", false},
      {"en", "By UPI", "By Bank Transfer", true},
      {"fr", "To", "à", true},
      {"tr", "To", "-", true},
      {"ar", "Customer Ledger", "كشف حساب العميل", true},
      {"en", "Not a key", "Not a key", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        c.ledger ? customers::ledgerText(c.key, c.language) : customers::customerText(c.key, c.language),
        QString::fromUtf8(c.text))
        << c.language << " " << c.key;
}

}  // namespace
