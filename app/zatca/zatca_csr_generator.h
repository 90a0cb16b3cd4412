#pragma once
// The certificate signing request that names the device, the taxpayer and
// the branch in the form the tax authority prescribes: the subject's parts
// in the order CN, OU, O, C (C a PrintableString, the others UTF8String),
// the certificate template of the environment and the unit's details as a
// directory name in the subject alternative name.

#include <app/zatca/einvoice_seller.h>
#include <app/zatca/zatca_environment.h>

#include <QString>

namespace zatca {

struct CSRConfigProps {
  ZatcaEnvironment environment = ZatcaEnvironment::sandbox;
  QString egsModel;
  QString egsUuid;
  QString solutionName;
  QString vatNumber;
  QString registeredAddress;
  QString businessCategory;
  QString branchName;
  QString taxpayerName;
  QString commonName;
};

// The e-invoice generation unit: this device, as the onboarding names it.
struct EGSUnitInfo {
  QString uuid;
  QString deviceId;
  QString model;
  QString taxpayerName;
  QString vatNumber;
  QString branchName;
  QString branchIndustry;
  Location location;

  CSRConfigProps toCsrProps(ZatcaEnvironment environment) const;
};

// "OrbayREST POS 6" and "OrbayREST": the model and solution names the
// device's certificate carries.
inline constexpr const char* kEgsModel = "OrbayREST POS 6";
inline constexpr const char* kSolutionName = "OrbayREST";

class ZatcaCsrGenerator {
 public:
  ZatcaCsrGenerator() = delete;

  // "TSTZATCA-Code-Signing", "PREZATCA-Code-Signing", "ZATCA-Code-Signing".
  static QString templateName(ZatcaEnvironment environment);

  // The request in PEM form (64-character lines, no final line feed), signed
  // with the key of `privateKeyPem`. Throws CryptoError.
  static QString generate(const QString& privateKeyPem, const CSRConfigProps& props);
};

}  // namespace zatca
