#include <app/zatca/einvoice_seller.h>

#include <utility>

namespace zatca {

Address::Address(QString city_, QString citySubdivision_, QString street_, QString buildingNumber_,
                 QString plotIdentification_, QString postalZone_, QString countryCode_)
    : city(std::move(city_)),
      citySubdivision(std::move(citySubdivision_)),
      street(std::move(street_)),
      buildingNumber(std::move(buildingNumber_)),
      plotIdentification(std::move(plotIdentification_)),
      postalZone(std::move(postalZone_)),
      countryCode(std::move(countryCode_)) {}

QString Location::branchLocation() const {
  return buildingNumber + QLatin1Char(' ') + street + QStringLiteral(", ") + city;
}

Supplier::Supplier(QString vatNumber_, QString crn_, QString registrationName_, Location location_)
    : vatNumber(std::move(vatNumber_)),
      crn(std::move(crn_)),
      registrationName(std::move(registrationName_)),
      location(std::move(location_)) {}

Supplier Supplier::fromConfig(const ZatcaPhase2Config& c) {
  return Supplier(c.vatNumber, c.crn, c.sellerName,
                  Location(c.city, c.district, c.street, c.building,
                           c.plotIdentification.isEmpty() ? c.building : c.plotIdentification, c.postalCode,
                           QStringLiteral("SA")));
}

}  // namespace zatca
