// One reading of a stored sale: the tax rule of a line, the one number rule
// for damaged amounts, the lines in cart order without a copy, the payment
// parts, the walk-in customer and the ledger entries of a bill.

#include <app/store/order_view.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

using store::OrderLineView;
using store::OrderView;
using store::Record;

struct TaxCase {
  const char* taxType;  // the JSON value; nullptr: key absent
  bool exclusive;
  double unitNet, unitTax, net, tax;
};
void PrintTo(const TaxCase& c, std::ostream* os) { *os << (c.taxType ? c.taxType : "<absent>"); }

class LineTax : public ::testing::TestWithParam<TaxCase> {};

// A line of two units at 110 with 10 % tax. Only the exact word "exclusive"
// adds the tax on top; everything else has it inside the price, as the
// checkout charged it.
TEST_P(LineTax, OnlyTheExactWordExclusiveAddsTheTaxOnTop) {
  const TaxCase& c = GetParam();
  Record line = {{"name", "Tea"}, {"price", 110}, {"tax", 10}, {"quantity", 2}};
  if (c.taxType) line["taxType"] = Record::parse(c.taxType);
  const std::string key = "A";
  const OrderLineView v(key, line);
  EXPECT_EQ(v.isTaxExclusive(), c.exclusive);
  EXPECT_NEAR(v.unitNet(), c.unitNet, 1e-9);
  EXPECT_NEAR(v.unitTax(), c.unitTax, 1e-9);
  EXPECT_DOUBLE_EQ(v.netAmount(), c.net);
  EXPECT_DOUBLE_EQ(v.taxAmount(), c.tax);
  EXPECT_DOUBLE_EQ(v.totalAmount(), c.net + c.tax);
}

INSTANTIATE_TEST_SUITE_P(Table, LineTax,
                         ::testing::Values(TaxCase{nullptr, false, 100, 10, 200, 20},
                                           TaxCase{"null", false, 100, 10, 200, 20},
                                           TaxCase{"\"inclusive\"", false, 100, 10, 200, 20},
                                           TaxCase{"\"exclusive\"", true, 110, 11, 220, 22},
                                           TaxCase{"\"Exclusive\"", false, 100, 10, 200, 20},
                                           TaxCase{"\" exclusive\"", false, 100, 10, 200, 20},
                                           TaxCase{"\"gross\"", false, 100, 10, 200, 20},
                                           TaxCase{"1", false, 100, 10, 200, 20}));

TEST(LineTax, TheNetAndTheTaxAreEachRoundedLikeTheCheckoutAddedThem) {
  // 9.99 inclusive at 15 %, two units: net 17.3739..., tax 2.6060...; the
  // total is the sum of the rounded parts.
  const Record line = {{"price", 9.99}, {"tax", 15}, {"quantity", 2}};
  const std::string key = "A";
  const OrderLineView v(key, line);
  EXPECT_DOUBLE_EQ(v.netAmount(), 17.37);
  EXPECT_DOUBLE_EQ(v.taxAmount(), 2.61);
  EXPECT_DOUBLE_EQ(v.totalAmount(), 17.37 + 2.61);
}

struct BadNumber {
  const char* name;
  Record value;  // discarded when `absent`
  bool absent;
  double reads;
};
void PrintTo(const BadNumber& c, std::ostream* os) { *os << c.name; }

class OneNumberRule : public ::testing::TestWithParam<BadNumber> {};

// Every amount of the order and of its lines reads by the same rule, so a
// damaged total is 0 on every paper and never "nan".
TEST_P(OneNumberRule, AmountsOfTheOrderAndItsLinesReadTheSame) {
  const BadNumber& c = GetParam();
  Record line = {{"price", 10}, {"tax", 0}, {"quantity", 1}};
  Record order = {{"cart", {{"A", line}}}};
  for (const char* k : {"finalTotal", "taxableTotal", "taxTotal", "serviceCharge", "writeOffAmount",
                        "roundOff", "cashAmount", "cardAmount", "upiAmount", "creditAmount"})
    if (!c.absent) order[k] = c.value;
  if (!c.absent) order["cart"]["A"]["price"] = c.value;
  const OrderView v(order);
  EXPECT_EQ(v.finalTotal(), c.reads);
  EXPECT_EQ(v.taxableTotal(), c.reads);
  EXPECT_EQ(v.taxTotal(), c.reads);
  EXPECT_EQ(v.serviceCharge(), c.reads);
  EXPECT_EQ(v.writeOffAmount(), c.reads);
  EXPECT_EQ(v.roundOff(), c.reads);
  const store::OrderPayment p = v.payment();
  for (double part : {p.cash, p.card, p.upi, p.credit}) EXPECT_EQ(part, c.reads);
  const OrderLineView l = *v.lines().begin();
  const double price = c.absent ? 10 : c.reads;
  EXPECT_EQ(l.price(), price);
  EXPECT_EQ(l.netAmount(), price);
  EXPECT_TRUE(std::isfinite(l.totalAmount()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OneNumberRule,
    ::testing::Values(BadNumber{"number", 57, false, 57}, BadNumber{"text", "57", false, 57},
                      BadNumber{"blank-padded text", " 57.5 ", false, 57.5},
                      BadNumber{"word", "abc", false, 0}, BadNumber{"empty text", "", false, 0},
                      BadNumber{"null", nullptr, false, 0}, BadNumber{"boolean", true, false, 0},
                      BadNumber{"NaN text", "NaN", false, 0},
                      BadNumber{"overflowing text", "1e999", false, 0},
                      BadNumber{"NaN double", std::numeric_limits<double>::quiet_NaN(), false, 0},
                      BadNumber{"infinite double", std::numeric_limits<double>::infinity(), false, 0},
                      BadNumber{"list", Record::array({1}), false, 0}));

TEST(OneNumberRule, MissingAmountsReadZeroAndAMissingQuantityCountsNothing) {
  const Record order = {{"cart", {{"A", {{"price", 10}}}}}};
  const OrderView v(order);
  EXPECT_EQ(v.finalTotal(), 0);
  const OrderLineView l = *v.lines().begin();
  EXPECT_FALSE(l.hasQuantity());
  EXPECT_EQ(l.quantity(), 0);
  EXPECT_EQ(l.totalAmount(), 0);
}

TEST(OrderLines, WalkTheStoredLinesInCartOrderWithoutACopy) {
  Record order = Record::object();
  order["cart"]["z"] = {{"name", "Zaatar"}};
  order["cart"]["broken"] = "not a line";
  order["cart"]["a"] = {{"name", "Apple"}};
  const OrderView v(order);
  std::vector<std::string> keys;
  for (const OrderLineView l : v.lines()) {
    keys.push_back(l.key());
    EXPECT_EQ(&l.record(), &order["cart"][l.key()]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(v.lines().size(), 2u);
  for (const char* cart : {R"({})", R"({"cart":null})", R"({"cart":[{"name":"x"}]})", R"({"cart":{}})"}) {
    const Record doc = Record::parse(cart);
    EXPECT_TRUE(OrderView(doc).lines().empty()) << cart;
  }
}

TEST(OrderView, ReadsTheKeysAsTheCheckoutWroteThem) {
  const Record order = Record::parse(R"({
    "id":"INV-A-007","deviceId":null,"orderType":"delivery","orderTypeText":"Delivery",
    "customerName":"Ali","customerVatNo":"300000000000003","timestamp":"1700000000123456",
    "tableName":null,"waiter":"Sara","taxSeries":"Tax","finalTotal":57,
    "paymentMethod":"Split","cashAmount":40,"cardAmount":"17","upiAmount":0,"creditAmount":0,
    "verifiedAmountHalalas":5700.0,"cloudMoyasarVerified":"true"})");
  const OrderView v(order);
  EXPECT_EQ(v.id(), "INV-A-007");
  EXPECT_FALSE(v.deviceId().has_value());
  EXPECT_FALSE(v.tableName().has_value());
  EXPECT_EQ(v.orderType(), "delivery");
  EXPECT_EQ(v.customerVatNo(), "300000000000003");
  EXPECT_EQ(v.customerCrNo(), "");
  EXPECT_EQ(v.timestamp(), 1700000000123456);
  EXPECT_EQ(v.verifiedAmountHalalas(), 5700);
  EXPECT_FALSE(v.cloudMoyasarVerified());  // only the boolean true
  const store::OrderPayment p = v.payment();
  EXPECT_EQ(p.status, "Unpaid");  // no status stored
  EXPECT_EQ(p.method, "Split");
  EXPECT_EQ(p.cash, 40);
  EXPECT_EQ(p.card, 17);
}

TEST(OrderView, TellsACreditNoteAndACancelledInvoice) {
  const Record note = {{"documentType", "creditNote"}, {"originalInvoiceId", "INV-1"}};
  const Record cancelled = {{"isDeleted", true}, {"creditNoteId", "CN-1"}};
  const Record flagText = {{"isDeleted", "true"}};
  EXPECT_TRUE(OrderView(note).isCreditNote());
  EXPECT_EQ(OrderView(note).originalInvoiceId(), "INV-1");
  EXPECT_FALSE(OrderView(note).isCancelled());
  EXPECT_TRUE(OrderView(cancelled).isCancelled());
  EXPECT_EQ(OrderView(cancelled).creditNoteId(), "CN-1");
  EXPECT_FALSE(OrderView(flagText).isCancelled());
}

TEST(SaleCustomer, OnlyABlankNameOrTheWalkInNameKeepsNoLedger) {
  for (const char* name : {"", "   ", "Walk In Customer", " walk in customer ", "WALK IN CUSTOMER"})
    EXPECT_TRUE(store::isWalkInCustomer(QString::fromUtf8(name))) << name;
  for (const char* name : {"Cash", "cash", "Walk In", "Walk-In Customer", "Ali"})
    EXPECT_FALSE(store::isWalkInCustomer(QString::fromUtf8(name))) << name;
}

TEST(SaleCustomer, TheEntriesOfABillAreItsNumberAndItsNumberWithANote) {
  const QString bill = QStringLiteral("INV-A-001");
  for (const char* ref : {"INV-A-001", "INV-A-001 | retention", "INV-A-001 |"})
    EXPECT_TRUE(store::isEntryOfBill(QString::fromUtf8(ref), bill)) << ref;
  for (const char* ref : {"INV-A-0011", "INV-A-001|x", "INV-A-001 ", "inv-a-001", "PAY INV-A-001", ""})
    EXPECT_FALSE(store::isEntryOfBill(QString::fromUtf8(ref), bill)) << ref;
}

}  // namespace
