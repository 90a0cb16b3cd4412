// The counter's waiter-call routes from a device's side, over real sockets.

#include <app/lan_server/local_pos_server.h>
#include <tests/support/raw_http_client.h>
#include <tests/support/run_task.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using lan_server::LocalPOSServer;
using test_support::RawHttpClient;
using namespace std::chrono_literals;

// One blocking request from a plain socket, as a phone would send it; the
// whole answer, or what arrived before the server closed or 5 s passed.
std::string askFromAnotherThread(quint16 port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
    char buffer[4096];
    while (answer.find("\r\n\r\n") == std::string::npos || answer.find(']') == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, std::size_t(got));
    }
  }
  ::close(fd);
  return answer;
}

class WaiterCallRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalPOSServer::clearAllTableCalls();
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(0);
    test_support::runTask(LocalPOSServer::startServer());
  }
  void TearDown() override {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    LocalPOSServer::clearAllTableCalls();
  }

  static RawHttpClient::Answer ask(const QByteArray& method, const QByteArray& path,
                                   const QByteArray& body = {}) {
    RawHttpClient client(LocalPOSServer::port());
    QByteArray request = method + " " + path + " HTTP/1.1\r\nHost: till\r\n";
    if (!body.isNull())
      request +=
          "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    client.send(request + "\r\n" + body);
    auto answer = client.readAnswer();
    EXPECT_TRUE(answer) << path.toStdString();
    return answer.value_or(RawHttpClient::Answer{});
  }
  static QStringList tablesListed() {
    const auto answer = ask("GET", "/get_waiter_calls");
    QStringList names;
    for (const QJsonValue& v : QJsonDocument::fromJson(answer.body).array())
      names << v.toObject().value("tableName").toString();
    return names;
  }
};

TEST_F(WaiterCallRoutes, ListsTheCallsOldestFirstWithTheirTimesAndNoOpenOrigin) {
  LocalPOSServer::addTableCall("Table_1");
  LocalPOSServer::addTableCall("T2");
  LocalPOSServer::addTableCall("Table_1");  // a second call keeps the first
  ASSERT_EQ(LocalPOSServer::activeTableCalls().size(), 2u);
  const qint64 firstTime = LocalPOSServer::activeTableCalls()[0].time;

  const auto answer = ask("GET", "/get_waiter_calls");
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.head.contains("Content-Type: application/json"));
  // This computer's own list: no page of another site may read it through
  // a browser.
  EXPECT_FALSE(answer.head.contains("Access-Control-Allow-Origin"));
  EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Methods: GET, POST, PATCH, PUT, DELETE, OPTIONS"));
  EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Headers: Origin, Content-Type, Authorization"));
  const QJsonArray list = QJsonDocument::fromJson(answer.body).array();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject().value("tableName").toString(), "Table_1");
  EXPECT_EQ(qint64(list[0].toObject().value("time").toDouble()), firstTime);
  EXPECT_EQ(list[1].toObject().value("tableName").toString(), "T2");
}

TEST_F(WaiterCallRoutes, AClearRemovesExactlyThatTableName) {
  LocalPOSServer::addTableCall("Patio_A");
  LocalPOSServer::addTableCall("T2");
  struct Case {
    const char* body;
    QStringList left;
  };
  for (const Case& c :
       {Case{R"({"tableName": "Patio A"})", {"Patio_A", "T2"}}, Case{R"({"tableName": "Patio_A"})", {"T2"}},
        Case{R"({})", {"T2"}}, Case{R"({"tableName": "T2"})", {}}}) {
    const auto answer = ask("POST", "/clear_waiter_call", c.body);
    EXPECT_EQ(answer.status, 200) << c.body;
    EXPECT_EQ(QJsonDocument::fromJson(answer.body).object().value("status").toString(), "success") << c.body;
    EXPECT_EQ(tablesListed(), c.left) << c.body;
  }
}

TEST_F(WaiterCallRoutes, ABodyThatIsNoObjectIsAnInternalErrorAndChangesNothing) {
  LocalPOSServer::addTableCall("Table_1");
  for (const char* body : {"x", "[]", "\"Table_1\"", ""}) {
    const auto answer = ask("POST", "/clear_waiter_call", body);
    EXPECT_EQ(answer.status, 500) << body;
    EXPECT_EQ(answer.body, "Internal Server Error") << body;
    EXPECT_EQ(tablesListed(), QStringList{"Table_1"}) << body;
  }
}

// The server answers on a thread of its own: a till busy on its UI thread (a
// long draw, a dialog being built) still serves the phones, and the phones
// never take turns with the till's event loop.
TEST_F(WaiterCallRoutes, AnswersWhileTheUiThreadIsBusyAndNeverRunsItsEventLoop) {
  ASSERT_TRUE(LocalPOSServer::isRunning());
  LocalPOSServer::addTableCall("Table_7");
  std::atomic<bool> answered = false;
  std::string answer;
  std::thread phone([&] {
    answer = askFromAnotherThread(
        LocalPOSServer::port(), "GET /get_waiter_calls HTTP/1.1\r\nHost: till\r\nConnection: close\r\n\r\n");
    answered = true;
  });
  // The UI thread stays busy and runs no event loop until the phone has its
  // answer (or the phone gives up after 5 s).
  while (!answered) std::this_thread::sleep_for(5ms);
  phone.join();
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"tableName\":\"Table_7\""), std::string::npos) << answer;
}

TEST_F(WaiterCallRoutes, StopsCleanlyAndStartsAgainOnAnotherPort) {
  const quint16 first = LocalPOSServer::port();
  LocalPOSServer::stopServer();
  EXPECT_FALSE(LocalPOSServer::isRunning());
  // The port is free again once stop returns: the listener closed on its thread.
  LocalPOSServer::setPort(first);
  test_support::runTask(LocalPOSServer::startServer());
  EXPECT_TRUE(LocalPOSServer::isRunning());
  EXPECT_EQ(LocalPOSServer::port(), first);
  const std::string answer =
      askFromAnotherThread(first, "GET /nowhere HTTP/1.1\r\nHost: till\r\nConnection: close\r\n\r\n");
  EXPECT_NE(answer.find("HTTP/1.1 404"), std::string::npos) << answer;
}

TEST_F(WaiterCallRoutes, AStopWhileTheServerStartsLeavesItStopped) {
  const quint16 first = LocalPOSServer::port();
  LocalPOSServer::stopServer();
  LocalPOSServer::setPort(0);  // any free port: one the system picks
  QCoro::Task<> starting = LocalPOSServer::startServer();
  LocalPOSServer::stopServer();  // before the start has seen its listener
  test_support::runTask(std::move(starting));
  EXPECT_FALSE(LocalPOSServer::isRunning());
  EXPECT_EQ(LocalPOSServer::port(), 0) << "the configured port, not a closed listener's";

  // And the next start is a whole one.
  LocalPOSServer::setPort(first);
  test_support::runTask(LocalPOSServer::startServer());
  EXPECT_TRUE(LocalPOSServer::isRunning());
  const std::string answer =
      askFromAnotherThread(first, "GET /nowhere HTTP/1.1\r\nHost: till\r\nConnection: close\r\n\r\n");
  EXPECT_NE(answer.find("HTTP/1.1 404"), std::string::npos) << answer;
}

TEST_F(WaiterCallRoutes, WaiterCallsFromTheServerAndTheTillDoNotRace) {
  // The server thread clears calls while the till adds them; the list stays
  // whole (run under the sanitizers this is a data-race check as well).
  std::atomic<bool> stop = false;
  std::thread server([&] {
    while (!stop) {
      askFromAnotherThread(
          LocalPOSServer::port(),
          "POST /clear_waiter_call HTTP/1.1\r\nHost: till\r\nConnection: close\r\n"
          "Content-Type: application/json\r\nContent-Length: 19\r\n\r\n{\"tableName\":\"T_1\"}");
    }
  });
  for (int i = 0; i < 2000; ++i) {
    LocalPOSServer::addTableCall(i % 2 ? "T_1" : "T_2");
    EXPECT_LE(LocalPOSServer::activeTableCalls().size(), 2u);
  }
  stop = true;
  server.join();
  const auto calls = LocalPOSServer::activeTableCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().tableName, "T_2");
}

}  // namespace
