// The checkout's sale path on an onboarded device (A: the e-invoice issued
// at the sale, prepareInvoice, then the sale's write) beside the same path
// on a device without e-invoicing (B: prepareInvoice finds no secure store,
// then the same write), A and B interleaved, on a 10-line cart priced by the
// checkout's own totals. Beside them, in the same loop, the floor of
// signing: bare OpenSSL SHA-256 and ECDSA over the canonical bytes of A's
// document (aim: A - B within 5 ms of it at the median). The time A spends
// in the secure store is reported apart, and so is the chain's write that
// follows the sale off its path. A small timed program; run it by hand, inside a secret-service
// session for the real secure store:
//   dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets;
//                              build/bin/einvoice_checkout_bench [sales=200]'
// Without a session bus it keeps the secrets in memory and says so.

#include <app/platform/data_paths.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/pos/sale_writer.h>
#include <app/sales/work_periods.h>
#include <app/zatca/certificate_manager.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_secure_store.h>
#include <app/zatca/zatca_submission_queue.h>
#include <bench/bench_einvoice.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>
#include <host/plugins/secure_storage.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <QCoroTask>

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace einvoice_checkout_bench {

// Times every call handed to the store it wraps.
class TimedSecrets : public engine::SecureStoragePlugin {
 public:
  explicit TimedSecrets(std::shared_ptr<engine::SecureStoragePlugin> real) : real_(std::move(real)) {}
  void read(const QString& k, Callback done) override {
    const auto t0 = bench::Clock::now();
    real_->read(k, [this, t0, done](engine::SecureResult r) {
      ms += bench::msSince(t0);
      done(std::move(r));
    });
  }
  void write(const QString& k, const QString& v, Callback done) override {
    const auto t0 = bench::Clock::now();
    real_->write(k, v, [this, t0, done](engine::SecureResult r) {
      ms += bench::msSince(t0);
      done(std::move(r));
    });
  }
  void remove(const QString& k, Callback done) override { real_->remove(k, std::move(done)); }
  engine::SecureResult readBlocking(const QString& k) override { return real_->readBlocking(k); }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    return real_->writeBlocking(k, v);
  }
  engine::SecureResult removeBlocking(const QString& k) override { return real_->removeBlocking(k); }
  double ms = 0;

 private:
  std::shared_ptr<engine::SecureStoragePlugin> real_;
};

// A paid 10-line sale at 15 % and 5 %, VAT in and on top, a discount, as the
// checkout stores it.
pos::SalePlan salePlan(const std::string& id) {
  store::Record cart = store::Record::object();
  for (int i = 1; i <= 10; ++i) {
    store::Record line = {{"name", "Item " + std::to_string(i)}, {"price", 11.45 * i},
                          {"originalPrice", 11.45 * i},          {"quantity", i % 3 == 0 ? 2.25 : 1 + i % 2},
                          {"tax", i % 4 == 0 ? 5 : 15},          {"dineInDiscount", i % 5 == 0 ? 10 : 0}};
    if (i % 2) line["taxType"] = "exclusive";
    cart["P" + std::to_string(i)] = line;
  }
  const pos::CheckoutTotals totals = pos::computeTotals(cart, {});
  store::Record stored = store::Record::object();
  for (const auto& [key, line] : cart.items())
    stored[key] = pos::storedLine(line, totals.linePricing[key], QStringLiteral("VAT"));
  pos::DocumentHead head;
  head.id = QString::fromStdString(id);
  head.customerName = QStringLiteral("Walk In Customer");
  head.timestamp = 1735732800000000;
  pos::SalePlan plan;
  plan.document = pos::buildOrderDocument(
      head, stored, totals,
      pos::paymentParts(QStringLiteral("Paid"), QStringLiteral("Cash"), totals.finalTotal, {}, {}, {}, {}));
  plan.timestampMicros = head.timestamp;
  return plan;
}

ORBAY_BENCH_CASE(einvoice_checkout_bench) {
  QCoreApplication app(argc, argv);
  using namespace zatca;
  const int sales = bench::argOr(argc, argv, 1, 200);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

  const bool session = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
  std::shared_ptr<engine::SecureStoragePlugin> real;
  if (session)
    real = std::make_shared<host::SecureStorage>("OrbayRetailPOS-bench-" +
                                                 QUuid::createUuid().toString(QUuid::Id128));
  else
    real = std::make_shared<bench::MemorySecrets>();
  auto secrets = std::make_shared<TimedSecrets>(real);
  engine::plugins().registerPlugin("secure_storage", secrets);
  std::printf("secure store: %s\n",
              session ? "the session's secret service"
                      : "in memory (no session bus: the secure-store figures are not real)");

  // An onboarded device: its key, both credentials, the business details,
  // the switch on, the chain at its start.
  const QString keyPem =
      CertificateManager::instance().generateKeyPair().value(QStringLiteral("privateKeyPem"));
  EVP_PKEY* key = bench::readPrivateKey(keyPem);
  const QString certificate = bench::selfSignedCertificate(key);
  const auto run = [](QCoro::Task<> task) { QCoro::waitFor(std::move(task)); };
  const ZatcaEnvironment env = ZatcaEnvironment::sandbox;
  run(ZatcaSecureStore::setEnvironment(env));
  run(ZatcaSecureStore::saveConfig(bench::einvoiceConfig(), env));
  run(ZatcaSecureStore::savePrivateKey(keyPem, env));
  run(ZatcaSecureStore::saveCompliance({certificate, QStringLiteral("s1"), QStringLiteral("1")}, env));
  run(ZatcaSecureStore::saveProduction({certificate, QStringLiteral("s2"), QStringLiteral("2")}, env));
  run(ZatcaSecureStore::saveCredentialVat(bench::einvoiceConfig().vatNumber, env));
  run(ZatcaSecureStore::setEnabled(true, env));
  sales::WorkPeriod::start(QStringLiteral("Owner"));

  bench::Comparison c, warm;
  bench::Series floor, warmFloor;
  std::vector<double> secretMs, prepareMs, writtenMs;
  int issued = 0;
  for (int r = 0; r < sales + 10; ++r) {
    pos::SalePlan a = salePlan("INV-A-" + std::to_string(r)), b = salePlan("INV-B-" + std::to_string(r));
    double secretsBefore = 0;
    bench::Comparison& into = r < 10 ? warm : c;
    const auto onboarded = [&] {
      engine::plugins().registerPlugin("secure_storage", secrets);
      secretsBefore = secrets->ms;
      const auto t0 = bench::Clock::now();
      const bool phaseTwo = QCoro::waitFor(ZatcaSubmissionQueue::prepareInvoice(a.document));
      if (r >= 10) prepareMs.push_back(bench::msSince(t0));
      if (phaseTwo) (void)pos::writeSale(a);
      issued += !store::text(a.document, "zatcaSignedXml").isEmpty();
      if (r >= 10) secretMs.push_back(secrets->ms - secretsBefore);
    };
    // The chain's write to the secure store runs after the sale; it is
    // awaited here, untimed, before B takes the store away.
    const auto chainWritten = [&] {
      const auto t0 = bench::Clock::now();
      QCoro::waitFor(ZatcaSecureStore::chainWritten());
      if (r >= 10) writtenMs.push_back(bench::msSince(t0));
    };
    const auto plain = [&] {
      engine::plugins().unregisterPlugin("secure_storage");
      (void)QCoro::waitFor(ZatcaSubmissionQueue::prepareInvoice(b.document));
      (void)pos::writeSale(b);
    };
    // A B B A A B ...
    if ((r & 1) == 0) {
      bench::timeInto(into.a, onboarded);
      chainWritten();
      bench::timeInto(into.b, plain);
    } else {
      bench::timeInto(into.b, plain);
      bench::timeInto(into.a, onboarded);
      chainWritten();
    }
    if (store::text(a.document, "zatcaSignedXml").isEmpty()) {
      std::printf("the sale was not e-invoiced at the sale\n");
      return 1;
    }
    // The floor over the bytes A's document hashes.
    const QByteArray canonical = XmlUtil::canonicalHashInput(store::text(a.document, "zatcaSignedXml"));
    bench::timeInto(r < 10 ? warmFloor : floor, [&] { bench::bareSign(canonical, key); });
  }
  engine::plugins().registerPlugin("secure_storage", secrets);
  if (issued != sales + 10) {
    std::printf("only %d of %d sales were e-invoiced at the sale\n", issued, sales + 10);
    return 1;
  }
  bench::report("The checkout's sale path, a 10-line cart", "onboarded: issued at the sale, then written",
                "no e-invoicing: the same write", c);
  floor.print("C", "bare OpenSSL SHA-256 + ECDSA of A's bytes");
  std::printf("  A - B at the median %.3f ms against C %.3f ms; aim: within 5 ms of C\n",
              c.a.median() - c.b.median(), floor.median());
  std::printf(
      "  of A: issuing at the sale (prepareInvoice) median %.3f ms, of it in the secure store "
      "median %.3f ms; after the sale, off its path: the chain's write median %.3f ms\n",
      bench::percentile(prepareMs, 0.5), bench::percentile(secretMs, 0.5), bench::percentile(writtenMs, 0.5));
  EVP_PKEY_free(key);
  return 0;
}

}  // namespace einvoice_checkout_bench
