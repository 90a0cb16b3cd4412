// The product saves' rules on a real store: the checks in their order, the
// next free unit barcode, the merge of an edit, the rename's rewrites and the
// delete guard.

#include <app/catalog/product_record.h>
#include <app/store/barcode_numbers.h>
#include <app/store/models.h>
#include <tests/support/records.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

namespace {

using catalog::ProductForm;
using store::Record;
namespace pt = catalog::product_text;

ProductForm validForm(const char* name = "Juice") {
  ProductForm f;
  f.name = QString::fromUtf8(name);
  f.retailPrice = "10";
  f.wholesalePrice = "8";
  f.purchasePrice = "6";
  f.retailDiscount = f.wholesaleDiscount = f.purchaseDiscount = "0";
  f.category = "cat1";
  return f;
}

class ProductRules : public test_support::DataTest {
 protected:
  QString addProduct(const char* id, const char* name, const Record& more = Record::object()) {
    Record p = test_support::mergedOver(Record{{"id", id}, {"name", name}, {"barcode", ""}}, more);
    EXPECT_TRUE(store::Product::add(p));
    return id;
  }
  QString addOrder(const char* id, const Record& cart, const Record& more = Record::object()) {
    Record o = test_support::orderRecord({.id = id}, more);
    o["cart"] = cart;
    EXPECT_TRUE(store::Order::add(o));
    return id;
  }
  Record product(const QString& id) { return store::Product::get(id).value_or(Record()); }
  // The table is gone from under the open store: every read of it fails.
  void lose(const char* table) {
    const std::string sql = std::string("ALTER TABLE ") + table + " RENAME TO " + table + "_gone";
    store::Database::write([&](SQLite::Database& db) { db.exec(sql); });
  }
};

TEST_F(ProductRules, ACreateTakesTheNextFreeUnitBarcode) {
  addProduct("a", "A", {{"barcode", "101"}});
  addProduct("b", "B", {{"barcode", " 103 "}});
  addProduct("c", "C", {{"barcode", "0102"}, {"boxBarcode", "104"}});
  const auto out = catalog::createProduct(validForm());
  ASSERT_TRUE(out.id) << out.message->toStdString();
  EXPECT_EQ(store::text(product(*out.id), "barcode"), "102") << "0102 does not block 102";
  EXPECT_EQ(catalog::nextAvailableBarcode(), "104") << "a box barcode does not block the next number";
}

TEST_F(ProductRules, AGeneratedNumberTakenAsABoxBarcodeStopsTheCreate) {
  addProduct("c", "C", {{"boxBarcode", "101"}});
  EXPECT_EQ(catalog::createProduct(validForm()).message, pt::barcodeTaken);
}

TEST_F(ProductRules, TheBarcodeRangeCanRunOut) {
  // Every number of the range is taken. The products go in as one statement
  // and the store then counts them as it does for a file written before it
  // kept the numbers: a save per product, or its triggers per row, would
  // spend seconds on what the store's own tests already follow.
  store::Product::ensureTable();
  store::Database::write([](SQLite::Database& db) {
    for (const auto& [trigger, sql] : store::detail::barcodeNumberTriggers())
      db.exec("DROP TRIGGER " + trigger);
    db.exec("WITH RECURSIVE c(n) AS (SELECT " + std::to_string(catalog::kFirstBarcode) +
            " UNION ALL SELECT n + 1 FROM c WHERE n < " + std::to_string(catalog::kLastBarcode) +
            ") INSERT INTO products (id, data) SELECT 'P' || n, json_object('barcode', CAST(n AS TEXT)) "
            "FROM c");
    store::detail::createBarcodeNumbers(db);
  });
  EXPECT_THROW(catalog::nextAvailableBarcode(), std::runtime_error);
  const auto out = catalog::createProduct(validForm());
  ASSERT_TRUE(out.id) << "the product is stored without a unit barcode";
  EXPECT_EQ(store::text(product(*out.id), "barcode"), "");
}

struct CheckCase {
  const char* what;
  void (*change)(ProductForm&);
  const char* message;
};

TEST_F(ProductRules, ACreateStopsAtItsFirstFailingCheck) {
  addProduct("x", "Cola", {{"barcode", "5000"}, {"boxBarcode", "abc"}});
  const CheckCase cases[] = {
      {"blank name", [](ProductForm& f) { f.name = "  "; }, pt::nameRequired},
      {"no retail price", [](ProductForm& f) { f.retailPrice = ""; }, pt::retailPriceRequired},
      {"no retail discount", [](ProductForm& f) { f.retailDiscount = " "; }, pt::retailDiscountRequired},
      {"no wholesale discount", [](ProductForm& f) { f.wholesaleDiscount = ""; },
       pt::wholesaleDiscountRequired},
      {"no purchase discount", [](ProductForm& f) { f.purchaseDiscount = ""; }, pt::purchaseDiscountRequired},
      {"no category", [](ProductForm& f) { f.category = ""; }, pt::selectCategory},
      {"box price without units", [](ProductForm& f) { f.boxPrice = "25"; }, pt::boxRule},
      {"box price with 2.5 pieces",
       [](ProductForm& f) {
         f.boxPrice = "25";
         f.piecesPerSellingBox = "2.5";
       },
       pt::boxRule},
      {"box barcode as the unit one",
       [](ProductForm& f) {
         f.barcode = "XY1";
         f.boxBarcode = "xy1";
         f.boxPrice = "25";
         f.piecesPerSellingBox = "6";
       },
       pt::boxRule},
      {"negative box price", [](ProductForm& f) { f.boxPrice = "-1"; }, pt::boxRule},
      {"unit barcode is another's box barcode", [](ProductForm& f) { f.barcode = "ABC"; }, pt::barcodeTaken},
      {"unit barcode is another's", [](ProductForm& f) { f.barcode = " 5000 "; }, pt::barcodeTaken},
      {"name taken", [](ProductForm& f) { f.name = " cola "; }, pt::nameExists},
      {"carton of half a unit",
       [](ProductForm& f) {
         f.purchaseUnit = "Carton";
         f.unitsPerPurchaseUnit = "0.5";
       },
       pt::unitsPerPack},
      {"no units per pack", [](ProductForm& f) { f.unitsPerPurchaseUnit = "x"; }, pt::unitsPerPack},
  };
  for (const CheckCase& c : cases) {
    ProductForm f = validForm();
    c.change(f);
    EXPECT_EQ(catalog::createProduct(f).message, c.message) << c.what;
  }
  EXPECT_EQ(store::Product::count(), 1) << "no failed check writes";
}

TEST_F(ProductRules, ACreateStoresTheRecordInItsKeyOrder) {
  ProductForm f = validForm();
  f.retailPrice = "abc";
  f.boxPrice = "25";
  f.piecesPerSellingBox = "6";
  f.purchaseUnit = "KG";
  f.unitsPerPurchaseUnit = "0.5";
  f.tax = "15";
  const auto out = catalog::createProduct(f);
  ASSERT_TRUE(out.id);
  const Record r = product(*out.id);
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name",
                                            "secondName",
                                            "translations",
                                            "category",
                                            "description",
                                            "hsnCode",
                                            "barcode",
                                            "boxBarcode",
                                            "boxUnits",
                                            "boxRetailPrice",
                                            "price",
                                            "retailPrice",
                                            "wholesalePrice",
                                            "purchasePrice",
                                            "purchaseUnit",
                                            "unitsPerPurchaseUnit",
                                            "dineInPrice",
                                            "deliveryPrice",
                                            "takeawayPrice",
                                            "dineInDiscount",
                                            "deliveryDiscount",
                                            "takeawayDiscount",
                                            "foodType",
                                            "taxType",
                                            "tax",
                                            "image",
                                            "kitchenName",
                                            "variants",
                                            "as",
                                            "id"}));
  EXPECT_EQ(store::num(r, "price"), 0) << "a price of letters is stored as 0";
  EXPECT_EQ(store::num(r, "dineInPrice"), 0);
  EXPECT_EQ(r["boxUnits"], 6);
  EXPECT_EQ(store::num(r, "boxRetailPrice"), 25);
  EXPECT_EQ(store::num(r, "unitsPerPurchaseUnit"), 0.5);
  EXPECT_EQ(store::text(r, "foodType"), "veg");
  EXPECT_EQ(store::text(r, "taxType"), "inclusive");
  EXPECT_EQ(store::text(r, "as"), "dish");
  EXPECT_FALSE(r.contains("quantity"));
}

TEST_F(ProductRules, WithoutBoxSellingTheBoxKeysAreOneAndZero) {
  ProductForm f = validForm();
  f.piecesPerSellingBox = "12";
  const auto out = catalog::createProduct(f);
  ASSERT_TRUE(out.id);
  EXPECT_EQ(product(*out.id)["boxUnits"], 1);
  EXPECT_EQ(store::num(product(*out.id), "boxRetailPrice"), 0);
}

TEST_F(ProductRules, AnUpdateKeepsTheKeysTheEditorDoesNotWrite) {
  addProduct("p", "Juice",
             {{"dineInPrice", 10},
              {"quantity", 7},
              {"secondName", "عصير"},
              {"translations", {{"ar", "عصير"}}},
              {"variants", Record::array({Record{{"name", "Large"}, {"price", 12}}})}});
  const Record loaded = product("p");
  ProductForm f = catalog::formFromRecord(loaded);
  EXPECT_EQ(f.retailPrice, "10") << "the retail price falls back on dineInPrice";
  f.category = "cat1";
  // Another writer stores a key meanwhile.
  ASSERT_TRUE(store::Product::patch("p", Record{{"warningQuantity", 3}}));
  const auto out = catalog::updateProduct("p", loaded, f);
  ASSERT_TRUE(out.written) << (out.message ? out.message->toStdString() : "");
  const Record r = product("p");
  EXPECT_EQ(store::num(r, "quantity"), 7);
  EXPECT_EQ(store::text(r, "secondName"), "عصير");
  EXPECT_EQ(r["translations"], (Record{{"ar", "عصير"}}));
  EXPECT_EQ(store::num(r, "warningQuantity"), 3) << "a key written meanwhile survives";
  EXPECT_EQ(store::num(r, "retailPrice"), 10);
  EXPECT_EQ(r["variants"], Record::array({Record{{"name", "Large"},
                                                 {"dineInPrice", 12.0},
                                                 {"dineInDiscount", 0.0},
                                                 {"deliveryPrice", 0.0},
                                                 {"deliveryDiscount", 0.0},
                                                 {"takeawayPrice", 0.0},
                                                 {"takeawayDiscount", 0.0},
                                                 {"price", 12.0}}}));
  EXPECT_TRUE(r["foodType"].is_null()) << "a stored record without a food type keeps none";
}

TEST_F(ProductRules, AnUpdateChecksInItsOwnOrder) {
  addProduct("p", "Juice", {{"barcode", "111"}});
  addProduct("q", "Cola", {{"barcode", "222"}});
  const Record loaded = product("p");
  const CheckCase cases[] = {
      {"units first",
       [](ProductForm& f) {
         f.unitsPerPurchaseUnit = "0";
         f.name = "";
       },
       pt::unitsPerPack},
      {"no wholesale price", [](ProductForm& f) { f.wholesalePrice = ""; }, pt::wholesalePriceRequired},
      {"no purchase price", [](ProductForm& f) { f.purchasePrice = ""; }, pt::purchasePriceRequired},
      {"another's name", [](ProductForm& f) { f.name = "COLA"; }, pt::nameExists},
      {"another's barcode", [](ProductForm& f) { f.barcode = "222"; }, pt::barcodeTaken},
  };
  for (const CheckCase& c : cases) {
    ProductForm f = validForm();
    f.barcode = "111";
    c.change(f);
    EXPECT_EQ(catalog::updateProduct("p", loaded, f).message, c.message) << c.what;
  }
  ProductForm own = validForm("JUICE");
  own.barcode = "111";
  EXPECT_TRUE(catalog::updateProduct("p", loaded, own).written) << "its own name and barcode are no conflict";
}

TEST_F(ProductRules, AnUpdateOfAProductDeletedMeanwhileWritesNothing) {
  addProduct("p", "Juice");
  addOrder("o1", Record{{"p", {{"name", "Juice"}}}});
  const Record loaded = product("p");
  ASSERT_TRUE(store::Product::remove("p"));
  const auto out = catalog::updateProduct("p", loaded, validForm("Orange Juice"));
  EXPECT_EQ(out.message, pt::updateFailed);
  EXPECT_FALSE(store::Product::get("p"));
  EXPECT_EQ(store::text((*store::Order::get("o1"))["cart"]["p"], "name"), "Juice") << "the rename is undone";
}

TEST_F(ProductRules, ARenameRewritesTheLiveOrdersAndProductions) {
  addProduct("p", "Juice");
  const Record cart{{"p", {{"name", "Juice"}, {"baseProductId", "p"}}},
                    {"p_Large", {{"name", "Juice (Large)"}, {"baseProductId", "p"}, {"isVariant", true}}},
                    {"p_retail_box", {{"name", "Juice (Box)"}, {"baseProductId", "p"}}},
                    {"q", {{"name", "Cola"}}}};
  addOrder("o1", cart, {{"workPeriodId", "wp1"}});
  addOrder("o2", cart, {{"isDeleted", true}});
  addOrder("CN-o3", cart, {{"documentType", "creditNote"}});
  ASSERT_TRUE(store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS productions (id TEXT PRIMARY KEY, data TEXT)");
    db.exec(
        R"(INSERT INTO productions VALUES ('m1', '{"id":"m1","productId":"z","productName":"Juice",)"
        R"("ingredients":[{"id":"p","name":"x"},{"id":"k","name":"Juice"},{"id":"k2","name":"Kiwi"}]}'))");
    return true;
  }));
  const auto out = catalog::updateProduct("p", product("p"), validForm("Orange Juice"));
  ASSERT_TRUE(out.written);
  EXPECT_EQ(out.renamedTo, "Orange Juice");
  const Record o1 = (*store::Order::get("o1"))["cart"];
  EXPECT_EQ(store::text(o1["p"], "name"), "Orange Juice");
  EXPECT_EQ(store::text(o1["p_Large"], "name"), "Orange Juice (Large)");
  EXPECT_EQ(store::text(o1["p_retail_box"], "name"), "Orange Juice (Box)");
  EXPECT_EQ(store::text(o1["q"], "name"), "Cola");
  EXPECT_EQ(store::text(*store::Order::get("o1"), "workPeriodId"), "wp1");
  for (const char* kept : {"o2", "CN-o3"})
    EXPECT_EQ(store::text((*store::Order::get(kept))["cart"]["p"], "name"), "Juice") << kept;
  const Record m1 = store::Production::getAll().at(0);
  EXPECT_EQ(store::text(m1, "productName"), "Orange Juice") << "linked by the old name alone";
  EXPECT_EQ(store::text(m1["ingredients"][0], "name"), "Orange Juice");
  EXPECT_EQ(store::text(m1["ingredients"][1], "name"), "Orange Juice");
  EXPECT_EQ(store::text(m1["ingredients"][2], "name"), "Kiwi");

  Record shared{{"p_Large", {{"name", "Juice (Large)"}, {"isVariant", true}}}, {"x", {{"name", "X"}}}};
  EXPECT_TRUE(catalog::renameCartLines(shared, "p", "Orange Juice"));
  EXPECT_EQ(store::text(shared["p_Large"], "name"), "Orange Juice (Large)");
  EXPECT_EQ(store::text(shared["x"], "name"), "X");
}

TEST_F(ProductRules, ACaseOnlyRenameTouchesNoOrderButTheProductions) {
  addProduct("p", "juice");
  addOrder("o1", Record{{"p", {{"name", "juice"}}}});
  ASSERT_TRUE(store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS productions (id TEXT PRIMARY KEY, data TEXT)");
    db.exec(R"(INSERT INTO productions VALUES ('m1', '{"id":"m1","productId":"p","productName":"juice"}'))");
    return true;
  }));
  const auto out = catalog::updateProduct("p", product("p"), validForm("Juice"));
  ASSERT_TRUE(out.written);
  EXPECT_FALSE(out.renamedTo);
  EXPECT_EQ(store::text((*store::Order::get("o1"))["cart"]["p"], "name"), "juice");
  EXPECT_EQ(store::text(store::Production::getAll().at(0), "productName"), "Juice");
}

TEST_F(ProductRules, TheDeleteGuardCountsLiveOrdersAndProductions) {
  addProduct("p", "Juice");
  addOrder("o2", Record{{"p", {{"name", "Juice"}}}}, {{"isDeleted", true}});
  EXPECT_EQ(catalog::productDeleteRefusal("p", product("p")), std::nullopt) << "only a cancelled sale";
  addOrder("o1", Record{{"line", {{"name", "Juice"}, {"baseProductId", "p"}}}});
  EXPECT_EQ(catalog::productDeleteRefusal("p", product("p")), pt::inPastOrders);
  addProduct("q", "Kiwi");
  ASSERT_TRUE(store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS productions (id TEXT PRIMARY KEY, data TEXT)");
    db.exec(
        R"(INSERT INTO productions VALUES ('m1', '{"id":"m1","productId":"z","ingredients":[{"name":"Kiwi"}]}'))");
    return true;
  }));
  EXPECT_EQ(catalog::productDeleteRefusal("q", product("q")), pt::inProductions) << "an ingredient by name";
}

TEST_F(ProductRules, TheDeleteGuardRefusesWhenTheOrdersCannotBeRead) {
  addProduct("p", "Juice");
  addOrder("o1", Record::object());
  lose("orders");
  EXPECT_THROW(catalog::productDeleteRefusal("p", product("p")), store::DatabaseError);
}

TEST_F(ProductRules, TheSavesLookUpByIndex) {
  for (const char* key : {"barcode", "boxBarcode", "name"}) {
    const std::string plan = store::Product::queryPlan(store::Product::queryText(key).findBy);
    EXPECT_NE(plan.find(std::string("idx_products_") + key + "_folded"), std::string::npos) << plan;
  }
}

}  // namespace
