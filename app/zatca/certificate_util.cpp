#include <app/zatca/certificate_util.h>
#include <app/zatca/der.h>
#include <app/zatca/ec_key.h>

#include <QStringList>

#include <algorithm>
#include <vector>

namespace zatca {

namespace {

const char* const kBadCertificate = "The e-invoicing certificate is not a valid X.509 certificate.";

QByteArray decodePem(const QString& text) {
  QStringList kept;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (!line.startsWith(QLatin1String("-----"))) kept << line.trimmed();
  const QByteArray body = kept.join(QString()).toLatin1();
  auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) throw CryptoError(kBadCertificate);
  return *decoded;
}

// The decimal text of a non-negative big-endian integer: long division by
// ten, one byte at a time (a serial number has at most 20 bytes).
QString decimal(const QByteArray& integerContent) {
  std::vector<unsigned char> number(integerContent.begin(), integerContent.end());
  QString out;
  while (!number.empty()) {
    std::vector<unsigned char> quotient;
    unsigned remainder = 0;
    for (unsigned char byte : number) {
      const unsigned current = remainder * 256 + byte;
      if (!quotient.empty() || current >= 10) quotient.push_back(static_cast<unsigned char>(current / 10));
      remainder = current % 10;
    }
    out.prepend(QLatin1Char(char('0' + remainder)));
    number = std::move(quotient);
  }
  return out.isEmpty() ? QStringLiteral("0") : out;
}

QString parseName(const der::Element& name) {
  QStringList pairs;
  for (const der::Element& rdn : name.children()) {
    const std::vector<der::Element> attributes = rdn.children();
    if (attributes.empty()) continue;
    const der::Element type = attributes.front().at(0);
    const der::Element value = attributes.front().at(1);
    pairs << CertificateUtil::oidToName(der::oidText(type.content)) + QLatin1Char('=') +
                 QString::fromUtf8(value.content);
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs.join(QStringLiteral(", "));
}

}  // namespace

QString hexDigestBase64(const QByteArray& bytes) {
  return QString::fromLatin1(sha256(bytes).toHex().toBase64());
}

QString CertificateUtil::oidToName(const QString& dotted) {
  if (dotted == QLatin1String("2.5.4.6")) return QStringLiteral("C");
  if (dotted == QLatin1String("2.5.4.10")) return QStringLiteral("O");
  if (dotted == QLatin1String("2.5.4.11")) return QStringLiteral("OU");
  if (dotted == QLatin1String("2.5.4.3")) return QStringLiteral("CN");
  if (dotted == QLatin1String("0.9.2342.19200300.100.1.25")) return QStringLiteral("DC");
  return dotted;
}

QString CertificateUtil::cleanCertificatePem(const QString& certificate) {
  QString out = certificate;
  out.remove(QStringLiteral("-----BEGIN CERTIFICATE-----"));
  out.remove(QStringLiteral("-----END CERTIFICATE-----"));
  out.remove(QLatin1Char('\n'));
  out.remove(QLatin1Char('\r'));
  return out;
}

CertificateInfo CertificateUtil::getCertificateInfo(const QString& certificate) {
  CertificateInfo info;
  info.hash = hexDigestBase64(cleanCertificatePem(certificate).toUtf8());
  try {
    const der::Element cert = der::read(decodePem(certificate));
    const der::Element tbs = cert.at(0);
    if (cert.tag != der::kSequence || tbs.tag != der::kSequence) throw CryptoError(kBadCertificate);
    const der::Element serial = tbs.at(1);
    if (serial.tag != der::kInteger || serial.content.isEmpty() || (serial.content.at(0) & 0x80))
      throw CryptoError(kBadCertificate);
    info.serialNumber = decimal(serial.content);
    info.issuer = parseName(tbs.at(3));
    const QByteArray point = tbs.at(6).at(1).bits();
    info.publicKey = QString::fromLatin1(secp256k1PublicKeyInfo(point).toBase64());
    info.signature = QString::fromLatin1(cert.at(2).bits().toBase64());
  } catch (const der::DerError&) {
    throw CryptoError(kBadCertificate);
  }
  return info;
}

}  // namespace zatca
