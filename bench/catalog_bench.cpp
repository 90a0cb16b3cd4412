// The product saves on a shop-scale catalogue: 100,000 products, unit
// barcodes 101 upward with the free ones near the end of the range, box
// barcodes on every tenth.
// A create (the barcode, box and name tests, the next free barcode, the
// write) and an update (the same tests and the patch of the editor's keys)
// each run off the UI thread as the editor runs them; the tests find only
// the matching products through the indexes. Against bare SQLite in the
// same run, A and B interleaved, off the UI thread too: the indexed read of
// the highest barcode number, and one durable transaction writing the same
// JSON; wall and the worker's thread CPU. A timed program; run it by hand:
//   build/bin/catalog_bench [products=100000] [runs=1000]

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

namespace catalog_bench {

using bench::Clock;
using bench::msSince;

// Runs f on a pool thread as the editor does, and reports that thread's CPU
// time as the side's.
template <class F>
void offThread(F f) {
  QtConcurrent::run([&] {
    const double c0 = bench::threadCpuMs();
    try {
      f();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
      throw;
    }
    bench::noteWorkerCpu(bench::threadCpuMs() - c0);
  }).waitForFinished();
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

ORBAY_BENCH_CASE(catalog_bench) {
  QCoreApplication app(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = bench::argOr(argc, argv, 2, 1000);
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

  // B: bare SQLite on a connection of its own, off the UI thread as well:
  // the indexed read of the highest barcode number, and one durable
  // transaction writing the same JSON to a table of its own.
  // Its writes go to a file of its own beside the store's, which keeps its
  // writer's connection to itself.
  bench::BareDb bare(store::Database::openPath().toStdString());
  bench::BareDb bareWrite(dir.filePath("bare.db").toStdString());
  bareWrite.db().exec("CREATE TABLE IF NOT EXISTS bare_products (id TEXT PRIMARY KEY, data TEXT)");
  int failures = 0;
  std::vector<std::pair<QString, store::Record>> made;
  bench::compare(
      "next free barcode", runs, "catalog::nextAvailableBarcode",
      [&](int) { offThread([&] { catalog::nextAvailableBarcode(); }); },
      "bare indexed read of the highest number",
      [&](int) { offThread([&] { bare.scalar("SELECT max(n) FROM product_barcode_numbers"); }); });
  const store::Record sample =
      store::Record{{"name", "New product"}, {"retailPrice", "10"}, {"category", "cat1"}};
  bench::compare(
      "product create", runs, "catalog::createProduct",
      [&](int i) {
        offThread([&] {
          const QString name = QStringLiteral("New product %1").arg(i);
          const catalog::CreateOutcome out = catalog::createProduct(form(name, {}));
          if (out.id)
            made.emplace_back(*out.id, *store::Product::get(*out.id));
          else
            ++failures;
        });
      },
      "bare durable INSERT of the same JSON",
      [&](int i) {
        offThread([&] {
          SQLite::Transaction tx(bareWrite.db(), SQLite::TransactionBehavior::IMMEDIATE);
          auto& q = bareWrite.st("INSERT INTO bare_products (id, data) VALUES (?, ?)");
          q.bind(1, "B" + std::to_string(i));
          q.bind(2, sample.dump());
          q.exec();
          tx.commit();
        });
      },
      nullptr, 0);
  bench::compare(
      "product update", int(made.size()), "catalog::updateProduct",
      [&](int i) {
        offThread([&] {
          const auto& [id, loaded] = made[std::size_t(i)];
          catalog::ProductForm edit = catalog::formFromRecord(loaded);
          edit.name = edit.name + QStringLiteral(" (edited)");
          if (!catalog::updateProduct(id, loaded, edit).written) ++failures;
        });
      },
      "bare durable UPDATE of the same JSON",
      [&](int i) {
        offThread([&] {
          SQLite::Transaction tx(bareWrite.db(), SQLite::TransactionBehavior::IMMEDIATE);
          auto& q = bareWrite.st("UPDATE bare_products SET data = ? WHERE id = ?");
          q.bind(1, sample.dump());
          q.bind(2, "B" + std::to_string(i));
          q.exec();
          tx.commit();
        });
      },
      nullptr, 0);
  if (failures) std::printf("%d saves failed\n", failures);
  return failures ? 1 : 0;
}

}  // namespace catalog_bench
