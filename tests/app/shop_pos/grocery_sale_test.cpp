// The grocery screen's rules: the pad's amount, the figures of its right
// pane, its product line and row actions, its search results with the
// barcode column, and its label table.

#include <tests/support/records.h>

#include <app/pos/cart_lines.h>
#include <app/shop_pos/grocery_sale.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using store::Record;
using test_support::keysOf;

// Drives the grocery rules with hand-made lines, carts and a small search index, so the figures
// can be checked without a screen. This helper gives the line tests a product at 4.50 with 15% tax
// and no tax type; overrides are laid over it. Such a product becomes a cart line, the figures and
// row actions work on that cart, and the search results supply the barcode column.
Record groceryItem(const Record& overrides = Record::object()) {
  return test_support::mergedOver(
      {{"id", "P1"}, {"name", "Milk"}, {"barcode", "6281001"}, {"retailPrice", 4.5}, {"tax", 15}}, overrides);
}

TEST(GroceryPad, KeysBuildTheEnteredAmount) {
  struct Case {
    std::vector<QString> keys;
    const char* entered;
    double paid;
  };
  // A second point is ignored while the digits after it still count, so the first row ends as
  // ".55". CE clears the entry, leading zeros stay in the text, and "12" is no single key and adds
  // nothing. A lone point is kept as text but is worth 0.
  const std::vector<Case> cases = {
      {{".", "5", ".", "5"}, ".55", 0.55}, {{"1", "2", "CE"}, "", 0},  {{"."}, ".", 0},
      {{"0", "0", "7"}, "007", 7},         {{"3", ".", "."}, "3.", 3}, {{"x", "12"}, "", 0},
  };
  for (const Case& c : cases) {
    QString entered;
    // Each press takes the text so far and returns the next one, so the pad itself holds no state.
    for (const QString& k : c.keys) entered = shop_pos::padPressed(entered, k);
    EXPECT_EQ(entered, c.entered);
    EXPECT_DOUBLE_EQ(shop_pos::enteredAmountValue(entered), c.paid) << c.entered;
  }
  // A tile replaces what was entered; a key then goes on after it.
  EXPECT_EQ(shop_pos::padPressed(QString::number(50), "0"), "500");
  // "inf" and "nan" can be parsed as doubles and "1e400" is beyond their range, so the amount has
  // to be finite as well as readable.
  for (const char* odd : {"abc", "inf", "nan", "1e400", "-"})
    EXPECT_EQ(shop_pos::enteredAmountValue(odd), 0) << odd;
}

TEST(GroceryFigures, LineTotalsAndVatAreTheCheckoutsForTheTaxTypeAndTheSwitch) {
  struct Case {
    const char* name;
    Record line;
    bool taxOn;
    double total, vat;
  };
  const Record base = {{"price", 10}, {"quantity", 1}, {"tax", 15}};
  // Works on a copy, so the shared base line stays without a tax type for the rows that need it
  // so.
  const auto with = [&](Record extra) {
    Record l = base;
    for (auto& [k, v] : extra.items()) l[k] = v;
    return l;
  };
  // Exclusive tax makes 10 into 11.50, while held tax leaves it at 10. Plain 10 × 15 / 115 is
  // 1.3043, which is more than 0.005 from 1.31, so the unrounded share would not pass. The
  // discount is a percentage: 20 × 2 less 10% is 36. Unreadable or infinite values count as 0, and
  // with the switch off the VAT is 0 but the inclusive price does not drop.
  const std::vector<Case> cases = {
      {"inclusive", with({{"taxType", "inclusive"}}), true, 10.00, 1.31},
      {"missing tax type holds its tax", base, true, 10.00, 1.31},
      {"exclusive is on top", with({{"taxType", "exclusive"}}), true, 11.50, 1.50},
      {"Inclusive in capitals holds its tax", with({{"taxType", "Inclusive"}}), true, 10.00, 1.31},
      {"switch off, inclusive", with({{"taxType", "inclusive"}}), false, 10.00, 0},
      {"switch off, missing", base, false, 10.00, 0},
      {"discount at tax 0", Record{{"price", 20}, {"quantity", 2}, {"tax", 0}, {"dineInDiscount", 10}}, true,
       36.00, 0},
      {"texts read as numbers", Record{{"price", "20"}, {"quantity", "2"}, {"tax", "0"}}, true, 40, 0},
      {"unreadable price", Record{{"price", "abc"}, {"quantity", 2}, {"tax", 15}}, true, 0, 0},
      {"non-finite quantity", Record{{"price", 5}, {"quantity", "Infinity"}, {"tax", 15}}, true, 0, 0},
      {"unreadable discount", Record{{"price", 10}, {"quantity", 1}, {"dineInDiscount", "x"}}, true, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(shop_pos::groceryLineTotal(c.line, c.taxOn), c.total, 1e-9) << c.name;
    EXPECT_NEAR(shop_pos::groceryLineVat(c.line, c.taxOn), c.vat, 0.005) << c.name;
    EXPECT_TRUE(std::isfinite(shop_pos::groceryLineTotal(c.line, c.taxOn))) << c.name;
  }
}

TEST(GroceryFigures, TheGrandTotalIsTheBillsAndChangeIsWhatIsPaidOverIt) {
  Record cart = Record::object();
  cart["a"] = {{"price", 37.25}, {"quantity", 1}, {"tax", 0}};
  // Change is counted from the rounded bill of 37, not from 37.25, so 50 gives 13 back and an
  // exact 37.25 still gives 0.25. Paying too little gives 0, never a negative change.
  for (const auto& [entered, change] : std::vector<std::pair<QString, double>>{
           {"50", 13}, {"20", 0}, {"", 0}, {".", 0}, {"37", 0}, {"37.25", 0.25}}) {
    const shop_pos::GroceryFigures f = shop_pos::groceryFigures(cart, true, entered);
    EXPECT_DOUBLE_EQ(f.grandTotal, 37) << "the bill is rounded to a whole unit";
    EXPECT_NEAR(f.change, change, 1e-9) << entered.toStdString();
  }
  // Items without a tax type hold their tax, as the invoice takes them: the
  // bill of 100.75 at 15% is 101, not 115.86, and 107 paid gives 6 back.
  Record untyped = Record::object();
  untyped["b"] = {{"price", 100.75}, {"quantity", 1}, {"tax", 15}};
  const shop_pos::GroceryFigures f = shop_pos::groceryFigures(untyped, true, "107");
  EXPECT_DOUBLE_EQ(f.grandTotal, 101);
  // The VAT comes from the 100.75 before rounding: 100.75 × 15 / 115 is 13.14, where the rounded
  // 101 would give 13.17.
  EXPECT_NEAR(f.vat, 13.14, 1e-9);
  EXPECT_NEAR(f.change, 6, 1e-9);
  EXPECT_EQ(shop_pos::groceryMoney("SAR", 12.75), "SAR 12.75");
  EXPECT_EQ(shop_pos::groceryMoney("", 0), " 0.00");
  EXPECT_EQ(shop_pos::groceryCurrencyOf(Record{{"name", "x"}}), "");
}

TEST(GroceryLines, AProductLineStartsWithItsBarcodeAndCountsUp) {
  Record cart = Record::object();
  shop_pos::addGroceryProduct(cart, groceryItem(), true);
  const Record& line = cart["P1"];
  // Order counts here as well as content. The barcode leads, and delivery comes before takeaway,
  // the other way round from the compact line.
  EXPECT_EQ(keysOf(line), (std::vector<std::string>{"barcode",
                                                    "name",
                                                    "description",
                                                    "price",
                                                    "originalPrice",
                                                    "originalDineIn",
                                                    "originalDelivery",
                                                    "originalTakeaway",
                                                    "dineInDiscount",
                                                    "deliveryDiscount",
                                                    "takeawayDiscount",
                                                    "image",
                                                    "tax",
                                                    "originalTax",
                                                    "taxType",
                                                    "quantity",
                                                    "unit",
                                                    "customizations",
                                                    "kitchenName",
                                                    "baseProductId",
                                                    "isVariant",
                                                    "as",
                                                    "stockRatio"}));
  EXPECT_EQ(line["barcode"], "6281001");
  EXPECT_EQ(line["as"], "product");
  EXPECT_EQ(line["baseProductId"], "P1");
  EXPECT_EQ(line["dineInDiscount"], 0.0);
  // Scanned again after the product changed: one line, its barcode and
  // stock ratio follow the product.
  shop_pos::addGroceryProduct(cart, groceryItem({{"barcode", "999"}, {"stockRatio", 6}}), true);
  // The second scan must find the line by product id, not by barcode, since the barcode has
  // changed between the two.
  EXPECT_EQ(keysOf(cart), std::vector<std::string>{"P1"});
  EXPECT_EQ(cart["P1"]["quantity"], 2.0);
  EXPECT_EQ(cart["P1"]["barcode"], "999");
  EXPECT_EQ(cart["P1"]["stockRatio"], 6.0);
  shop_pos::addGroceryProduct(cart, groceryItem({{"id", ""}}), true);
  EXPECT_EQ(cart.size(), 1u) << "a product without an id is not sold";
}

TEST(GroceryLines, PricesTaxAndStockRatioOfANewLine) {
  struct Case {
    const char* name;
    Record overrides;
    bool taxOn;
    double price, tax, originalTax, ratio;
  };
  // A retail price that is present but unreadable gives 0 and does not fall back to the price of
  // 3. A stock ratio that is no number becomes 1, while "ratio" is used when there is no
  // stockRatio at all. With the switch off only the tax becomes 0; originalTax keeps the 15.
  const std::vector<Case> cases = {
      {"retail price", Record::object(), true, 4.5, 15, 15, 1},
      {"dine-in price without retail price",
       {{"retailPrice", nullptr}, {"dineInPrice", 4.5}},
       true,
       4.5,
       15,
       15,
       1},
      {"no price at all", {{"retailPrice", nullptr}}, true, 0, 15, 15, 1},
      {"unreadable retail price", {{"retailPrice", "x"}, {"price", 3}}, true, 0, 15, 15, 1},
      {"switch off keeps the original tax", Record::object(), false, 4.5, 0, 15, 1},
      {"stock ratio that is no number", {{"stockRatio", "x"}}, true, 4.5, 15, 15, 1},
      {"ratio without stock ratio", {{"ratio", 12}}, true, 4.5, 15, 15, 12},
  };
  for (const Case& c : cases) {
    Record cart = Record::object();
    Record p = groceryItem(c.overrides);
    // A null override stands for a missing key, so the key is taken out before the product is
    // sold.
    if (c.overrides.contains("retailPrice") && c.overrides["retailPrice"].is_null()) p.erase("retailPrice");
    shop_pos::addGroceryProduct(cart, p, c.taxOn);
    const Record& line = cart["P1"];
    EXPECT_EQ(store::num(line, "price"), c.price) << c.name;
    EXPECT_EQ(store::num(line, "originalDineIn"), c.price) << c.name;
    EXPECT_EQ(store::num(line, "tax"), c.tax) << c.name;
    EXPECT_EQ(store::num(line, "originalTax"), c.originalTax) << c.name;
    EXPECT_EQ(store::num(line, "stockRatio"), c.ratio) << c.name;
  }
}

TEST(GroceryLines, RepricingFollowsTheDineInPriceAndTheSwitch) {
  Record cart = Record::object();
  // Both lines start at a price of 1 that neither original price has, so a line left alone would
  // be noticed. Line a has a dine-in price of 0 and falls back to its originalPrice of 7; line b
  // has 5 and uses it.
  cart["a"] = {{"price", 1}, {"originalPrice", 7}, {"originalDineIn", 0}, {"originalTax", 15}, {"tax", 15}};
  cart["b"] = {{"price", 1}, {"originalPrice", 7}, {"originalDineIn", 5}, {"tax", 15}};
  pos::updateCartPrices(cart, false);
  EXPECT_EQ(cart["a"]["price"], 7.0);
  EXPECT_EQ(cart["b"]["price"], 5.0);
  EXPECT_EQ(cart["a"]["tax"], 0.0);
  // The original tax must survive the switch going off, because switching it on again takes the
  // tax from there.
  EXPECT_EQ(cart["a"]["originalTax"], 15);
  pos::updateCartPrices(cart, true);
  EXPECT_EQ(cart["a"]["tax"], 15);
  // The 15 that b started with is not kept: without an originalTax there is nothing to restore it
  // from.
  EXPECT_EQ(cart["b"]["tax"], 0.0) << "no original tax";
}

TEST(GroceryRows, MinusPlusAndTheQuantityTexts) {
  Record cart = Record::object();
  cart["a"] = {{"quantity", 1.5}};
  cart["b"] = {{"quantity", 1}};
  cart["c"] = {{"name", "no quantity"}};
  // Goes from 1.5 to 0.5 and keeps the line; the next minus finds it at or below one and removes
  // it, as it does at once for b.
  shop_pos::groceryMinus(cart, "a");
  EXPECT_EQ(cart["a"]["quantity"], 0.5);
  shop_pos::groceryMinus(cart, "a");
  shop_pos::groceryMinus(cart, "b");
  EXPECT_EQ(keysOf(cart), std::vector<std::string>{"c"});
  shop_pos::groceryPlus(cart, "c");
  EXPECT_EQ(cart["c"]["quantity"], 1.0) << "a missing quantity counts as 0";
  // Neither action may create a line for an unknown key.
  shop_pos::groceryPlus(cart, "gone");
  shop_pos::groceryMinus(cart, "gone");
  EXPECT_EQ(keysOf(cart), std::vector<std::string>{"c"}) << "a line that is gone changes nothing";

  EXPECT_EQ(shop_pos::groceryQuantityText(Record{{"quantity", 2.0}}), "2");
  EXPECT_EQ(shop_pos::groceryQuantityText(Record{{"quantity", "2.5"}}), "2.5");
  // The edit field starts from 1 when the quantity is missing or unreadable, although plus counts
  // such a quantity as 0.
  EXPECT_EQ(shop_pos::groceryQuantityEditText(Record{{"quantity", "abc"}}), "1");
  EXPECT_EQ(shop_pos::groceryQuantityEditText(Record::object()), "1");
  EXPECT_EQ(shop_pos::groceryQuantityEditText(Record{{"quantity", 3}}), "3");
}

TEST(GroceryRows, TheQuantityDialogTakesAQuantityAboveZeroUpTo99999) {
  struct Case {
    const char* typed;
    std::optional<double> taken;
  };
  // 99999 is the last quantity taken and 100000 is refused, a limit the compact dialog does not
  // share. Zero, negative, unreadable and non-finite texts give no value, so the caller can tell a
  // refusal from a number.
  for (const Case& c : {Case{"2,5", 2.5}, Case{"99999", 99999.0}, Case{" 3 ", 3.0}, Case{"0", std::nullopt},
                        Case{"-1", std::nullopt}, Case{"abc", std::nullopt}, Case{"100000", std::nullopt},
                        Case{"", std::nullopt}, Case{"inf", std::nullopt}, Case{"nan", std::nullopt}})
    EXPECT_EQ(pos::acceptedQuantity(c.typed), c.taken) << c.typed;
}

// Builds by hand the index that groceryResults reads, so the search can be tested without stored
// products.
pos::SearchIndex indexOf(store::RecordList products) {
  pos::SearchIndex ix;
  auto list = std::make_shared<store::RecordList>(std::move(products));
  // One position i stands for the same product in the list, in keys and in byName, so every
  // product needs a key entry even when its fields are empty.
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const Record& p = (*list)[i];
    // The values fill the key by position: name, second name, barcode, box barcode. They are
    // lower-cased here because the search compares them with a lower-cased query.
    ix.keys.push_back({store::text(p, "name").toLower(), store::text(p, "secondName").toLower(),
                       store::text(p, "barcode").toLower(), store::text(p, "boxBarcode").toLower()});
    ix.byName.push_back(i);
  }
  // Sorts the positions and leaves keys and list where they are. Being stable, it keeps products
  // with equal names in list order.
  std::stable_sort(ix.byName.begin(), ix.byName.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return ix.keys[a].name < ix.keys[b].name; });
  // The index shares ownership of the list, so the positions can still be resolved after this
  // function returns.
  ix.products = list;
  return ix;
}

TEST(GrocerySearch, ResultsMatchNameSecondNameBarcodeAndBoxBarcodeInNameOrder) {
  const pos::SearchIndex ix = indexOf({
      {{"id", "1"}, {"name", "Tea"}, {"barcode", "111"}},
      {{"id", "2"}, {"name", "apple"}, {"secondName", "تفاح"}, {"barcode", "222"}},
      {{"id", "3"}, {"name", "Bread"}, {"boxBarcode", " BOX9 "}},
      {{"id", "4"}, {"name", "Cheese"}},
  });
  const auto namesOf = [&](const QString& q) {
    QStringList out;
    const shop_pos::GroceryResults r = shop_pos::groceryResults(ix, q);
    // Rows are positions in the results' own list, not products, and must be looked up there.
    for (std::uint32_t i : r.rows) out << store::text((*r.list)[i], "name");
    return out;
  };
  EXPECT_EQ(namesOf("  TEA "), QStringList{"Tea"});
  EXPECT_EQ(namesOf("تفاح"), QStringList{"apple"});
  EXPECT_EQ(namesOf("22"), QStringList{"apple"});
  EXPECT_EQ(namesOf("box9"), QStringList{"Bread"});
  // All four names contain an "e", so this row checks the order: by name without regard to case,
  // not the order in which the products were given.
  EXPECT_EQ(namesOf("e"), (QStringList{"apple", "Bread", "Cheese", "Tea"}));
  // A query of blanks finds nothing instead of listing the whole catalogue.
  EXPECT_TRUE(namesOf("   ").isEmpty());
}

TEST(GrocerySearch, TheBarcodeColumnPrefersTheListedProduct) {
  const pos::SearchIndex ix =
      indexOf({{{"id", "1"}, {"name", "Tea"}, {"barcode", "NEW"}}, {{"id", "2"}, {"name", "Tonic"}}});
  // Lists both products, as Tea and Tonic each contain a "t".
  const shop_pos::GroceryResults listed = shop_pos::groceryResults(ix, "t");
  const shop_pos::GroceryResults none;
  const Record line = {{"barcode", "OLD"}, {"baseProductId", "1"}};
  // The line still has the barcode from when it was added, and the listed product's present one
  // goes before it. Without results, as in the next check, the line's own is shown.
  EXPECT_EQ(shop_pos::groceryBarcodeShown(line, "1", listed), "NEW");
  EXPECT_EQ(shop_pos::groceryBarcodeShown(line, "1", none), "OLD");
  // This line has no baseProductId, so the product is found by the line key "2". Once a product is
  // found its barcode decides, even when there is none, and the line's "X" is not used.
  EXPECT_EQ(shop_pos::groceryBarcodeShown(Record{{"barcode", "X"}}, "2", listed), "")
      << "the listed product (by the line key) has no barcode";
  // Neither the key nor the base id 9 is among the results, so the line's own barcode is shown.
  EXPECT_EQ(shop_pos::groceryBarcodeShown(Record{{"barcode", "2101234"}, {"baseProductId", "9"}}, "9_scale_1",
                                          listed),
            "2101234");
}

TEST(GroceryLabels, TheTableGivesEachLanguageAndEnglishOtherwise) {
  struct Case {
    const char* english;
    const char* code;
    const char* shown;
  };
  // The language code is read in either case. English is the answer for "de" and also for "Add
  // product" in Arabic, so a label without a translation is shown as it was asked for and never as
  // a blank.
  for (const Case& c :
       {Case{"CHANGE", "ar", "الباقي"}, Case{"CHANGE", "AR", "الباقي"},
        Case{"Grand Total", "tr", "Genel toplam"}, Case{"Rate", "fr", "Prix unitaire"},
        Case{"Cash", "en", "Cash"}, Case{"Cash", "de", "Cash"}, Case{"Add product", "ar", "Add product"},
        Case{"Enter a valid quantity greater than zero", "bn", "শূন্যের চেয়ে বেশি সঠিক পরিমাণ লিখুন"},
        Case{"Qty.", "ur", "تعداد"}})
    EXPECT_EQ(shop_pos::groceryLabel(QString::fromUtf8(c.english), c.code), QString::fromUtf8(c.shown))
        << c.english << " " << c.code;
}

}  // namespace
