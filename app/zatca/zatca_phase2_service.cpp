#include <app/zatca/gateway_client.h>
#include <app/zatca/zatca_failure.h>
#include <app/zatca/zatca_phase2_service.h>

namespace zatca {

namespace {

std::optional<QString> memberText(const GatewayJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return textForm(*it);
}

}  // namespace

QByteArray ZatcaPhase2Service::basicAuthorization(const QString& certificateBody, const QString& secret) {
  const QByteArray user = certificateBody.toUtf8().toBase64();
  return QByteArrayLiteral("Basic ") + (user + ':' + secret.toUtf8()).toBase64();
}

void ZatcaPhase2Service::throwIfRejected(const std::optional<GatewayJson>& answer) {
  if (!answer || !answer->is_object()) return;
  auto results = answer->find("validationResults");
  if (results != answer->end() && results->is_object()) {
    auto errors = results->find("errorMessages");
    if (errors != results->end() && errors->is_array() && !errors->empty()) {
      const GatewayJson& first = errors->front();
      std::optional<QString> message =
          first.is_object() ? memberText(first, "message") : std::optional<QString>(textForm(first));
      throw ZatcaFailure(FailureKind::state, QStringLiteral("ZATCA rejected the invoice: ") +
                                                 message.value_or(QStringLiteral("validation error")));
    }
  }
  if (const std::optional<QString> status = memberText(*answer, "reportingStatus");
      status && status->toUpper().contains(QLatin1String("NOT_REPORTED")))
    throw ZatcaFailure(FailureKind::state, QStringLiteral("ZATCA did not report the invoice."));
}

std::optional<QString> ZatcaPhase2Service::gatewayMessage(const std::optional<GatewayJson>& answer) {
  if (!answer || !answer->is_object()) return std::nullopt;
  for (const char* key : {"message", "error", "detail"}) {
    const std::optional<QString> text = memberText(*answer, key);
    if (text && !text->trimmed().isEmpty()) return text->trimmed();
  }
  return std::nullopt;
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::postInvoice(
    QString certificateBody, QString path, ZatcaEnvironment environment, QString invoiceHash, QString label,
    QString secret, QString signedXml, QString uuid, std::optional<QString> clearanceStatus) {
  GatewayHeaders headers{{"Accept-Version", "V2"},
                         {"Accept-Language", "en"},
                         {"Content-Type", "application/json"},
                         {"Authorization", basicAuthorization(certificateBody, secret)}};
  if (clearanceStatus) headers.append({"Clearance-Status", clearanceStatus->toUtf8()});
  GatewayJson body = GatewayJson::object();
  body["invoiceHash"] = invoiceHash.toStdString();
  body["uuid"] = uuid.toStdString();
  body["invoice"] = signedXml.toUtf8().toBase64().toStdString();
  const QUrl url = gatewayUrl(API(environment).getBaseUrl(), path);

  auto exchange = GatewayClient::post(url, headers, QByteArray::fromStdString(body.dump()));
  const GatewayAnswer reply = co_await exchange;
  const std::optional<GatewayJson> answer = decodeGatewayJson(reply.body);
  if (reply.status == 200 || reply.status == 202) co_return answer;

  throwIfRejected(answer);
  const QString status = QString::number(reply.status);
  if (reply.status == 401 || reply.status == 403)
    throw ZatcaFailure(
        FailureKind::state,
        QStringLiteral("ZATCA ") + label + QStringLiteral(" credentials were rejected (HTTP ") + status +
            QStringLiteral("). Re-onboard this device in ZATCA settings and try a new invoice."));
  const std::optional<QString> message = gatewayMessage(answer);
  throw ZatcaFailure(FailureKind::state,
                     QStringLiteral("ZATCA ") + label + QStringLiteral(" failed (HTTP ") + status +
                         QLatin1Char(')') +
                         (message ? QStringLiteral(": ") + *message : QStringLiteral(".")));
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::checkInvoiceCompliance(
    QString certificateBody, ZatcaEnvironment environment, QString invoiceHash, QString secret,
    QString signedXml, QString uuid) {
  auto call = postInvoice(std::move(certificateBody), QStringLiteral("compliance/invoices"), environment,
                          std::move(invoiceHash), QStringLiteral("compliance check"), std::move(secret),
                          std::move(signedXml), std::move(uuid));
  co_return co_await call;
}

QCoro::Task<std::optional<GatewayJson>> ZatcaPhase2Service::reportInvoice(QString certificateBody,
                                                                          ZatcaEnvironment environment,
                                                                          QString invoiceHash, QString secret,
                                                                          QString signedXml, QString uuid) {
  auto call = postInvoice(std::move(certificateBody), QStringLiteral("invoices/reporting/single"),
                          environment, std::move(invoiceHash), QStringLiteral("reporting"), std::move(secret),
                          std::move(signedXml), std::move(uuid), QStringLiteral("0"));
  co_return co_await call;
}

}  // namespace zatca
