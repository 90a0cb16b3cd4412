// The bill's rules: the number on a given clock with the serials stored and
// ever numbered, the retail items and their kept list, the line arithmetic,
// the unit change, the line checks, the barcode rule, the quantity texts
// and the totals with the split check in hundredths.

#include <app/platform/data_paths.h>
#include <app/purchasing/purchase_bill.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <tests/app/purchasing/purchase_fixture.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace purchasing;
using purchase_test::at;
using purchase_test::clockAt;
using store::Record;
using store::RecordList;

// ---------------------------------------------------------------- the number

struct NumberCase {
  // Ids put into the purchase table before the number is asked for; an empty list stands for a
  // shop without bills.
  std::vector<const char*> stored;
  QDateTime now;
  const char* expected;
};

// DataTest supplies the data the bills are stored in, and the parameter supplies the bills and the
// clock, so no case depends on today's date.
class BillNumber : public test_support::DataTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(BillNumber, IsOneAboveTheLargestStoredSerialInTheYearOfTheClock) {
  // Needed for the case without bills too: nothing is added there that could create the table
  // before it is read.
  store::Purchase::ensureTable();
  for (const char* id : GetParam().stored) {
    Record p = {{"id", id}, {"finalTotal", 1}};
    ASSERT_TRUE(store::Purchase::add(p));
  }
  const BillNumbering n = nextBillNumber(clockAt(GetParam().now));
  // The number is optional and is dereferenced on the next line, so an empty one has to end the
  // test here.
  ASSERT_TRUE(n.number);
  EXPECT_EQ(*n.number, QString(GetParam().expected));
}

// The financial year turns at midnight on 1 April, but the serial does not restart: 041 of 2025-26
// is followed by 042 of 2026-27. Three digits are a minimum width, so 999 goes on to 1000. In the
// last case only PUR-003-2024-25 counts, because the others have too few parts, another prefix or
// a serial that is no number; 3 + 1 gives 004.
INSTANTIATE_TEST_SUITE_P(
    Cases, BillNumber,
    ::testing::Values(NumberCase{{}, at(2026, 3, 31, 23), "PUR-001-2025-26"},
                      NumberCase{{"PUR-041-2025-26"}, at(2026, 4, 1, 0), "PUR-042-2026-27"},
                      NumberCase{{"PUR-999-2025-26"}, at(2026, 1, 5), "PUR-1000-2025-26"},
                      NumberCase{{"PUR-003-2024-25", "PUR-7-X", "PO-9-1-1", "PUR-x-1-2"},
                                 at(2025, 5, 1),
                                 "PUR-004-2025-26"}));

TEST(BillNumberText, PadsToThreeDigitsAndTakesTheFinancialYearOfTheDate) {
  // The argument is the last serial used, not the one wanted: 6 gives 007, and 0 gives 001.
  EXPECT_EQ(generate(6, QDate(2025, 4, 1)), "PUR-007-2025-26");
  EXPECT_EQ(generate(0, QDate(2026, 3, 31)), "PUR-001-2025-26");
  EXPECT_EQ(getFinancialYearSuffix(QDate(2026, 4, 1)), "2026-27");
  // Four parts with the right prefix and a numeric second part are enough; the year parts are not
  // checked, so "a" and "b" pass.
  EXPECT_EQ(billSerialOf("PUR-12-a-b"), 12);
  EXPECT_FALSE(billSerialOf("PUR-7-X"));
  EXPECT_FALSE(billSerialOf("PO-9-1-1"));
}

class BillNumberStore : public test_support::DataTest {};

TEST_F(BillNumberStore, AFailedReadNumbersNothing) {
  // The open database has to be closed first, or the read could still be served from it and the
  // missing folder would never matter.
  store::Database::closeForTesting();
  platform::setDatabasesPath(data().path("no/such/folder"));
  test_support::LogCapture log;
  const BillNumbering n = nextBillNumber(clockAt(at(2025, 6, 1)));
  // A failed read must not look like an empty table, which would yield serial 001 and could repeat
  // a number already given out.
  EXPECT_FALSE(n.number);
  EXPECT_FALSE(n.error.isEmpty());
}

// ---------------------------------------------------------------- items

TEST(RetailItems, KeepStockedKindsWithANameReadTheirKeysInOrderAndSortByLowerName) {
  // Given out of order, so the sort shows. A product without an "as" key is kept like a retail
  // one, while the service and the blank name drop out, leaving three. Apple uses other spellings
  // of its keys (code, barCode, SKU), and the unreadable "x" and "zz" must fall back to tax 0 and
  // pack factor 1.
  const RecordList products = {
      Record{{"id", "b"}, {"name", " banana "}, {"as", "Retail"}, {"purchasePrice", 0}, {"price", 50}},
      Record{{"id", "a"}, {"name", "Apple"}, {"code", "C1"}, {"barCode", "AB"}, {"SKU", "s9"}, {"tax", "x"}},
      Record{{"id", "s"}, {"name", "Service"}, {"as", "service"}}, Record{{"id", "n"}, {"name", "  "}},
      Record{{"id", "c"},
             {"name", "cherry"},
             {"costPrice", "2.5"},
             {"unitName", "KG"},
             {"unitsPerPurchaseUnit", "zz"}}};
  const auto items = retailItemsOf(products);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "Apple");
  EXPECT_EQ(items[0].hsnCode, "C1");
  EXPECT_EQ(items[0].barcode, "AB");
  EXPECT_EQ(items[0].sku, "s9");
  EXPECT_EQ(items[0].tax, 0);
  EXPECT_EQ(items[0].unit, "Unit");
  // The blanks around the stored name are trimmed.
  EXPECT_EQ(items[1].name, "banana");
  EXPECT_EQ(items[1].rate, 0) << "a stored 0 ends the price keys";
  EXPECT_EQ(items[2].rate, 2.5);
  EXPECT_EQ(items[2].unit, "KG");
  EXPECT_EQ(items[2].packFactor, 1);
}

// The list reads numbers and lowers texts without going through text and
// the Unicode tables where it can: each case must read as the plain rule
// (the first non-blank text, parsed; toLower) reads it.
TEST(RetailItems, NumbersAndLowerCaseReadAsTheirTextsWould) {
  // The price is a whole JSON value, so that numbers, texts, booleans and null can go through the
  // same check.
  struct Case {
    Record price;
    double rate;
  };
  // Blanks around a number are dropped, the no-break space included. True gives 0 and not 1, as
  // its text is no number. The last value is 2^53 + 1, which a double cannot hold, so it reads as
  // the even neighbour ending in 992.
  const std::vector<Case> cases = {
      {Record(12), 12},       {Record(2.5), 2.5},    {Record(" 7.25 "), 7.25},
      {Record("\u00a03"), 3}, {Record("+4"), 4},     {Record("abc"), 0},
      {Record(""), 0},        {Record(true), 0},     {Record(nullptr), 0},
      {Record(-0.5), -0.5},   {Record("1e3"), 1000}, {Record(9007199254740993LL), 9007199254740992.0}};
  for (const Case& c : cases) {
    const auto items = retailItemsOf({Record{{"id", "1"}, {"name", "Tea"}, {"purchasePrice", c.price}}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rate, c.rate) << c.price.dump();
  }
  // A blank or missing first key passes to the next; a stored zero does not.
  const auto next = retailItemsOf({Record{{"name", "A"}, {"purchasePrice", " "}, {"costPrice", 3}},
                                   Record{{"name", "B"}, {"purchasePrice", 0}, {"costPrice", 3}}});
  EXPECT_EQ(next[0].rate, 3);
  EXPECT_EQ(next[1].rate, 0);

  // Goes beyond ASCII so that a short cut for plain letters cannot change the result for accented,
  // Turkish, Greek or Arabic names.
  for (const char* name :
       {"Tea", "TEA", "tea", "Café AU LAIT", "İstanbul", "ΣΟΦΙΑ", "شاي Green", "A1-B2_c3"}) {
    const auto items = retailItemsOf({Record{{"name", name}, {"sku", name}}});
    ASSERT_EQ(items.size(), 1u) << name;
    const QString expected = QString::fromUtf8(name).toLower();
    EXPECT_EQ(items[0].lowerName, expected) << name;
    // The searched keys are joined by line breaks. Name and sku stand at the two ends with three
    // empty keys between them, which makes four breaks in a row. The breaks also keep a typed text
    // from matching across two keys.
    EXPECT_EQ(items[0].searchText, expected + "\n\n\n\n" + expected) << name;
  }
}

TEST(RetailItems, SuggestThoseHoldingTheTypedTextInAnySearchedKey) {
  const auto items = retailItemsOf({Record{{"id", "1"}, {"name", "Tea"}, {"barcode", "XY9"}},
                                    Record{{"id", "2"}, {"name", "tea"}, {"sku", "Q-1"}},
                                    Record{{"id", "3"}, {"name", "Coffee"}, {"boxBarcode", "BX7"}}});
  // Fixes the order the index checks rest on: Coffee is 0 and the two teas are 1 and 2. The
  // results are positions in this sorted list, not product ids.
  ASSERT_EQ(items[0].name, "Coffee");
  // The typed text is trimmed and lowered before the search, and both teas match by name.
  EXPECT_EQ(suggestionsFor(items, " TEA "), (std::vector<int>{1, 2}));
  EXPECT_EQ(suggestionsFor(items, "xy"), (std::vector<int>{1}));
  EXPECT_EQ(suggestionsFor(items, "q-1"), (std::vector<int>{2}));
  EXPECT_EQ(suggestionsFor(items, "bx7"), (std::vector<int>{0}));
  // Every text contains the empty text, so without a rule for blank input this would offer the
  // whole list.
  EXPECT_TRUE(suggestionsFor(items, "   ").empty());
}

class RetailItemList : public test_support::DataTest {};

TEST_F(RetailItemList, IsKeptWhileTheProductsAreUnchangedAndReadAgainAfterAWrite) {
  Record p = {{"id", "P1"}, {"name", "Tea"}, {"description", std::string(500, 'x')}};
  ASSERT_TRUE(store::Product::add(p));
  // The counter is compared with its value at the start, because earlier tests in the same process
  // may have raised it.
  const int before = retailItemReadsForTesting();
  const RetailItems first = _fetchRetailItems();
  const RetailItems again = _fetchRetailItems();
  // The same address means that both callers share one list, not merely two equal ones.
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(retailItemReadsForTesting(), before + 1);
  Record q = {{"id", "P2"}, {"name", "Milk"}};
  // The write has to make the kept list stale by itself; the test calls nothing to clear it.
  ASSERT_TRUE(store::Product::add(q));
  const RetailItems after = _fetchRetailItems();
  EXPECT_EQ(retailItemReadsForTesting(), before + 2);
  EXPECT_EQ(after->size(), 2u);
}

// ---------------------------------------------------------------- line math

struct MathCase {
  // These six inputs are passed to calculateItemMath in the order they stand here.
  double q, r, d;
  const char* kind;
  double p;
  const char* type;
  // Filled in the order taxable, tax, discount, net, which differs from the order of the checks
  // below.
  LineAmounts expected;
};

class LineMath : public ::testing::TestWithParam<MathCase> {};

TEST_P(LineMath, GivesTheUnroundedAmounts) {
  const MathCase& c = GetParam();
  const LineAmounts a = calculateItemMath(c.q, c.r, c.d, c.kind, c.p, c.type);
  EXPECT_DOUBLE_EQ(a.discount, c.expected.discount);
  EXPECT_DOUBLE_EQ(a.taxable, c.expected.taxable);
  EXPECT_DOUBLE_EQ(a.tax, c.expected.tax);
  EXPECT_DOUBLE_EQ(a.net, c.expected.net);
}

// Exclusive: 2 × 100 less 10% is 180, tax 9 is added, net 189. Inclusive: the 180 already holds
// the tax, so taxable is 180 / 1.05 and net stays 180. "Amt" takes a flat sum and may push the
// line below zero: 50 - 80 = -30. The last case shows that the tax type is matched by exact case:
// "exclusive" is worked out as inclusive.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineMath,
    ::testing::Values(MathCase{2, 100, 10, "%", 5, "Exclusive", {180, 9, 20, 189}},
                      MathCase{2, 100, 10, "%", 5, "Inclusive", {180 / 1.05, 180 - 180 / 1.05, 20, 180}},
                      MathCase{2, 100, 15, "Amt", 0, "Exclusive", {185, 0, 15, 185}},
                      MathCase{1, 50, 80, "Amt", 0, "Exclusive", {-30, 0, 80, -30}},
                      MathCase{1, 100, 0, "%", 5, "exclusive", {100 / 1.05, 100 - 100 / 1.05, 0, 100}}));

TEST(LineMath, InclusiveTaxableIsStoredUnrounded) {
  const LineAmounts a = calculateItemMath(2, 100, 10, "%", 5, "Inclusive");
  // Compared exactly: 180 / 1.05 must not be cut to 171.43 on its way into the line.
  EXPECT_EQ(a.taxable, 171.42857142857142);
}

// ---------------------------------------------------------------- units

TEST(UnitChange, CarriesTheStockUnitRateAcrossUnits) {
  // The stored purchase price is for one stock unit, so choosing the item by the box of 24 shows
  // 2.5 × 24 = 60.00.
  const auto items = retailItemsOf({Record{{"id", "B"},
                                           {"name", "Biscuits"},
                                           {"purchasePrice", 2.5},
                                           {"purchaseUnit", "Box"},
                                           {"unitsPerPurchaseUnit", 24}}});
  LineFields f;
  chooseItem(f, items[0], {});
  EXPECT_EQ(f.unit, "Box");
  EXPECT_EQ(f.unitsPer, "24.0");
  EXPECT_EQ(f.rate, "60.00");
  struct Step {
    const char* unit;
    const char* unitsPer;
    const char* rate;
  };
  // All steps work on the same fields, so each starts from the result of the one before. Piece
  // divides 60 by 24 to get 2.50, and Dozen makes 2.50 × 12 = 30.00. Box finds its 24 again from
  // the product, while Carton, for which the product has no pack size, falls back to 1.
  for (const Step& s : {Step{"Piece", "1", "2.50"}, Step{"Dozen", "12", "30.00"},
                        Step{"Box", "24.0", "60.00"}, Step{"Carton", "1", "2.50"}}) {
    changeUnit(f, s.unit, items);
    EXPECT_EQ(f.unitsPer, s.unitsPer) << s.unit;
    EXPECT_EQ(f.rate, s.rate) << s.unit;
  }
  EXPECT_TRUE(fixedUnitsPer("Dozen"));
  EXPECT_EQ(rateLabel("Piece"), "Purchase price per piece");
  EXPECT_EQ(rateLabel("Box"), "Purchase price per box");
  EXPECT_EQ(unitsPerLabel("Carton"), "Pieces per carton");
  EXPECT_EQ(unitsPerLabel("KG"), "Stock units per kg");
}

TEST(UnitChange, OffersTheCurrentUnitBeforeOther) {
  // The first ten entries are the standing choices. Bag is not among them and is put in ahead of
  // the entry for another unit.
  EXPECT_EQ(unitChoices("Bag").mid(10), (QStringList{"Bag", QString::fromUtf8(kOtherUnit)}));
  // Box is one of the ten already, so it is not listed twice: 10 + 1 = 11.
  EXPECT_EQ(unitChoices("Box").size(), 11);
}

TEST(LineTexts, SummaryAndTableQuantities) {
  LineFields f;
  // 2.5 × 12 = 30 pieces received, 36 / 12 = 3.00 for each piece, and 2.5 × 36 = 90.00 for the
  // line.
  f.qty = "2.5";
  f.unitsPer = "12";
  f.unit = "Box";
  f.rate = "36";
  EXPECT_EQ(stockReceivedText(f), "Total stock received: 30 pieces");
  EXPECT_EQ(*costPerUnitText(f, "SAR"), "Purchase cost per piece: SAR 3.00");
  EXPECT_EQ(totalBeforeText(f, "SAR"), "Purchase total before discount and tax: SAR 90.00");
  f.unit = "KG";
  EXPECT_EQ(stockReceivedText(f), "Total stock received: 30 stock units");
  // With no readable pack size there is nothing to divide by, so the cost text is absent instead
  // of showing a wrong price.
  f.unitsPer = "x";
  EXPECT_FALSE(costPerUnitText(f, "SAR"));

  EXPECT_EQ(lineQtyText(Record{{"qty", 2}, {"unit", "Box"}, {"unitsPerPurchaseUnit", 12}, {"baseQty", 24}}),
            QString::fromUtf8("2 Box × 12.0 = 24.0 stock units"));
  // A pack size of 1 adds nothing, so the conversion is left out.
  EXPECT_EQ(lineQtyText(Record{{"qty", 2}, {"unit", "Box"}, {"unitsPerPurchaseUnit", 1}}), "2 Box");
  // Quantities are shown with at most three decimals here: 1.2346 becomes 1.235.
  EXPECT_EQ(lineQtyText(Record{{"qty", 1.2346}, {"unit", "KG"}}), "1.235 KG");
}

// ---------------------------------------------------------------- the line checks

struct CheckCase {
  const char* name;
  // Changes a line that would otherwise be accepted, so the refusal comes from this edit alone.
  std::function<void(LineFields&)> edit;
  const char* refusal;  // nullptr: added
};

class AddToList : public ::testing::TestWithParam<CheckCase> {
 protected:
  // The two teas differ only in case, which makes a typed name ambiguous. Oil holds the barcode
  // that the takenCode case tries to use, and the last product has a name but no id.
  std::vector<RetailItem> items = retailItemsOf({Record{{"id", "T1"}, {"name", "Tea"}, {"purchasePrice", 10}},
                                                 Record{{"id", "T2"}, {"name", "tea"}, {"purchasePrice", 11}},
                                                 Record{{"id", "M"}, {"name", "Milk"}, {"purchasePrice", 4}},
                                                 Record{{"id", "O"}, {"name", "Oil"}, {"barcode", "xy9"}},
                                                 Record{{"name", "Nameless id"}, {"id", ""}}});
};

TEST_P(AddToList, RunsItsChecksInOrder) {
  LineFields f;
  // Milk at rate 4 is the valid starting line; the empty list passed below means that no other
  // lines are on the bill.
  typeItemName(f, "Milk");
  f.rate = "4";
  GetParam().edit(f);
  const LineOutcome out = buildPurchaseLine(f, items, {});
  if (!GetParam().refusal) {
    EXPECT_FALSE(out.refusal) << out.refusal->text.toStdString();
    return;
  }
  ASSERT_TRUE(out.refusal);
  QString text = out.refusal->text;
  // The refusal carries its values apart from its text. Each @key is replaced by its value here,
  // so the cases can state the finished sentence.
  for (auto it = out.refusal->args.cbegin(); it != out.refusal->args.cend(); ++it)
    text.replace("@" + it.key(), it.value());
  EXPECT_EQ(text, QString::fromUtf8(GetParam().refusal));
}

// A rate of 0 is accepted where a quantity of 0 is not. 1e400 lies beyond the range of a double,
// and NaN is refused along with it although it may parse as a number. The taken code is compared
// trimmed and without regard to case, so " XY9 " meets Oil's xy9 and is reported in that form.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddToList,
    ::testing::Values(CheckCase{"blank", [](LineFields& f) { typeItemName(f, "  "); },
                                "* Item Name is required"},
                      CheckCase{"unknown", [](LineFields& f) { typeItemName(f, "Juice"); },
                                "Invalid Item! \"Juice\" is not in the Inventory database."},
                      CheckCase{"twoTeas", [](LineFields& f) { typeItemName(f, "TEA"); },
                                "Select the exact product from the search results."},
                      CheckCase{"noId", [](LineFields& f) { typeItemName(f, "Nameless id"); },
                                "Selected retail item has no product ID"},
                      CheckCase{"zeroQty", [](LineFields& f) { f.qty = "0"; },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"hugeQty", [](LineFields& f) { f.qty = "1e400"; },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"nanQty", [](LineFields& f) { f.qty = "NaN"; },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"emptyQty", [](LineFields& f) { f.qty = ""; },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"negativeRate", [](LineFields& f) { f.rate = "-1"; },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"overflow",
                                [](LineFields& f) {
                                  // Each value is finite by itself, but their product, 1e400, is
                                  // not; checking the fields one at a time would let this through.
                                  f.qty = "1e200";
                                  f.unitsPer = "1e200";
                                },
                                "Enter valid purchase quantity, conversion and rate."},
                      CheckCase{"zeroRate", [](LineFields& f) { f.rate = "0"; }, nullptr},
                      CheckCase{"sameCodes",
                                [](LineFields& f) {
                                  // The box count and price are valid, so only the two codes,
                                  // equal but for case, can cause the refusal.
                                  f.unit = "Box";
                                  f.unitsPer = "12";
                                  f.barcode = "AB1";
                                  f.boxBarcode = "ab1";
                                  f.boxRetailPrice = "5";
                                },
                                "Unit and box barcodes must be different."},
                      CheckCase{"sameCodesNotSaved",
                                [](LineFields& f) {
                                  // With saving switched off, the equal codes no longer matter,
                                  // and neither does the missing box price.
                                  f.saveBarcodes = false;
                                  f.unit = "Box";
                                  f.unitsPer = "12";
                                  f.barcode = "AB1";
                                  f.boxBarcode = "ab1";
                                },
                                nullptr},
                      CheckCase{"partBox",
                                [](LineFields& f) {
                                  // 12.5 is above one but not whole, and the price is valid, so
                                  // the count alone is refused.
                                  f.unit = "Box";
                                  f.unitsPer = "12.5";
                                  f.boxBarcode = "B1";
                                  f.boxRetailPrice = "5";
                                },
                                "Enter a whole box quantity greater than one and a valid box selling price."},
                      CheckCase{"noBoxPrice",
                                [](LineFields& f) {
                                  // Here the count is good and only the price is missing; the same
                                  // message covers both faults.
                                  f.unit = "Box";
                                  f.unitsPer = "12";
                                  f.boxBarcode = "B1";
                                },
                                "Enter a whole box quantity greater than one and a valid box selling price."},
                      CheckCase{"takenCode", [](LineFields& f) { f.barcode = " XY9 "; },
                                "Barcode already assigned to another product or selling unit: xy9"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AddToListLine, HoldsTheKeysInOrderWithTheBoxKeysOnlyForABoxCode) {
  auto items = retailItemsOf({Record{{"id", "M"}, {"name", "Milk"}, {"purchasePrice", 4}}});
  LineFields f;
  chooseItem(f, items[0], {});
  // Changed directly, without changeUnit, so the pack size and the rate have to be set by hand as
  // well.
  f.unit = "Carton";
  f.unitsPer = "6";
  f.qty = "2";
  f.rate = "24";
  f.barcode = " u1 ";
  f.boxBarcode = "c1";
  f.boxRetailPrice = "30";
  f.hsnCode = " ";
  const LineOutcome out = buildPurchaseLine(f, items, {});
  ASSERT_FALSE(out.refusal);
  std::vector<std::string> keys;
  // The record hands its keys back in the order they were put in, which is what makes the order
  // testable.
  for (auto it = out.line.begin(); it != out.line.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"saveBarcodes",
                                            "barcode",
                                            "boxBarcode",
                                            "boxUnits",
                                            "boxRetailPrice",
                                            "baseQty",
                                            "unitsPerPurchaseUnit",
                                            "baseUnitRate",
                                            "id",
                                            "name",
                                            "hsnCode",
                                            "itemType",
                                            "taxType",
                                            "qty",
                                            "unit",
                                            "rate",
                                            "discValue",
                                            "discType",
                                            "totalDiscAmt",
                                            "taxableAmount",
                                            "taxPct",
                                            "taxAmount",
                                            "netAmount"}));
  EXPECT_EQ(out.line["barcode"], "u1");
  // A blank code is stored as a dash, not as an empty text.
  EXPECT_EQ(out.line["hsnCode"], "-");
  // 2 cartons × 6 = 12 stock units, and 24 / 6 = 4 for each of them.
  EXPECT_EQ(out.line["baseQty"], 12.0);
  EXPECT_EQ(out.line["baseUnitRate"], 4.0);
  EXPECT_EQ(out.line["itemType"], "Inventory");

  // The box code is still in the fields; it must stay out of the line because KG is not a box
  // unit.
  f.unit = "KG";
  const LineOutcome plain = buildPurchaseLine(f, items, {});
  ASSERT_FALSE(plain.refusal);
  EXPECT_FALSE(plain.line.contains("boxBarcode"));
}

TEST(AddToListLine, ASecondLineOfAProductStartsWithItsSavedBarcodes) {
  auto items =
      retailItemsOf({Record{{"id", "M"}, {"name", "Milk"}, {"barcode", "old"}, {"boxRetailPrice", "9"}}});
  // The first line saves its barcode, so it wins over the product's stored "old". The second one
  // does not save, so its code is passed over although it comes later.
  const RecordList bill = {Record{{"id", "M"}, {"saveBarcodes", true}, {"barcode", "new1"}},
                           Record{{"id", "M"}, {"saveBarcodes", false}, {"barcode", "ignored"}}};
  LineFields f;
  chooseItem(f, items[0], bill);
  EXPECT_EQ(f.barcode, "new1");
  EXPECT_EQ(f.boxBarcode, "");
  // The bill line has no box price, so this one still comes from the product.
  EXPECT_EQ(f.boxRetailPrice, "9");
}

// ---------------------------------------------------------------- barcodes

struct BarcodeCase {
  const char* name;
  // The bill's lines, checked against the products below and against each other.
  RecordList lines;
  RecordList products;
  // No value means that the codes may be saved.
  std::optional<QString> expected;
};

class BarcodeRule : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(BarcodeRule, RefusesACodeOwnedElsewhere) {
  EXPECT_EQ(_purchaseBarcodeError(GetParam().lines, GetParam().products), GetParam().expected);
}

// A line whose codes are to be saved; saveBarcodes has to be a real boolean for that.
Record saving(const char* id, const char* barcode, const char* box = "") {
  return Record{{"id", id}, {"saveBarcodes", true}, {"barcode", barcode}, {"boxBarcode", box}};
}

// A code belongs to one product and one selling unit. A product may repeat its own unit code, but
// using its box code as the unit code is refused. When two stored products share a code, the first
// one owns it, so B is refused its own "c". Lines of the same product may agree, while lines of
// two products may not. The text "true" does not count as saving, so that line is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarcodeRule,
    ::testing::Values(
        BarcodeCase{"ownCode", {saving("A", "a1")}, {Record{{"id", "A"}, {"barcode", "A1 "}}}, std::nullopt},
        BarcodeCase{"othersCode",
                    {saving("A", " XY9 ")},
                    {Record{{"id", "B"}, {"barcode", "xy9"}}},
                    QString("Barcode already assigned to another product or selling unit: xy9")},
        BarcodeCase{"ownBoxAsUnit",
                    {saving("A", "bx")},
                    {Record{{"id", "A"}, {"boxBarcode", "BX"}}},
                    QString("Barcode already assigned to another product or selling unit: bx")},
        BarcodeCase{"firstHolderOwns",
                    {saving("B", "c")},
                    {Record{{"id", "A"}, {"barcode", "c"}}, Record{{"id", "B"}, {"barcode", "c"}}},
                    QString("Barcode already assigned to another product or selling unit: c")},
        BarcodeCase{"twoLinesSameProduct", {saving("A", "n1"), saving("A", "n1")}, {}, std::nullopt},
        BarcodeCase{"twoLinesTwoProducts",
                    {saving("A", "n1"), saving("B", "N1")},
                    {},
                    QString("Barcode already assigned to another product or selling unit: n1")},
        BarcodeCase{"notSaving",
                    {Record{{"id", "A"}, {"saveBarcodes", "true"}, {"barcode", "xy9"}}},
                    {Record{{"id", "B"}, {"barcode", "xy9"}}},
                    std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- totals

struct TotalsCase {
  double net;
  // The first four amounts are added to the bill and the fifth is taken off.
  Charges charges;
  double grand;
  const char* roundOff;
};

class GrandTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(GrandTotals, RoundToAWholeUnitHalvesAwayFromZero) {
  // The second line has no amounts at all and must count as zero in each sum.
  const RecordList lines = {Record{{"taxableAmount", 1}, {"taxAmount", 0.5}, {"netAmount", GetParam().net}},
                            Record{{"name", "no amounts"}}};
  const BillTotals t = _calculateGrandTotals(lines, GetParam().charges);
  EXPECT_EQ(t.grand, GetParam().grand);
  // The round-off is the whole total less the exact one, with a plus sign when it raises the total
  // and no sign when it is zero.
  EXPECT_EQ(roundOffText(t.roundOff), GetParam().roundOff);
  EXPECT_EQ(t.taxable, 1);
  EXPECT_EQ(t.tax, 0.5);
}

// With charges, 10 + 1 + 2 + 3 + 4 - 0.5 = 19.5, which rounds to 20. A discount may take the total
// below zero, 80 - 100 = -20, and -2.5 goes to -3, away from zero.
INSTANTIATE_TEST_SUITE_P(Cases, GrandTotals,
                         ::testing::Values(TotalsCase{845.50, {}, 846, "+0.50"},
                                           TotalsCase{845.49, {}, 845, "-0.49"},
                                           TotalsCase{80, {0, 0, 0, 0, 100}, -20, "0.00"},
                                           TotalsCase{-2.5, {}, -3, "-0.50"},
                                           TotalsCase{10, {1, 2, 3, 4, 0.5}, 20, "+0.50"}));

TEST(SplitIndicatorRule, ComparesInHundredths) {
  // Proves that the example is a hard one: as doubles the three parts do not add up to 100, but in
  // hundredths 1 + 6679 + 3320 is exactly 10000.
  ASSERT_NE(0.01 + 66.79 + 33.20, 100.0);
  EXPECT_EQ(splitIndicator(100, 0.01, 66.79, 33.20).state, SplitState::matched);
  // 99.99 of 100 is covered, so one hundredth is pending; the tolerance for binary sums must not
  // hide a real difference of that size.
  const SplitIndicator under = splitIndicator(100, 50, 49.99, 0);
  EXPECT_EQ(under.state, SplitState::pending);
  EXPECT_DOUBLE_EQ(under.amount, 0.01);
  const SplitIndicator over = splitIndicator(100, 60, 50, 0);
  EXPECT_EQ(over.state, SplitState::excess);
  EXPECT_DOUBLE_EQ(over.amount, 10);
  // With nothing paid, the whole total is outstanding.
  EXPECT_EQ(splitIndicator(746, 0, 0, 0).amount, 746);
  // The label is recognised in small letters too.
  EXPECT_TRUE(isGstLabel("igst"));
  EXPECT_FALSE(isGstLabel("VAT"));
}

}  // namespace
