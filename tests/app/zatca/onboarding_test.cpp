#include <app/platform/preferences.h>
#include <app/zatca/certificate_util.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/zatca_failure.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <app/zatca/zatca_secure_store.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/fake_gateway.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zatca;
using test_support::FakeGateway;
using test_support::GatewayReply;
using test_support::runTask;
using Env = ZatcaEnvironment;
using Json = nlohmann::ordered_json;

const QString kSandboxBase = QStringLiteral("/e-invoicing/developer-portal");
const QString kCompliancePath = kSandboxBase + QStringLiteral("/compliance");
const QString kProductionPath = kSandboxBase + QStringLiteral("/production/csids");

QString failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ZatcaFailure& e) {
    return e.message();
  }
  return {};
}

// A complete credential answer, as the gateway gives it.
Json credentialAnswer(const QString& certificate, bool withRequestId = true) {
  Json j = Json::object();
  if (withRequestId) j["requestID"] = 1234567890123;
  j["binarySecurityToken"] = test_support::DeviceAuthority::tokenFor(certificate).toStdString();
  j["secret"] = "Qw3rty-secret";
  return j;
}

class OnboardingTest : public test_support::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!test_support::ScratchSecureStorage::serviceReachable())
      GTEST_SKIP() << "no D-Bus session for a secret service: run the suite through scripts/test.sh";
    QStringList keys{ZatcaSecureStore::activeEnvironmentKey()};
    for (Env e : {Env::sandbox, Env::simulation, Env::production})
      for (const QString& item : ZatcaSecureStore::items()) keys << ZatcaSecureStore::key(e, item);
    secrets_ = std::make_unique<test_support::ScratchSecureStorage>(keys);
    gateway_ = std::make_unique<FakeGateway>();
    platform::Preferences::setString(QString::fromLatin1(kGatewayHostKey),
                                     QStringLiteral("127.0.0.1:%1").arg(gateway_->port()));
    authority_.serveOnboarding(*gateway_, kSandboxBase);
  }
  void TearDown() override {
    GatewayClient::setExchangeLimitForTesting(std::nullopt);
    gateway_.reset();
    secrets_.reset();
    DataTest::TearDown();
  }

  // Onboarded, and through its compliance steps (the production tests start
  // from there).
  void comply(const QString& otp = QStringLiteral("123456")) {
    runTask(ZatcaOnboardingService::requestCompliance(test_support::validConfig(), otp, Env::sandbox));
    authority_.passAllComplianceSteps();
  }
  QString complianceFailure(const QString& otp = QStringLiteral("123456"),
                            ZatcaPhase2Config config = test_support::validConfig()) {
    return failureOf([&] { runTask(ZatcaOnboardingService::requestCompliance(config, otp, Env::sandbox)); });
  }
  QString productionFailure() {
    return failureOf([&] { runTask(ZatcaOnboardingService::issueProductionCertificate(Env::sandbox)); });
  }

  struct Snapshot {
    std::optional<QString> key;
    std::optional<ZatcaCredential> compliance;
    std::optional<ZatcaCredential> production;
    qint64 icv = 0;
    QString pih;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    return {runTask(ZatcaSecureStore::loadPrivateKey(Env::sandbox)),
            runTask(ZatcaSecureStore::loadCompliance(Env::sandbox)),
            runTask(ZatcaSecureStore::loadProduction(Env::sandbox)),
            runTask(ZatcaSecureStore::loadIcv(Env::sandbox)),
            runTask(ZatcaSecureStore::loadPih(Env::sandbox))};
  }

  std::unique_ptr<test_support::ScratchSecureStorage> secrets_;
  std::unique_ptr<FakeGateway> gateway_;
  test_support::DeviceAuthority authority_;
};

TEST_F(OnboardingTest, ComplianceSendsTheTrimmedOtpAndARequestForTheKeyItThenStores) {
  // The environment is the caller's, whatever is active.
  runTask(ZatcaSecureStore::setEnvironment(Env::production));
  comply(QStringLiteral(" 123456 "));

  const auto requests = gateway_->requestsTo(kCompliancePath);
  ASSERT_EQ(requests.size(), 1u);
  const test_support::GatewayRequest& r = requests[0];
  EXPECT_EQ(r.header("OTP"), "123456");
  EXPECT_EQ(r.header("Accept-Version"), "V2");
  EXPECT_EQ(r.header("Accept-Language"), "en");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_FALSE(r.hasHeader("Authorization"));
  const Json body = Json::parse(r.body.toStdString());
  ASSERT_EQ(body.size(), 1u);
  const QString csr =
      QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(body["csr"].get<std::string>())));
  EXPECT_TRUE(csr.startsWith(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----\n")));

  const std::optional<QString> key = runTask(ZatcaSecureStore::loadPrivateKey(Env::sandbox));
  ASSERT_TRUE(key);
  const std::optional<ZatcaCredential> compliance = runTask(ZatcaSecureStore::loadCompliance(Env::sandbox));
  ASSERT_TRUE(compliance);
  EXPECT_EQ(compliance->secret, QStringLiteral("compliance-secret-A1b2"));
  EXPECT_EQ(compliance->requestID, QStringLiteral("1234567890123"));  // a number in the answer
  EXPECT_TRUE(compliance->certificate.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----\n")));
  EXPECT_TRUE(compliance->certificate.endsWith(QStringLiteral("\n-----END CERTIFICATE-----\n")));
  // The certificate was issued for the request, so for the stored key.
  EXPECT_EQ(CertificateUtil::getCertificateInfo(compliance->certificate).publicKey,
            QString::fromLatin1(EcPrivateKey::fromPem(*key).publicKeyInfo().toBase64()));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadConfig(Env::sandbox)), test_support::validConfig());
  EXPECT_EQ(runTask(ZatcaSecureStore::loadCredentialVat(Env::sandbox)), QStringLiteral("399999999900003"));
  EXPECT_TRUE(runTask(ZatcaSecureStore::isEnabled(Env::sandbox)));
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadPrivateKey(Env::production)));
}

TEST_F(OnboardingTest, AnOtpThatIsNotSixDigitsOrAnIncompleteConfigurationIsRefusedBeforeAnythingIsSent) {
  for (const char* otp : {"12345", "1234567", "12a456", "", "１２３４５６"}) {
    SCOPED_TRACE(otp);
    EXPECT_EQ(complianceFailure(QString::fromUtf8(otp)),
              QStringLiteral("The ZATCA OTP must contain 6 digits."));
  }
  ZatcaPhase2Config incomplete = test_support::validConfig();
  incomplete.city = QStringLiteral("  ");
  EXPECT_EQ(complianceFailure(QStringLiteral("123456"), incomplete),
            QStringLiteral("Complete all required ZATCA business fields."));
  EXPECT_TRUE(gateway_->requests().empty());
  EXPECT_EQ(snapshot(),
            (Snapshot{std::nullopt, std::nullopt, std::nullopt, 0, QString::fromLatin1(kInitialPih)}));
}

TEST_F(OnboardingTest, AFailedComplianceRequestLeavesTheEarlierKeyCredentialsAndChain) {
  comply();
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 5, QStringLiteral("pih-5")));
  runTask(ZatcaOnboardingService::issueProductionCertificate(Env::sandbox));
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 6, QStringLiteral("pih-6")));
  const Snapshot before = snapshot();

  gateway_->on(
      "POST", kCompliancePath,
      GatewayReply::json({{"errors", {{{"code", "Invalid-CSR"}, {"message", "bad request"}}}}}, 400));
  EXPECT_EQ(
      complianceFailure(),
      QStringLiteral(
          "ZATCA compliance CSID request failed (HTTP 400): [{code: Invalid-CSR, message: bad request}]"));
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(300));
  gateway_->on("POST", kCompliancePath, GatewayReply::hold());
  EXPECT_TRUE(complianceFailure().contains(QStringLiteral("timed out")));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(OnboardingTest, ACompleteCredentialWithStatus201IsRefusedAndQuotedWithItsSecretsMasked) {
  const QString certificate = authority_.issueForKey(EcPrivateKey::generate().toPem());
  const Json answer = credentialAnswer(certificate);
  gateway_->on("POST", kCompliancePath, GatewayReply::json(answer, 201));
  const QString failure = complianceFailure();
  EXPECT_TRUE(failure.startsWith(QStringLiteral("ZATCA compliance CSID request failed (HTTP 201): {")))
      << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("\"binarySecurityToken\":\"***\"")));
  EXPECT_TRUE(failure.contains(QStringLiteral("\"secret\":\"***\"")));
  EXPECT_TRUE(failure.contains(QStringLiteral("\"requestID\":1234567890123")));
  EXPECT_FALSE(failure.contains(QStringLiteral("Qw3rty")));
  EXPECT_FALSE(
      failure.contains(QString::fromStdString(answer["binarySecurityToken"].get<std::string>()).left(20)));
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadPrivateKey(Env::sandbox)));
}

TEST_F(OnboardingTest, ARequestIdentifierIsNeededForComplianceButNotForProduction) {
  const QString certificate = authority_.issueForKey(EcPrivateKey::generate().toPem());
  gateway_->on("POST", kCompliancePath, GatewayReply::json(credentialAnswer(certificate, false)));
  EXPECT_EQ(complianceFailure(),
            QStringLiteral("ZATCA compliance CSID request response did not contain credentials."));

  authority_.serveOnboarding(*gateway_, kSandboxBase);
  comply();
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 1, QStringLiteral("pih-1")));
  gateway_->on("POST", kProductionPath, GatewayReply::json(credentialAnswer(certificate, false)));
  EXPECT_EQ(productionFailure(), QString());
  const std::optional<ZatcaCredential> production = runTask(ZatcaSecureStore::loadProduction(Env::sandbox));
  ASSERT_TRUE(production);
  EXPECT_EQ(production->secret, QStringLiteral("Qw3rty-secret"));
}

TEST_F(OnboardingTest, ProductionExchangesTheComplianceCredentialAndRestartsTheChain) {
  comply();
  EXPECT_EQ(productionFailure(),
            QStringLiteral("Validate at least one simplified invoice before requesting a production CSID."));
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 3, QStringLiteral("pih-3")));
  EXPECT_EQ(productionFailure(), QString());

  const auto requests = gateway_->requestsTo(kProductionPath);
  ASSERT_EQ(requests.size(), 1u);
  const ZatcaCredential compliance = *runTask(ZatcaSecureStore::loadCompliance(Env::sandbox));
  const QByteArray user = CertificateUtil::cleanCertificatePem(compliance.certificate).toUtf8().toBase64();
  EXPECT_EQ(requests[0].header("Authorization"),
            "Basic " + (user + ":" + compliance.secret.toUtf8()).toBase64());
  EXPECT_EQ(requests[0].header("Accept-Version"), "V2");
  EXPECT_EQ(requests[0].body, QByteArray("{\"compliance_request_id\":1234567890123}"));

  const std::optional<ZatcaCredential> production = runTask(ZatcaSecureStore::loadProduction(Env::sandbox));
  ASSERT_TRUE(production);
  EXPECT_EQ(production->secret, QStringLiteral("production-secret-Z9y8"));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 0);
  EXPECT_EQ(runTask(ZatcaSecureStore::loadPih(Env::sandbox)), QString::fromLatin1(kInitialPih));
}

TEST_F(OnboardingTest, ProductionNeedsAComplianceCredentialAndNamesAnEmptyServerErrorPlainly) {
  EXPECT_EQ(productionFailure(), QStringLiteral("Request a compliance certificate first."));
  comply();
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 2, QStringLiteral("pih-2")));
  gateway_->on("POST", kProductionPath, GatewayReply::raw("", 500));
  EXPECT_EQ(productionFailure(), QStringLiteral("ZATCA production CSID request failed (HTTP 500)."));
  EXPECT_FALSE(runTask(ZatcaSecureStore::loadProduction(Env::sandbox)));
  EXPECT_EQ(runTask(ZatcaSecureStore::loadIcv(Env::sandbox)), 2);
}

TEST_F(OnboardingTest, NoLogLineHoldsTheKeyTheSecretsTheOtpOrTheToken) {
  test_support::LogCapture log;
  comply(QStringLiteral("123456"));
  runTask(ZatcaSecureStore::commitChain(Env::sandbox, 1, QStringLiteral("pih-1")));
  runTask(ZatcaOnboardingService::issueProductionCertificate(Env::sandbox));
  const QString certificate = authority_.issueForKey(EcPrivateKey::generate().toPem());
  gateway_->on("POST", kCompliancePath, GatewayReply::json(credentialAnswer(certificate), 201));
  complianceFailure();
  GatewayClient::setExchangeLimitForTesting(std::chrono::milliseconds(200));
  gateway_->on("POST", kCompliancePath, GatewayReply::hold());
  complianceFailure();

  const QString key = *runTask(ZatcaSecureStore::loadPrivateKey(Env::sandbox));
  const QStringList keyLines = key.split(QLatin1Char('\n'));
  const ZatcaCredential production = *runTask(ZatcaSecureStore::loadProduction(Env::sandbox));
  QStringList forbidden{keyLines.at(1),
                        QStringLiteral("compliance-secret-A1b2"),
                        production.secret,
                        QStringLiteral("Qw3rty-secret"),
                        QStringLiteral("123456"),
                        QString::fromLatin1(test_support::DeviceAuthority::tokenFor(certificate)).left(24)};
  for (const QString& line : log.lines())
    for (const QString& secret : forbidden) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST(CredentialAnswer, EachBodyGivesItsCredentialOrItsMessage) {
  const QString what = QStringLiteral("compliance CSID request");
  const QByteArray token = QByteArray("MIIBody").toBase64();
  const ZatcaCredential ok = ZatcaOnboardingService::certificateFromResponse(
      what, true, "{\"requestID\":\"r-1\",\"binarySecurityToken\":\"" + token + "\",\"secret\":7}", 200);
  EXPECT_EQ(ok, (ZatcaCredential{
                    QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIBody\n-----END CERTIFICATE-----\n"),
                    QStringLiteral("7"), QStringLiteral("r-1")}));

  struct Case {
    QByteArray body;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"{\"binarySecurityToken\":\"" + token + "\",\"secret\":\"\",\"requestID\":1}", 200,
       "ZATCA compliance CSID request response did not contain credentials."},
      {"{\"binarySecurityToken\":\"" + token + "\",\"secret\":\"s\",\"requestID\":null}", 200,
       "ZATCA compliance CSID request response did not contain credentials."},
      {"{\"binarySecurityToken\":\"@@@\",\"secret\":\"s\",\"requestID\":1}", 200,
       "ZATCA compliance CSID request returned an invalid certificate."},
      {"{\"binarySecurityToken\":\"" + QByteArray("\xff\xfe").toBase64() +
           "\",\"secret\":\"s\",\"requestID\":1}",
       200, "ZATCA compliance CSID request returned an invalid certificate."},
      {"[1,2]", 200, "ZATCA compliance CSID request failed (HTTP 200): [1,2]"},
      {"not json ", 400, "ZATCA compliance CSID request failed (HTTP 400): not json"},
      {"{\"errors\":[{\"message\":\"inner\"}]}", 400,
       "ZATCA compliance CSID request failed (HTTP 400): [{message: inner}]"},
      {"[{\"code\":1},{\"detail\":\"second\"}]", 400,
       "ZATCA compliance CSID request failed (HTTP 400): second"},
      {"{\"error\":{\"message\":\"nested\"},\"detail\":\"d\"}", 409,
       "ZATCA compliance CSID request failed (HTTP 409): nested"},
      {"{\"message\":null,\"errorMessages\":[\"x\"]}", 422,
       "ZATCA compliance CSID request failed (HTTP 422): [x]"},
      {"{}", 503, "ZATCA compliance CSID request failed (HTTP 503): {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    EXPECT_EQ(
        failureOf([&] { ZatcaOnboardingService::certificateFromResponse(what, true, c.body, c.status); }),
        QString::fromUtf8(c.message));
  }
}

TEST(ProductionRequestBody, ADecimalIdentifierIsSentAsANumberAnythingElseAsText) {
  EXPECT_EQ(ZatcaOnboardingService::buildProductionRequestBody(QStringLiteral("1234567890123")),
            QByteArray("{\"compliance_request_id\":1234567890123}"));
  EXPECT_EQ(ZatcaOnboardingService::buildProductionRequestBody(QStringLiteral("12a")),
            QByteArray("{\"compliance_request_id\":\"12a\"}"));
  EXPECT_EQ(ZatcaOnboardingService::buildProductionRequestBody(QString()),
            QByteArray("{\"compliance_request_id\":\"\"}"));
  EXPECT_EQ(ZatcaOnboardingService::buildComplianceRequestBody(QStringLiteral("PEM")),
            QByteArray("{\"csr\":\"UEVN\"}"));
}

}  // namespace
