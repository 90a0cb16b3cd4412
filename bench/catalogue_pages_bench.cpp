// The catalogue's list pages on a shop-scale store: the items page opening
// on 20,000 dishes, a keystroke to the filtered list, a chip of 2,000 among
// 100,000 products (read through the category index, only its products
// decoded); the inventory page's redraw at 5,000 products and 300,000
// journal rows (the stock sums come from SQL, no journal row is decoded),
// and both again at 100,000 products and 500,000 rows. Each figure is the
// time from the action to the page's redrawn signal. The journal rows are
// written as sales write them: item ids of the products and of some of
// their variants ("id_red"). A timed program; run it by hand:
//   build/bin/catalogue_pages_bench [--large]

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

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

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

void itemsPage(ui::Navigator& nav, const char* label, const QString& chip) {
  std::vector<double> opens, keys, chips;
  for (int run = 0; run < 5; ++run) {
    auto* page = new catalog_pages::KitchenPage(store::Record{{"id", "u1"}, {"currencySymbol", "SAR "}});
    opens.push_back(untilRedrawn(page, [&] { nav.push(page); }));
    for (const char* typed : {"1", "12", "123", "1234"})
      keys.push_back(untilRedrawn(page, [&] { page->searchField()->setText(typed); }));
    page->searchField()->setText("");
    QTest::qWait(10);
    chips.push_back(untilRedrawn(page, [&] { page->chips()->tap(chip); }));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf(
      "%s items page: open median %.0f ms (max %.0f); keystroke median %.1f ms (max %.1f); "
      "chip median %.1f ms (max %.1f)\n",
      label, percentile(opens, 0.5), percentile(opens, 1), percentile(keys, 0.5), percentile(keys, 1),
      percentile(chips, 0.5), percentile(chips, 1));
}

void inventoryPage(ui::Navigator& nav, const char* label) {
  std::vector<double> sums;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = Clock::now();
    const store::StockLevels levels = store::StockLevels::load();
    sums.push_back(msSince(t0));
    if (levels.empty()) std::printf("no stock read\n");
  }
  std::vector<double> opens, redraws, keys;
  for (int run = 0; run < 3; ++run) {
    auto* page = new catalog_pages::InventoryPage(store::Record{{"currencySymbol", "SAR "}});
    opens.push_back(untilRedrawn(page, [&] { nav.push(page); }));
    redraws.push_back(untilRedrawn(page, [&] { page->reloadInventory(); }));
    keys.push_back(untilRedrawn(page, [&] { page->searchField()->setText("Product 12"); }));
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf(
      "%s inventory: stock sums median %.0f ms; open median %.0f ms; full redraw (products and sums "
      "read again) median %.0f ms (max %.0f); keystroke median %.1f ms\n",
      label, percentile(sums, 0.5), percentile(opens, 0.5), percentile(redraws, 0.5), percentile(redraws, 1),
      percentile(keys, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool large = argc > 1 && std::strcmp(argv[1], "--large") == 0;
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
    inventoryPage(nav, "5,000 products / 300,000 rows:");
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
    itemsPage(nav, "20,000 dishes:", QStringLiteral("cat3"));
  } else {
    fill(100000, 50, 500000);
    itemsPage(nav, "100,000 products (chip of 2,000):", QStringLiteral("cat3"));
    inventoryPage(nav, "100,000 products / 500,000 rows:");
  }
  return 0;
}
