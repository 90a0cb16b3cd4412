#include <app/zatca/ec_key.h>
#include <app/zatca/signature_util.h>

#include <optional>
#include <utility>

namespace zatca {

QString SignatureUtil::createInvoiceDigitalSignature(const QString& invoiceHash,
                                                     const QString& privateKeyPem) {
  auto hash = QByteArray::fromBase64Encoding(invoiceHash.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!hash || hash.decoded.size() != 32)
    throw CryptoError("The invoice hash is not a Base64 SHA-256 digest.");
  // The device signs with one key until it is onboarded again: reading it
  // derives its public point, a scalar multiplication that would double the
  // cost of every signature.
  thread_local std::optional<std::pair<QString, EcPrivateKey>> last;
  if (!last || last->first != privateKeyPem) {
    last.reset();
    last.emplace(privateKeyPem, EcPrivateKey::fromPem(privateKeyPem));
  }
  return QString::fromLatin1(last->second.sign(*hash).toBase64());
}

}  // namespace zatca
