// The finance ledger at shop scale, each figure against bare SQLite on a
// connection of its own in the same run, A and B interleaved:
//
// 1. the import over a shop whose documents are all posted (orders of about
//    3 KB, purchases, expenses, customers with their receipts): A is
//    FinanceSync::sync awaited from this thread's event loop, with a 5 ms
//    timer on it whose longest gap is the UI stall; B reads every row of the
//    five tables (id and the whole document).
//    The same again with what the last run knew forgotten, as the first
//    run after a start reads the shop; and with one new sale stored before
//    each run.
// 2. a first import of new sales: each round stores `newSales` new sales,
//    then A posts them through sync; B writes the same vouchers, lines and
//    source rows in commits of 200 (thread CPU beside wall). On both sides a
//    writer thread commits a sale every 10 ms and times each commit; and
//    for a second after each round it commits them alone, the baseline.
// 3. the trial balance over `vouchers` vouchers of three lines: A is
//    FinanceEngine::balances; B one SUM ... GROUP BY over the same lines.
// 4. the ledger's set-up test on a read path: A FinanceEngine::ready's
//    check; B one count of the schema catalogue.
//
// A timed program; run it by hand:
//   build/bin/finance_bench [orders=50000] [purchases=5000] [expenses=10000] [customers=2000]
//                           [entries=20] [newSales=10000] [vouchers=100000] [runs=5]

#include <app/finance/finance_engine.h>
#include <app/finance/finance_sync.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace finance_bench {

using bench::Clock;
using bench::msSince;
using store::Record;

constexpr std::int64_t kShopStartMs = 1735689600000;  // 2025-01-01 00:00 UTC

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A sale the import posts: paid in cash, or on credit.
Record sale(int n, std::mt19937& rnd) {
  Record o = bench::syntheticOrder(n, rnd);
  o["id"] = "INV-A1-" + std::to_string(n + 1);
  o["paymentMethod"] = store::text(o, "paymentStatus") == QLatin1String("Paid") ? "Cash" : "Credit";
  return o;
}

void storeShop(int orders, int purchases, int expenses, int customers, int entries) {
  std::mt19937 rnd(7);
  store::Transaction tx;
  for (int n = 0; n < orders; ++n) store::Order::add(sale(n, rnd));
  for (int n = 0; n < purchases; ++n)
    store::Purchase::add(
        Record{{"id", "PUR-" + std::to_string(n + 1)},
               {"supplierName", "Gulf Supplies"},
               {"billDate", kShopStartMs + std::int64_t(n) * 600000},
               {"timestamp", kShopStartMs + std::int64_t(n) * 600000},
               {"items", Record::array({Record{{"id", "P1"}, {"baseQty", 12}, {"taxableAmount", 200}}})},
               {"finalTotal", 230},
               {"taxTotal", 30},
               {"paymentStatus", n % 3 ? "Paid" : "Credit"},
               {"paymentMethod", n % 3 ? "Card" : "None"}});
  for (int n = 0; n < expenses; ++n)
    store::Expense::add(Record{{"id", "EXP-" + std::to_string(n + 1)},
                               {"timestamp", kShopStartMs + std::int64_t(n) * 300000},
                               {"amount", 10 + n % 90},
                               {"paymentMethod", n % 2 ? "Cash" : "Bank Transfer"},
                               {"category", "Utilities"}});
  for (int c = 0; c < customers; ++c) {
    Record list = Record::array();
    for (int e = 0; e < entries; ++e)
      list.push_back(Record{{"date", kShopStartMs + std::int64_t(e) * 86400000},
                            {"debit", 0},
                            {"credit", 25},
                            {"voucher", "Receipt"},
                            {"ref", "RCPT-" + std::to_string(c) + "-" + std::to_string(e) + " | Cash"},
                            {"appliedToDebt", 25},
                            {"depositAmount", 0}});
    store::Customer::add(Record{{"id", "C" + std::to_string(c)},
                                {"name", "Customer " + std::to_string(c)},
                                {"debit", 0},
                                {"credit", 25 * entries},
                                {"transactions", std::move(list)}});
  }
  tx.commit();
}

// sync() awaited on this thread's event loop; the longest gap between the
// ticks of a 5 ms timer meanwhile is what a screen would have stalled.
QString syncWatchingTheLoop(double& longestGapMs) {
  QElapsedTimer sinceTick;
  sinceTick.start();
  double longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  tick.start();
  const QString out = QCoro::waitFor(finance::FinanceSync::sync());
  longestGapMs = std::max(longestGapMs, longest);
  return out;
}

void useFolder(QTemporaryDir& dir) {
  store::Database::closeForTesting();
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
}

std::string databaseFile() { return store::Database::openPath().toStdString(); }

// A sale committed through the store every 10 ms while it lives, each
// commit's wall time (its wait for the writer and its own write) kept.
class Seller {
 public:
  Seller(int round, std::vector<double>& waits)
      : thread_([this, round, &waits] {
          for (int k = 0; !done_; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto t0 = Clock::now();
            store::Transaction tx;
            store::Order::add(Record{{"id", "LIVE-" + std::to_string(round) + "-" + std::to_string(k)},
                                     {"timestamp", kShopStartMs * 1000},
                                     {"paymentStatus", "Unpaid"}});
            tx.commit();
            waits.push_back(msSince(t0));
          }
        }) {}
  ~Seller() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void printWaits(const char* side, const char* what, const std::vector<double>& waits) {
  if (waits.empty()) return;
  const auto over = std::count_if(waits.begin(), waits.end(), [](double ms) { return ms > 50; });
  std::printf("  %s %s (%zu): min %.2f / median %.2f / max %.2f ms, %td over 50 ms\n", side, what,
              waits.size(), bench::percentile(waits, 0), bench::percentile(waits, 0.5),
              bench::percentile(waits, 1), over);
}

ORBAY_BENCH_CASE(finance_bench) {
  QCoreApplication app(argc, argv);
  const int orders = bench::argOr(argc, argv, 1, 50000);
  const int purchases = bench::argOr(argc, argv, 2, 5000);
  const int expenses = bench::argOr(argc, argv, 3, 10000);
  const int customers = bench::argOr(argc, argv, 4, 2000);
  const int entries = bench::argOr(argc, argv, 5, 20);
  const int newSales = bench::argOr(argc, argv, 6, 10000);
  const int vouchers = bench::argOr(argc, argv, 7, 100000);
  const int runs = bench::argOr(argc, argv, 8, 5);

  // ---- 1. a shop whose documents are all posted
  {
    QTemporaryDir dir;
    useFolder(dir);
    auto t0 = Clock::now();
    storeShop(orders, purchases, expenses, customers, entries);
    std::printf("stored %d orders, %d purchases, %d expenses, %d customers of %d receipts in %.0f ms\n",
                orders, purchases, expenses, customers, entries, msSince(t0));
    finance::FinanceSync::enableNow(QStringLiteral("2024-12-01"));
    t0 = Clock::now();
    double gap = 0;
    const QString first = syncWatchingTheLoop(gap);
    std::printf("first import: %s in %.0f ms\n", qPrintable(first.section('\n', 0, 0)), msSince(t0));
    bench::BareDb bare(databaseFile());
    const auto bareReadAll = [&](int) {
      for (const char* t : {"orders", "purchases", "expenses", "customers"})
        bare.rows(std::string("SELECT id, data FROM ") + t);
    };
    gap = 0;
    QString last;
    const auto c = bench::compare(
        "import over the posted shop", runs, "FinanceSync::sync (process CPU)",
        [&](int) {
          const double cpu0 = processCpuMs();
          last = syncWatchingTheLoop(gap);
          bench::noteWorkerCpu(processCpuMs() - cpu0);
        },
        "bare read of every row of the five tables", bareReadAll, "under 1 s on 2 cores", 1);
    std::printf("  last result: %s\n  longest UI-thread gap over all runs: %.1f ms (aim: under 50 ms)\n",
                qPrintable(last.section('\n', 0, 0)), gap);
    (void)c;
    gap = 0;
    bench::compare(
        "the same, as the first run after a start", std::max(2, runs / 2), "FinanceSync::sync (process CPU)",
        [&](int) {
          finance::FinanceSync::forgetForTesting();
          const double cpu0 = processCpuMs();
          last = syncWatchingTheLoop(gap);
          bench::noteWorkerCpu(processCpuMs() - cpu0);
        },
        "bare read of every row of the five tables", bareReadAll, nullptr, 0);
    std::printf("  longest UI-thread gap: %.1f ms\n", gap);
    // The minute of a shop that sold once since: the run reads the new
    // sale and the ids of the rest.
    std::mt19937 rnd(5);
    int sold = 0;
    gap = 0;
    bench::compare(
        "the same, one sale stored since the last run", runs, "FinanceSync::sync (process CPU)",
        [&](int) {
          {
            store::Transaction tx;
            store::Order::add(sale(orders + sold++, rnd));
            tx.commit();
          }
          const double cpu0 = processCpuMs();
          last = syncWatchingTheLoop(gap);
          bench::noteWorkerCpu(processCpuMs() - cpu0);
        },
        "bare read of every row of the five tables", bareReadAll, nullptr, 1);
    std::printf("  last result: %s\n", qPrintable(last.section('\n', 0, 0)));
  }

  // ---- 2. a first import of new sales, a sale committing meanwhile
  {
    QTemporaryDir dir;
    useFolder(dir);
    finance::FinanceSync::enableNow(QStringLiteral("2024-12-01"));
    store::Order::ensureTable();
    bench::BareDb bare(databaseFile());
    bare.db().exec(
        "CREATE TABLE bare_journal (id INTEGER PRIMARY KEY AUTOINCREMENT, day TEXT NOT NULL, kind TEXT NOT "
        "NULL, "
        "memo TEXT NOT NULL, actor TEXT NOT NULL, created TEXT NOT NULL, reversal_of INTEGER UNIQUE)");
    bare.db().exec(
        "CREATE TABLE bare_lines (journal_id INTEGER NOT NULL, code TEXT NOT NULL, debit INTEGER NOT NULL, "
        "credit "
        "INTEGER NOT NULL, PRIMARY KEY(journal_id, code))");
    bare.db().exec("CREATE INDEX bare_lines_code ON bare_lines(code)");
    bare.db().exec(
        "CREATE TABLE bare_sources (source TEXT PRIMARY KEY, journal_id INTEGER NOT NULL UNIQUE, signature "
        "TEXT NOT "
        "NULL)");
    std::mt19937 rnd(11);
    int stored = 0;
    std::vector<double> waitsA, waitsB, waitsAlone;
    bench::Comparison c;
    for (int round = 0; round < runs; ++round) {
      {
        store::Transaction tx;
        for (int n = 0; n < newSales; ++n) store::Order::add(sale(stored + n, rnd));
        tx.commit();
      }
      // What storing them left in the log is copied back now, so that no
      // commit of the measured side pays for the set-up's pages.
      store::Database::write([](SQLite::Database& db) { db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
      const int from = stored;
      stored += newSales;
      bench::pairRound(
          c, round,
          [&] {
            Seller seller(round, waitsA);
            const double cpu0 = processCpuMs();
            double gap = 0;
            syncWatchingTheLoop(gap);
            bench::noteWorkerCpu(processCpuMs() - cpu0);
          },
          [&] {
            Seller seller(runs + round, waitsB);
            const std::string created = "2025-01-01T00:00:00.000Z";
            for (int n = from; n < from + newSales;) {
              SQLite::Transaction tx(bare.db());
              for (int k = 0; k < 200 && n < from + newSales; ++k, ++n) {
                auto& j = bare.st(
                    "INSERT INTO bare_journal (day, kind, memo, actor, created) VALUES ('2025-01-01', 'Auto "
                    "orders', "
                    "?, 'POS import', ?)");
                const std::string source = "orders:INV-A1-" + std::to_string(n + 1);
                j.bind(1, source);
                j.bind(2, created);
                j.exec();
                const std::int64_t id = bare.db().getLastInsertRowid();
                for (const char* code : {"1000", "2100", "4000"}) {
                  auto& l =
                      bare.st("INSERT INTO bare_lines (journal_id, code, debit, credit) VALUES (?, ?, ?, ?)");
                  l.bind(1, id);
                  l.bind(2, code);
                  l.bind(3, code[0] == '1' ? 11500 : 0);
                  l.bind(4, code[0] == '1' ? 0 : 5750);
                  l.exec();
                }
                auto& s =
                    bare.st("INSERT INTO bare_sources (source, journal_id, signature) VALUES (?, ?, ?)");
                s.bind(1, source);
                s.bind(2, id);
                s.bind(3, R"(["2025-01-01",["1000",11500],["2100",-1500],["4000",-10000]])");
                s.exec();
              }
              tx.commit();
            }
          });
      // The same commits with nothing else writing: the baseline of a
      // sale's commit on this disk at this moment.
      {
        Seller seller(2 * runs + round, waitsAlone);
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
    bench::report("first import of new sales", "FinanceSync::sync posting them (process CPU)",
                  "bare inserts of the same vouchers, 200 a commit", c, "under 10 s");
    printWaits("A", "a sale's commit during the imports", waitsA);
    printWaits("B", "a sale's commit during the bare inserts", waitsB);
    printWaits(" ", "the same commit alone", waitsAlone);
    if (!waitsAlone.empty())
      std::printf("  a sale's commit during the import / alone, at the median: %.2fx\n",
                  bench::percentile(waitsA, 0.5) / bench::percentile(waitsAlone, 0.5));
  }

  // ---- 3 and 4. the trial balance, the set-up test
  {
    QTemporaryDir dir;
    useFolder(dir);
    finance::FinanceEngine::readyNow();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Transaction tx(db);
      SQLite::Statement j(db,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT i, "
                          "date('2020-01-01', '+' || (i % 1800) || ' days'), 'Journal', 'v' || i, 'primary', "
                          "'2025-01-01T00:00:00.000Z' FROM n");
      j.bind(1, vouchers);
      j.exec();
      db.exec(
          "INSERT INTO op_fin_lines (journal_id, code, debit, credit) SELECT id, '1000', 11500, 0 FROM "
          "op_fin_journal");
      db.exec(
          "INSERT INTO op_fin_lines (journal_id, code, debit, credit) SELECT id, '4000', 0, 10000 FROM "
          "op_fin_journal");
      db.exec(
          "INSERT INTO op_fin_lines (journal_id, code, debit, credit) SELECT id, '2100', 0, 1500 FROM "
          "op_fin_journal");
      tx.commit();
    });
    bench::BareDb bare(databaseFile());
    const QString today = finance::FinanceEngine::today();
    bench::compare(
        "trial balance", std::max(runs, 10), "FinanceEngine::balances through today",
        [&](int) { finance::FinanceEngine::balancesNow(today); }, "bare SUM ... GROUP BY code over the lines",
        [&](int) { bare.rows("SELECT code, SUM(debit), SUM(credit) FROM op_fin_lines GROUP BY code"); },
        "under 500 ms");
    bench::compare(
        "the set-up test on a read path", 1000, "FinanceEngine::ready (its check)",
        [&](int) { finance::FinanceEngine::readyNow(); }, "bare count of the schema catalogue",
        [&](int) { bare.scalar("SELECT count(*) FROM sqlite_master"); }, "under 2 ms");
  }
  return 0;
}

}  // namespace finance_bench
