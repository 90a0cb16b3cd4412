#pragma once
// What the signature block and the QR text need of the device certificate,
// read the way the gateway reads it (the issuer as its own text, the serial
// in decimal whatever its length).

#include <QString>

namespace zatca {

struct CertificateInfo {
  // Base64 of the lowercase hex SHA-256 of the certificate's Base64 body
  // text (88 characters).
  QString hash;
  // "CN=..., DC=..., DC=...": the issuer's parts in reverse order, the first
  // attribute of each.
  QString issuer;
  // The serial number in decimal.
  QString serialNumber;
  // Base64 of the DER SubjectPublicKeyInfo (88 bytes).
  QString publicKey;
  // Base64 of the certificate's signature bits (a DER ECDSA signature).
  QString signature;
};

class CertificateUtil {
 public:
  CertificateUtil() = delete;

  // Throws CryptoError for text that is not Base64 of a certificate.
  static CertificateInfo getCertificateInfo(const QString& certificate);
  // The Base64 body on one line: the certificate's marker lines, LF and CR
  // taken out.
  static QString cleanCertificatePem(const QString& certificate);
  // The name of an attribute type: C, O, OU, CN, DC, or the dotted form.
  static QString oidToName(const QString& dotted);
};

// Base64 of the 64 lowercase hex characters of the SHA-256 of `bytes`.
QString hexDigestBase64(const QByteArray& bytes);

}  // namespace zatca
