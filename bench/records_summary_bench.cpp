// The records screen's summary and documents on a real store: 50,000 orders
// over 60 days, shaped as the sale writer writes them (ten stored lines,
// the payment parts, the tax figures), and the summary of those 60 days as
// the screen reads it (the figures summed in SQL with its filters, then the
// figures and ticket made); the summary PDF of 500 products, and a 300-line
// 80 mm PDF measured, made and written. Each against a floor in the same
// run, A and B interleaved: bare SQLite on a connection of its own summing
// the same range through the timestamp index (the totals by status, and the
// lines by product through json_each), and bare QPdfWriter and QPainter
// writing the same lines on the same paper. A small timed program: run it
// by hand:
//   build/bin/records_summary_bench [orders=50000] [runs=20]

#include <bench/bench_support.h>

#include <app/platform/data_paths.h>
#include <app/pos/checkout_totals.h>
#include <app/pos/order_document.h>
#include <app/records/order_confirmation_pdf.h>
#include <app/records/records_query.h>
#include <app/records/summary_overview.h>
#include <app/store/database.h>
#include <app/store/models.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace records_summary_bench {

using store::Record;

// Sale `n` as the checkout builds it for the sale writer: ten lines priced
// by the totals, the stored lines, the payment parts of its status.
Record saleDocument(int n, std::int64_t timestamp) {
  Record cart = Record::object();
  for (int i = 0; i < 10; ++i) {
    const int p = (n * 7 + i * 131) % 2000;
    cart["P" + std::to_string(p)] = {{"name", "Product " + std::to_string(p)},
                                     {"price", 12.5 + p % 9},
                                     {"originalPrice", 12.5 + p % 9},
                                     {"originalDineIn", 12.5 + p % 9},
                                     {"tax", 15},
                                     {"taxType", "inclusive"},
                                     {"quantity", 1 + i % 3},
                                     {"customizations", Record::array()},
                                     {"baseProductId", "P" + std::to_string(p)},
                                     {"isVariant", false},
                                     {"stockRatio", 1}};
  }
  const auto totals = pos::computeTotals(cart, {});
  Record stored = Record::object();
  for (const auto& [key, line] : cart.items()) {
    Record s = pos::storedLine(line, totals.linePricing.at(key), "VAT");
    s["stockRatio"] = 1;
    s["baseProductId"] = key;
    stored[key] = std::move(s);
  }
  pos::DocumentHead head;
  head.id = "INV-W1-" + QString::number(n + 1);
  head.customerName = "Customer " + QString::number(n % 500);
  head.customerPhone = "0500" + QString::number(100000 + n % 500);
  head.timestamp = timestamp;
  head.tableName = "T" + QString::number(n % 30);
  static const char* statuses[] = {"Paid", "Paid", "Credit", "Unpaid"};
  static const char* methods[] = {"Cash", "Card", "Cash", "Cash"};
  const auto payment =
      pos::paymentParts(statuses[n % 4], methods[(n / 4) % 4], totals.finalTotal, {}, {}, {}, {});
  Record doc = pos::buildOrderDocument(head, stored, totals, payment);
  doc["workPeriodId"] = "WP-" + std::to_string(n / 800);
  return doc;
}

// B for the documents: bare QPdfWriter and QPainter writing the same lines
// on the same paper, `perPage` lines a page.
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

ORBAY_BENCH_CASE(records_summary_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int orders = bench::argOr(argc, argv, 1, 50000);
  const int runs = bench::argOr(argc, argv, 2, 20);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

  // 60 days up to now, spread evenly.
  const QDate today = QDate::currentDate();
  const QDate first = today.addDays(-59);
  const std::int64_t start = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch() * 1000;
  const std::int64_t span = QDateTime(today, QTime(23, 59)).toMSecsSinceEpoch() * 1000 - start;
  {
    const auto t0 = bench::Clock::now();
    store::Transaction tx;
    for (int n = 0; n < orders; ++n) store::Order::add(saleDocument(n, start + span / orders * n));
    tx.commit();
    std::printf("stored %d orders over 60 days in %.0f ms\n", orders, bench::msSince(t0));
  }

  records::Filters filters;
  filters.fromDate = first;
  filters.toDate = today;
  records::SummaryInput in;
  in.account = Record{{"name", "Al Noor Trading"}};
  in.currencySymbol = "SAR";
  in.taxName = "VAT";
  in.filters.from = first;
  in.filters.to = today;

  bench::BareDb bare(store::Database::openPath().toStdString());
  const auto bounds = records::loadBounds(filters);
  const std::string lo = std::to_string(bounds->first), hi = std::to_string(bounds->second);
  records::SummaryFacts facts;
  bench::compare(
      "summary of 60 days, figures summed in SQL and the ticket made", runs,
      "readLocalFigures and makeSummaryFacts",
      [&](int) {
        in.figures = records::readLocalFigures(filters);
        facts = records::makeSummaryFacts(in, QDateTime::currentDateTime());
      },
      "bare sums by status and by product",
      [&](int) {
        bare.rows(
            "SELECT json_extract(data,'$.paymentStatus'), count(*), "
            "total(json_extract(data,'$.finalTotal')), "
            "total(json_extract(data,'$.taxTotal')), total(json_extract(data,'$.cashAmount')) "
            "FROM orders WHERE key_timestamp BETWEEN " +
            lo + " AND " + hi + " GROUP BY 1");
        bare.rows(
            "SELECT json_extract(l.value,'$.name'), total(json_extract(l.value,'$.quantity')), "
            "total(json_extract(l.value,'$.price') * json_extract(l.value,'$.quantity')) "
            "FROM orders, json_each(orders.data,'$.cart') AS l WHERE key_timestamp BETWEEN " +
            lo + " AND " + hi + " GROUP BY 1");
      },
      "A under 100 ms");
  std::printf("  (%d bills, %zu products, final total %.2f)\n", facts.figures.bills,
              facts.figures.products.size(), facts.figures.finalTotal);

  // 500 products, each sold once.
  records::SummaryInput wide = in;
  wide.figures.reset();
  wide.rows.clear();
  QStringList wideLines;
  for (int i = 0; i < 500; ++i) {
    wide.rows.push_back(Record{
        {"paymentStatus", "Paid"},
        {"finalTotal", 10},
        {"cart", {{"1", {{"name", "Product " + std::to_string(i)}, {"quantity", 1}, {"price", 10 + i}}}}}});
    wideLines << QStringLiteral("Product %1   1   %2").arg(i).arg(10 + i);
  }
  const records::SummaryFacts wideFacts = records::makeSummaryFacts(wide, QDateTime::currentDateTime());
  const printing::PdfFace face = records::summaryPdfFace();
  bench::compare(
      "summary PDF, 500 products", runs, "summaryPdf",
      [&](int) {
        (void)records::summaryPdf(records::summaryPdfRows(wide, wideFacts, QDateTime::currentDateTime()),
                                  face, Qt::LeftToRight);
      },
      "bare QPdfWriter, same lines, A4", [&](int) { barePdf(wideLines, QPageSize(QPageSize::A4), 45); },
      "A under 2000 ms");

  Record order{{"id", "INV-300"},         {"timestamp", 1765620000000000LL},
               {"paymentStatus", "Paid"}, {"taxableTotal", 3000},
               {"taxTotal", 450},         {"finalTotal", 3450},
               {"customerName", "Sara"}};
  Record cart = Record::object();
  QStringList receiptLines;
  for (int i = 0; i < 300; ++i) {
    cart[std::to_string(i)] = Record{
        {"name", "Line item " + std::to_string(i)}, {"price", 11.5}, {"tax", 15}, {"quantity", 1 + i % 3}};
    receiptLines << QStringLiteral("Line item %1  %2 x 11.50").arg(i).arg(1 + i % 3);
  }
  order["cart"] = cart;
  const Record account{{"name", "Al Noor Trading"}, {"currencySymbol", "SAR"}, {"taxNo", "1234"}};
  QTemporaryDir folder;
  const QPageSize roll(QSizeF(80, 1200), QPageSize::Millimeter);
  bench::compare(
      "80 mm PDF, 300 lines, measured and written", runs, "orderReceiptPdf and the file",
      [&](int) {
        const QByteArray pdf = records::orderReceiptPdf(order, account, "en");
        QFile f(QDir(folder.path()).filePath(records::orderPdfFileName(order)));
        if (f.open(QIODevice::WriteOnly)) f.write(pdf);
      },
      "bare QPdfWriter, same lines, 80 mm, and the file",
      [&](int) {
        const QByteArray pdf = barePdf(receiptLines, roll, 300);
        QFile f(QDir(folder.path()).filePath(QStringLiteral("bare.pdf")));
        if (f.open(QIODevice::WriteOnly)) f.write(pdf);
      },
      "A under 500 ms");
  return 0;
}

}  // namespace records_summary_bench
