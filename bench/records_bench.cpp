// The sales records screen on a shop-scale store: 50,000 orders of about
// 3 KB, the newest 200 of them today. Times the first open (today's rows,
// read by their timestamp index with only the keys the screen reads), a
// 20,000-row range with the memory its rows take, one search keystroke over
// those rows, and the CSV of them; the longest stall of the UI thread while
// a load runs. A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/records_bench

#include <app/platform/data_paths.h>
#include <app/records/records_csv.h>
#include <app/records/records_page.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

constexpr int kOrders = 50000;
constexpr int kToday = 200;

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Orders one a minute back from yesterday, then today's 200.
void fill() {
  std::mt19937 rnd(7);
  const std::int64_t today = QDate::currentDate().startOfDay().toMSecsSinceEpoch() * 1000;
  store::Transaction tx;
  for (int n = 0; n < kOrders; ++n) {
    store::Record o = bench::syntheticOrder(n, rnd);
    o["id"] = "INV-" + std::to_string(n);
    const int back = kOrders - kToday - n;  // minutes before midnight
    o["timestamp"] = back > 0 ? today - std::int64_t(back) * 60'000'000
                              : today + std::int64_t(n % kToday + 1) * 60'000'000;
    store::Record cart = store::Record::object();
    int i = 0;
    for (const store::Record& item : o["items"])
      cart[std::to_string(i++)] = {{"name", item["name"]},
                                   {"quantity", item["qty"]},
                                   {"price", item["price"]},
                                   {"originalTax", 15},
                                   {"tax", 15}};
    o["cart"] = std::move(cart);
    store::Order::add(o);
  }
  tx.commit();
}

// The longest gap between turns of the UI thread's event loop while `done`
// is false.
double longestStall(const std::function<bool()>& done) {
  QElapsedTimer gap;
  gap.start();
  double worst = 0;
  QTimer tick;
  tick.setInterval(2);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  tick.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::applyTheme();
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  const auto t0 = Clock::now();
  fill();
  std::printf("stored %d orders in %.0f ms\n", kOrders, msSince(t0));

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  store::Record account{{"id", "owner"}, {"currencySymbol", "SAR"}, {"taxName", "VAT"}};

  // Today's rows: the first open.
  std::vector<double> opens;
  double openStall = 0;
  for (int i = 0; i < 5; ++i) {
    const auto t1 = Clock::now();
    auto* page = new records::RecordsPage(account, false);
    (void)nav.push(page);
    openStall = std::max(openStall, longestStall([&] { return !page->_isLoading; }));
    opens.push_back(msSince(t1));
    if (page->_orders.size() != size_t(kToday))
      std::printf("unexpected: %zu rows today\n", page->_orders.size());
    nav.pop();
    QCoreApplication::processEvents();
  }
  std::printf("open, today's %d rows: p50 %.1f ms, max %.1f ms (target < 200 ms); longest UI stall %.1f ms\n",
              kToday, percentile(opens, 0.5), *std::max_element(opens.begin(), opens.end()), openStall);

  // A range of 20,000 rows.
  auto* page = new records::RecordsPage(account, false);
  (void)nav.push(page);
  while (page->_isLoading) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const QDate today = QDate::currentDate();
  const QDate first = today.addDays(-14);  // one order a minute: about 20,000 rows
  const double before = residentMb();
  const auto t2 = Clock::now();
  page->setDateFilter(first, today);
  const double rangeStall = longestStall([&] { return !page->_isLoading; });
  const double rangeMs = msSince(t2);
  const double after = residentMb();
  std::printf(
      "range %s..%s, %zu rows: %.0f ms (target < 1000 ms); longest UI stall %.1f ms; "
      "resident memory +%.1f MB (%.1f MB in all)\n",
      qPrintable(first.toString(Qt::ISODate)), qPrintable(today.toString(Qt::ISODate)), page->_orders.size(),
      rangeMs, rangeStall, after - before, after);

  // A search keystroke over them.
  std::vector<double> keys;
  const char* typed[] = {"C", "Cu", "Cus", "Cust", "Custo", "Customer 1", "Customer 12", "0500", "INV-4"};
  for (int round = 0; round < 3; ++round)
    for (const char* text : typed) {
      const auto t3 = Clock::now();
      page->setSearchText(QString::fromLatin1(text));
      keys.push_back(msSince(t3));
    }
  page->setSearchText(QString());
  std::printf("search keystroke over %zu rows: p50 %.1f ms, p95 %.1f ms (target < 50 ms)\n",
              page->_orders.size(), percentile(keys, 0.5), percentile(keys, 0.95));

  // The CSV of them.
  records::CsvOptions o;
  o.deviceScope = page->_deviceScope;
  o.taxName = "VAT";
  o.transferHeader = "Bank Transfer";
  o.cardHeader = "Card";
  std::vector<double> csv;
  size_t bytes = 0;
  for (int i = 0; i < 3; ++i) {
    const auto t4 = Clock::now();
    const QByteArray text = records::recordsCsv(page->_filteredOrders, o);
    QFile out(dir.filePath("records.csv"));
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.close();
    bytes = size_t(text.size());
    csv.push_back(msSince(t4));
  }
  std::printf("CSV of %zu rows (%.1f MB): p50 %.0f ms (target < 1000 ms)\n", page->_filteredOrders.size(),
              double(bytes) / (1024.0 * 1024.0), percentile(csv, 0.5));
  nav.pop();
  QCoreApplication::processEvents();
  return 0;
}
