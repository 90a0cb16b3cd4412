#pragma once
// The device's signature over one invoice hash.

#include <QString>

namespace zatca {

class SignatureUtil {
 public:
  SignatureUtil() = delete;

  // The 32 bytes of the Base64 hash signed with ECDSA on secp256k1 and
  // SHA-256 as the message digest (so the SHA-256 of those 32 bytes is what
  // gets signed), a fresh random nonce each time: Base64 of the DER
  // signature. Throws CryptoError for a hash that is not 32 bytes of Base64
  // or a key that does not read.
  static QString createInvoiceDigitalSignature(const QString& invoiceHash, const QString& privateKeyPem);
};

}  // namespace zatca
