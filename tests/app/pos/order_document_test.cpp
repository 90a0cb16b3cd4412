// The order document's pieces: the stored line (its name, its rebuilt
// description, its prices), the stock ratio of a line, and the payment
// table.

#include <app/core/sale_vat.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/store/order_view.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

TEST(StoredLines, ALeadingNumberLeavesTheName) {
  struct Case {
    const char *in, *out;
  };
  for (const Case c : {Case{"3. Coffee", "Coffee"}, Case{"12.Tea", "Tea"}, Case{"Tea 3.", "Tea 3."},
                       Case{"7.  Cola", "Cola"}, Case{"1.5 kg Rice", "1.5 kg Rice"}})
    EXPECT_EQ(pos::storedLineName(c.in), c.out) << c.in;
}

TEST(StoredLines, TheDescriptionGetsFreshDiscountAndTaxLinesOnce) {
  Record line = {
      {"price", 110},
      {"originalPrice", 110},
      {"dineInDiscount", 10},
      {"tax", 15},
      {"quantity", 2},
      {"taxType", "inclusive"},
      {"description", "Disc: 5% (220.00 - 11.00)\nVAT: 15% (Incl)\n  Fresh daily \n\nfrom Ceylon"}};
  const auto totals = pos::computeTotals({{"A", line}}, {});
  const QString once = pos::rebuildDescription(line, totals.linePricing["A"], "VAT");
  EXPECT_EQ(once, "Disc: 10% (220.00 - 22.00)\nVAT: 15% (Incl)\nFresh daily\nfrom Ceylon");
  line["description"] = once.toStdString();
  EXPECT_EQ(pos::rebuildDescription(line, totals.linePricing["A"], "VAT"), once)
      << "saving again repeats nothing";

  line["taxType"] = "exclusive";
  line["dineInDiscount"] = 12.5;
  const auto excl = pos::computeTotals({{"A", line}}, {});
  EXPECT_EQ(pos::rebuildDescription(line, excl.linePricing["A"], " ").section('\n', 0, 1),
            "Disc: 12.50% (220.00 - 27.50)\nTax: 15% (Excl)");
}

TEST(StoredLines, TheStoredPriceIsTheEffectivePriceAndTheOriginalsAreKept) {
  const Record line = {{"name", "2. Tea"}, {"price", 110},  {"dineInPrice", 100},    {"dineInDiscount", 50},
                       {"tax", 0},         {"quantity", 1}, {"description", nullptr}};
  const auto totals = pos::computeTotals({{"A", line}}, {});
  const Record s = pos::storedLine(line, totals.linePricing["A"], "VAT");
  EXPECT_EQ(s["price"], 50.0);
  EXPECT_EQ(s["originalPrice"], 110) << "the line's price when it has no originalPrice";
  EXPECT_EQ(s["originalDineIn"], 100);
  EXPECT_EQ(s["name"], "Tea");
  EXPECT_EQ(s["description"], "Disc: 50% (100.00 - 50.00)");
}

// Whoever reads the stored lines later (papers, records, the e-invoice)
// finds in them the amounts the checkout added into the bill, and the
// description names the treatment that was charged.
TEST(StoredLines, ReadBackTheAmountsAndTreatmentTheCheckoutCharged) {
  struct Case {
    const char* taxType;  // nullptr: none stored
    const char* shown;    // the treatment in the description
  };
  const Case cases[] = {{nullptr, "Incl"},
                        {"inclusive", "Incl"},
                        {"Exclusive", "Incl"},
                        {"exclusive", "Excl"},
                        {"gross", "Incl"}};
  Record cart = Record::object();
  for (const Case& c : cases) {
    // A discount and an odd price, so that the rounding of each line shows.
    Record l = {
        {"price", 9.99}, {"originalPrice", 9.99}, {"dineInDiscount", 7}, {"tax", 15}, {"quantity", 3}};
    if (c.taxType) l["taxType"] = c.taxType;
    cart[c.taxType ? c.taxType : "none"] = l;
  }
  const pos::CheckoutTotals totals = pos::computeTotals(cart, {});
  Record stored = Record::object();
  for (const auto& [key, line] : cart.items())
    stored[key] = pos::storedLine(line, totals.linePricing[key], "VAT");
  const Record doc = {{"cart", stored}};
  double net = 0;
  std::vector<core::SaleTaxLine> lines;
  for (const store::OrderLineView l : store::OrderView(doc).lines()) {
    net += l.netAmount();
    lines.push_back({core::halalasOf(l.netAmount()), l.taxRate()});
  }
  EXPECT_NEAR(net, totals.taxableTotal, 1e-9);
  EXPECT_NEAR(core::unitsOfHalalas(core::saleTax(lines, 0, 0).vat), totals.taxTotal, 1e-9);
  for (const Case& c : cases) {
    const Record& l = stored[c.taxType ? c.taxType : "none"];
    EXPECT_TRUE(store::text(l, "description").contains(QString("(") + c.shown + ")"))
        << (c.taxType ? c.taxType : "none") << ": " << store::text(l, "description").toStdString();
  }
}

TEST(StockRatio, ByTheLineTheVariantTheProductOrOne) {
  const Record boxed = {{"id", "P"}, {"boxUnits", 12}};
  const Record shirt = {
      {"id", "S"},
      {"stockRatio", 2},
      {"variants", {{{"name", "XL"}, {"stockRatio", 3}}, {{"name", "M"}, {"stockRatio", "x"}}}}};
  struct Case {
    const char* what;
    std::string key;
    Record line;
    std::optional<Record> product;
    double ratio;
  };
  const Case cases[] = {
      {"box line without its own ratio", "P_retail_box", {{"name", "Box"}}, boxed, 12},
      {"box line with its own", "P_retail_box", {{"name", "Box"}, {"stockRatio", 10}}, boxed, 10},
      {"piece of a boxed product", "P", {{"name", "Piece"}, {"stockRatio", 5}}, boxed, 1},
      {"variant by its bracketed name", "S_XL", {{"name", "Shirt (XL)"}, {"isVariant", true}}, shirt, 3},
      {"variant without a valid ratio", "S_M", {{"name", "Shirt (M)"}, {"isVariant", true}}, shirt, 1},
      {"the product's ratio", "S", {{"name", "Shirt"}}, shirt, 2},
      {"the line's own first", "S", {{"name", "Shirt"}, {"stockRatio", "4"}}, shirt, 4},
      {"outside the catalogue", "X", {{"name", "Service"}}, std::nullopt, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(pos::stockRatio(c.key, c.line, c.product), c.ratio) << c.what;
  try {
    pos::stockRatio("P_retail_box", {{"name", "Tea (Box)"}}, Record{{"id", "P"}});
    FAIL() << "a box line needs its pieces per box";
  } catch (const pos::SaleError& e) {
    EXPECT_EQ(e.key(), pos::kMissingPiecesPerBox);
    EXPECT_EQ(e.arg0(), "Tea (Box)");
  }
}

TEST(PaymentTable, StatusAndMethodGiveTheStoredParts) {
  struct Case {
    const char *status, *method;
    const char *storedStatus, *storedMethod;
    double cash, upi, card, credit;
  };
  const Case cases[] = {
      {"Paid", "Cash", "Paid", "Cash", 100, 0, 0, 0},
      {"Paid", "Card", "Paid", "Card", 0, 0, 100, 0},
      {"Paid", "Split", "Credit", "Split", 40, 0, 30, 30},
      {"Credit", "Cash", "Credit", "Credit", 0, 0, 0, 100},
      {"Credit", "Split", "Credit", "Split", 0, 0, 0, 100},
      {"Unpaid", "Cash", "Unpaid", "Credit", 0, 0, 0, 0},
      {"Unpaid", "Split", "Unpaid", "Split", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto p = pos::paymentParts(c.status, c.method, 100, "40", "", "30", "30");
    const std::string what = std::string(c.status) + "/" + c.method;
    EXPECT_EQ(p.status, c.storedStatus) << what;
    EXPECT_EQ(p.method, c.storedMethod) << what;
    EXPECT_EQ(p.cash, c.cash) << what;
    EXPECT_EQ(p.upi, c.upi) << what;
    EXPECT_EQ(p.card, c.card) << what;
    EXPECT_EQ(p.credit, c.credit) << what;
  }
}

TEST(BillNote, TheNoteAndTheRetentionLine) {
  EXPECT_EQ(pos::storedBillNote("  no onions ", 0), "no onions");
  EXPECT_EQ(pos::storedBillNote("", 30), "Project retention (customer credit): SAR 30.00");
  EXPECT_EQ(pos::storedBillNote("deliver", 12.5), "deliver | Project retention (customer credit): SAR 12.50");
}

}  // namespace
