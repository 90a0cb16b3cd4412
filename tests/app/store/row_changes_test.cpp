// The rows the writer wrote since the last look: the first look and a file
// opened afresh answer every row; afterwards the rows inserted, updated or
// deleted, by the store's family or by SQL alone, and nothing when none was.

#include <app/store/database.h>
#include <app/store/party_models.h>
#include <app/store/row_changes.h>
#include <tests/support/temp_data_root.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

using store::Record;

class RowChanges : public test_support::DataTest {
 public:
  static std::set<std::int64_t> taken() {
    const store::RowChanges c = store::takeRowChanges("expenses");
    EXPECT_FALSE(c.all);
    return {c.rows.begin(), c.rows.end()};
  }
  static std::int64_t rowidOf(const char* id) {
    return store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT rowid FROM expenses WHERE id = ?");
      q.bind(1, id);
      return q.executeStep() ? q.getColumn(0).getInt64() : -1;
    });
  }
};

TEST_F(RowChanges, EachLookAnswersTheRowsWrittenSinceTheLast) {
  store::Expense::ensureTable();
  EXPECT_TRUE(store::takeRowChanges("expenses").all) << "the first look";
  EXPECT_FALSE(store::rowsWritten("expenses"));
  Record a{{"id", "E1"}, {"timestamp", 1}}, b{{"id", "E2"}, {"timestamp", 2}};
  ASSERT_TRUE(store::Expense::add(a));
  ASSERT_TRUE(store::Expense::add(b));
  EXPECT_TRUE(store::rowsWritten("expenses"));
  EXPECT_EQ(taken(), (std::set<std::int64_t>{rowidOf("E1"), rowidOf("E2")}));
  EXPECT_EQ(taken(), std::set<std::int64_t>{}) << "nothing written since";
  const std::int64_t second = rowidOf("E2");
  store::Database::write([](SQLite::Database& db) {
    db.exec("UPDATE expenses SET data = json_set(data, '$.amount', 5) WHERE id = 'E2'");
  });
  EXPECT_EQ(taken(), std::set<std::int64_t>{second}) << "SQL alone";
  ASSERT_TRUE(store::Expense::remove("E1"));
  const Record c{{"id", "C1"}, {"name", "Ali"}};
  Record customer = c;
  ASSERT_TRUE(store::Customer::add(customer));
  EXPECT_EQ(taken().size(), 1u) << "the removed row, and no other table's";
  store::Database::closeForTesting();
  store::Database::open();
  EXPECT_TRUE(store::takeRowChanges("expenses").all) << "a file opened afresh";
}

}  // namespace
