// The background services as far as they exist: the LAN server answers
// every route with 404, the e-invoice queue runs once at start and on call,
// the cloud order receiver keeps one timer.

#include <tests/support/temp_data_root.h>

#include <app/cloud/retail_cloud_sync.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/tasks.h>
#include <app/startup/background_services.h>
#include <app/store/order.h>
#include <app/zatca/zatca_submission_queue.h>
#include <tests/support/run_task.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both arguments are taken by value, so the coroutine's frame holds its own copies while it is
// suspended on the network.
QCoro::Task<std::pair<int, QByteArray>> fetch(QString url, QByteArray verb) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(url)};
  // The reply is a child of the manager, so the pointer declared after it must delete the reply
  // first; the other way round it would be deleted twice. A 404 still yields a finished reply with
  // a status and a body, whereas a request that got no HTTP answer gives status 0.
  std::unique_ptr<QNetworkReply> reply(co_await nam.sendCustomRequest(request, verb));
  co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_server::LocalPOSServer::stopServer();
    // Port 0 lets the system pick a free port, so a test must read the real one back through
    // port() after starting.
    lan_server::LocalPOSServer::setPort(0);
  }
  void TearDown() override {
    lan_server::LocalPOSServer::stopServer();
    // The port is static state shared by the whole process, so the default is put back for
    // whatever runs next.
    lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
  }
};

TEST_F(Services, LanServerAnswersEveryRouteWithRouteNotFound) {
  test_support::LogCapture log;
  test_support::runTask(lan_server::LocalPOSServer::startServer());
  ASSERT_TRUE(lan_server::LocalPOSServer::isRunning());
  const quint16 port = lan_server::LocalPOSServer::port();
  EXPECT_EQ(log.startingWith("LAN server running at http://").size(), 1);
  // The first element fixes the list's type as a pair of C strings, which the bare braces after it
  // then take on.
  for (auto [path, verb] : {std::pair{"/", "GET"}, {"/tables", "GET"}, {"/orders/7", "POST"}}) {
    auto [status, body] =
        test_support::runTask(fetch(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path), verb));
    EXPECT_EQ(status, 404) << path;
    EXPECT_EQ(body, "Route not found") << path;
  }
  // Starting a running server neither throws nor moves it: the log line must name the port
  // captured above.
  test_support::runTask(lan_server::LocalPOSServer::startServer());
  EXPECT_EQ(log.startingWith(QStringLiteral("Server is already running on port %1").arg(port)).size(), 1);
}

TEST_F(Services, LanServerFailsLoudlyOnATakenPort) {
  QTcpServer squatter;
  // The port stays taken for as long as this local lives, which covers the start below.
  ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 0));
  lan_server::LocalPOSServer::setPort(squatter.serverPort());
  EXPECT_THROW(test_support::runTask(lan_server::LocalPOSServer::startServer()), std::runtime_error);
  EXPECT_FALSE(lan_server::LocalPOSServer::isRunning());
}

class QueueService : public test_support::DataTest {};

TEST_F(QueueService, EInvoiceQueueStartsOnceAndARunWithNothingQueuedTouchesNoOrder) {
  using queue = zatca::ZatcaSubmissionQueue;
  // The whole record is compared at the end, so a run that changed even one field of this order
  // would fail the test.
  store::Record order = {{"id", "INV-1"},
                         {"finalTotal", 11.5},
                         {"zatcaStatus", "sandbox_failed"},
                         {"zatcaError", "ZATCA rejected the invoice: x"}};
  ASSERT_TRUE(store::Order::add(order));
  // A queue an earlier test's root screen started is stopped first.
  queue::stop();
  // A run already under way can outlast stop(); waiting for it keeps it from disturbing the count
  // taken next.
  ASSERT_TRUE(QTest::qWaitFor([] { return !queue::running(); }, 5000));
  const int runs = queue::runCount();
  test_support::runTask(queue::initialize());
  test_support::runTask(queue::initialize());  // once per queue
  EXPECT_TRUE(queue::initialized());
  // Waiting for the count alone is not enough: a processPending() called during a run joins that
  // run and would not add one of its own.
  ASSERT_TRUE(QTest::qWaitFor([&] { return queue::runCount() == runs + 1 && !queue::running(); }, 5000))
      << "initialize runs the queue once";
  test_support::runTask(queue::processPending(true));
  EXPECT_EQ(queue::runCount(), runs + 2);
  EXPECT_EQ(store::Order::get("INV-1"), order) << "a permanent failure is not retried";
  queue::stop();
}

TEST(CloudOrderReceiver, OneTimerAndAPollOnEveryStart) {
  const int polls = cloud::RetailCloudSync::pollCount();
  cloud::RetailCloudSync::startOrderReceiver();
  cloud::RetailCloudSync::startOrderReceiver();
  EXPECT_TRUE(cloud::RetailCloudSync::receiverRunning());
  // The count runs on across tests, hence the difference: two starts, two polls, even though the
  // receiver was already running at the second.
  EXPECT_EQ(cloud::RetailCloudSync::pollCount(), polls + 2);
}

// Every service of the program's table stops when asked and starts again,
// without the application around it.
TEST_F(Services, EachProgramServiceStopsAndStartsAgain) {
  // The keys must match the service names in the program's table exactly. A service added there
  // fails this test until it gets a check here.
  const std::map<QString, std::function<bool()>> running = {
      {"LAN order server", [] { return lan_server::LocalPOSServer::isRunning(); }},
      {"E-invoice submission queue", [] { return zatca::ZatcaSubmissionQueue::initialized(); }},
      {"Cloud order receiver", [] { return cloud::RetailCloudSync::receiverRunning(); }},
  };
  const auto table = startup::BackgroundServices::programServices();
  ASSERT_EQ(table.size(), running.size());
  for (const auto& service : table) {
    SCOPED_TRACE(service.name.toStdString());
    // Checked before at(), which would throw on an unknown name.
    ASSERT_TRUE(running.count(service.name)) << "a service without a running check";
    const auto& isRunning = running.at(service.name);
    ASSERT_TRUE(service.start && service.stop);
    test_support::runTask(service.start());
    EXPECT_TRUE(isRunning());
    service.stop();
    service.stop();  // twice is harmless
    EXPECT_FALSE(isRunning());
    // A second start shows that stopping left nothing behind that blocks a restart.
    test_support::runTask(service.start());
    EXPECT_TRUE(isRunning());
    service.stop();
  }
}

TEST(EInvoiceQueue, NoTimedRunAfterStop) {
  using queue = zatca::ZatcaSubmissionQueue;
  test_support::runTask(queue::initialize());
  queue::stop();
  EXPECT_FALSE(queue::initialized());
  // The search goes through the application's whole object tree, and the queue's timer is
  // recognised only by its interval of 120,000 ms. If that interval changes, this check must
  // change with it, or it passes without testing anything.
  const QList<QTimer*> timers = qApp->findChildren<QTimer*>();
  for (QTimer* t : timers) EXPECT_NE(t->interval(), 120 * 1000) << "the queue's timer outlived stop()";
}

// The start-up's table, with services that record what happens to them.
class ServiceTable : public ::testing::Test {
 protected:
  using When = platform::ServiceLife::When;
  std::vector<std::string> events;
  // The callbacks hold a pointer to the fixture and write to its events, so the services built
  // from them must be gone before the fixture is.
  platform::ServiceLife fake(const std::string& name, When when, bool fails = false) {
    platform::ServiceLife life;
    life.name = QString::fromStdString(name);
    life.when = when;
    life.failurePrefix = QString::fromStdString(name + " could not start: ");
    // The lambda only forwards to a member coroutine, which gets its own copy of the name. Were
    // the lambda itself a coroutine, it would read its captures through the closure, which may be
    // gone by the time it resumes.
    life.start = [this, name, fails]() -> QCoro::Task<> { return starting(name, fails); };
    life.stop = [this, name] { events.push_back("stop " + name); };
    life.resume = [this, name] { events.push_back("resume " + name); };
    return life;
  }

 private:
  QCoro::Task<> starting(std::string name, bool fails) {
    // Recorded before the throw, so a failed attempt shows up in the events too.
    events.push_back("start " + name);
    if (fails) throw std::runtime_error("port taken");
    // This makes the function a coroutine even though it awaits nothing, so the exception travels
    // in the task and not out of the call.
    co_return;
  }
};

TEST_F(ServiceTable, StartsInOrderByPhaseAndStopsInReverse) {
  test_support::LogCapture log;
  {
    // The failing service sits between two good ones of the same phase, so "start d" proves that a
    // failure does not end the phase.
    startup::BackgroundServices services({fake("a", When::AtLaunch), fake("b", When::WithAccounts),
                                          fake("c", When::AtLaunch, /*fails=*/true),
                                          fake("d", When::AtLaunch)});
    test_support::runTask(services.start(When::AtLaunch));
    EXPECT_EQ(events, (std::vector<std::string>{"start a", "start c", "start d"}));
    events.clear();
    test_support::runTask(services.start(When::AtLaunch));
    EXPECT_EQ(events, (std::vector<std::string>{"start c"}))
        << "a started service does not start twice; a failed one is tried again";
    // The line is the service's failure prefix followed by the exception's text.
    EXPECT_TRUE(log.contains("c could not start: port taken"));
    EXPECT_FALSE(services.started("c"));
    EXPECT_FALSE(services.started("b"));

    events.clear();
    services.resume();
    EXPECT_EQ(events, (std::vector<std::string>{"resume a", "resume d"})) << "only started services resume";

    events.clear();
    test_support::runTask(services.start(When::WithAccounts));
    EXPECT_EQ(events, (std::vector<std::string>{"start b"}));
    // Cleared last, so that only the stops made by the destructor remain.
    events.clear();
  }  // the owner going away stops what it started
  // The reverse is that of the table, not of the starts: b started after d, yet d stops first. The
  // service c never started, so it is not stopped.
  EXPECT_EQ(events, (std::vector<std::string>{"stop d", "stop b", "stop a"}));
}

TEST(FireAndForget, LogsTheFailureOfATaskNobodyAwaits) {
  test_support::LogCapture log;
  // The unreachable co_return is what makes this lambda a coroutine; without it the exception
  // would leave the call before fireAndForget() got a task.
  auto failing = []() -> QCoro::Task<> {
    throw std::runtime_error("gateway down");
    co_return;
  };
  platform::fireAndForget(failing(), QStringLiteral("Nightly upload"));
  // The task throws before it ever suspends, so the failure is logged by now without running the
  // event loop.
  EXPECT_TRUE(log.contains("Nightly upload failed: gateway down"));
}

}  // namespace
