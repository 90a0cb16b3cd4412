// The catalogue's list pages on a shop-scale store: the items page opening
// on 20,000 dishes, a keystroke to the filtered list, a chip of 2,000 among
// 100,000 products (read through the category index, only its products
// decoded); the inventory page's redraw at 5,000 products and 300,000
// journal rows (the stock sums come from SQL, no journal row is decoded),
// and both again at 100,000 products and 500,000 rows. Each figure is the
// time from the action to the page's redrawn signal. The journal rows are
// written as sales write them: item ids of the products and of some of
// their variants ("id_red"). Each against a floor in the same run, A and B
// interleaved: bare SQLite on its own connection reading the rows the page
// shows through the same indexes, and a plain widget of the page's size
// painted. A timed program; run it by hand:
//   build/bin/catalogue_pages_bench [--large] [runs=5]

#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/inventory_page.h>
#include <app/catalog_pages/kitchen_page.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/store/models.h>
#include <app/store/stock_levels.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace catalogue_pages_bench {

using bench::Clock;
using bench::msSince;

void fill(int products, int categories, int journalRows) {
  const auto t0 = Clock::now();
  store::Product::ensureTable();
  store::Invstock::ensureTable();
  std::mt19937 rnd(7);
  {
    store::Transaction tx;
    for (int n = 0; n < products; ++n)
      store::Product::add(store::Record{{"id", "P" + std::to_string(n)},
                                        {"name", "Product " + std::to_string(n)},
                                        {"category", "cat" + std::to_string(n % categories)},
                                        {"barcode", std::to_string(1000 + n)},
                                        {"price", 10.5},
                                        {"quantity", 50},
                                        {"warningQuantity", 5},
                                        {"as", "dish"}});
    tx.commit();
  }
  {
    store::Transaction tx;
    for (int n = 0; n < journalRows; ++n) {
      const int item = int(rnd() % unsigned(products));
      const std::string id = "P" + std::to_string(item) + (n % 7 == 0 ? "_red" : "");
      store::Invstock::add(store::Invstock::makeRow(QString::fromStdString(id), "Product", n % 3 ? 0 : 5,
                                                    n % 3 ? 1 : 0, "Sale / Order Placed (Bill No: 1)",
                                                    "2026-01-01T10:00:00.000"));
    }
    tx.commit();
  }
  std::printf("store: %d products in %d categories, %d journal rows, written in %.0f ms\n", products,
              categories, journalRows, msSince(t0));
}

// The time from `action` to the page's next redrawn signal.
template <class Page>
double untilRedrawn(Page* page, const std::function<void()>& action) {
  bool done = false;
  auto c = QObject::connect(page, &Page::redrawn, page, [&] { done = true; });
  const auto t0 = Clock::now();
  action();
  if (!QTest::qWaitFor([&] { return done; }, 60000)) std::printf("no redraw within a minute\n");
  const double ms = msSince(t0);
  QObject::disconnect(c);
  return ms;
}

// B for every page figure: bare SQLite on a connection of its own reading
// the rows the page shows (through the same indexes), and a plain widget of
// the page's size painted once: the floor any list page stands on.
struct Floor {
  bench::BareDb bare{store::Database::openPath().toStdString()};
  QWidget plain;
  explicit Floor(QSize size) {
    plain.resize(size);
    plain.show();
  }
  void read(const std::string& sql, const std::vector<std::string>& binds = {}) {
    bare.rows(sql, binds);
    plain.repaint();
    QCoreApplication::processEvents();
  }
};

void itemsPage(ui::Navigator& nav, const char* label, const QString& chip, int runs) {
  Floor floor(nav.size());
  bench::Comparison opens, keys, chips;
  for (int run = 0; run < runs; ++run) {
    auto* page = new catalog_pages::KitchenPage(store::Record{{"id", "u1"}, {"currencySymbol", "SAR "}});
    bench::pairRound(
        opens, run, [&] { untilRedrawn(page, [&] { nav.push(page); }); },
        [&] { floor.read("SELECT id, data FROM products ORDER BY key_name_folded, id LIMIT 200"); });
    int k = 0;
    for (const char* typed : {"1", "12", "123", "1234"})
      bench::pairRound(
          keys, run * 4 + k++, [&] { untilRedrawn(page, [&] { page->searchField()->setText(typed); }); },
          [&] {
            floor.read(
                "SELECT id, data FROM products WHERE instr(key_name_folded, ?1) OR instr(key_barcode_folded, "
                "?1) "
                "LIMIT 200",
                {typed});
          });
    page->searchField()->setText("");
    QTest::qWait(10);
    bench::pairRound(
        chips, run, [&] { untilRedrawn(page, [&] { page->chips()->tap(chip); }); },
        [&] { floor.read("SELECT id, data FROM products WHERE key_category = ?", {chip.toStdString()}); });
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const std::string title = std::string(label) + " items page";
  bench::report((title + ", open").c_str(), "push to redrawn", "bare read of 200 rows and a paint", opens);
  bench::report((title + ", keystroke").c_str(), "typed to redrawn", "bare text search and a paint", keys);
  bench::report((title + ", chip").c_str(), "tap to redrawn", "bare read by the category index and a paint",
                chips);
}

void inventoryPage(ui::Navigator& nav, const char* label, int runs) {
  Floor floor(nav.size());
  const std::string grouped = "SELECT json_extract(data,'$.itemId') AS g, count(*) FROM invstocks GROUP BY g";
  const std::string title = std::string(label) + " inventory";
  bench::compare((title + ", stock sums").c_str(), runs, "StockLevels::load",
                 [&](int) {
                   if (store::StockLevels::load().empty()) std::printf("no stock read\n");
                 },
                 "bare GROUP BY item over the journal", [&](int) { floor.bare.rows(grouped); });
  bench::Comparison opens, redraws, keys;
  for (int run = 0; run < runs; ++run) {
    auto* page = new catalog_pages::InventoryPage(store::Record{{"currencySymbol", "SAR "}});
    bench::pairRound(
        opens, run, [&] { untilRedrawn(page, [&] { nav.push(page); }); }, [&] { floor.read(grouped); });
    bench::pairRound(
        redraws, run, [&] { untilRedrawn(page, [&] { page->reloadInventory(); }); },
        [&] {
          floor.bare.rows("SELECT id, data FROM products");
          floor.read(grouped);
        });
    bench::pairRound(
        keys, run, [&] { untilRedrawn(page, [&] { page->searchField()->setText("Product 12"); }); },
        [&] { floor.read("SELECT id, data FROM products WHERE instr(key_name_folded, 'product 12')"); });
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bench::report((title + ", open").c_str(), "push to redrawn", "bare grouped journal read and a paint",
                opens);
  bench::report((title + ", full redraw").c_str(), "products and sums read again",
                "bare products read, grouped journal and a paint", redraws);
  bench::report((title + ", keystroke").c_str(), "typed to redrawn", "bare text search and a paint", keys);
}

ORBAY_BENCH_CASE(catalogue_pages_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool large = argc > 1 && std::strcmp(argv[1], "--large") == 0;
  const int runs = bench::argOr(argc, argv, large ? 2 : 1, 5);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  platform::Preferences::setFile(dir.filePath("settings.ini"));
  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.show();
  nav.push(new QWidget);
  if (!large) {
    fill(5000, 40, 300000);
    inventoryPage(nav, "5,000 products / 300,000 rows:", runs);
    store::Database::write([](SQLite::Database& db) { db.exec("DELETE FROM products"); });
    {
      store::Transaction tx;
      for (int n = 0; n < 20000; ++n)
        store::Product::add(store::Record{{"id", "Q" + std::to_string(n)},
                                          {"name", "Dish " + std::to_string(n)},
                                          {"category", "cat" + std::to_string(n % 40)},
                                          {"barcode", std::to_string(5000 + n)},
                                          {"price", 4.5},
                                          {"as", "dish"}});
      tx.commit();
    }
    itemsPage(nav, "20,000 dishes:", QStringLiteral("cat3"), runs);
  } else {
    fill(100000, 50, 500000);
    itemsPage(nav, "100,000 products (chip of 2,000):", QStringLiteral("cat3"), runs);
    inventoryPage(nav, "100,000 products / 500,000 rows:", runs);
  }
  return 0;
}

}  // namespace catalogue_pages_bench
