// Keypad login with 100 staff records: from the fourth digit to the
// dashboard on show. The PIN typed is the last staff record's, so the login
// checks the account and then all 100 salted staff PINs.
//
//   startup_login_bench [--runs=N]

#include <app/dashboard/dashboard_page.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/users/login_page.h>
#include <app/users/pin.h>

#include <engine/plugin_registry.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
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
  for (int r = 0; r < runs; ++r) {
    auto* page = new users::LoginPage;
    nav.replaceAll(page);
    bool compacted = false;
    QObject::connect(page, &users::LoginPage::compactionFinished, page, [&] { compacted = true; });
    if (!QTest::qWaitFor([&] { return page->loaded() && compacted; }, 5000)) return 1;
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
    std::printf("run %2d: %6.1f ms\n", r + 1, times.back());
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf(
      "fourth digit to dashboard with 100 staff records, median of %zu runs: %.1f ms (min %.1f, max %.1f)\n",
      n, median, times.front(), times.back());
  store::Database::closeForTesting();
  return 0;
}
