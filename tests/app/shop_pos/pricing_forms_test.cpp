// The pricing dialogs' arithmetic: which typed texts have a value, the
// price, when confirming is allowed, the note each line carries, and the
// construction checkout's retention.

#include <app/core/number_text.h>
#include <app/shop_pos/compact_sale.h>
#include <app/shop_pos/pricing_forms.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using shop_pos::Quote;
using store::Record;

// Feeds texts as a cashier would type them through the quote functions and compares the shown
// amount, the permission to confirm and the priced line that comes out. The gold quote folds the
// weight into one price at quantity 1, while the job quote keeps quantity and rate apart.
// applyPricedLine then writes such a line over a cart entry made by addUnit, and totalsOf works
// out total and tax from the cart. The retention tests take base and total as plain numbers, so
// they need no cart.
TEST(PricingFields, CommaRuleDiffersByDialog) {
  struct Case {
    QString text;
    std::optional<double> withComma, withoutComma;
  };
  // With the comma rule on, "12,5" reads as 12.5; with it off, the same text has no value. A comma
  // together with a dot, as in "1,234.5", is refused either way, so a thousands separator can't
  // pass for a decimal mark. Spaces around the digits are ignored, and an empty text means no
  // value rather than 0.
  const std::vector<Case> cases = {
      {"12,5", 12.5, std::nullopt},
      {"12.5", 12.5, 12.5},
      {" 0 ", 0, 0},
      {"-1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1,234.5", std::nullopt, std::nullopt},
      {"Infinity", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shop_pos::fieldNumber(c.text, true), c.withComma) << c.text.toStdString();
    EXPECT_EQ(shop_pos::fieldNumber(c.text, false), c.withoutComma) << c.text.toStdString();
  }
}

// Leaves the purity at its initial value, which the breakdown note below shows as 21K. The extras
// default to a typed "0", so a case names them only when they matter.
shop_pos::GoldInputs gold(QString weight, QString rate, QString making, bool perGram, QString other = "0") {
  shop_pos::GoldInputs in;
  in.weight = weight;
  in.rate = rate;
  in.making = making;
  in.makingPerGram = perGram;
  in.other = other;
  return in;
}

TEST(GoldPricing, PriceAndWhenItMayBeAdded) {
  struct Case {
    shop_pos::GoldInputs in;
    QString shown;
    bool canAdd;
  };
  // A making charge per gram is multiplied by the weight, 2.5 × (240 + 10) = 625, while one per
  // piece is added once, 2.5 × 240 + 10 = 610. An amount can be shown and still not be addable: a
  // zero weight leaves the 10 of making, and 1000000 × 1000 gives a price too large to confirm.
  // The dash appears when a field has no usable value.
  const std::vector<Case> cases = {
      {gold("2,5", "240", "10", true), "625.00", true},
      {gold("2,5", "240", "10", false), "610.00", true},
      {gold("0", "240", "10", false), "10.00", false},  // the weight must be above 0
      {gold("2,5", "0", "10", true), "25.00", false},   // so must the rate
      {gold("2,5", "240", "", true), "—", false},       // an empty making charge has no value
      {gold("2,5", "240", "0", true), "600.00", true},  // 0 has one
      {gold("-1", "240", "0", true), "—", false},
      {gold("1000000", "1000", "0", true), "1000000000.00", false},
      {gold("2.5", "240", "10", true, "7,5"), "632.50", true},
  };
  for (const Case& c : cases) {
    const Quote q = shop_pos::goldQuote(c.in);
    EXPECT_EQ(q.amountText, c.shown) << c.in.weight.toStdString() << " " << c.in.rate.toStdString();
    EXPECT_EQ(q.canConfirm, c.canAdd) << c.in.weight.toStdString() << " " << c.in.rate.toStdString();
  }
}

TEST(GoldPricing, TheBreakdownNote) {
  const Quote perGram = shop_pos::goldQuote(gold("2,5", "240", "10", true));
  EXPECT_EQ(perGram.line.price, 625.0);
  EXPECT_EQ(perGram.line.quantity, 1.0);
  // The note rewrites the typed texts: the weight gets three decimals and a dot even though "2,5"
  // was typed, and money gets two.
  EXPECT_EQ(perGram.line.note, "21K | 2.500 g | SAR 240.00/g | Making SAR 10.00 /g | Extras SAR 0.00");
  shop_pos::GoldInputs in = gold("1", "300.555", "0", false);
  in.purity = "18";
  EXPECT_EQ(shop_pos::goldQuote(in).line.note,
            "18K | 1.000 g | SAR 300.56/g | Making SAR 0.00 /piece | Extras SAR 0.00");
  // The price is compared exactly, so it has to be rounded to two decimals before it is stored: 1
  // × 300.555 becomes 300.56, the same figure the note shows.
  EXPECT_EQ(shop_pos::goldQuote(in).line.price, 300.56);
  EXPECT_EQ(shop_pos::goldPurities(), (QStringList{"24", "22", "21", "18", "14", "10", "9"}));
}

TEST(WorkPricing, PriceNoteAndWhenItMayBeAdded) {
  shop_pos::WorkInputs in;
  EXPECT_EQ(shop_pos::workQuote(in).amountText, "0.00") << "the initial inputs price nothing";
  EXPECT_FALSE(shop_pos::workQuote(in).canConfirm);
  in.quantity = "12,5";
  in.material = "40";
  in.labour = "15";
  in.other = "100";
  // Material and labour are charged per unit and the other costs once: 12.5 × (40 + 15) + 100 =
  // 787.50.
  const Quote q = shop_pos::workQuote(in);
  EXPECT_EQ(q.amountText, "787.50");
  ASSERT_TRUE(q.canConfirm);
  EXPECT_EQ(q.line.price, 787.5);
  // Project and site are optional. Left empty, they keep their labels in the note and don't stop
  // the line from being added.
  EXPECT_EQ(
      q.line.note,
      "Project:  | Site:  | 12.500 m² | Material SAR 40.00/unit | Labor SAR 15.00/unit | Other SAR 100.00");
  in.project = "P-7";
  in.site = "North yard";
  EXPECT_EQ(
      shop_pos::workQuote(in).line.note,
      "Project: P-7 | Site: North yard | 12.500 m² | Material SAR 40.00/unit | Labor SAR 15.00/unit | Other "
      "SAR 100.00");
  struct Case {
    QString quantity, other;
    QString shown;
    bool canAdd;
  };
  // The material of 40 and labour of 15 carry over from above, so one unit costs 55: 1 × 55 + 50 =
  // 105. With quantity 0 the other costs still show as 50.00 but can't be added, and 20000000 × 55
  // is again too large.
  const std::vector<Case> cases = {{"0", "50", "50.00", false},
                                   {"1", "50", "105.00", true},
                                   {"1,234.5", "0", "—", false},
                                   {"", "0", "—", false},
                                   {"20000000", "0", "1100000000.00", false}};
  for (const Case& c : cases) {
    in.quantity = c.quantity;
    in.other = c.other;
    EXPECT_EQ(shop_pos::workQuote(in).amountText, c.shown) << c.quantity.toStdString();
    EXPECT_EQ(shop_pos::workQuote(in).canConfirm, c.canAdd) << c.quantity.toStdString();
  }
}

shop_pos::JobInputs job(QString plate, QString quantity, QString rate) {
  shop_pos::JobInputs in;
  // The order is plate, vehicle, VIN, odometer and job number, as the job note prints them; the
  // VIN is left empty on purpose so the note shows a blank one.
  in.vehicle = {plate, "Corolla 2018", "", "85200", "JC-15"};
  in.unit = "hour";
  in.work = "Brake pads";
  in.quantity = quantity;
  in.rate = rate;
  return in;
}

TEST(JobPricing, AmountAndWhenItMayBeAdded) {
  struct Case {
    shop_pos::JobInputs in;
    QString shown;
    bool canAdd;
  };
  // The plate decides only whether the job may be added, so a blank one still shows 150.00. This
  // dialog refuses a decimal comma, unlike gold and work. A rate of 0 is allowed, which makes a
  // free job possible, but a quantity of 0 is not.
  const std::vector<Case> cases = {
      {job("KLM 5820", "2.5", "150"), "375.00", true},
      {job("   ", "1", "150"), "150.00", false},
      {job("", "1", "150"), "150.00", false},
      {job("KLM", "1,5", "150"), "—", false},
      {job("KLM", "1", "-1"), "—", false},
      {job("KLM", "1", "0"), "0.00", true},
      {job("KLM", "0", "10"), "0.00", false},
      {job("KLM", "1000", "1000000"), "1000000000.00", false},
  };
  for (const Case& c : cases) {
    const Quote q = shop_pos::jobQuote(c.in);
    EXPECT_EQ(q.amountText, c.shown) << c.in.vehicle.plate.toStdString() << " "
                                     << c.in.quantity.toStdString();
    EXPECT_EQ(q.canConfirm, c.canAdd)
        << c.in.vehicle.plate.toStdString() << " " << c.in.quantity.toStdString();
  }
}

TEST(JobPricing, TheJobNoteKeepsTextsAsTyped) {
  shop_pos::JobInputs in = job("KLM 5820", "2.5", "150");
  const Quote q = shop_pos::jobQuote(in);
  EXPECT_EQ(q.line.quantity, 2.5);
  EXPECT_EQ(q.line.price, 150.0);
  EXPECT_EQ(q.line.note,
            "Plate: KLM 5820 | Vehicle: Corolla 2018 | VIN:  | Odometer: 85200 km | Job: JC-15 | Unit: hour "
            "| Work: "
            "Brake pads");
  in.vehicle.plate = "  KLM";
  in.vehicle.odometer = "85,200";
  // Two typed spaces follow the label's own one, which proves that the plate isn't trimmed in the
  // note. The odometer is plain text as well, so its comma stays.
  EXPECT_TRUE(shop_pos::jobQuote(in).line.note.startsWith("Plate:   KLM | "));
  EXPECT_TRUE(shop_pos::jobQuote(in).line.note.contains("Odometer: 85,200 km"));
  EXPECT_EQ(shop_pos::startingRate({{"price", 80}}), "80.00");
  // A product without a price starts the rate field at 0.00 instead of leaving it empty.
  EXPECT_EQ(shop_pos::startingRate(Record::object()), "0.00");
}

TEST(PricedLines, TheLineTakesTheDialogPriceAndTotalsByItsTax) {
  struct Case {
    shop_pos::PricedLine priced;
    bool calculated;
    Record taxType;
    double tax;
    QString total, taxShown;
  };
  // The bill's total, in whole units, and the checkout's tax: on top only
  // for "exclusive".
  const std::vector<Case> cases = {
      {{625, 1, "gold"}, false, "exclusive", 15, "719.00", "93.75"},
      {{625, 1, "gold"}, false, "Inclusive", 15, "625.00", "81.52"},
      {{787.5, 1, "work"}, true, nullptr, 20, "788.00", "131.25"},
      {{787.5, 1, "work"}, true, "inclusive", 20, "788.00", "131.25"},
      {{150, 2.5, "job"}, false, "exclusive", 20, "450.00", "75.00"},
      {{150, 2.5, "job"}, false, "inclusive", 20, "375.00", "62.50"},
  };
  // Traced at 15% on 625: exclusive adds 93.75, and 718.75 is billed as 719; inclusive takes 625 ×
  // 15 / 115 = 81.52 out of the price. At 20%, 787.5 contains 131.25 and is billed as 788.
  for (const Case& c : cases) {
    // The price of 3 and the takeaway discount of 30 are there to be overwritten: if either
    // survived, the line or its total would differ from the dialog's.
    Record product = {{"id", "P"}, {"price", 3}, {"takeawayDiscount", 30}, {"tax", c.tax}};
    // A null case leaves the key out altogether, and the product is then taxed as inclusive.
    if (!c.taxType.is_null()) product["taxType"] = c.taxType;
    Record cart = Record::object();
    shop_pos::addUnit(cart, product);
    shop_pos::applyPricedLine(cart["P"], c.priced, c.calculated);
    const Record& line = cart["P"];
    for (const char* k : {"price", "originalPrice", "originalDineIn", "originalTakeaway", "originalDelivery"})
      EXPECT_EQ(line[k], c.priced.price) << k;
    for (const char* k : {"dineInDiscount", "takeawayDiscount", "deliveryDiscount"})
      EXPECT_EQ(line[k], 0.0) << k;
    EXPECT_EQ(line["note"], c.priced.note.toStdString());
    EXPECT_EQ(shop_pos::quantityLocked(line), c.calculated);
    const shop_pos::Totals t = shop_pos::totalsOf(cart);
    EXPECT_EQ(core::fixed2(t.total), c.total) << c.priced.note.toStdString();
    EXPECT_EQ(core::fixed2(t.tax), c.taxShown) << c.priced.note.toStdString();
  }
}

}  // namespace

namespace {

shop_pos::RetentionInputs retention(bool percent, QString value, double base, double total) {
  shop_pos::RetentionInputs in;
  in.percent = percent;
  in.value = value;
  in.base = base;
  in.total = total;
  return in;
}

TEST(ProjectRetention, WhatMayBeKeptBack) {
  struct Case {
    shop_pos::RetentionInputs in;
    bool valid;
    double amount;
  };
  // A percentage is taken from the base and rounded to cents, so 10% of 656.25 is 65.63. Exactly
  // 100% or the full 787.50 is still allowed; one hundredth more is refused, and a refused value
  // gives the amount 0.
  const std::vector<Case> cases = {
      {retention(true, "10", 787.5, 787.5), true, 78.75},
      {retention(true, "0", 787.5, 787.5), true, 0},
      {retention(true, "100", 787.5, 787.5), true, 787.5},
      {retention(true, "100.01", 787.5, 787.5), false, 0},
      {retention(true, "2,5", 787.5, 787.5), false, 0},
      {retention(true, "-1", 787.5, 787.5), false, 0},
      {retention(false, "1000", 787.5, 787.5), false, 0},
      {retention(false, "787.50", 787.5, 787.5), true, 787.5},
      {retention(false, "787.51", 787.5, 787.5), false, 0},
      {retention(false, "150", 787.5, 945), true, 150},
      {retention(true, "10", 656.25, 787.5), true, 65.63},
  };
  for (const Case& c : cases) {
    const shop_pos::Retention r = shop_pos::retentionOf(c.in);
    EXPECT_EQ(r.valid, c.valid) << c.in.value.toStdString();
    EXPECT_EQ(r.amount, c.amount) << c.in.value.toStdString();
  }
  EXPECT_EQ(core::fixed2(shop_pos::retentionOf(retention(true, "10", 787.5, 787.5)).collectNow), "708.75");
}

TEST(ProjectRetention, TheBaseIsTheValueBeforeTaxNeverBelowZero) {
  // These bases are the ones used in the last two retention cases: 945 less 157.50 tax, and 787.50
  // less the 131.25 it contains.
  EXPECT_EQ(shop_pos::retentionBase(945, 157.5), 787.5);
  EXPECT_EQ(shop_pos::retentionBase(787.5, 131.25), 656.25);
  EXPECT_EQ(shop_pos::retentionBase(-10, 0), 0);
}

}  // namespace
