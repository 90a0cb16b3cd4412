// PDF documents: the payment receipt on 80 mm roll paper (first of the
// process, with the faces decoded, and later ones), the layout kit's
// 200-row A4 table, and how many times the built-in faces were decoded.
// A small timed program: run it by hand.

#include <bench/bench_support.h>

#include <app/printing/payment_receipt.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui/theme.h>

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

using namespace printing;

void paymentReceipt() {
  PaymentReceiptFacts f;
  f.companyName = QStringLiteral("Al Noor Trading");
  f.companyAddress = QStringLiteral("King Fahd Road, Riyadh");
  f.receiptNumber = QStringLiteral("RCPT-12");
  f.mode = QStringLiteral("Cash");
  f.dateText = QStringLiteral("01/01/2025 03:00 PM");
  f.customerName = QStringLiteral("Sara Ahmed");
  f.receivedBy = QStringLiteral("Omar");
  f.amount = 250;
  f.words = QStringLiteral("TWO HUNDRED FIFTY RUPEES ONLY");
  auto t0 = bench::Clock::now();
  const QByteArray first = paymentReceiptPdf(f);
  const double firstMs = bench::msSince(t0);
  std::vector<double> runs;
  for (int i = 0; i < 30; ++i) {
    t0 = bench::Clock::now();
    (void)paymentReceiptPdf(f);
    runs.push_back(bench::msSince(t0));
  }
  std::printf(
      "payment receipt PDF (80 mm roll, %lld bytes): first of the process %.2f ms; median %.2f ms, "
      "p95 %.2f ms (aim: 200 ms)\n",
      static_cast<long long>(first.size()), firstMs, bench::percentile(runs, 0.5),
      bench::percentile(runs, 0.95));
}

void twoHundredRows() {
  std::vector<double> runs;
  int pages = 0;
  long long size = 0;
  for (int run = 0; run < 10; ++run) {
    const auto t0 = bench::Clock::now();
    PdfLayout doc(PdfPageFormat::a4(), PrintFonts::pdf(QStringLiteral("en")));
    doc.text(QStringLiteral("Stock list"), ui::docType::title, true, PdfAlign::center);
    std::vector<QStringList> rows;
    for (int i = 1; i <= 200; ++i)
      rows.push_back({QString::number(i), QStringLiteral("Item number %1").arg(i), QString::number(i % 9 + 1),
                      QString::number(i * 1.25, 'f', 2)});
    doc.table({{QStringLiteral("No"), 0.6},
               {QStringLiteral("Item"), 3},
               {QStringLiteral("Qty"), 1, PdfAlign::end},
               {QStringLiteral("Rate"), 1.2, PdfAlign::end}},
              rows);
    doc.pageNumbers([](int n, int of) { return QStringLiteral("Page %1 of %2").arg(n).arg(of); });
    const QByteArray pdf = doc.toPdf();
    runs.push_back(bench::msSince(t0));
    pages = doc.pageCount();
    size = pdf.size();
  }
  std::printf("layout kit, 200-row A4 table (%d pages, %lld bytes): median %.2f ms, p95 %.2f ms (reported)\n",
              pages, size, bench::percentile(runs, 0.5), bench::percentile(runs, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  paymentReceipt();
  twoHundredRows();
  for (int i = 0; i < 5; ++i) {
    (void)ArabicPdfSupport::fonts();
    (void)PrintFonts::pdf(QStringLiteral("ar"));
  }
  std::printf("built-in faces decoded: %d (6 keys; each decoded once per process)\n", builtInFacesDecoded());
  return 0;
}
