// Invoice-device registration against a fake cloud gateway over TLS: the
// request as the device-sync service expects it, the replies it accepts,
// statuses and redirects, the settings it reads, and what it stores.

#include <tests/app/sales/numbering_fixture.h>

#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/temp_data_root.h>

#include <QRegularExpression>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace numbering_test;
using platform::Preferences;
using store::Record;
using test_support::FakeGateway;
using test_support::GatewayReply;
using test_support::GatewayRequest;

// The fake gateway's route and the lookups of received requests share this path, so a changed
// endpoint is followed by both.
const QString kPath = QString::fromLatin1(keys::kRegisterPath);

// The defaults fit together: the device ends in the digits of the prefix (W12 and
// retail-windows-12) and the slug is the shipped store's. A test that changes one argument alone
// makes a reply that contradicts itself or names another store.
Record acceptedReply(const char* prefix = "W12", const char* device = "retail-windows-12",
                     const char* slug = "retail-101") {
  return {{"ok", true}, {"slug", slug}, {"prefix", prefix}, {"device", device}};
}

// Starts each test from a state in which registration would succeed: the gateway address is set
// and a full token is saved. A test then takes away or changes just the thing it is about.
class RegistrationTest : public NumberingTest {
 protected:
  void SetUp() override {
    NumberingTest::SetUp();
    // A skip in the base set-up returns from that function only, so it has to be asked for here.
    // Both pointers then stay null.
    if (IsSkipped()) return;
    gateway_ = std::make_unique<FakeGateway>();
    Preferences::setString(keys::kGatewayUrlPreference, gateway_->baseUrl().toString());
    putSecret(keys::kDeviceTokenKey, kToken);
    // Capture begins last, so it covers the test's own calls rather than the set-up.
    log_ = std::make_unique<test_support::LogCapture>();
  }
  void TearDown() override {
    // Null when the set-up was skipped; there is then nothing to check.
    if (log_) {
      // The device token is a secret: no line of the log may carry it.
      for (const QString& line : log_->lines()) EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
    }
    log_.reset();
    gateway_.reset();
    NumberingTest::TearDown();
  }
  FakeGateway& gateway() { return *gateway_; }
  // Tests call this again to change the reply midway, as when a 503 is followed by an acceptance.
  void answer(GatewayReply reply) { gateway().on("POST", kPath, std::move(reply)); }

  // Nothing of a registration is kept (the installation id may be).
  void expectNothingRegistered() {
    EXPECT_FALSE(secret(keys::kRegisteredStateKey));
    EXPECT_FALSE(registeredRow());
  }

 private:
  std::unique_ptr<FakeGateway> gateway_;
  std::unique_ptr<test_support::LogCapture> log_;
};

// Follows one registration from the request through both places that store it to the first
// numbers. The secret and the table row must agree, since a later reservation compares them.
TEST_F(RegistrationTest, RegistersAndNumbersUnderTheAssignedPrefix) {
  answer(GatewayReply::json(acceptedReply()));
  EXPECT_EQ(registerDevice(), "Registered: INV-W12");

  const auto sent = gateway().requestsTo(kPath);
  // An assertion rather than an expectation, because front() on an empty list is undefined.
  ASSERT_EQ(sent.size(), 1u);
  const GatewayRequest& r = sent.front();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.header("authorization"), "Bearer " + kToken.toUtf8());
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.header("content-length"), QByteArray::number(r.body.size()));
  // The id is random, so the test reads back what was stored and builds the expected body, state
  // and row from it.
  const std::optional<QString> installation = secret(keys::kInstallationKey);
  ASSERT_TRUE(installation);
  // A random version-4 UUID in its usual 36-character form.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(*installation)
                  .hasMatch())
      << installation->toStdString();
  // Compared as bytes: a further field in the request would fail as surely as a wrong one.
  EXPECT_EQ(r.body,
            QByteArray::fromStdString(
                Record{{"installation", installation->toStdString()}, {"platform", "windows"}}.dump()));

  // The counter holds the last number given out, not the next one. Zero therefore means that none
  // was issued, and the first reservation below gives 0 + 1, written 001.
  EXPECT_EQ(secret(keys::kRegisteredStateKey), QString::fromStdString(Record{
                                                   {"prefix", "W12"},
                                                   {"device", "retail-windows-12"},
                                                   {"installation", installation->toStdString()},
                                                   {"counter", 0}}.dump()));
  EXPECT_EQ(registeredRow(), (Row{"W12", *installation, 0}));

  EXPECT_EQ(reserve(), "INV-W12-001");
  EXPECT_EQ(reserve(), "INV-W12-002");
  // Registered once: the gateway is not asked again.
  EXPECT_EQ(registerDevice(), "Already registered: INV-W12");
  // Counts requests to any path, so a second call to some other address would show up too.
  EXPECT_EQ(gateway().requests().size(), 1u);
}

// The id is stored before the outcome is known and survives a failed try. Were it made anew each
// time, the gateway would see one machine as two installations.
TEST_F(RegistrationTest, TheInstallationIdIsMadeOnceAndSentAgainOnTheNextTry) {
  answer(GatewayReply::json({{"error", "busy"}}, 503));
  EXPECT_FALSE(registerFailure().empty());
  const std::optional<QString> made = secret(keys::kInstallationKey);
  ASSERT_TRUE(made);
  expectNothingRegistered();

  // Six digits, the longest prefix accepted here; the device name carries the same six.
  answer(GatewayReply::json(acceptedReply("W345678", "retail-windows-345678")));
  EXPECT_EQ(registerDevice(), "Registered: INV-W345678");
  const auto sent = gateway().requestsTo(kPath);
  ASSERT_EQ(sent.size(), 2u);
  // Covers the failed request as well as the accepted one: both must carry the id that was in the
  // store after the first failure.
  for (const GatewayRequest& r : sent)
    EXPECT_EQ(Record::parse(r.body.toStdString())["installation"], made->toStdString());
  EXPECT_EQ(secret(keys::kInstallationKey), made);
}

// The body is raw bytes rather than a record, because some cases are not JSON or not even valid
// text.
struct ReplyCase {
  const char* name;
  QByteArray body;
};

QByteArray dumped(const Record& r) { return QByteArray::fromStdString(r.dump()); }

// Takes the record by value, so the shared good reply stays whole for the next case.
Record with(Record r, const char* key, Record value) {
  r[key] = std::move(value);
  return r;
}
Record without(Record r, const char* key) {
  r.erase(key);
  return r;
}

// Each case spoils one aspect of a reply. The prefixes of one and seven digits come with a
// matching device, so the digit count alone can refuse them. The body that is not UTF-8 is
// otherwise complete and acceptable, so the two bad bytes in its note must be the cause.
TEST_F(RegistrationTest, RepliesThatAreNotAcceptedAreInvalid) {
  const Record good = acceptedReply();
  const ReplyCase cases[] = {
      {"not ok", dumped(with(good, "ok", false))},
      {"ok as text", dumped(with(good, "ok", "true"))},
      {"ok missing", dumped(without(good, "ok"))},
      {"another store", dumped(with(good, "slug", "retail-102"))},
      {"slug missing", dumped(without(good, "slug"))},
      {"prefix of one digit", dumped(acceptedReply("W1", "retail-windows-1"))},
      {"prefix of seven digits", dumped(acceptedReply("W1234567", "retail-windows-1234567"))},
      {"prefix in lower case", dumped(acceptedReply("w12", "retail-windows-12"))},
      {"prefix as a number", dumped(with(good, "prefix", 12))},
      {"device of another prefix", dumped(with(good, "device", "retail-windows-13"))},
      {"device of another platform", dumped(with(good, "device", "retail-android-12"))},
      {"device missing", dumped(without(good, "device"))},
      {"not JSON", "Service Unavailable"},
      {"a JSON list", "[{\"ok\":true}]"},
      {"an empty body", ""},
      {"not UTF-8",
       "{\"ok\":true,\"slug\":\"retail-101\",\"prefix\":\"W12\",\"device\":\"retail-windows-12\","
       "\"note\":\"\xff\xfe\"}"},
  };
  // No clean-up is needed between cases: the check at the end of one proves that the next starts
  // unregistered.
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    answer(GatewayReply::raw(c.body));
    EXPECT_EQ(registerFailure(), "Invalid device registration reply");
    expectNothingRegistered();
  }
}

TEST_F(RegistrationTest, AnyStatusButTwoHundredIsRefusedAndNoRedirectIsFollowed) {
  const QString elsewhere = QStringLiteral("/elsewhere");
  // The other address would answer with an acceptable reply. It does so for GET as well as POST,
  // because clients commonly turn a 302 or 303 into a GET while 307 and 308 keep the method. A
  // followed redirect would thus register and be noticed.
  for (const QByteArray& method : {QByteArray("POST"), QByteArray("GET")})
    gateway().on(method, elsewhere, GatewayReply::json(acceptedReply()));
  // 201 and 204 are in the list because success statuses other than 200 are refused too. The
  // replies that are not redirects carry an acceptable record, so the refusal can come from the
  // status alone.
  for (int status : {302, 301, 303, 307, 308, 201, 204, 400, 401, 403, 404, 409, 500, 503}) {
    SCOPED_TRACE(status);
    const bool redirect = status >= 301 && status <= 308;
    answer(redirect ? GatewayReply::redirect(gateway().url(elsewhere), status)
                    : GatewayReply::json(acceptedReply(), status));
    EXPECT_EQ(registerFailure(), "Registration HTTP " + std::to_string(status) +
                                     ". Verify token; do not reuse a device prefix.");
    expectNothingRegistered();
  }
  EXPECT_TRUE(gateway().requestsTo(elsewhere).empty());
}

// The reply is measured against the first preference; the second belongs to the store link and
// must have no influence. An empty optional leaves that preference unset.
struct SlugCase {
  const char* name;
  std::optional<QString> deviceSyncSlug;  // the preference, when set
  std::optional<QString> storeLinkSlug;
  const char* replySlug;
  bool accepted;
};

TEST_F(RegistrationTest, TheReplyMustCarryTheDeviceSyncStoreIdentity) {
  const SlugCase cases[] = {
      {"as shipped", std::nullopt, std::nullopt, "retail-101", true},
      {"a blank setting reads as shipped", QStringLiteral("  "), std::nullopt, "retail-101", true},
      {"as set", QStringLiteral("store-7"), std::nullopt, "store-7", true},
      {"the shipped one once another is set", QStringLiteral("store-7"), std::nullopt, "retail-101", false},
      {"not the store link's slug", std::nullopt, QStringLiteral("store-9"), "store-9", false},
  };
  for (const SlugCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case leaves a registration behind, and the next call would then answer "Already
    // registered" without asking the gateway. Row and secret go together, because a row without
    // its secret is refused.
    exec("DELETE FROM invoice_number_sequence_v5b");
    secrets().remove(keys::kRegisteredStateKey);
    // Removed first, so that a case without a value really runs with the preference unset.
    Preferences::remove(keys::kDeviceSyncSlugPreference);
    Preferences::remove("orbay_retail_cloud_slug");
    if (c.deviceSyncSlug) Preferences::setString(keys::kDeviceSyncSlugPreference, *c.deviceSyncSlug);
    if (c.storeLinkSlug) Preferences::setString("orbay_retail_cloud_slug", *c.storeLinkSlug);
    answer(GatewayReply::json(acceptedReply("W12", "retail-windows-12", c.replySlug)));
    if (c.accepted) {
      EXPECT_EQ(registerDevice(), "Registered: INV-W12");
    } else {
      EXPECT_EQ(registerFailure(), "Invalid device registration reply");
      expectNothingRegistered();
    }
  }
}

TEST_F(RegistrationTest, TheGatewayAddressMustBeSetAndHttps) {
  answer(GatewayReply::json(acceptedReply()));
  const std::string unset =
      "The cloud gateway address is not set. Enter its https address in the settings "
      "(orbay_retail_cloud_gateway_url).";
  const std::string notHttps =
      "The cloud gateway address must be an https address (orbay_retail_cloud_gateway_url).";
  // The gateway's own address with just the scheme changed, so the refusal cannot come from a
  // wrong host or port.
  QUrl plain = gateway().baseUrl();
  plain.setScheme("http");
  const std::pair<std::optional<QString>, std::string> cases[] = {
      {std::nullopt, unset},
      {QStringLiteral("   "), unset},
      {plain.toString(), notHttps},
      {QStringLiteral("ftp://127.0.0.1/"), notHttps},
      {QStringLiteral("127.0.0.1:8443"), notHttps},
      {QStringLiteral("https://"), notHttps},
  };
  // Blank text counts as unset. An address without a scheme, and https without a host, get the
  // same message as a wrong scheme.
  for (const auto& [value, message] : cases) {
    SCOPED_TRACE(value.value_or("unset").toStdString());
    Preferences::remove(keys::kGatewayUrlPreference);
    if (value) Preferences::setString(keys::kGatewayUrlPreference, *value);
    EXPECT_EQ(registerFailure(), message);
    expectNothingRegistered();
  }
  // The refusals come before any connection, so the acceptable reply prepared above is never
  // fetched.
  EXPECT_TRUE(gateway().requests().empty());
}

// The base ends in a slash, and the request must still arrive at exactly "/gw" followed by the
// register path.
TEST_F(RegistrationTest, ABaseAddressWithAPathKeepsIt) {
  gateway().on("POST", "/gw" + kPath, GatewayReply::json(acceptedReply()));
  Preferences::setString(keys::kGatewayUrlPreference, gateway().baseUrl().toString() + "/gw/");
  EXPECT_EQ(registerDevice(), "Registered: INV-W12");
  EXPECT_EQ(gateway().requestsTo("/gw" + kPath).size(), 1u);
}

// The set-up runs after the common reset and spoils one precondition.
struct EarlyCase {
  const char* name;
  std::function<void(RegistrationTest&)> setUp;
  const char* message;
};

TEST_F(RegistrationTest, RefusalsBeforeTheGatewayIsContacted) {
  answer(GatewayReply::json(acceptedReply()));
  const char* kTokenMissing = "Save your device token in Database Sync first.";
  const EarlyCase cases[] = {
      {"no device token", [](RegistrationTest& t) { t.secrets().remove(keys::kDeviceTokenKey); },
       kTokenMissing},
      {"a token of 31 characters",
       [](RegistrationTest& t) { t.secrets().put(keys::kDeviceTokenKey, kToken.left(31)); }, kTokenMissing},
      {"a blank token of 20 spaces",
       [](RegistrationTest& t) { t.secrets().put(keys::kDeviceTokenKey, QString(20, ' ')); }, kTokenMissing},
      {"a registered sequence without identity",
       [](RegistrationTest& t) {
         t.putRegisteredRow({"W12", "x", 4});
       },
       "Existing invoice sequence without secure identity. Contact administrator."},
      {"a malformed registered identity",
       [](RegistrationTest& t) { t.secrets().put(keys::kRegisteredStateKey, "{}"); },
       "Invoice device identity is invalid. Contact administrator."},
  };
  // Each round restores the valid token and clears the registration, since the case before may
  // have removed or shortened the one or left a row or state of the other.
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM invoice_number_sequence_v5b");
    secrets().remove(keys::kRegisteredStateKey);
    putSecret(keys::kDeviceTokenKey, kToken);
    c.setUp(*this);
    EXPECT_EQ(registerFailure(), c.message);
  }
  EXPECT_TRUE(gateway().requests().empty());
}

// The prefix is known only from the reply, so this refusal comes after the gateway has answered.
// "INV-W12-" blocks even without a counter. "INV-W123-1" and "INV-W12X" share its first letters
// but lack the hyphen right after W12, and they are still stored when the second try succeeds.
TEST_F(RegistrationTest, AnAssignedPrefixThatStoredInvoicesUseIsRefused) {
  answer(GatewayReply::json(acceptedReply()));
  storeOrderId("INV-W123-1");  // another prefix: no obstacle
  storeOrderId("INV-W12X");
  storeOrderId("INV-W12-");
  EXPECT_EQ(registerFailure(), "Existing invoices use this prefix. Administrator recovery required.");
  expectNothingRegistered();

  exec("DELETE FROM orders WHERE id = 'INV-W12-'");
  EXPECT_EQ(registerDevice(), "Registered: INV-W12");
}

TEST_F(RegistrationTest, TheGatewayCertificateIsChecked) {
  answer(GatewayReply::json(acceptedReply()));
  // The process without the fake gateway's certificate among its trusted ones.
  const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
  QSslConfiguration plain = trusting;
  plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
  QSslConfiguration::setDefaultConfiguration(plain);
  const std::string message = registerFailure();
  // Put back before the checks, so that the changed default does not reach beyond this one call.
  QSslConfiguration::setDefaultConfiguration(trusting);
  EXPECT_EQ(message, "The cloud gateway's certificate is not trusted. Nothing was registered.");
  // The handshake fails before any HTTP is sent, so the token never leaves the program.
  EXPECT_TRUE(gateway().requests().empty());
  expectNothingRegistered();
}

TEST_F(RegistrationTest, AnUnreachableGatewayIsToldAsSuch) {
  quint16 closed = 0;
  {
    // Takes a free port and gives it up at the end of the block, which leaves an address where
    // nothing listens.
    FakeGateway gone;
    closed = gone.port();
  }
  Preferences::setString(keys::kGatewayUrlPreference, QStringLiteral("https://127.0.0.1:%1").arg(closed));
  EXPECT_EQ(registerFailure(), "The cloud gateway could not be reached. Check the connection and try again.");
  expectNothingRegistered();
}

}  // namespace
