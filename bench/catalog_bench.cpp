// The product saves on a shop-scale catalogue: 100,000 products, unit
// barcodes 101 upward with the free ones near the end of the range, box
// barcodes on every tenth.
// A create (the barcode, box and name tests, the next free barcode, the
// write) and an update (the same tests and the patch of the editor's keys)
// each run off the UI thread as the editor runs them; the tests find only
// the matching products through the indexes. A timed program; run it by
// hand:
//   build/bin/catalog_bench [products=100000] [runs=40]

#include <app/catalog/product_record.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

template <class F>
double offThread(F f) {
  const auto t0 = Clock::now();
  QtConcurrent::run(f).waitForFinished();
  return msSince(t0);
}

catalog::ProductForm form(const QString& name, const QString& barcode) {
  catalog::ProductForm f;
  f.name = name;
  f.retailPrice = "10";
  f.wholesalePrice = "8";
  f.purchasePrice = "6";
  f.retailDiscount = f.wholesaleDiscount = f.purchaseDiscount = "0";
  f.category = "cat1";
  f.barcode = barcode;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 40;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int n = 0; n < products; ++n) {
      // Numbers from 101 up, the free ones near the end of the range; the
      // last products carry longer codes.
      const int barcode = n < products - 200 ? 101 + n : 200000 + n;
      store::Record p{{"id", "P" + std::to_string(n)},
                      {"name", "Product " + std::to_string(n)},
                      {"category", "cat" + std::to_string(n % 40)},
                      {"barcode", std::to_string(barcode)},
                      {"boxBarcode", n % 10 == 0 ? "BOX" + std::to_string(n) : ""},
                      {"price", 10.5},
                      {"quantity", 50},
                      {"as", "dish"}};
      store::Product::add(p);
    }
    tx.commit();
    std::printf("loaded %d products in %.0f ms\n", products, msSince(t0));
  }

  std::vector<double> creates, updates, nexts;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    QString next;
    nexts.push_back(offThread([&] { next = catalog::nextAvailableBarcode(); }));
    catalog::CreateOutcome made;
    const QString name = QStringLiteral("New product %1").arg(i);
    creates.push_back(offThread([&] { made = catalog::createProduct(form(name, {})); }));
    if (!made.id) {
      ++failures;
      continue;
    }
    const store::Record loaded = *store::Product::get(*made.id);
    catalog::ProductForm edit = catalog::formFromRecord(loaded);
    edit.name = name + QStringLiteral(" (edited)");
    catalog::UpdateOutcome out;
    updates.push_back(offThread([&] { out = catalog::updateProduct(*made.id, loaded, edit); }));
    if (!out.written) ++failures;
  }
  std::printf("next free barcode: median %.2f ms, p99 %.2f ms\n", percentile(nexts, 0.5),
              percentile(nexts, 0.99));
  std::printf("create: median %.2f ms, p99 %.2f ms\n", percentile(creates, 0.5), percentile(creates, 0.99));
  std::printf("update: median %.2f ms, p99 %.2f ms\n", percentile(updates, 0.5), percentile(updates, 0.99));
  if (failures) std::printf("%d saves failed\n", failures);
  return failures ? 1 : 0;
}
