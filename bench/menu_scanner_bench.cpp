// The menu scanner's reading at menu scale:
// - the text parser over 10,000 recognised lines (target under 50 ms);
// - one A4 menu page drawn at 1200 x 1684 and read in English and Arabic
//   (target under 10 s on 2 cores), the engine's start timed apart;
// - a scan of N such pages (20 unless told) on the scanner's worker thread
//   while the UI thread's 10 ms timer runs: its longest gap says whether the
//   screen stays responsive (target under 100 ms).
// Each against a floor in the same run, A and B interleaved: the lines split
// and searched with one price expression; bare Tesseract with the same
// languages on one thread reading the same pictures.
// A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/menu_scanner_bench [pages=20] [runs=50]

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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <omp.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace menu_scanner_bench {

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

// B for the parser: the lines split and each searched for a price with one
// regular expression, the least any line parser does.
std::size_t bareParse(const QString& text) {
  static const QRegularExpression price(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*(?:SAR|س ر)?\\s*$"));
  std::size_t found = 0;
  for (const QStringView line : QStringView(text).split(u'\n'))
    if (price.match(line.toString()).hasMatch()) ++found;
  return found;
}

// B for a page: bare Tesseract with the same languages, one thread, reading
// the same picture and giving its whole text.
class BareTesseract {
 public:
  BareTesseract() {
    api_.Init(nullptr, "eng+ara");
    api_.SetVariable("user_defined_dpi", "300");
  }
  ~BareTesseract() { api_.End(); }
  QString read(const QString& path) {
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB888);
    api_.SetImage(picture.constBits(), picture.width(), picture.height(), 3, int(picture.bytesPerLine()));
    api_.SetSourceResolution(300);
    const std::unique_ptr<char[]> text(api_.GetUTF8Text());
    api_.Clear();
    return QString::fromUtf8(text.get());
  }

 private:
  tesseract::TessBaseAPI api_;
};

ORBAY_BENCH_CASE(menu_scanner_bench) {
  QApplication app(argc, argv);
  const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

  const int runs = bench::argOr(argc, argv, 2, 50);

  // 1. The parser.
  const QString text = recognisedText(10000);
  std::size_t found = 0, bareFound = 0;
  bench::compare(
      "parser, 10,000 lines", runs, "catalog::parseMenuText",
      [&](int) { found = catalog::parseMenuText(text).size(); }, "split and one price expression a line",
      [&](int) { bareFound = bareParse(text); }, "A under 50 ms");
  std::printf("  (%zu dishes; %zu lines with a price)\n", found, bareFound);

  // 2. One A4 page drawn and read.
  QTemporaryDir dir;
  host::PdfRender renderer;
  QString error;
  auto document = renderer.open(a4Menu(pages), &error);
  if (!document) {
    std::printf("the menu PDF could not be opened: %s\n", qPrintable(error));
    return 1;
  }
  std::unique_ptr<catalog::MenuTextReader> reader;
  std::unique_ptr<BareTesseract> bare;
  bench::compare(
      "engine start", 1, "catalog::makeTesseractReader",
      [&](int) { reader = catalog::makeTesseractReader(); }, "bare TessBaseAPI::Init, eng+ara",
      [&](int) { bare = std::make_unique<BareTesseract>(); }, nullptr, 0);
  const QSize size = catalog::menuPageRenderSize(document->pageSize(0));
  const QImage picture = document->render(0, size, ui::Palette::documentPaper);
  const QString path = dir.filePath(QStringLiteral("page_1.png"));
  picture.save(path, "PNG");
  QString read;
  bench::compare(
      "one A4 page read", std::max(1, runs / 10), "the scanner's reader",
      [&](int) { read = reader->read(path); }, "bare Tesseract, whole text", [&](int) { bare->read(path); },
      "A under 10 s on 2 cores", 0);
  std::printf("  (%dx%d, %zu of 30 dishes)\n", size.width(), size.height(),
              catalog::parseMenuText(read).size());
  document.reset();
  reader.reset();

  // 3. A whole scan off the UI thread, with the UI thread's 10 ms timer;
  // B: bare Tesseract reading the same pages on the same thread pool.
  const QByteArray bytes = a4Menu(pages);
  bench::Comparison whole, gaps;
  std::size_t dishesFound = 0;
  auto scanOff = [&](bool engine, bench::Series& into) {
    QElapsedTimer since;
    since.start();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { into.add(double(since.restart()), 0); });
    tick.start();
    QFuture<std::size_t> scan = QtConcurrent::run(&catalog::menuScanThread(), [&, engine] {
      const double c0 = bench::threadCpuMs();
      host::PdfRender r;
      QString e;
      auto doc = r.open(bytes, &e);
      std::unique_ptr<catalog::MenuTextReader> scanner = engine ? catalog::makeTesseractReader() : nullptr;
      std::unique_ptr<BareTesseract> plain = engine ? nullptr : std::make_unique<BareTesseract>();
      std::size_t total = 0;
      for (int n = 0; n < catalog::menuPagesToRead(pages); ++n) {
        const QString file = dir.filePath(QStringLiteral("scan_%1.png").arg(n + 1));
        doc->render(n, catalog::menuPageRenderSize(doc->pageSize(n)), ui::Palette::documentPaper)
            .save(file, "PNG");
        total += engine ? catalog::parseMenuText(scanner->read(file)).size()
                        : std::size_t(plain->read(file).size());
      }
      bench::noteWorkerCpu(bench::threadCpuMs() - c0);
      return total;
    });
    QFutureWatcher<std::size_t> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<std::size_t>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(scan);
    loop.exec();
    if (engine) dishesFound = scan.result();
  };
  for (int r = 0; r < 2; ++r)
    bench::pairRound(
        whole, r, [&] { scanOff(true, gaps.a); }, [&] { scanOff(false, gaps.b); });
  const std::string title =
      "scan of " + std::to_string(catalog::menuPagesToRead(pages)) + " pages (worker CPU)";
  bench::report(title.c_str(), "the scanner", "bare Tesseract, same pages", whole);
  bench::report("UI-thread gaps of a 10 ms timer (ms)", "during the scan", "during the bare scan", gaps,
                "A's longest under 100 ms");
  std::printf("  (%zu dishes)\n", dishesFound);
  return 0;
}

}  // namespace menu_scanner_bench
