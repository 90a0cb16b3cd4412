// The compact selling pages' rules: numbers read from records, the unit
// line, the preview totals, row actions, the line dialogs' readings,
// searches and scans.

#include <tests/support/records.h>

#include <app/shop_pos/compact_sale.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using store::Record;
using test_support::keysOf;

// Feeds plain records and typed texts straight to the selling rules, with no screen or store
// behind them, and compares the numbers, lines and picks that come back. This helper gives the
// cart tests a product at 9 with 15% exclusive tax, and a test passes only the fields it wants
// changed or added. Carts are records keyed by product id, which the cart functions change in
// place.
Record phone(const Record& overrides = Record::object()) {
  return test_support::mergedOver(
      {{"id", "P1"}, {"name", "Phone"}, {"price", 9}, {"tax", 15}, {"taxType", "exclusive"}}, overrides);
}

TEST(CompactNumbers, OnlyFiniteNumbersAndNumericTextsCount) {
  struct Case {
    Record value;
    double expected;
  };
  // Blanks around a text, a sign and an exponent are accepted. A comma or trailing letters spoil
  // the whole text, so "12abc" is 0 and not 12. Booleans count as 0 too, so true never becomes 1.
  const std::vector<Case> cases = {
      {12.5, 12.5},
      {"12.5", 12.5},
      {" -3 ", -3},
      {"+4", 4},
      {"1e3", 1000},
      {".5", 0.5},
      {"", 0},
      {"abc", 0},
      {"1,5", 0},
      {"1,234.5", 0},
      {"12abc", 0},
      {true, 0},
      {false, 0},
      {nullptr, 0},
      {"NaN", 0},
      {"-Infinity", 0},
      {"Infinity", 0},
      {Record::array(), 0},
      {Record::object(), 0},
      {std::nan(""), 0},
      {INFINITY, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shop_pos::num(c.value), c.expected) << c.value.dump();
}

TEST(CompactNumbers, MoneyIsTheSymbolABlankAndTwoDecimals) {
  EXPECT_EQ(shop_pos::money(shop_pos::currencyOf(Record::object()), 12.5), "SAR 12.50");
  // 0.125 is exact in binary, so this is a true tie: it must go up to 0.13, where rounding half to
  // even would give 0.12.
  EXPECT_EQ(shop_pos::money(shop_pos::currencyOf({{"currencySymbol", "₹"}}), 0.125), "₹ 0.13");
  // A symbol stored as null falls back just as a missing one does.
  EXPECT_EQ(shop_pos::currencyOf({{"currencySymbol", nullptr}}), "SAR");
}

TEST(CompactUnitLine, KeysInTheOrderTheCheckoutReadsThem) {
  const Record line = shop_pos::unitLine(phone({{"unit", "Pcs"}, {"kitchenName", "Main"}}));
  // The comparison is of an ordered list, so moving a key fails it as surely as dropping one. The
  // grocery line has its own order, with delivery before takeaway, and no note.
  EXPECT_EQ(keysOf(line), (std::vector<std::string>{"name",
                                                    "description",
                                                    "price",
                                                    "originalPrice",
                                                    "originalDineIn",
                                                    "originalTakeaway",
                                                    "originalDelivery",
                                                    "dineInDiscount",
                                                    "takeawayDiscount",
                                                    "deliveryDiscount",
                                                    "image",
                                                    "tax",
                                                    "originalTax",
                                                    "taxType",
                                                    "quantity",
                                                    "unit",
                                                    "customizations",
                                                    "note",
                                                    "kitchenName",
                                                    "baseProductId",
                                                    "isVariant",
                                                    "as",
                                                    "stockRatio"}));
  EXPECT_EQ(line["baseProductId"], "P1");
  EXPECT_EQ(line["as"], "product");
  EXPECT_EQ(line["takeawayDiscount"], 0.0);
  EXPECT_EQ(line["stockRatio"], 1.0);
  EXPECT_EQ(line["note"], "");
}

TEST(CompactUnitLine, ThePresentPriceKeyDecidesNotItsAmount) {
  struct Case {
    Record product;
    double price;
  };
  // The first key that is present and not null wins, in the order retailPrice, dineInPrice, price.
  // An unreadable text or a 0 still wins and gives 0, so the second row is 0 and not 5; only the
  // null in the third row lets dineInPrice through.
  const std::vector<Case> cases = {
      {{{"retailPrice", ""}, {"price", 9}}, 0},
      {{{"retailPrice", 0}, {"dineInPrice", 5}, {"price", 9}}, 0},
      {{{"retailPrice", nullptr}, {"dineInPrice", "7.5"}, {"price", 9}}, 7.5},
      {{{"price", "9"}}, 9},
      {{{"price", "NaN"}}, 0},
      {Record::object(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop_pos::unitPrice(c.product), c.price) << c.product.dump();
    // unitPrice is asked without an id, but the line is built from a copy that has one, since a
    // product without an id is not sold. The case itself is const.
    Record p = c.product;
    p["id"] = "X";
    // The delivery price has no key of its own in these products, so it has to come out the same
    // as the unit price.
    EXPECT_EQ(shop_pos::unitLine(p)["originalDelivery"], c.price) << c.product.dump();
  }
}

TEST(CompactCart, TwoTapsMakeOneLineAndAProductWithoutIdAddsNothing) {
  Record cart = Record::object();
  EXPECT_TRUE(shop_pos::addUnit(cart, phone()));
  cart["P1"]["price"] = 4.0;  // an edited price stays on the next tap
  EXPECT_TRUE(shop_pos::addUnit(cart, phone()));
  EXPECT_EQ(keysOf(cart), std::vector<std::string>{"P1"});
  EXPECT_EQ(cart["P1"]["quantity"], 2.0);
  EXPECT_EQ(cart["P1"]["price"], 4.0);
  Record noId = phone();
  noId.erase("id");
  EXPECT_FALSE(shop_pos::addUnit(cart, noId));
  // A null id is refused like a missing one, and the size check below shows that neither refusal
  // left a line behind.
  EXPECT_FALSE(shop_pos::addUnit(cart, phone({{"id", nullptr}})));
  EXPECT_EQ(cart.size(), 1u);
}

TEST(CompactCart, MinusTakesOneAndRemovesAtOneOrBelow) {
  struct Case {
    Record quantity;
    std::optional<double> after;  // none: the line went
  };
  // An unreadable quantity reads as 0, which is not above one, so the line goes. The text "3"
  // becomes the number 2, and 1.5 leaves 0.5, which stays until the next tap.
  const std::vector<Case> cases = {
      {2.0, 1.0}, {1.5, 0.5}, {1.0, std::nullopt}, {0.5, std::nullopt}, {"abc", std::nullopt}, {"3", 2.0}};
  for (const Case& c : cases) {
    // The neighbours A and Z show that removing the middle line leaves the others and their order
    // alone.
    Record cart = {{"A", {{"quantity", 1}}}, {"P1", {{"quantity", c.quantity}}}, {"Z", {{"quantity", 1}}}};
    shop_pos::minusOne(cart, "P1");
    if (c.after) {
      EXPECT_EQ(cart["P1"]["quantity"], *c.after) << c.quantity.dump();
    } else {
      EXPECT_EQ(keysOf(cart), (std::vector<std::string>{"A", "Z"})) << c.quantity.dump();
    }
  }
  Record cart = {{"P1", {{"quantity", 2.5}}}};
  shop_pos::plusOne(cart, "P1");
  EXPECT_EQ(cart["P1"]["quantity"], 3.5);
  // Plus on an unknown key must not create a line, which is what plain indexing into a record
  // would do.
  shop_pos::plusOne(cart, "gone");
  EXPECT_EQ(cart.size(), 1u);
}

TEST(CompactTotals, TaxIsOnTopOnlyForExclusiveAsTheCheckoutCharges) {
  struct Case {
    Record taxType;
    double total, tax;
  };
  // With 100 at 15%, held tax is 100 × 15 / 115 = 13.04 and the total stays 100; exclusive tax is
  // 100 × 15 / 100 = 15 and the total becomes 115. An unknown word such as "incl" is treated as
  // holding its tax.
  const std::vector<Case> cases = {{"inclusive", 100.00, 13.04}, {"Inclusive", 100.00, 13.04},
                                   {"INCLUSIVE", 100.00, 13.04}, {"exclusive", 115.00, 15.00},
                                   {nullptr, 100.00, 13.04},     {"incl", 100.00, 13.04}};
  for (const Case& c : cases) {
    Record line = {{"price", 100}, {"quantity", 1}, {"tax", 15}};
    // The null row stands for a line without the key, so the key is left out instead of being
    // stored as null.
    if (!c.taxType.is_null()) line["taxType"] = c.taxType;
    const Record cart = {{"P1", line}};
    const shop_pos::Totals t = shop_pos::totalsOf(cart);
    // Both sides go through money(), so they are compared as shown, to two decimals: 13.0434… and
    // 13.04 are equal here.
    EXPECT_EQ(shop_pos::money("SAR", t.total), shop_pos::money("SAR", c.total)) << c.taxType.dump();
    EXPECT_EQ(shop_pos::money("SAR", t.tax), shop_pos::money("SAR", c.tax)) << c.taxType.dump();
  }
}

TEST(CompactTotals, DiscountQuantityAndOddValues) {
  const Record cart = {
      {"a", {{"price", 50}, {"quantity", 2}, {"takeawayDiscount", 10}, {"taxType", "inclusive"}}},  // 90
      {"b", {{"price", "NaN"}, {"quantity", 3}, {"tax", 15}}},                                      // 0
      {"c", {{"price", 10}, {"tax", -5}}},                  // no quantity
      {"d", {{"price", 10}, {"quantity", 1}, {"tax", 0}}},  // 10
  };
  const shop_pos::Totals t = shop_pos::totalsOf(cart);
  // 90 from the discounted line and 10 from the last one; the NaN price and the missing quantity
  // each add 0.
  EXPECT_DOUBLE_EQ(t.total, 100);
  EXPECT_DOUBLE_EQ(t.tax, 0);
  // Lines are counted even when they add nothing to the total.
  EXPECT_EQ(t.lines, 4);
  EXPECT_EQ(shop_pos::money("SAR", t.total), "SAR 100.00") << "a NaN price never shows as nan";
}

TEST(CompactLineDialogs, QuantityAndPriceReadings) {
  struct Case {
    QString text;
    std::optional<double> quantity, price;
  };
  // One comma is read as a decimal point, unlike in num() above, but a comma together with a point
  // is refused. Zero is a valid price and not a valid quantity. The price stops short of
  // 1000000000, a figure the quantity still accepts.
  const std::vector<Case> cases = {
      {"2,5", 2.5, 2.5},
      {" 3 ", 3, 3},
      {"0", std::nullopt, 0},
      {"-1", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"1,5", 1.5, 1.5},
      {"999999999", 999999999, 999999999},
      {"1000000000", 1000000000, std::nullopt},
      {"NaN", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1,234.5", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop_pos::typedQuantity(c.text), c.quantity) << c.text.toStdString();
    EXPECT_EQ(shop_pos::typedUnitPrice(c.text), c.price) << c.text.toStdString();
  }
}

TEST(CompactLineDialogs, QuantityTexts) {
  // The shown text drops the decimals of a whole number and otherwise has two; the edit text keeps
  // at least one, so 2 is "2" on the line and "2.0" in the field.
  EXPECT_EQ(shop_pos::quantityShown(2), "2");
  EXPECT_EQ(shop_pos::quantityShown(2.5), "2.50");
  EXPECT_EQ(shop_pos::quantityEditText(2), "2.0");
  EXPECT_EQ(shop_pos::quantityEditText(2.5), "2.5");
}

TEST(CompactEnableRules, PaymentNeedsLinesAndNoOpenCheckout) {
  const Record one = {{"P1", {{"quantity", 1}}}};
  EXPECT_TRUE(shop_pos::paymentEnabled(one, false));
  // The second argument tells that a checkout is already open, which blocks payment even with a
  // line in the cart.
  EXPECT_FALSE(shop_pos::paymentEnabled(one, true));
  EXPECT_FALSE(shop_pos::paymentEnabled(Record::object(), false));
}

TEST(CompactSearch, WhichKeysEachPageSearches) {
  const Record p = {
      {"name", "Galaxy S24"}, {"secondName", "جالكسي"}, {"barcode", "ABC123"}, {"boxBarcode", "BX-9"}};
  struct Case {
    QString typed;
    bool classic, form;
  };
  // A key matches when it contains the typed text, so "abc1" finds ABC123. Only "bx-9" tells the
  // two pages apart, because it stands in the box barcode alone.
  const std::vector<Case> cases = {{"  galaxy ", true, true}, {"S24", true, true},   {"جالكسي", true, true},
                                   {"abc1", true, true},      {"bx-9", true, false}, {"nokia", false, false}};
  for (const Case& c : cases) {
    // The needle is trimmed and lower-cased once here, then used for both key sets.
    const QString needle = shop_pos::searchNeedle(c.typed);
    EXPECT_EQ(shop_pos::matches(p, needle, shop_pos::SearchKeys::withBoxBarcode), c.classic)
        << c.typed.toStdString();
    EXPECT_EQ(shop_pos::matches(p, needle, shop_pos::SearchKeys::withoutBoxBarcode), c.form)
        << c.typed.toStdString();
  }
}

TEST(CompactSearch, SortedByLowerCasedNameKeepingEqualOnes) {
  store::RecordList list = {{{"id", "1"}, {"name", "banana"}},
                            {{"id", "2"}, {"name", "Apple"}},
                            {{"id", "3"}},
                            {{"id", "4"}, {"name", "apple"}},
                            {{"id", "5"}, {"name", "Zed"}}};
  shop_pos::sortByName(list);
  QStringList ids;
  for (const Record& p : list) ids << store::text(p, "id");
  // A missing name sorts as an empty one, so 3 comes first. Apple and apple are equal once
  // lower-cased and keep their order in the list, 2 before 4.
  EXPECT_EQ(ids, (QStringList{"3", "2", "4", "1", "5"}));
}

TEST(CompactScan, ClassicPicksOnePieceOrOneBox) {
  const Record piece = {
      {"id", "A"}, {"barcode", "111"}, {"boxBarcode", "999"}, {"boxUnits", 12}, {"boxRetailPrice", 50}};
  const Record twin = {{"id", "B"}, {"barcode", "111"}};
  const Record boxOff = {{"id", "C"}, {"barcode", "222"}, {"boxBarcode", "333"}};
  using Kind = shop_pos::ScanPick::Kind;
  struct Case {
    store::RecordList candidates;
    QString code;
    Kind kind;
    QString id;
  };
  // Two products with one barcode give no pick, but the same product listed twice counts once. The
  // box of C has neither units nor a price, so its code picks nothing, and "11" shows that part of
  // a barcode is not enough.
  const std::vector<Case> cases = {
      {{piece}, "111", Kind::piece, "A"},     {{piece}, "999", Kind::box, "A"},
      {{piece, twin}, "111", Kind::none, ""}, {{boxOff}, "333", Kind::none, ""},
      {{piece}, "11", Kind::none, ""},        {{piece, piece}, "111", Kind::piece, "A"},
  };
  for (const Case& c : cases) {
    const shop_pos::ScanPick pick = shop_pos::classicScanPick(c.candidates, c.code);
    EXPECT_EQ(pick.kind, c.kind) << c.code.toStdString();
    // The product is read only when something was picked.
    if (c.kind != Kind::none) {
      EXPECT_EQ(store::text(pick.product, "id"), c.id);
    }
  }
}

TEST(CompactScan, FormsPickTheOneListedBarcode) {
  // B holds "111" in its name and at the start of its barcode, as a text search would list it, yet
  // only A has exactly that barcode.
  const store::RecordList listed = {{{"id", "A"}, {"barcode", "111"}, {"boxBarcode", "555"}},
                                    {{"id", "B"}, {"name", "111 cable"}, {"barcode", "1110"}},
                                    {{"id", "C"}, {"barcode", "222"}},
                                    {{"id", "D"}, {"barcode", "222"}}};
  EXPECT_EQ(store::text(*shop_pos::formScanPick(listed, "111"), "id"), "A");
  EXPECT_FALSE(shop_pos::formScanPick(listed, "222")) << "two products share it";
  EXPECT_FALSE(shop_pos::formScanPick(listed, "555")) << "box barcodes are not looked at";
}

}  // namespace
