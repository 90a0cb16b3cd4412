// The cloud gateway's request layer against a fake gateway that misbehaves
// in every way a real one can: every call ends, with a sentence and without
// the token, and nothing is followed to another address.

#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/platform/tasks.h>

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;
using test_support::FakeGateway;
using test_support::GatewayReply;

const QString kToken = QStringLiteral("tok-") + QString(40, QLatin1Char('z'));

platform::GatewayLimits quick() {
  platform::GatewayLimits l;
  l.connect = milliseconds(2'000);
  l.open = milliseconds(3'000);
  l.headers = milliseconds(400);
  l.gap = milliseconds(300);
  l.body = milliseconds(3'000);
  l.maxBytes = 256 * 1024;
  return l;
}

platform::GatewayAnswer request(FakeGateway& gw, const char* method, std::optional<QByteArray> body = {},
                                platform::GatewayLimits limits = quick()) {
  return test_support::runTask(
      platform::gatewayRequest(method, gw.url(QStringLiteral("/internal/v1/x")), kToken, body, limits));
}

struct FailureCase {
  const char* what;
  GatewayReply reply;
  platform::GatewayUnreachable::Why why;
};

class GatewayRequest : public test_support::DataTest {};

TEST_F(GatewayRequest, AHostilePeerEndsTheCallWithItsReason) {
  QByteArray body(4096, 'a');
  GatewayReply trickling = GatewayReply::raw(QByteArray(4000, 'b'));
  trickling.trickleMs = 5;  // never silent for the gap, never done in the whole-body time
  GatewayReply slowChunk = GatewayReply::raw(QByteArray(10, 'c'));
  slowChunk.trickleMs = 600;  // a gap longer than allowed
  const FailureCase cases[] = {
      {"held back", GatewayReply::hold(), platform::GatewayUnreachable::Why::TooSlow},
      {"trickling", trickling, platform::GatewayUnreachable::Why::TooSlow},
      {"a gap between chunks", slowChunk, platform::GatewayUnreachable::Why::TooSlow},
      {"oversized", GatewayReply::oversized(200LL * 1024 * 1024),
       platform::GatewayUnreachable::Why::TooLarge},
      {"reset mid-body", GatewayReply::resetMidBody(body), platform::GatewayUnreachable::Why::NoConnection},
  };
  for (const FailureCase& c : cases) {
    FakeGateway gw;
    gw.on("GET", "/internal/v1/x", c.reply);
    test_support::LogCapture log;
    try {
      (void)request(gw, "GET");
      ADD_FAILURE() << c.what << ": the call succeeded";
    } catch (const platform::GatewayUnreachable& e) {
      EXPECT_EQ(e.why(), c.why) << c.what << ": " << e.message().toStdString();
      EXPECT_FALSE(e.message().contains(kToken)) << c.what;
    }
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(kToken)) << c.what;
  }
}

TEST_F(GatewayRequest, AnUntrustedCertificateGetsNothing) {
  FakeGateway gw(/*trusted=*/false);
  gw.on("POST", "/internal/v1/x", GatewayReply::json({{"ok", true}}));
  try {
    (void)request(gw, "POST", QByteArray("{\"a\":1}"));
    ADD_FAILURE() << "the call succeeded";
  } catch (const platform::GatewayUnreachable& e) {
    EXPECT_EQ(e.why(), platform::GatewayUnreachable::Why::Untrusted);
  }
  EXPECT_TRUE(gw.requests().empty()) << "no request reaches a peer whose certificate fails";
}

TEST_F(GatewayRequest, StatusesAreAnswersAndRedirectsAreNotFollowed) {
  FakeGateway gw;
  FakeGateway elsewhere;
  elsewhere.on("GET", "/stolen", GatewayReply::json({{"ok", true}}));
  gw.on("GET", "/internal/v1/x", GatewayReply::redirect(elsewhere.url(QStringLiteral("/stolen"))));
  const platform::GatewayAnswer moved = request(gw, "GET");
  EXPECT_EQ(moved.status, 302);
  EXPECT_TRUE(elsewhere.requests().empty()) << "the token never goes to another address";

  gw.on("GET", "/internal/v1/x", GatewayReply::raw(QByteArray(1000, 'e'), 500));
  const platform::GatewayAnswer failed = request(gw, "GET");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body.size(), 1000);
}

TEST_F(GatewayRequest, AGetCarriesTheBearerAndTheJsonTypeButNoBody) {
  FakeGateway gw;
  gw.on("GET", "/internal/v1/x", GatewayReply::json({{"orders", nlohmann::ordered_json::array()}}));
  gw.on("POST", "/internal/v1/x", GatewayReply::json({{"ok", true}}));
  (void)request(gw, "GET");
  (void)request(gw, "POST", QByteArray("{\"id\":\"a\"}"));
  const auto seen = gw.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer " + kToken.toUtf8());
  EXPECT_TRUE(seen[0].header("content-type").startsWith("application/json"));
  EXPECT_TRUE(seen[0].body.isEmpty());
  EXPECT_EQ(seen[1].body, "{\"id\":\"a\"}");
  EXPECT_EQ(seen[1].header("content-length"), "10");
}

TEST_F(GatewayRequest, TheBaseAddressMustBeHttps) {
  const struct {
    const char* value;
    bool accepted;
  } cases[] = {{"", false},
               {"http://gw.example", false},
               {"https://", false},
               {"https://gw.example/base?x=1", false},
               {"https://gw.example/base", true}};
  for (const auto& c : cases) {
    platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference), c.value);
    bool accepted = true;
    try {
      (void)platform::gatewayBase();
    } catch (const core::Failure& f) {
      accepted = false;
      EXPECT_TRUE(f.message().contains("orbay_retail_cloud_gateway_url")) << c.value;
    }
    EXPECT_EQ(accepted, c.accepted) << c.value;
  }
  EXPECT_EQ(platform::gatewayUrl(QUrl("https://gw.example/base/"), "/internal/v1/orders").toString(),
            "https://gw.example/base/internal/v1/orders");
  EXPECT_THROW((void)test_support::runTask(platform::gatewayRequest("GET", QUrl("http://127.0.0.1:9/x"),
                                                                    kToken, std::nullopt, quick())),
               core::Failure);
}

// The awaiting task and the thread it resumes on.
QCoro::Task<QThread*> resumedOn(QCoro::Task<platform::GatewayAnswer> call, int& status) {
  const platform::GatewayAnswer answer = co_await std::move(call);
  status = answer.status;
  co_return QThread::currentThread();
}

QCoro::Task<> askAndNote(QUrl url, std::optional<QString>* text, QThread** resumed, QSemaphore* done) {
  auto request = platform::gatewayRequest("GET", url, kToken, std::nullopt, quick());
  const platform::GatewayAnswer answer = co_await request;
  *text = answer.text;
  *resumed = QThread::currentThread();
  done->release();
}

TEST_F(GatewayRequest, RunsOffTheCallersThreadAndResumesOnIt) {
  // The gateway answers on a thread of its own, so a request reaches it
  // while this thread turns no event loop at all: the connection, the TLS
  // handshake and the sending happen elsewhere.
  FakeGateway gw(/*trusted=*/true, /*ownThread=*/true);
  QSemaphore reached;
  gw.on("GET", "/internal/v1/x", [&reached](const test_support::GatewayRequest&) {
    reached.release();
    return GatewayReply::raw("caf\xc3\xa9");
  });
  int status = 0;
  auto call = resumedOn(platform::gatewayRequest("GET", gw.url(QStringLiteral("/internal/v1/x")), kToken,
                                                 std::nullopt, quick()),
                        status);
  ASSERT_TRUE(reached.tryAcquire(1, 20'000)) << "the request waited for the caller's event loop";
  EXPECT_NE(platform::gatewayThread(), QThread::currentThread());
  EXPECT_EQ(test_support::runTask(std::move(call)), QThread::currentThread());
  EXPECT_EQ(status, 200);

  // A caller on another thread with an event loop of its own resumes there,
  // its answer's text decoded already.
  QThread worker;
  worker.start();
  QObject context;
  context.moveToThread(&worker);
  QThread* resumed = nullptr;
  std::optional<QString> text;
  QSemaphore done;
  const QUrl url = gw.url(QStringLiteral("/internal/v1/x"));
  QMetaObject::invokeMethod(&context, [&] {
    platform::fireAndForget(askAndNote(url, &text, &resumed, &done), QStringLiteral("request from a worker"));
  });
  ASSERT_TRUE(done.tryAcquire(1, 20'000));
  EXPECT_EQ(resumed, &worker);
  EXPECT_EQ(text, QString::fromUtf8("café"));
  worker.quit();
  worker.wait();
}

TEST_F(GatewayRequest, AnInvalidUtf8BodyHasNoText) {
  FakeGateway gw;
  gw.on("GET", "/internal/v1/x", GatewayReply::raw("ab\xc3"));
  const platform::GatewayAnswer answer = request(gw, "GET");
  EXPECT_EQ(answer.body, QByteArray("ab\xc3"));
  EXPECT_FALSE(answer.text.has_value());
  EXPECT_THROW((void)platform::strictText(answer), core::Failure);
}

TEST(StrictUtf8, RefusesAnyInvalidSequence) {
  EXPECT_EQ(platform::strictUtf8("caf\xc3\xa9"), QString::fromUtf8("café"));
  for (const char* bad : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf"})
    EXPECT_THROW((void)platform::strictUtf8(QByteArray(bad)), core::Failure) << bad;
}

}  // namespace
