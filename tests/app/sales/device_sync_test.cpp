// The device-sync request form against a fake gateway over TLS: what a call
// sends, how each caller words a refusal, each caller's reply limit, the
// replies no caller can use, the status checks, the pilot identities and
// the pilot screen's status keys.

#include <tests/app/sales/numbering_fixture.h>

#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/device_sync.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace device_sync_test {

namespace ds = sales::device_sync;
using ds::Caller;
using ds::DeviceSyncFailure;
using platform::Preferences;
using store::Record;
using test_support::FakeGateway;
using test_support::GatewayReply;

const QString kToken = QStringLiteral("dst_") + QString(36, QLatin1Char('k'));
// The tests hand just the last part, such as "status", to call(); the request form puts the rest
// of this path in front of it.
const QString kStatusPath = QStringLiteral("/internal/v1/device-sync/status");

// A JSON object whose text is exactly `bytes` long.
QByteArray objectOfSize(qint64 bytes) { return "{\"p\":\"" + QByteArray(bytes - 8, 'x') + "\"}"; }

// The requests in these tests go through a gateway of their own, found through the same preference
// the app reads, so no test needs a special way in.
class DeviceSyncForm : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    gateway_ = std::make_unique<FakeGateway>();
    // Set after the gateway has started, because its address is known only then.
    Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                           gateway_->baseUrl().toString());
    log_ = std::make_unique<test_support::LogCapture>();
  }
  void TearDown() override {
    // The token is a secret: no log line may carry it.
    for (const QString& line : log_->lines()) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
    // The pieces go in the reverse order of SetUp(), after the captured lines have been read; the
    // data root, which SetUp() made first, goes last.
    log_.reset();
    gateway_.reset();
    DataTest::TearDown();
  }
  FakeGateway& gateway() { return *gateway_; }

  // Runs one request to its end with the fixture's token. Without a body it goes out as a GET,
  // with one as a POST. A refusal or an unusable reply comes out as an exception.
  static Record call(Caller caller, const QString& path, std::optional<Record> body = std::nullopt) {
    return test_support::runTask(ds::request(caller, kToken, path, std::move(body)));
  }
  // The failure a call raised, or nothing when it succeeded.
  static std::optional<DeviceSyncFailure> failureOf(Caller caller, const QString& path,
                                                    std::optional<Record> body = std::nullopt) {
    // Just DeviceSyncFailure is turned into a value. Any other exception passes through and fails
    // the test, so a different kind of error is not mistaken for a refusal.
    try {
      (void)call(caller, path, std::move(body));
    } catch (const DeviceSyncFailure& e) {
      return e;
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<FakeGateway> gateway_;
  std::unique_ptr<test_support::LogCapture> log_;
};

TEST_F(DeviceSyncForm, AGetIsBareAndAPostCarriesItsJsonWithItsLength) {
  gateway().on("GET", kStatusPath, GatewayReply::json({{"protocol", 1}}));
  gateway().on("GET", "/internal/v1/device-sync/pull", GatewayReply::json({{"more", false}}));
  gateway().on("POST", "/internal/v1/device-sync/push", GatewayReply::json({{"ok", true}, {"id", "t-1"}}));

  EXPECT_EQ(call(Caller::Pilot, "status"), (Record{{"protocol", 1}}));
  // The query is written into the path, and the gateway must receive it as a query: path
  // ".../pull" and after = 41.
  EXPECT_EQ(call(Caller::Pilot, "pull?after=41"), (Record{{"more", false}}));
  // The note has letters outside ASCII on purpose. Its five characters take eight bytes in UTF-8,
  // so a length counted in characters would be too short and cut the body off.
  const Record pushed{{"id", "t-1"}, {"note", "çay ☕"}};
  EXPECT_EQ(call(Caller::Pilot, "push", pushed).value("id", ""), "t-1");

  const auto got = gateway().requests();
  ASSERT_EQ(got.size(), 3u);
  for (const auto& r : got)
    EXPECT_EQ(r.header("authorization"), "Bearer " + kToken.toUtf8()) << r.path.toStdString();
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_FALSE(got[0].hasHeader("content-type"));
  EXPECT_TRUE(got[0].body.isEmpty());
  EXPECT_EQ(got[1].path, "/internal/v1/device-sync/pull");
  EXPECT_EQ(got[1].query.queryItemValue("after"), "41");
  EXPECT_FALSE(got[1].hasHeader("content-type"));
  EXPECT_EQ(got[2].method, "POST");
  EXPECT_EQ(got[2].header("content-type"), "application/json; charset=utf-8");
  // Compared with the bytes that arrived, not with the text that was sent.
  EXPECT_EQ(got[2].header("content-length"), QByteArray::number(got[2].body.size()));
  EXPECT_EQ(Record::parse(got[2].body.toStdString()), pushed);
}

TEST_F(DeviceSyncForm, EachCallerWordsARefusalItsOwnWayAndFollowsNoRedirect) {
  struct Case {
    Caller caller;
    int status;
    const char* message;
  };
  // The same 401 reads "HTTP 401" to one caller and "Server HTTP 401" to another, while the pilot
  // says "sync" for both of its statuses. The number itself is always kept in status().
  const Case cases[] = {
      {Caller::Publisher, 302, "HTTP 302"},
      {Caller::Publisher, 401, "HTTP 401"},
      {Caller::Exchange, 401, "Server HTTP 401"},
      {Caller::Exchange, 500, "Server HTTP 500"},
      {Caller::Pilot, 409, "sync"},
      {Caller::Pilot, 302, "sync"},
      {Caller::Registration, 503, "Registration HTTP 503. Verify token; do not reuse a device prefix."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::string(" ") + std::to_string(c.status));
    // The count of requests is checked for each case, so those of the case before must go first.
    gateway().clearRequests();
    // A redirect points to another path on the same gateway. If it were followed, a second request
    // would be recorded and the count of one below would fail.
    gateway().on("GET", kStatusPath,
                 c.status == 302 ? GatewayReply::redirect(gateway().url(QStringLiteral("/elsewhere")))
                                 : GatewayReply::json({{"ok", true}}, c.status));
    const auto failure = failureOf(c.caller, "status");
    ASSERT_TRUE(failure);
    // The reason is Status although the body is a proper JSON object: the status is judged before
    // the reply is of any use.
    EXPECT_EQ(failure->why(), DeviceSyncFailure::Why::Status);
    EXPECT_EQ(failure->status(), c.status);
    EXPECT_EQ(failure->message().toStdString(), c.message);
    EXPECT_EQ(gateway().requests().size(), 1u) << "a redirect was followed";
  }
}

TEST_F(DeviceSyncForm, EachCallerReadsUpToItsLimitAndNoFurther) {
  struct Case {
    Caller caller;
    qint64 limit;
  };
  const Case cases[] = {
      {Caller::Publisher, ds::kPublisherReplyLimit},
      {Caller::Exchange, ds::kExchangeReplyLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // The limit itself is still allowed. The frame around the value takes eight bytes, six before
    // it and two after, so a reply of exactly the limit carries a text of limit - 8 characters.
    gateway().on("GET", kStatusPath, GatewayReply::raw(objectOfSize(c.limit)));
    EXPECT_EQ(call(c.caller, "status").at("p").get<std::string>().size(), std::size_t(c.limit - 8));
    // One byte more must fail, which pins the limit from both sides.
    gateway().on("GET", kStatusPath, GatewayReply::raw(objectOfSize(c.limit + 1)));
    const auto failure = failureOf(c.caller, "status");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Response too large");
  }
  // The whole-body readers stop at 16 MiB however long the answer goes on.
  for (Caller whole : {Caller::Pilot, Caller::Registration}) {
    gateway().on("GET", kStatusPath, GatewayReply::oversized(ds::kWholeReplyLimit + 1));
    const auto failure = failureOf(whole, "status");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Response too large");
  }
}

TEST_F(DeviceSyncForm, AReplyThatIsNotAJsonObjectFailsTheCall) {
  // Being valid JSON is not enough: a list and a text parse well and still fail, because callers
  // look up fields by name. The bytes FF and FE cannot occur in UTF-8, so that reply fails
  // although the rest of it looks like an object.
  const std::pair<const char*, QByteArray> cases[] = {
      {"a JSON list", "[{\"ok\":true}]"},
      {"a JSON text", "\"ok\""},
      {"not JSON", "Service Unavailable"},
      {"an empty body", ""},
      {"not UTF-8", "{\"ok\":true,\"note\":\"\xff\xfe\"}"},
      {"nested past the bound", QByteArray(300, '[') + QByteArray(300, ']')},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    gateway().on("GET", kStatusPath, GatewayReply::raw(body));
    const auto failure = failureOf(Caller::Publisher, "status");
    ASSERT_TRUE(failure);
    // Format sets these apart from a refusal by status, so a caller can tell a bad reply from a
    // "no".
    EXPECT_EQ(failure->why(), DeviceSyncFailure::Why::Format);
  }
}

TEST_F(DeviceSyncForm, WithoutAnHttpsBaseAddressNothingIsSent) {
  for (const char* base : {"", "http://127.0.0.1:1"}) {
    // Replaces the address that SetUp() stored. The call must fail on the address itself, before
    // anything is sent.
    Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference), QString::fromLatin1(base));
    EXPECT_THROW((void)call(Caller::Publisher, "status"), core::Failure) << base;
  }
  EXPECT_TRUE(gateway().requests().empty());
}

TEST_F(DeviceSyncForm, TheStatusChecksOfEachCallerInTheirOrder) {
  using ds::StatusCheck;
  const QString me = QStringLiteral("retail-windows-7");
  const Record good{
      {"protocol", 1}, {"mode", "pilot-only"}, {"slug", "retail-101"}, {"device", "retail-windows-7"}};
  // Copies the good reply and changes one field, so a case built with it can fail for that field
  // alone.
  auto with = [&](const char* key, Record value) {
    Record r = good;
    r[key] = std::move(value);
    return r;
  };
  struct Case {
    const char* what;
    StatusCheck check;
    Record reply;
    // The device id the pilot remembered from before; an empty text stands for none.
    const char* remembered;
    // No value means that the reply is accepted; otherwise this is the exact wording of the
    // mismatch.
    std::optional<QString> expected;
  };
  // Each caller checks different fields. The publisher wants protocol 1 as a number, its store and
  // its own device, but ignores the mode. The pilot sync wants the mode too, and compares the
  // device with the remembered one, not with this one: retail-windows-9 passes while nothing is
  // remembered. The pilot publish ignores the protocol and looks at the store first, so a reply
  // wrong in both store and device says "Wrong store". Keep that order, since the first mismatch
  // decides the message.
  const Case cases[] = {
      {"publisher, all agree", StatusCheck::Publisher, good, "", std::nullopt},
      {"publisher, protocol 2", StatusCheck::Publisher, with("protocol", 2), "", "Wrong store or device"},
      {"publisher, protocol as text", StatusCheck::Publisher, with("protocol", "1"), "",
       "Wrong store or device"},
      {"publisher, another store", StatusCheck::Publisher, with("slug", "retail-102"), "",
       "Wrong store or device"},
      {"publisher, the peer's token", StatusCheck::Publisher, with("device", "retail-android-101"), "",
       "Wrong store or device"},
      {"publisher, mode not checked", StatusCheck::Publisher, with("mode", "live"), "", std::nullopt},
      {"pilot sync, all agree", StatusCheck::PilotSync, good, "retail-windows-7", std::nullopt},
      {"pilot sync, nothing remembered", StatusCheck::PilotSync, with("device", "retail-windows-9"), "",
       std::nullopt},
      {"pilot sync, another remembered", StatusCheck::PilotSync, good, "retail-windows-9", "auth"},
      {"pilot sync, live mode", StatusCheck::PilotSync, with("mode", "live"), "", "auth"},
      {"pilot sync, protocol 2", StatusCheck::PilotSync, with("protocol", 2), "", "auth"},
      {"pilot sync, device a number", StatusCheck::PilotSync, with("device", 7), "", "auth"},
      {"pilot publish, another store first", StatusCheck::PilotPublish,
       Record{{"slug", "retail-102"}, {"device", "retail-android-101"}}, "", "Wrong store"},
      {"pilot publish, another device", StatusCheck::PilotPublish, with("device", "retail-android-101"), "",
       "Unsupported device"},
      {"pilot publish, protocol not checked", StatusCheck::PilotPublish, with("protocol", 2), "",
       std::nullopt},
      {"exchange, all agree", StatusCheck::Exchange, good, "", std::nullopt},
      {"exchange, another device", StatusCheck::Exchange, with("device", "retail-windows-8"), "",
       "Wrong store or device token"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ds::statusMismatch(c.check, c.reply, me, QString::fromLatin1(c.remembered)), c.expected)
        << c.what;
}

TEST(DeviceSyncStatusKeys, EachKeyHasItsTextAndEachRefusalItsKey) {
  // A key the table does not know falls back to the text of "idle", so an unexpected key still
  // shows something readable.
  const std::pair<const char*, const char*> texts[] = {
      {"idle", "Ready"},
      {"connecting", "Connecting"},
      {"connected", "Connected"},
      {"failed", "Offline or request failed"},
      {"disabled", "Pilot disabled on server"},
      {"auth", "Authentication failed"},
      {"conflict", "Conflict — pending record retained"},
      {"saved", "Saved"},
      {"storage", "Storage error"},
      {"unheard-of", "Ready"},
  };
  for (const auto& [key, text] : texts)
    EXPECT_EQ(ds::statusKeyText(QString::fromLatin1(key)), QString::fromUtf8(text));
  // 503, 401 and 409 have keys of their own; the other statuses tried here share "failed".
  const std::pair<int, const char*> keys[] = {{503, "disabled"}, {401, "auth"},   {409, "conflict"},
                                              {302, "failed"},   {500, "failed"}, {404, "failed"}};
  for (const auto& [status, key] : keys) EXPECT_EQ(ds::statusKeyForHttp(status), key) << status;
}

// The numbering fixture is used because one of the identities comes from the registered numbering
// state, a secret the test has to write.
class DeviceSyncIdentities : public numbering_test::NumberingTest {};

TEST_F(DeviceSyncIdentities, PreferencesWithDefaultsAndTheRegisteredDeviceFirst) {
  // Nothing is stored yet, so these are the built-in defaults, and a missing token reads as an
  // empty text, not as an error.
  EXPECT_EQ(ds::pilotSlug(), "retail-101");
  EXPECT_EQ(ds::peerDeviceId(), "retail-android-101");
  EXPECT_EQ(test_support::runTask(ds::thisDeviceId()), "retail-windows-101");
  EXPECT_EQ(test_support::runTask(ds::readDeviceToken()), "");

  // The blanks around the slug are there on purpose: pilotSlug() must give it back trimmed.
  Preferences::setString(QString::fromLatin1(ds::kSlugPreference), QStringLiteral(" retail-555 "));
  Preferences::setString(QString::fromLatin1(ds::kPeerPreference), QStringLiteral("retail-android-555"));
  Preferences::setString(QString::fromLatin1(ds::kDevicePreference), QStringLiteral("retail-windows-555"));
  putSecret(ds::kTokenKey, kToken);
  EXPECT_EQ(ds::pilotSlug(), "retail-555");
  EXPECT_EQ(ds::peerDeviceId(), "retail-android-555");
  // The preference now wins over the default, as long as the device has not been registered.
  EXPECT_EQ(test_support::runTask(ds::thisDeviceId()), "retail-windows-555");
  EXPECT_EQ(test_support::runTask(ds::readDeviceToken()), kToken);

  // Once registered, the exchange speaks as the device the numbers carry.
  putSecret(
      sales::numbering::kRegisteredStateKey,
      QStringLiteral(R"({"prefix":"W12","device":"retail-windows-12","installation":"i","counter":0})"));
  // The order is registered device, then preference, then default. The preference still says
  // retail-windows-555 here, and the registered retail-windows-12 goes before it, so that the
  // exchange and the W12 numbers name the same device.
  EXPECT_EQ(test_support::runTask(ds::thisDeviceId()), "retail-windows-12");
}

}  // namespace device_sync_test
