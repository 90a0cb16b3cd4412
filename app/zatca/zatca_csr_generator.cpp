#include <app/zatca/der.h>
#include <app/zatca/ec_key.h>
#include <app/zatca/zatca_csr_generator.h>

namespace zatca {

namespace {

QByteArray attribute(const char* type, const QByteArray& value) {
  return der::set({der::sequence({der::oid(QString::fromLatin1(type)), value})});
}

QByteArray subjectName(const CSRConfigProps& p) {
  return der::sequence({attribute("2.5.4.3", der::utf8String(p.commonName)),
                        attribute("2.5.4.11", der::utf8String(p.branchName)),
                        attribute("2.5.4.10", der::utf8String(p.taxpayerName)),
                        attribute("2.5.4.6", der::printableString(QStringLiteral("SA")))});
}

QByteArray unitName(const CSRConfigProps& p) {
  const QString serial = QStringLiteral("1-") + p.solutionName + QStringLiteral("|2-") + p.egsModel +
                         QStringLiteral("|3-") + p.egsUuid;
  return der::sequence({attribute("2.5.4.4", der::utf8String(serial)),
                        attribute("0.9.2342.19200300.100.1.1", der::utf8String(p.vatNumber)),
                        attribute("2.5.4.12", der::utf8String(QStringLiteral("0100"))),
                        attribute("2.5.4.26", der::utf8String(p.registeredAddress)),
                        attribute("2.5.4.15", der::utf8String(p.businessCategory))});
}

QByteArray extensionAttributes(const CSRConfigProps& p) {
  const QByteArray templateExtension =
      der::sequence({der::oid(QStringLiteral("1.3.6.1.4.1.311.20.2")),
                     der::octetString(der::utf8String(ZatcaCsrGenerator::templateName(p.environment)))});
  const QByteArray alternativeName =
      der::sequence({der::oid(QStringLiteral("2.5.29.17")),
                     der::octetString(der::sequence({der::element(0xA4, unitName(p))}))});
  const QByteArray request = der::sequence({der::oid(QStringLiteral("1.2.840.113549.1.9.14")),
                                            der::set({der::sequence({templateExtension, alternativeName})})});
  return der::element(0xA0, request);
}

}  // namespace

CSRConfigProps EGSUnitInfo::toCsrProps(ZatcaEnvironment environment) const {
  CSRConfigProps p;
  p.environment = environment;
  p.egsModel = QString::fromLatin1(kEgsModel);
  p.egsUuid = uuid;
  p.solutionName = QString::fromLatin1(kSolutionName);
  p.vatNumber = vatNumber;
  p.registeredAddress = location.branchLocation();
  p.businessCategory = branchIndustry;
  p.branchName = branchName;
  p.taxpayerName = taxpayerName;
  p.commonName = deviceId;
  return p;
}

QString ZatcaCsrGenerator::templateName(ZatcaEnvironment environment) {
  const QString wire = wireName(environment);
  if (wire == QLatin1String("simulation")) return QStringLiteral("PREZATCA-Code-Signing");
  if (wire == QLatin1String("production")) return QStringLiteral("ZATCA-Code-Signing");
  return QStringLiteral("TSTZATCA-Code-Signing");
}

QString ZatcaCsrGenerator::generate(const QString& privateKeyPem, const CSRConfigProps& props) {
  const EcPrivateKey key = EcPrivateKey::fromPem(privateKeyPem);
  const QByteArray info = der::sequence(
      {der::smallInteger(0), subjectName(props), key.publicKeyInfo(), extensionAttributes(props)});
  const QByteArray algorithm = der::sequence({der::oid(QStringLiteral("1.2.840.10045.4.3.2"))});
  const QByteArray request = der::sequence({info, algorithm, der::bitString(key.sign(info))});
  return der::pem(QStringLiteral("CERTIFICATE REQUEST"), request);
}

}  // namespace zatca
