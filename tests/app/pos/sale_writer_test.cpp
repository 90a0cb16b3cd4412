// The write of one sale is one transaction: the order, its stock and journal
// rows and the customer's ledger are kept together or not at all, whether
// the process dies inside it or the database refuses a row; a product gone
// since the checkout read it is reported and the sale kept.

#include <tests/support/crash_point.h>
#include <tests/support/temp_data_root.h>

#include <app/core/time_util.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/sales/order_rules.h>
#include <app/sales/work_periods.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/party_models.h>

#include <gtest/gtest.h>

namespace {

using store::Record;

constexpr std::int64_t kSaleTime = 1735732800000000;

// A credit sale of two units of Tea (P1) and one box of 12 Rice (P2) for
// Omar, 0502.
pos::SalePlan creditPlan(const QString& id = QStringLiteral("INV-W10-001")) {
  pos::SalePlan plan;
  plan.document = {{"id", id.toStdString()},
                   {"customerName", "Omar"},
                   {"customerPhone", "0502"},
                   {"timestamp", kSaleTime},
                   {"cart",
                    {{"P1", {{"name", "Tea"}, {"quantity", 2}, {"stockRatio", 1}, {"baseProductId", "P1"}}},
                     {"P2_retail_box",
                      {{"name", "Rice (Box)"},
                       {"quantity", 1},
                       {"stockRatio", 12},
                       {"sellingUnit", "Box"},
                       {"baseProductId", "P2"}}}}},
                   {"finalTotal", 80},
                   {"paymentStatus", "Credit"},
                   {"paymentMethod", "Credit"},
                   {"creditAmount", 80}};
  plan.customerName = "Omar";
  plan.customerPhone = "0502";
  plan.timestampMicros = kSaleTime;
  return plan;
}

void storeShop() {
  sales::WorkPeriod::start(QStringLiteral("Owner"));
  ASSERT_TRUE(store::Product::add(Record{{"id", "P1"}, {"name", "Tea"}, {"quantity", 10}}));
  ASSERT_TRUE(
      store::Product::add(Record{{"id", "P2"}, {"name", "Rice"}, {"quantity", 100}, {"boxUnits", 12}}));
}

ORBAY_CRASH_SCENARIO(writeCreditSale) { (void)pos::writeSale(creditPlan()); }

class SaleWrite : public test_support::DataTest {
 protected:
  static std::optional<Record> customer() {
    const auto all = store::Customer::getAll();
    return all.empty() ? std::nullopt : std::optional<Record>(all.front());
  }
  static void expectNothingOfTheSale() {
    EXPECT_EQ(store::Order::count(), 0);
    EXPECT_EQ(store::num(*store::Product::get("P1"), "quantity"), 10);
    EXPECT_EQ(store::num(*store::Product::get("P2"), "quantity"), 100);
    EXPECT_EQ(store::Invstock::count(), 0);
    EXPECT_EQ(store::Customer::count(), 0);
  }
  static void expectTheWholeSale() {
    const auto order = store::Order::get("INV-W10-001");
    ASSERT_TRUE(order);
    EXPECT_FALSE(store::text(*order, "workPeriodId").isEmpty());
    EXPECT_EQ(store::num(*store::Product::get("P1"), "quantity"), 8);
    EXPECT_EQ(store::num(*store::Product::get("P2"), "quantity"), 88);
    const auto rows = store::Invstock::getAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["itemName"], "Tea");
    EXPECT_EQ(rows[0]["minusQty"], 2.0);
    EXPECT_EQ(rows[0]["narration"], "Sale / Order Placed (Bill No: INV-W10-001)");
    EXPECT_EQ(rows[0]["date"], core::isoLocalFromMicros(kSaleTime).toStdString());
    EXPECT_EQ(rows[1]["minusQty"], 12.0);
    const auto c = customer();
    ASSERT_TRUE(c);
    EXPECT_EQ(store::num(*c, "debit"), 80);
    ASSERT_EQ((*c)["transactions"].size(), 1u);
    EXPECT_EQ((*c)["transactions"][0]["ref"], "INV-W10-001");
    EXPECT_EQ((*c)["transactions"][0]["voucher"], "Bill");
    EXPECT_EQ((*c)["transactions"][0]["date"], kSaleTime / 1000);
  }
};

TEST_F(SaleWrite, ACreditSaleStoresTheOrderMovesStockAndOpensTheCustomersLedger) {
  storeShop();
  const auto out = pos::writeSale(creditPlan());
  EXPECT_TRUE(out.stockFailures.isEmpty());
  EXPECT_FALSE(store::text(out.document, "workPeriodId").isEmpty()) << "the saved document comes back";
  expectTheWholeSale();
}

TEST_F(SaleWrite, AChildKilledInsideTheSaleLeavesNoneOfItAndOneThatRunsOnLeavesAll) {
  storeShop();
  // A killed child leaves the file as it was, so each point starts alike.
  for (const char* point : {pos::kCrashAfterOrderWritten, pos::kCrashBeforeLedger}) {
    store::Database::closeForTesting();
    const auto run = test_support::runUntilCrashPoint("writeCreditSale", data().root(), point);
    ASSERT_TRUE(run.killedAtPoint) << point << run.output.toStdString();
    store::Database::closeForTesting();
    expectNothingOfTheSale();
  }
  store::Database::closeForTesting();
  const auto run = test_support::runUntilCrashPoint("writeCreditSale", data().root(), "no such point");
  ASSERT_FALSE(run.killedAtPoint);
  ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
  store::Database::closeForTesting();
  expectTheWholeSale();
}

TEST_F(SaleWrite, ARowTheDatabaseRefusesRollsTheWholeSaleBack) {
  storeShop();
  store::Invstock::ensureTable();
  store::Database::write([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse_rows BEFORE INSERT ON invstocks BEGIN SELECT RAISE(ABORT, 'disk says no'); "
        "END");
  });
  try {
    (void)pos::writeSale(creditPlan());
    FAIL() << "the refused row fails the sale";
  } catch (const pos::SaleStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("disk says no"), std::string::npos) << e.what();
  }
  expectNothingOfTheSale();
}

TEST_F(SaleWrite, WithoutAnOpenPeriodNothingIsSaved) {
  storeShop();
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE work_periods SET ended_at = started_at + 1"); });
  try {
    (void)pos::writeSale(creditPlan());
    FAIL() << "no period, no sale";
  } catch (const pos::SaleError& e) {
    EXPECT_EQ(e.key(), pos::kInvoiceNotSaved);
  }
  expectNothingOfTheSale();
}

TEST_F(SaleWrite, AProductGoneSinceTheCheckoutReadItIsReportedAndTheSaleKept) {
  storeShop();
  ASSERT_TRUE(store::Product::remove("P2"));
  const auto out = pos::writeSale(creditPlan());
  EXPECT_EQ(out.stockFailures, QStringList{"Rice (Box)"});
  EXPECT_TRUE(store::Order::get("INV-W10-001"));
  EXPECT_EQ(store::num(*store::Product::get("P1"), "quantity"), 8);
  EXPECT_EQ(store::Invstock::count(), 1);
}

TEST_F(SaleWrite, AProductRowWrittenByHandMovesItsStockUnderItsRowId) {
  // Rows an import or an older program wrote, whose document does not carry
  // the row's id (none, or another one): the stock still moves on that row.
  storeShop();
  store::Database::write([](SQLite::Database& db) {
    db.exec(R"(UPDATE products SET data = '{"name":"Tea","quantity":10}' WHERE id = 'P1')");
    db.exec(R"(UPDATE products SET data = '{"id":"OTHER","name":"Rice","quantity":100,"boxUnits":12}')"
            " WHERE id = 'P2'");
  });
  const auto out = pos::writeSale(creditPlan());
  EXPECT_TRUE(out.stockFailures.isEmpty());
  EXPECT_EQ(store::num(*store::Product::get("P1"), "quantity"), 8);
  EXPECT_EQ(store::num(*store::Product::get("P2"), "quantity"), 88);
  EXPECT_EQ(store::Product::count(), 2) << "no row made under a document's own id";
  EXPECT_EQ(store::Invstock::count(), 2);
}

TEST_F(SaleWrite, AnItemOutsideTheCatalogueMovesNoStock) {
  storeShop();
  pos::SalePlan plan = creditPlan();
  plan.document["cart"] = {{"SERVICE", {{"name", "Delivery"}, {"quantity", 1}, {"stockRatio", 1}}}};
  const auto out = pos::writeSale(plan);
  EXPECT_TRUE(out.stockFailures.isEmpty());
  EXPECT_EQ(store::Invstock::count(), 0);
}

TEST_F(SaleWrite, TheLedgerFollowsTheBillsLatestStatus) {
  storeShop();
  (void)pos::writeSale(creditPlan());
  // Saved again as a running bill (update): its entry leaves the ledger.
  pos::SalePlan unpaid = creditPlan();
  unpaid.update = true;
  unpaid.document["paymentStatus"] = "Unpaid";
  unpaid.document["creditAmount"] = 0.0;
  (void)pos::writeSale(unpaid);
  auto c = customer();
  ASSERT_TRUE(c);
  EXPECT_EQ(store::num(*c, "debit"), 0);
  EXPECT_TRUE((*c)["transactions"].empty());
  EXPECT_EQ(store::Invstock::count(), 2) << "the same lines move no more stock";

  // A walk-in sale touches no customer.
  pos::SalePlan walkIn = creditPlan("INV-W10-002");
  walkIn.customerName = " Walk In Customer ";
  (void)pos::writeSale(walkIn);
  EXPECT_EQ(store::Customer::count(), 1);
}

TEST_F(SaleWrite, TheCloudOrderCheckFindsItsOrderByIndex) {
  const std::string plan = store::Order::queryPlan(store::Order::queryText("cloudOrderId").findBy);
  EXPECT_NE(plan.find("idx_orders_cloudOrderId"), std::string::npos) << plan;
}

}  // namespace
