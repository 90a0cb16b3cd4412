// The catalogue tools at shop scale, each run off the UI thread as the
// screens run it, with a 10 ms timer on the UI thread whose longest gap
// says whether the screen stays responsive:
// - export of 5,000 products and 200 categories to a workbook (target 5 s);
// - import of that workbook into an empty catalogue, one store call per
//   row (target 30 s);
// - a catalogue PDF of 500 cells showing 50 distinct pictures (target 10 s),
//   each picture embedded once.
// A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/catalogue_tools_bench [products=5000] [cells=500]

#include <app/catalog/catalogue_exchange.h>
#include <app/catalog/workbook.h>
#include <app/catalog_pages/catalogue_pdf.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <memory>

namespace {

using bench::Clock;
using bench::msSince;

struct Timed {
  double ms = 0;
  double longestGap = 0;  // of the UI thread's 10 ms timer
};

// Runs `work` on the thread pool while the UI thread's event loop ticks.
template <class F>
Timed offThread(F work) {
  Timed out;
  QElapsedTimer since;
  since.start();
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout,
                   [&] { out.longestGap = std::max(out.longestGap, double(since.restart())); });
  tick.start();
  const auto t0 = Clock::now();
  QFutureWatcher<void> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run(work));
  loop.exec();
  out.ms = msSince(t0);
  return out;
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int cells = argc > 2 ? std::atoi(argv[2]) : 500;
  const int categories = 200;
  int failures = 0;

  QByteArray workbook;
  {
    QTemporaryDir dir;
    platform::setExecutableFolderForTesting(dir.path());
    platform::setDatabasesPath(dir.path());
    fill(products, categories);
    const Timed t = offThread([&] {
      workbook = catalog::writeWorkbook(
          catalog::exportSheets(store::ProductCategory::getAll(), store::Product::getAll()));
    });
    std::printf(
        "export of %d products, %d categories: %.0f ms (target 5000), %lld bytes, longest UI gap %.0f ms\n",
        products, categories, t.ms, static_cast<long long>(workbook.size()), t.longestGap);
    if (workbook.isEmpty() || t.ms > 5000) ++failures;
    store::Database::closeForTesting();
  }
  {
    QTemporaryDir dir;
    platform::setExecutableFolderForTesting(dir.path());
    platform::setDatabasesPath(dir.path());
    catalog::ImportCounts counts;
    const Timed t = offThread([&] {
      counts = catalog::importWorkbook(catalog::readWorkbook(workbook),
                                       platform::AppFileSystem::getResourcesDir());
    });
    std::printf("import into an empty catalogue: %.0f ms (target 30000), longest UI gap %.0f ms\n", t.ms,
                t.longestGap);
    std::printf("  %s\n", catalog::importSummary(counts).toUtf8().constData());
    if (counts.items != products || counts.created != categories || t.ms > 30000) ++failures;
    store::Database::closeForTesting();
  }
  {
    QTemporaryDir dir;
    store::RecordList items;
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
    const Timed t = offThread([&] { pdf = catalog_pages::cataloguePdf(items, fonts, texts); });
    const qsizetype images = pdf.count("/Subtype /Image");
    std::printf(
        "catalogue PDF of %d cells, 50 pictures: %.0f ms (target 10000), %lld KB, %lld pictures embedded, "
        "longest UI gap %.0f ms\n",
        cells, t.ms, static_cast<long long>(pdf.size() / 1024), static_cast<long long>(images), t.longestGap);
    if (images != 50 || t.ms > 10000) ++failures;
  }
  return failures ? 1 : 0;
}
