/*
 * SetUp builds the whole scene in order: data root, secret store, fake gateway, preferences that
 * point the app at that gateway, then a work period and one product. A test sets what the gateway
 * lists with lists(), runs the receiver to its end with poll(), and reads the outcome back through
 * invoicesOf(), stockOf() and inboxRows(), or from the requests the gateway recorded. The record
 * builders give valid orders that a test then spoils in one respect. Where no secret service is
 * reachable the tests are skipped, and the gateway and the secret store are never made.
 */
#pragma once
// What the online-order tests share: a data root with an open work period
// and products, the real secure store under a name of its own holding the
// store token, and a fake gateway on 127.0.0.1 that the store link points
// at, with builders of the orders it lists.

#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/paid_order_settlement.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace cloud_orders_test {

using store::Record;
using test_support::GatewayReply;

// 12 characters and 40 more make 52, well over the 32 that publishing an invoice asks for.
inline const QString kToken = QStringLiteral("store-token-") + QString(40, QLatin1Char('q'));
inline const std::string kHex = "0123456789abcdef0123456789abcdef";
inline const std::string kCashId = "cloud-cash-" + kHex;
inline const std::string kPaidId = "cloud-pay-" + kHex;

inline Record cashOrder(const std::string& id = kCashId) {
  return {{"id", id},
          {"retailOnlineOrder", true},
          {"paymentMethod", "Cash"},
          {"customerName", "Huda"},
          {"cart", {{"l1", {{"baseProductId", "p1"}, {"quantity", 1}, {"name", "Tea"}}}}}};
}

// `verified` is a Record and not a number so that a test can pass any JSON type. The default of
// 11500 halalas is 115.00, the price of one p1 in SetUp, so it agrees with oneLine().
inline Record paidOrder(Record cart, Record verified = 11500, const std::string& id = kPaidId) {
  return {{"id", id},
          {"cloudMoyasarVerified", true},
          {"paymentStatus", "Paid"},
          {"paymentMethod", "online"},
          {"moyasarInvoiceId", "moy-77"},
          {"verifiedAmountHalalas", verified},
          {"customerName", "Sara"},
          {"customerPhone", "0501234567"},
          {"cart", std::move(cart)}};
}

inline Record oneLine(const char* product = "p1", double quantity = 1) {
  return {{"l1", {{"baseProductId", product}, {"quantity", quantity}}}};
}

class CloudOrdersTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // GTEST_SKIP returns from this function only. A derived SetUp goes on after it, so it must
    // check IsSkipped() before it touches gateway().
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    namespace keys = sales::numbering;
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(
        QStringList{QString::fromLatin1(cloud::kCloudTokenKey), keys::kRegisteredStateKey,
                    keys::kInstallationKey, keys::kLocalStateKey, keys::kDeviceTokenKey});
    secrets_->put(QString::fromLatin1(cloud::kCloudTokenKey), kToken);
    gateway_ = std::make_unique<test_support::FakeGateway>();
    // The gateway must already exist here, since its base address is known only once it has been
    // made.
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                     gateway_->baseUrl().toString());
    // Inbox reads are limited to the rows of this slug, so a test that changes it no longer sees
    // what it stored before.
    platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-shop1");
    // A default answer, so that a poll can finish without an error. A test replaces it by calling
    // on() again for the same path.
    gateway_->on("POST", "/internal/v1/orders/ack", GatewayReply::json({{"ok", true}}));
    sales::WorkPeriod::start("Owner");
    store::Product::add(
        Record{{"id", "p1"}, {"name", "Tea"}, {"retailPrice", 115}, {"tax", 15}, {"quantity", 10}});
    // Both calls are static: what they reset belongs to the process and would otherwise pass from
    // one test to the next.
    cloud::RetailCloudPaidProcessor::resetForTesting();
    cloud::RetailCloudSync::resetForTesting();
  }
  // This runs after a skipped SetUp too, when both pointers are null and reset() does nothing. The
  // gateway and the secrets go before the data root does.
  void TearDown() override {
    gateway_.reset();
    secrets_.reset();
    DataTest::TearDown();
  }

  test_support::FakeGateway& gateway() { return *gateway_; }
  // The value goes into the reply as it is, so a test may list entries that are no orders at all.
  void lists(const Record& orders) {
    gateway_->on("GET", "/internal/v1/orders", GatewayReply::json({{"orders", orders}}));
  }
  // Gives the number of orders newly stored by this run; one that is already in the inbox counts
  // as 0.
  static int poll() { return test_support::runTask(cloud::RetailCloudSync::pollCloudOrders()); }

  // The stored orders of a cloud order.
  static store::RecordList invoicesOf(const std::string& cloudOrderId) {
    return store::Order::findBy("cloudOrderId", cloudOrderId);
  }
  // The product must exist, because the result of the lookup is dereferenced at once.
  static double stockOf(const char* product) { return store::num(*store::Product::get(product), "quantity"); }

  struct InboxRow {
    std::string id, status;
    long long receivedAt;
  };
  // Reads the table itself, whatever the slug. Sorting by id makes the positions predictable:
  // "cloud-cash-" comes before "cloud-pay-".
  static std::vector<InboxRow> inboxRows() {
    return store::Database::read([](SQLite::Database& db) {
      std::vector<InboxRow> out;
      SQLite::Statement q(
          db, "SELECT order_id, review_status, received_at FROM retail_cloud_inbox ORDER BY order_id");
      while (q.executeStep())
        out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt64()});
      return out;
    });
  }

 private:
  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<test_support::FakeGateway> gateway_;
};

}  // namespace cloud_orders_test
