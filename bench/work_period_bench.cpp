// Work periods at shop scale: 50,000 orders of which the open period holds
// 2,000. Times the live report the work periods screen loads (only the keys
// it shows, and the whole documents for comparison) with the heap it holds,
// and WorkPeriod::end, which reads the candidates by index, decodes the
// period's orders and stores their snapshot; meanwhile a "UI thread" keeps
// listing the periods (what the screen reads) and its longest wait is
// reported. A timed program; run it by hand:
//   build/bin/work_period_bench [orders=50000] [inPeriod=2000] [ends=5]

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
#include <random>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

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

}  // namespace

int main(int argc, char** argv) {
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

  {
    std::vector<double> shown, whole;
    size_t rows = 0;
    for (int run = 0; run < 20; ++run) {
      auto t0 = Clock::now();
      rows = sales::WorkPeriod::report(period, sales::WorkPeriodsPage::shownKeys()).size();
      shown.push_back(msSince(t0));
      t0 = Clock::now();
      (void)sales::WorkPeriod::report(period).size();
      whole.push_back(msSince(t0));
    }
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
    std::printf(
        "live report of the open period (%zu orders): the screen's keys median %.1f ms, p95 %.1f ms, "
        "holding %.2f MB; whole documents median %.1f ms, holding %.1f MB\n",
        rows, percentile(shown, 0.5), percentile(shown, 0.95), shownMb, percentile(whole, 0.5), wholeMb);
  }

  {
    std::vector<double> times, uiWaits;
    int next = orders;
    QString current = store::text(period, "id");
    for (int run = 0; run < ends; ++run) {
      std::atomic<bool> done{false};
      double ended = 0;
      std::thread worker([&] {
        const auto t0 = Clock::now();
        sales::WorkPeriod::end(current);
        ended = msSince(t0);
        done = true;
      });
      // The UI thread meanwhile: the reads a screen makes while the end runs.
      double longest = 0;
      while (!done) {
        const auto t0 = Clock::now();
        (void)sales::WorkPeriod::list();
        const double took = msSince(t0);
        longest = std::max(longest, took);
      }
      worker.join();
      times.push_back(ended);
      uiWaits.push_back(longest);
      current = openPeriod();
      sell(next, inPeriod, current, rnd);
      next += inPeriod;
    }
    std::printf(
        "WorkPeriod.end of %d orders among %d+: median %.1f ms, worst %.1f ms; the UI thread's longest read "
        "meanwhile: median %.2f ms, worst %.2f ms\n",
        inPeriod, orders, percentile(times, 0.5), percentile(times, 1.0), percentile(uiWaits, 0.5),
        percentile(uiWaits, 1.0));
  }
  return 0;
}
