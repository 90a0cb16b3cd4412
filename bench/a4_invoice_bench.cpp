// The A4 invoices: a 30-line bilingual document from the font load to the
// saved bytes (aim: 300 ms), 200-line ones over several pages, the coloured
// one with its heading on every page (aim: 1.5 s), the detailed tax invoice
// "a4_3" with 30 lines (aim: 300 ms), and a page drawn by the preview at
// 180 dpi (aim: 150 ms) and then again from the pages it keeps (aim: at
// once). A small timed program: run it by hand.

#include <bench/bench_support.h>

#include <app/a4/a4_frame.h>
#include <app/a4_pages/a4_preview_page.h>
#include <app/a4/a4_sales_invoice2.h>
#include <app/a4/a4_sales_invoice3.h>
#include <app/platform/asset_bundle.h>

#include <engine/plugin_registry.h>
#include <host/plugins/pdf_render.h>

#include <QApplication>
#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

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

void documents() {
  using Making = QCoro::Task<a4::A4Document> (*)(store::Record, store::Record);
  struct Case {
    const char* design;
    Making make;
    int lines;
    const char* aim;
  };
  const Case cases[] = {{"a4_2", &a4::A4SalesInvoice2::makeDocument, 30, "300 ms"},
                        {"a4_2", &a4::A4SalesInvoice2::makeDocument, 200, "1.5 s"},
                        {"a4_5", &a4::A4SalesInvoice5::makeDocument, 200, "1.5 s"}};
  for (const Case& c : cases) {
    std::vector<double> runs;
    a4::A4Document doc;
    for (int run = 0; run < 10; ++run) {
      const auto t0 = bench::Clock::now();
      doc = QCoro::waitFor(c.make(kAccount, order(c.lines)));
      runs.push_back(bench::msSince(t0));
    }
    std::printf(
        "%s invoice, %d lines (%d pages, %lld bytes): first %.1f ms, median %.1f ms, p95 %.1f ms (aim: "
        "%s)\n",
        c.design, c.lines, doc.pages, static_cast<long long>(doc.pdf.size()), runs.front(),
        bench::percentile(runs, 0.5), bench::percentile(runs, 0.95), c.aim);
  }
}

// The detailed tax invoice "a4_3" with 30 lines (the roomy measures), from
// the font load to the saved bytes (aim: 300 ms).
void detailedTaxInvoice() {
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
  std::vector<double> runs;
  a4::A4Document doc;
  for (int run = 0; run < 10; ++run) {
    const auto t0 = bench::Clock::now();
    doc = QCoro::waitFor(a4::A4SalesInvoice3::makeDocument(account, lines));
    runs.push_back(bench::msSince(t0));
  }
  std::printf(
      "a4_3 with 30 lines (%d pages, %lld bytes): first %.1f ms, median %.1f ms, p95 %.1f ms (aim: 300 ms)\n",
      doc.pages, static_cast<long long>(doc.pdf.size()), runs.front(), bench::percentile(runs, 0.5),
      bench::percentile(runs, 0.95));
}

void previewPage() {
  const QByteArray pdf = QCoro::waitFor(a4::A4SalesInvoice2::makeDocument(kAccount, order(30))).pdf;
  std::vector<double> fresh, kept;
  for (int run = 0; run < 10; ++run) {
    a4::RetailZoomPreview preview([pdf](QPageSize) -> QCoro::Task<QByteArray> { co_return pdf; },
                                  QStringLiteral("Invoice_INV-1.pdf"));
    // Width 600 at pixel ratio 1: 180 dpi.
    preview.resize(600, 949);
    while (!preview.isLoaded()) QCoreApplication::processEvents();
    const int before = preview.pagesRendered();
    auto t0 = bench::Clock::now();
    preview.renderNow();
    if (preview.pagesRendered() == before) QCoreApplication::processEvents();
    fresh.push_back(bench::msSince(t0) / std::max(1, preview.pagesRendered() - before));
    t0 = bench::Clock::now();
    preview.renderNow();
    kept.push_back(bench::msSince(t0));
    if (run == 0) std::printf("preview identity %s\n", qPrintable(preview.identity()));
  }
  std::printf(
      "preview page at 180 dpi: median %.1f ms, p95 %.1f ms (aim: 150 ms); from the kept pages: median %.2f "
      "ms\n",
      bench::percentile(fresh, 0.5), bench::percentile(fresh, 0.95), bench::percentile(kept, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::orbayProtectedAssets().useLooseFilesForTesting(QStringLiteral(ORBAY_SOURCE_DIR),
                                                           QStringLiteral(ORBAY_BUILT_ASSETS_DIR));
  engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  documents();
  detailedTaxInvoice();
  previewPage();
  return 0;
}
