// The checkout screen's rebuild with a 200-line cart: the totals of every
// line and the bill, and every panel refreshed from them; then the same with
// the frame drawn. Against the floor in the same run, A and B interleaved:
// the same totals summed by hand into a plain widget of the same size with
// a label a line. A timed program; run it by hand:
//   build/bin/checkout_bench [--runs=N]

#include <app/pos_pages/checkout_page.h>
#include <app/ui/theme.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include <cstdio>
#include <string>
#include <vector>

namespace checkout_bench {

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

// B: the floor of a rebuild, the same totals summed over the cart by hand
// and written into a plain widget of the same size, a label a line.
struct Plain {
  QWidget widget;
  std::vector<QLabel*> labels;
  QLabel* total = nullptr;
  Plain() {
    auto* grid = new QGridLayout(&widget);
    for (int i = 0; i < 200; ++i) {
      labels.push_back(new QLabel);
      grid->addWidget(labels.back(), i / 2, i % 2);
    }
    total = new QLabel;
    grid->addWidget(total, 100, 0);
    widget.resize(900, 1400);
  }
  void rebuild(const store::Record& cart) {
    double sum = 0;
    int i = 0;
    for (const auto& [key, line] : cart.items()) {
      const double price = store::num(line, "dineInPrice") * (1 - store::num(line, "dineInDiscount") / 100);
      const double gross = price * store::num(line, "quantity");
      const double tax =
          store::text(line, "taxType") == "exclusive" ? gross * store::num(line, "tax") / 100 : 0;
      sum += gross + tax;
      labels[std::size_t(i++ % 200)]->setText(store::text(line, "name") + QLatin1Char(' ') +
                                              QString::number(gross + tax, 'f', 2));
    }
    total->setText(QString::number(sum, 'f', 2));
  }
};

ORBAY_BENCH_CASE(checkout_bench) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme();
  int runs = 1000;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--runs=", 0) == 0) runs = std::stoi(argv[i] + 7);

  pos::CheckoutInputs in;
  in.cart = cartOf(200);
  in.account = store::Record{{"currencySymbol", "SAR"}, {"taxName", "VAT"}};
  pos::CheckoutPage page(in);
  page.resize(900, 1400);
  page.rebuild();
  QCoreApplication::processEvents();

  Plain plain;
  plain.rebuild(in.cart);
  bench::compare(
      "checkout rebuild, 200 cart lines", runs, "CheckoutPage::rebuild",
      [&](int) {
        page.rebuild();
        QCoreApplication::processEvents();
      },
      "the totals by hand into 200 plain labels",
      [&](int) {
        plain.rebuild(in.cart);
        QCoreApplication::processEvents();
      });
  bench::compare(
      "checkout rebuild and the frame drawn", runs, "CheckoutPage::rebuild and grab",
      [&](int) {
        page.rebuild();
        QCoreApplication::processEvents();
        (void)page.grab();
      },
      "the same into plain labels and grab",
      [&](int) {
        plain.rebuild(in.cart);
        QCoreApplication::processEvents();
        (void)plain.widget.grab();
      });
  std::printf("  (final total %lld)\n", static_cast<long long>(page.totals().finalTotal));
  return 0;
}

}  // namespace checkout_bench
