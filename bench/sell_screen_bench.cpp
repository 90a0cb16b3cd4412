// The main selling screen on a shop-scale catalogue: 5,000 products in 50
// categories, half of them stock items, and 200,000 stock journal rows
// (opening stock, sales and variant rows). Measures the screen's opening
// until its first grid is drawn, a tap that adds a line, a full redraw of
// the grid, a stock reload after a journal write; then, at 100,000
// products, what a category chip decodes and the time and memory of the
// first search's list of every product, and the lookups of a scanned
// product barcode, box barcode and scale label. Each against a floor in the
// same run, A and B interleaved: bare SQLite on a connection of its own
// reading the same rows through the same indexes, and a plain window of the
// same size with a grid of 40 product buttons and a cart label. A timed
// program; run it by hand:
//   build/bin/sell_screen_bench [products=5000] [rows=200000] [big=100000] [runs=1000]

#include <app/platform/data_paths.h>
#include <app/pos/search_lookup.h>
#include <app/pos/sell_catalog.h>
#include <app/pos_pages/card_flow.h>
#include <app/pos_pages/point_of_sale_page.h>
#include <app/store/cart.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/stock_levels.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sell_screen_bench {

using bench::Clock;
using bench::msSince;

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

// B for the screen's figures: a plain window of the same size with a grid
// of 40 product buttons and a cart label, filled from bare SQLite reads on a
// connection of its own: the floor any selling screen stands on.
struct Plain {
  bench::BareDb bare{store::Database::openPath().toStdString()};
  QWidget* widget = nullptr;
  std::vector<QPushButton*> buttons;
  QLabel* cart = nullptr;
  store::Record lines = store::Record::object();

  QWidget* build() {
    widget = new QWidget;
    auto* grid = new QGridLayout(widget);
    buttons.clear();
    for (int i = 0; i < 40; ++i) {
      buttons.push_back(new QPushButton);
      grid->addWidget(buttons.back(), i / 8, i % 8);
    }
    cart = new QLabel;
    grid->addWidget(cart, 5, 0, 1, 8);
    return widget;
  }
  void fill() {
    auto& q = bare.st("SELECT id, data FROM products ORDER BY rowid LIMIT 40");
    int i = 0;
    while (q.executeStep() && i < 40) {
      const store::Record p = store::Record::parse(q.getColumn(1).getString());
      buttons[std::size_t(i++)]->setText(store::text(p, "name") + QLatin1Char('\n') +
                                         QString::number(store::num(p, "price"), 'f', 2));
    }
  }
  void tap(int n) {
    const std::string key = "P" + std::to_string(n);
    store::Record& line = lines[key];
    line["quantity"] = store::num(line, "quantity") + 1;
    line["price"] = 10.5;
    cart->setText(QString::number(lines.size()) + QStringLiteral(" lines"));
  }
};

const char* kGroupedStock = "SELECT json_extract(data,'$.itemId') AS g, count(*) FROM invstocks GROUP BY g";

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

ORBAY_BENCH_CASE(sell_screen_bench) {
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

  Plain plain;
  const int runs = bench::argOr(argc, argv, 4, 1000);
  bench::Comparison opens;
  for (int r = 0; r < 5; ++r)
    bench::pairRound(
        opens, r,
        [&] {
          pos::SellCatalog::forget();
          auto* page = new pos::PointOfSalePage(account);
          auto pushing = nav.push(page);
          while (page->shownLoads() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          QCoreApplication::processEvents();
          (void)nav.grab();
          nav.pop();
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        [&] {
          plain.bare.rows("SELECT id, data FROM products");
          plain.bare.rows(kGroupedStock);
          auto pushing = nav.push(plain.build());
          plain.fill();
          QCoreApplication::processEvents();
          (void)nav.grab();
          nav.pop();
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });

  auto* page = new pos::PointOfSalePage(account);
  auto pushing = nav.push(page);
  while (page->shownLoads() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  QWidget* plainWindow = plain.build();
  plainWindow->resize(nav.size());
  plain.fill();
  plainWindow->show();

  bench::Comparison tapsOnly, taps, redraws;
  for (int r = 0; r < runs; ++r) {
    const store::Record& p = page->products()[std::size_t(r % 20) * 2 + 1];  // plain products: no dialog
    bench::pairRound(
        tapsOnly, r, [&] { auto tap = page->tapProduct(p); }, [&] { plain.tap(r % 20); });
    QCoreApplication::processEvents();
  }
  store::Cart::cart() = store::Record::object();
  plain.lines = store::Record::object();
  for (int r = 0; r < runs; ++r) {
    const store::Record& p = page->products()[std::size_t(r % 20) * 2 + 1];
    bench::pairRound(
        taps, r,
        [&] {
          auto tap = page->tapProduct(p);
          QCoreApplication::processEvents();
          (void)nav.grab();
        },
        [&] {
          plain.tap(r % 20);
          QCoreApplication::processEvents();
          (void)plainWindow->grab();
        });
  }
  store::Cart::cart() = store::Record::object();

  for (int r = 0; r < std::max(50, runs / 10); ++r)
    bench::pairRound(
        redraws, r,
        [&] {
          page->redraw();
          QCoreApplication::processEvents();
          (void)nav.grab();
        },
        [&] {
          plain.fill();
          QCoreApplication::processEvents();
          (void)plainWindow->grab();
        });

  bench::Comparison stock;
  for (int r = 0; r < 20; ++r) {
    store::Record row =
        store::Invstock::makeRow(QStringLiteral("P0"), QStringLiteral("Product"), 0, 1,
                                 QStringLiteral("Sale"), QStringLiteral("2025-01-01T11:00:00"));
    store::Invstock::add(row);
    bench::pairRound(
        stock, r,
        [&] {
          auto work = ui::runInBackground([] { return pos::SellCatalog::stock(); });
          while (!work.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        },
        [&] {
          auto work = ui::runInBackground([&] { return plain.bare.rows(kGroupedStock); });
          while (!work.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        });
  }
  nav.pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete plainWindow;

  std::printf("selling screen, %d products, %d journal rows\n", products, rows);
  bench::report("open to the first grid drawn", "the selling screen",
                "bare reads of products and stock, a plain grid", opens, "A under 1000 ms");
  bench::report("tap adds a line (the screen's work)", "tapProduct", "a plain cart line and label", tapsOnly,
                "A under 16 ms");
  bench::report("tap adds a line (and the frame drawn)", "tapProduct and grab", "the plain tap and grab",
                taps, "A under 16 ms");
  bench::report("full grid redraw (and the frame)", "redraw and grab", "40 plain buttons filled and grab",
                redraws, "A under 30 ms");
  bench::report("stock reload after a journal write", "SellCatalog::stock on a worker",
                "bare grouped journal read on a worker", stock, "A under 300 ms");

  // A shop ten to twenty times larger.
  addProducts(products, big);
  pos::SellCatalog::forget();
  {
    bench::Comparison chip;
    std::size_t inCategory = 0, parsed = 0;
    for (int r = 0; r < 10; ++r)
      bench::pairRound(
          chip, r,
          [&] {
            pos::SellCatalog::forget();
            auto c = pos::SellCatalog::products(QStringLiteral("cat7"));
            inCategory = c.value ? c.value->size() : 0;
          },
          [&] {
            auto& q = plain.bare.st("SELECT id, data FROM products WHERE key_category = 'cat7'");
            while (q.executeStep()) parsed += store::Record::parse(q.getColumn(1).getString()).size();
          });
    const std::string title = "at " + std::to_string(big) + " products: a category chip";
    bench::report(title.c_str(), "SellCatalog::products(chip)", "bare read by the category index, parsed",
                  chip);
    std::printf("  (decoded %lld products; its category has %zu)\n",
                static_cast<long long>(pos::SellCatalog::lastDecoded()), inCategory);
  }
  {
    pos::SellCatalog::forget();
    const long before = rssKb();
    bench::Comparison all;
    std::size_t count = 0;
    bench::pairRound(
        all, 0,
        [&] {
          auto a = pos::SellCatalog::products(std::nullopt);
          count = a.value ? a.value->size() : 0;
        },
        [&] {
          store::RecordList list;
          auto& q = plain.bare.st("SELECT id, data FROM products");
          while (q.executeStep()) list.push_back(store::Record::parse(q.getColumn(1).getString()));
        });
    bench::report("first search's list of every product (one sample)", "SellCatalog::products(all)",
                  "bare read of every product, parsed", all);
    std::printf("  (%zu products, %+ld KB resident after both)\n", count, rssKb() - before);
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
    // B: bare SQLite reading the product by the same index, one statement
    // kept prepared.
    const std::vector<std::string> bareKeys = {std::to_string(6281000000000ull + big / 2), "bx-bench",
                                               "2100123"};
    const char* columns[] = {"key_barcode_folded", "key_boxBarcode_folded", "key_barcode_folded"};
    for (std::size_t i = 0; i < scans.size(); ++i) {
      const Scan& scan = scans[i];
      bool right = true;
      const std::string sql = std::string("SELECT id, data FROM products WHERE ") + columns[i] + " = ?";
      bench::compare(
          scan.what, runs, "SearchLookup::find",
          [&](int) { right = right && pos::SearchLookup::find(scan.text).kind == scan.kind; },
          "bare indexed read of the product", [&](int) { plain.bare.rows(sql, {bareKeys[i]}); },
          "A under 1 ms");
      if (!right) std::printf("  (%s did not find what it should)\n", scan.what);
    }
    pos::SellCatalog::forget();
    (void)pos::SearchLookup::find(QString::number(6281000000000ull + 7));
    std::printf("products decoded by the kept list during scans: %lld (nothing built per scan)\n",
                static_cast<long long>(pos::SellCatalog::lastDecoded()));
  }
  return 0;
}

}  // namespace sell_screen_bench
