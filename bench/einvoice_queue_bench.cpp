// The e-invoicing queue's run on a shop-scale order table with nothing to
// send: 50,000 orders (then 100,000), most never queued, the rest already
// sent or failed for good. A run finds its candidates through their index,
// off the UI thread, so it decodes no order; this times the whole run as the
// UI thread waits for it, and the candidate query alone. A timed program;
// run it by hand:
//   build/bin/einvoice_queue_bench [runs=40]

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

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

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

void measure(int orders, int runs) {
  std::vector<double> run, query;
  size_t candidates = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    QCoro::waitFor(zatca::ZatcaSubmissionQueue::processPending(true));
    run.push_back(msSince(t0));
    const auto t1 = Clock::now();
    candidates = store::Order::eInvoiceQueueCandidates().size();
    query.push_back(msSince(t1));
  }
  std::printf(
      "%6d orders: queue run p50 %.2f ms, p95 %.2f ms (target < 20 ms); candidate query p50 %.2f ms; "
      "candidates decoded: %zu\n",
      orders, percentile(run, 0.5), percentile(run, 0.95), percentile(query, 0.5), candidates);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 40;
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
