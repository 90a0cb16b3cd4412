// The counter's waiter-call routes from a device's side, over real sockets.

#include <app/lan_server/local_pos_server.h>
#include <tests/support/raw_http_client.h>
#include <tests/support/run_task.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using lan_server::LocalPOSServer;
using test_support::RawHttpClient;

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

TEST_F(WaiterCallRoutes, ListsTheCallsOldestFirstWithTheirTimesAndOpenHeaders) {
  LocalPOSServer::addTableCall("Table_1");
  LocalPOSServer::addTableCall("T2");
  LocalPOSServer::addTableCall("Table_1");  // a second call keeps the first
  ASSERT_EQ(LocalPOSServer::activeTableCalls().size(), 2u);
  const qint64 firstTime = LocalPOSServer::activeTableCalls()[0].time;

  const auto answer = ask("GET", "/get_waiter_calls");
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.head.contains("Content-Type: application/json"));
  EXPECT_TRUE(answer.head.contains("Access-Control-Allow-Origin: *"));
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

}  // namespace
