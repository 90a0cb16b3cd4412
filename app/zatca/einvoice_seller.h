#pragma once
// The seller of an e-invoice: the taxpayer of the stored configuration, with
// its registered address. Not the purchasing supplier of the store.

#include <app/zatca/zatca_phase2_config.h>

#include <QString>

namespace zatca {

class Address {
 public:
  Address(QString city, QString citySubdivision, QString street, QString buildingNumber,
          QString plotIdentification, QString postalZone, QString countryCode);

  const QString city;
  const QString citySubdivision;  // district
  const QString street;
  const QString buildingNumber;
  const QString plotIdentification;
  const QString postalZone;
  const QString countryCode;
};

class Location : public Address {
 public:
  using Address::Address;

  // buildingNumber + " " + street + ", " + city: the branch's location in the
  // device certificate request.
  QString branchLocation() const;
};

class Supplier {
 public:
  Supplier(QString vatNumber, QString crn, QString registrationName, Location location);

  // The seller of the stored configuration; an empty plot identification
  // takes the building number, and the country is "SA".
  static Supplier fromConfig(const ZatcaPhase2Config& config);

  const QString vatNumber;
  const QString crn;
  const QString registrationName;
  const Location location;
};

}  // namespace zatca
