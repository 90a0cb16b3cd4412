// The background services as far as they exist: the LAN server answers
// every route with 404, the e-invoice queue prepares and reports nothing,
// the cloud order receiver keeps one timer.

#include <tests/support/temp_data_root.h>

#include <app/cloud/retail_cloud_sync.h>
#include <app/lan_server/local_pos_server.h>
#include <app/zatca/zatca_submission_queue.h>
#include <tests/support/run_task.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

QCoro::Task<std::pair<int, QByteArray>> fetch(QString url, QByteArray verb) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(url)};
  std::unique_ptr<QNetworkReply> reply(co_await nam.sendCustomRequest(request, verb));
  co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_server::LocalPOSServer::stopServer();
    lan_server::LocalPOSServer::setPort(0);
  }
  void TearDown() override {
    lan_server::LocalPOSServer::stopServer();
    lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
  }
};

TEST_F(Services, LanServerAnswersEveryRouteWithRouteNotFound) {
  test_support::LogCapture log;
  test_support::runTask(lan_server::LocalPOSServer::startServer());
  ASSERT_TRUE(lan_server::LocalPOSServer::isRunning());
  const quint16 port = lan_server::LocalPOSServer::port();
  EXPECT_EQ(log.startingWith("LAN server running at http://").size(), 1);
  for (auto [path, verb] : {std::pair{"/", "GET"}, {"/tables", "GET"}, {"/orders/7", "POST"}}) {
    auto [status, body] = test_support::runTask(fetch(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path), verb));
    EXPECT_EQ(status, 404) << path;
    EXPECT_EQ(body, "Route not found") << path;
  }
  test_support::runTask(lan_server::LocalPOSServer::startServer());
  EXPECT_EQ(log.startingWith(QStringLiteral("Server is already running on port %1").arg(port)).size(), 1);
}

TEST_F(Services, LanServerFailsLoudlyOnATakenPort) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 0));
  lan_server::LocalPOSServer::setPort(squatter.serverPort());
  EXPECT_THROW(test_support::runTask(lan_server::LocalPOSServer::startServer()), std::runtime_error);
  EXPECT_FALSE(lan_server::LocalPOSServer::isRunning());
}

TEST(EInvoiceQueue, PreparesNothingAndSaysThatNothingWasReported) {
  auto& queue = zatca::ZatcaSubmissionQueue::instance();
  test_support::runTask(queue.initialize());
  test_support::runTask(queue.initialize());  // once per queue
  EXPECT_TRUE(queue.initialized());

  store::Record order = {{"id", "INV-1"}, {"finalTotal", 11.5}};
  const store::Record before = order;
  EXPECT_FALSE(test_support::runTask(queue.prepareInvoice(order)));
  EXPECT_EQ(order, before) << "no zatca keys are added";

  test_support::LogCapture log;
  const int runs = queue.runCount();
  test_support::runTask(queue.processPending(true));
  EXPECT_EQ(queue.runCount(), runs + 1);
  EXPECT_EQ(log.startingWith("ZATCA queue: e-invoicing is not available").size(), 1);
}

TEST(CloudOrderReceiver, OneTimerAndAPollOnEveryStart) {
  test_support::LogCapture log;
  const int polls = cloud::RetailCloudSync::pollCount();
  cloud::RetailCloudSync::startOrderReceiver();
  cloud::RetailCloudSync::startOrderReceiver();
  EXPECT_TRUE(cloud::RetailCloudSync::receiverRunning());
  EXPECT_EQ(cloud::RetailCloudSync::pollCount(), polls + 2);
  EXPECT_EQ(log.startingWith("Cloud order receiver: no cloud link is configured").size(), 2);
}

}  // namespace
