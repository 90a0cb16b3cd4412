// The catalogue tools at shop scale, each run off the UI thread as the
// screens run it, with a 10 ms timer on the UI thread whose longest gap
// says whether the screen stays responsive:
// - export of 5,000 products and 200 categories to a workbook (target 5 s);
// - import of that workbook into an empty catalogue, one store call per
//   row (target 30 s);
// - a catalogue PDF of 500 cells showing 50 distinct pictures (target 10 s),
//   each picture embedded once.
// Each against a floor in the same run, A and B taking turns, on a worker
// too: bare SQLite reading, parsing and deflating the same rows; bare SQLite
// inserting the same rows in one transaction; bare QPdfWriter drawing the
// same texts and pictures. A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/catalogue_tools_bench [products=5000] [cells=500] [rounds=3]

#include <app/catalog/catalogue_exchange.h>
#include <app/catalog/workbook.h>
#include <app/catalog_pages/catalogue_pdf.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <memory>
#include <vector>

namespace catalogue_tools_bench {

// Runs `work` on the thread pool while the UI thread's event loop ticks a
// 10 ms timer; the gaps between its ticks go to `gaps`, the worker's CPU
// time is the side's.
template <class F>
void offThread(F work, bench::Series& gaps) {
  QElapsedTimer since;
  since.start();
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] { gaps.add(double(since.restart()), 0); });
  tick.start();
  QFutureWatcher<void> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run([&] {
    const double c0 = bench::threadCpuMs();
    work();
    bench::noteWorkerCpu(bench::threadCpuMs() - c0);
  }));
  loop.exec();
}

void fill(int products, int categories) {
  store::Transaction tx;
  for (int c = 0; c < categories; ++c)
    store::ProductCategory::add(store::Record{
        {"id", "cat" + std::to_string(c)}, {"name", "Category " + std::to_string(c)}, {"image", ""}});
  for (int n = 0; n < products; ++n)
    store::Product::add(store::Record{{"id", "P" + std::to_string(n)},
                                      {"name", "Product " + std::to_string(n)},
                                      {"category", "cat" + std::to_string(n % categories)},
                                      {"barcode", std::to_string(100000 + n)},
                                      {"price", 10.5},
                                      {"retailPrice", 10.5},
                                      {"wholesalePrice", 9.0},
                                      {"purchasePrice", 7.25},
                                      {"tax", 15.0},
                                      {"taxType", "inclusive"},
                                      {"as", "dish"},
                                      {"translations", store::Record{{"ar", "منتج"}}}});
  tx.commit();
}

ORBAY_BENCH_CASE(catalogue_tools_bench) {
  QApplication app(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int cells = argc > 2 ? std::atoi(argv[2]) : 500;
  const int rounds = bench::argOr(argc, argv, 3, 3);
  const int categories = 200;
  int failures = 0;

  QByteArray workbook;
  {
    QTemporaryDir dir;
    platform::setExecutableFolderForTesting(dir.path());
    platform::setDatabasesPath(dir.path());
    fill(products, categories);
    // B: the same rows read by bare SQLite, each parsed and its cells put in
    // a text sheet that zlib deflates, as a workbook's sheet is.
    bench::BareDb bare(store::Database::openPath().toStdString());
    bench::Comparison whole, gaps;
    for (int r = 0; r < rounds; ++r)
      bench::pairRound(
          whole, r,
          [&] {
            offThread(
                [&] {
                  workbook = catalog::writeWorkbook(
                      catalog::exportSheets(store::ProductCategory::getAll(), store::Product::getAll()));
                },
                gaps.a);
          },
          [&] {
            offThread(
                [&] {
                  QByteArray sheet;
                  for (const char* table : {"product_categories", "products"}) {
                    auto& q = bare.st(std::string("SELECT id, data FROM ") + table);
                    while (q.executeStep()) {
                      const store::Record row = store::Record::parse(q.getColumn(1).getString());
                      for (const auto& [key, value] : row.items())
                        sheet += QByteArray::fromStdString(value.dump()) + ',';
                      sheet += '\n';
                    }
                  }
                  qCompress(sheet, 1);
                },
                gaps.b);
          });
    bench::report("workbook export (worker CPU)", "export of products and categories",
                  "bare read, parse and deflate of the same rows", whole, "A under 5 s");
    bench::report("UI-thread gaps of a 10 ms timer (ms)", "during the export", "during the bare floor", gaps);
    std::printf("  (%d products, %d categories, %lld bytes)\n", products, categories,
                static_cast<long long>(workbook.size()));
    if (workbook.isEmpty()) ++failures;
    store::Database::closeForTesting();
  }
  {
    // B: the same rows written by bare SQLite with a cached INSERT in one
    // durable transaction, into a file of its own.
    const catalog::WorkbookData sheets = catalog::readWorkbook(workbook);
    store::RecordList rows;
    {
      QTemporaryDir dir;
      platform::setExecutableFolderForTesting(dir.path());
      platform::setDatabasesPath(dir.path());
      fill(products, categories);
      rows = store::Product::getAll();
      store::Database::closeForTesting();
    }
    bench::Comparison whole, gaps;
    catalog::ImportCounts counts;
    for (int r = 0; r < rounds; ++r) {
      QTemporaryDir a, b;
      bench::pairRound(
          whole, r,
          [&] {
            platform::setExecutableFolderForTesting(a.path());
            platform::setDatabasesPath(a.path());
            offThread(
                [&] { counts = catalog::importWorkbook(sheets, platform::AppFileSystem::getResourcesDir()); },
                gaps.a);
            store::Database::closeForTesting();
          },
          [&] {
            offThread(
                [&] {
                  bench::BareDb bare(b.filePath("bare.db").toStdString());
                  bare.db().exec("CREATE TABLE products (id TEXT PRIMARY KEY, data TEXT)");
                  SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
                  for (const store::Record& row : rows) {
                    auto& q = bare.st("INSERT INTO products (id, data) VALUES (?, ?)");
                    q.bind(1, store::toStd(store::text(row, "id")));
                    q.bind(2, row.dump());
                    q.exec();
                  }
                  tx.commit();
                },
                gaps.b);
          });
    }
    bench::report("workbook import into an empty catalogue (worker CPU)", "catalog::importWorkbook",
                  "bare INSERT of the same rows, one transaction", whole, "A under 30 s");
    bench::report("UI-thread gaps of a 10 ms timer (ms)", "during the import", "during the bare floor", gaps);
    std::printf("  %s\n", catalog::importSummary(counts).toUtf8().constData());
    if (counts.items != products || counts.created != categories) ++failures;
  }
  {
    QTemporaryDir dir;
    store::RecordList items;
    std::vector<QImage> pictures;
    for (int i = 0; i < cells; ++i) {
      const QString picture = dir.filePath(QStringLiteral("p%1.jpg").arg(i % 50));
      if (i < 50) {
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 7) % 360, 180, 220));
        image.save(picture, "JPG", 85);
      }
      items.push_back(store::Record{{"id", std::to_string(i)},
                                    {"name", "Product " + std::to_string(i)},
                                    {"categoryName", "Section " + std::to_string(i % 12)},
                                    {"barcode", std::to_string(500000 + i)},
                                    {"retailPrice", 12.5},
                                    {"image", picture.toStdString()}});
    }
    const printing::PdfFontPair fonts = catalog_pages::cataloguePdfFonts();
    const catalog_pages::CatalogueTexts texts = catalog_pages::CatalogueTexts::translated();
    QByteArray pdf;
    bench::Comparison whole, gaps;
    for (int r = 0; r < rounds; ++r)
      bench::pairRound(
          whole, r,
          [&] { offThread([&] { pdf = catalog_pages::cataloguePdf(items, fonts, texts); }, gaps.a); },
          [&] {
            // B: bare QPdfWriter drawing the same cells' texts, each of the
            // 50 pictures read once and drawn where it is shown.
            offThread(
                [&] {
                  QBuffer out;
                  out.open(QIODevice::WriteOnly);
                  QPdfWriter writer(&out);
                  writer.setPageSize(QPageSize(QPageSize::A4));
                  QPainter p(&writer);
                  std::vector<QImage> read(50);
                  const int cellW = writer.width() / 4, cellH = writer.height() / 5;
                  for (int i = 0; i < cells; ++i) {
                    if (i > 0 && i % 20 == 0) writer.newPage();
                    QImage& image = read[std::size_t(i % 50)];
                    if (image.isNull()) image.load(store::text(items[std::size_t(i)], "image"));
                    const QRect cell((i % 4) * cellW, ((i % 20) / 4) * cellH, cellW, cellH);
                    p.drawImage(cell.adjusted(10, 10, -10, -cellH / 3), image);
                    p.drawText(cell.adjusted(10, cellH * 2 / 3, -10, 0), Qt::AlignCenter,
                               store::text(items[std::size_t(i)], "name") + QStringLiteral("\n12.50"));
                  }
                },
                gaps.b);
          });
    const qsizetype images = pdf.count("/Subtype /Image");
    bench::report("catalogue PDF (worker CPU)", "catalog_pages::cataloguePdf",
                  "bare QPdfWriter, same texts and pictures", whole, "A under 10 s");
    bench::report("UI-thread gaps of a 10 ms timer (ms)", "during the PDF", "during the bare floor", gaps);
    std::printf("  (%d cells, %lld KB, %lld pictures embedded)\n", cells,
                static_cast<long long>(pdf.size() / 1024), static_cast<long long>(images));
    if (images != 50) ++failures;
  }
  return failures ? 1 : 0;
}

}  // namespace catalogue_tools_bench
