// Document store figures: reading and decoding a large order table, one
// sale commit with synchronous FULL against NORMAL, UI-thread lookups and
// writes while workers read the whole table, adding one order against a bare
// INSERT of the same JSON on the writer, writes while another process holds
// a long read of the file, and the cost of one PIN digest. A timed program;
// run it by hand:
//   build/bin/db_bench [orders=50000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/users/pin.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace db_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using bench::syntheticOrder;

// The other process: a read transaction over the whole order table, stepped
// slowly, until its standard input closes.
int holdRead(const char* file) {
  SQLite::Database db(file, SQLite::OPEN_READONLY, 5000);
  db.exec("BEGIN");
  SQLite::Statement q(db, "SELECT id, data FROM orders");
  q.executeStep();
  std::printf("holding\n");
  std::fflush(stdout);
  std::thread reading([&] {
    while (q.executeStep()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
  char line[16];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  reading.detach();
  std::_Exit(0);
}

ORBAY_BENCH_CASE(db_bench) {
  if (argc > 2 && std::string(argv[1]) == "--hold-read") return holdRead(argv[2]);
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  std::mt19937 rnd(42);

  // Load the table in one transaction.
  size_t bytes = 0;
  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int n = 0; n < orders; ++n) {
      store::Record o = syntheticOrder(n, rnd);
      o["id"] = "INV-W1-" + std::to_string(n + 1);
      bytes += store::encodeDocument(o).size();
      store::Order::add(o);
    }
    tx.commit();
    std::printf("loaded %d orders, %.0f bytes each on average, in %.0f ms\n", orders, double(bytes) / orders,
                msSince(t0));
  }

  // getAll, decode included.
  std::vector<double> reads;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = Clock::now();
    const auto all = store::Order::getAllChecked();
    reads.push_back(msSince(t0));
    if (all.failed || int(all.value.size()) != orders) {
      std::printf("getAll failed: %s\n", qPrintable(all.error));
      return 1;
    }
  }
  std::printf("Order.getAll of %d orders: median %.0f ms, best %.0f ms (5 runs)\n", orders,
              percentile(reads, 0.5), *std::min_element(reads.begin(), reads.end()));
  std::vector<double> scans;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = Clock::now();
    size_t total = 0;
    store::Database::read([&](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT id, data FROM orders");
      while (q.executeStep()) total += q.getColumn(1).getString().size();
    });
    scans.push_back(msSince(t0));
    if (total == 0) return 1;
  }
  std::printf("  of which the bare SELECT of the rows (no decode): median %.0f ms\n", percentile(scans, 0.5));

  // One sale-sized commit, synchronous=FULL (the store's setting) against
  // NORMAL, on the writer.
  auto timeCommits = [&](const char* mode) {
    store::Database::write(
        [&](SQLite::Database& db) { db.exec(std::string("PRAGMA synchronous = ") + mode); });
    std::vector<double> commits;
    for (int i = 0; i < 300; ++i) {
      store::Record o = syntheticOrder(orders + 100000 + i, rnd);
      const auto t0 = Clock::now();
      store::Transaction tx;
      store::Order::add(o);
      tx.commit();
      commits.push_back(msSince(t0));
    }
    std::printf("one sale commit (synchronous=%s): median %.3f ms, p99 %.3f ms\n", mode,
                percentile(commits, 0.5), percentile(commits, 0.99));
  };
  timeCommits("NORMAL");
  timeCommits("FULL");

  // Lookups and writes of this (UI) thread while workers read the whole
  // table over and over.
  {
    std::atomic<bool> stop{false};
    std::atomic<int> fullReads{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
      workers.emplace_back([&] {
        while (!stop) {
          store::Database::read([&](SQLite::Database& db) {
            SQLite::Statement q(db, "SELECT id, data FROM orders");
            while (q.executeStep() && !stop) (void)q.getColumn(1).getString();
          });
          ++fullReads;
        }
      });
    std::vector<double> gets, writes;
    std::uniform_int_distribution<int> pick(1, orders);
    for (int i = 0; i < 400; ++i) {
      auto t0 = Clock::now();
      store::Order::get(QString("INV-W1-%1").arg(pick(rnd)));
      gets.push_back(msSince(t0));
      store::Record o = syntheticOrder(orders + 200000 + i, rnd);
      t0 = Clock::now();
      store::Order::add(o);
      writes.push_back(msSince(t0));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& t : workers) t.join();
    std::printf("while %d full-table reads of %d rows ran on workers:\n", fullReads.load(), orders);
    std::printf("  UI-thread Order.get: median %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(gets, 0.5),
                percentile(gets, 0.99), *std::max_element(gets.begin(), gets.end()));
    std::printf("  UI-thread Order.add (FULL): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(writes, 0.5), percentile(writes, 0.99),
                *std::max_element(writes.begin(), writes.end()));
  }

  // Writes while a second process holds a long read of the file, against
  // the same writes with nobody else on it.
  {
    auto timeWrites = [&](int from) {
      std::vector<double> writes;
      for (int i = 0; i < 300; ++i) {
        store::Record o = syntheticOrder(orders + 300000 + from + i, rnd);
        const auto t0 = Clock::now();
        store::Order::add(o);
        writes.push_back(msSince(t0));
      }
      return writes;
    };
    const std::vector<double> alone = timeWrites(0);
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString(bench::caseName()), "--hold-read", store::Database::openPath()});
    other.waitForReadyRead(10000);
    const bool holding = other.readAll().contains("holding");
    const std::vector<double> beside = timeWrites(1000);
    other.closeWriteChannel();
    other.waitForFinished(10000);
    std::printf("Order.add alone: median %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(alone, 0.5),
                percentile(alone, 0.99), *std::max_element(alone.begin(), alone.end()));
    std::printf("Order.add while %s process held a long read: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                holding ? "another" : "(FAILED TO START) another", percentile(beside, 0.5),
                percentile(beside, 0.99), *std::max_element(beside.begin(), beside.end()));
  }

  // One add against a bare INSERT of the same JSON, interleaved.
  store::Database::write([](SQLite::Database& db) {
    db.exec("CREATE TABLE IF NOT EXISTS bare_orders (id TEXT PRIMARY KEY, data TEXT)");
  });
  const int samples = 3000;
  std::vector<double> adds, bares;
  for (int i = 0; i < samples; ++i) {
    store::Record o = syntheticOrder(orders + i, rnd);
    const std::string json = store::encodeDocument(o);
    const std::string bareId = "B" + std::to_string(i);
    auto t0 = Clock::now();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Statement q(db, "INSERT OR REPLACE INTO bare_orders (id, data) VALUES (?, ?)");
      q.bind(1, bareId);
      q.bind(2, json);
      q.exec();
    });
    bares.push_back(msSince(t0) * 1000);
    t0 = Clock::now();
    store::Order::add(o);  // draws an id, checks it, encodes, inserts
    adds.push_back(msSince(t0) * 1000);
  }
  const double addMed = percentile(adds, 0.5), addP99 = percentile(adds, 0.99);
  const double bareMed = percentile(bares, 0.5), bareP99 = percentile(bares, 0.99);
  std::printf("Order.add: median %.1f us, p99 %.1f us\n", addMed, addP99);
  std::printf("bare INSERT: median %.1f us, p99 %.1f us\n", bareMed, bareP99);
  std::printf("ratio add/bare: median %.2fx, p99 %.2fx\n", addMed / bareMed, addP99 / bareP99);

  // One PIN digest (a match computes one).
  const store::Record stored = users::makeStoredPin("0123").toStdString();
  std::vector<double> digests;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    users::matchPin(&stored, "0123", users::PinKind::Staff);
    digests.push_back(msSince(t0));
  }
  std::printf("PIN digest (%d iterations): median %.3f ms, p99 %.3f ms\n", users::kPinIterations,
              percentile(digests, 0.5), percentile(digests, 0.99));
  return 0;
}

}  // namespace db_bench
