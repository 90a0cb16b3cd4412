// Settlement of paid online orders: the invoice as written, its stock, the
// pricing rules, and that an order which cannot be stored spends nothing.

#include <tests/app/cloud_orders/cloud_orders_fixture.h>

#include <app/zatca/zatca_submission_queue.h>
#include <tests/support/crash_point.h>

#include <cstdio>

namespace cloud_orders_test {
namespace {

// Runs paid online orders through the settlement and checks what is left in the store afterwards.
// Some tests go through poll(), which takes the orders set up with lists() and records a failure
// in lastOrderError(); others call the processor directly and get the failure's message back as
// text. Both ways end in the same checks: the invoices found by cloud order id, the stock of the
// product, and in places the inbox status. The scenario below performs one settlement under a
// name, so that a later test can run it by that name and have it killed midway.
ORBAY_CRASH_SCENARIO(settlePaidCloudOrder) {
  // The scenario does not use the PaidSettlement fixture, so it brings its own scratch entry for
  // the numbering state that an invoice number depends on.
  test_support::ScratchSecureStorage secrets({QString::fromLatin1(sales::numbering::kLocalStateKey)});
  const Record order = paidOrder(oneLine());
  test_support::runTask(cloud::RetailCloudPaidProcessor::complete(QString::fromStdString(kPaidId), order));
}

class PaidSettlement : public CloudOrdersTest {
 protected:
  // The sentence complete() raised; empty when it stored or found the invoice.
  static QString complete(const Record& order) {
    // Only core::Failure is turned into text. Another exception type leaves this helper and fails
    // the test, so an unexpected error cannot pass for a refusal.
    try {
      test_support::runTask(cloud::RetailCloudPaidProcessor::complete(
          QString::fromStdString(order.at("id").get<std::string>()), order));
    } catch (const core::Failure& f) {
      return f.message();
    }
    return {};
  }
  // The copy gives add() a temporary of its own, so the caller's record stays as it was written.
  static void product(const Record& p) { store::Product::add(Record(p)); }
};

TEST_F(PaidSettlement, APaidOrderBecomesAPaidInvoiceWithItsStock) {
  lists(Record::array({paidOrder(oneLine())}));
  // The 1 is not a count of invoices: a refused order gives 1 as well, and a later run that does
  // store the invoice of an order seen before gives 0.
  EXPECT_EQ(poll(), 1);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "");
  const store::RecordList invoices = invoicesOf(kPaidId);
  ASSERT_EQ(invoices.size(), 1u);
  const Record& doc = invoices[0];
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // The lists are compared as vectors, so a key that is added, dropped or moved fails the test.
  // The order is that of insertion, not of the alphabet, with id and workPeriodId at the end.
  const std::vector<std::string> expected = {"orderType",
                                             "orderTypeText",
                                             "customerName",
                                             "customerPhone",
                                             "customerAddress",
                                             "cloudOrderId",
                                             "paymentProvider",
                                             "moyasarInvoiceId",
                                             "verifiedAmountHalalas",
                                             "cloudMoyasarVerified",
                                             "billNote",
                                             "timestamp",
                                             "cart",
                                             "waiter",
                                             "taxableTotal",
                                             "taxTotal",
                                             "taxSeries",
                                             "serviceCharge",
                                             "writeOffAmount",
                                             "roundOff",
                                             "finalTotal",
                                             "paymentStatus",
                                             "paymentMethod",
                                             "cashAmount",
                                             "upiAmount",
                                             "cardAmount",
                                             "creditAmount",
                                             "id",
                                             "workPeriodId"};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(QString::fromStdString(doc.at("id").get<std::string>()).startsWith("INV-"));
  EXPECT_EQ(doc.at("finalTotal"), 115);
  // JSON numbers compare by value, so 115.0 would pass the line above; this one pins the whole
  // total to an integer.
  EXPECT_TRUE(doc.at("finalTotal").is_number_integer());
  // The dumped text tells 100.0 from 100, which a comparison by value would not. The parts add up
  // to the total: 100.0 taxable + 15.0 tax = 115, all of it booked as card.
  EXPECT_EQ(doc.at("taxableTotal").dump(), "100.0");
  EXPECT_EQ(doc.at("taxTotal").dump(), "15.0");
  EXPECT_EQ(doc.at("cardAmount").dump(), "115.0");
  EXPECT_EQ(doc.at("paymentMethod"), "Card");
  EXPECT_EQ(doc.at("billNote"), "Moyasar paid: moy-77 | Cloud order: " + kPaidId);
  EXPECT_EQ(doc.at("workPeriodId"), sales::WorkPeriod::active()->at("id"));
  EXPECT_EQ(doc.at("cart").at("p1").at("quantity"), 1.0);
  EXPECT_EQ(stockOf("p1"), 9);
  EXPECT_EQ(inboxRows()[0].status, "reviewed");

  // The gateway still lists the same order, so this run meets one that already has its invoice.
  // Stock must stay at 9, not drop to 8.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(invoicesOf(kPaidId).size(), 1u) << "a second run stores nothing";
  EXPECT_EQ(stockOf("p1"), 9);
}

TEST_F(PaidSettlement, AMismatchNeedsReconciliationAndIsNotInvoiced) {
  // 11499 halalas are SAR 114.99, one halala short of the till's 115. That is enough to refuse the
  // order.
  lists(Record::array({paidOrder(oneLine(), 11499)}));
  EXPECT_EQ(poll(), 1);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(),
            QString::fromStdString("Auto-paid invoice needs attention: " + kPaidId +
                                   ": Moyasar paid SAR 114.99, but POS checkout total is SAR 115. Needs "
                                   "reconciliation."));
  EXPECT_TRUE(invoicesOf(kPaidId).empty());
  EXPECT_EQ(inboxRows()[0].status, "new") << "retried on the next run";
}

TEST_F(PaidSettlement, TwoLinesOfOneProductAreOneLineAndTakeStockByTheRatio) {
  // Stock starts at 0 to show that a paid order is settled even when it takes the quantity below
  // zero.
  product({{"id", "p2"}, {"retailPrice", 10}, {"tax", 0}, {"stockRatio", 0.5}, {"quantity", 0}});
  // Each line uses other key names: baseProductId, quantity and itemNote in the first, id, qty and
  // note in the second. Both must resolve to p2 and add up to 1 + 2 = 3, priced at 3 x 10 = SAR
  // 30, or 3000 halalas.
  const Record cart = {{"a", {{"baseProductId", "p2"}, {"quantity", 1}, {"itemNote", "hot"}}},
                       {"b", {{"id", "p2"}, {"qty", 2}, {"note", "cold"}}}};
  EXPECT_EQ(complete(paidOrder(cart, 3000)), "");
  const store::RecordList invoices = invoicesOf(kPaidId);
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_EQ(invoices[0].at("cart").size(), 1u);
  EXPECT_EQ(invoices[0].at("cart").at("p2").at("quantity"), 3.0);
  // The merged line keeps the first line's note and drops "cold".
  EXPECT_EQ(invoices[0].at("cart").at("p2").at("itemNote"), "hot");
  // 3 sold x ratio 0.5 takes 1.5 from a stock of 0.
  EXPECT_EQ(stockOf("p2"), -1.5);
}

TEST_F(PaidSettlement, PricingAndItsRefusals) {
  // Here the tax goes on top: 100 + 15 = 115, so 11500 halalas settle it.
  product({{"id", "ex"}, {"retailPrice", 100}, {"tax", 15}, {"taxType", "Exclusive"}});
  // 100 less the takeaway discount of 10 is 90, with no tax added on top because the product is
  // not marked Exclusive.
  product({{"id", "disc"}, {"retailPrice", 100}, {"tax", 15}, {"takeawayDiscount", 10}});
  // A price may be stored as text. 10.50 is rounded to a whole 11, so paying 1050 halalas is a
  // mismatch, while 1100 settles with a roundOff of 0.5.
  product({{"id", "half"}, {"retailPrice", "10.50"}, {"tax", 0}});
  product({{"id", "dine"}, {"dineInPrice", 20}, {"tax", 0}});
  // A retail price of 0 counts as set and is refused; the lookup must not move on to the 50 in
  // price.
  product({{"id", "zero"}, {"retailPrice", 0}, {"price", 50}});
  product({{"id", "badtax"}, {"retailPrice", 10}, {"tax", 101}});
  const struct {
    const char* what;
    Record cart;
    // A JSON value and not an integer, so that a case can pass the amount as digits or as a real.
    // The digits "11500" are accepted; the real 1050.0 is treated as a missing amount.
    Record verified;
    QString error;
    // Compared only for the cases that store an invoice; in the refused ones the 0 is a filler.
    double roundOff;
  } cases[] = {
      {"tax-exclusive", oneLine("ex"), 11500, "", 0},
      {"a takeaway discount", oneLine("disc"), 9000, "", 0},
      {"a half rounds up", oneLine("half"), 1050,
       "Moyasar paid SAR 10.50, but POS checkout total is SAR 11. Needs reconciliation.", 0},
      {"a half settled", oneLine("half"), 1100, "", 0.5},
      {"the dine-in price alone", oneLine("dine"), 2000, "", 0},
      {"an explicit 0 is not skipped", oneLine("zero"), 5000, "Invalid retail price: zero", 0},
      {"a tax over 100", oneLine("badtax"), 1000, "Invalid tax / discount: badtax", 0},
      {"a missing product", oneLine("p9"), 1000, "Missing product p9", 0},
      {"a zero quantity", oneLine("p1", 0), 11500, "Invalid quantity: p1", 0},
      {"the amount as digits", oneLine("p1"), "11500", "", 0},
      {"the amount as a real", oneLine("p1"), 1050.0, "Missing verified payment amount", 0},
      {"the amount 0", oneLine("p1"), 0, "Missing verified payment amount", 0},
      {"an empty cart", Record::object(), 11500, "Missing cloud cart", 0},
      {"a line that is not a map", Record{{"l", 3}}, 11500, "Invalid cloud line", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    char hex[40];
    // Each case gets its own order id, the counter padded to 32 hex digits. With a shared id, the
    // invoice of one case would be found by the next, which would then not be priced at all.
    std::snprintf(hex, sizeof hex, "%032x", ++n);
    const std::string id = std::string("cloud-pay-") + hex;
    EXPECT_EQ(complete(paidOrder(c.cart, c.verified, id)), c.error) << c.what;
    const store::RecordList invoices = invoicesOf(id);
    // A refusal has to leave no invoice behind, besides giving its message.
    EXPECT_EQ(invoices.size(), c.error.isEmpty() ? 1u : 0u) << c.what;
    if (!invoices.empty()) {
      EXPECT_EQ(store::num(invoices[0], "roundOff"), c.roundOff) << c.what;
    }
  }
  Record unverified = paidOrder(oneLine());
  // The order still carries everything else that made it settle in the earlier tests, so the
  // payment method alone causes this refusal.
  unverified["paymentMethod"] = "cash";
  EXPECT_EQ(complete(unverified), "Payment is not verified by the gateway");
}

TEST_F(PaidSettlement, NoOpenPeriodSpendsNoInvoiceNumber) {
  (void)sales::WorkPeriod::end(sales::WorkPeriod::active()->at("id").get<std::string>().c_str());
  lists(Record::array({paidOrder(oneLine())}));
  EXPECT_EQ(poll(), 1);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(),
            QString::fromStdString("Auto-paid invoice needs attention: " + kPaidId +
                                   ": Start a POS work period for automatic invoices"));
  // The refusal comes before the stock is touched.
  EXPECT_EQ(stockOf("p1"), 10);
  sales::WorkPeriod::start("Owner");
  // The order is not new to this run, hence 0, yet it is retried and gets its invoice now that a
  // period is open.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "") << "a run without a failure clears the notice";
  const store::RecordList invoices = invoicesOf(kPaidId);
  ASSERT_EQ(invoices.size(), 1u);
  // Had the refused run taken a number, this invoice would end in -002.
  EXPECT_TRUE(QString::fromStdString(invoices[0].at("id").get<std::string>()).endsWith("-001"))
      << "the refused run reserved no number";
}

TEST_F(PaidSettlement, AnOrderInvoicedBeforeIsNeitherVerifiedNorPricedAgain) {
  lists(Record::array({paidOrder(oneLine())}));
  ASSERT_EQ(poll(), 1);
  // Priced again, the cart would come to 200 against the 115 paid and be reported as a mismatch.
  // The existing invoice must be found before any pricing.
  store::Product::patch("p1", Record{{"retailPrice", 200}});
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(cloud::RetailCloudSync::lastOrderError(), "") << "no false reconciliation after a price change";
  EXPECT_EQ(invoicesOf(kPaidId).size(), 1u);
}

TEST_F(PaidSettlement, AKillInsideTheSettlementLeavesNeitherInvoiceNorStock) {
  // The killed run works on this test's own data directory, so what it leaves on disk can be read
  // here.
  const auto run = test_support::runUntilCrashPoint("settlePaidCloudOrder", data().root(),
                                                    cloud::kCrashBetweenStockAndInvoice);
  // Without this check, a run that stopped before reaching the point would also leave no invoice
  // and full stock, and the test would prove nothing.
  ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
  // Closing makes the reads below open the database afresh, as a restart after the kill would.
  store::Database::closeForTesting();
  EXPECT_TRUE(invoicesOf(kPaidId).empty());
  EXPECT_EQ(stockOf("p1"), 10) << "the stock change went with the invoice";
}

TEST_F(PaidSettlement, AnEInvoicePreparationThatFailsStillStoresTheInvoice) {
  // The injected failure is static and would reach later tests, so it is taken back right after
  // the call.
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(QStringLiteral("keyring locked"));
  test_support::LogCapture log;
  EXPECT_EQ(complete(paidOrder(oneLine())), "");
  zatca::ZatcaSubmissionQueue::setPrepareFailureForTesting(std::nullopt);
  EXPECT_EQ(invoicesOf(kPaidId).size(), 1u);
  // complete() reports no error here, so this one log line is what tells that the submission has
  // to be tried again.
  EXPECT_EQ(log.startingWith("Cloud invoice saved, but ZATCA queue needs retry: ").size(), 1);
}

}  // namespace
}  // namespace cloud_orders_test
