// The login screen: from its creation until its start data is read and the
// window has its login size, and the keypad login with 100 staff records
// from the fourth digit to the dashboard on show. The PIN typed is the last
// staff record's, so the login checks the account and then all 100 salted
// staff PINs.
//
//   startup_login_bench [--runs=N]

#include <app/dashboard_pages/dashboard_page.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/startup/route_table.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/users/pin.h>
#include <app/users_pages/login_page.h>

#include <bench/bench_support.h>
#include <engine/plugin_registry.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace startup_login_bench {

// Window bounds without a window.
class BoundsOnly : public engine::WindowManagerPlugin {
 public:
  void ensureInitialized() override {}
  void setPreventClose(bool) override {}
  bool isPreventClose() const override { return false; }
  void close() override {}
  QRectF getBounds() const override { return bounds_; }
  void setBounds(const QRectF& b) override { bounds_ = b; }
  void center() override {}
  void addListener(engine::WindowListener*) override {}
  void removeListener(engine::WindowListener*) override {}

 private:
  QRectF bounds_{0, 0, 1280, 720};
};

ORBAY_BENCH_CASE(startup_login_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The login opens the dashboard by its route name, as in the program.
  startup::registerRoutes();
  int runs = 20;
  for (const QString& a : app.arguments().mid(1))
    if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());

  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  platform::Preferences::setFile(dir.filePath("settings.ini"));
  engine::plugins().registerPlugin("window_manager", std::make_shared<BoundsOnly>());

  store::Record account = {{"name", "Bench Shop"}, {"email", "owner@bench.test"}};
  account["pin"] = users::makeStoredPin("4821").toStdString();
  store::Account::add(account);
  for (int i = 0; i < 100; ++i) {
    store::Record s = {{"name", QStringLiteral("Staff %1").arg(i).toStdString()},
                       {"role", "waiter"},
                       {"userType", "waiter"},
                       {"isActive", true}};
    s["pin"] = users::makeStoredPin(QStringLiteral("%1").arg(1000 + i)).toStdString();
    store::Waiter::add(s);
  }
  const QString pin = QStringLiteral("1099");  // the last staff record

  ui::Navigator nav;
  nav.resize(920, 518);
  nav.show();
  std::vector<double> times;
  std::vector<double> ready;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer opening;
    opening.start();
    auto* page = new users::LoginPage;
    nav.replaceAll(page);
    // Until its start data is read and the window has its login size,
    // without polling.
    bool compacted = false;
    QEventLoop settling;
    auto check = [&] {
      if (page->loaded() && compacted) settling.quit();
    };
    QObject::connect(page, &users::LoginPage::compactionFinished, page, [&] {
      compacted = true;
      check();
    });
    QObject::connect(page, &users::LoginPage::loadFinished, page, check);
    QTimer::singleShot(5000, &settling, [&] { settling.exit(1); });
    if (!(page->loaded() && compacted) && settling.exec() != 0) return 1;
    ready.push_back(opening.nsecsElapsed() / 1e6);
    for (int i = 0; i < 3; ++i) page->findChild<QAbstractButton*>(QStringLiteral("key") + pin[i])->click();
    auto* fourth = page->findChild<QAbstractButton*>(QStringLiteral("key") + pin[3]);
    QElapsedTimer timer;
    timer.start();
    fourth->click();
    if (!QTest::qWaitFor([&] { return qobject_cast<dashboard::DashboardPage*>(nav.top()) != nullptr; },
                         5000)) {
      std::fprintf(stderr, "the dashboard did not open\n");
      return 1;
    }
    QCoreApplication::processEvents();  // its first frame
    times.push_back(timer.nsecsElapsed() / 1e6);
    std::printf("run %2d: login ready %6.1f ms, fourth digit to dashboard %6.1f ms\n", r + 1, ready.back(),
                times.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  std::printf("new login to start data read and window compacted, median of %zu runs: %.1f ms\n",
              ready.size(), median(ready));
  std::sort(times.begin(), times.end());
  std::printf(
      "fourth digit to dashboard with 100 staff records, median of %zu runs: %.1f ms (min %.1f, max %.1f)\n",
      times.size(), median(times), times.front(), times.back());
  store::Database::closeForTesting();
  return 0;
}

}  // namespace startup_login_bench
