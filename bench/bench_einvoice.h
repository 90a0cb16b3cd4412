#pragma once
// What the e-invoice benchmarks share: a seller's business details that
// pass the device's checks, the device key read for bare OpenSSL, and a
// self-signed certificate for it standing in for the gateway's.

#include <app/zatca/zatca_phase2_config.h>
#include <tests/support/einvoice_samples.h>

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace bench {

// The tests' seller: business details that pass the device's checks.
inline zatca::ZatcaPhase2Config einvoiceConfig() { return test_support::validConfig(); }

// The key of a PEM text; the caller frees it.
inline EVP_PKEY* readPrivateKey(const QString& keyPem) {
  const QByteArray pem = keyPem.toLatin1();
  BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  return key;
}

// A self-signed certificate (PEM) for the device key.
inline QString selfSignedCertificate(EVP_PKEY* key) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1234567);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("bench"), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  const QString text = QString::fromLatin1(data, int(size));
  BIO_free(out);
  X509_free(cert);
  return text;
}

// The baseline every e-invoice bench weighs against: OpenSSL alone hashing
// the canonical bytes and signing the digest with the device key. Answers
// the signature's length (0: it failed).
inline size_t bareSign(const QByteArray& bytes, EVP_PKEY* key) {
  unsigned char digest[32];
  unsigned int digestLength = 0;
  EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &digestLength, EVP_sha256(), nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char signature[80];
  size_t signatureLength = sizeof signature;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  if (EVP_DigestSign(ctx, signature, &signatureLength, digest, digestLength) != 1) signatureLength = 0;
  EVP_MD_CTX_free(ctx);
  return signatureLength;
}

}  // namespace bench
