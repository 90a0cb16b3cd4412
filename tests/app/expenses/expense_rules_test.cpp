// The register's rules without a store: the financial year, the voucher
// numbering over a list of ids, the amount an entry reads as, the record a
// save writes, how stored records are read back (their moment and amount),
// the period's days, and the text table.

#include <app/expenses/expense_record.h>
#include <app/expenses/expense_texts.h>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using expenses::ExpensePeriod;
using store::Record;

// Noon is the default so that a case naming only a date stays clear of midnight, where the day and
// period boundaries lie.
QDateTime localTime(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}
// The same moment in the form records store it. Going through local time matters because the
// period's day boundaries are local too.
std::int64_t millis(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0) {
  return localTime(y, m, d, h, min, s, ms).toMSecsSinceEpoch();
}

TEST(ExpenseNumbering, TheFinancialYearStartsOnTheFirstOfApril) {
  struct Case {
    QDateTime when;
    const char* suffix;
  };
  // The year runs from 1 April to 31 March, so January to March belong to the year that began
  // before: 10 January 2025 gives "2024-25". The second part is the next year's last two digits,
  // padded, so 2099 is followed by "00".
  const Case cases[] = {{localTime(2025, 3, 31, 23, 59, 59), "2024-25"},
                        {localTime(2025, 4, 1, 0, 0, 0), "2025-26"},
                        {localTime(2024, 6, 15), "2024-25"},
                        {localTime(2025, 1, 10), "2024-25"},
                        {localTime(2099, 7, 1), "2099-00"},
                        {localTime(2100, 2, 1), "2099-00"},
                        {localTime(2000, 1, 1), "1999-00"}};
  for (const Case& c : cases)
    EXPECT_EQ(expenses::_getFinancialYearSuffix(c.when), c.suffix) << c.when.toString().toStdString();
}

TEST(ExpenseNumbering, TheNextNumberFollowsTheLargestOfItsYear) {
  struct Case {
    std::vector<QString> ids;
    const char* suffix;
    const char* next;
  };
  // The next number is the largest of that year plus one, not the count plus one: 007 alone leads
  // to 008 and gaps are not filled. Padding is a minimum of three digits, so 999 goes on to 1000,
  // and 1000 must compare as a number for 1001 to follow. Ids without a number in the middle are
  // passed over.
  const Case cases[] = {
      {{}, "2024-25", "EXP-001-2024-25"},
      {{"EXP-001-2024-25"}, "2024-25", "EXP-002-2024-25"},
      {{"EXP-001-2024-25", "EXP-002-2024-25"}, "2025-26", "EXP-001-2025-26"},
      {{"EXP-007-2024-25", "EXP-012-2023-24", "EXP-abc-2024-25"}, "2024-25", "EXP-008-2024-25"},
      {{"EXP-999-2024-25"}, "2024-25", "EXP-1000-2024-25"},
      {{"EXP-1000-2024-25"}, "2024-25", "EXP-1001-2024-25"},
      {{"EXP-5-2024-25"}, "2024-25", "EXP-006-2024-25"},
      {{"EXP-041-2024-25", "aB3dE9fG", "EXP-2024-25", "EXP--2024-25"}, "2024-25", "EXP-042-2024-25"},
      // Another year's number that ends the same way does not count.
      {{"EXP-050-1999-00"}, "2099-00", "EXP-001-2099-00"},
  };
  for (const Case& c : cases) EXPECT_EQ(expenses::nextVoucherNumber(c.ids, c.suffix), c.next) << c.next;
  // An unpadded number still counts, which is why "EXP-5" above leads to 006. An id that does not
  // fit gives no value, not zero.
  EXPECT_EQ(expenses::voucherSequence("EXP-5-2024-25", "2024-25"), 5);
  EXPECT_EQ(expenses::voucherSequence("EXP-abc-2024-25", "2024-25"), std::nullopt);
}

TEST(ExpenseEntry, OnlyAFiniteAmountAboveZeroIsTaken) {
  // Number parsers commonly accept "inf" and "NaN", so being finite needs its own check. "-0"
  // parses but equals zero and therefore is not above it.
  for (const char* refused : {"0", "-5", "abc", "NaN", "Infinity", "", "  ", "inf", "-0"})
    EXPECT_EQ(expenses::parseExpenseAmount(refused), std::nullopt) << refused;
  // Spaces around the number are allowed, while a text of spaces alone is refused above.
  EXPECT_EQ(expenses::parseExpenseAmount(" 12.5 "), 12.5);
  EXPECT_EQ(expenses::parseExpenseAmount("250"), 250.0);
}

TEST(ExpenseEntry, TheRecordHoldsItsKeysInOrderWithTheMomentTwice) {
  expenses::ExpenseEntry e;
  e.amount = 250;
  e.category = "Water";
  e.paymentMethod = "Card";
  e.date = localTime(2025, 5, 5, 14, 3, 27);
  // The outer spaces are there to be trimmed: the stored note is "tanker".
  e.note = "  tanker  ";
  e.enteredBy = expenses::enteredByOf(Record{{"name", "Sara"}});
  const Record r = expenses::expenseRecord("EXP-001-2025-26", e);
  // Comparing the dumped text, not single fields, also fixes the order of the keys and the number
  // types: 250 must be written as 250.0. The moment appears as local ISO text with milliseconds
  // and no zone, and again as epoch milliseconds.
  EXPECT_EQ(r.dump(), std::string(R"({"id":"EXP-001-2025-26","amount":250.0,"category":"Water",)") +
                          R"("paymentMethod":"Card","date":"2025-05-05T14:03:27.000","timestamp":)" +
                          std::to_string(millis(2025, 5, 5, 14, 3, 27)) +
                          R"(,"note":"tanker","enteredBy":"Sara"})");
  // A name made only of spaces counts as missing, so no voucher is signed with a blank.
  EXPECT_EQ(expenses::enteredByOf(Record::object()), "Admin");
  EXPECT_EQ(expenses::enteredByOf(Record{{"name", " "}}), "Admin");
}

TEST(ExpenseReading, ABadTimestampCountsAsZeroAndAMissingAmountAsNothing) {
  struct Case {
    Record timestamp;
    std::int64_t moment;
  };
  // Only a whole number is a moment. A double without a fraction passes, but one ending in .5, a
  // null and any text count as zero, even a text made of digits.
  const Case cases[] = {{1718445600000LL, 1718445600000LL},
                        {1718445600000.0, 1718445600000LL},
                        {"abc", 0},
                        {"1718445600000", 0},
                        {1718445600000.5, 0},
                        {nullptr, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(expenses::expenseMillis(Record{{"timestamp", c.timestamp}}), c.moment) << c.timestamp.dump();
  EXPECT_EQ(expenses::expenseMillis(Record::object()), 0);
  // Amounts are read more loosely than timestamps: numeric text counts with its value, and what
  // cannot be read adds nothing.
  EXPECT_EQ(expenses::expenseAmount(Record{{"amount", "12.5"}}), 12.5);
  EXPECT_EQ(expenses::expenseAmount(Record::object()), 0);
  EXPECT_EQ(expenses::expenseAmount(Record{{"amount", "x"}}), 0);
}

TEST(ExpensePeriodRule, ARangeHoldsItsDaysWhole) {
  const auto april = ExpensePeriod::range(QDate(2025, 4, 1), QDate(2025, 4, 30));
  struct Case {
    std::int64_t moment;
    bool in;
  };
  // The first day counts from its first millisecond and the last day through 23:59:59.999. A limit
  // set at 23:59:59 would lose the final second's fractions; one that let in the next midnight
  // would count a May expense in April.
  const Case cases[] = {{millis(2025, 4, 30, 23, 59, 59), true},
                        {millis(2025, 4, 30, 23, 59, 59, 999), true},
                        {millis(2025, 5, 1, 0, 0, 0), false},
                        {millis(2025, 3, 31, 23, 59, 59, 500), false},
                        {millis(2025, 4, 1, 0, 0, 0), true}};
  for (const Case& c : cases) EXPECT_EQ(april.admits(c.moment), c.in) << c.moment;
  const auto day = ExpensePeriod::day(QDate(2025, 4, 10));
  EXPECT_TRUE(day.admits(millis(2025, 4, 10, 0, 0)));
  EXPECT_FALSE(day.admits(millis(2025, 4, 11, 0, 0)));
  // A period without dates admits every moment, even zero, so records with a bad timestamp still
  // appear under all time.
  EXPECT_TRUE(ExpensePeriod{}.admits(0));
  // The two texts differ on purpose: the report writes full numeric dates, the strip short month
  // names with the year once at the end. A single day is written as one date, not as a range.
  EXPECT_EQ(april.reportText(), "01/04/2025  To  30/04/2025");
  EXPECT_EQ(april.stripText(), "01 Apr - 30 Apr 2025");
  EXPECT_EQ(day.stripText(), "10 Apr 2025");
  EXPECT_EQ(day.reportText(), "10/04/2025");
}

TEST(ExpensePeriodRule, SortingAndTotalsReadEachRecordByTheRules) {
  // Two records have no usable moment, one because of its text and one because the field is
  // missing. Both sort as zero, and their order between themselves is not checked.
  store::RecordList all = {Record{{"id", "a"}, {"timestamp", millis(2025, 4, 2)}, {"amount", 10}},
                           Record{{"id", "b"}, {"timestamp", "abc"}, {"amount", "12.5"}},
                           Record{{"id", "c"}, {"timestamp", millis(2025, 4, 3)}},
                           Record{{"id", "d"}, {"amount", 1.25}}};
  // False puts the newest first, so 3 April comes before 2 April and the zero moments come last.
  expenses::sortExpenses(all, false);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["id"], "c");
  EXPECT_EQ(all[1]["id"], "a");
  const auto everything = expenses::filterExpenses(all, {});
  EXPECT_EQ(everything.shown.size(), 4u);
  // 10 + 12.5 + 0 + 1.25: the text amount counts and the missing one adds nothing.
  EXPECT_DOUBLE_EQ(everything.total, 23.75);
  const auto april =
      expenses::filterExpenses(all, ExpensePeriod::range(QDate(2025, 4, 1), QDate(2025, 4, 30)));
  // Record "c" has no amount but is still shown, so the number of rows is 2 while the total stays
  // at the 10 of "a".
  EXPECT_EQ(april.shown.size(), 2u);
  EXPECT_DOUBLE_EQ(april.total, 10);
  expenses::sortExpenses(all, true);
  EXPECT_EQ(all.back()["id"], "c");
}

TEST(ExpenseReading, TheCurrencyIsTheFirstAccountsOrTheRupee) {
  EXPECT_EQ(expenses::currencySymbolOf(Record{{"currencySymbol", " SAR "}}), "SAR");
  // An empty symbol that is present is kept as it is; the rupee steps in only when the field is
  // missing.
  EXPECT_EQ(expenses::currencySymbolOf(Record{{"currencySymbol", ""}}), "");
  EXPECT_EQ(expenses::currencySymbolOf(Record::object()), "₹");
}

TEST(ExpenseCategories, EachHasItsSymbolAndAnyOtherTheLongReceipt) {
  EXPECT_EQ(expenses::_getCategoryIcon("Rent"), expenses::CategoryIcon::house);
  EXPECT_EQ(expenses::_getCategoryIcon("Water"), expenses::CategoryIcon::waterDrop);
  EXPECT_EQ(expenses::_getCategoryIcon("Miscellaneous / Other"), expenses::CategoryIcon::receipt);
  // Categories match by exact spelling, so "water" in small letters is treated as unknown. The
  // other-expenses category has its own symbol, different from the one for unknown names.
  EXPECT_EQ(expenses::_getCategoryIcon("water"), expenses::CategoryIcon::longReceipt);
  EXPECT_EQ(expenses::_getCategoryIcon(""), expenses::CategoryIcon::longReceipt);
  EXPECT_EQ(expenses::_getCategoryIcon("Taxes"), expenses::CategoryIcon::priceDocument);
}

TEST(ExpenseTexts, TheTableAnswersInEachLanguageWithItsPlaceholder) {
  struct Case {
    const char* english;
    const char* code;
    const char* shown;
  };
  // The placeholder is filled wherever the translation puts it, as at the start of the Turkish
  // sentence. A language outside the table (de) and a phrase without a translation (the voucher
  // title in Arabic) both fall back to English.
  const Case cases[] = {
      {"Expense @arg0 saved successfully", "tr", "EXP-004-2025-26 gideri başarıyla kaydedildi"},
      {"Expense @arg0 saved successfully", "en", "Expense EXP-004-2025-26 saved successfully"},
      {"Expense @arg0 saved successfully", "de", "Expense EXP-004-2025-26 saved successfully"},
      {"Expense @arg0 saved successfully", "AR", "تم حفظ المصروف EXP-004-2025-26 بنجاح"},
      {"Expense Voucher @arg0", "ar", "Expense Voucher EXP-004-2025-26"},
  };
  // The code is put in small letters here, before the call, so the "AR" case does not show that
  // the table itself ignores letter case.
  for (const Case& c : cases)
    EXPECT_EQ(expenses::_tp(c.english, {{"arg0", "EXP-004-2025-26"}}, QString::fromLatin1(c.code).toLower()),
              QString::fromUtf8(c.shown))
        << c.english << " " << c.code;
  EXPECT_EQ(expenses::_t("Water", "ar"), "الماء");
  EXPECT_EQ(expenses::_t("* Invalid PIN code", "fr"), "* Code PIN invalide");
  EXPECT_EQ(expenses::_t("N/A", "ar"), "N/A");
}

}  // namespace
