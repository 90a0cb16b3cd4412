// The checkout screen's rebuild with a 200-line cart: the totals of every
// line and the bill, and every panel refreshed from them; then the same with
// the frame drawn. A timed program; run it by hand:
//   build/bin/checkout_bench [--runs=N]

#include <app/pos_pages/checkout_page.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

store::Record cartOf(int lines) {
  store::Record cart = store::Record::object();
  for (int i = 0; i < lines; ++i) {
    const double price = 5 + (i % 37) * 1.25;
    cart["P" + std::to_string(i)] = store::Record{{"name", "Product " + std::to_string(i)},
                                                  {"price", price},
                                                  {"originalPrice", price},
                                                  {"dineInPrice", price},
                                                  {"originalDineIn", price},
                                                  {"dineInDiscount", i % 5 == 0 ? 10 : 0},
                                                  {"quantity", 1 + i % 4},
                                                  {"tax", 15},
                                                  {"taxType", i % 3 == 0 ? "exclusive" : "inclusive"}};
  }
  return cart;
}

void report(const char* what, const std::vector<double>& v) {
  std::printf("%-40s median %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", what, percentile(v, 0.5),
              percentile(v, 0.99), percentile(v, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme();
  int runs = 200;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--runs=", 0) == 0) runs = std::stoi(argv[i] + 7);

  pos::CheckoutInputs in;
  in.cart = cartOf(200);
  in.account = store::Record{{"currencySymbol", "SAR"}, {"taxName", "VAT"}};
  pos::CheckoutPage page(in);
  page.resize(900, 1400);
  page.rebuild();
  QCoreApplication::processEvents();

  std::vector<double> rebuild, framed;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    page.rebuild();
    rebuild.push_back(msSince(t0));
    QCoreApplication::processEvents();
  }
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    page.rebuild();
    QCoreApplication::processEvents();
    (void)page.grab();
    framed.push_back(msSince(t0));
  }
  std::printf("checkout, 200 cart lines, %d runs (final total %lld)\n", runs,
              static_cast<long long>(page.totals().finalTotal));
  report("rebuild (totals and panels)", rebuild);
  report("rebuild and the frame drawn", framed);
  return 0;
}
