// The e-invoice of one sale as the checkout issues it: the order read as its
// document with the tax subtotals, the hash of its canonical form, the
// signature, the nine-field QR and the signed document (aim: median under
// 2 ms). Beside it, interleaved run by run, the floor no signing can go
// below: SHA-256 of the same canonical bytes and one ECDSA signature of the
// digest with bare OpenSSL. Wall and thread CPU time, min / median / max.
// A small timed program: run it by hand.

#include <bench/bench_einvoice.h>
#include <bench/bench_support.h>

#include <app/zatca/certificate_manager.h>
#include <app/zatca/einvoice_seller.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_manager.h>
#include <app/zatca/zatca_phase2_service.h>

#include <QCoreApplication>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace einvoice_sale_path_bench {

// A paid sale of ten lines at 15 % and 5 %, VAT included, as the checkout
// stores it.
store::Record saleOrder(int n) {
  store::Record cart = store::Record::object();
  double gross = 0, vat = 0, net = 0;
  for (int i = 1; i <= 10; ++i) {
    const double rate = i % 3 == 0 ? 5 : 15, price = 11.5 * i, quantity = 1 + i % 2;
    cart["P" + std::to_string(i)] = {{"name", "Item " + std::to_string(i)},
                                     {"quantity", quantity},
                                     {"price", price},
                                     {"tax", rate},
                                     {"taxType", "inclusive"}};
    const double lineNet = zatca::ZatcaPhase2Service::money(price * quantity / (1 + rate / 100));
    gross += price * quantity;
    net += lineNet;
    vat += lineNet * rate / 100;
  }
  return {{"id", "INV-A1-" + std::to_string(n)},
          {"timestamp", std::int64_t(1735689600000000) + std::int64_t(n) * 60'000'000},
          {"paymentStatus", "Paid"},
          {"paymentMethod", "Cash"},
          {"cart", cart},
          {"taxableTotal", net},
          {"taxTotal", vat},
          {"finalTotal", gross}};
}

using bench::threadCpuMs;

struct Series {
  std::vector<double> wall, cpu;
  void print(const char* what) const {
    std::printf("%-44s wall min %.3f / median %.3f / max %.3f ms; thread CPU median %.3f ms\n", what,
                bench::percentile(wall, 0), bench::percentile(wall, 0.5), bench::percentile(wall, 1),
                bench::percentile(cpu, 0.5));
  }
};

ORBAY_BENCH_CASE(einvoice_sale_path_bench) {
  QCoreApplication app(argc, argv);
  using namespace zatca;

  const QString keyPem =
      CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  EVP_PKEY* key = bench::readPrivateKey(keyPem);
  ZatcaManager::instance().initializeZatca(
      bench::selfSignedCertificate(key), keyPem, QStringLiteral("Al Noor Trading"),
      QStringLiteral("399999999900003"), Supplier::fromConfig(bench::einvoiceConfig()));
  const QString pih = QStringLiteral(
      "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==");

  Series salePath, floor;
  const int runs = 400;
  for (int n = 0; n < runs + 20; ++n) {
    const store::Record order = saleOrder(n);
    // A: the sale path as the checkout runs it.
    auto t0 = bench::Clock::now();
    double c0 = threadCpuMs();
    const IssuedInvoice issued = ZatcaPhase2Service::signOrder(
        order, n + 1, pih, QStringLiteral("8e6000cf-1a98-4174-b3e7-b5d5954bc10d"));
    const double aWall = bench::msSince(t0), aCpu = threadCpuMs() - c0;

    // B: the floor over the same bytes the hash is taken over.
    const QByteArray canonical = XmlUtil::canonicalHashInput(issued.signedXml);
    t0 = bench::Clock::now();
    c0 = threadCpuMs();
    const size_t signatureLength = bench::bareSign(canonical, key);
    const double bWall = bench::msSince(t0), bCpu = threadCpuMs() - c0;

    if (issued.signedXml.isEmpty() || signatureLength == 0) return 1;
    if (n < 20) continue;  // warm-up
    salePath.wall.push_back(aWall);
    salePath.cpu.push_back(aCpu);
    floor.wall.push_back(bWall);
    floor.cpu.push_back(bCpu);
  }
  std::printf("%d runs, A and B interleaved, one 10-line sale at two rates\n", runs);
  salePath.print("A sale path (document to signed XML and QR)");
  floor.print("B OpenSSL floor (SHA-256 + ECDSA)");
  std::printf("A / B at the median: %.1fx; aim: A's median under 2 ms\n",
              bench::percentile(salePath.wall, 0.5) / bench::percentile(floor.wall, 0.5));
  EVP_PKEY_free(key);
  return 0;
}

}  // namespace einvoice_sale_path_bench
