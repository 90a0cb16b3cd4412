#include <app/zatca/certificate_manager.h>
#include <app/zatca/certificate_util.h>
#include <app/zatca/gateway_client.h>
#include <app/zatca/zatca_failure.h>
#include <app/zatca/zatca_onboarding_service.h>
#include <app/zatca/zatca_secure_store.h>

#include <QRegularExpression>
#include <QStringDecoder>

namespace zatca {

namespace {

ZatcaFailure stateFailure(const QString& message) { return ZatcaFailure(FailureKind::state, message); }

QCoro::Task<ZatcaCredential> send(QString what, bool requireRequestId, QUrl url, GatewayHeaders headers,
                                  QByteArray body) {
  auto exchange = GatewayClient::post(std::move(url), std::move(headers), std::move(body));
  const GatewayAnswer answer = co_await exchange;
  co_return ZatcaOnboardingService::certificateFromResponse(what, requireRequestId, answer.body,
                                                            answer.status);
}

}  // namespace

std::optional<QString> ZatcaOnboardingService::gatewayMessage(const GatewayJson& value) {
  if (value.is_array()) {
    for (const GatewayJson& item : value)
      if (std::optional<QString> m = gatewayMessage(item)) return m;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"message", "error", "detail", "errors", "errorMessages"}) {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) continue;
    if (it->is_object())
      if (std::optional<QString> m = gatewayMessage(*it)) return m;
    const QString text = textForm(*it).trimmed();
    if (!text.isEmpty()) return text;
  }
  return std::nullopt;
}

ZatcaCredential ZatcaOnboardingService::certificateFromResponse(const QString& what, bool requireRequestId,
                                                                const QByteArray& body, int status) {
  const std::optional<GatewayJson> json = decodeGatewayJson(body);
  if (status == 200 && json && json->is_object()) {
    const QString token = memberText(*json, "binarySecurityToken").value_or(QString());
    const QString secret = memberText(*json, "secret").value_or(QString());
    const QString requestId = memberText(*json, "requestID").value_or(QString());
    if (token.isEmpty() || secret.isEmpty() || (requireRequestId && requestId.isEmpty()))
      throw stateFailure(QStringLiteral("ZATCA ") + what +
                         QStringLiteral(" response did not contain credentials."));
    auto decoded = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString certificate;
    if (decoded) certificate = utf8.decode(*decoded);
    if (!decoded || utf8.hasError())
      throw stateFailure(QStringLiteral("ZATCA ") + what +
                         QStringLiteral(" returned an invalid certificate."));
    return {QStringLiteral("-----BEGIN CERTIFICATE-----\n") + certificate +
                QStringLiteral("\n-----END CERTIFICATE-----\n"),
            secret, requestId};
  }
  std::optional<QString> message = json ? gatewayMessage(*json) : std::nullopt;
  if (!message && !body.trimmed().isEmpty()) message = QString::fromUtf8(body).trimmed();
  // A body quoted whole may be a complete credential sent with the wrong
  // status: its token and secret never reach a message.
  if (message) message = maskCredentials(*message);
  throw stateFailure(QStringLiteral("ZATCA ") + what + QStringLiteral(" failed (HTTP ") +
                     QString::number(status) + QLatin1Char(')') +
                     (message ? QStringLiteral(": ") + *message : QStringLiteral(".")));
}

QByteArray ZatcaOnboardingService::buildComplianceRequestBody(const QString& csrPem) {
  GatewayJson body = GatewayJson::object();
  body["csr"] = csrPem.toUtf8().toBase64().toStdString();
  return QByteArray::fromStdString(body.dump());
}

QByteArray ZatcaOnboardingService::buildProductionRequestBody(const QString& requestId) {
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  bool fits = false;
  const qint64 number = integer.match(requestId).hasMatch() ? requestId.toLongLong(&fits) : 0;
  GatewayJson body = GatewayJson::object();
  if (fits)
    body["compliance_request_id"] = number;
  else
    body["compliance_request_id"] = requestId.toStdString();
  return QByteArray::fromStdString(body.dump());
}

Location ZatcaOnboardingService::location(const ZatcaPhase2Config& c) {
  return Location(c.city, c.district, c.street, c.building,
                  c.plotIdentification.isEmpty() ? c.building : c.plotIdentification, c.postalCode,
                  QStringLiteral("SA"));
}

EGSUnitInfo ZatcaOnboardingService::unitInfo(const ZatcaPhase2Config& c) {
  return EGSUnitInfo{c.egsUuid,    c.deviceId,  QString::fromLatin1(kEgsModel),
                     c.sellerName, c.vatNumber, c.branchName,
                     c.industry,   location(c)};
}

QCoro::Task<> ZatcaOnboardingService::requestCompliance(ZatcaPhase2Config config, QString otp,
                                                        ZatcaEnvironment environment) {
  if (!config.isValid())
    throw ZatcaFailure(FailureKind::validation,
                       QStringLiteral("Complete all required ZATCA business fields."));
  const QString code = otp.trimmed();
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  if (!sixDigits.match(code).hasMatch())
    throw ZatcaFailure(FailureKind::validation, QStringLiteral("The ZATCA OTP must contain 6 digits."));

  const EGSUnitInfo unit = unitInfo(config);
  const QString privateKeyPem =
      CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  const QString csr = ZatcaCsrGenerator::generate(privateKeyPem, unit.toCsrProps(environment));

  const GatewayHeaders headers{{"Accept-Version", "V2"},
                               {"Accept-Language", "en"},
                               {"Content-Type", "application/json"},
                               {"OTP", code.toLatin1()}};
  auto request = send(QStringLiteral("compliance CSID request"), true,
                      gatewayUrl(API(environment).getBaseUrl(), QStringLiteral("/compliance")), headers,
                      buildComplianceRequestBody(csr));
  const ZatcaCredential credential = co_await request;

  // Refused before the old credential is cleared: a credential too large
  // for this computer's store must not cost the one that works.
  ZatcaSecureStore::checkCredential(credential);
  ZatcaSecureStore::checkEntry(privateKeyPem);
  auto clear = ZatcaSecureStore::clearCredentials(environment);
  co_await clear;
  auto saveConfig = ZatcaSecureStore::saveConfig(config, environment);
  co_await saveConfig;
  auto saveKey = ZatcaSecureStore::savePrivateKey(privateKeyPem, environment);
  co_await saveKey;
  auto saveCompliance = ZatcaSecureStore::saveCompliance(credential, environment);
  co_await saveCompliance;
  auto saveVat = ZatcaSecureStore::saveCredentialVat(config.vatNumber, environment);
  co_await saveVat;
  auto enable = ZatcaSecureStore::setEnabled(true, environment);
  co_await enable;
}

QCoro::Task<> ZatcaOnboardingService::issueProductionCertificate(ZatcaEnvironment environment) {
  auto loadCompliance = ZatcaSecureStore::loadCompliance(environment);
  const std::optional<ZatcaCredential> compliance = co_await loadCompliance;
  if (!compliance) throw stateFailure(QStringLiteral("Request a compliance certificate first."));
  auto loadIcv = ZatcaSecureStore::loadIcv(environment);
  const qint64 icv = co_await loadIcv;
  if (icv == 0)
    throw stateFailure(
        QStringLiteral("Validate at least one simplified invoice before requesting a production CSID."));

  const QString user =
      QString::fromLatin1(CertificateUtil::cleanCertificatePem(compliance->certificate).toUtf8().toBase64());
  const QByteArray authorization =
      QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + compliance->secret).toUtf8().toBase64();
  const GatewayHeaders headers{{"Accept-Version", "V2"},
                               {"Accept-Language", "en"},
                               {"Content-Type", "application/json"},
                               {"Authorization", authorization}};
  auto request = send(QStringLiteral("production CSID request"), false,
                      gatewayUrl(API(environment).getBaseUrl(), QStringLiteral("/production/csids")), headers,
                      buildProductionRequestBody(compliance->requestID));
  const ZatcaCredential production = co_await request;

  ZatcaSecureStore::checkCredential(production);
  auto save = ZatcaSecureStore::saveProduction(production, environment);
  co_await save;
  auto restart = ZatcaSecureStore::commitChain(environment, 0, QString::fromLatin1(kInitialPih));
  co_await restart;
}

}  // namespace zatca
