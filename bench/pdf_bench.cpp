// PDF documents: the payment receipt on 80 mm roll paper (first of the
// process, with the faces decoded, and later ones), the layout kit's
// 200-row A4 table, and how many times the built-in faces were decoded.
// Each against bare QPdfWriter and QPainter writing the same lines on the
// same paper, A and B interleaved in one run. A small timed program: run it
// by hand:
//   build/bin/pdf_bench [runs=200]

#include <bench/bench_support.h>

#include <app/printing/payment_receipt.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/ui/theme.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pdf_bench {

using namespace printing;

// B for every document: bare QPdfWriter and QPainter writing the same lines
// on the same paper, `perPage` lines a page, into memory.
QByteArray barePdf(const QStringList& lines, const QPageSize& paper, int perPage) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setPageSize(paper);
  writer.setResolution(300);
  QPainter p(&writer);
  const int rowHeight = writer.height() / (perPage + 2);
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % perPage == 0) writer.newPage();
    p.drawText(40, (i % perPage + 1) * rowHeight, lines[i]);
  }
  p.end();
  return out.data();
}

void paymentReceipt(int runs) {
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
  const QStringList lines = {f.companyName,  f.companyAddress, f.receiptNumber,          f.mode, f.dateText,
                             f.customerName, f.receivedBy,     QStringLiteral("250.00"), f.words};
  const QPageSize roll(QSizeF(80, 200), QPageSize::Millimeter);
  QByteArray first;
  bench::Comparison cold;
  bench::pairRound(
      cold, 0, [&] { first = paymentReceiptPdf(f); }, [&] { barePdf(lines, roll, 20); });
  bench::report("payment receipt, first of the process (one sample)", "paymentReceiptPdf, faces decoded",
                "bare QPdfWriter, same lines, 80 mm", cold);
  bench::compare(
      "payment receipt on 80 mm roll", runs, "paymentReceiptPdf", [&](int) { (void)paymentReceiptPdf(f); },
      "bare QPdfWriter, same lines, 80 mm", [&](int) { barePdf(lines, roll, 20); }, "A under 200 ms");
  std::printf("  (%lld bytes)\n", static_cast<long long>(first.size()));
}

void twoHundredRows(int runs) {
  int pages = 0;
  long long size = 0;
  QStringList lines{QStringLiteral("Stock list"), QStringLiteral("No  Item  Qty  Rate")};
  for (int i = 1; i <= 200; ++i)
    lines << QStringLiteral("%1  Item number %1  %2  %3").arg(i).arg(i % 9 + 1).arg(i * 1.25, 0, 'f', 2);
  bench::compare(
      "layout kit, 200-row A4 table", runs, "PdfLayout table with page numbers",
      [&](int) {
        PdfLayout doc(PdfPageFormat::a4(), PrintFonts::pdf(QStringLiteral("en")));
        doc.text(QStringLiteral("Stock list"), ui::docType::title, true, PdfAlign::center);
        std::vector<QStringList> rows;
        for (int i = 1; i <= 200; ++i)
          rows.push_back({QString::number(i), QStringLiteral("Item number %1").arg(i),
                          QString::number(i % 9 + 1), QString::number(i * 1.25, 'f', 2)});
        doc.table({{QStringLiteral("No"), 0.6},
                   {QStringLiteral("Item"), 3},
                   {QStringLiteral("Qty"), 1, PdfAlign::end},
                   {QStringLiteral("Rate"), 1.2, PdfAlign::end}},
                  rows);
        doc.pageNumbers([](int n, int of) { return QStringLiteral("Page %1 of %2").arg(n).arg(of); });
        const QByteArray pdf = doc.toPdf();
        pages = doc.pageCount();
        size = pdf.size();
      },
      "bare QPdfWriter, same lines, 45 a page", [&](int) { barePdf(lines, QPageSize(QPageSize::A4), 45); });
  std::printf("  (%d pages, %lld bytes)\n", pages, size);
}

ORBAY_BENCH_CASE(pdf_bench) {
  QApplication app(argc, argv);
  const int runs = bench::argOr(argc, argv, 1, 200);
  paymentReceipt(runs);
  twoHundredRows(std::max(10, runs / 4));
  for (int i = 0; i < 5; ++i) {
    (void)ArabicPdfSupport::fonts();
    (void)PrintFonts::pdf(QStringLiteral("ar"));
  }
  std::printf("built-in faces decoded: %d (6 keys; each decoded once per process)\n", builtInFacesDecoded());
  return 0;
}

}  // namespace pdf_bench
