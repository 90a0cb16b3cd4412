#pragma once
// The OpenSSL work of the program (PIN digests, the e-invoicing key), done
// in the module data/crypto_zip.so. OpenSSL's crypto library is among the
// largest the program links, and the start has no use for it: the login
// checks a PIN only once it is on show. So the program links it only
// through that module, loaded at the first call, together with libzip and
// libxlsxwriter, which link it too (zip_functions.h, xlsx_functions.h).
// Plain C types cross the boundary, so either side can be built alone.

#include <app/platform/modules.h>

#include <cstddef>

namespace platform {

inline constexpr const char* kCryptoZipModule = "crypto_zip";
inline constexpr const char* kCryptoEntry = "orbay_crypto_functions";

// Each function answers 1 when it did its work and 0 when it did not; a
// size passed by pointer holds the room of the buffer on the way in and the
// length written on the way out.
struct CryptoFunctions {
  // PBKDF2-HMAC-SHA256 of `secret` under `salt`.
  int (*pbkdf2Sha256)(const char* secret, std::size_t secretSize, const unsigned char* salt,
                      std::size_t saltSize, int iterations, unsigned char* out, std::size_t outSize);
  // A new secp256k1 private scalar from the system's secure random source,
  // big-endian without leading zero bytes (at most 32).
  int (*ecGenerate)(unsigned char* scalar, std::size_t* scalarSize);
  // The key pair of a scalar, made once and kept for its signatures (the
  // public point's derivation is most of a signature's cost); null for a
  // scalar outside 1 .. the group order - 1. Given back with ecKeyClose.
  void* (*ecKeyOpen)(const unsigned char* scalar, std::size_t scalarSize);
  void (*ecKeyClose)(void* key);
  // The key's uncompressed public point (04, X, Y: 65 bytes).
  int (*ecKeyPoint)(void* key, unsigned char* point);
  // ECDSA with SHA-256 of `message` under the key, a fresh random nonce
  // each time: the DER SEQUENCE of r and s (at most 72 bytes).
  int (*ecSign)(void* key, const unsigned char* message, std::size_t messageSize, unsigned char* signature,
                std::size_t* signatureSize);
  // 1 when `signature` (DER) is ECDSA with SHA-256 of `message` under the
  // key of `publicKeyInfo` (DER SubjectPublicKeyInfo).
  int (*ecVerify)(const unsigned char* publicKeyInfo, std::size_t publicKeyInfoSize,
                  const unsigned char* message, std::size_t messageSize, const unsigned char* signature,
                  std::size_t signatureSize);
};

// The module's table; throws core::Failure when it cannot be loaded.
inline const CryptoFunctions& cryptoFunctions() {
  return *static_cast<const CryptoFunctions*>(moduleTable(kCryptoZipModule, kCryptoEntry));
}

}  // namespace platform
