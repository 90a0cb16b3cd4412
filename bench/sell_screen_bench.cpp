// The main selling screen on a shop-scale catalogue: 5,000 products in 50
// categories, half of them stock items, and 200,000 stock journal rows
// (opening stock, sales and variant rows). Measures the screen's opening
// until its first grid is drawn, a tap that adds a line, a full redraw of
// the grid, a stock reload after a journal write; then, at 100,000
// products, what a category chip decodes and the time and memory of the
// first search's list of every product, and the lookups of a scanned
// product barcode, box barcode and scale label. A timed program; run it by hand:
//   build/bin/sell_screen_bench [products=5000] [rows=200000] [big=100000]

#include <app/platform/data_paths.h>
#include <app/pos_pages/card_flow.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/pos/search_lookup.h>
#include <app/pos/sell_catalog.h>
#include <app/store/cart.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/stock_levels.h>
#include <app/ui_base/background_work.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

void addProducts(int from, int to) {
  store::Transaction tx;
  for (int n = from; n < to; ++n) {
    store::Record p{{"id", "P" + std::to_string(n)},
                    {"name", "Product " + std::to_string(n)},
                    {"secondName", "منتج " + std::to_string(n)},
                    {"category", "cat" + std::to_string(n % 50)},
                    {"barcode", std::to_string(6281000000000ull + n)},
                    {"boxBarcode", n % 10 == 0 ? "BOX" + std::to_string(n) : ""},
                    {"price", 10.5},
                    {"dineInPrice", 10.5},
                    {"tax", 15},
                    {"taxType", "inclusive"},
                    {"quantity", 50},
                    {"as", n % 2 == 0 ? "item" : "product"}};
    store::Product::add(p);
  }
  tx.commit();
}

void addJournal(int products, int rows) {
  store::Transaction tx;
  for (int r = 0; r < rows; ++r) {
    const int n = r % products;
    const std::string id = "P" + std::to_string(n) + (r % 7 == 0 ? "_red" : "");
    store::Record row = store::Invstock::makeRow(
        QString::fromStdString(id), QStringLiteral("Product"), r < products ? 100 : 0, r < products ? 0 : 1,
        QStringLiteral("Sale / Order Placed (Bill No: 1)"), QStringLiteral("2025-01-01T10:00:00"));
    store::Invstock::add(row);
  }
  tx.commit();
}

void report(const char* what, const std::vector<double>& v, double target) {
  std::printf("%-44s median %8.2f ms   p99 %8.2f ms   max %8.2f ms   (target < %.0f ms)\n", what,
              percentile(v, 0.5), percentile(v, 0.99), percentile(v, 1.0), target);
}

long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmRSS:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme();
  const int products = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 200000;
  const int big = argc > 3 ? std::atoi(argv[3]) : 100000;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  {
    const auto t0 = Clock::now();
    store::Account::add(store::Record{{"name", "Bench Shop"}, {"currencySymbol", "SAR"}});
    addProducts(0, products);
    addJournal(products, rows);
    std::printf("loaded %d products and %d journal rows in %.0f ms\n", products, rows, msSince(t0));
  }
  const store::Record account{{"id", "owner"}, {"name", "Bench Shop"}, {"currencySymbol", "SAR"}};

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.replaceAll(new QWidget);
  nav.show();

  std::vector<double> opens;
  for (int r = 0; r < 5; ++r) {
    pos::SellCatalog::forget();
    const auto t0 = Clock::now();
    auto* page = new pos::PointOfSalePage(account);
    auto pushing = nav.push(page);
    while (page->shownLoads() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    (void)nav.grab();
    opens.push_back(msSince(t0));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  auto* page = new pos::PointOfSalePage(account);
  auto pushing = nav.push(page);
  while (page->shownLoads() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();

  std::vector<double> taps, tapsOnly;
  for (int r = 0; r < 100; ++r) {
    const store::Record& p = page->products()[std::size_t(r % 20) * 2 + 1];
    const auto t0 = Clock::now();
    auto tap = page->tapProduct(p);
    tapsOnly.push_back(msSince(t0));
    QCoreApplication::processEvents();
  }
  store::Cart::cart() = store::Record::object();
  for (int r = 0; r < 100; ++r) {
    const store::Record& p = page->products()[std::size_t(r % 20) * 2 + 1];  // plain products: no dialog
    const auto t0 = Clock::now();
    auto tap = page->tapProduct(p);
    QCoreApplication::processEvents();
    (void)nav.grab();
    taps.push_back(msSince(t0));
  }
  store::Cart::cart() = store::Record::object();

  std::vector<double> redraws;
  for (int r = 0; r < 50; ++r) {
    const auto t0 = Clock::now();
    page->redraw();
    QCoreApplication::processEvents();
    (void)nav.grab();
    redraws.push_back(msSince(t0));
  }

  std::vector<double> stock;
  for (int r = 0; r < 10; ++r) {
    store::Record row =
        store::Invstock::makeRow(QStringLiteral("P0"), QStringLiteral("Product"), 0, 1,
                                 QStringLiteral("Sale"), QStringLiteral("2025-01-01T11:00:00"));
    store::Invstock::add(row);
    const auto t0 = Clock::now();
    auto work = ui::runInBackground([] { return pos::SellCatalog::stock(); });
    work.waitForFinished();
    stock.push_back(msSince(t0));
  }
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  std::printf("selling screen, %d products, %d journal rows\n", products, rows);
  report("open to the first grid drawn", opens, 1000);
  report("tap adds a line (the screen's work)", tapsOnly, 16);
  report("tap adds a line (and the frame drawn)", taps, 16);
  report("full grid redraw (and the frame)", redraws, 30);
  report("stock reload after a journal write", stock, 300);

  // A shop ten to twenty times larger.
  addProducts(products, big);
  pos::SellCatalog::forget();
  {
    const auto t0 = Clock::now();
    auto chip = pos::SellCatalog::products(QStringLiteral("cat7"));
    std::printf("at %d products: a category chip decoded %lld products (its category has %zu) in %.1f ms\n",
                big, static_cast<long long>(pos::SellCatalog::lastDecoded()),
                chip.value ? chip.value->size() : 0, msSince(t0));
  }
  {
    const long before = rssKb();
    const auto t0 = Clock::now();
    auto all = pos::SellCatalog::products(std::nullopt);
    const double ms = msSince(t0);
    std::printf("first search's list of every product: %zu products in %.0f ms, %+ld KB resident\n",
                all.value ? all.value->size() : 0, ms, rssKb() - before);
    const auto t1 = Clock::now();
    (void)pos::SellCatalog::products(std::nullopt);
    std::printf("a later search with no product write: %.3f ms, %lld decoded\n", msSince(t1),
                static_cast<long long>(pos::SellCatalog::lastDecoded()));
  }
  {
    // Scans at the counter: a product's barcode, a box barcode and a scale
    // label, each answered through the store's indexes. A product write
    // between the runs keeps the kept list of every product stale, so a
    // lookup that read it would show here.
    store::Product::add(
        store::Record{{"id", "SCALE"}, {"name", "Cheese by weight"}, {"barcode", "2100123"}, {"price", 1}});
    store::Product::add(store::Record{{"id", "BOXED"},
                                      {"name", "Pens"},
                                      {"boxUnits", 12},
                                      {"boxRetailPrice", 50},
                                      {"boxBarcode", "BX-BENCH"},
                                      {"price", 5}});
    struct Scan {
      const char* what;
      QString text;
      pos::SearchMatch::Kind kind;
    };
    const std::vector<Scan> scans = {
        {"barcode lookup (product barcode)", QString::number(6281000000000ull + big / 2),
         pos::SearchMatch::Kind::product},
        {"barcode lookup (box barcode)", QStringLiteral("bx-bench"), pos::SearchMatch::Kind::box},
        {"barcode lookup (scale label)", QStringLiteral("2100123002504"), pos::SearchMatch::Kind::scale}};
    // The read connections open on their first use: once a process, not
    // once a scan. Shown apart, then left out of the figures.
    {
      const auto t0 = Clock::now();
      for (int r = 0; r < 20; ++r) (void)pos::SearchLookup::find(scans.front().text);
      std::printf("first 20 lookups (read connections opening): %.2f ms\n", msSince(t0));
    }
    for (const Scan& scan : scans) {
      std::vector<double> times;
      bool right = true;
      for (int r = 0; r < 300; ++r) {
        const auto t0 = Clock::now();
        const pos::SearchMatch m = pos::SearchLookup::find(scan.text);
        times.push_back(msSince(t0));
        right = right && m.kind == scan.kind;
      }
      report(scan.what, times, 1);
      if (!right) std::printf("  (%s did not find what it should)\n", scan.what);
    }
    pos::SellCatalog::forget();
    (void)pos::SearchLookup::find(QString::number(6281000000000ull + 7));
    std::printf("products decoded by the kept list during scans: %lld (nothing built per scan)\n",
                static_cast<long long>(pos::SellCatalog::lastDecoded()));
  }
  return 0;
}
