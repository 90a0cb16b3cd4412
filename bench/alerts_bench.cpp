// The hub's polls at shop scale: 10,000 QR orders (a third of them waiting,
// their flag stored as true, 1, "true" and the rest) and 20 pending waiter
// calls on the LAN server, which runs on the UI thread as in the program.
// Times the SQL count of waiting orders, the UI thread's CPU time of one
// poll round (the QR count and the waiter-call request, answer and use),
// and, with the real periods, the longest stall of the UI event loop over a
// span of ticks. Each against a baseline in the same run, A and B
// interleaved: the count against bare SQLite counting with one json_extract
// a row on its own connection; the poll round against that count run on the
// UI thread with one turn of the event loop; the ticks with the hub's work
// against the probe alone, in spans that take turns. A timed program; run
// it by hand:
//   build/bin/alerts_bench [orders=10000] [calls=20] [seconds=60] [count runs=1000]

#include <app/dashboard_pages/dashboard_work.h>
#include <app/lan_server/local_pos_server.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/dining_models.h>
#include <app/ui/navigator.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace alerts_bench {

using bench::Clock;
using bench::msSince;

void addQrOrders(int count) {
  store::Transaction tx;
  const store::Record flags[] = {true, 1, "true", false, 0, "false"};
  for (int n = 0; n < count; ++n) {
    store::Record o{{"id", "QR-" + std::to_string(n)},
                    {"tableName", "Table_" + std::to_string(n % 40)},
                    {"waiterName", "Self Order"},
                    {"items", store::Record::array()},
                    {"note", std::string(600, 'x')}};
    if (n % 7 != 6) o["isPending"] = flags[n % 6];
    for (int i = 0; i < 4; ++i)
      o["items"].push_back(
          store::Record{{"name", "Chicken Burger " + std::to_string(i)}, {"qty", 1 + i}, {"price", 12.5}});
    store::QrOrder::add(o);
  }
  tx.commit();
}

void waitFor(QObject* sender, void (dashboard::DashboardWork::*signal)()) {
  QEventLoop loop;
  QObject::connect(static_cast<dashboard::DashboardWork*>(sender), signal, &loop, &QEventLoop::quit);
  QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
  loop.exec();
}

ORBAY_BENCH_CASE(alerts_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 20;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

  {
    const auto t0 = Clock::now();
    addQrOrders(orders);
    std::printf("loaded %d QR orders in %.0f ms\n", orders, msSince(t0));
  }
  bench::BareDb bare(store::Database::openPath().toStdString());
  {
    std::int64_t pending = 0, floor = 0;
    bench::compare(
        "pending QR count", bench::argOr(argc, argv, 4, 1000), "QrOrder::countPendingChecked",
        [&](int) { pending = store::QrOrder::countPendingChecked().value; },
        "bare SQLite count, one json_extract a row",
        [&](int) {
          floor = bare.scalar(
              "SELECT count(*) FROM qr_orders WHERE json_extract(data,'$.isPending') IN (1,'true')");
        },
        "A under 20 ms");
    std::printf("  (%lld waiting; the bare count finds %lld)\n", static_cast<long long>(pending),
                static_cast<long long>(floor));
  }

  lan_server::LocalPOSServer::setPort(0);
  {
    auto starting = lan_server::LocalPOSServer::startServer();
    QCoro::waitFor(std::move(starting));
  }
  for (int i = 0; i < calls; ++i) lan_server::LocalPOSServer::addTableCall("Table_" + QString::number(i + 1));

  ui::Navigator nav;
  auto* hub = new QWidget;
  nav.replaceAll(hub);
  nav.show();

  {
    dashboard::DashboardWorkOptions o;
    o.financePeriod = o.catalogPeriod = o.cloudSyncPeriod = o.pollPeriod = std::chrono::hours(1);
    dashboard::DashboardWork work(
        hub, [] { return false; }, [] { return false; }, o);
    work.start();
    waitFor(&work, &dashboard::DashboardWork::waiterPollFinished);
    // B: the least a poll round can cost the UI thread, the count run on it
    // directly and one turn of the event loop for the answer.
    bench::compare(
        "poll round (QR count and waiter calls)", 200, "one poll round through the hub's work",
        [&](int) {
          int done = 0;
          QEventLoop loop;
          auto one = [&] {
            if (++done == 2) loop.quit();
          };
          auto a = QObject::connect(&work, &dashboard::DashboardWork::qrPollFinished, &loop, one);
          auto b = QObject::connect(&work, &dashboard::DashboardWork::waiterPollFinished, &loop, one);
          work._fetchPendingQrOrdersCount();
          work._fetchWaiterCalls();
          loop.exec();
          QObject::disconnect(a);
          QObject::disconnect(b);
        },
        "bare count on the UI thread and one loop turn",
        [&](int) {
          bare.scalar("SELECT count(*) FROM qr_orders WHERE json_extract(data,'$.isPending') IN (1,'true')");
          QEventLoop loop;
          QTimer::singleShot(0, &loop, &QEventLoop::quit);
          loop.exec();
        },
        "A's UI-thread CPU under 5 ms");
    std::printf("  (%lld calls listed, %d pending QR)\n", static_cast<long long>(work.waiterCalls().size()),
                work.pendingQrCount());
  }

  {
    // The gaps between ticks of a 5 ms probe, in spans that take turns: with
    // the hub's work on its real periods (A) and with nothing but the probe
    // (B), so the load of the machine falls on both.
    bench::Comparison gaps;
    const int spans = 10;
    for (int span = 0; span < spans; ++span) {
      const bool withWork = (span % 4 == 0 || span % 4 == 3);
      std::unique_ptr<dashboard::DashboardWork> work;
      if (withWork) {
        work = std::make_unique<dashboard::DashboardWork>(
            hub, [] { return false; }, [] { return false; });
        work->start();
      }
      bench::Series& into = withWork ? gaps.a : gaps.b;
      QElapsedTimer clock;
      clock.start();
      qint64 last = 0;
      QTimer probe;
      probe.setInterval(5);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last) into.add(double(now - last) / 1e6, 0);
        last = now;
      });
      probe.start();
      QEventLoop loop;
      QTimer::singleShot(seconds * 1000 / spans, &loop, &QEventLoop::quit);
      loop.exec();
      if (work) work->dispose();
    }
    bench::report("UI-thread gaps of a 5 ms probe (samples are gaps; no CPU)",
                  "the hub's work on its periods", "the probe alone", gaps, "A's longest gap under 55 ms");
  }
  lan_server::LocalPOSServer::stopServer();
  return 0;
}

}  // namespace alerts_bench
