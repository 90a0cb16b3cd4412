#include <app/zatca/ec_key.h>
#include <app/zatca/signature_util.h>

namespace zatca {

QString SignatureUtil::createInvoiceDigitalSignature(const QString& invoiceHash,
                                                     const QString& privateKeyPem) {
  auto hash = QByteArray::fromBase64Encoding(invoiceHash.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!hash || hash.decoded.size() != 32)
    throw CryptoError("The invoice hash is not a Base64 SHA-256 digest.");
  const EcPrivateKey key = EcPrivateKey::fromPem(privateKeyPem);
  return QString::fromLatin1(key.sign(*hash).toBase64());
}

}  // namespace zatca
