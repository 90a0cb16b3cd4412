// What an idle till costs: the process's CPU time while the dashboard hub
// stands untouched in an active window, against a minimal window of the
// same size (the event loop and the platform's own work) as the baseline.
// The two alternate in one run, each round A then B, and the program prints
// min / median / max of the CPU seconds per window of wall time, and the
// frames the hub's picture showed (so a resting picture is not mistaken for
// a cheap one). The hub's periodic work (finance import, polls) runs as it
// does in the program. With --orders=N the store holds a shop of N paid
// sales, N/5 purchases, N/2.5 expenses and N/25 customers with the ledger
// on and every document posted before the rounds, so the hub's minute runs
// the ledger's import over a posted shop. A timed program; run it by hand,
// offscreen or under Xvfb with a window manager:
//   build/bin/hub_idle_bench [--seconds=60] [--rounds=3] [--orders=50000]
//   QT_QPA_PLATFORM=xcb DISPLAY=:99 build/bin/hub_idle_bench

#include <app/dashboard_pages/dashboard_page.h>
#include <app/finance/finance_sync.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/startup/route_table.h>
#include <app/store/models.h>
#include <app/ui/looping_picture.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <app/users/pin.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hub_idle_bench {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Idle {
  double cpu = 0;
  double wall = 0;
  int frames = 0;
};

// The window shown and active, then left alone for `seconds`. The picture is
// looked up once the page has settled: the hub makes its home grid again
// when its reads come in, and the picture of the first grid is gone then.
Idle idleFor(QWidget& window, int seconds) {
  window.show();
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window, 5000);
  // Settle: the first frame, the page's start-up reads.
  QTest::qWait(2000);
  int frames = 0;
  QMetaObject::Connection counting;
  if (auto* picture = window.findChild<ui::LoopingPicture*>())
    counting = QObject::connect(picture, &ui::LoopingPicture::frameChanged, [&frames] { ++frames; });
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = processCpuSeconds();
  QTest::qWait(seconds * 1000);
  Idle out{processCpuSeconds() - cpu0, double(wall.nsecsElapsed()) / 1e9, frames};
  QObject::disconnect(counting);
  window.hide();
  QCoreApplication::processEvents();
  return out;
}

// A shop of paid documents, all posted by a first import.
void storeShop(int orders) {
  const std::int64_t start = QDateTime(QDate::currentDate().addDays(-300), QTime(10, 0)).toMSecsSinceEpoch();
  store::Transaction tx;
  for (int n = 0; n < orders; ++n) {
    store::Record cart = store::Record::object();
    for (int l = 0; l < 6; ++l)
      cart["P" + std::to_string((n + l) % 3000)] = {
          {"name", "Product " + std::to_string(l)}, {"price", 19.17}, {"quantity", 1}, {"tax", 15}};
    store::Order::add(store::Record{{"id", "INV-B1-" + std::to_string(n)},
                                    {"timestamp", (start + std::int64_t(n) * 500000) * 1000},
                                    {"paymentStatus", "Paid"},
                                    {"paymentMethod", "Cash"},
                                    {"cashAmount", 115},
                                    {"finalTotal", 115},
                                    {"taxTotal", 15},
                                    {"customerName", "Walk In Customer"},
                                    {"cart", cart}});
  }
  for (int n = 0; n < orders / 5; ++n)
    store::Purchase::add(store::Record{{"id", "PUR-" + std::to_string(n) + "-1-1"},
                                       {"billDate", start + std::int64_t(n) * 2000000},
                                       {"finalTotal", 230},
                                       {"taxTotal", 30},
                                       {"paymentStatus", "Paid"},
                                       {"paymentMethod", "Cash"}});
  for (int n = 0; n < orders * 2 / 5; ++n)
    store::Expense::add(store::Record{{"id", "EXP-" + std::to_string(n)},
                                      {"timestamp", start + std::int64_t(n) * 1000000},
                                      {"amount", 40},
                                      {"paymentMethod", "Cash"}});
  for (int n = 0; n < orders / 25; ++n)
    store::Customer::add(store::Record{{"id", "C" + std::to_string(n)},
                                       {"name", "Customer " + std::to_string(n)},
                                       {"phone", "0500" + std::to_string(100000 + n)},
                                       {"debit", 0},
                                       {"credit", 0},
                                       {"transactions", store::Record::array()}});
  tx.commit();
  finance::FinanceSync::enableNow(QDate::currentDate().addDays(-365).toString(Qt::ISODate));
  const QString first = finance::FinanceSync::runNow();
  std::printf("shop of %d orders, ledger on: %s\n", orders, qPrintable(first.section('\n', 0, 0)));
}

void report(const char* what, std::vector<Idle> runs, int seconds) {
  std::vector<double> cpu;
  for (const Idle& r : runs) cpu.push_back(r.cpu * seconds / r.wall);  // per `seconds` of wall time
  std::sort(cpu.begin(), cpu.end());
  int frames = 0;
  for (const Idle& r : runs) frames = std::max(frames, r.frames);
  std::printf(
      "%-34s CPU s per %d s: min %6.3f  median %6.3f  max %6.3f  (%.2f %% of a core; picture frames %d)\n",
      what, seconds, cpu.front(), bench::percentile(cpu, 0.5), cpu.back(),
      100.0 * bench::percentile(cpu, 0.5) / seconds, frames);
}

ORBAY_BENCH_CASE(hub_idle_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme();
  startup::registerRoutes();
  int seconds = 60;
  int rounds = 3;
  int orders = 0;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith("--seconds=")) seconds = std::max(1, a.mid(10).toInt());
    if (a.startsWith("--rounds=")) rounds = std::max(1, a.mid(9).toInt());
    if (a.startsWith("--orders=")) orders = std::max(0, a.mid(9).toInt());
  }

  (void)platform::orbayProtectedAssets().assetsDir();
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  platform::Preferences::setFile(dir.filePath("settings.ini"));
  store::Record account = {{"name", "Bench Shop"}, {"email", "owner@bench.test"}};
  account["pin"] = users::makeStoredPin("4821").toStdString();
  account["id"] = store::Account::add(account)->toStdString();
  if (orders > 0) storeShop(orders);

  QLabel baseline("Orbay");
  baseline.resize(1280, 720);

  std::vector<Idle> a, b;
  for (int i = 0; i < rounds; ++i) {
    a.push_back(idleFor(baseline, seconds));
    {
      // The hub lives only through its own turn: its periodic work must not
      // run under the baseline's.
      ui::Navigator nav;
      nav.resize(1280, 720);
      auto* hub = new dashboard::DashboardPage(account);
      nav.replaceAll(hub);
      b.push_back(idleFor(nav, seconds));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("round %d: baseline %.3f s, hub %.3f s (%d frames)\n", i + 1, a.back().cpu, b.back().cpu,
                b.back().frames);
    std::fflush(stdout);
  }
  report("A minimal window (baseline)", a, seconds);
  report("B dashboard hub, idle", b, seconds);
  return 0;
}

}  // namespace hub_idle_bench
