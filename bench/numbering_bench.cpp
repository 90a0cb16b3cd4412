// Invoice-number reservation on a shop-scale database: 50,000 stored orders,
// first all of them invoices of the sequence being numbered (the id scan
// reads every one), then of another sequence. Each number is timed as the
// caller sees it (the hop to the worker included), and the time spent in
// the secure store is reported apart. Against the floor in the same run, A
// and B interleaved: bare SQLite reading the highest id of the sequence by
// its primary key and writing a counter in one durable transaction, then
// one write to the same secure store. A timed program; run it by hand,
// inside a secret-service session for the real secure store:
//   dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets;
//                              build/bin/numbering_bench [orders=50000] [numbers=1000]'
// Without a session bus it keeps the secrets in memory and says so.

#include <app/platform/data_paths.h>
#include <app/sales/invoice_numbering.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>
#include <host/plugins/secure_storage.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <QCoroTask>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace numbering_bench {

using bench::MemorySecrets;

using bench::Clock;
using bench::msSince;

// Times every blocking call handed to the real store.
class TimedSecrets : public engine::SecureStoragePlugin {
 public:
  explicit TimedSecrets(std::shared_ptr<engine::SecureStoragePlugin> real) : real_(std::move(real)) {}
  std::atomic<long long> readNs{0}, writeNs{0};
  std::atomic<int> reads{0}, writes{0};

  void read(const QString& k, Callback done) override { real_->read(k, std::move(done)); }
  void write(const QString& k, const QString& v, Callback done) override {
    real_->write(k, v, std::move(done));
  }
  void remove(const QString& k, Callback done) override { real_->remove(k, std::move(done)); }
  engine::SecureResult readBlocking(const QString& k) override {
    const auto t0 = Clock::now();
    auto r = real_->readBlocking(k);
    readNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    ++reads;
    return r;
  }
  engine::SecureResult writeBlocking(const QString& k, const QString& v) override {
    const auto t0 = Clock::now();
    auto r = real_->writeBlocking(k, v);
    writeNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
    ++writes;
    return r;
  }
  engine::SecureResult removeBlocking(const QString& k) override { return real_->removeBlocking(k); }

 private:
  std::shared_ptr<engine::SecureStoragePlugin> real_;
};

void insertOrders(int count, const std::string& prefix, std::mt19937& rnd) {
  store::Order::ensureTable();
  store::Transaction tx;
  store::CachedStatement q(tx.db(), "INSERT INTO orders (id, data) VALUES (?, ?)");
  for (int n = 0; n < count; ++n) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "%03d", n + 1);
    const std::string id = "INV-" + prefix + "-" + counter;
    store::Record o = bench::syntheticOrder(n, rnd);
    o["id"] = id;
    q->bind(1, id);
    q->bind(2, o.dump());
    q->exec();
    q->reset();
  }
  tx.commit();
}

// A: one number reserved as the caller sees it. B: the floor of the same
// work, on the calling thread: bare SQLite on a connection of its own reads
// the highest id of the sequence through the primary key and writes the
// next counter in one durable transaction, then the same secure store
// takes one write of the same size.
void compareReserve(const char* what, int numbers, TimedSecrets& secrets, engine::SecureStoragePlugin& real,
                    bench::BareDb& bare, const std::string& expectPrefix) {
  // The counter is written in a file of its own beside the store's, which
  // keeps its writer's connection to itself.
  bench::BareDb counter((QFileInfo(store::Database::openPath()).absolutePath() + "/bare.db").toStdString());
  counter.db().exec("CREATE TABLE IF NOT EXISTS bare_counter (slot INTEGER PRIMARY KEY, n INTEGER)");
  counter.db().exec("INSERT OR IGNORE INTO bare_counter VALUES (1, 0)");
  const std::string low = "INV-" + expectPrefix + "-", high = "INV-" + expectPrefix + ".";
  const QString stateSized(80, u'x');
  std::vector<double> secretRead, secretWrite;
  const bench::Comparison c = bench::interleave(
      numbers,
      [&](int) {
        const long long r0 = secrets.readNs, w0 = secrets.writeNs;
        const QString number = QCoro::waitFor(sales::InvoiceNumbering::reserve());
        secretRead.push_back(double(secrets.readNs - r0) / 1e6);
        secretWrite.push_back(double(secrets.writeNs - w0) / 1e6);
        if (!number.startsWith(QString::fromStdString(low))) {
          std::printf("unexpected number %s\n", qPrintable(number));
          std::exit(1);
        }
      },
      [&](int) {
        SQLite::Transaction tx(counter.db(), SQLite::TransactionBehavior::IMMEDIATE);
        auto& last = bare.st("SELECT id FROM orders WHERE id >= ? AND id < ? ORDER BY id DESC LIMIT 1");
        last.bind(1, low);
        last.bind(2, high);
        last.executeStep();
        counter.st("UPDATE bare_counter SET n = n + 1 WHERE slot = 1").exec();
        tx.commit();
        real.writeBlocking(QStringLiteral("bench-floor"), stateSized);
      });
  bench::report(what, "InvoiceNumbering::reserve (with the thread hop)",
                "bare indexed read, counter write, one secret write", c);
  std::printf("  of A: secure-store write median %.2f ms, reads median %.2f ms\n",
              bench::percentile(secretWrite, 0.5), bench::percentile(secretRead, 0.5));
}

ORBAY_BENCH_CASE(numbering_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int numbers = bench::argOr(argc, argv, 2, 1000);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  std::mt19937 rnd(42);

  const bool session = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
  std::shared_ptr<engine::SecureStoragePlugin> real;
  if (session)
    real = std::make_shared<host::SecureStorage>("OrbayRetailPOS-bench-" +
                                                 QUuid::createUuid().toString(QUuid::Id128));
  else
    real = std::make_shared<MemorySecrets>();
  auto secrets = std::make_shared<TimedSecrets>(real);
  engine::plugins().registerPlugin("secure_storage", secrets);
  std::printf("secure store: %s\n",
              session ? "the session's secret service"
                      : "in memory (no session bus: the secure-store figures are not real)");

  // The local identity this run numbers under; its state names the prefix
  // so the stored ids below are of its sequence.
  const std::string prefix = "LW" + QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
  {
    const auto t0 = Clock::now();
    insertOrders(orders, prefix, rnd);
    std::printf("loaded %d orders of the sequence numbered in %.0f ms\n", orders, msSince(t0));
  }
  store::Record state{{"prefix", prefix}, {"counter", 0}};
  if (!secrets->writeBlocking(sales::numbering::kLocalStateKey, QString::fromStdString(state.dump())).ok) {
    std::printf("the secure store refused the write\n");
    return 1;
  }
  (void)QCoro::waitFor(sales::InvoiceNumbering::reserve());  // warm: first opens, first statement

  bench::BareDb bare(store::Database::openPath().toStdString());
  compareReserve((std::to_string(orders) + " orders, all of the numbered sequence").c_str(), numbers,
                 *secrets, *real, bare, prefix);

  // The usual case after registration or a restore: the stored invoices
  // belong to another sequence and the scan finds none of its own.
  store::Database::write(
      [](SQLite::Database& db) { db.exec("UPDATE orders SET id = 'INV-W1-' || substr(id, 40)"); });
  compareReserve("the same orders, of another sequence", numbers, *secrets, *real, bare, prefix);

  real->removeBlocking(QStringLiteral("bench-floor"));
  real->removeBlocking(sales::numbering::kLocalStateKey);
  return 0;
}

}  // namespace numbering_bench
