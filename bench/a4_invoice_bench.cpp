// The A4 invoices: a 30-line bilingual document from the font load to the
// saved bytes (aim: 300 ms), 200-line ones over several pages, the coloured
// one with its heading on every page (aim: 1.5 s), the detailed tax invoice
// "a4_3" with 30 lines (aim: 300 ms), each against bare QPdfWriter/QPainter
// writing the same lines; a page drawn by the preview at 180 dpi (aim:
// 150 ms) and again from the pages it keeps (aim: at once), against QtPdf
// drawing the same page. A and B interleaved in one run, min / median / max
// and the ratio of the medians. A small timed program: run it by hand:
//   build/bin/a4_invoice_bench [runs=10]

#include <bench/bench_support.h>

#include <app/a4/a4_frame.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/a4/a4_sales_invoice3.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/platform/asset_bundle.h>

#include <engine/plugin_registry.h>
#include <host/plugins/pdf_render.h>

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace a4_invoice_bench {

store::Record order(int lines) {
  store::Record cart = store::Record::object();
  for (int i = 1; i <= lines; ++i)
    cart["line" + std::to_string(i)] = store::Record{{"name", "Item number " + std::to_string(i)},
                                                     {"secondName", "صنف رقم " + std::to_string(i)},
                                                     {"price", 10.5 + i},
                                                     {"quantity", 1 + i % 3},
                                                     {"tax", 15},
                                                     {"taxType", i % 2 ? "exclusive" : "inclusive"}};
  return store::Record{{"id", "INV-1"},          {"timestamp", 1'700'000'000'000'000LL},
                       {"cart", cart},           {"finalTotal", 1234.5},
                       {"taxTotal", 161.02},     {"taxableTotal", 1073.48},
                       {"paymentMethod", "Cash"}};
}

const store::Record kAccount{{"name", "Corner Shop"},      {"arabicName", "متجر الزاوية"},
                             {"taxNo", "310122393500003"}, {"address", "King Fahd Road"},
                             {"phone", "0112345678"},      {"currencySymbol", "SAR"}};

// The floor under any A4 document: bare QPdfWriter and QPainter writing the
// same lines (both names, quantity and price) on A4 pages, 25 lines a page,
// into memory.
QByteArray barePdf(int lines) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  QPainter p(&writer);
  const int rowHeight = writer.height() / 30;
  for (int i = 1; i <= lines; ++i) {
    const int row = (i - 1) % 25;
    if (i > 1 && row == 0) writer.newPage();
    const int y = (row + 3) * rowHeight;
    p.drawText(100, y, QStringLiteral("Item number %1").arg(i));
    p.drawText(writer.width() / 3, y, QStringLiteral("صنف رقم %1").arg(i));
    p.drawText(writer.width() * 2 / 3, y, QString::number(1 + i % 3));
    p.drawText(writer.width() * 5 / 6, y, QString::number(10.5 + i, 'f', 2));
  }
  p.end();
  return out.data();
}

void documents(int runs) {
  using Making = QCoro::Task<a4::A4Document> (*)(store::Record, store::Record);
  struct Case {
    const char* title;
    Making make;
    int lines;
    const char* aim;
  };
  const Case cases[] = {{"a4_2 invoice, 30 lines", &a4::A4SalesInvoice2::makeDocument, 30, "300 ms"},
                        {"a4_2 invoice, 200 lines", &a4::A4SalesInvoice2::makeDocument, 200, "1.5 s"},
                        {"a4_5 invoice, 200 lines", &a4::A4SalesInvoice5::makeDocument, 200, "1.5 s"}};
  for (const Case& c : cases) {
    a4::A4Document doc;
    QByteArray bare;
    bench::compare(
        c.title, runs, "the document, font load to saved bytes",
        [&](int) { doc = QCoro::waitFor(c.make(kAccount, order(c.lines))); }, "bare QPdfWriter, same lines",
        [&](int) { bare = barePdf(c.lines); }, c.aim);
    std::printf("  (%d pages, %lld bytes; bare %lld bytes)\n", doc.pages,
                static_cast<long long>(doc.pdf.size()), static_cast<long long>(bare.size()));
  }
}

// The detailed tax invoice "a4_3" with 30 lines (the roomy measures), from
// the font load to the saved bytes.
void detailedTaxInvoice(int runs) {
  store::Record lines = order(30);
  for (auto& [key, line] : lines["cart"].items()) {
    line["retailDiscount"] = 5;
    line["note"] = "Gift wrap";
  }
  lines["sourceQuotationId"] = "Q-17";
  lines["customerName"] = "Ahmed Trading";
  lines["customerArabicName"] = "مؤسسة أحمد";
  lines["paymentMethod"] = "split";
  lines["cashAmount"] = 600;
  lines["cardAmount"] = 634.5;
  store::Record account = kAccount;
  account["termsConditions"] = "Goods once sold are not returned.\nالبضاعة المباعة لا ترد";
  a4::A4Document doc;
  bench::compare(
      "a4_3 invoice, 30 lines", runs, "the document, font load to saved bytes",
      [&](int) { doc = QCoro::waitFor(a4::A4SalesInvoice3::makeDocument(account, lines)); },
      "bare QPdfWriter, same lines", [&](int) { barePdf(30); }, "300 ms");
  std::printf("  (%d pages, %lld bytes)\n", doc.pages, static_cast<long long>(doc.pdf.size()));
}

// A page drawn by the preview at 180 dpi against QtPdf drawing the same page
// at the same size on a document it already holds open; then the preview's
// redraw from the pages it keeps against the same bare draw.
void previewPage(int runs) {
  const QByteArray pdf = QCoro::waitFor(a4::A4SalesInvoice2::makeDocument(kAccount, order(30))).pdf;
  QString error;
  host::PdfRender renderer;
  const std::unique_ptr<engine::RenderedPdf> bare = renderer.open(pdf, &error);
  // Width 600 at pixel ratio 1: 180 dpi.
  const QSize pixels(600, 849);
  std::unique_ptr<a4::RetailZoomPreview> preview;
  auto bareDraw = [&] { bare->render(0, pixels, Qt::white); };
  // The preview is opened and loaded untimed; its first draw is A.
  bench::Comparison fresh;
  for (int r = 0; r < runs; ++r) {
    preview = std::make_unique<a4::RetailZoomPreview>(
        [pdf](QPageSize) -> QCoro::Task<QByteArray> { co_return pdf; }, QStringLiteral("Invoice_INV-1.pdf"));
    preview->resize(600, 949);
    while (!preview->isLoaded()) QCoreApplication::processEvents();
    const int before = preview->pagesRendered();
    bench::pairRound(
        fresh, r,
        [&] {
          preview->renderNow();
          if (preview->pagesRendered() == before) QCoreApplication::processEvents();
        },
        bareDraw);
  }
  bench::report("preview page at 180 dpi", "the preview's first draw of its page",
                "QtPdf draws the page (document open)", fresh, "150 ms");
  bench::compare(
      "preview redraw from its kept pages", runs * 10, "preview redraw", [&](int) { preview->renderNow(); },
      "QtPdf draws the page (document open)", [&](int) { bareDraw(); }, "at once");
  std::printf("  preview identity %s\n", qPrintable(preview->identity()));
}

ORBAY_BENCH_CASE(a4_invoice_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::orbayProtectedAssets().useLooseFilesForTesting(QStringLiteral(ORBAY_SOURCE_DIR),
                                                           QStringLiteral(ORBAY_BUILT_ASSETS_DIR));
  engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  const int runs = bench::argOr(argc, argv, 1, 10);
  documents(runs);
  detailedTaxInvoice(runs);
  previewPage(runs);
  return 0;
}

}  // namespace a4_invoice_bench
