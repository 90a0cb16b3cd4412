// The sales records screen on a shop-scale store: 50,000 orders of 60 days
// shaped as the sale writer stores them (ten-line carts), the newest 200 of
// them today.
//  - A range of 60 days against the single day of today, in turns on one
//    open page: the time to the first rows drawn and to the count and total
//    bar, the peak resident memory above the idle page, and the longest gap
//    of the UI thread's event loop.
//  - The first open of today's rows in a fresh process against a fresh
//    process that opens a plain page over the same store, in turns.
// Prints min/median/max. A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/records_bench [orders=50000] [rounds=5]

#include <app/platform/data_paths.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/records_pages/records_page.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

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

// Orders from 60 days back to yesterday, then today's 200, as the sale writer
// stores them.
void fill(int orders) {
  const std::int64_t today = QDate::currentDate().startOfDay().toMSecsSinceEpoch() * 1000;
  const std::int64_t before = orders - kToday;
  const std::int64_t step = before > 0 ? 59LL * 86'400'000'000 / before : 0;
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
    head.timestamp = n < before ? today - 59LL * 86'400'000'000 + step * n
                                : today + std::int64_t(n - before + 1) * 60'000'000;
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
  std::printf("  %-34s min %8.1f  median %8.1f  max %8.1f %s\n", name, *std::min_element(v.begin(), v.end()),
              percentile(v, 0.5), *std::max_element(v.begin(), v.end()), unit);
}

const Record& account() {
  static const Record a{{"id", "owner"}, {"currencySymbol", "SAR"}, {"taxName", "VAT"}};
  return a;
}

// A child process: opens the store in `folder` and either the records page
// (today's rows) or a plain page, and prints the milliseconds from its start
// to that page's first rows drawn.
int child(const QString& mode, const QString& folder, int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  ui::applyTheme();
  platform::setExecutableFolderForTesting(folder);
  platform::setDatabasesPath(folder);
  store::Database::open();
  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  bool drawn = false;
  if (mode == QLatin1String("--open")) {
    auto* page = new records::RecordsPage(account(), false);
    (void)nav.push(page);
    watchUntil([&] { return !page->_isLoading && !page->_filteredOrders.empty(); });
    drawn = true;
  } else {
    auto* page = new ui::PageScaffold(QStringLiteral("Order Records"));
    (void)nav.push(page);
    QTimer::singleShot(0, [&] { drawn = true; });
    watchUntil([&] { return drawn; });
  }
  QCoreApplication::processEvents();
  std::printf("%.2f\n", double(sinceStart.nsecsElapsed()) / 1e6);
  return 0;
}

double runChild(const QString& self, const QString& mode, const QString& folder) {
  QProcess p;
  p.start(self, {mode, folder});
  p.waitForFinished(120000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && (QString(argv[1]) == "--open" || QString(argv[1]) == "--plain"))
    return child(QString(argv[1]), QString(argv[2]), argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  QApplication app(argc, argv);
  ui::applyTheme();
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  const auto t0 = Clock::now();
  fill(orders);
  std::printf("stored %d orders in %.0f ms\n", orders, msSince(t0));

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  auto* page = new records::RecordsPage(account(), false);
  (void)nav.push(page);
  watchUntil([&] { return !page->_isLoading && !page->isReading(); });
  const QDate today = QDate::currentDate();

  // 60 days against today, in turns, on the one page.
  struct Side {
    std::vector<double> firstRows, totals, gap, peak;
    std::int64_t rows = 0;
  } range, day;
  for (int r = 0; r < 2 * rounds; ++r) {
    const bool wide = (r % 4 == 0 || r % 4 == 3);
    Side& side = wide ? range : day;
    const double idle = residentMb();
    const auto t1 = Clock::now();
    double firstMs = -1;
    const auto shown = QObject::connect(page, &records::RecordsPage::pageShown,
                                        [&] { firstMs = firstMs < 0 ? msSince(t1) : firstMs; });
    page->setDateFilter(wide ? std::optional<QDate>(today.addDays(-59)) : std::optional<QDate>(today),
                        wide ? std::optional<QDate>(today) : std::nullopt);
    const Watch w = watchUntil([&] { return !page->isReading(); });
    QObject::disconnect(shown);
    side.totals.push_back(msSince(t1));
    side.firstRows.push_back(firstMs);
    side.gap.push_back(w.longestGap);
    side.peak.push_back(w.peakMb - idle);
    side.rows = page->_filteredCount;
  }
  std::printf("range of 60 days (%lld rows) against today (%lld rows), %d turns each:\n",
              static_cast<long long>(range.rows), static_cast<long long>(day.rows), rounds);
  print("60 days: first rows drawn", range.firstRows);
  print("today: first rows drawn", day.firstRows);
  print("60 days: rows, count and total", range.totals);
  print("today: rows, count and total", day.totals);
  print("60 days: longest UI gap", range.gap);
  print("today: longest UI gap", day.gap);
  print("60 days: peak memory above idle", range.peak, "MB");
  print("today: peak memory above idle", day.peak, "MB");
  std::printf(
      "  60 days / today, first rows, medians: %.2fx (targets: 60 days under 1000 ms, under 100 MB, gaps "
      "under 50 ms)\n",
      percentile(range.firstRows, 0.5) / percentile(day.firstRows, 0.5));
  nav.pop();
  QCoreApplication::processEvents();

  // A fresh process: today's rows against a plain page, in turns.
  std::vector<double> open, plain;
  const QString self = QCoreApplication::applicationFilePath();
  for (int r = 0; r < 2 * rounds; ++r) {
    if (r % 4 == 0 || r % 4 == 3)
      open.push_back(runChild(self, "--open", dir.path()));
    else
      plain.push_back(runChild(self, "--plain", dir.path()));
  }
  std::printf("a fresh process to its first page, %d turns each:\n", rounds);
  print("records, today's rows", open);
  print("plain page", plain);
  std::printf(
      "  records / plain, medians: %.2fx; records minus plain %.0f ms (target: today's rows under 200 ms)\n",
      percentile(open, 0.5) / percentile(plain, 0.5), percentile(open, 0.5) - percentile(plain, 0.5));
  return 0;
}
