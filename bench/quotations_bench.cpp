// Quotations at shop scale, each against bare work of the same size in the
// same run, A and B interleaved:
//   - the quotations page opening on Q quotations until its list shows
//     (the read off the UI thread, awaited through the event loop) against
//     bare SQLite reading the same rows on its own connection, with the
//     UI thread's CPU beside the wall time;
//   - a keystroke in the editor's product search over P products (what the
//     page runs on the UI thread, cut at 15) against a bare loop of
//     QString::contains over the same lower-cased names;
//   - a completion among C customers, the customer match and the save (off
//     the UI thread, as the editor runs them) against bare SQLite reading
//     the customers' rows and writing the quotation row in one durable
//     transaction on its own connection;
//   - the A4 document of a 200-item quotation against bare QPdfWriter and
//     QPainter writing the same lines.
// A timed program; run it by hand:
//   build/bin/quotations_bench [quotations=5000] [products=100000] [customers=10000] [items=200] [runs=20]

#include <app/a4/a4_frame.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/data_paths.h>
#include <app/pos/sell_catalog.h>
#include <app/quotations/quotation_pdf.h>
#include <app/quotations/quotation_record.h>
#include <app/quotations_pages/quotations_page.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/store/quotation.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cstdio>
#include <string>

namespace quotations_bench {

using bench::offThread;
using store::Record;

Record quotationOf(int n, int items) {
  Record list = Record::array();
  for (int i = 0; i < items; ++i)
    list.push_back(Record{{"productId", "P" + std::to_string(i)},
                          {"name", "Product number " + std::to_string(i)},
                          {"barcode", std::to_string(629100000 + i)},
                          {"quantity", 1.0 + i % 3},
                          {"price", 4.5 + i},
                          {"tax", 15.0},
                          {"note", i % 7 == 0 ? "gift wrap" : ""}});
  char when[32];
  std::snprintf(when, sizeof when, "2024-%02d-%02dT10:%02d:%02d.000", 1 + n % 12, 1 + n % 28, n % 60, n % 60);
  return Record{{"number", "QT-" + std::to_string(20240000 + n)},
                {"customerId", nullptr},
                {"customerName", "Customer " + std::to_string(n % 997)},
                {"customerPhone", "05" + std::to_string(n)},
                {"note", ""},
                {"discount", 0.0},
                {"subtotal", 100.0},
                {"total", 100.0},
                {"items", list},
                {"id", "Q-" + std::to_string(1700000000000000LL + n)},
                {"createdAt", when},
                {"status", "Completed"}};
}

QByteArray barePdf(const QStringList& lines) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter p(&writer);
  const int perPage = 40;
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % perPage == 0) writer.newPage();
    p.drawText(34, 60 + (i % perPage) * 18, lines[i]);
  }
  p.end();
  return out.data();
}

ORBAY_BENCH_CASE(quotations_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::orbayProtectedAssets().useLooseFilesForTesting(QStringLiteral(ORBAY_SOURCE_DIR),
                                                           QStringLiteral(ORBAY_BUILT_ASSETS_DIR));
  const int quotationCount = bench::argOr(argc, argv, 1, 5000);
  const int productCount = bench::argOr(argc, argv, 2, 100000);
  const int customerCount = bench::argOr(argc, argv, 3, 10000);
  const int itemCount = bench::argOr(argc, argv, 4, 200);
  const int runs = bench::argOr(argc, argv, 5, 20);
  const bench::TempDataRoot dir;

  {
    const auto t0 = bench::Clock::now();
    store::Quotation::ensureTable();
    store::Product::ensureTable();
    store::Customer::ensureTable();
    store::Transaction tx;
    for (int q = 0; q < quotationCount; ++q) (void)store::Quotation::save(quotationOf(q, 5));
    for (int p = 0; p < productCount; ++p)
      store::Product::add(Record{{"id", "P" + std::to_string(p)},
                                 {"name", "Product " + std::to_string(p) + (p % 50 == 0 ? " tea" : "")},
                                 {"barcode", std::to_string(629100000 + p)},
                                 {"price", 3.5},
                                 {"retailPrice", 4.0}});
    for (int c = 0; c < customerCount; ++c)
      store::Customer::add(Record{{"id", "C" + std::to_string(c)},
                                  {"name", "Customer " + std::to_string(c)},
                                  {"phone", "05" + std::to_string(c)},
                                  {"address", ""}});
    tx.commit();
    std::printf("seeded %d quotations, %d products, %d customers in %.0f ms\n", quotationCount, productCount,
                customerCount, bench::msSince(t0));
  }
  const std::string file = platform::databaseFilePath().toStdString();
  bench::BareDb bare(file);

  // 1. The page opening until its list shows.
  const Record account = {{"currencySymbol", "SAR "}};
  bench::compare(
      "Quotations page: opened until the list shows", runs, "QuotationsPage, read off the UI thread",
      [&](int) {
        quotations::QuotationsPage page(account);
        page.resize(1024, 720);
        while (page.isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (page.model()->rowCount() != quotationCount) std::printf("wrong count\n");
      },
      "bare SQLite read of the same rows",
      [&](int) { (void)bare.rows("SELECT id, data FROM retail_quotations ORDER BY created_at DESC"); },
      "under 300 ms for 5,000");

  // 2. A keystroke in the product search.
  auto index = pos::SellCatalog::searchIndex().value;
  std::vector<QString> names;
  for (const pos::SearchKey& k : index->keys) names.push_back(k.name);
  const QStringList typed = {QStringLiteral("t"), QStringLiteral("te"), QStringLiteral("tea"),
                             QStringLiteral("product 99"), QStringLiteral("zzz")};
  bench::compare(
      "Editor: one keystroke of the product search", runs * 5, "searchProducts (cut at 15)",
      [&](int r) { (void)quotations::searchProducts(*index, typed[r % typed.size()]); },
      "bare QString::contains over every name",
      [&](int r) {
        int hits = 0;
        for (const QString& n : names) hits += n.contains(typed[r % typed.size()]) ? 1 : 0;
        (void)hits;
      },
      "under 50 ms for 100,000 products (the bare loop scans all; the search stops at 15)");

  // 3. A completion: the customer match and the save.
  int seq = 0;
  bench::compare(
      "Editor: a completion among the customers, save included", runs, "resolve + Quotation::save (worker)",
      [&](int) {
        offThread([&] {
          const int c = (seq++ * 7919) % customerCount;
          const auto id = quotations::_resolveCustomerForQuotation(QString("customer %1").arg(c),
                                                                   QString("05%1").arg(c), std::nullopt);
          quotations::QuotationDraft d;
          d.customerId = id;
          d.customerName = QString("Customer %1").arg(c);
          quotations::_addProduct(d.items, Record{{"id", "P1"}, {"name", "Tea"}, {"price", 3}});
          (void)store::Quotation::save(quotations::_data(d, QDateTime::currentDateTime()));
        });
      },
      "bare SQLite: the customers' rows read, one row written",
      [&](int r) {
        offThread([&] {
          (void)bare.rows("SELECT id, data FROM customers");
          SQLite::Transaction tx(bare.db());
          auto& q =
              bare.st("INSERT OR REPLACE INTO retail_quotations (id, created_at, data) VALUES (?, ?, ?)");
          q.bind(1, "B-" + std::to_string(r));
          q.bind(2, "2024-01-01T00:00:00.000");
          q.bind(3, quotationOf(r, 1).dump());
          q.exec();
          tx.commit();
        });
      },
      "under 200 ms among 10,000 customers");

  // 4. The 200-item document.
  const printing::PdfFontPair font = [] {
    auto fonting = a4::invoiceFont();
    return QCoro::waitFor(fonting);
  }();
  const Record big = quotationOf(1, itemCount);
  QStringList lines;
  for (const Record& item : big["items"])
    lines << QString::fromStdString(item["name"].get<std::string>()) + "  1.00  4.50  4.50";
  bench::compare(
      "Quotation document with 200 items", runs, "quotationPdf (layout kit, English)",
      [&](int) { (void)quotations::quotationPdf(big, account, false, font, std::nullopt); },
      "bare QPdfWriter + QPainter, the same lines", [&](int) { (void)barePdf(lines); }, "under 1 s");
  return 0;
}

}  // namespace quotations_bench
