// The e-invoicing queue's run on a shop-scale order table with nothing to
// send: 50,000 orders (then 100,000), most never queued, the rest already
// sent or failed for good. A run finds its candidates through their index,
// off the UI thread, so it decodes no order; this times the whole run as the
// UI thread waits for it, and the candidate query alone, each against bare
// SQLite reading the candidates through the same index with a cached
// statement, A and B interleaved in one run. A timed program; run it by
// hand:
//   build/bin/einvoice_queue_bench [runs=1000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/zatca/zatca_submission_queue.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <vector>

namespace einvoice_queue_bench {

using bench::Clock;
using bench::msSince;

store::Record order(int n) {
  store::Record o{
      {"id", "INV-" + std::to_string(n)},
      {"timestamp", 1735732800000000LL + std::int64_t(n) * 60000000LL},
      {"paymentStatus", "Paid"},
      {"finalTotal", 115},
      {"taxTotal", 15},
      {"customerName", "Walk In Customer"},
      {"cart", store::Record{{"L1", {{"name", "Tea"}, {"quantity", 1}, {"price", 115}, {"tax", 15}}}}}};
  if (n % 3 == 0) {
    o["zatcaPhase"] = 2;
    o["zatcaEnvironment"] = "simulation";
    o["zatcaQueueStatus"] = n % 99 == 0 ? "failed" : "sent";
    o["zatcaStatus"] = n % 99 == 0 ? "simulation_failed" : "simulation_reported";
    if (n % 99 == 0) o["zatcaError"] = "ZATCA rejected the invoice: BR-KSA-84";
  }
  return o;
}

void fill(int from, int to) {
  store::Transaction tx;
  for (int n = from; n < to; ++n) store::Order::add(order(n));
  tx.commit();
}

// B: bare SQLite on a connection of its own reading the candidates with a
// cached statement through the queue's index (the same expression, so the
// planner takes that index): the floor of a run with nothing to send.
const std::string kBareCandidates =
    "SELECT id, data FROM orders WHERE (CASE WHEN json_type(data,'$.zatcaQueueStatus') = 'text' THEN CASE "
    "WHEN "
    "json_extract(data,'$.zatcaQueueStatus') IN ('pending','sending') THEN 1 END "
    "WHEN coalesce(json_type(data,'$.zatcaQueueStatus'),'null') = 'null' AND "
    "json_type(data,'$.zatcaStatus') = 'text' AND substr(json_extract(data,'$.zatcaStatus'),-7) = '_failed' "
    "THEN 1 END) = 1 ORDER BY rowid";

void measure(int orders, int runs) {
  bench::BareDb bare(store::Database::openPath().toStdString());
  const std::string title = std::to_string(orders) + " orders";
  std::size_t candidates = 0;
  bench::compare((title + ": queue run").c_str(), runs, "processPending, the UI thread waiting",
                 [&](int) { QCoro::waitFor(zatca::ZatcaSubmissionQueue::processPending(true)); },
                 "bare indexed candidate read", [&](int) { bare.rows(kBareCandidates); }, "A under 20 ms");
  bench::compare((title + ": candidate query").c_str(), runs, "Order::eInvoiceQueueCandidates",
                 [&](int) { candidates = store::Order::eInvoiceQueueCandidates().size(); },
                 "bare indexed candidate read", [&](int) { bare.rows(kBareCandidates); });
  std::printf("  (candidates decoded: %zu)\n", candidates);
}

ORBAY_BENCH_CASE(einvoice_queue_bench) {
  QCoreApplication app(argc, argv);
  const int runs = bench::argOr(argc, argv, 1, 1000);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

  const auto t0 = Clock::now();
  fill(0, 50000);
  std::printf("loaded 50000 orders in %.0f ms\n", msSince(t0));
  measure(50000, runs);
  fill(50000, 100000);
  measure(100000, runs);
  return 0;
}

}  // namespace einvoice_queue_bench
