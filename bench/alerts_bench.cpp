// The hub's polls at shop scale: 10,000 QR orders (a third of them waiting,
// their flag stored as true, 1, "true" and the rest) and 20 pending waiter
// calls on the LAN server, which runs on the UI thread as in the program.
// Times the SQL count of waiting orders, the UI thread's CPU time of one
// poll round (the QR count and the waiter-call request, answer and use),
// and, with the real periods, the longest stall of the UI event loop over a
// span of ticks. A timed program; run it by hand:
//   build/bin/alerts_bench [orders=10000] [calls=20] [seconds=60]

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
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

using bench::threadCpuMs;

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

}  // namespace

int main(int argc, char** argv) {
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
  {
    std::vector<double> ms;
    std::int64_t pending = 0;
    for (int run = 0; run < 50; ++run) {
      const auto t0 = Clock::now();
      pending = store::QrOrder::countPendingChecked().value;
      ms.push_back(msSince(t0));
    }
    std::printf("pending count (%lld waiting): median %.2f ms, p95 %.2f ms, max %.2f ms (target < 20 ms)\n",
                static_cast<long long>(pending), percentile(ms, 0.5), percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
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
    std::vector<double> cpu, wall;
    for (int round = 0; round < 50; ++round) {
      const double c0 = threadCpuMs();
      const auto t0 = Clock::now();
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
      cpu.push_back(threadCpuMs() - c0);
      wall.push_back(msSince(t0));
    }
    std::printf(
        "poll round (%lld calls listed, %d pending QR): UI-thread CPU median %.2f ms, p95 %.2f ms, "
        "max %.2f ms (target < 5 ms); wall median %.2f ms\n",
        static_cast<long long>(work.waiterCalls().size()), work.pendingQrCount(), percentile(cpu, 0.5),
        percentile(cpu, 0.95), *std::max_element(cpu.begin(), cpu.end()), percentile(wall, 0.5));
  }

  {
    // The real periods; the hub on top so the catalogue ticks run too.
    dashboard::DashboardWork work(
        hub, [] { return false; }, [] { return false; });
    work.start();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worst = 0;
    double worstAt = 0;
    std::vector<double> stalls;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      const double stall = last ? double(now - last) / 1e6 - 5.0 : 0;
      if (stall > 20) stalls.push_back(double(now) / 1e9);
      if (stall > worst) {
        worst = stall;
        worstAt = double(now) / 1e9;
      }
      last = now;
    });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf(
        "%d s of ticks: longest UI stall %.1f ms beyond the 5 ms probe, at %.1f s (target < 50 ms); "
        "%zu stalls over 20 ms\n",
        seconds, worst, worstAt, stalls.size());
    work.dispose();
  }
  lan_server::LocalPOSServer::stopServer();
  return 0;
}
