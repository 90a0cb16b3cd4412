// Queries by key: a barcode lookup among 100,000 products against a bare
// indexed SELECT, a page of orders newest first, one work period's orders,
// an add against a bare INSERT, and the memory of decoded orders against SQL
// totals. A timed program; run it by hand:
//   build/bin/query_bench [orders=50000] [products=100000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace query_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;

// Bytes that malloc counts as handed out and not yet freed. Blocks it maps separately from the
// system are counted in another field, so they are not in this figure.
size_t heapInUse() { return mallinfo2().uordblks; }

// A synthetic order with the id the queries look for.
store::Record syntheticOrder(int n, std::mt19937& rnd) {
  store::Record o = bench::syntheticOrder(n, rnd);
  // The id counts from 1 while n counts from 0, so n = 0 gives INV-W1-1.
  o["id"] = "INV-W1-" + std::to_string(n + 1);
  return o;
}

// The blocks share one database and run in order: the order queries need the rows loaded before
// them. A lookup or page with an unexpected row count ends the run with exit code 1, so no timing
// is printed for wrong results.
ORBAY_BENCH_CASE(query_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int products = argc > 2 ? std::atoi(argv[2]) : 100000;
  QTemporaryDir dir;
  // Both paths point at the temporary folder before the first store call, and QTemporaryDir
  // deletes that folder when the run ends.
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  // The fixed seed repeats the same sequence on each run. The generator is shared by the blocks,
  // so an extra draw in one shifts the values the later ones get.
  std::mt19937 rnd(42);

  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int n = 0; n < products; ++n) {
      store::Record p{{"id", "P" + std::to_string(n)},
                      {"name", "Product " + std::to_string(n)},
                      {"category", "Cat " + std::to_string(n % 40)},
                      {"price", 2.5}};
      // Older data keeps some barcodes as numbers.
      const std::uint64_t code = 6291041500000ull + std::uint64_t(n);
      // Every third product gets a numeric barcode: n = 0 stores the number 6291041500000, n = 1
      // the text "6291041500001". The lookups below pass text, so they must match both forms.
      p["barcode"] = n % 3 == 0 ? store::Record(code) : store::Record(std::to_string(code));
      store::Product::add(p);
    }
    tx.commit();
    std::printf("loaded %d products in %.0f ms\n", products, msSince(t0));
  }
  {
    std::vector<double> family, bare;
    // The very statement findBy runs, prepared once.
    const std::string sql = store::Product::queryText("barcode").findBy;
    for (int i = 0; i < 2000; ++i) {
      // The remainder keeps the code within the loaded range, so exactly one product should match.
      // It needs products to be at least 1.
      const std::string code = std::to_string(6291041500000ull + rnd() % std::uint64_t(products));
      auto t0 = Clock::now();
      const auto found = store::Product::findBy("barcode", code);
      family.push_back(msSince(t0));
      if (found.size() != 1) {
        std::printf("barcode %s: %zu rows\n", code.c_str(), found.size());
        return 1;
      }
      t0 = Clock::now();
      // The bare side fetches the same row's text and drops it without building a Record, so the
      // gap to findBy includes the cost of decoding.
      store::Database::read([&](SQLite::Database& db) {
        store::CachedStatement q(db, sql);
        q->bind(1, code);
        while (q->executeStep()) (void)q->getColumn(1).getString();
      });
      bare.push_back(msSince(t0));
    }
    std::printf(
        "barcode lookup among %d products: findBy median %.3f ms, p99 %.3f ms; bare indexed SELECT "
        "median %.3f ms, p99 %.3f ms\n",
        products, percentile(family, 0.5), percentile(family, 0.99), percentile(bare, 0.5),
        percentile(bare, 0.99));
  }

  // Rounds up to one period per 2,000 orders: 50,000 gives 25 and 2,001 gives 2. The minimum of 1
  // keeps the later remainder by periods valid when there are no orders.
  const int periods = std::max(1, (orders + 1999) / 2000);
  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int n = 0; n < orders; ++n) store::Order::add(syntheticOrder(n, rnd));
    tx.commit();
    std::printf("loaded %d orders (%d work periods) in %.0f ms\n", orders, periods, msSince(t0));
  }
  {
    std::vector<double> offset, keyset;
    for (int run = 0; run < 200; ++run) {
      auto t0 = Clock::now();
      // The offset cycles through 0, 50, up to 950, so the deepest page ends at row 1,000. With
      // fewer orders a short page ends the run.
      const auto p = store::Order::page("timestamp", true, 50, (run % 20) * 50);
      offset.push_back(msSince(t0));
      t0 = Clock::now();
      const auto first = store::Order::pageAfterChecked("timestamp", true, 50, std::nullopt);
      // The second page starts from the cursor the first one returned, so the two calls can't be
      // swapped. Their joint time is halved to give a cost per page.
      const auto second = store::Order::pageAfterChecked("timestamp", true, 50, first.value.next);
      keyset.push_back(msSince(t0) / 2);
      if (p.rows.size() != 50 || second.value.rows.size() != 50) return 1;
    }
    std::printf(
        "page of 50 orders newest first among %d: offset form median %.2f ms, p99 %.2f ms; cursor form "
        "median %.2f ms\n",
        orders, percentile(offset, 0.5), percentile(offset, 0.99), percentile(keyset, 0.5));
  }
  {
    std::vector<double> reads, totals, pages;
    size_t rows = 0;
    for (int run = 0; run < 20; ++run) {
      const std::string period = "WP-" + std::to_string(run % periods);
      auto t0 = Clock::now();
      // The temporary result is destroyed within this statement, so the time covers freeing the
      // rows too. The printed row count is that of the last run.
      rows = store::Order::findBy("workPeriodId", period).size();
      reads.push_back(msSince(t0));
      t0 = Clock::now();
      const auto first =
          store::Order::page("timestamp", true, 50, 0, {store::Filter::equals("workPeriodId", period)});
      pages.push_back(msSince(t0));
      if (first.rows.size() != 50) return 1;
      t0 = Clock::now();
      (void)store::Order::sumBy("finalTotal", std::string("paymentStatus"),
                                {store::Filter::equals("workPeriodId", period)});
      totals.push_back(msSince(t0));
    }
    std::printf(
        "orders of one work period (%zu of %d): findBy median %.1f ms, p99 %.1f ms; SQL totals by "
        "payment status median %.2f ms\n",
        rows, orders, percentile(reads, 0.5), percentile(reads, 0.99), percentile(totals, 0.5));
    std::printf("first page of 50 of one work period, newest first: median %.2f ms, p99 %.2f ms\n",
                percentile(pages, 0.5), percentile(pages, 0.99));
  }
  {
    std::vector<double> add, bare;
    for (int i = 0; i < 300; ++i) {
      // Numbering continues after the loaded orders, and the ADD- and BARE- ids keep these rows
      // apart from the INV-W1- ones.
      store::Record o = syntheticOrder(orders + i, rnd);
      o["id"] = "ADD-" + std::to_string(i);
      auto t0 = Clock::now();
      store::Order::add(o);
      add.push_back(msSince(t0));
      // The same order goes in again under a fresh id, so both sides write like content and the
      // replace statement finds no earlier row to overwrite.
      o["id"] = "BARE-" + std::to_string(i);
      t0 = Clock::now();
      const std::string data = o.dump();
      store::Database::write([&](SQLite::Database& db) {
        store::CachedStatement q(db, store::Order::writeText().replace);
        q->bind(1, "BARE-" + std::to_string(i));
        q->bind(2, data);
        store::Order::bindKeys(*q, o);
        q->exec();
      });
      bare.push_back(msSince(t0));
    }
    // The ratio divides one median by the other: 0.30 ms against 0.20 ms prints 1.50.
    std::printf(
        "add of a 3 KB order: median %.3f ms; bare INSERT (same table and indexes, JSON text included) "
        "median %.3f ms; ratio %.2f\n",
        percentile(add, 0.5), percentile(bare, 0.5), percentile(add, 0.5) / percentile(bare, 0.5));
  }
  {
    malloc_trim(0);
    size_t before = heapInUse();
    auto many = store::Order::page("timestamp", true, 1000, 0);
    // The page must still be alive here, as the growth since the earlier reading is divided among
    // its rows.
    const double perOrder = double(heapInUse() - before) / double(many.rows.size());
    // Releases the decoded orders before the next baseline; freed after it, they would be
    // subtracted from the growth measured below.
    many = {};
    malloc_trim(0);
    before = heapInUse();
    // The page is not read again, but the named variable keeps its rows allocated until the heap
    // is measured.
    const auto pg = store::Order::page("timestamp", true, 50, 0);
    const auto sums = store::Order::sumBy("finalTotal", std::string("workPeriodId"));
    const auto count = store::Order::count();
    const double added = double(heapInUse() - before);
    // The whole-table figure is projected, not measured: 10,000 bytes per order times 50,000
    // orders would print 500 MB.
    std::printf(
        "memory: %.0f bytes per decoded order; a page of 50 plus SQL totals of %zu periods (%lld orders) "
        "hold %.2f MB; the whole table decoded would be %.0f MB\n",
        perOrder, sums.size(), (long long)count, added / 1e6, perOrder * orders / 1e6);
  }
  return 0;
}

}  // namespace query_bench
