// The menu scanner's reading at menu scale:
// - the text parser over 10,000 recognised lines (target under 50 ms);
// - one A4 menu page drawn at 1200 x 1684 and read in English and Arabic
//   (target under 10 s on 2 cores), the engine's start timed apart;
// - a scan of N such pages (20 unless told) on the scanner's worker thread
//   while the UI thread's 10 ms timer runs: its longest gap says whether the
//   screen stays responsive (target under 100 ms).
// A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/menu_scanner_bench [pages=20]

#include <app/catalog/menu_scan.h>
#include <app/catalog/menu_text.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>
#include <host/plugins/pdf_render.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;

QString recognisedText(int lines) {
  static const char* dishes[] = {"Chicken Shawarma", "Falafel Wrap", "Mixed Grill", "Hummus",
                                 "Mutabbal",         "Kabsa",        "Mandi Rice",  "Kunafa",
                                 "Mint Tea",         "Fresh Juice"};
  QString text;
  for (int i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0:
        text += QStringLiteral("%1 %2 %3.50 SAR\n").arg(dishes[i % 10]).arg(i).arg(i % 90 + 5);
        break;
      case 1:
        text += QString::fromUtf8("شاورما دجاج %1 %2 س ر\n").arg(i).arg(i % 40 + 8);
        break;
      case 2:
        text += QStringLiteral("%1 Special %2\n").arg(dishes[(i * 3) % 10]).arg(i);
        break;
      case 3:
        text += QStringLiteral("%1.00\n").arg(i % 70 + 3);
        break;
      default:
        text += QStringLiteral("\u200F Hotline 800123%1 \u200E\n").arg(i % 100, 2, 10, QChar(u'0'));
        break;
    }
  }
  return text;
}

QByteArray a4Menu(int pages) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageMargins({});
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter p(&writer);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(16);
  p.setFont(font);
  static const char* dishes[] = {"Chicken Shawarma", "Falafel Wrap", "Mixed Grill", "Hummus",
                                 "Mutabbal",         "Kabsa",        "Mandi Rice",  "Kunafa",
                                 "Mint Tea",         "Fresh Juice"};
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    p.drawText(QPointF(60, 60), QStringLiteral("FOOD MENU"));
    for (int i = 0; i < 30; ++i)
      p.drawText(QPointF(60, 100 + i * 23),
                 QStringLiteral("%1 %2  %3.50").arg(dishes[i % 10]).arg(i + 1).arg(i + 5));
  }
  p.end();
  return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

  // 1. The parser.
  const QString text = recognisedText(10000);
  std::vector<double> runs;
  size_t found = 0;
  for (int i = 0; i < 7; ++i) {
    const auto t0 = Clock::now();
    found = catalog::parseMenuText(text).size();
    runs.push_back(msSince(t0));
  }
  std::printf("parser, 10000 lines: median %.1f ms, best %.1f ms (%zu dishes; target < 50 ms)\n",
              bench::percentile(runs, 0.5), bench::percentile(runs, 0.0), found);

  // 2. One A4 page drawn and read.
  QTemporaryDir dir;
  host::PdfRender renderer;
  QString error;
  auto document = renderer.open(a4Menu(pages), &error);
  if (!document) {
    std::printf("the menu PDF could not be opened: %s\n", qPrintable(error));
    return 1;
  }
  auto t0 = Clock::now();
  auto reader = catalog::makeTesseractReader();
  const double startMs = msSince(t0);
  t0 = Clock::now();
  const QSize size = catalog::menuPageRenderSize(document->pageSize(0));
  const QImage picture = document->render(0, size, ui::Palette::documentPaper);
  const QString path = dir.filePath(QStringLiteral("page_1.png"));
  picture.save(path, "PNG");
  const double drawMs = msSince(t0);
  t0 = Clock::now();
  const QString read = reader->read(path);
  const double readMs = msSince(t0);
  const auto dishes = catalog::parseMenuText(read);
  std::printf(
      "one A4 page at %dx%d: engine start %.0f ms, drawn and saved %.0f ms, read %.0f ms, total %.0f ms "
      "(%zu of 30 dishes; target < 10000 ms)\n",
      size.width(), size.height(), startMs, drawMs, readMs, startMs + drawMs + readMs, dishes.size());
  document.reset();
  reader.reset();

  // 3. A whole scan off the UI thread, with the UI thread's timer.
  QElapsedTimer since;
  since.start();
  double longestGap = 0;
  qint64 last = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = since.elapsed();
    longestGap = std::max(longestGap, double(now - last));
    last = now;
  });
  tick.start();
  const QByteArray bytes = a4Menu(pages);
  t0 = Clock::now();
  QFuture<size_t> scan = QtConcurrent::run(&catalog::menuScanThread(), [&bytes, &dir, pages] {
    host::PdfRender r;
    QString e;
    auto doc = r.open(bytes, &e);
    auto engine = catalog::makeTesseractReader();
    size_t total = 0;
    for (int n = 0; n < catalog::menuPagesToRead(pages); ++n) {
      const QString file = dir.filePath(QStringLiteral("scan_%1.png").arg(n + 1));
      doc->render(n, catalog::menuPageRenderSize(doc->pageSize(n)), ui::Palette::documentPaper).save(file, "PNG");
      total += catalog::parseMenuText(engine->read(file)).size();
    }
    return total;
  });
  QFutureWatcher<size_t> watcher;
  QObject::connect(&watcher, &QFutureWatcher<size_t>::finished, &app, &QApplication::quit);
  watcher.setFuture(scan);
  app.exec();
  std::printf(
      "scan of %d pages: %.0f ms (%.0f ms a page), %zu dishes, longest UI gap %.0f ms (target < 100 ms)\n",
      catalog::menuPagesToRead(pages), msSince(t0), msSince(t0) / catalog::menuPagesToRead(pages),
      scan.result(), longestGap);
  return 0;
}
