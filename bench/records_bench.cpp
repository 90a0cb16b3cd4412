// The sales records screen on a shop-scale store: orders shaped as the sale
// writer stores them (ten-line carts) over a span of days (60 unless told),
// the newest 200 of them today.
//  - The first open of the page in the process (today's rows), then the
//    whole span chosen on it: the time and the UI thread's longest gap of
//    each, the table's first layout, fonts and icons included.
//  - On one open page, in turns: the whole span, today, the whole span with
//    a search that matches nothing, and beside them the same reads of the
//    store run bare on a worker (the first page; the first page with the
//    count and total), so the screen's cost shows against the store's own.
//    For the screen: the time to the first rows (or the empty state) drawn
//    and to the count and total bar, the peak resident memory above the
//    idle page, and the longest gap of the UI thread's event loop (a 1 ms
//    timer beside it).
//  - The first open of today's rows in a fresh process (to their first
//    paint, with where the time went, the UI thread's CPU time, which a
//    loaded machine moves less than the wall time, and the longest gap of
//    its event loop, the building and the push included) against a fresh
//    process of the same program that paints a bare Qt window of the same
//    size, in turns.
//  - Pictures of the screen over the whole span, in English and Arabic, in
//    the working folder (records_bench_en.png, records_bench_ar.png).
// Prints min/median/max. A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/records_bench [orders=50000] [rounds=5] [days=60]
// A span of years at 500,000 orders: records_bench 500000 3 730.
// A store to profile a child against: records_bench --fill FOLDER [orders] [days],
// then records_bench --open FOLDER (or --bare FOLDER).

#include <app/platform/data_paths.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/records_pages/records_page.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>
#include <tests/support/in_language.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace records_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using store::Record;

constexpr int kToday = 200;

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Record cartOf(int n) {
  Record cart = Record::object();
  for (int i = 0; i < 10; ++i) {
    const int p = (n * 7 + i * 131) % 2000;
    cart["P" + std::to_string(p)] = {{"name", "Product " + std::to_string(p)},
                                     {"description", "Fresh from the shop's own range, packed every morning"},
                                     {"price", 12.5 + i},
                                     {"originalPrice", 12.5 + i},
                                     {"originalDineIn", 12.5 + i},
                                     {"tax", 15},
                                     {"originalTax", 15},
                                     {"taxType", "inclusive"},
                                     {"quantity", 1 + (n + i) % 3},
                                     {"customizations", Record::array()},
                                     {"baseProductId", "P" + std::to_string(p)},
                                     {"category", "Category " + std::to_string(p % 40)},
                                     {"barcode", std::to_string(6291041500000ull + std::uint64_t(p))},
                                     {"isVariant", false},
                                     {"stockRatio", 1}};
  }
  return cart;
}

// Orders from `days` - 1 days back to yesterday, then today's 200, as the
// sale writer stores them.
void fill(int orders, int days) {
  const std::int64_t today = QDate::currentDate().startOfDay().toMSecsSinceEpoch() * 1000;
  const std::int64_t before = orders - kToday;
  const std::int64_t span = std::int64_t(days - 1) * 86'400'000'000;
  const std::int64_t step = before > 0 ? span / before : 0;
  store::Transaction tx;
  for (int n = 0; n < orders; ++n) {
    const Record cart = cartOf(n);
    const auto totals = pos::computeTotals(cart, {});
    Record stored = Record::object();
    for (const auto& [key, line] : cart.items())
      stored[key] = pos::storedLine(line, totals.linePricing[key], "VAT");
    pos::DocumentHead head;
    head.id = "INV-W1-" + QString::number(n + 1);
    head.customerName = "Customer " + QString::number(n % 997);
    head.customerPhone = "0500" + QString::number(100000 + n % 899);
    head.waiter = n % 4 ? "Admin" : "Omar";
    head.timestamp = n < before ? today - span + step * n : today + std::int64_t(n - before + 1) * 60'000'000;
    const auto payment = pos::paymentParts(n % 5 ? "Paid" : "Credit", n % 3 ? "Cash" : "Card",
                                           totals.finalTotal, {}, {}, {}, {});
    Record doc = pos::buildOrderDocument(head, stored, totals, payment);
    doc["workPeriodId"] = "WP-" + std::to_string(n / 850);
    store::Order::add(doc);
  }
  tx.commit();
}

// Runs the event loop until `done`; the longest gap between turns of a 1 ms
// timer and the peak resident memory meanwhile.
struct Watch {
  double longestGap = 0, peakMb = 0;
};
Watch watchUntil(const std::function<bool()>& done) {
  Watch w;
  QElapsedTimer gap;
  gap.start();
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    w.longestGap = std::max(w.longestGap, double(gap.nsecsElapsed()) / 1e6);
    w.peakMb = std::max(w.peakMb, residentMb());
    gap.restart();
  });
  tick.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  w.peakMb = std::max(w.peakMb, residentMb());
  return w;
}

void print(const char* name, std::vector<double> v, const char* unit = "ms") {
  if (v.empty()) return;
  std::printf("  %-40s min %8.1f  median %8.1f  max %8.1f %s\n", name, *std::min_element(v.begin(), v.end()),
              percentile(v, 0.5), *std::max_element(v.begin(), v.end()), unit);
}

double median(const std::vector<double>& v) { return v.empty() ? 0 : percentile(v, 0.5); }

// The store's reads of the screen, run bare on a worker: the first page, or
// the first page beside the count and total, as the screen starts them.
double bareRead(const records::Filters& f, bool withTotals) {
  const auto t0 = Clock::now();
  auto totals = withTotals ? QtConcurrent::run([f] { return records::readLocalTotals(f); })
                           : QFuture<records::ListTotals>();
  auto page = QtConcurrent::run([f] { return records::readPage(f, {}, records::kPageSize, {}); });
  page.waitForFinished();
  if (withTotals) totals.waitForFinished();
  return msSince(t0);
}

const Record& account() {
  static const Record a{{"id", "owner"}, {"currencySymbol", "SAR"}, {"taxName", "VAT"}};
  return a;
}

// Marks the turn of the event loop after a widget's first paint.
class FirstPaint : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { painted = true; });
    }
    return false;
  }
};

// A child process, started as the program is: either the records page over
// the store in `folder` (today's rows), or a bare Qt window of the same size
// with one label and no store. It prints the milliseconds from its start to
// the first paint of those rows (or of the window), then, for the records
// page, where the time went: the application and theme ready, the store
// opened, the page built and the rows read (each from the start).
int child(const QString& mode, const QString& folder, int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  const auto now = [&] { return double(sinceStart.nsecsElapsed()) / 1e6; };
  QApplication app(argc, argv);
  if (mode == QLatin1String("--bare")) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("Order Records"), &window));
    window.resize(1280, 800);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    const Watch shown = watchUntil([&] { return watch.painted; });
    std::printf("%.2f %.2f %.2f\n", now(), bench::threadCpuMs(), shown.longestGap);
    return 0;
  }
  ui::applyTheme();
  const double appReady = now();
  platform::setExecutableFolderForTesting(folder);
  platform::setDatabasesPath(folder);
  store::Database::open();
  const double opened = now();
  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  // The page is made and pushed inside the watch: its longest gap counts
  // the building and the push, as a tap on the menu would see them.
  records::RecordsPage* page = nullptr;
  double built = 0, read = 0;
  FirstPaint rowsPainted;
  const Watch opening = watchUntil([&] {
    if (!page) {
      page = new records::RecordsPage(account(), false);
      (void)nav.push(page);
      built = now();
    }
    if (read == 0 && !page->_isLoading && !page->_filteredOrders.empty()) {
      read = now();
      page->table()->viewport()->installEventFilter(&rowsPainted);
      page->table()->viewport()->update();
    }
    return read > 0 && rowsPainted.painted;
  });
  std::printf("%.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", now(), bench::threadCpuMs(), appReady, opened, built,
              read, opening.longestGap);
  return 0;
}

struct ChildRun {
  double total = 0, uiCpu = 0;  // to the first paint: wall and the UI thread's CPU
  double longestGap = 0;        // of the UI thread's event loop meanwhile
  std::vector<double> phases;
};

ChildRun runChild(const QString& self, const QString& mode, const QString& folder) {
  QProcess p;
  p.start(self, {QString::fromStdString(bench::caseName()), mode, folder});
  p.waitForFinished(120000);
  ChildRun run;
  const QStringList fields = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(u' ');
  run.total = fields.value(0).toDouble();
  run.uiCpu = fields.value(1).toDouble();
  run.longestGap = fields.value(fields.size() - 1).toDouble();
  for (int i = 2; i + 1 < fields.size(); ++i) run.phases.push_back(fields[i].toDouble());
  return run;
}

// One case on the open page: the page set up untimed by `prepare`, then
// `act` timed to the first rows drawn and to the count and total.
struct Side {
  std::vector<double> firstRows, totals, gap, peak;
  std::int64_t rows = 0;
  bool emptyShown = true;
};

void runCase(records::RecordsPage* page, Side& side, const std::function<void()>& prepare,
             const std::function<void()>& act) {
  prepare();
  watchUntil([&] { return !page->isReading(); });
  const double idle = residentMb();
  const auto t1 = Clock::now();
  double firstMs = -1;
  const auto shown = QObject::connect(page, &records::RecordsPage::pageShown,
                                      [&] { firstMs = firstMs < 0 ? msSince(t1) : firstMs; });
  act();
  const Watch w = watchUntil([&] { return !page->isReading(); });
  QObject::disconnect(shown);
  side.totals.push_back(msSince(t1));
  side.firstRows.push_back(firstMs);
  side.gap.push_back(w.longestGap);
  side.peak.push_back(w.peakMb - idle);
  side.rows = page->_filteredCount;
  const auto* empty = page->findChild<QLabel*>(QStringLiteral("recordsEmptyPicture"));
  side.emptyShown = side.emptyShown && page->_filteredOrders.empty() == (empty && empty->isVisible());
}

records::RecordsPage* openPage(ui::Navigator& nav) {
  auto* page = new records::RecordsPage(account(), false);
  (void)nav.push(page);
  watchUntil([&] { return !page->_isLoading && !page->isReading(); });
  return page;
}

void picture(ui::Navigator& nav, const QDate& from, const QDate& to, const char* language) {
  records::RecordsPage* page = openPage(nav);
  page->setDateFilter(from, to);
  watchUntil([&] { return !page->isReading(); });
  QCoreApplication::processEvents();
  const QString file = QStringLiteral("records_bench_%1.png").arg(QLatin1String(language));
  std::printf("  picture %s: %s\n", language, nav.grab().save(file) ? qPrintable(file) : "not written");
  nav.pop();
  QCoreApplication::processEvents();
}

ORBAY_BENCH_CASE(records_bench) {
  if (argc > 2 && (QString(argv[1]) == "--open" || QString(argv[1]) == "--bare"))
    return child(QString(argv[1]), QString(argv[2]), argc, argv);
  if (argc > 2 && QString(argv[1]) == "--fill") {
    // A store left in a folder, to profile a child against by hand.
    QApplication app(argc, argv);
    platform::setExecutableFolderForTesting(argv[2]);
    platform::setDatabasesPath(argv[2]);
    fill(argc > 3 ? std::atoi(argv[3]) : 50000, argc > 4 ? std::max(1, std::atoi(argv[4])) : 60);
    return 0;
  }
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int days = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
  QApplication app(argc, argv);
  ui::applyTheme();
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  const auto t0 = Clock::now();
  fill(orders, days);
  std::printf("stored %d orders over %d days in %.0f ms\n", orders, days, msSince(t0));

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  const QDate today = QDate::currentDate(), first = today.addDays(-(days - 1));
  // The first open in this process, then the whole span chosen on it: the
  // first table drawn, its fonts and icons made, as a user first sees it.
  const auto t1 = Clock::now();
  records::RecordsPage* page = nullptr;
  const Watch opening = watchUntil([&] {
    if (!page) {
      page = new records::RecordsPage(account(), false);
      (void)nav.push(page);
    }
    return !page->_isLoading && !page->isReading();
  });
  const double openMs = msSince(t1);
  const auto t2 = Clock::now();
  page->setDateFilter(first, today);
  const Watch firstSpan = watchUntil([&] { return !page->isReading(); });
  std::printf(
      "first open: today's rows, count and total %.0f ms (longest UI gap %.1f ms); then %d days %.0f ms "
      "(longest UI gap %.1f ms)\n",
      openMs, opening.longestGap, days, msSince(t2), firstSpan.longestGap);
  const QString nothing = QStringLiteral("no such bill 7Q");

  // The cases in turns, each round in another order.
  Side span, day, none;
  std::vector<double> barePage, bareAll, bareNone;
  records::Filters spanFilters;
  spanFilters.fromDate = first;
  spanFilters.toDate = today;
  records::Filters noneFilters = spanFilters;
  noneFilters.search = nothing;
  const auto setSpan = [&] { page->setDateFilter(first, today); };
  const auto setToday = [&] { page->setDateFilter(today, std::nullopt); };
  const auto clearSearch = [&] {
    page->setSearchText(QString());
    setToday();
  };
  const std::vector<std::function<void()>> cases = {
      [&] { runCase(page, span, clearSearch, setSpan); },
      [&] {
        runCase(
            page, day,
            [&] {
              clearSearch();
              page->setDateFilter(first, first);
            },
            setToday);
      },
      [&] {
        runCase(
            page, none,
            [&] {
              setToday();
              page->setSearchText(nothing);
            },
            setSpan);
      },
      [&] { barePage.push_back(bareRead(spanFilters, false)); },
      [&] { bareAll.push_back(bareRead(spanFilters, true)); },
      [&] { bareNone.push_back(bareRead(noneFilters, false)); },
  };
  for (int r = 0; r < rounds; ++r)
    for (std::size_t c = 0; c < cases.size(); ++c) cases[(c + std::size_t(r)) % cases.size()]();

  std::printf("%d days (%lld rows), today (%lld rows), %d days with no match (%lld rows), %d turns each:\n",
              days, static_cast<long long>(span.rows), static_cast<long long>(day.rows), days,
              static_cast<long long>(none.rows), rounds);
  print("span: first rows drawn", span.firstRows);
  print("span, bare: first page read", barePage);
  print("today: first rows drawn", day.firstRows);
  print("no match: empty state drawn", none.firstRows);
  print("no match, bare: first page read", bareNone);
  print("span: rows, count and total", span.totals);
  print("span, bare: page, count and total read", bareAll);
  print("today: rows, count and total", day.totals);
  print("no match: empty state, count and total", none.totals);
  print("span: longest UI gap", span.gap);
  print("today: longest UI gap", day.gap);
  print("no match: longest UI gap", none.gap);
  print("span: peak memory above idle", span.peak, "MB");
  print("today: peak memory above idle", day.peak, "MB");
  print("no match: peak memory above idle", none.peak, "MB");
  std::printf("  span / bare, first rows, medians: %.2fx; rows, count and total: %.2fx\n",
              median(span.firstRows) / median(barePage), median(span.totals) / median(bareAll));
  std::printf("  no match / bare, empty state, medians: %.2fx; the empty state %s each time\n",
              median(none.firstRows) / median(bareNone), none.emptyShown ? "shown" : "NOT shown");
  std::printf("  (targets: first rows under 1000 ms, under 100 MB above idle, no UI gap over 50 ms)\n");
  nav.pop();
  QCoreApplication::processEvents();

  // A fresh process: today's rows against a bare Qt window, in turns.
  std::vector<double> open, bare, openCpu, bareCpu, openGap, bareGap;
  std::vector<std::vector<double>> phases(4);
  const QString self = QCoreApplication::applicationFilePath();
  for (int r = 0; r < 2 * rounds; ++r) {
    if (r % 4 == 0 || r % 4 == 3) {
      const ChildRun run = runChild(self, "--open", dir.path());
      open.push_back(run.total);
      openCpu.push_back(run.uiCpu);
      openGap.push_back(run.longestGap);
      for (std::size_t i = 0; i < phases.size() && i < run.phases.size(); ++i)
        phases[i].push_back(run.phases[i]);
    } else {
      const ChildRun run = runChild(self, "--bare", dir.path());
      bare.push_back(run.total);
      bareCpu.push_back(run.uiCpu);
      bareGap.push_back(run.longestGap);
    }
  }
  std::printf("a fresh process to its first painted page, %d turns each:\n", rounds);
  print("records, today's rows painted", open);
  print("bare Qt window painted", bare);
  print("records: UI thread CPU to that paint", openCpu);
  print("bare: UI thread CPU to that paint", bareCpu);
  print("records: longest UI gap to that paint", openGap);
  print("bare: longest UI gap to that paint", bareGap);
  print("  records: application and theme ready", phases[0]);
  print("  records: store opened", phases[1]);
  print("  records: page built", phases[2]);
  print("  records: rows read", phases[3]);
  std::printf(
      "  records / bare, medians: %.2fx; records minus bare %.0f ms (target: today's rows under 200 ms); "
      "UI thread CPU, records minus bare %.0f ms\n",
      median(open) / median(bare), median(open) - median(bare), median(openCpu) - median(bareCpu));

  std::printf("pictures of the screen over %d days:\n", days);
  picture(nav, first, today, "en");
  {
    test_support::InLanguage arabic("ar");
    picture(nav, first, today, "ar");
  }
  return 0;
}

}  // namespace records_bench
