// Publishing the shop and the master catalogue at shop scale, against a fake
// gateway over loopback TLS (tests/support/fake_gateway.h) and bare SQLite:
//  1. the sales report snapshot over `orders` stored orders, written into a
//     temporary file as syncAll writes it, against bare SQLite reading the
//     same rows and parsing each document whole, interleaved; the memory it
//     takes (the resident peak above where it started, first run) and the
//     size of the body;
//  2. a whole syncAll (catalogue of `products` products with four pictures
//     in the batch, then the snapshot) with the UI thread's longest stall,
//     the thread's own processor time within it (a long stall of little
//     processor time was the thread waiting for a processor, not working)
//     and the step of syncAll it fell in, both bodies' sizes, and the
//     resident peak above its start (the fake gateway in this process keeps
//     a copy of each body it receives);
//  3. the master catalogue export of `pictured` products each with a
//     picture in the images folder: the first (cold) export apart, then
//     warm exports against bare SQLite reading both tables in one read
//     transaction and the picture files, interleaved; and a sale saved
//     while an export runs, against the same save with no export.
//   build/bin/cloud_publish_bench [products=5000] [orders=50000] [pictured=1000] [rounds=9]

#include <app/cloud/cloud_token.h>
#include <app/cloud/master_catalog.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/cloud/sales_snapshot.h>
#include <app/core/json_parse.h>
#include <app/platform/data_paths.h>
#include <app/platform/gateway_request.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>
#include <engine/plugin_registry.h>
#include <tests/support/fake_gateway.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace cloud_publish_bench {

using bench::MemorySecrets;
using bench::StallWatch;

using store::Record;

// Resident memory in MB from /proc/self/status: "VmRSS" now, "VmHWM" the
// peak since the last resetPeak().
double statusMb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ')[0].toDouble() / 1024;
  return -1;
}

// The peak starts again from what is resident now, with the heap's free
// pages handed back first, so the growth of one step is its own and not
// hidden under an earlier, higher peak (the store's filling).
double resetPeak() {
  malloc_trim(0);
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
  return statusMb("VmRSS:");
}

QByteArray jpegOf(int pattern) {
  QImage image(96, 96, QImage::Format_RGB32);
  std::mt19937 rnd(pattern);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) image.setPixel(x, y, 0xFF000000u | (rnd() & 0xFFFFFFu));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

void fillStore(int products, int orders, int pictured, const QString& images) {
  std::mt19937 rnd(7);
  store::Order::ensureTable();
  store::Product::ensureTable();
  store::ProductCategory::ensureTable();
  store::Transaction tx;
  for (int c = 0; c < 20; ++c) {
    const std::string id = "cat-" + std::to_string(c);
    store::ProductCategory::insertRow(tx.db(), QString::fromStdString(id),
                                      Record{{"id", id}, {"name", "Category " + std::to_string(c)}});
  }
  for (int i = 0; i < products; ++i) {
    const std::string id = "prod-" + std::to_string(i);
    Record p{{"id", id},
             {"name", "Product " + std::to_string(i)},
             {"category", "cat-" + std::to_string(i % 20)},
             {"barcode", std::to_string(6281000000000ull + i)},
             {"price", 10 + i % 90},
             {"retailPrice", 10 + i % 90},
             {"wholesalePrice", 8 + i % 90},
             {"purchasePrice", 5 + i % 50},
             {"tax", 15},
             {"taxType", "inclusive"},
             {"quantity", 100},
             {"variants", Record::array()}};
    if (i < pictured) {
      const QString path = images + QStringLiteral("/p%1.jpg").arg(i);
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(jpegOf(i));
      p["image"] = path.toStdString();
    }
    store::Product::insertRow(tx.db(), QString::fromStdString(id), p);
  }
  for (int i = 0; i < orders; ++i) {
    Record o = bench::syntheticOrder(i, rnd);
    const std::string id = "INV-LW0-" + std::to_string(100000 + i);
    o["id"] = id;
    Record cart = Record::object();
    for (int l = 0; l < 3; ++l)
      cart["line" + std::to_string(l)] = {{"name", "Product " + std::to_string(rnd() % products)},
                                          {"quantity", 1 + rnd() % 3},
                                          {"price", double(rnd() % 10000) / 100.0}};
    o["cart"] = std::move(cart);
    o["finalTotal"] = o.value("subTotal", 0.0);
    o["cashAmount"] = o["finalTotal"];
    store::Order::insertRow(tx.db(), QString::fromStdString(id), o);
  }
  tx.commit();
}

template <class T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

ORBAY_BENCH_CASE(cloud_publish_bench) {
  const int products = bench::argOr(argc, argv, 1, 5000);
  const int orders = bench::argOr(argc, argv, 2, 50000);
  const int pictured = bench::argOr(argc, argv, 3, 1000);
  const int rounds = bench::argOr(argc, argv, 4, 9);
  QApplication app(argc, argv);
  bench::TempDataRoot root;
  platform::Preferences::setFile(root.filePath("settings.ini"));
  auto secrets = std::make_shared<MemorySecrets>();
  engine::plugins().unregisterPlugin("secure_storage");
  engine::plugins().registerPlugin("secure_storage", secrets);
  secrets->writeBlocking(QString::fromLatin1(cloud::kCloudTokenKey), QString(48, QLatin1Char('t')));
  // The gateway answers on a thread of its own, so receiving and decrypting
  // the uploads is not counted as the UI thread's stall.
  QThread serverThread;
  serverThread.start();
  QObject serverContext;
  serverContext.moveToThread(&serverThread);
  std::unique_ptr<test_support::FakeGateway> server;
  QMetaObject::invokeMethod(
      &serverContext, [&] { server = std::make_unique<test_support::FakeGateway>(); },
      Qt::BlockingQueuedConnection);
  test_support::FakeGateway& gateway = *server;
  platform::Preferences::setString(QString::fromLatin1(platform::kGatewayUrlPreference),
                                   gateway.baseUrl().toString());
  platform::Preferences::setString(QString::fromLatin1(cloud::kCloudSlugPreference), "retail-bench");
  std::atomic<qint64> catalogueBytes{0}, reportBytes{0};
  gateway.on("POST", "/internal/v1/catalog", [&](const test_support::GatewayRequest& r) {
    catalogueBytes = r.body.size();
    return test_support::GatewayReply::json({{"ok", true}});
  });
  gateway.on("POST", "/internal/v1/report-snapshot", [&](const test_support::GatewayRequest& r) {
    reportBytes = r.body.size();
    return test_support::GatewayReply::json({{"ok", true}});
  });
  const QString images = platform::AppFileSystem::getResourcesDir();
  std::printf("cloud_publish_bench: %d products (%d with a picture), %d orders\n", products, pictured,
              orders);
  fillStore(products, orders, pictured, images);

  // 1. The snapshot as syncAll writes it, chunk by chunk into a temporary
  // file: its memory on the first run, then interleaved.
  const auto writeSnapshot = [] {
    QTemporaryFile file;
    if (!file.open()) std::printf("  no temporary file\n");
    (void)cloud::snapshot::write(file);
    return file.size();
  };
  const double rssBefore = resetPeak();
  qint64 snapshotBytes = writeSnapshot();
  const double rssGrowth = statusMb("VmHWM:") - rssBefore;
  bench::BareDb bare(store::Database::openPath().toStdString());
  const bench::Comparison snap = bench::compare(
      "The sales report snapshot", rounds, "snapshot::write (light read, into a file as it goes)",
      [&](int) { snapshotBytes = writeSnapshot(); }, "bare SQLite: every order's data parsed whole",
      [&](int) {
        auto& q = bare.st("SELECT data FROM orders");
        std::size_t n = 0;
        while (q.executeStep()) n += core::parseJson<Record>(q.getColumn(0).getString()).size();
        if (n == 0) std::printf("?");
      },
      "under 1 s");
  std::printf(
      "  snapshot body %.1f MB; resident memory peaked %.1f MB above its start on the first write (aim: "
      "under 20 MB)\n",
      double(snapshotBytes) / 1e6, rssGrowth);

  // 2. A whole syncAll with the UI thread watched. Its log lines are noted
  // with their times, so the longest stall is placed among its steps.
  std::vector<double> syncMs;
  double worstStall = 0;
  double busiestTurn = 0;
  double syncGrowth = 0;
  static QElapsedTimer* stepClock = nullptr;
  static std::vector<std::pair<double, QString>>* steps = nullptr;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (steps && stepClock && QThread::currentThread() == QCoreApplication::instance()->thread())
          steps->emplace_back(double(stepClock->nsecsElapsed()) / 1e6, message.left(60));
      });
  for (int r = 0; r < std::max(3, rounds / 3); ++r) {
    const double start = resetPeak();
    std::vector<std::pair<double, QString>> noted;
    StallWatch watch;
    QElapsedTimer t;
    t.start();
    stepClock = &t;
    steps = &noted;
    const QString result = run(cloud::RetailCloudSync::syncAll());
    steps = nullptr;
    syncMs.push_back(double(t.nsecsElapsed()) / 1e6);
    worstStall = std::max(worstStall, watch.worstMs());
    busiestTurn = std::max(busiestTurn, watch.busiestMs());
    syncGrowth = std::max(syncGrowth, statusMb("VmHWM:") - start);
    if (r == 0) std::printf("  syncAll: %s\n", qPrintable(result));
    std::printf(
        "  run %d: %.1f ms; longest UI stall %.1f ms (%.1f ms of the thread's CPU in it) ending at %.1f ms; "
        "the busiest gap %.1f ms of CPU\n",
        r + 1, syncMs.back(), watch.worstMs(), watch.worstCpuMs(), watch.worstEndMs(), watch.busiestMs());
    for (const auto& [at, line] : noted) std::printf("    %8.1f ms  %s\n", at, qPrintable(line));
  }
  qInstallMessageHandler(previous);
  std::printf(
      "A whole syncAll: wall min %.1f / median %.1f / max %.1f ms; longest UI stall %.1f ms "
      "(aim: under 16 ms), the UI thread's own work at most %.1f ms of its CPU between two ticks; "
      "catalogue body %.2f MB, report body %.2f MB\n",
      bench::percentile(syncMs, 0), bench::percentile(syncMs, 0.5), bench::percentile(syncMs, 1), worstStall,
      busiestTurn, double(catalogueBytes.load()) / 1e6, double(reportBytes.load()) / 1e6);
  std::printf(
      "  resident memory peaked at most %.1f MB above its start in a syncAll, the fake gateway's copy of "
      "each body it received included\n",
      syncGrowth);

  // 3. The master catalogue: only the pictured products, as a shop
  // publishing to its other device would have them.
  store::Database::write([&](SQLite::Database& db) {
    db.exec("DELETE FROM products WHERE CAST(substr(id, 6) AS INTEGER) >= " + std::to_string(pictured));
  });
  cloud::MasterCatalog::clearPictureCacheForTesting();
  QElapsedTimer cold;
  cold.start();
  const auto first = cloud::MasterCatalog::exportOnWorker();
  std::printf(
      "Master catalogue export, cold (first, pictures read and encoded): %.1f ms, %d products, "
      "%.2f MB, %lld warnings\n",
      double(cold.nsecsElapsed()) / 1e6, first.products, double(first.json.size()) / 1e6,
      static_cast<long long>(cloud::MasterCatalog::exportWarnings().size()));
  bench::compare(
      "The master catalogue export, warm", rounds, "MasterCatalog export (worker, one read transaction)",
      [&](int) { (void)cloud::MasterCatalog::exportOnWorker(); },
      "bare SQLite: both tables in one transaction + each picture file read",
      [&](int) {
        bare.db().exec("BEGIN");
        std::size_t bytes = 0;
        for (const char* sql : {"SELECT id, data FROM product_categories", "SELECT id, data FROM products"}) {
          auto& q = bare.st(sql);
          while (q.executeStep()) {
            const Record doc = core::parseJson<Record>(q.getColumn(1).getString());
            auto image = doc.find("image");
            if (image == doc.end()) continue;
            QFile f(QString::fromStdString(image->get<std::string>()));
            if (f.open(QIODevice::ReadOnly)) bytes += f.readAll().toBase64().size();
          }
        }
        bare.db().exec("COMMIT");
        if (bytes == 0) std::printf("?");
      },
      "under 300 ms warm");

  // A sale saved while an export holds its read transaction.
  int saleNo = 0;
  const auto saveSale = [&] {
    std::mt19937 rnd(saleNo);
    Record o = bench::syntheticOrder(saleNo, rnd);
    o["id"] = "bench-sale-" + std::to_string(saleNo++);
    const auto saved = store::Order::addChecked(o);
    if (saved.failed) std::printf("  the sale was not saved: %s\n", qPrintable(saved.error));
  };
  std::vector<double> during, alone;
  for (int r = 0; r < rounds * 3; ++r) {
    std::atomic<bool> started{false};
    QFuture<void> exporting = QtConcurrent::run([&] {
      started = true;
      try {
        (void)cloud::MasterCatalog::exportOnWorker();
      } catch (const std::exception& e) {
        std::printf("  the export failed: %s\n", e.what());
      }
    });
    while (!started) QThread::yieldCurrentThread();
    QThread::msleep(5);  // inside the export's read transaction
    // The save runs on a worker, as a sale's does.
    auto t0 = bench::Clock::now();
    QtConcurrent::run(saveSale).waitForFinished();
    during.push_back(bench::msSince(t0));
    exporting.waitForFinished();
    t0 = bench::Clock::now();
    QtConcurrent::run(saveSale).waitForFinished();
    alone.push_back(bench::msSince(t0));
  }
  std::printf(
      "A sale saved during an export (%zu runs each, interleaved)\n"
      "  A Order::add while the export runs      wall min %7.3f / median %7.3f / max %7.3f ms\n"
      "  B Order::add with nothing else running  wall min %7.3f / median %7.3f / max %7.3f ms\n"
      "  A / B at the median: %.2fx; aim: the save waits under 5 ms\n",
      during.size(), bench::percentile(during, 0), bench::percentile(during, 0.5),
      bench::percentile(during, 1), bench::percentile(alone, 0), bench::percentile(alone, 0.5),
      bench::percentile(alone, 1), bench::percentile(during, 0.5) / bench::percentile(alone, 0.5));
  std::fflush(stdout);
  QMetaObject::invokeMethod(
      &serverContext, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
  serverThread.quit();
  serverThread.wait();
  return 0;
}

}  // namespace cloud_publish_bench
