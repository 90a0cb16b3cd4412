// The per-table write counter that caches compare, and the live stock map:
// journal sums from SQL, folded per product with its variants.

#include <app/store/models.h>
#include <app/store/stock_levels.h>

#include <tests/support/temp_data_root.h>

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using store::Invstock;
using store::Product;
using store::Record;
using store::StockLevels;

void addRow(const char* itemId, double add, double minus) {
  ASSERT_TRUE(Invstock::add(Invstock::makeRow(itemId, "x", add, minus, "n", "2026-01-01T10:00:00")));
}

class WriteCount : public test_support::DataTest {};

TEST_F(WriteCount, MovesWithEveryWriteOfItsTableOnly) {
  Product::ensureTable();
  Invstock::ensureTable();
  std::uint64_t before = Product::writeCount();
  const std::uint64_t journal = Invstock::writeCount();
  auto moved = [&] {
    const std::uint64_t now = Product::writeCount();
    const bool changed = now != before;
    before = now;
    return changed;
  };
  Record p = {{"id", "P1"}, {"name", "Tea"}, {"price", 1}};
  ASSERT_TRUE(Product::add(p));
  EXPECT_TRUE(moved()) << "add";
  p["price"] = 2;
  ASSERT_TRUE(Product::update(p));
  EXPECT_TRUE(moved()) << "update";
  ASSERT_TRUE(Product::patch("P1", {{"price", 3}}));
  EXPECT_TRUE(moved()) << "patch";
  ASSERT_TRUE(Product::remove("P1"));
  EXPECT_TRUE(moved()) << "remove";

  // Reads, and writes that change no row, leave it where it is.
  Product::getAll();
  Product::findBy("name", "Tea");
  EXPECT_FALSE(Product::update({{"id", "missing"}}));
  EXPECT_FALSE(Product::remove("missing"));
  EXPECT_FALSE(Product::patch("missing", {{"price", 1}}));
  EXPECT_FALSE(moved());
  EXPECT_EQ(Invstock::writeCount(), journal) << "another table's writes";
}

TEST_F(WriteCount, MovesAgainWhenTheTransactionEnds) {
  // A reader that read the count and the rows while a transaction was open
  // saw neither its rows nor its end: the commit must move the count again.
  Product::ensureTable();
  std::uint64_t inside = 0;
  {
    store::Transaction tx;
    ASSERT_TRUE(Product::add(Record{{"id", "A"}}));
    ASSERT_TRUE(Product::add(Record{{"id", "B"}}));
    inside = Product::writeCount();
    tx.commit();
  }
  EXPECT_NE(Product::writeCount(), inside);

  {
    store::Transaction tx;
    ASSERT_TRUE(Product::add(Record{{"id", "C"}}));
    inside = Product::writeCount();
  }  // rolled back
  EXPECT_NE(Product::writeCount(), inside);
}

TEST_F(WriteCount, SeesWritesOfOtherThreads) {
  Product::ensureTable();
  const std::uint64_t before = Product::writeCount();
  std::thread writer([] { Product::add(Record{{"id", "T"}}); });
  writer.join();
  EXPECT_NE(Product::writeCount(), before);
}

class Stock : public test_support::DataTest {};

TEST_F(Stock, FoldsVariantsIntoTheirProductOnly) {
  addRow("P1", 10, 0);
  addRow("P1_red", 4, 1);
  addRow("P1_red", 0, 2);
  addRow("P10", 50, 0);
  addRow("P1-x", 7, 0);
  addRow("P2", 0, 3);
  const auto levels = StockLevels::loadChecked();
  ASSERT_TRUE(levels.ok()) << levels.error.toStdString();
  EXPECT_DOUBLE_EQ(levels.value.of("P1"), 11);
  EXPECT_DOUBLE_EQ(levels.value.of("P1_red"), 1);
  EXPECT_DOUBLE_EQ(levels.value.of("P10"), 50);
  EXPECT_DOUBLE_EQ(levels.value.of("P2"), -3);
  EXPECT_DOUBLE_EQ(levels.value.of("P3"), 0);
  EXPECT_DOUBLE_EQ(levels.value.of(""), 0);
  EXPECT_DOUBLE_EQ(levels.value.exactly("P1"), 10);
  EXPECT_EQ(levels.value.size(), 5u);

  EXPECT_DOUBLE_EQ(StockLevels::sumFor("P1"), 11);
  EXPECT_DOUBLE_EQ(StockLevels::sumFor("P10"), 50);
  EXPECT_DOUBLE_EQ(StockLevels::sumFor("P9"), 0);
}

TEST_F(Stock, ReadsQuantitiesAsTheRecordReadersDo) {
  // Older rows carry texts; an item id may have been stored as a number.
  const Record rows[] = {
      {{"itemId", "A"}, {"addQty", "2.5"}, {"minusQty", " 1 "}},
      {{"itemId", "A"}, {"addQty", "abc"}, {"minusQty", nullptr}},
      {{"itemId", "A"}, {"addQty", 1}},
      {{"itemId", 42}, {"addQty", 3}, {"minusQty", 0}},
      {{"addQty", 100}},
  };
  for (Record r : rows) ASSERT_TRUE(Invstock::add(r));
  const StockLevels levels = StockLevels::load();
  EXPECT_DOUBLE_EQ(levels.of("A"), 2.5);
  EXPECT_DOUBLE_EQ(levels.of("42"), 3);
  EXPECT_EQ(levels.size(), 2u) << "a row without item id names no product";
  EXPECT_DOUBLE_EQ(StockLevels::sumFor("42"), 3);
}

TEST_F(Stock, KnowsWhenTheJournalChanged) {
  addRow("P1", 1, 0);
  const StockLevels levels = StockLevels::load();
  EXPECT_TRUE(levels.isCurrent());
  Product::add(Record{{"id", "P1"}});
  EXPECT_TRUE(levels.isCurrent()) << "a product write is not a journal write";
  addRow("P1", 1, 0);
  EXPECT_FALSE(levels.isCurrent());
}

TEST_F(Stock, SumForSeesTheOpenTransactionsRows) {
  addRow("P1", 10, 0);
  store::Transaction tx;
  addRow("P1_a", 0, 4);
  EXPECT_DOUBLE_EQ(StockLevels::sumFor("P1"), 6);
  tx.rollback();
  EXPECT_DOUBLE_EQ(StockLevels::sumFor("P1"), 10);
}

TEST_F(Stock, SumForGoesThroughTheItemIdIndex) {
  addRow("P1", 1, 0);
  const std::string plan = Invstock::queryPlan(StockLevels::sumForSql());
  EXPECT_NE(plan.find("idx_invstocks_itemId_text"), std::string::npos) << plan;
}

TEST(StockMap, FromTotalsSortsAndAddsUp) {
  const StockLevels levels = StockLevels::fromTotals({{"b", 1}, {"a_1", 2}, {"a", 3}, {"b", 4}, {"a0", 9}});
  EXPECT_DOUBLE_EQ(levels.of("a"), 5);
  EXPECT_DOUBLE_EQ(levels.of("b"), 5);
  EXPECT_EQ(levels.size(), 4u);
}

}  // namespace
