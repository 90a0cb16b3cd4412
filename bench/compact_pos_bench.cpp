// The compact selling page (layout pos3) on a large catalogue: 100,000
// products in 50 categories. Measures "All" until its first rows are drawn
// (cold: nothing kept; warm: the catalogue kept), a keystroke of the search
// until its matches are drawn, a scan until its line is on the invoice, and
// a redraw of an invoice of 200 lines. Each against a floor in the same run,
// A and B interleaved: bare SQLite on a connection of its own reading the
// same rows (cold), and plain Qt widgets of the same size doing the same
// drawing: a QListView over a QStringListModel of the names, a filter of
// that list, an index lookup and a label, 200 labels set. A timed program;
// run it by hand:
//   build/bin/compact_pos_bench [products=100000] [runs=40]

#include <app/platform/data_paths.h>
#include <app/pos/sell_catalog.h>
#include <app/shop_pos/compact_sale.h>
#include <app/shop_pos_pages/mobile_pos_page.h>
#include <app/store/cart.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>
#include <bench/selling_screen_bench.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

namespace compact_pos_bench {

using bench::Clock;
using bench::msSince;

void addProducts(int count) {
  store::Transaction tx;
  for (int n = 0; n < count; ++n) {
    store::Record p{{"id", "P" + std::to_string(n)},
                    {"name", "Product " + std::to_string(n)},
                    {"secondName", "منتج " + std::to_string(n)},
                    {"category", "cat" + std::to_string(n % 50)},
                    {"barcode", std::to_string(6281000000000ull + n)},
                    {"retailPrice", 10.5},
                    {"tax", 15},
                    {"taxType", "inclusive"},
                    {"quantity", 50}};
    store::Product::add(p);
  }
  tx.commit();
}

void waitLoaded(shop_pos::MobilePosPage* page) {
  QCoreApplication::processEvents();
  while (page->loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  QCoreApplication::processEvents();
}

// The floor: a plain list of names and a column of labels in a window of the
// same size.
struct Plain {
  QWidget window;
  QListView* list = new QListView;
  QStringListModel* model = new QStringListModel(&window);
  QLabel* line = new QLabel;
  std::vector<QLabel*> rows;
  QStringList names;
  Plain() {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(list, 1);
    column->addWidget(line);
    list->setModel(model);
    list->setUniformItemSizes(true);
    for (int i = 0; i < 200; ++i) {
      rows.push_back(new QLabel);
      rows.back()->setParent(&window);
      rows.back()->hide();
    }
  }
};

ORBAY_BENCH_CASE(compact_pos_bench) {
  const bench::ScreenApp app(argc, argv);
  const int products = bench::argOr(argc, argv, 1, 100000);
  const int runs = bench::argOr(argc, argv, 2, 40);
  const bench::TempDataRoot dir;
  store::Record account;
  {
    const auto t0 = Clock::now();
    account = bench::addBenchShop();
    addProducts(products);
    std::printf("loaded %d products in %.0f ms\n", products, msSince(t0));
  }
  bench::BareDb bare(store::Database::openPath().toStdString());

  auto* page = new shop_pos::MobilePosPage(account);
  bench::ScreenOnNavigator shown(page);
  ui::Navigator& nav = shown.nav;
  waitLoaded(page);
  Plain plain;
  plain.window.resize(nav.size());
  plain.window.show();

  // "All", cold: nothing kept on either side.
  bench::Comparison cold;
  for (int r = 0; r < 3; ++r)
    bench::pairRound(
        cold, r,
        [&] {
          pos::SellCatalog::forget();
          auto open = page->_selectCategory(std::nullopt);
          waitLoaded(page);
          (void)nav.grab();
          auto close = page->_selectCategory(std::nullopt);
        },
        [&] {
          const QStringList names = bench::bareSortedNames(bare);
          plain.model->setStringList(names);
          QCoreApplication::processEvents();
          (void)plain.window.grab();
          plain.model->setStringList({});
        });
  plain.names = bench::bareSortedNames(bare);
  (void)pos::SellCatalog::searchIndex();

  bench::Comparison warm;
  for (int r = 0; r < runs; ++r)
    bench::pairRound(
        warm, r,
        [&] {
          auto open = page->_selectCategory(std::nullopt);
          waitLoaded(page);
          (void)nav.grab();
          auto close = page->_selectCategory(std::nullopt);
        },
        [&] {
          plain.model->setStringList(plain.names);
          QCoreApplication::processEvents();
          (void)plain.window.grab();
          plain.model->setStringList({});
        });

  bench::Comparison keys;
  const QStringList typed = {"p", "pr", "product 9", "product 99", "منتج 12", "628100000777"};
  for (int r = 0; r < runs; ++r) {
    const QString text = typed[r % typed.size()];
    bench::pairRound(
        keys, r,
        [&] {
          page->searchField()->setText(text);
          waitLoaded(page);
          (void)nav.grab();
        },
        [&] {
          const QString needle = text.toLower();
          QStringList hits;
          for (const QString& n : plain.names)
            if (n.toLower().contains(needle)) hits << n;
          plain.model->setStringList(hits);
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });
  }

  bench::Comparison scans;
  for (int r = 0; r < runs; ++r) {
    const std::string code = std::to_string(6281000000000ull + std::uint64_t(r * 997 % products));
    bench::pairRound(
        scans, r,
        [&] {
          auto scanning = page->_scanned(QString::fromStdString(code));
          while (!scanning.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
          (void)nav.grab();
        },
        [&] {
          auto& q = bare.st("SELECT data FROM products WHERE key_barcode_folded = ?");
          q.bind(1, code);
          if (q.executeStep())
            plain.line->setText(store::text(store::Record::parse(q.getColumn(0).getString()), "name"));
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });
  }
  std::printf("scans put %zu lines on the invoice\n", store::Cart::cart().size());

  store::Cart::cart() = store::Record::object();
  for (int n = 0; n < 200; ++n) {
    store::Record p{
        {"id", "P" + std::to_string(n)}, {"name", "Product " + std::to_string(n)}, {"retailPrice", 10.5}};
    shop_pos::addUnit(store::Cart::cart(), p);
  }
  page->redraw();
  QCoreApplication::processEvents();
  for (QLabel* l : plain.rows) l->show();
  bench::Comparison redraws;
  for (int r = 0; r < runs; ++r)
    bench::pairRound(
        redraws, r,
        [&] {
          store::Cart::cart()["P" + std::to_string(r % 200)]["quantity"] = 1.0 + r;
          page->redraw();
          QCoreApplication::processEvents();
          (void)nav.grab();
        },
        [&] {
          for (int i = 0; i < 200; ++i)
            plain.rows[std::size_t(i)]->setText(QStringLiteral("Product %1  x%2").arg(i).arg(r));
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });

  std::printf("compact selling page, %d products\n", products);
  bench::report("\"All\" to its first rows drawn, cold", "the page (catalogue read and kept)",
                "bare read, parse and sort of every name, a plain list", cold, "report only");
  bench::report("\"All\" to its first rows drawn, warm", "the page", "a plain list of the kept names", warm,
                "A under 300 ms");
  bench::report("a keystroke to its matches drawn", "the page's search", "a plain filter of the kept names",
                keys, "A under 100 ms");
  bench::report("a scan to its line on the invoice", "the page's scan", "a bare index lookup and a label",
                scans, "A under 150 ms");
  bench::report("a redraw with 200 lines", "the page's redraw and grab", "200 plain labels set and grab",
                redraws, "A under 16 ms");
  nav.pop();
  return 0;
}

}  // namespace compact_pos_bench
