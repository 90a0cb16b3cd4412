// The category forms' rules on a real store: the name test, the rename into
// products, stored sales and the open cart, and the delete guard.

#include <app/catalog/category_record.h>
#include <app/store/models.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using store::Record;
namespace ct = catalog::category_text;

class CategoryRules : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "drk"}, {"image", nullptr}, {"name", "Drinks"}}));
  }
  void addOrder(const char* id, const Record& cart, const Record& more = Record::object()) {
    Record o = test_support::orderRecord({.id = id}, more);
    o["cart"] = cart;
    ASSERT_TRUE(store::Order::add(o));
  }
  Record category() { return store::ProductCategory::get("drk").value_or(Record()); }
};

TEST_F(CategoryRules, ANameIsTakenWhateverItsCaseAndBlanks) {
  EXPECT_EQ(catalog::createCategory("  dRINKS ", std::nullopt).message, ct::nameExists);
  EXPECT_EQ(catalog::createCategory("   ", std::nullopt).message, ct::nameRequired);
  const auto made = catalog::createCategory(" Snacks ", QString("/img/s.jpg"));
  ASSERT_TRUE(made.done);
  EXPECT_EQ(*store::ProductCategory::get(*made.id),
            (Record{{"image", "/img/s.jpg"}, {"name", "Snacks"}, {"id", made.id->toStdString()}}));
  EXPECT_EQ(catalog::updateCategory(*made.id, store::ProductCategory::get(*made.id), "drinks", std::nullopt)
                .message,
            ct::nameExists);
}

TEST_F(CategoryRules, RenamingDrinksToBeveragesChangesProductsSalesAndTheOpenCart) {
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", " drinks "}, {"quantity", 4}}));
  ASSERT_TRUE(store::Product::add(Record{{"id", "p2"}, {"category", "drk"}, {"categoryName", "DRINKS"}}));
  ASSERT_TRUE(store::Product::add(Record{{"id", "p3"}, {"category", "Food"}}));
  const Record cart{{"a", {{"category", "Drinks"}, {"categoryName", "Drinks"}}},
                    {"b", {{"category", "Food"}}}};
  addOrder("o1", cart);
  addOrder("o2", cart, {{"isDeleted", true}});
  addOrder("CN-o3", cart, {{"documentType", "creditNote"}});
  const auto out = catalog::updateCategory("drk", category(), " Beverages ", std::nullopt);
  ASSERT_TRUE(out.done) << out.message->toStdString();
  EXPECT_EQ(store::text(*store::Product::get("p1"), "category"), "Beverages");
  EXPECT_EQ(store::num(*store::Product::get("p1"), "quantity"), 4);
  EXPECT_EQ(store::text(*store::Product::get("p2"), "category"), "drk") << "the id is untouched";
  EXPECT_EQ(store::text(*store::Product::get("p2"), "categoryName"), "Beverages");
  EXPECT_EQ(store::text(*store::Product::get("p3"), "category"), "Food");
  const Record sold = (*store::Order::get("o1"))["cart"];
  EXPECT_EQ(store::text(sold["a"], "category"), "Beverages");
  EXPECT_EQ(store::text(sold["a"], "categoryName"), "Beverages");
  EXPECT_EQ(store::text(sold["b"], "category"), "Food");
  for (const char* kept : {"o2", "CN-o3"})
    EXPECT_EQ(store::text((*store::Order::get(kept))["cart"]["a"], "category"), "Drinks") << kept;
  EXPECT_EQ(store::text(category(), "name"), "Beverages");
  ASSERT_TRUE(out.renamedFrom && out.renamedTo);
  Record open = cart;
  EXPECT_TRUE(catalog::renameCategoryInCart(open, *out.renamedFrom, *out.renamedTo));
  EXPECT_EQ(store::text(open["a"], "categoryName"), "Beverages");
}

TEST_F(CategoryRules, ACaseOnlyRenameUpdatesTheRecordAlone) {
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", "Drinks"}}));
  const auto out = catalog::updateCategory("drk", category(), "DRINKS", std::nullopt);
  ASSERT_TRUE(out.done);
  EXPECT_FALSE(out.renamedTo);
  EXPECT_EQ(store::text(*store::Product::get("p1"), "category"), "Drinks");
  EXPECT_EQ(store::text(category(), "name"), "DRINKS");
}

TEST_F(CategoryRules, AnUpdateReplacesTheRecordWithItsThreeKeys) {
  ASSERT_TRUE(store::ProductCategory::add(Record{{"id", "lan"}, {"name", "Tea"}, {"colour", "red"}}));
  ASSERT_TRUE(
      catalog::updateCategory("lan", store::ProductCategory::get("lan"), "Tea", QString("/i.png")).done);
  EXPECT_EQ(*store::ProductCategory::get("lan"),
            (Record{{"id", "lan"}, {"image", "/i.png"}, {"name", "Tea"}}));
}

TEST_F(CategoryRules, AnUpdateOfAMissingRecordFailsAndRenamesNothing) {
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", "Drinks"}}));
  const Record loaded = category();
  ASSERT_TRUE(store::ProductCategory::remove("drk"));
  EXPECT_EQ(catalog::updateCategory("drk", loaded, "Beverages", std::nullopt).message, ct::updateFailed);
  EXPECT_EQ(store::text(*store::Product::get("p1"), "category"), "Drinks");
  EXPECT_EQ(catalog::updateCategory("gone", std::nullopt, "Tea", std::nullopt).message, ct::updateFailed);
}

TEST_F(CategoryRules, TheDeleteIsRefusedWhileTheIdIsInUse) {
  addOrder("o2", Record{{"a", {{"category", "drk"}}}}, {{"isDeleted", true}});
  ASSERT_TRUE(store::Product::add(Record{{"id", "p0"}, {"category", "Drinks"}}));
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", "drk"}}));
  EXPECT_EQ(catalog::deleteCategory("drk").message, ct::usedByProducts);
  ASSERT_TRUE(store::Product::remove("p1"));
  addOrder("o1", Record{{"a", {{"category", "drk"}}}});
  EXPECT_EQ(catalog::deleteCategory("drk").message, ct::usedByOrders);
  ASSERT_TRUE(store::Order::remove("o1"));
  const auto out = catalog::deleteCategory("drk");
  EXPECT_TRUE(out.done) << "a cancelled sale and a product naming it do not block";
  EXPECT_EQ(out.message, ct::deleted);
  EXPECT_FALSE(store::ProductCategory::get("drk"));
  EXPECT_EQ(store::text(*store::Product::get("p0"), "category"), "Drinks");
}

TEST_F(CategoryRules, TheDeleteIsRefusedWhenTheProductsCannotBeRead) {
  ASSERT_TRUE(store::Product::add(Record{{"id", "p1"}, {"category", "x"}}));
  store::Database::write(
      [](SQLite::Database& db) { db.exec("ALTER TABLE products RENAME TO products_gone"); });
  EXPECT_THROW(catalog::deleteCategory("drk"), store::DatabaseError);
  EXPECT_TRUE(store::ProductCategory::get("drk"));
}

TEST_F(CategoryRules, TheListIsSortedByLowerCaseName) {
  const store::RecordList sorted = catalog::sortedCategories(
      {Record{{"name", "beta"}}, Record{{"name", "Alpha"}}, Record{{"id", "x"}}, Record{{"name", "Gamma"}}});
  std::vector<QString> names;
  for (const Record& r : sorted) names.push_back(store::text(r, "name"));
  EXPECT_EQ(names, (std::vector<QString>{"", "Alpha", "beta", "Gamma"}));
}

}  // namespace
