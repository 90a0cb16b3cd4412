// The register's store work against a real store: the save that numbers and
// inserts in one transaction (quick saves from two threads never share a
// number), the insert that never replaces, the ids read without decoding,
// and the day and period reads through the timestamp index.

#include <app/expenses/expense_writes.h>
#include <app/store/account.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/support/temp_data_root.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using expenses::ExpenseEntry;
using expenses::ExpensePeriod;
using store::Record;

// Local time is used because the financial year of a save is taken from the local date.
QDateTime localAt(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

// Category and payment method keep the defaults of ExpenseEntry, since numbering depends only on
// the date.
ExpenseEntry entry(const QDateTime& when, double amount = 10) {
  ExpenseEntry e;
  e.amount = amount;
  e.date = when;
  e.enteredBy = "Admin";
  return e;
}

// Each test gets the base class's data set up first and then the expenses table, which has to
// exist before the raw SQL below can reach it.
class ExpenseStore : public test_support::DataTest {
 public:
  void SetUp() override {
    DataTest::SetUp();
    store::Expense::ensureTable();
  }
  // Returns the number the save gave out, so a test can compare it directly; a failed save reports
  // its own error text.
  QString saved(const QDateTime& when) {
    const auto out = expenses::saveExpense(entry(when));
    EXPECT_TRUE(out.saved) << out.error.toStdString();
    return store::text(out.expense, "id");
  }
  // Writes a row past the model, with whatever text is given as its document, to imitate a row
  // that the model could not have written.
  void raw(const char* id, const char* data) {
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "INSERT INTO expenses (id, data) VALUES (?, ?)");
      q.bind(1, id);
      q.bind(2, data);
      q.exec();
    });
  }
  void add(const Record& r) {
    Record copy = r;
    ASSERT_TRUE(store::Expense::add(copy));
  }
};

// The year comes from the expense's date, not from the order of saving: the fourth save, dated 31
// March 2025, continues the earlier year at 003 although 2025-26 has already begun.
TEST_F(ExpenseStore, SavesAreNumberedByTheFinancialYearOfTheirDate) {
  EXPECT_EQ(saved(localAt(2024, 6, 15)), "EXP-001-2024-25");
  EXPECT_EQ(saved(localAt(2025, 1, 10)), "EXP-002-2024-25");
  EXPECT_EQ(saved(localAt(2025, 4, 2)), "EXP-001-2025-26");
  EXPECT_EQ(saved(localAt(2025, 3, 31, 23)), "EXP-003-2024-25");
  const auto stored = store::Expense::get("EXP-001-2025-26");
  ASSERT_TRUE(stored);
  EXPECT_EQ(store::num(*stored, "amount"), 10);
  // The stored timestamp is the entry's own date in milliseconds, not the moment of saving.
  EXPECT_EQ((*stored)["timestamp"], localAt(2025, 4, 2).toMSecsSinceEpoch());
}

TEST_F(ExpenseStore, OtherIdsOfTheYearAndOtherWritersRowsAreSkipped) {
  add(Record{{"id", "EXP-007-2024-25"}});
  add(Record{{"id", "EXP-012-2023-24"}});
  add(Record{{"id", "EXP-abc-2024-25"}});
  add(Record{{"amount", 3}});  // a random id of the model's own
  // Ids are read alone: a row whose document cannot be decoded still counts.
  raw("EXP-009-2024-25", "[1]");  // not a document: getAll would fail on it
  // The largest number of 2024-25 is the raw row's 009, so the save gets 010. Skipping that row
  // would have given 008.
  EXPECT_EQ(saved(localAt(2024, 8, 1)), "EXP-010-2024-25");
  // "." is the character right after "-" in ASCII, so the range from "EXP-" to "EXP." takes in
  // every id that begins with "EXP-".
  const auto ids = store::Expense::idsInRangeChecked("EXP-", "EXP.");
  ASSERT_FALSE(ids.failed);
  // Three added ids, the raw row and the new save; the row with the random id stays outside the
  // range.
  EXPECT_EQ(ids.value.size(), 5u);
  EXPECT_TRUE(std::all_of(ids.value.begin(), ids.value.end(),
                          [](const QString& id) { return id.startsWith("EXP-"); }));
}

TEST_F(ExpenseStore, SavesStartedTogetherFromTwoThreadsGetTwoNumbers) {
  constexpr int kEach = 15;
  std::vector<QString> first, second;
  // Each thread fills a vector of its own, so no lock is needed, and the vectors are read only
  // after both joins. A failed save is left out and shows up later as a count below 30.
  auto run = [](std::vector<QString>* into) {
    for (int i = 0; i < kEach; ++i) {
      const auto out = expenses::saveExpense(entry(localAt(2024, 6, 15)));
      if (out.saved) into->push_back(store::text(out.expense, "id"));
    }
  };
  std::thread a(run, &first), b(run, &second);
  a.join();
  b.join();
  std::set<QString> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  // The first count shows that no save failed, the second that no number was given twice, and the
  // third that no row replaced another.
  EXPECT_EQ(first.size() + second.size(), 2u * kEach);
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_EQ(store::Expense::getAll().size(), 2u * kEach);
  // Numbering starts at 001 and goes up by one, so thirty saves end at 030.
  EXPECT_TRUE(all.count("EXP-030-2024-25"));
}

TEST_F(ExpenseStore, AnInsertNeverReplacesATakenId) {
  add(Record{{"id", "EXP-001-2024-25"}, {"amount", 5.0}});
  Record second{{"id", "EXP-001-2024-25"}, {"amount", 7.0}};
  // A taken id must come back as a failure, with the first row's amount of 5 untouched; a
  // replacing insert would leave 7.
  const auto out = store::Expense::insertNewChecked(second);
  EXPECT_TRUE(out.failed);
  EXPECT_EQ(store::num(*store::Expense::get("EXP-001-2024-25"), "amount"), 5);
  // Without an id the model makes one itself, eight characters long, and hands it back as the
  // result.
  Record fresh{{"amount", 1.0}};
  const auto made = store::Expense::insertNewChecked(fresh);
  ASSERT_FALSE(made.failed);
  EXPECT_EQ(made.value->size(), 8);
}

TEST_F(ExpenseStore, AFailedSaveStoresNothingAndSaysSo) {
  // Renaming the table makes the save's SQL fail inside the store, which has to come back as an
  // unsaved result with an error text and not as an exception.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("ALTER TABLE expenses RENAME TO expenses_gone"); });
  const auto out = expenses::saveExpense(entry(localAt(2024, 6, 15)));
  EXPECT_FALSE(out.saved);
  EXPECT_FALSE(out.error.isEmpty());
}

TEST_F(ExpenseStore, ADayOrARangeIsReadThroughTheTimestampIndex) {
  // SQLite's query plan names the index it uses. Reading the plan catches a change to the query or
  // the index that would still give right answers, but by scanning the whole table.
  const std::string plan = store::Expense::queryPlan(store::Expense::queryText("timestamp").findRange);
  EXPECT_NE(plan.find("idx_expenses_timestamp"), std::string::npos) << plan;

  const auto ms = [](int y, int m, int d, int h, int min, int s, int milli) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, milli)).toMSecsSinceEpoch();
  };
  // The rows lie on both sides of April's two edges, and three more have no usable moment.
  // "numericText" holds a moment in April written as text, so it must stay out of the range, as
  // text does not count as a timestamp.
  add(Record{{"id", "last"}, {"timestamp", ms(2025, 4, 30, 23, 59, 59, 0)}, {"amount", "12.5"}});
  add(Record{{"id", "after"}, {"timestamp", ms(2025, 5, 1, 0, 0, 0, 0)}, {"amount", 1}});
  add(Record{{"id", "before"}, {"timestamp", ms(2025, 3, 31, 23, 59, 59, 500)}, {"amount", 1}});
  add(Record{{"id", "first"}, {"timestamp", ms(2025, 4, 1, 0, 0, 0, 0)}});
  add(Record{{"id", "text"}, {"timestamp", "abc"}, {"amount", 2}});
  add(Record{{"id", "numericText"}, {"timestamp", std::to_string(ms(2025, 4, 10, 9, 0, 0, 0))}});
  add(Record{{"id", "none"}, {"amount", 3}});
  const auto april =
      expenses::loadExpenses(ExpensePeriod::range(QDate(2025, 4, 1), QDate(2025, 4, 30)), false);
  ASSERT_FALSE(april.failed);
  // Only "last" and "first" are in April, and false gives the newest first.
  ASSERT_EQ(april.value.size(), 2u);
  EXPECT_EQ(april.value[0]["id"], "last");
  EXPECT_EQ(april.value[1]["id"], "first");
  const auto day = expenses::loadExpenses(ExpensePeriod::day(QDate(2025, 4, 30)), true);
  ASSERT_EQ(day.value.size(), 1u);
  // An empty period returns all seven rows, including those without a timestamp that no range
  // could find.
  const auto all = expenses::loadExpenses({}, true);
  ASSERT_EQ(all.value.size(), 7u);
  const auto view = expenses::filterExpenses(all.value, {});
  // "first" and "numericText" have no amount and add nothing, so the sum is 19.5.
  EXPECT_DOUBLE_EQ(view.total, 12.5 + 1 + 1 + 2 + 3);
}

TEST_F(ExpenseStore, TheCurrencyComesFromTheFirstAccount) {
  // No account gives no value here, which differs from an account without a symbol, where
  // currencySymbolOf answers with the rupee. The heading is an empty object, from which the
  // documents take their fallback company name.
  EXPECT_EQ(expenses::readCurrencySymbol(), std::nullopt);
  EXPECT_EQ(expenses::companyHeading(), Record::object());
  store::Account::add(Record{{"id", "a1"}, {"name", "Corner Shop"}, {"currencySymbol", " SAR "}});
  EXPECT_EQ(expenses::readCurrencySymbol(), "SAR");
  EXPECT_EQ(store::text(expenses::companyHeading(), "name"), "Corner Shop");
}

}  // namespace
