// Work periods at shop scale: 50,000 orders of which the open period holds
// 2,000. Times the live report the work periods screen loads (only the keys
// it shows, and the whole documents for comparison) with the heap it holds,
// and WorkPeriod::end, which reads the candidates by index, decodes the
// period's orders and stores their snapshot; meanwhile a "UI thread" keeps
// listing the periods (what the screen reads) and its longest wait is
// reported. Against bare SQLite on a connection of its own in the same run,
// A and B interleaved: the period's orders read through its index (the same
// keys, or each parsed), and for the end the same read stored as one
// snapshot row in one durable transaction. A timed program; run it by hand:
//   build/bin/work_period_bench [orders=50000] [inPeriod=2000] [ends=5] [runs=100]

#include <app/platform/data_paths.h>
#include <app/sales/work_periods.h>
#include <app/sales_pages/work_periods_page.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace work_period_bench {

using bench::Clock;
using bench::msSince;

size_t heapInUse() { return mallinfo2().uordblks; }

// `count` paid orders stamped with `period`, after the `first` ones.
void sell(int first, int count, const QString& period, std::mt19937& rnd) {
  store::Transaction tx;
  for (int n = first; n < first + count; ++n) {
    store::Record o = bench::syntheticOrder(n, rnd);
    o["id"] = "INV-W1-" + std::to_string(n + 1);
    if (!period.isEmpty()) o["workPeriodId"] = period.toStdString();
    store::Order::add(o);
  }
  tx.commit();
}

QString openPeriod() {
  sales::WorkPeriod::start(QStringLiteral("Bench"));
  return store::text(*sales::WorkPeriod::active(), "id");
}

ORBAY_BENCH_CASE(work_period_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int inPeriod = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int ends = argc > 3 ? std::atoi(argv[3]) : 5;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  std::mt19937 rnd(42);

  {
    const auto t0 = Clock::now();
    // Earlier periods' orders (stamped WP-0, WP-1, ... by the synthetic
    // order), then the open period's.
    sell(0, orders - inPeriod, QString(), rnd);
    sell(orders - inPeriod, inPeriod, openPeriod(), rnd);
    std::printf("loaded %d orders, %d in the open period, in %.0f ms\n", orders, inPeriod, msSince(t0));
  }
  const store::Record period = *sales::WorkPeriod::active();

  // B throughout: bare SQLite on a connection of its own reading the
  // period's orders through the work-period index with a kept statement.
  bench::BareDb bare(store::Database::openPath().toStdString());
  std::string shownSql = "SELECT id";
  for (const std::string& k : sales::WorkPeriodsPage::shownKeys())
    shownSql += ", json_extract(data,'$." + k + "')";
  shownSql += " FROM orders WHERE key_workPeriodId = ?";
  const std::string wholeSql = "SELECT id, data FROM orders WHERE key_workPeriodId = ?";
  const std::string periodId = store::toStd(store::text(period, "id"));
  const int runs = bench::argOr(argc, argv, 4, 100);
  {
    std::size_t rows = 0, parsed = 0;
    bench::compare(
        "live report of the open period, the screen's keys", runs, "WorkPeriod::report(shownKeys)",
        [&](int) { rows = sales::WorkPeriod::report(period, sales::WorkPeriodsPage::shownKeys()).size(); },
        "bare indexed read of the same keys", [&](int) { bare.rows(shownSql, {periodId}); });
    bench::compare(
        "live report of the open period, whole documents", runs, "WorkPeriod::report",
        [&](int) { (void)sales::WorkPeriod::report(period).size(); }, "bare indexed read, each parsed",
        [&](int) {
          auto& q = bare.st(wholeSql);
          q.bind(1, periodId);
          while (q.executeStep()) parsed += store::Record::parse(q.getColumn(1).getString()).size();
        });
    malloc_trim(0);
    size_t before = heapInUse();
    auto held = sales::WorkPeriod::report(period, sales::WorkPeriodsPage::shownKeys());
    const double shownMb = double(heapInUse() - before) / 1e6;
    held = {};
    malloc_trim(0);
    before = heapInUse();
    auto heldWhole = sales::WorkPeriod::report(period);
    const double wholeMb = double(heapInUse() - before) / 1e6;
    heldWhole = {};
    std::printf("  (%zu orders; the screen's keys hold %.2f MB, whole documents %.1f MB)\n", rows, shownMb,
                wholeMb);
  }

  {
    // A: WorkPeriod::end on a worker. B: bare SQLite on a worker reading the
    // same period's orders by its index and storing their JSON as one
    // snapshot row in one durable transaction. Meanwhile the UI thread keeps
    // listing the periods; its longest read is the side's second figure.
    // The snapshot goes to a file of its own beside the store's, which keeps
    // its writer's connection to itself.
    bench::BareDb snapshots(dir.filePath("bare.db").toStdString());
    snapshots.db().exec("CREATE TABLE IF NOT EXISTS bare_snapshots (id TEXT PRIMARY KEY, data TEXT)");
    bench::Comparison whole, uiWaits;
    int next = orders;
    QString current = store::text(period, "id");
    auto withUiReads = [&](const std::function<void()>& work, bench::Series& waits) {
      std::atomic<bool> done{false};
      double cpu = 0;
      std::thread worker([&] {
        const double c0 = bench::threadCpuMs();
        work();
        cpu = bench::threadCpuMs() - c0;
        done = true;
      });
      double longest = 0;
      while (!done) {
        const auto t0 = Clock::now();
        (void)sales::WorkPeriod::list();
        longest = std::max(longest, msSince(t0));
      }
      worker.join();
      waits.add(longest, 0);
      bench::noteWorkerCpu(cpu);
    };
    for (int run = 0; run < ends; ++run) {
      const std::string id = current.toStdString();
      bench::pairRound(
          whole, run, [&] { withUiReads([&] { sales::WorkPeriod::end(current); }, uiWaits.a); },
          [&] {
            withUiReads(
                [&] {
                  SQLite::Transaction tx(snapshots.db(), SQLite::TransactionBehavior::IMMEDIATE);
                  auto& q = bare.st(wholeSql);
                  q.bind(1, id);
                  store::Record snapshot = store::Record::array();
                  while (q.executeStep())
                    snapshot.push_back(store::Record::parse(q.getColumn(1).getString()));
                  auto& w = snapshots.st("INSERT OR REPLACE INTO bare_snapshots (id, data) VALUES (?, ?)");
                  w.bind(1, id);
                  w.bind(2, snapshot.dump());
                  w.exec();
                  tx.commit();
                },
                uiWaits.b);
          });
      current = openPeriod();
      sell(next, inPeriod, current, rnd);
      next += inPeriod;
    }
    bench::report(("end of a period of " + std::to_string(inPeriod) + " orders (worker CPU)").c_str(),
                  "WorkPeriod::end", "bare indexed read and one snapshot row", whole);
    bench::report("the UI thread's longest list read meanwhile (samples are longest reads)", "during the end",
                  "during the bare floor", uiWaits);
  }
  return 0;
}

}  // namespace work_period_bench
