#include <app/zatca/zatca_phase2_config.h>

#include <QRegularExpression>

namespace zatca {

namespace {

struct Field {
  const char* key;
  QString ZatcaPhase2Config::*member;
};

// The JSON keys in their written order.
constexpr Field kFields[] = {
    {"sellerName", &ZatcaPhase2Config::sellerName},
    {"vatNumber", &ZatcaPhase2Config::vatNumber},
    {"crn", &ZatcaPhase2Config::crn},
    {"egsUuid", &ZatcaPhase2Config::egsUuid},
    {"deviceId", &ZatcaPhase2Config::deviceId},
    {"branchName", &ZatcaPhase2Config::branchName},
    {"industry", &ZatcaPhase2Config::industry},
    {"street", &ZatcaPhase2Config::street},
    {"building", &ZatcaPhase2Config::building},
    {"district", &ZatcaPhase2Config::district},
    {"city", &ZatcaPhase2Config::city},
    {"postalCode", &ZatcaPhase2Config::postalCode},
    {"plotIdentification", &ZatcaPhase2Config::plotIdentification},
};

bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// The whole text, not a line of it: a trailing LF or blank fails.
bool matchesWhole(const QString& pattern, const QString& text) {
  const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
  return re.match(text).hasMatch();
}

}  // namespace

ZatcaPhase2Config ZatcaPhase2Config::fromJson(const store::Record& json) {
  ZatcaPhase2Config c;
  if (!json.is_object()) return c;
  for (const Field& f : kFields) c.*f.member = store::text(json, f.key);
  return c;
}

store::Record ZatcaPhase2Config::toJson() const {
  store::Record r = store::Record::object();
  for (const Field& f : kFields) r[f.key] = store::toStd(this->*f.member);
  return r;
}

bool ZatcaPhase2Config::isValid() const {
  return filled(sellerName) && matchesWhole(QStringLiteral("3[0-9]{13}3"), vatNumber) && filled(crn) &&
         filled(egsUuid) && filled(deviceId) && filled(branchName) && filled(industry) && filled(street) &&
         filled(building) && filled(district) && filled(city) &&
         matchesWhole(QStringLiteral("[0-9]{5}"), postalCode);
}

}  // namespace zatca
