#pragma once
// The two invoice calls of the e-invoicing gateway: the compliance check of a
// signed document (with the compliance credential) and its reporting (with
// the production credential). Which answers count as accepted, and how a
// refusal becomes the sentence the order keeps.

#include <app/zatca/gateway_json.h>
#include <app/zatca/zatca_environment.h>

#include <QString>

#include <QCoroTask>

#include <optional>

namespace zatca {

class ZatcaPhase2Service {
 public:
  ZatcaPhase2Service() = delete;

  // POST to the environment's base URL + "/" + path with the Basic
  // authorisation of the certificate body and secret. The decoded answer
  // (none when not JSON) on 200 and 202; ZatcaFailure otherwise.
  static QCoro::Task<std::optional<GatewayJson>> postInvoice(QString certificateBody, QString path,
                                                             ZatcaEnvironment environment,
                                                             QString invoiceHash, QString label,
                                                             QString secret, QString signedXml, QString uuid,
                                                             std::optional<QString> clearanceStatus = {});
  // "compliance/invoices", labelled "compliance check".
  static QCoro::Task<std::optional<GatewayJson>> checkInvoiceCompliance(QString certificateBody,
                                                                        ZatcaEnvironment environment,
                                                                        QString invoiceHash, QString secret,
                                                                        QString signedXml, QString uuid);
  // "invoices/reporting/single", labelled "reporting", Clearance-Status "0".
  static QCoro::Task<std::optional<GatewayJson>> reportInvoice(QString certificateBody,
                                                               ZatcaEnvironment environment,
                                                               QString invoiceHash, QString secret,
                                                               QString signedXml, QString uuid);

  // Throws ZatcaFailure when the answer holds validation errors or says the
  // invoice was not reported; warnings pass.
  static void throwIfRejected(const std::optional<GatewayJson>& answer);
  // "message", "error" or "detail", the first that is not blank.
  static std::optional<QString> gatewayMessage(const std::optional<GatewayJson>& answer);

  // The value of the Authorization header: "Basic " + Base64 of
  // Base64(certificate body) + ":" + secret.
  static QByteArray basicAuthorization(const QString& certificateBody, const QString& secret);
};

}  // namespace zatca
