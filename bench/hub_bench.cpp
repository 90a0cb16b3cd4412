// The dashboard hub: from the login's answer (the hub is built from the
// account record) to its first frame with the bar's and the home grid's
// pictures, the first time in the process (pictures decoded from the pack)
// and again; then a section switch and the way back to the home grid. The
// rights load and the work-period read run off the UI thread: the bench
// also times the longest the UI thread is held while a staff user's hub
// starts. A timed program; run it by hand:
//   build/bin/hub_bench [--runs=N]

#include <app/dashboard_pages/dashboard_page.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/startup/route_table.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <app/users/pin.h>
#include <app/users/user_rights.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

// The hub built, shown and drawn once.
double firstFrame(ui::Navigator& nav, const store::Record& account, dashboard::DashboardPage** out) {
  const auto t0 = Clock::now();
  auto* page = new dashboard::DashboardPage(account);
  nav.replaceAll(page);
  QCoreApplication::processEvents();
  (void)nav.grab();
  const double ms = msSince(t0);
  *out = page;
  return ms;
}

double drawn(ui::Navigator& nav, const std::function<void()>& change) {
  const auto t0 = Clock::now();
  change();
  QCoreApplication::processEvents();
  (void)nav.grab();
  return msSince(t0);
}

void report(const char* what, const std::vector<double>& v) {
  std::printf("%-44s median %7.2f ms   p99 %7.2f ms   max %7.2f ms\n", what, percentile(v, 0.5),
              percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme();
  startup::registerRoutes();
  int runs = 30;
  for (const QString& a : app.arguments().mid(1))
    if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());

  // The pack beside this executable, found before the data folder moves.
  (void)platform::orbayProtectedAssets().assetsDir();
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  platform::Preferences::setFile(dir.filePath("settings.ini"));

  store::Record account = {{"name", "Bench Shop"}, {"email", "owner@bench.test"}};
  account["pin"] = users::makeStoredPin("4821").toStdString();
  account["id"] = store::Account::add(account)->toStdString();
  store::Record staff = {{"name", "Staff"}, {"role", "waiter"}, {"userType", "waiter"}};
  store::Record rights = store::Record::object();
  for (const char* k : {"transaction_1", "transaction_2", "master_1", "home_1"}) rights[k] = true;
  staff["retailUserRightsV1"] = rights;
  staff["id"] = store::Waiter::add(staff)->toStdString();

  ui::Navigator nav;
  nav.resize(1280, 720);
  nav.show();
  (void)QTest::qWaitForWindowExposed(&nav);

  dashboard::DashboardPage* page = nullptr;
  const double cold = firstFrame(nav, account, &page);
  std::printf("%-44s %7.2f ms\n", "hub first frame, first in process", cold);

  std::vector<double> warm, toSection, toHome;
  for (int i = 0; i < runs; ++i) {
    warm.push_back(firstFrame(nav, account, &page));
    toSection.push_back(drawn(nav, [page] { page->_selectCategory(QStringLiteral("transaction")); }));
    toHome.push_back(drawn(nav, [page] { page->_selectCategory(QStringLiteral("transaction")); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  report("hub first frame, again", warm);
  report("section switch (home -> transaction)", toSection);
  report("section switch (transaction -> home)", toHome);

  // A staff user's hub: its rights and the work period are read off the UI
  // thread. A 1 ms timer on the UI thread measures its longest wait from
  // the first frame until the rights are in.
  std::vector<double> held;
  for (int i = 0; i < runs; ++i) {
    auto* staffHub = new dashboard::DashboardPage(users::loggedInStaff(staff));
    nav.replaceAll(staffHub);
    QElapsedTimer tick;
    tick.start();
    double longest = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
      tick.restart();
    });
    QCoreApplication::processEvents();
    tick.restart();
    timer.start();
    while (!staffHub->rightsLoaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    timer.stop();
    held.push_back(longest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  report("UI thread's longest wait while rights load", held);
  return 0;
}
