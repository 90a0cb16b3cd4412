// The grocery selling screen (layout pos2) on a large catalogue: 100,000
// products, some sold by the box and some weighed. Measures the first
// keystroke with nothing kept (cold: the catalogue read and its search keys
// made), a keystroke until its six rows are drawn (warm), a barcode, a box
// barcode and a scale label until the line is in the table, and a redraw of
// a 200-line cart table with its figures. Each against a floor in the same
// run, A and B interleaved: bare SQLite on a connection of its own reading
// the same rows (cold), a plain filter of the kept names into a QListView,
// a bare index lookup and a label, and a plain QTableView over a
// QStandardItemModel of the same 200 x 6 cells. A timed program; run it by
// hand:
//   build/bin/grocery_pos_bench [products=100000] [runs=40]

#include <app/platform/data_paths.h>
#include <app/pos/sell_catalog.h>
#include <app/shop_pos/grocery_sale.h>
#include <app/shop_pos_pages/grocery_pos_page.h>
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
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

namespace grocery_pos_bench {

using bench::Clock;
using bench::msSince;

constexpr int kWeighed = 1000;

// A scale label of weighed product `k` priced 12.50, with its check digit.
QString scaleLabel(int k) {
  QString code = QStringLiteral("21%1").arg(k, 5, 10, QLatin1Char('0')) + QStringLiteral("01250");
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += code.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
  return code + QString::number((10 - sum % 10) % 10);
}

void addProducts(int count) {
  store::Transaction tx;
  for (int n = 0; n < count; ++n) {
    store::Record p{{"id", "P" + std::to_string(n)},
                    {"name", "Product " + std::to_string(n)},
                    {"secondName", "منتج " + std::to_string(n)},
                    {"barcode", std::to_string(6281000000000ull + n)},
                    {"retailPrice", 10.5},
                    {"tax", 15},
                    {"taxType", "inclusive"},
                    {"quantity", 50}};
    if (n % 100 == 0) {
      p["boxBarcode"] = "BOX" + std::to_string(n);
      p["boxUnits"] = 12;
      p["boxRetailPrice"] = 100;
    }
    store::Product::add(p);
  }
  for (int k = 0; k < kWeighed; ++k) {
    store::Record p{{"id", "W" + std::to_string(k)},
                    {"name", "Weighed " + std::to_string(k)},
                    {"barcode", QStringLiteral("21%1").arg(k, 5, 10, QLatin1Char('0')).toStdString()},
                    {"tax", 15}};
    store::Product::add(p);
  }
  tx.commit();
}

template <class Task>
void finish(Task& task) {
  while (!task.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  QCoreApplication::processEvents();
}

// A keystroke: the text set and its results loaded.
void typeInto(shop_pos::GroceryPosPage* page, const QString& text) {
  {
    const QSignalBlocker quiet(page->searchField());
    page->searchField()->setText(text);
  }
  auto load = page->loadProducts();
  finish(load);
}

// The floor: a plain list of six names, a label and a plain table.
struct Plain {
  QWidget window;
  QListView* list = new QListView;
  QStringListModel* model = new QStringListModel(&window);
  QLabel* line = new QLabel;
  QTableView* table = new QTableView;
  QStandardItemModel* cells = new QStandardItemModel(200, 6, &window);
  QStringList names;
  Plain() {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(list);
    column->addWidget(line);
    column->addWidget(table, 1);
    list->setModel(model);
    list->setUniformItemSizes(true);
    table->setModel(cells);
  }
};

ORBAY_BENCH_CASE(grocery_pos_bench) {
  const bench::ScreenApp app(argc, argv);
  const int products = bench::argOr(argc, argv, 1, 100000);
  const int runs = bench::argOr(argc, argv, 2, 40);
  const bench::TempDataRoot dir;
  store::Record account;
  {
    const auto t0 = Clock::now();
    account = bench::addBenchShop();
    addProducts(products);
    std::printf("loaded %d products in %.0f ms\n", products + kWeighed, msSince(t0));
  }
  bench::BareDb bare(store::Database::openPath().toStdString());

  auto* page = new shop_pos::GroceryPosPage(account);
  bench::ScreenOnNavigator shown(page);
  ui::Navigator& nav = shown.nav;
  while (!page->taxRead()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  Plain plain;
  plain.window.resize(nav.size());
  plain.window.show();

  // The first keystroke, cold: nothing kept on either side.
  bench::Comparison cold;
  for (int r = 0; r < 3; ++r)
    bench::pairRound(
        cold, r,
        [&] {
          pos::SellCatalog::forget();
          typeInto(page, QStringLiteral("product 1"));
          (void)nav.grab();
          typeInto(page, QString());
        },
        [&] {
          const QStringList names = bench::bareSortedNames(bare);
          QStringList hits;
          for (const QString& n : names)
            if (n.toLower().contains(QStringLiteral("product 1")) && hits.size() < 6) hits << n;
          plain.model->setStringList(hits);
          QCoreApplication::processEvents();
          (void)plain.window.grab();
          plain.model->setStringList({});
        });
  plain.names = bench::bareSortedNames(bare);

  bench::Comparison keys;
  const QStringList typed = {"p",       "pr",           "product 9", "product 99",
                             "منتج 12", "628100000777", "box",       "weighed 5"};
  for (int r = 0; r < runs; ++r) {
    const QString text = typed[r % typed.size()];
    bench::pairRound(
        keys, r,
        [&] {
          typeInto(page, text);
          (void)nav.grab();
        },
        [&] {
          const QString needle = text.toLower();
          QStringList hits;
          for (const QString& n : plain.names)
            if (n.toLower().contains(needle)) hits << n;
          plain.model->setStringList(hits.mid(0, 6));
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });
  }
  typeInto(page, QString());

  // Submits: a product barcode, a box barcode, a scale label, in turn.
  bench::Comparison submits;
  for (int r = 0; r < runs; ++r) {
    const int n = r * 997 % products;
    QString code;
    std::string bareKey;
    const char* column = "key_barcode_folded";
    switch (r % 3) {
      case 0:
        code = QString::number(6281000000000ull + std::uint64_t(n));
        bareKey = code.toStdString();
        break;
      case 1:
        code = QStringLiteral("BOX%1").arg(n / 100 * 100);
        bareKey = code.toLower().toStdString();
        column = "key_boxBarcode_folded";
        break;
      default:
        code = scaleLabel(r % kWeighed);
        bareKey = code.left(7).toStdString();
        break;
    }
    bench::pairRound(
        submits, r,
        [&] {
          auto submitting = page->_submitSearch(code);
          finish(submitting);
          (void)nav.grab();
        },
        [&] {
          auto& q = bare.st(std::string("SELECT data FROM products WHERE ") + column + " = ?");
          q.bind(1, bareKey);
          if (q.executeStep())
            plain.line->setText(store::text(store::Record::parse(q.getColumn(0).getString()), "name"));
          q.reset();
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });
  }
  std::printf("submits put %zu lines in the table\n", store::Cart::cart().size());

  store::Cart::cart() = store::Record::object();
  for (int n = 0; n < 200; ++n) {
    store::Record p{{"id", "P" + std::to_string(n)},
                    {"name", "Product " + std::to_string(n)},
                    {"barcode", std::to_string(6281000000000ull + n)},
                    {"retailPrice", 10.5},
                    {"tax", 15}};
    shop_pos::addGroceryProduct(store::Cart::cart(), p, true);
  }
  page->redraw();
  QCoreApplication::processEvents();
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
            for (int c = 0; c < 6; ++c)
              plain.cells->setData(plain.cells->index(i, c), QStringLiteral("Product %1 %2").arg(i).arg(r));
          QCoreApplication::processEvents();
          (void)plain.window.grab();
        });

  std::printf("grocery selling screen, %d products\n", products + kWeighed);
  bench::report("the first keystroke to its rows drawn, cold", "the screen (catalogue read, keys made)",
                "bare read, parse and sort of every name, a plain list", cold, "report only");
  bench::report("a keystroke to its six rows drawn", "the screen's search",
                "a plain filter of the kept names", keys, "A under 100 ms");
  bench::report("a barcode, box or scale submit to its line drawn", "the screen's intake",
                "a bare index lookup and a label", submits, "A under 50 ms");
  bench::report("a redraw of a 200-line cart table and its figures", "the screen's redraw and grab",
                "a plain 200 x 6 table set and grab", redraws, "A under 16 ms");
  nav.pop();
  return 0;
}

}  // namespace grocery_pos_bench
