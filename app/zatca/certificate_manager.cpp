#include <app/zatca/certificate_manager.h>
#include <app/zatca/ec_key.h>

namespace zatca {

CertificateManager& CertificateManager::instance() {
  static CertificateManager manager;
  return manager;
}

QMap<QString, QString> CertificateManager::generateKeyPair() const {
  return {{QStringLiteral("privateKeyPem"), EcPrivateKey::generate().toPem()}};
}

}  // namespace zatca
