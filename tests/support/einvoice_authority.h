#pragma once
// A stand-in for the tax authority's issuing CA in the e-invoicing tests: a
// secp256k1 key that signs device certificates (ECDSA with SHA-256) for a
// certificate request or a device key, with a serial longer than 64 bits and
// an issuer name of the test's choosing. Also the gateway's onboarding
// routes on a FakeGateway, answering as the real gateway does.

#include <tests/support/fake_gateway.h>

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace test_support {

// Issuer parts in the order they stand in the certificate: {"DC", "local"},
// or a dotted identifier such as {"2.5.4.7", "Riyadh"}.
using NameParts = std::vector<QPair<QString, QString>>;

class DeviceAuthority {
 public:
  explicit DeviceAuthority(NameParts issuer = defaultIssuer());
  ~DeviceAuthority();

  // DC=local, DC=gov, DC=extgazt, CN=TSZEINVOICE-SubCA-1 in that order.
  static NameParts defaultIssuer();

  // A certificate (PEM) for the public key of the request. Throws when the
  // request does not read or its signature does not verify.
  QString issueForRequest(const QString& csrPem) const;
  // A certificate (PEM) for the public key of a device key in PEM.
  QString issueForKey(const QString& privateKeyPem) const;
  // The serial of the last certificate issued, in decimal.
  QString lastSerial() const;
  // The authority's public key as DER SubjectPublicKeyInfo.
  QByteArray publicKeyInfo() const;

  // "/compliance" under `basePath`: checks the OTP and answers 200 with a
  // certificate for the request's CSR, the secret and `requestId`; the
  // device's compliance steps start again. "/production/csids": 200 with a
  // new certificate and secret for the compliance certificate's key, once a
  // simplified invoice, a credit note and a debit note have passed their
  // compliance checks (checkCompliance) since that compliance credential;
  // before that 400, as the authority refuses. Both record into the
  // gateway's requests.
  void serveOnboarding(FakeGateway& gateway, const QString& basePath, QString otp = QStringLiteral("123456"),
                       QString requestId = QStringLiteral("1234567890123")) const;

  // "/compliance/invoices" under `basePath`: every document passes its
  // compliance check (checkCompliance).
  void serveComplianceChecks(FakeGateway& gateway, const QString& basePath) const;
  // A compliance check of the request's document: its type (388, 381, 383,
  // read from the signed XML) counts as passed, and the answer is the
  // gateway's PASS; a document whose amounts do not add up (checkAmounts)
  // is refused as reporting refuses it. For a test's own compliance route.
  GatewayReply checkCompliance(const GatewayRequest& request) const;
  // As if the device's three compliance documents had passed, for tests
  // that start from a device that went through its compliance steps.
  void passAllComplianceSteps() const;
  // The document types that passed since the last compliance credential.
  QStringList passedComplianceTypes() const;

  // The gateway's token for a certificate: Base64 of its Base64 body.
  static QByteArray tokenFor(const QString& certificatePem);

  // The amounts of a document checked as the authority checks them, on
  // their decimal texts and apart from the application's arithmetic: the
  // sums and roundings of BR-CO-10, -11, -12, -13, -14, -15, -16, BR-S-08,
  // BR-S-09, BR-KSA-50 and BR-KSA-51 are errors (the gateway refuses the
  // document), quantity times unit price against the line amount
  // (BR-KSA-EN16931-11) a warning (it reports it with the warning). Each
  // finding starts with its rule.
  struct AmountFindings {
    QStringList errors;
    QStringList warnings;
  };
  static AmountFindings checkAmounts(const QString& documentXml);
  // "/invoices/reporting/single" under `basePath`: the document's amounts
  // checked (checkAmounts); 400 with the errors and NOT_REPORTED when any,
  // else 202 with the warnings when any, else 200, both REPORTED. Recorded
  // into the gateway's requests.
  void serveReporting(FakeGateway& gateway, const QString& basePath) const;
  static GatewayReply report(const GatewayRequest& request);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace test_support
