#pragma once
// The records of the e-invoicing credential store: the taxpayer and device
// details of one environment, a credential issued by the gateway, and the
// snapshot of what an environment holds.

#include <app/store/record.h>

#include <QString>

namespace zatca {

// Thirteen texts, never absent (a missing value is the empty text).
struct ZatcaPhase2Config {
  QString sellerName;
  QString vatNumber;
  QString crn;
  QString egsUuid;
  QString deviceId;
  QString branchName;
  QString industry;
  QString street;
  QString building;
  QString district;
  QString city;
  QString postalCode;
  QString plotIdentification;

  // Each key's value in its text form; missing or null gives the empty text;
  // unknown keys are ignored.
  static ZatcaPhase2Config fromJson(const store::Record& json);
  // All thirteen keys, in the order above.
  store::Record toJson() const;
  // Every text but the plot identification filled in after trimming; the
  // VAT number as stored is 15 digits starting and ending with 3, and the
  // postal code as stored is 5 digits.
  bool isValid() const;

  bool operator==(const ZatcaPhase2Config&) const = default;
};

// One CSID: the certificate in PEM form, the gateway's API secret for it and
// the gateway's request identifier (empty for a production credential read
// back from the store).
struct ZatcaCredential {
  QString certificate;
  QString secret;
  QString requestID;

  bool operator==(const ZatcaCredential&) const = default;
};

struct ZatcaPhase2Status {
  bool hasConfig = false;
  bool hasPrivateKey = false;
  bool hasCompliance = false;
  bool hasProduction = false;
  bool enabled = false;
  qint64 icv = 0;

  bool operator==(const ZatcaPhase2Status&) const = default;
};

}  // namespace zatca
