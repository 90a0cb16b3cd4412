// The LAN server from a device's side, over real sockets: what it refuses,
// when it closes a connection, how many it keeps, and that an ordinary
// request still gets its answer.

#include <app/lan_server/local_pos_server.h>
#include <tests/support/raw_http_client.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using lan_server::ConnectionLimits;
using lan_server::LocalPOSServer;
using test_support::RawHttpClient;
using namespace std::chrono_literals;

// A complete request without a body. The tests expect 404 for it, so it serves as a probe: if its
// answer comes back whole, the connection is still usable and both sides agree on where the
// previous message ended.
const QByteArray kGet = "GET /tables HTTP/1.1\r\nHost: till\r\n\r\n";

// The port, the limits and the running server are static state of LocalPOSServer, shared by every
// test in the process. Each test therefore begins with start(), and TearDown puts the defaults
// back.
class LanServerLimits : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that ends early leaves no server running and no
  // tight limits for the next one.
  void TearDown() override {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    LocalPOSServer::setLimits({});
  }

  // Returns the port to connect to. Port 0 lets the system pick a free one, so tests don't collide
  // with a till on the usual port; the real number can only be asked for after the server has
  // started.
  quint16 start(const ConnectionLimits& limits = {}) {
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(0);
    LocalPOSServer::setLimits(limits);
    test_support::runTask(LocalPOSServer::startServer());
    return LocalPOSServer::port();
  }

  // Short timeouts, so that a closed connection shows within the waits.
  static ConnectionLimits quick() {
    ConnectionLimits limits;
    // 65536 bytes, which is exactly four of the 0x4000-byte chunks used in the chunked test below.
    limits.maxBodyBytes = 64 * 1024;
    limits.idleTimeout = 300ms;
    return limits;
  }

  // The ASSERT in here leaves only this helper, not the calling test, so a missing answer is
  // reported and the caller's loop goes on. It also keeps the lines after it from reading an empty
  // optional.
  static void expectRouteNotFound(const std::optional<RawHttpClient::Answer>& answer, const std::string& what,
                                  bool toHead = false) {
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->status, 404) << what;
    EXPECT_EQ(answer->body, toHead ? QByteArray() : QByteArray("Route not found")) << what;
    EXPECT_TRUE(answer->head.contains("Access-Control-Allow-Origin: *")) << what;
  }
};

// Requests within the limits, each followed on the same connection by a GET:
// the second answer shows that the guard found where the first request and
// its answer ended.
struct Ordinary {
  std::string name;
  QByteArray request;
  // Must be passed on to readAnswer: the answer to a HEAD may announce a body length although no
  // body follows.
  bool isHead = false;
};

TEST_F(LanServerLimits, RequestsWithinTheLimitsGetRouteNotFoundAndKeepTheConnection) {
  const quint16 port = start();
  // 1048576 bytes, the same number as the Content-Length of the case that uses it. The cap is
  // inclusive: this size passes, while 1048577 is refused in the test of refusals.
  const QByteArray fullBody(1024 * 1024, 'x');
  const std::vector<Ordinary> cases = {
      {"GET", kGet},
      {"POST with a body", "POST /nowhere HTTP/1.1\r\nContent-Length: 13\r\n\r\n{\"total\": 12}"},
      {"POST with a body at the cap", "POST /nowhere HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + fullBody},
      {"POST in chunks",
       "POST /nowhere HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\n{\"a\":\r\n3;note=x\r\n 1}\r\n0\r\n\r\n"},
      {"HEAD", "HEAD /nowhere HTTP/1.1\r\nHost: till\r\n\r\n", true},
      {"empty lines before the request", "\r\n\r\nGET / HTTP/1.1\r\n\r\n"},
      {"HTTP/1.0 asking to keep the connection", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"},
  };
  for (const Ordinary& c : cases) {
    RawHttpClient client(port);
    client.send(c.request);
    expectRouteNotFound(client.readAnswer(c.isHead), c.name, c.isHead);
    client.send(kGet);
    expectRouteNotFound(client.readAnswer(), c.name + ", then GET");
    EXPECT_FALSE(client.closed()) << c.name;
    // Bytes left over here would mean that the server sent more than its two answers, such as a
    // body after the HEAD.
    EXPECT_TRUE(client.unread().isEmpty()) << c.name << ": " << client.unread().toStdString();
  }
}

TEST_F(LanServerLimits, PipelinedRequestsAreAnsweredInOrder) {
  const quint16 port = start();
  RawHttpClient client(port);
  // Four requests in one send, so the server has to split them itself. The two body bytes of the
  // POST sit directly before the last GET; counting them wrongly would spoil that request.
  client.send("HEAD / HTTP/1.1\r\n\r\n" + kGet + "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}" + kGet);
  expectRouteNotFound(client.readAnswer(true), "HEAD", true);
  for (const char* what : {"GET", "POST", "second GET"}) expectRouteNotFound(client.readAnswer(), what);
  EXPECT_FALSE(client.closed());
}

// Each of these is answered with its status at once and the connection is
// closed; no body is sent after the head.
struct RefusedRequest {
  std::string name;
  QByteArray request;
  int status;
};

TEST_F(LanServerLimits, RequestsPastALimitAreRefusedAndClosed) {
  const quint16 port = start();
  // Many short lines instead of one long one. Each field adds 111 bytes to the 16 of the request
  // line, so the loop stops after 148 fields at 16444 bytes, and the empty line makes it 16446.
  QByteArray manyFields = "GET / HTTP/1.1\r\n";
  while (manyFields.size() <= 16 * 1024) manyFields += "X-Field: " + QByteArray(100, 'v') + "\r\n";
  manyFields += "\r\n";
  // None of the oversized bodies is actually sent, so a 413 has to come from the announced length
  // alone. 2147483648 is one more than a signed 32-bit integer holds, and the longer length
  // overflows 64 bits as well. The endless line has no line break, so it must be refused before a
  // full line has arrived.
  const std::vector<RefusedRequest> cases = {
      {"a 2 GB body announced", "POST /orders.json HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n", 413},
      {"a body one byte over the cap", "POST /nowhere HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"a length past any number", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"a head line that never ends", "GET /" + QByteArray(20 * 1024, 'a'), 431},
      {"a head of many fields", manyFields, 431},
      {"a length beside chunks", "POST / HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n", 400},
      {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 4x\r\n\r\n", 400},
      {"a coding other than chunks", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
      {"a folded field", "GET / HTTP/1.1\r\nX-A: 1\r\n  continued\r\n\r\n", 400},
      {"a request line without version", "GET /\r\n\r\n", 400},
      {"a chunk size that is no number", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const RefusedRequest& c : cases) {
    RawHttpClient client(port);
    client.send(c.request);
    const auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_TRUE(answer->head.contains("Connection: close")) << c.name;
    EXPECT_TRUE(client.waitClosed()) << c.name;
  }
}

TEST_F(LanServerLimits, AnAnnouncedBodyOverTheCapIsRefusedWhileTheClientKeepsSending) {
  const quint16 port = start(quick());
  RawHttpClient client(port);
  client.send("POST /orders.json HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n");
  // A client that sends its body anyway: the server reads it only to throw
  // it away, and the refusal still arrives.
  const QByteArray part(64 * 1024, 'x');
  // At most 512 KiB of the announced 1 GiB. Closing a socket with unread input can make TCP reset
  // the connection and lose the answer on its way, which is what sending on provokes.
  for (int i = 0; i < 8 && !client.closed(); ++i) client.send(part);
  const auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
  EXPECT_TRUE(client.waitClosed());
}

TEST_F(LanServerLimits, AChunkedBodyGrowingPastTheCapIsCut) {
  const ConnectionLimits limits = quick();
  const quint16 port = start(limits);
  RawHttpClient client(port);
  client.send("POST /nowhere HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
  // Chunk sizes are written in hexadecimal: 4000 is 16384 bytes.
  const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'x') + "\r\n";
  qint64 sent = 0;
  std::optional<RawHttpClient::Answer> answer;
  // Up to sixteen times the cap; the server cuts the body when a chunk
  // would take it past the cap, before that chunk's data.
  while (sent < 16 * limits.maxBodyBytes && !client.closed() && !answer) {
    client.send(chunk);
    sent += 0x4000;
    // The short wait between chunks lets the refusal show up soon after the server sends it, so
    // that few further chunks are counted.
    answer = client.readAnswer(false, 20ms);
  }
  // The loop can also end because the connection closed or the sending bound was reached, with the
  // answer not yet read.
  if (!answer) answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
  // Four chunks fill the cap of 65536, and the size line of the fifth passes it, when sent is
  // 81920. The bound of 262144 leaves room for chunks sent before the refusal is seen.
  EXPECT_LT(sent, 4 * limits.maxBodyBytes);
  EXPECT_TRUE(client.waitClosed());
}

// With a timeout of 300 ms: each connection below is closed by the server
// well within the five seconds the client waits.
struct Silent {
  std::string name;
  QByteArray before;  // a complete request first, answered
  QByteArray partial;
  // 408 is expected when part of a request has arrived, even after an earlier one was answered.
  // With no request begun there is nothing to answer, so the connection just closes.
  int status;  // 0: closed without an answer
};

TEST_F(LanServerLimits, SilentAndSlowClientsAreClosed) {
  const quint16 port = start(quick());
  const std::vector<Silent> cases = {
      {"a client that sends nothing", "", "", 0},
      {"half a head", "", "GET /tables HTTP/1.1\r\nHost: ti", 408},
      {"half a body", "", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 408},
      {"half a chunked body", "", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", 408},
      {"an idle kept connection", kGet, "", 0},
      {"half a second head", kGet, "GET /tables HTTP/1.1\r\n", 408},
  };
  for (const Silent& c : cases) {
    RawHttpClient client(port);
    if (!c.before.isEmpty()) {
      client.send(c.before);
      expectRouteNotFound(client.readAnswer(), c.name);
    }
    client.send(c.partial);
    EXPECT_TRUE(client.waitClosed()) << c.name;
    // The connection has already ended, so whatever the server sent is here and no wait is needed.
    const auto answer = client.readAnswer(false, 0ms);
    if (c.status == 0) {
      EXPECT_FALSE(answer) << c.name;
    } else {
      ASSERT_TRUE(answer) << c.name;
      EXPECT_EQ(answer->status, c.status) << c.name;
    }
  }
}

TEST_F(LanServerLimits, AClientThatAsksToCloseIsClosedAfterItsAnswer) {
  // The default timeouts: only the request can close the connection here.
  const quint16 port = start();
  // The Connection header is a list whose tokens ignore case, hence "TE, Close". HTTP/1.0 closes
  // unless keep-alive is asked for, the counterpart of the keep-alive case in the first test.
  const std::vector<std::pair<std::string, QByteArray>> cases = {
      {"Connection: close", "GET /tables HTTP/1.1\r\nHost: till\r\nConnection: close\r\n\r\n"},
      {"close among other tokens", "GET / HTTP/1.1\r\nConnection: TE, Close\r\n\r\n"},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n"},
      {"a body, then close", "POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}"},
  };
  for (const auto& [name, request] : cases) {
    RawHttpClient client(port);
    client.send(request);
    expectRouteNotFound(client.readAnswer(), name);
    EXPECT_TRUE(client.waitClosed()) << name;
    EXPECT_TRUE(client.unread().isEmpty()) << name;
  }
}

TEST_F(LanServerLimits, ConnectionsPastTheCapAreClosedAtOnceWhileTheOthersWork) {
  ConnectionLimits limits;
  limits.maxConnections = 4;
  const quint16 port = start(limits);
  std::vector<std::unique_ptr<RawHttpClient>> kept;
  for (int i = 0; i < limits.maxConnections; ++i) {
    kept.push_back(std::make_unique<RawHttpClient>(port));
    kept.back()->send(kGet);
    // Waiting for each answer proves that the server has admitted this connection before the next
    // one is opened; a completed connect alone would not show that.
    expectRouteNotFound(kept.back()->readAnswer(), "connection " + std::to_string(i));
  }

  test_support::LogCapture log;
  // Connecting may well succeed, since the system completes the handshake before the server sees
  // the connection. The refusal shows as a close without any answer.
  RawHttpClient extra(port);
  extra.send(kGet);
  EXPECT_TRUE(extra.waitClosed());
  EXPECT_FALSE(extra.readAnswer(false, 0ms));
  EXPECT_EQ(log.startingWith("LAN server refused a connection from 127.0.0.1: 4 connections are open").size(),
            1);

  for (auto& client : kept) {
    client->send(kGet);
    expectRouteNotFound(client->readAnswer(), "a kept connection");
  }

  // A connection that ends gives its place to a new one.
  kept.front().reset();
  bool admitted = false;
  // The server learns of the closed connection only a little later, so early attempts may still be
  // refused. Each attempt's client is destroyed before the next, and 50 waits of 100 ms give about
  // five seconds in all.
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    RawHttpClient next(port);
    next.send(kGet);
    admitted = next.readAnswer(false, 100ms).has_value();
  }
  EXPECT_TRUE(admitted);
}

TEST_F(LanServerLimits, AFloodOfRefusalsWritesOneLogLine) {
  const quint16 port = start();
  test_support::LogCapture log;
  for (int i = 0; i < 5; ++i) {
    RawHttpClient client(port);
    client.send("POST / HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n");
    // Reading the answer makes sure that each of the five refusals has happened before the log
    // lines are counted.
    ASSERT_TRUE(client.readAnswer());
  }
  EXPECT_EQ(log.startingWith("LAN server refused a request from 127.0.0.1: 413 Payload Too Large").size(), 1);
}

}  // namespace
