#pragma once
// What the selling screens' benches share: a process with the program's look
// and routes, the shop they sell for, the screen on a navigator of its own,
// and the bare read of every product's name their floors start from.

#include <app/startup/route_table.h>
#include <app/store/models.h>
#include <app/store/record.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QCoroTask>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace bench {

// Offscreen unless the run names a platform of its own.
struct OffscreenUnlessTold {
  OffscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
};

// The application of a selling screen's bench, with the program's theme and
// its pages reachable by route.
class ScreenApp : OffscreenUnlessTold {
 public:
  ScreenApp(int& argc, char** argv) : app_(argc, argv) {
    ui::applyTheme();
    startup::registerRoutes();
  }

 private:
  QApplication app_;
};

// Stores the shop the screens sell for; the account they are opened with.
inline store::Record addBenchShop() {
  store::Account::add(store::Record{{"name", "Bench Shop"}, {"currencySymbol", "SAR"}});
  return store::Record{{"id", "owner"}, {"name", "Bench Shop"}, {"currencySymbol", "SAR"}};
}

// A navigator on show over a bare hub, with `page` pushed onto it.
class ScreenOnNavigator {
 public:
  explicit ScreenOnNavigator(QWidget* page) : pushing_(showAndPush(nav, page)) {}
  ui::Navigator nav;

 private:
  static QCoro::Task<QVariant> showAndPush(ui::Navigator& nav, QWidget* page) {
    nav.resize(1200, 800);
    nav.replaceAll(new QWidget);
    nav.show();
    return nav.push(page);
  }
  QCoro::Task<QVariant> pushing_;
};

// Every product's name, read and parsed by bare SQLite and sorted as a list
// shows them.
inline QStringList bareSortedNames(BareDb& bare) {
  QStringList names;
  auto& q = bare.st("SELECT data FROM products");
  while (q.executeStep()) names << store::text(store::Record::parse(q.getColumn(0).getString()), "name");
  names.sort(Qt::CaseInsensitive);
  return names;
}

}  // namespace bench
