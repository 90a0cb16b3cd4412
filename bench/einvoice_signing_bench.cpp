// E-invoice signing: one 10-line invoice built, hashed, signed, given its QR
// text and written as the signed document (aim: median under 2 ms); the
// device key and its certificate request (aim: under 20 ms, as both run on
// the UI thread at onboarding).
// A small timed program: run it by hand.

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

namespace {

zatca::ZatcaPhase2Config config() {
  zatca::ZatcaPhase2Config c;
  c.sellerName = QStringLiteral("Al Noor Trading");
  c.vatNumber = QStringLiteral("399999999900003");
  c.crn = QStringLiteral("1010010000");
  c.egsUuid = QStringLiteral("6f4d20e0-6bfe-4a80-9389-7dabe6620f12");
  c.deviceId = QStringLiteral("POS-1");
  c.branchName = QStringLiteral("Main");
  c.industry = QStringLiteral("Retail");
  c.street = QStringLiteral("King Fahd Road");
  c.building = QStringLiteral("1234");
  c.district = QStringLiteral("Al Olaya");
  c.city = QStringLiteral("Riyadh");
  c.postalCode = QStringLiteral("12345");
  return c;
}

// A self-signed certificate for the device key, standing in for the
// gateway's.
QString selfSigned(const QString& keyPem) {
  const QByteArray pem = keyPem.toLatin1();
  BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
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
  EVP_PKEY_free(key);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace zatca;

  std::vector<double> keys, csrs;
  QString key;
  for (int i = 0; i < 50; ++i) {
    auto t0 = bench::Clock::now();
    key = CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
    keys.push_back(bench::msSince(t0));
    t0 = bench::Clock::now();
    ZatcaCsrGenerator::generate(
        key, ZatcaOnboardingService::unitInfo(config()).toCsrProps(ZatcaEnvironment::simulation));
    csrs.push_back(bench::msSince(t0));
  }
  std::printf(
      "key pair: median %.3f ms, p95 %.3f ms; certificate request: median %.3f ms, p95 %.3f ms "
      "(aim: together under 20 ms)\n",
      bench::percentile(keys, 0.5), bench::percentile(keys, 0.95), bench::percentile(csrs, 0.5),
      bench::percentile(csrs, 0.95));

  ZatcaManager& manager = ZatcaManager::instance();
  manager.initializeZatca(selfSigned(key), key, QStringLiteral("Al Noor Trading"),
                          QStringLiteral("399999999900003"), Supplier::fromConfig(config()));
  std::vector<double> runs, firstPass, qrs, documents;
  for (int n = 0; n < 300; ++n) {
    const auto t0 = bench::Clock::now();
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
    auto stage = bench::Clock::now();
    const ZatcaQr qr = manager.generateZatcaQrInit(n + 1, invoice);
    firstPass.push_back(bench::msSince(stage));
    stage = bench::Clock::now();
    const QString qrText = manager.getQrString(qr);
    qrs.push_back(bench::msSince(stage));
    stage = bench::Clock::now();
    const QString signedXml = manager.generateUBLXml(qr.digitalSignature, qr.invoiceHash, qr.xmlString,
                                                     qrText, QStringLiteral("2024-03-01T11:05:09Z"));
    documents.push_back(bench::msSince(stage));
    runs.push_back(bench::msSince(t0));
    if (signedXml.isEmpty()) return 1;
  }
  std::printf(
      "10-line invoice built, hashed, signed, QR and signed document: median %.3f ms, p95 %.3f ms "
      "(aim: median under 2 ms)\n",
      bench::percentile(runs, 0.5), bench::percentile(runs, 0.95));
  std::printf(
      "  of which: tree, hash, signature and certificate %.3f ms; QR %.3f ms; signed document %.3f ms "
      "(medians)\n",
      bench::percentile(firstPass, 0.5), bench::percentile(qrs, 0.5), bench::percentile(documents, 0.5));
  return 0;
}
