// The inventory page's rules: the live stock a manual adjustment counts, its
// refusal of a decrease past the stock, the journal row and the product's
// quantity written together or not at all, and the dialog's quantity.

#include <app/catalog/stock_adjustment.h>
#include <app/store/models.h>

#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using catalog::AdjustmentOutcome;
using store::Invstock;
using store::Product;
using store::Record;

constexpr const char* kDate = "2026-03-01T09:30:00.000";

class Adjustment : public test_support::DataTest {
 protected:
  void journal(const char* item, double add, double minus) {
    ASSERT_TRUE(Invstock::add(Invstock::makeRow(item, "x", add, minus, "n", kDate)));
  }
  void product(const char* id, double quantity) {
    ASSERT_TRUE(Product::add(Record{{"id", id}, {"name", "Tea"}, {"quantity", quantity}, {"price", 5}}));
  }
  static store::RecordList journalRows() { return Invstock::getAll(); }
  // Product writes refused from now on (a full disk, a damaged table).
  static void refuseProductWrites() {
    store::Database::write([](SQLite::Database& db) {
      db.exec(
          "CREATE TRIGGER refuse BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    });
  }
};

TEST_F(Adjustment, AnIncreaseWritesTheJournalTotalPlusTheQuantity) {
  product("P1", 7);
  journal("P1", 10, 0);
  const AdjustmentOutcome out = catalog::adjustStock("P1", "Tea", 2, true, "  ", kDate);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_DOUBLE_EQ(out.stock, 10);
  EXPECT_DOUBLE_EQ(store::num(*Product::get("P1"), "quantity"), 12) << "the journal total, not the old 7";
  const store::RecordList rows = journalRows();
  ASSERT_EQ(rows.size(), 2u);
  const Record& row = rows[0]["addQty"] == 2 ? rows[0] : rows[1];
  EXPECT_EQ(store::text(row, "itemId"), "P1");
  EXPECT_EQ(store::text(row, "itemName"), "Tea");
  EXPECT_DOUBLE_EQ(store::num(row, "minusQty"), 0);
  EXPECT_EQ(store::text(row, "narration"), "Manual Stock Increase: Inventory Management");
  EXPECT_EQ(store::text(row, "date"), kDate);
  EXPECT_EQ(store::text(row, "id").size(), 8);
}

TEST_F(Adjustment, CountsVariantsButNotLongerIds) {
  product("P1", 0);
  journal("P1", 2, 0);
  journal("P1_red", 1, 0);
  journal("P10", 100, 0);
  const AdjustmentOutcome out = catalog::adjustStock("P1", "", 3, false, "broken", kDate);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_DOUBLE_EQ(out.newQuantity, 0);
  const auto rows = Invstock::findBy("narration", "Manual Stock Decrease: broken");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(store::num(rows[0], "minusQty"), 3);
}

TEST_F(Adjustment, ADecreasePastTheStockWritesNothing) {
  product("P1", 3);
  journal("P1", 3, 0);
  const AdjustmentOutcome out = catalog::adjustStock("P1", "Tea", 5, false, "", kDate);
  EXPECT_EQ(out.result, AdjustmentOutcome::Result::Insufficient);
  EXPECT_DOUBLE_EQ(out.stock, 3);
  EXPECT_EQ(journalRows().size(), 1u);
  EXPECT_DOUBLE_EQ(store::num(*Product::get("P1"), "quantity"), 3);
}

TEST_F(Adjustment, SumsOfDecimalsAllowTheirOwnTotal) {
  product("P1", 0);
  journal("P1", 0.3, 0);
  journal("P1", 0, 0.1);
  const AdjustmentOutcome out = catalog::adjustStock("P1", "Tea", 0.2, false, "", kDate);
  ASSERT_TRUE(out.ok()) << "0.3 - 0.1 is 0.2 to a person";
  EXPECT_DOUBLE_EQ(store::num(*Product::get("P1"), "quantity"), 0);
  EXPECT_EQ(catalog::adjustStock("P1", "Tea", 0.0001, false, "", kDate).result,
            AdjustmentOutcome::Result::Insufficient);
}

TEST_F(Adjustment, AFailedProductWriteLeavesNoJournalRow) {
  product("P1", 1);
  journal("P1", 1, 0);
  refuseProductWrites();
  const AdjustmentOutcome out = catalog::adjustStock("P1", "Tea", 2, true, "", kDate);
  EXPECT_EQ(out.result, AdjustmentOutcome::Result::Failed);
  EXPECT_FALSE(out.error.isEmpty());
  EXPECT_EQ(journalRows().size(), 1u) << "the append was rolled back with the product write";
}

TEST_F(Adjustment, AProductGoneMeanwhileIsSaidAndNothingWritten) {
  journal("P1", 5, 0);
  const AdjustmentOutcome out = catalog::adjustStock("P1", "Tea", 1, true, "", kDate);
  EXPECT_EQ(out.result, AdjustmentOutcome::Result::Failed);
  EXPECT_EQ(out.error, catalog::stock_text::productGone);
  EXPECT_EQ(journalRows().size(), 1u);
}

TEST(AdjustmentDialog, AcceptsOnlyFiniteQuantitiesAboveZero) {
  for (const char* refused : {"0", "-1", "", "  ", "abc", "1,5", "inf", "nan", "1e999"})
    EXPECT_FALSE(catalog::adjustmentQuantity(refused)) << refused;
  EXPECT_EQ(catalog::adjustmentQuantity(" 2.5 "), 2.5);
  EXPECT_EQ(catalog::adjustmentQuantity("1"), 1.0);
}

TEST(StockFigure, WholeNumbersWithoutDecimals) {
  EXPECT_EQ(catalog::stockFigure(3), "3");
  EXPECT_EQ(catalog::stockFigure(-1), "-1");
  EXPECT_EQ(catalog::stockFigure(2.5), "2.50");
  EXPECT_EQ(catalog::stockFigure(0.3 - 0.1 - 0.2), "0");
}

TEST(InventoryList, FiltersByCategoryAndSearchAndSortsByName) {
  const store::RecordList products = {
      Record{{"id", "1"}, {"name", "tea 123"}, {"category", "c1"}},
      Record{{"id", "2"}, {"name", "Coffee"}, {"barcode", "99123"}, {"category", "c1"}},
      Record{{"id", "3"}, {"name", "Juice 123"}, {"category", "c2"}},
      Record{{"id", "4"}, {"category", "c1"}},
  };
  auto ids = [](const store::RecordList& rows) {
    QStringList out;
    for (const Record& r : rows) out << store::text(r, "id");
    return out;
  };
  EXPECT_EQ(ids(catalog::listedProducts(products, " 123 ", QString("c1"))), (QStringList{"2", "1"}));
  EXPECT_EQ(ids(catalog::listedProducts(products, "", std::nullopt)), (QStringList{"4", "2", "3", "1"}));
}

}  // namespace
