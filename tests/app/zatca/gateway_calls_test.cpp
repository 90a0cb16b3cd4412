#include <app/platform/preferences.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_failure.h>
#include <app/zatca/zatca_phase2_service.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/temp_data_root.h>

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zatca;
using test_support::FakeGateway;
using test_support::GatewayReply;
using test_support::runTask;
using Json = nlohmann::ordered_json;

const QString kSimulationBase = QStringLiteral("/e-invoicing/simulation");
const QString kReporting = kSimulationBase + QStringLiteral("/invoices/reporting/single");
const QString kCompliance = kSimulationBase + QStringLiteral("/compliance/invoices");
const QString kCertificateBody = QStringLiteral("MIIBcertificatebody");

void useHost(const QString& hostAndPort) {
  platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey), hostAndPort);
}

// Retry words of the submission queue: a transport failure that should be
// tried again holds one of them, a permanent one none.
bool retryable(const QString& text) {
  const QString t = text.toLower();
  for (const char* word : {"failed host lookup", "connection", "network", "timed out", "timeout"})
    if (t.contains(QLatin1String(word))) return true;
  return false;
}

class GatewayCallsTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    gateway_ = std::make_unique<FakeGateway>();
    useHost(QStringLiteral("127.0.0.1:%1").arg(gateway_->port()));
  }
  void TearDown() override {
    GatewayClient::setExchangeLimitForTesting(std::nullopt);
    gateway_.reset();
    DataTest::TearDown();
  }

  std::optional<GatewayJson> report() {
    return runTask(ZatcaPhase2Service::reportInvoice(
        kCertificateBody, ZatcaEnvironment::simulation, QStringLiteral("aGFzaA=="), QStringLiteral("s3cret"),
        QStringLiteral("<Invoice>ü</Invoice>"), QStringLiteral("uuid-1")));
  }
  // The message of the failure a report ends in; empty when it is accepted
  // and the answer shows no refusal.
  QString reportFailure() {
    try {
      ZatcaPhase2Service::throwIfRejected(report());
    } catch (const ZatcaFailure& e) {
      return e.message();
    }
    return {};
  }

  std::unique_ptr<FakeGateway> gateway_;
};

TEST_F(GatewayCallsTest, AReportIsPostedWithItsHeadersInOrderAndAJsonBody) {
  gateway_->on("POST", kReporting, GatewayReply::json({{"reportingStatus", "REPORTED"}}));
  const std::optional<GatewayJson> answer = report();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["reportingStatus"], "REPORTED");

  const auto requests = gateway_->requestsTo(kReporting);
  ASSERT_EQ(requests.size(), 1u);
  const test_support::GatewayRequest& r = requests[0];
  EXPECT_EQ(r.header("Accept-Version"), "V2");
  EXPECT_EQ(r.header("Accept-Language"), "en");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Clearance-Status"), "0");
  const QByteArray user = kCertificateBody.toUtf8().toBase64();
  EXPECT_EQ(r.header("Authorization"), "Basic " + (user + ":s3cret").toBase64());
  QList<QByteArray> names;
  for (const auto& [name, value] : r.headers) names << name;
  const qsizetype version = names.indexOf("accept-version");
  EXPECT_LT(version, names.indexOf("accept-language"));
  EXPECT_LT(names.indexOf("accept-language"), names.indexOf("content-type"));
  EXPECT_LT(names.indexOf("content-type"), names.indexOf("authorization"));
  EXPECT_LT(names.indexOf("authorization"), names.indexOf("clearance-status"));

  const Json body = Json::parse(r.body.toStdString());
  EXPECT_EQ(body.dump(), Json({{"invoiceHash", "aGFzaA=="},
                               {"uuid", "uuid-1"},
                               {"invoice", QByteArray("<Invoice>ü</Invoice>").toBase64().toStdString()}})
                             .dump());
  EXPECT_EQ(r.body, QByteArray::fromStdString(body.dump()));  // compact
}

TEST_F(GatewayCallsTest, AComplianceCheckGoesToItsOwnPathWithoutTheClearanceHeader) {
  gateway_->on("POST", kCompliance, GatewayReply::json({{"validationResults", {{"status", "PASS"}}}}));
  const auto answer = runTask(ZatcaPhase2Service::checkInvoiceCompliance(
      kCertificateBody, ZatcaEnvironment::simulation, QStringLiteral("h"), QStringLiteral("s"),
      QStringLiteral("<x/>"), QStringLiteral("u")));
  ASSERT_TRUE(answer);
  const auto requests = gateway_->requestsTo(kCompliance);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].hasHeader("Clearance-Status"));
}

TEST_F(GatewayCallsTest, EachAnswerIsAcceptedOrBecomesItsMessage) {
  struct Case {
    const char* name;
    GatewayReply reply;
    const char* message;  // empty: accepted
  };
  const Json rejected = {{"validationResults", {{"errorMessages", {{{"code", "BR-1"}, {"message", "X"}}}}}}};
  const Json warnings = {{"validationResults",
                          {{"warningMessages", {{{"message", "minor"}}}}, {"errorMessages", Json::array()}}},
                         {"reportingStatus", "REPORTED"}};
  const Json errorsOnly = {{"validationResults", {{"errorMessages", {{{"code", "BR-2"}}}}}}};
  const Case cases[] = {
      {"200 with an error", GatewayReply::json(rejected), "ZATCA rejected the invoice: X"},
      {"202 with warnings", GatewayReply::json(warnings, 202), ""},
      {"200 not json", GatewayReply::raw("<html>ok</html>", 200, "text/html"),
       "ZATCA reporting gave an unreadable answer (HTTP 200)."},
      {"200 not reported", GatewayReply::json({{"reportingStatus", "not_reported"}}),
       "ZATCA did not report the invoice."},
      {"400 errors without message", GatewayReply::json(errorsOnly, 400),
       "ZATCA rejected the invoice: validation error"},
      {"401", GatewayReply::json({{"message", "unauthorised"}}, 401),
       "ZATCA reporting credentials were rejected (HTTP 401). Re-onboard this device in ZATCA settings and "
       "try "
       "a new invoice."},
      {"403", GatewayReply::raw("", 403),
       "ZATCA reporting credentials were rejected (HTTP 403). Re-onboard this device in ZATCA settings and "
       "try "
       "a new invoice."},
      {"500 busy", GatewayReply::json({{"message", "busy "}}, 500),
       "ZATCA reporting failed (HTTP 500): busy"},
      {"500 unreadable", GatewayReply::raw("", 500), "ZATCA reporting failed (HTTP 500)."},
      {"503 detail", GatewayReply::json({{"message", " "}, {"error", nullptr}, {"detail", 42}}, 503),
       "ZATCA reporting failed (HTTP 503): 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_->on("POST", kReporting, c.reply);
    EXPECT_EQ(reportFailure(), QString::fromUtf8(c.message));
  }
}

TEST_F(GatewayCallsTest, ARedirectIsNotFollowedAndFails) {
  gateway_->on("POST", kReporting, GatewayReply::redirect(gateway_->url(QStringLiteral("/elsewhere")), 302));
  gateway_->on("POST", QStringLiteral("/elsewhere"), GatewayReply::json({{"reportingStatus", "REPORTED"}}));
  EXPECT_EQ(reportFailure(), QStringLiteral("ZATCA reporting failed (HTTP 302)."));
  EXPECT_TRUE(gateway_->requestsTo(QStringLiteral("/elsewhere")).empty());
}

TEST_F(GatewayCallsTest, AGatewayThatStaysSilentTimesOutAtTheLimit) {
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(400));
  gateway_->on("POST", kReporting, GatewayReply::hold());
  QElapsedTimer clock;
  clock.start();
  const QString failure = reportFailure();
  EXPECT_TRUE(failure.contains(QStringLiteral("timed out"))) << failure.toStdString();
  EXPECT_GE(clock.elapsed(), 350);
  EXPECT_LT(clock.elapsed(), 10'000);
  EXPECT_EQ(gateway_->requestsTo(kReporting).size(), 1u);
}

TEST_F(GatewayCallsTest, ARefusedConnectionIsWordedAsAConnectionFailure) {
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  useHost(QStringLiteral("127.0.0.1:%1").arg(closedPort));
  const QString failure = reportFailure();
  EXPECT_TRUE(failure.contains(QStringLiteral("connection"))) << failure.toStdString();
}

TEST_F(GatewayCallsTest, AnUntrustedCertificateIsAPermanentFailureAndNothingIsSent) {
  // A second gateway this process does not trust: the default TLS
  // configuration is restored to what it was before it started.
  const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
  QSslConfiguration before = trusted;
  before.setCaCertificates(QSslConfiguration::systemCaCertificates());
  auto stranger = std::make_unique<FakeGateway>();
  QSslConfiguration::setDefaultConfiguration(before);
  stranger->on("POST", kReporting, GatewayReply::json({{"reportingStatus", "REPORTED"}}));
  useHost(QStringLiteral("127.0.0.1:%1").arg(stranger->port()));
  const QString failure = reportFailure();
  QSslConfiguration::setDefaultConfiguration(trusted);
  EXPECT_TRUE(failure.contains(QStringLiteral("TLS"))) << failure.toStdString();
  EXPECT_FALSE(retryable(failure)) << failure.toStdString();
  EXPECT_TRUE(stranger->requestsTo(kReporting).empty());
}

TEST_F(GatewayCallsTest, AnUnknownHostIsWordedAsAFailedHostLookup) {
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(10'000));
  useHost(QStringLiteral("gateway.invalid"));
  const QString failure = reportFailure();
  EXPECT_TRUE(failure.contains(QStringLiteral("failed host lookup"))) << failure.toStdString();
}

TEST_F(GatewayCallsTest, OnlyHttpsAddressesAreCalled) {
  useHost(QStringLiteral("https://gw.example.test/"));
  EXPECT_EQ(API(ZatcaEnvironment::production).getBaseUrl(),
            QStringLiteral("https://gw.example.test/e-invoicing/core"));
  EXPECT_EQ(
      gatewayUrl(QStringLiteral("https://h/e-invoicing/core/"), QStringLiteral("/compliance")).toString(),
      QStringLiteral("https://h/e-invoicing/core/compliance"));
  EXPECT_THROW(runTask(GatewayClient::post(QUrl(QStringLiteral("http://127.0.0.1:1/x")), {}, {})),
               ZatcaFailure);
}

}  // namespace
