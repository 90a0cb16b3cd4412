// The dashboard hub: from the login's answer (the hub is built from the
// account record) to its first frame with the bar's and the home grid's
// pictures, the first time in the process (pictures decoded from the pack)
// and again; then a section switch and the way back to the home grid. The
// rights load and the work-period read run off the UI thread: the bench
// also times the longest the UI thread is held while a staff user's hub
// starts. Each against a plain window of the same size in the same run, A
// and B interleaved: two pages of twelve picture buttons decoded from PNG,
// switched by a QStackedWidget, and for the staff hub a bare read of the
// staff table on a pool thread. A timed program; run it by hand:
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
#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace hub_bench {

// The hub built, shown and drawn once.
void firstFrame(ui::Navigator& nav, const store::Record& account, dashboard::DashboardPage** out) {
  auto* page = new dashboard::DashboardPage(account);
  nav.replaceAll(page);
  QCoreApplication::processEvents();
  (void)nav.grab();
  *out = page;
}

void drawn(ui::Navigator& nav, const std::function<void()>& change) {
  change();
  QCoreApplication::processEvents();
  (void)nav.grab();
}

// B: the least a hub can be, a plain window of the same size with two
// pages of twelve picture buttons, the pictures decoded from PNG bytes.
QByteArray pngBytes() {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return bytes;
}

QStackedWidget* plainHub(const QByteArray& png) {
  auto* stack = new QStackedWidget;
  for (int p = 0; p < 2; ++p) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < 12; ++i) {
      auto* b = new QPushButton(QStringLiteral("Section %1").arg(i));
      b->setIcon(QIcon(QPixmap::fromImage(QImage::fromData(png))));
      b->setIconSize(QSize(96, 96));
      grid->addWidget(b, i / 4, i % 4);
    }
    stack->addWidget(page);
  }
  return stack;
}

ORBAY_BENCH_CASE(hub_bench) {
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
  const QByteArray png = pngBytes();
  QStackedWidget* plain = nullptr;
  bench::Comparison cold;
  bench::pairRound(
      cold, 0, [&] { firstFrame(nav, account, &page); },
      [&] {
        plain = plainHub(png);
        nav.replaceAll(plain);
        QCoreApplication::processEvents();
        (void)nav.grab();
      });
  bench::report("hub first frame, first in process (one sample)", "the hub",
                "a plain window of 24 picture buttons", cold);

  bench::Comparison warm, toSection, toHome;
  for (int i = 0; i < runs; ++i) {
    bench::pairRound(
        warm, i, [&] { firstFrame(nav, account, &page); },
        [&] {
          plain = plainHub(png);
          nav.replaceAll(plain);
          QCoreApplication::processEvents();
          (void)nav.grab();
        });
    // The two sides are on screen by turns, each switched while it shows.
    firstFrame(nav, account, &page);
    bench::timeInto(toSection.a,
                    [&] { drawn(nav, [page] { page->_selectCategory(QStringLiteral("transaction")); }); });
    bench::timeInto(toHome.a,
                    [&] { drawn(nav, [page] { page->_selectCategory(QStringLiteral("transaction")); }); });
    plain = plainHub(png);
    nav.replaceAll(plain);
    QCoreApplication::processEvents();
    bench::timeInto(toSection.b, [&] { drawn(nav, [plain] { plain->setCurrentIndex(1); }); });
    bench::timeInto(toHome.b, [&] { drawn(nav, [plain] { plain->setCurrentIndex(0); }); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bench::report("hub first frame, again", "the hub", "a plain window of 24 picture buttons", warm);
  bench::report("section switch (home -> transaction)", "the hub", "a plain page switch", toSection);
  bench::report("section switch (transaction -> home)", "the hub", "a plain page switch", toHome);

  // A staff user's hub: its rights and the work period are read off the UI
  // thread. A 1 ms timer on the UI thread measures its longest wait from
  // the first frame until the rights are in; B: a plain window waiting the
  // same way for a bare read of the staff table on a pool thread.
  bench::BareDb bare(store::Database::openPath().toStdString());
  bench::Comparison held;
  auto longestWait = [&](const std::function<bool()>& done) {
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
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    timer.stop();
    return longest;
  };
  for (int i = 0; i < runs; ++i) {
    auto a = [&] {
      auto* staffHub = new dashboard::DashboardPage(users::loggedInStaff(staff));
      nav.replaceAll(staffHub);
      held.a.add(longestWait([&] { return staffHub->rightsLoaded(); }), 0);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto b = [&] {
      nav.replaceAll(plainHub(png));
      QFuture<void> read = QtConcurrent::run([&] { bare.rows("SELECT id, data FROM waiters"); });
      held.b.add(longestWait([&] { return read.isFinished(); }), 0);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    if (i % 2 == 0) {
      a();
      b();
    } else {
      b();
      a();
    }
  }
  bench::report("UI thread's longest wait while rights load (samples are waits)", "the staff hub",
                "a plain window, a bare read on a pool thread", held);
  return 0;
}

}  // namespace hub_bench
