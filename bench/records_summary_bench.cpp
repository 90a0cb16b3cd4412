// The records screen's summary and documents: the figures and ticket of
// 50,000 rows held in memory (no store is opened at all), the summary PDF of
// 500 products, and a 300-line 80 mm PDF measured, made and written.
// A small timed program: run it by hand.

#include <bench/bench_support.h>

#include <app/records/order_confirmation_pdf.h>
#include <app/records/summary_overview.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

store::RecordList heldRows(int count) {
  store::RecordList rows;
  rows.reserve(std::size_t(count));
  static const char* statuses[] = {"Paid", "Unpaid", "Credit", "paid"};
  static const char* methods[] = {"Cash", "Card", "UPI", "Split"};
  for (int i = 0; i < count; ++i) {
    store::Record cart = store::Record::object();
    for (int l = 0; l < 4; ++l)
      cart[std::to_string(l)] = store::Record{{"name", "Product " + std::to_string((i * 7 + l) % 800)},
                                              {"quantity", 1 + l % 3},
                                              {"price", 12.5 + l}};
    rows.push_back(store::Record{{"id", "INV-" + std::to_string(i)},
                                 {"timestamp", 1765620000000000LL + i},
                                 {"paymentStatus", statuses[i % 4]},
                                 {"paymentMethod", methods[i % 4]},
                                 {"finalTotal", 115.0 + i % 50},
                                 {"taxableTotal", "100"},
                                 {"taxTotal", 15},
                                 {"cashAmount", i % 4 == 3 ? 50 : 0},
                                 {"cart", cart}});
  }
  return rows;
}

template <class F>
std::vector<double> timed(int runs, F f) {
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = bench::Clock::now();
    f();
    out.push_back(bench::msSince(t0));
  }
  return out;
}

void report(const char* what, const std::vector<double>& ms, double target) {
  std::printf("%-46s median %8.1f ms  p95 %8.1f ms  (target < %.0f ms)\n", what, bench::percentile(ms, 0.5),
              bench::percentile(ms, 0.95), target);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  records::SummaryInput in;
  in.account = store::Record{{"name", "Al Noor Trading"}};
  in.currencySymbol = "SAR";
  in.taxName = "VAT";
  in.rows = heldRows(50000);
  report("summary figures + ticket, 50,000 rows",
         timed(10, [&] { (void)records::makeSummaryFacts(in, QDateTime::currentDateTime()); }), 100);

  // 500 products, each sold once.
  records::SummaryInput wide = in;
  wide.rows.clear();
  for (int i = 0; i < 500; ++i)
    wide.rows.push_back(store::Record{
        {"paymentStatus", "Paid"},
        {"finalTotal", 10},
        {"cart", {{"1", {{"name", "Product " + std::to_string(i)}, {"quantity", 1}, {"price", 10 + i}}}}}});
  const records::SummaryFacts facts = records::makeSummaryFacts(wide, QDateTime::currentDateTime());
  const printing::PdfFace face = records::summaryPdfFace();
  report("summary PDF, 500 products",
         timed(5,
               [&] {
                 (void)records::summaryPdf(records::summaryPdfRows(wide, facts, QDateTime::currentDateTime()),
                                           face, Qt::LeftToRight);
               }),
         2000);

  store::Record order{{"id", "INV-300"},         {"timestamp", 1765620000000000LL},
                      {"paymentStatus", "Paid"}, {"taxableTotal", 3000},
                      {"taxTotal", 450},         {"finalTotal", 3450},
                      {"customerName", "Sara"}};
  store::Record cart = store::Record::object();
  for (int i = 0; i < 300; ++i)
    cart[std::to_string(i)] = store::Record{
        {"name", "Line item " + std::to_string(i)}, {"price", 11.5}, {"tax", 15}, {"quantity", 1 + i % 3}};
  order["cart"] = cart;
  const store::Record account{{"name", "Al Noor Trading"}, {"currencySymbol", "SAR"}, {"taxNo", "1234"}};
  QTemporaryDir folder;
  report("80 mm PDF, 300 lines, measured and written",
         timed(10,
               [&] {
                 const QByteArray pdf = records::orderReceiptPdf(order, account, "en");
                 QFile f(QDir(folder.path()).filePath(records::orderPdfFileName(order)));
                 if (f.open(QIODevice::WriteOnly)) f.write(pdf);
               }),
         500);
  return 0;
}
