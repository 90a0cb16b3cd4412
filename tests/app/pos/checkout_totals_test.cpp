// The checkout's arithmetic: a line priced for the order type, its tax taken
// out or added on, the bill rounded to a whole unit, the write-off and the
// checks of typed split and retention amounts.

#include <app/pos/checkout_totals.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

Record pricedLine(double price, double tax, const char* taxType, double quantity = 1, double discount = 0) {
  Record l = {{"price", price},
              {"originalPrice", price},
              {"dineInDiscount", discount},
              {"tax", tax},
              {"quantity", quantity}};
  if (taxType) l["taxType"] = taxType;
  return l;
}

pos::CheckoutTotals billTotals(const Record& cart, pos::TotalsInput in = {}) {
  return pos::computeTotals(cart, in);
}

TEST(CheckoutTotals, TaxComesOutOfAnInclusiveLineAndOnTopOfAnExclusiveOne) {
  struct Case {
    const char* taxType;
    double taxable, tax;
    std::int64_t total;
  };
  for (const Case c : {Case{"inclusive", 100.00, 10.00, 110}, Case{nullptr, 100.00, 10.00, 110},
                       Case{"Exclusive", 100.00, 10.00, 110}, Case{"exclusive", 110.00, 11.00, 121}}) {
    const auto t = billTotals({{"A", pricedLine(110, 10, c.taxType)}});
    EXPECT_DOUBLE_EQ(t.taxableTotal, c.taxable) << (c.taxType ? c.taxType : "none");
    EXPECT_DOUBLE_EQ(t.taxTotal, c.tax) << (c.taxType ? c.taxType : "none");
    EXPECT_EQ(t.finalTotal, c.total) << (c.taxType ? c.taxType : "none");
  }
}

TEST(CheckoutTotals, ADiscountIsPricedPerUnitBeforeTheTax) {
  const auto t = billTotals({{"A", pricedLine(110, 10, "inclusive", 1, 50)}});
  const Record& p = t.linePricing["A"];
  EXPECT_DOUBLE_EQ(store::num(p, "uiDiscountAmount"), 55);
  EXPECT_DOUBLE_EQ(store::num(p, "effectivePrice"), 55);
  EXPECT_DOUBLE_EQ(store::num(p, "discountedBasePrice"), 55 / 1.1);
  EXPECT_DOUBLE_EQ(t.taxableTotal, 50.00);
  EXPECT_DOUBLE_EQ(t.taxTotal, 5.00);
}

TEST(CheckoutTotals, TheNetRoundsToAWholeUnitAndTheDifferenceIsTheRoundOff) {
  struct Case {
    const char* serviceCharge;
    std::int64_t total;
    double roundOff;
  };
  // One untaxed line of 99 and a service charge: the net is 99 + charge.
  for (const Case c : {Case{"0.5", 100, 0.5}, Case{"0.49", 99, -0.49}, Case{" 1 ", 100, 0}}) {
    pos::TotalsInput in;
    in.serviceCharge = c.serviceCharge;
    const auto t = billTotals({{"A", pricedLine(99, 0, nullptr)}}, in);
    EXPECT_EQ(t.finalTotal, c.total) << c.serviceCharge;
    EXPECT_DOUBLE_EQ(t.roundOff, c.roundOff) << c.serviceCharge;
  }
}

TEST(CheckoutTotals, EachLineIsRoundedThenTheVatIsTakenPerRateOverTheirSum) {
  // Three exclusive lines of 0.335 at 10 %: each line's taxable 0.34 (the
  // decimal 0.335, halves away from zero), and the VAT of 1.02 is 0.10, as
  // the authority computes it; adding each line's rounded VAT would give 0.09.
  Record cart = Record::object();
  for (const char* k : {"A", "B", "C"}) cart[k] = pricedLine(0.335, 10, "exclusive");
  const auto t = billTotals(cart);
  EXPECT_DOUBLE_EQ(t.taxableTotal, 1.02);
  EXPECT_DOUBLE_EQ(t.taxTotal, 0.10);
}

TEST(CheckoutTotals, TheOrderTypePriceWinsWhenAboveZero) {
  Record l = pricedLine(12, 0, nullptr);
  l["originalDineIn"] = 0;
  l["originalDelivery"] = "15";
  pos::TotalsInput in;
  EXPECT_EQ(billTotals({{"A", l}}, in).finalTotal, 12) << "dine-in 0 falls back to the base price";
  in.orderType = core::OrderType::delivery;
  EXPECT_EQ(billTotals({{"A", l}}, in).finalTotal, 15);
  Record noQuantity = l;
  noQuantity.erase("quantity");
  EXPECT_EQ(billTotals({{"A", noQuantity}}, in).finalTotal, 0) << "a line with no quantity counts nothing";
}

TEST(CheckoutTotals, WriteOffByPercentIsBoundedAndByAmountIsTakenAsTyped) {
  const Record cart = {{"A", pricedLine(100, 0, nullptr)}};
  pos::TotalsInput in;
  in.writeOffMode = pos::WriteOffMode::percent;
  in.writeOffPercent = "150";
  auto t = billTotals(cart, in);
  EXPECT_DOUBLE_EQ(t.writeOffAmount, 100);
  EXPECT_EQ(t.finalTotal, 0);
  EXPECT_EQ(t.otherWriteOffField, "100.00");

  in.serviceCharge = "-150";
  in.writeOffPercent = "10";
  EXPECT_DOUBLE_EQ(billTotals(cart, in).writeOffAmount, 0) << "a negative gross writes nothing off";

  in = {};
  in.writeOffAmount = "130";
  t = billTotals(cart, in);
  EXPECT_EQ(t.finalTotal, -30);
  EXPECT_EQ(t.otherWriteOffField, "130.00");
  EXPECT_EQ(billTotals(Record::object(), in).otherWriteOffField, "0.00");
}

TEST(CheckoutTotals, TheTaxFlagNamesTheSeriesOnly) {
  pos::TotalsInput in;
  in.isTaxEnabled = false;
  const auto t = billTotals({{"A", pricedLine(110, 10, nullptr)}}, in);
  EXPECT_EQ(t.taxSeries, "No Tax");
  EXPECT_DOUBLE_EQ(t.taxTotal, 10);
}

TEST(CheckoutChecks, SplitAmountsMustMeetTheTotal) {
  struct Case {
    const char *cash, *card, *credit, *name, *phone;
    const char* failure;  // none: passes
  };
  for (const Case c : {
           Case{"60", "39.995", "0", "Walk In Customer", "", nullptr},
           Case{"60", "39.98", "0", "Walk In Customer", "", pos::kSplitMustEqual},
           Case{"110", "-10", "0", "Walk In Customer", "", pos::kSplitMustEqual},
           Case{"40", "30", "30", " walk in customer ", "0501", pos::kCreditNeedsCustomer},
           Case{"40", "30", "30", "Omar", " ", pos::kCreditNeedsCustomer},
           Case{"40", "30", "30", "Omar", "0501", nullptr},
       }) {
    const auto f = pos::splitFailure(c.cash, c.card, c.credit, 100, c.name, c.phone);
    if (c.failure)
      EXPECT_EQ(f.value_or(""), c.failure) << c.cash << " " << c.card << " " << c.credit;
    else
      EXPECT_FALSE(f) << c.cash << " " << c.card << " " << f.value_or("").toStdString();
  }
}

TEST(CheckoutChecks, ARetentionNeedsASplitWithExactlyItsCredit) {
  EXPECT_FALSE(pos::retentionFailure(30, 100, "Paid", "Split", "50", "20", "30"));
  const auto wrongCredit = pos::retentionFailure(30, 100, "Paid", "Split", "50", "20.01", "29.99");
  ASSERT_TRUE(wrongCredit);
  EXPECT_EQ(wrongCredit->sentence, pos::kRetentionSplit);
  EXPECT_EQ(wrongCredit->arg0, "30.00");
  EXPECT_EQ(pos::retentionFailure(30, 100, "Paid", "Cash", "70", "0", "30")->sentence, pos::kRetentionSplit);
  EXPECT_EQ(pos::retentionFailure(30, 100, "Paid", "Split", "50", "10", "30")->sentence,
            pos::kRetentionAmounts);
}

}  // namespace
