// The online order receiver and the paid-order settlement at shop scale,
// against a fake gateway over loopback TLS (tests/support/fake_gateway.h):
//  1. a receiving run with nothing new over an inbox of `inbox` rows (a
//     fifth of them settled paid orders) and `orders` stored orders: the
//     whole run (one GET) against a bare GET of the same reply through the
//     same request layer, interleaved, so the difference is the local work;
//     then the run with the request layer on the UI thread (as it was) and
//     on its network thread (as it is), with the UI thread's CPU and
//     longest stall;
//  2. a run that receives `fresh` new cash orders (and acknowledges each),
//     the request layer on the UI thread and on its own, interleaved: wall
//     time, UI-thread CPU and the longest stall, bare SQLite inserting the
//     same rows in one transaction beside it, and the acknowledgements
//     alone;
//  3. one settlement of a paid order against bare SQLite writing the same
//     invoice and stock change in one transaction, interleaved; the invoice
//     number's reservation (its secure-store write) timed apart; then 100
//     paid orders in one run with the longest stall.
// Secrets live in memory here: the secure store's own cost is the numbering
// bench's.
//   build/bin/cloud_inbox_bench [inbox=10000] [orders=50000] [fresh=1000] [rounds=15]

#include <app/cloud/cloud_token.h>
#include <app/cloud/completed_invoice_sync.h>
#include <app/cloud/paid_order_settlement.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/sales/invoice_numbering.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>
#include <tests/support/fake_gateway.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

namespace cloud_inbox_bench {

using bench::MemorySecrets;
using bench::StallWatch;

using store::Record;

std::string hex32(long long n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%032llx", n);
  return buf;
}

Record cashOrder(long long n) {
  return {{"id", "cloud-cash-" + hex32(n)},
          {"retailOnlineOrder", true},
          {"paymentMethod", "Cash"},
          {"customerName", "Customer " + std::to_string(n % 97)},
          {"cart", {{"l1", {{"baseProductId", "p1"}, {"quantity", 1}, {"name", "Tea"}}}}}};
}

Record paidOrder(long long n) {
  return {{"id", "cloud-pay-" + hex32(n)},
          {"cloudMoyasarVerified", true},
          {"paymentStatus", "Paid"},
          {"paymentMethod", "online"},
          {"moyasarInvoiceId", "moy-" + std::to_string(n)},
          {"verifiedAmountHalalas", 11500},
          {"cart", {{"l1", {{"baseProductId", "p1"}, {"quantity", 1}}}}}};
}

// The inbox and the orders in one statement each, as a shop would hold them.
void fillStore(int inboxRows, int orders) {
  store::Order::ensureTable();
  std::mt19937 rnd(7);
  const int paid = inboxRows / 5;
  store::Transaction tx;
  SQLite::Statement in(tx.db(),
                       "INSERT INTO retail_cloud_inbox (slug, order_id, payload, received_at, review_status) "
                       "VALUES ('retail-bench', ?, ?, ?, 'reviewed')");
  for (int i = 0; i < inboxRows; ++i) {
    const Record o = i < paid ? paidOrder(i) : cashOrder(i);
    in.bind(1, o.at("id").get<std::string>());
    in.bind(2, o.dump());
    in.bind(3, static_cast<std::int64_t>(1735689600000 + i));
    in.exec();
    in.reset();
  }
  for (int i = 0; i < orders; ++i) {
    Record o = bench::syntheticOrder(i, rnd);
    const std::string id = "INV-LW0-" + std::to_string(100000 + i);
    o["id"] = id;
    if (i < paid) o["cloudOrderId"] = "cloud-pay-" + hex32(i);
    store::Order::insertRow(tx.db(), QString::fromStdString(id), o);
  }
  tx.commit();
}

// min / median / max of the longest UI stall of each run, and of the most
// UI-thread CPU time between two turns of its loop.
void printStallSeries(const char* side, const std::vector<double>& stalls,
                      const std::vector<double>& busiest) {
  if (stalls.empty()) return;
  std::printf("  longest UI stall per run, %s: min %.3f / median %.3f / max %.3f ms", side,
              bench::percentile(stalls, 0), bench::percentile(stalls, 0.5), bench::percentile(stalls, 1));
  if (!busiest.empty())
    std::printf("; busiest gap (UI-thread CPU) min %.3f / median %.3f / max %.3f ms",
                bench::percentile(busiest, 0), bench::percentile(busiest, 0.5),
                bench::percentile(busiest, 1));
  std::printf("\n");
}

template <class T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

ORBAY_BENCH_CASE(cloud_inbox_bench) {
  const int inboxRows = bench::argOr(argc, argv, 1, 10000);
  const int orders = bench::argOr(argc, argv, 2, 50000);
  const int fresh = bench::argOr(argc, argv, 3, 1000);
  const int rounds = bench::argOr(argc, argv, 4, 15);
  QApplication app(argc, argv);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  auto secrets = std::make_shared<MemorySecrets>();
  engine::plugins().unregisterPlugin("secure_storage");
  engine::plugins().registerPlugin("secure_storage", secrets);
  secrets->writeBlocking(QString::fromLatin1(cloud::kCloudTokenKey), QString(48, QLatin1Char('t')));
  // The gateway answers on a thread of its own: its side of the TLS work is
  // not the program's, and must not count in the UI thread's time.
  test_support::FakeGateway gateway(/*trusted=*/true, /*ownThread=*/true);
  platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                   gateway.baseUrl().toString());
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-bench");
  gateway.on("POST", "/internal/v1/orders/ack", test_support::GatewayReply::json({{"ok", true}}));
  store::Product::add(
      Record{{"id", "p1"}, {"name", "Tea"}, {"retailPrice", 115}, {"tax", 15}, {"quantity", 1e9}});
  sales::WorkPeriod::start("Bench");
  std::printf("cloud_inbox_bench: %d inbox rows (%d settled paid), %d orders\n", inboxRows, inboxRows / 5,
              orders);
  fillStore(inboxRows, orders);

  // 1. Nothing new.
  // The busiest gap of each run, by the stall series it belongs to.
  std::map<const std::vector<double>*, std::vector<double>> busy;
  const auto printStalls = [&](const char* side, const std::vector<double>& stalls) {
    printStallSeries(side, stalls, busy[&stalls]);
  };
  const Record empty = {{"orders", Record::array()}};
  gateway.on("GET", "/internal/v1/orders", test_support::GatewayReply::json(empty));
  const QUrl ordersUrl = gateway.url(QStringLiteral("/internal/v1/orders"));
  const auto idleRun = [&](std::vector<double>& stalls) {
    StallWatch watch;
    (void)run(cloud::RetailCloudSync::pollCloudOrders());
    stalls.push_back(watch.worstMs());
    busy[&stalls].push_back(watch.busiestMs());
  };
  std::vector<double> idleStalls, idleBeforeStalls;
  const bench::Comparison idle = bench::compare(
      "A receiving run with nothing new", rounds, "pollCloudOrders (one GET, settlement pass, count)",
      [&](int) { idleRun(idleStalls); }, "bare GET of the same reply, same request layer",
      [&](int) {
        (void)run(platform::gatewayRequest("GET", ordersUrl, QString(48, QLatin1Char('t')), std::nullopt,
                                           platform::GatewayLimits{}));
      },
      "local work (A - B) under 20 ms");
  std::printf("  local work at the median: %.3f ms; last error \"%s\"\n", idle.a.median() - idle.b.median(),
              cloud::RetailCloudSync::lastOrderError().toStdString().c_str());
  // The same run with the request layer on the UI thread (as before) and on
  // its network thread (now): the UI thread's CPU and its longest stall.
  idleStalls.clear();
  busy[&idleStalls].clear();
  (void)bench::compare(
      "The same run, the request on the UI thread (before) or on its own thread (now)", rounds,
      "request on the UI thread (before)",
      [&](int) {
        platform::setGatewayOnCallerThreadForTesting(true);
        idleRun(idleBeforeStalls);
        platform::setGatewayOnCallerThreadForTesting(false);
      },
      "request on the network thread (now)", [&](int) { idleRun(idleStalls); });
  printStalls("before", idleBeforeStalls);
  printStalls("now", idleStalls);

  // 2. New cash orders, each acknowledged.
  std::atomic<long long> next{1'000'000};
  gateway.on("GET", "/internal/v1/orders", [&](const test_support::GatewayRequest&) {
    Record list = Record::array();
    for (int i = 0; i < fresh; ++i) list.push_back(cashOrder(next++));
    return test_support::GatewayReply::json({{"orders", list}});
  });
  bench::Comparison received;
  bench::Series bareInsert;
  std::vector<double> freshStalls, freshBeforeStalls, idleLoopStalls;
  const std::string dbPath = store::Database::openPath().toStdString();
  bench::BareDb bare(dbPath);
  bare.db().exec(
      "CREATE TABLE IF NOT EXISTS bare_inbox (slug TEXT NOT NULL, order_id TEXT NOT NULL, payload TEXT "
      "NOT NULL, received_at INTEGER NOT NULL, review_status TEXT NOT NULL DEFAULT 'new', PRIMARY KEY "
      "(slug, order_id))");
  const int freshRounds = std::max(3, rounds / 3);
  const auto freshRun = [&](std::vector<double>& stalls) {
    StallWatch watch;
    const int n = run(cloud::RetailCloudSync::pollCloudOrders());
    stalls.push_back(watch.worstMs());
    busy[&stalls].push_back(watch.busiestMs());
    if (n != fresh) std::printf("  (stored %d of %d)\n", n, fresh);
  };
  for (int r = 0; r < freshRounds; ++r) {
    std::vector<std::string> payloads;
    for (int i = 0; i < fresh; ++i) payloads.push_back(cashOrder(5'000'000LL + r * fresh + i).dump());
    bench::pairRound(
        received, r,
        [&] {
          platform::setGatewayOnCallerThreadForTesting(true);
          freshRun(freshBeforeStalls);
          platform::setGatewayOnCallerThreadForTesting(false);
        },
        [&] { freshRun(freshStalls); });
    {
      // The floor of the stall figures on this machine now: the UI thread's
      // event loop with nothing to do, for two seconds.
      StallWatch watch;
      QEventLoop loop;
      QTimer::singleShot(2000, &loop, &QEventLoop::quit);
      loop.exec();
      idleLoopStalls.push_back(watch.worstMs());
      busy[&idleLoopStalls].push_back(watch.busiestMs());
    }
    bench::timeInto(bareInsert, [&] {
      SQLite::Transaction tx(bare.db());
      auto& q = bare.st("INSERT OR IGNORE INTO bare_inbox VALUES ('retail-bench', ?, ?, ?, 'new')");
      for (int i = 0; i < fresh; ++i) {
        q.bind(1, "cloud-cash-" + hex32(5'000'000LL + r * fresh + i));
        q.bind(2, payloads[std::size_t(i)]);
        q.bind(3, static_cast<std::int64_t>(i));
        q.exec();
        q.reset();
      }
      tx.commit();
    });
  }
  bench::report("A run receiving new cash orders, each acknowledged over loopback TLS",
                "request on the UI thread (before)", "request on the network thread (now)", received,
                "no UI stall over 16 ms, local work under 1 s");
  printStalls("before", freshBeforeStalls);
  printStalls("now", freshStalls);
  printStalls("an idle event loop", idleLoopStalls);
  bareInsert.print(" ", "bare SQLite inserting the same rows");
  // The acknowledgements alone: the same number of bare POSTs in a row,
  // each on its own connection as the receiver sends them, in batches of a
  // tenth, the two placements of the request layer interleaved.
  {
    const QUrl ackUrl = gateway.url(QStringLiteral("/internal/v1/orders/ack"));
    const int batch = std::max(1, fresh / 10);
    const auto acks = [&](bool onCaller) {
      platform::setGatewayOnCallerThreadForTesting(onCaller);
      for (int i = 0; i < batch; ++i)
        (void)run(platform::gatewayRequest("POST", ackUrl, QString(48, QLatin1Char('t')),
                                           QByteArray("{\"id\":\"x\",\"saved\":true}"),
                                           platform::GatewayLimits{}));
    };
    bench::Comparison ackTimes;
    for (int r = 0; r < 10; ++r)
      bench::pairRound(
          ackTimes, r, [&] { acks(true); }, [&] { acks(false); });
    char title[120];
    std::snprintf(title, sizeof title, "%d bare acknowledgements in a row, in 10 batches", batch * 10);
    bench::report(title, "each batch, request on the UI thread (before)",
                  "each batch, request on the network thread (now)", ackTimes);
    double before = 0, now = 0;
    for (double ms : ackTimes.a.wall) before += ms;
    for (double ms : ackTimes.b.wall) now += ms;
    std::printf("  all %d in a row: %.1f ms before, %.1f ms now\n", batch * 10, before, now);
  }
  platform::setGatewayOnCallerThreadForTesting(false);

  // 3. One settlement, and the numbering apart.
  long long paidNext = 9'000'000;
  bench::Comparison settle;
  bench::Series reserve;
  for (int r = 0; r < rounds; ++r) {
    const Record order = paidOrder(paidNext++);
    const QString id = QString::fromStdString(order.at("id").get<std::string>());
    bench::pairRound(
        settle, r, [&] { run(cloud::RetailCloudPaidProcessor::complete(id, order)); },
        [&] {
          SQLite::Transaction tx(bare.db());
          const std::string doc = order.dump();
          auto& q = bare.st("INSERT INTO orders (id, data) VALUES (?, ?)");
          q.bind(1, "BARE-" + std::to_string(r));
          q.bind(2, doc);
          q.exec();
          auto& p = bare.st(
              "UPDATE products SET data = json_set(data, '$.quantity', json_extract(data, '$.quantity') - 1) "
              "WHERE id = 'p1'");
          p.exec();
          tx.commit();
        });
    bench::timeInto(reserve, [&] { (void)run(sales::InvoiceNumbering::reserve()); });
  }
  bench::report("One settlement of a paid order", "RetailCloudPaidProcessor::complete",
                "bare SQLite: the invoice row and the stock in one transaction", settle, "under 50 ms");
  reserve.print(" ", "of which the number's reservation (its own call)");

  Record hundred = Record::array();
  for (int i = 0; i < 100; ++i) hundred.push_back(paidOrder(paidNext++));
  gateway.on("GET", "/internal/v1/orders", test_support::GatewayReply::json({{"orders", hundred}}));
  {
    StallWatch watch;
    const auto t0 = bench::Clock::now();
    const int n = run(cloud::RetailCloudSync::pollCloudOrders());
    std::printf(
        "100 new paid orders in one run: %d stored, %.1f ms, longest UI stall %.3f ms (busiest gap %.3f ms "
        "of "
        "UI-thread CPU), error \"%s\"\n",
        n, bench::msSince(t0), watch.worstMs(), watch.busiestMs(),
        cloud::RetailCloudSync::lastOrderError().toStdString().c_str());
  }
  return 0;
}

}  // namespace cloud_inbox_bench
