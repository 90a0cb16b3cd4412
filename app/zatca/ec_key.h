#pragma once
// The device's EC key on secp256k1: made at onboarding, kept in the secure
// store as the SEC 1 "EC PRIVATE KEY" PEM text, read again for every
// signature. The text form is fixed by what the store already holds: the
// scalar without leading zero bytes, Base64 lines of 64 characters, no line
// feed after the footer. A key written with the full 32 bytes reads as well.
// The key's arithmetic is OpenSSL's, in the module data/crypto_zip.so
// (app/platform/crypto_functions.h); a till without that module fails each
// key operation with core::Failure.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace platform {
struct CryptoFunctions;
}

namespace zatca {

// A key, certificate or signature that could not be read or made; what() is
// a sentence for the user, without any of the key's bytes.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EcPrivateKey {
 public:
  EcPrivateKey(EcPrivateKey&&) noexcept = default;
  EcPrivateKey& operator=(EcPrivateKey&&) noexcept;
  ~EcPrivateKey();  // wipes the scalar

  // A new key from the system's secure random source.
  static EcPrivateKey generate();
  // Reads the PEM text: the armour lines and line breaks dropped, the rest
  // Base64 of a SEQUENCE whose second element is the private scalar.
  // Throws CryptoError.
  static EcPrivateKey fromPem(const QString& pem);

  // The SEC 1 form described above.
  QString toPem() const;
  // The uncompressed public point: 04, X, Y (65 bytes).
  QByteArray publicPoint() const;
  // The DER SubjectPublicKeyInfo of the public key (88 bytes).
  QByteArray publicKeyInfo() const;
  // ECDSA with SHA-256 of `message` (the digest is taken here), a fresh
  // random nonce each time; the DER SEQUENCE of r and s.
  QByteArray sign(const QByteArray& message) const;

 private:
  struct Close {
    const platform::CryptoFunctions* crypto = nullptr;
    void operator()(void* key) const;
  };
  // Throws CryptoError for a scalar that is no key on the curve.
  EcPrivateKey(const platform::CryptoFunctions& crypto, QByteArray scalar);
  // The private scalar, big-endian without leading zero bytes, held by this
  // object alone (never shared, so the wipe reaches it).
  QByteArray scalar_;
  QByteArray point_;
  // The crypto module's key pair of the scalar, kept for the signatures.
  std::unique_ptr<void, Close> key_;
};

// "1.3.132.0.10".
inline constexpr const char* kSecp256k1Oid = "1.3.132.0.10";
// "1.2.840.10045.2.1".
inline constexpr const char* kEcPublicKeyOid = "1.2.840.10045.2.1";

// The DER SubjectPublicKeyInfo of an uncompressed secp256k1 point.
QByteArray secp256k1PublicKeyInfo(const QByteArray& point);

// Whether `signature` (DER) is ECDSA with SHA-256 of `message` under the
// public key of `publicKeyInfo` (DER SubjectPublicKeyInfo).
bool verifySignature(const QByteArray& publicKeyInfo, const QByteArray& message, const QByteArray& signature);

// SHA-256 of the bytes.
QByteArray sha256(const QByteArray& bytes);

}  // namespace zatca
