#pragma once
// Makes the device's key pair at onboarding.

#include <QMap>
#include <QString>

namespace zatca {

class CertificateManager {
 public:
  static CertificateManager& instance();

  // One entry, "privateKeyPem": a new secp256k1 key in its SEC 1 PEM form.
  // The public key is derived from it by whoever needs it.
  QMap<QString, QString> generateKeyPair() const;

 private:
  CertificateManager() = default;
};

}  // namespace zatca
