#pragma once
// Onboarding of this device with the tax authority's e-invoicing gateway:
// the compliance step (a new key, a certificate request and the user's
// one-time password give the compliance credential) and the production step
// (the compliance credential is exchanged for the production one and the
// invoice chain starts again). Both work on the environment their caller
// names and write to the store only after the gateway has answered with a
// credential, so a failed step leaves everything as it was.

#include <app/zatca/einvoice_seller.h>
#include <app/zatca/gateway_json.h>
#include <app/zatca/zatca_csr_generator.h>
#include <app/zatca/zatca_environment.h>
#include <app/zatca/zatca_phase2_config.h>

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zatca {

class ZatcaOnboardingService {
 public:
  ZatcaOnboardingService() = delete;

  // Throws ZatcaFailure: validation for an invalid configuration or an OTP
  // that is not six digits once trimmed (before any key is made or request
  // sent), state for the gateway's refusal, transport when it gave no
  // answer; a failure of the secure store as that store raises it.
  static QCoro::Task<> requestCompliance(ZatcaPhase2Config config, QString otp, ZatcaEnvironment environment);
  // Throws ZatcaFailure (state) without a compliance credential or before
  // one invoice has passed the compliance check; otherwise as above.
  static QCoro::Task<> issueProductionCertificate(ZatcaEnvironment environment);

  // The credential of a gateway answer, or ZatcaFailure (state). `what`:
  // "compliance CSID request" or "production CSID request". A quoted body
  // has its token and secret masked.
  static ZatcaCredential certificateFromResponse(const QString& what, bool requireRequestId,
                                                 const QByteArray& body, int status);
  // {"csr": Base64 of the PEM text}.
  static QByteArray buildComplianceRequestBody(const QString& csrPem);
  // {"compliance_request_id": a number when the text is a decimal integer,
  // else the text}.
  static QByteArray buildProductionRequestBody(const QString& requestId);

  // The first message of an error body: an array's elements in order, an
  // object's "message", "error", "detail", "errors", "errorMessages".
  static std::optional<QString> gatewayMessage(const GatewayJson& value);
  // The seller's location from the configuration; an empty plot
  // identification takes the building number.
  static Location location(const ZatcaPhase2Config& config);
  static EGSUnitInfo unitInfo(const ZatcaPhase2Config& config);
};

}  // namespace zatca
