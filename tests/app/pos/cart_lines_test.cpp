// Cart lines: what each way of adding a product writes, how a second add of
// the same key merges, and how quantities and prices change afterwards.

#include <app/pos/cart_lines.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using store::Record;

Record teaProduct(Record overrides = Record::object()) {
  Record p = {{"id", "P1"},         {"name", "Tea"},    {"description", nullptr},
              {"price", 12},        {"dineInPrice", 0}, {"deliveryPrice", 11},
              {"takeawayPrice", 9}, {"tax", 15},        {"taxType", "inclusive"},
              {"unit", "Pcs"},      {"as", "product"},  {"quantity", 40}};
  for (auto& [k, v] : overrides.items()) p[k] = v;
  return p;
}

std::vector<std::string> cartKeys(const Record& cart) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : cart.items()) keys.push_back(k);
  return keys;
}

TEST(CartLines, TappingTwiceMakesOneLineAndTheBarcodeAddsToIt) {
  Record cart = Record::object();
  pos::addByTap(cart, teaProduct(), true);
  pos::addByTap(cart, teaProduct(), true);
  ASSERT_EQ(cartKeys(cart), std::vector<std::string>{"P1"});
  EXPECT_EQ(store::num(cart["P1"], "quantity"), 2.0);
  pos::addScanned(cart, teaProduct({{"retailPrice", 20}}), true);
  EXPECT_EQ(store::num(cart["P1"], "quantity"), 3.0);
  EXPECT_EQ(store::num(cart["P1"], "price"), 12) << "priced as at the tap";
}

TEST(CartLines, ATapWithoutADineInPriceIsPricedAtThePrice) {
  const Record line = pos::tapLine(teaProduct(), true);
  EXPECT_EQ(store::num(line, "price"), 12);
  EXPECT_EQ(line["originalDineIn"], 0);
  EXPECT_EQ(line["originalPrice"], 12);
  EXPECT_EQ(line["kitchenName"], "Main Kitchen");
  EXPECT_EQ(line["customizations"], Record::array());
  EXPECT_FALSE(line.contains("note")) << "a grid line has no note until the cart sheet sets one";
}

TEST(CartLines, TheTaxSwitchOffKeepsTheRateForALaterRefresh) {
  Record cart = Record::object();
  pos::addByTap(cart, teaProduct(), false);
  EXPECT_EQ(store::num(cart["P1"], "tax"), 0.0);
  EXPECT_EQ(store::num(cart["P1"], "originalTax"), 15);
  pos::updateCartPrices(cart, true);
  EXPECT_EQ(store::num(cart["P1"], "tax"), 15);
}

TEST(CartLines, ABoxLineCarriesItsPiecesAndUnit) {
  Record cart = Record::object();
  pos::addBox(cart, teaProduct({{"boxUnits", 12}, {"boxRetailPrice", 50}, {"boxBarcode", " 999 "}}), true);
  const Record& line = cart["P1_retail_box"];
  EXPECT_EQ(store::text(line, "name"), "Tea (Box)");
  EXPECT_EQ(store::num(line, "price"), 50);
  EXPECT_EQ(store::num(line, "stockRatio"), 12);
  EXPECT_EQ(line["unit"], "Box");
  EXPECT_EQ(line["sellingUnit"], "Box");
  EXPECT_EQ(line["note"], "");
  EXPECT_EQ(line["barcode"], "999");
}

TEST(CartLines, TwoScalePricesOfOneProductAreTwoLines) {
  Record cart = Record::object();
  pos::addScalePiece(cart, teaProduct(), 250, "2100001002504", true);
  pos::addScalePiece(cart, teaProduct(), 300, "2100001003006", true);
  pos::addScalePiece(cart, teaProduct(), 250, "2100001002504", true);
  ASSERT_EQ(cartKeys(cart), (std::vector<std::string>{"P1_scale_250", "P1_scale_300"}));
  EXPECT_EQ(store::num(cart["P1_scale_250"], "price"), 2.5);
  EXPECT_EQ(store::num(cart["P1_scale_250"], "quantity"), 2.0);
  EXPECT_EQ(store::num(cart["P1_scale_300"], "price"), 3.0);
  EXPECT_EQ(cart["P1_scale_300"]["barcode"], "2100001");
}

TEST(CartLines, VariantsAreLinesOfTheirOwnAndTheCardCountsThemByRatio) {
  Record cart = Record::object();
  const Record p = teaProduct({{"variants", Record::array()}});
  pos::addVariant(cart, p, {{"name", "Small"}, {"stockRatio", 1}}, 8, true);
  pos::addVariant(cart, p, {{"name", "Pack"}, {"stockRatio", 6}}, 40, true);
  pos::addVariant(cart, p, {{"name", "Pack"}, {"stockRatio", 6}}, 38, true);
  EXPECT_EQ(cartKeys(cart), (std::vector<std::string>{"P1_Small", "P1_Pack"}));
  EXPECT_EQ(store::num(cart["P1_Pack"], "price"), 38) << "the later chosen price";
  EXPECT_EQ(pos::productCartQuantity(cart, "P1", true), 1 + 2 * 6);
  EXPECT_EQ(pos::productCartQuantity(cart, "P1", false), 0) << "no line of the product's own key";
}

TEST(CartLines, DecreasingBelowOneRemovesAndARemovedLineComesBackLast) {
  struct Case {
    double quantity;
    bool stays;
    double after;
  };
  for (const Case c : {Case{1.5, true, 0.5}, Case{1, false, 0}, Case{0.5, false, 0}, Case{3, true, 2}}) {
    Record cart = {{"A", {{"quantity", c.quantity}}}};
    pos::decrease(cart, "A");
    EXPECT_EQ(cart.contains("A"), c.stays) << c.quantity;
    if (c.stays) {
      EXPECT_EQ(store::num(cart["A"], "quantity"), c.after) << c.quantity;
    }
  }
  Record cart = Record::object();
  pos::addByTap(cart, teaProduct(), true);
  pos::addByTap(cart, teaProduct({{"id", "P2"}}), true);
  pos::decrease(cart, "P1");
  pos::addByTap(cart, teaProduct(), true);
  EXPECT_EQ(cartKeys(cart), (std::vector<std::string>{"P2", "P1"}));
}

TEST(CartLines, AQuotationReplacesTheCartAndItsLaterItemWins) {
  Record cart = {{"OLD", {{"quantity", 1}}}};
  const Record quotation = {
      {"items",
       {{{"productId", "P1"}, {"barcode", nullptr}, {"quantity", 2}, {"price", 10}, {"note", nullptr}},
        {{"productId", "P1"}, {"barcode", 123}, {"quantity", "5"}, {"price", 9}, {"note", "gift"}}}}};
  pos::loadQuotation(
      cart, quotation, [](const QString&) { return std::optional<Record>(teaProduct()); }, true);
  ASSERT_EQ(cartKeys(cart), std::vector<std::string>{"P1"});
  EXPECT_EQ(store::num(cart["P1"], "quantity"), 5);
  EXPECT_EQ(store::num(cart["P1"], "price"), 9);
  EXPECT_EQ(cart["P1"]["note"], "gift");
  EXPECT_EQ(cart["P1"]["barcode"], "123");
}

TEST(CartLines, PathsThatNeedAnIdAddNothingWithoutOne) {
  Record cart = Record::object();
  const Record noId = teaProduct({{"id", ""}});
  pos::addScanned(cart, noId, true);
  pos::addBox(cart, noId, true);
  pos::addScalePiece(cart, noId, 100, "2100000", true);
  EXPECT_TRUE(cart.empty());
}

}  // namespace
