// E-invoice signing: one 10-line invoice built, hashed, signed, given its QR
// text and written as the signed document (aim: median under 2 ms); the
// device key and its certificate request (aim: under 20 ms, as both run on
// the UI thread at onboarding). Each against bare OpenSSL doing the same
// cryptography in the same run, A and B interleaved: a key on the same
// curve, a request with the same names, SHA-256 and ECDSA of the same
// document bytes. A small timed program: run it by hand:
//   build/bin/einvoice_signing_bench [runs=1000]

#include <bench/bench_einvoice.h>
#include <bench/bench_support.h>

#include <app/zatca/certificate_manager.h>
#include <app/zatca/einvoice_document.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/zatca_csr_generator.h>
#include <app/zatca/zatca_manager.h>
#include <app/zatca/zatca_onboarding_service.h>

#include <QCoreApplication>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

namespace einvoice_signing_bench {

// A self-signed certificate for the device key, standing in for the
// gateway's.
QString selfSigned(const QString& keyPem) {
  EVP_PKEY* key = bench::readPrivateKey(keyPem);
  const QString text = bench::selfSignedCertificate(key);
  EVP_PKEY_free(key);
  return text;
}

EVP_PKEY* readKey(const QString& keyPem) { return bench::readPrivateKey(keyPem); }

// B for the key: bare OpenSSL making a key on the same curve and writing it
// as PEM.
void bareKeyPair() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(out);
  EVP_PKEY_free(key);
}

// B for the request: bare OpenSSL writing a request with the same subject
// names, signed with the key, as PEM.
void bareRequest(EVP_PKEY* key) {
  X509_REQ* req = X509_REQ_new();
  X509_REQ_set_version(req, 0);
  X509_NAME* name = X509_REQ_get_subject_name(req);
  for (const char* field : {"C", "OU", "O", "CN"})
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Al Noor Trading"), -1, -1, 0);
  X509_REQ_set_pubkey(req, key);
  X509_REQ_sign(req, key, EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_REQ(out, req);
  BIO_free(out);
  X509_REQ_free(req);
}

// B for the invoice: bare OpenSSL's SHA-256 of the same document bytes and
// one ECDSA signature of the digest.

ORBAY_BENCH_CASE(einvoice_signing_bench) {
  QCoreApplication app(argc, argv);
  using namespace zatca;

  const int runs = bench::argOr(argc, argv, 1, 1000);
  QString key = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  EVP_PKEY* bareKey = readKey(key);
  bench::compare(
      "device key pair", runs / 10, "CertificateManager::generateKeyPair",
      [&](int) {
        key = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
      },
      "bare OpenSSL key on the same curve, as PEM", [&](int) { bareKeyPair(); });
  bench::compare(
      "certificate request", runs / 10, "ZatcaCsrGenerator::generate",
      [&](int) {
        ZatcaCsrGenerator::generate(key, ZatcaOnboardingService::unitInfo(bench::einvoiceConfig())
                                             .toCsrProps(ZatcaEnvironment::simulation));
      },
      "bare OpenSSL request, same names, signed", [&](int) { bareRequest(bareKey); },
      "key pair and request together under 20 ms");

  ZatcaManager& manager = ZatcaManager::instance();
  manager.initializeZatca(selfSigned(key), key, QStringLiteral("Al Noor Trading"),
                          QStringLiteral("399999999900003"), Supplier::fromConfig(bench::einvoiceConfig()));
  EVP_PKEY_free(bareKey);
  bareKey = readKey(key);
  QByteArray lastXml;
  bench::Series firstPass, qrs, documents;
  bench::compare(
      "10-line invoice built, hashed, signed, QR and signed document", runs,
      "the invoice through ZatcaManager",
      [&](int n) {
        std::vector<InvoiceLine> lines;
        for (int i = 1; i <= 10; ++i)
          lines.emplace_back(QString::number(i), 1.0 * i, QStringLiteral("PCE"), 10.0 * i,
                             QStringLiteral("Item %1").arg(i), 15);
        const SimplifiedInvoice invoice(
            QStringLiteral("INV-%1").arg(n), QStringLiteral("8e6000cf-1a98-4174-b3e7-b5d5954bc10d"),
            QStringLiteral("2024-03-01"), QStringLiteral("14:05:09"), std::move(lines), 82.5, 632.5,
            QStringLiteral(
                "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ=="),
            QStringLiteral("2024-03-01"), ZATCAPaymentMethods::cash);
        ZatcaQr qr;
        bench::timeInto(firstPass, [&] { qr = manager.generateZatcaQrInit(n + 1, invoice); });
        QString qrText;
        bench::timeInto(qrs, [&] { qrText = manager.getQrString(qr); });
        QString signedXml;
        bench::timeInto(documents, [&] {
          signedXml = manager.generateUBLXml(qr.digitalSignature, qr.invoiceHash, qr.xmlString, qrText,
                                             QStringLiteral("2024-03-01T11:05:09Z"));
        });
        lastXml = signedXml.toUtf8();
      },
      "bare OpenSSL SHA-256 and ECDSA of the same bytes",
      [&](int) {
        if (!lastXml.isEmpty()) bench::bareSign(lastXml, bareKey);
      },
      "A's median under 2 ms");
  std::printf(
      "  of A: tree, hash, signature and certificate %.3f ms; QR %.3f ms; signed document %.3f ms "
      "(medians)\n",
      firstPass.median(), qrs.median(), documents.median());
  EVP_PKEY_free(bareKey);
  return lastXml.isEmpty() ? 1 : 0;
}

}  // namespace einvoice_signing_bench
