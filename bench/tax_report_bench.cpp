// The reports over a year of shop data, each against bare work of the same
// size in the same run, A and B interleaved:
//   - the sale tax report's load over a year of orders (the lines expanded
//     in SQL, the rows built and filtered, as the screen's worker does)
//     against bare SQLite stepping through the same expanded lines, with
//     the memory the rows hold; aim under 1 s and 100 MB;
//   - the same report of one month, its period read in SQL by the orders'
//     time key, against bare SQLite stepping through that month's lines by
//     the same key; aim 200 ms;
//   - a keystroke in the rate search (the filter, sort and totals of every
//     row) against a plain loop testing a text of every row; aim 100 ms;
//   - the CSV of every row against a plain QString of as many lines of
//     numbers; aim 2 s;
//   - the purchase tax report's load over 20,000 bills of 10 lines against
//     bare SQLite stepping through the same lines; aim 1 s;
//   - the stock ledger's load of its journal against bare SQLite reading the
//     same five keys, a search keystroke against a plain loop, and the PDF
//     of 10,000 rows against bare QPdfWriter writing the same texts; aims
//     2 s, 150 ms and 5 s;
//   - the raw-material ledger's day at 20,000 purchases against bare SQLite
//     reading the same day's bills by the time index; aim 100 ms.
// A timed program; run it by hand:
//   build/bin/tax_report_bench [orders=50000] [runs=5] [journal=500000] [pdfRows=10000] [purchases=20000]

#include <app/core/time_util.h>
#include <app/reports/raw_material.h>
#include <app/reports/stock_ledger.h>
#include <app/reports/tax_report.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/order.h>
#include <app/store/order_indexes.h>
#include <app/store/party_models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace tax_report_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;
using store::Record;

// Reads the process's resident memory from the VmRSS line of Linux's /proc, which gives it in kB:
// "VmRSS: 204800 kB" becomes 200. Where the file cannot be opened or has no such line the result
// is 0, so a printed 0 MB means not measured.
double residentMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // Dropping the six characters of "VmRSS:" and trimming leaves the number first and its unit
  // after a space, so the part before that space converts cleanly.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  return 0;
}

Record saleLine(int i, int j) {
  return {{"id", "P" + std::to_string((i * 7 + j) % 2000)},
          {"name", "Product number " + std::to_string((i * 7 + j) % 2000) + " of the catalogue"},
          {"hsnCode", j % 3 ? std::string("1006") : std::string("-")},
          {"quantity", 1 + (i + j) % 4},
          {"price", 10.5 + (i * 13 + j) % 300},
          {"tax", j % 2 ? 15 : 5},
          {"taxType", j % 2 ? "exclusive" : "inclusive"},
          {"originalTax", j % 2 ? 15 : 5},
          {"category", "Grocery"},
          {"unit", "pcs"},
          {"image", "assets/images/product_placeholder.png"},
          {"discount", 0},
          {"note", "no note on this line"}};
}

// Loads one data set, copies it for the bare side, then times the reports one after another. The
// order matters: the month, search and CSV cases read the rows left by the last sale load, and the
// stock search and PDF those left by the last ledger load. Each set is released before the next
// memory reading or case.
ORBAY_BENCH_CASE(tax_report_bench) {
  // Drawing text with QPainter needs Qt's font system, which needs a running application object,
  // so this comes before the PDF cases.
  QApplication app(argc, argv);
  const int orders = bench::argOr(argc, argv, 1, 50000);
  const int runs = bench::argOr(argc, argv, 2, 5);
  const int journal = bench::argOr(argc, argv, 3, 500000);
  const int pdfRows = bench::argOr(argc, argv, 4, 10000);
  const int purchases = bench::argOr(argc, argv, 5, 20000);
  const bench::TempDataRoot dir;
  // One moment is taken for the whole run. The loaded times, the stock filter and the raw-material
  // day are all reckoned from it, so a run that passes midnight still asks for the day it loaded.
  const QDateTime now = QDateTime::currentDateTime();
  const std::int64_t nowMs = now.toMSecsSinceEpoch();

  // A year of sales of six lines each (about 3 KB a document).
  {
    const auto t0 = Clock::now();
    store::Order::ensureTable();
    // One transaction spans the three loading loops, as a commit for each row would make SQLite
    // sync to disk hundreds of thousands of times.
    store::Transaction tx;
    for (int i = 0; i < orders; ++i) {
      // The cart is an object with keys k0 to k5, while a purchase's items are an array. SQLite's
      // json_each walks either, one row for each member.
      Record cart = Record::object();
      for (int j = 0; j < 6; ++j) cart["k" + std::to_string(j)] = saleLine(i, j);
      // Spreads the orders evenly over the 365 days before now. With 50,000 orders they lie
      // 630,720 ms apart: order 0 is a full year old and the last about ten and a half minutes.
      // The 64-bit cast must come before the product, which reaches about 1.6e15, and multiplying
      // before dividing keeps the steps even.
      const std::int64_t at = nowMs - std::int64_t(orders - i) * 365LL * 86400000 / orders;
      const QString id = QStringLiteral("INV-%1").arg(i);
      // An order's timestamp is in microseconds, hence at * 1000, while the purchases below store
      // plain milliseconds. The month query further down scales its bounds to match. The three
      // totals are the same for each order and are not worked out from its cart.
      store::Order::insertRow(tx.db(), id,
                              Record{{"id", id.toStdString()},
                                     {"timestamp", at * 1000},
                                     {"customerName", "Walk-in"},
                                     {"paymentStatus", "Paid"},
                                     {"paymentMethod", "Cash"},
                                     {"finalTotal", 500},
                                     {"taxTotal", 40},
                                     {"taxableTotal", 460},
                                     {"cart", cart}});
    }
    for (int i = 0; i < purchases; ++i) {
      Record items = Record::array();
      // The amounts agree with each other at 5 percent on a rate of 12.5: item 3 has quantity 4,
      // taxable 50, tax 2.5 and net 52.5. Only item 0 has the raw-material type, so a bill gives
      // the raw-material ledger one line in ten.
      for (int j = 0; j < 10; ++j)
        items.push_back(Record{{"id", "P" + std::to_string(j)},
                               {"name", "Raw item " + std::to_string(j)},
                               {"hsnCode", "-"},
                               {"itemType", j == 0 ? reports::kRawMaterialItemType : "Inventory"},
                               {"qty", 1 + j},
                               {"unit", "kg"},
                               {"rate", 12.5},
                               {"taxableAmount", 12.5 * (1 + j)},
                               {"taxPct", 5},
                               {"taxAmount", 0.625 * (1 + j)},
                               {"netAmount", 13.125 * (1 + j)}});
      // At 20,000 purchases the step is 1,576,800 ms, a little over 26 minutes, which puts about
      // 55 bills in a full day.
      const std::int64_t at = nowMs - std::int64_t(purchases - i) * 365LL * 86400000 / purchases;
      const QString id = QStringLiteral("PUR-%1-2025-26").arg(i);
      store::Purchase::insertRow(tx.db(), id,
                                 Record{{"id", id.toStdString()},
                                        {"invoiceNo", "S-" + std::to_string(i)},
                                        {"timestamp", at},
                                        {"supplierName", "Supplier " + std::to_string(i % 40)},
                                        {"taxTotal", 34},
                                        {"items", items}});
    }
    // Every third row passes 5 and 0 as its quantities and the others 0 and 1. Six rows in a row
    // share a sale number, since i / 6 is a whole division: rows 12 to 17 all belong to sale 2.
    for (int i = 0; i < journal; ++i) {
      // The step is in whole seconds: with 500,000 rows the last one lies 31,536,000 / 500,000 =
      // 63 seconds before now, the fraction cut off.
      const QDateTime when = now.addSecs(-std::int64_t(journal - i) * 365 * 86400 / std::max(1, journal));
      store::Invstock::insertRow(
          tx.db(), QStringLiteral("J%1").arg(i),
          store::Invstock::makeRow(QStringLiteral("P%1").arg(i % 2000),
                                   QStringLiteral("Product number %1").arg(i % 2000), i % 3 ? 0 : 5,
                                   i % 3 ? 1 : 0, store::Invstock::saleNarration(QString::number(i / 6)),
                                   core::isoLocal(when)));
    }
    // The commit has to come before the copy below, which would otherwise lack these rows.
    tx.commit();
    std::printf("loaded %d orders, %d purchases and %d journal rows in %.0f ms\n", orders, purchases, journal,
                msSince(t0));
  }
  const QString copy = dir.path() + "/bare_copy.db";
  // VACUUM INTO writes a compact copy with the indexes in it, so the bare queries can find rows by
  // the same indexes as the reports, but on a connection and file of their own.
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());

  // ---- the sale tax report's load
  std::shared_ptr<reports::TaxReportData> sale;
  // Taken after the loading, so what the loading left in memory is already in this figure and the
  // difference printed later comes mostly from the rows held.
  const double before = residentMb();
  bench::compare(
      "sale tax report: load and first filter", runs, "lines expanded in SQL, rows built, filtered (worker)",
      [&](int) {
        // The previous run's rows are let go before the new load, so two full sets are never held
        // at once and the memory printed afterwards is that of one.
        sale.reset();
        offThread([&] {
          sale = std::make_shared<reports::TaxReportData>(reports::loadSaleTaxReport());
          (void)reports::filterTaxReport(*sale, {});
        });
      },
      "bare SQLite: the same lines' nine keys stepped through as text",
      [&](int) {
        offThread([&] {
          // The join gives one row for each cart line, 300,000 at the default size. The loaded
          // lines have no code or taxAmt key, so those two columns come back as NULL, but SQLite
          // still searches each line for them.
          bare.rows(
              "SELECT o.id, json_extract(l.value,'$.name'), json_extract(l.value,'$.hsnCode'), "
              "json_extract(l.value,'$.code'), json_extract(l.value,'$.id'), "
              "json_extract(l.value,'$.quantity'), "
              "json_extract(l.value,'$.price'), json_extract(l.value,'$.tax'), "
              "json_extract(l.value,'$.taxType'), "
              "json_extract(l.value,'$.taxAmt') FROM orders AS o, json_each(o.data,'$.cart') AS l");
        });
      },
      "under 1 s");
  std::printf(
      "  rows: %zu, resident memory %.0f MB before the first load, %.0f MB holding the rows (aim: under "
      "100 MB added)\n",
      sale->lines.size(), before, residentMb());

  // ---- the sale tax report of one month, its period read in SQL
  {
    // The month is picked from the loaded bills by their median time, which needs them sorted. As
    // the year ends now, the median lies about half a year back, in a calendar month that is
    // loaded whole; the first and last months may be loaded in part.
    std::vector<std::int64_t> times;
    for (const reports::TaxBill& b : sale->bills) times.push_back(b.ms);
    std::sort(times.begin(), times.end());
    const QDate middle = QDateTime::fromMSecsSinceEpoch(times[times.size() / 2]).date();
    reports::TaxReportFilter month;
    month.startDate = QDate(middle.year(), middle.month(), 1);
    // The first of the next month less one day gives the last day at any month length: 1 February
    // 2024 goes to 1 March and back to 29 February.
    month.endDate = month.startDate->addMonths(1).addDays(-1);
    // The SQL period comes from the same filter that later picks the rows, and the bare query
    // takes its bounds from it too, so both sides read the same month.
    const std::optional<reports::TaxPeriod> period = reports::taxReportPeriod(month);
    std::size_t bills = 0, rows = 0;
    bench::compare(
        "sale tax report: a month's load and filter", runs, "the month's orders by their time key (worker)",
        [&](int) {
          offThread([&] {
            const reports::TaxReportData d = reports::loadSaleTaxReport(period);
            rows = reports::filterTaxReport(d, month).rows.size();
            bills = d.bills.size();
          });
        },
        "bare SQLite: the month's lines by the time key, nine keys as text",
        [&](int) {
          offThread([&] {
            // BETWEEN includes both ends. A last millisecond of 5 becomes 5,999 microseconds, so
            // orders within that millisecond still count. The time expression is taken from the
            // store because SQLite uses an index on an expression only where the query has that
            // same expression.
            bare.rows(
                "SELECT o.id, json_extract(l.value,'$.name'), json_extract(l.value,'$.hsnCode'), "
                "json_extract(l.value,'$.code'), json_extract(l.value,'$.id'), "
                "json_extract(l.value,'$.quantity'), json_extract(l.value,'$.price'), "
                "json_extract(l.value,'$.tax'), json_extract(l.value,'$.taxType'), "
                "json_extract(l.value,'$.taxAmt') FROM orders AS o, json_each(o.data,'$.cart') AS l WHERE " +
                store::orderTimeExpression() + " BETWEEN " + std::to_string(period->fromMs * 1000) + " AND " +
                std::to_string(period->toMs * 1000 + 999));
          });
        },
        "under 200 ms");
    // The bills read should be about a twelfth of all, some 4,100 of 50,000 for a month of 30
    // days. A count near the total would mean the period did not narrow the load.
    std::printf("  the month %s: %zu bills read of %zu, %zu rows shown\n",
                qPrintable(month.startDate->toString(Qt::ISODate)), bills, sale->bills.size(), rows);
  }

  // ---- a keystroke in the rate search
  std::vector<QString> plainTexts;
  // A line holds the index of its rate, and the search text belongs to the rate. Copies of a
  // QString share their data, so this list costs little more than one handle for each line.
  for (const reports::TaxLine& l : sale->lines) plainTexts.push_back(sale->rates[std::size_t(l.rate)].search);
  reports::TaxReportView all;
  // A keystroke is short work, so it gets four times the runs of a load. The text alternates
  // between runs, so no run repeats the search just before it.
  bench::compare(
      "sale tax report: a keystroke in the rate search", runs * 4, "filter, sort and totals of every row",
      [&](int r) {
        reports::TaxReportFilter f;
        f.rate = r % 2 ? QStringLiteral("5") : QStringLiteral("15");
        all = reports::filterTaxReport(*sale, f);
      },
      "a plain loop testing a text of every row",
      [&](int r) {
        const QString needle = r % 2 ? QStringLiteral("5") : QStringLiteral("15");
        std::vector<int> hits;
        for (std::size_t i = 0; i < plainTexts.size(); ++i)
          if (plainTexts[i].contains(needle)) hits.push_back(int(i));
        // Never true, since an index is pushed at most once. Reading the size keeps the compiler
        // from dropping the loop as unused work.
        if (hits.size() > plainTexts.size()) std::abort();
      },
      "under 100 ms");

  // ---- the CSV of every row
  const reports::TaxReportView everything = reports::filterTaxReport(*sale, {});
  // The view of all rows is made once above, so this case times the writing of the text and not
  // the filter.
  bench::compare(
      "sale tax report: the CSV of every row", runs, "quoted cells, amounts, totals",
      [&](int) {
        const QByteArray csv = reports::taxReportCsv(*sale, everything);
        if (csv.isEmpty()) std::abort();
      },
      "a plain QString of as many lines of numbers",
      [&](int) {
        QString out;
        for (std::size_t i = 0; i < everything.rows.size(); ++i)
          out += QString::number(i) +
                 QStringLiteral(",\"INV-1\",\"01 Mar 2025, 10:00 AM\",\"Item\",\"1006\",") +
                 QString::number(double(i) / 3, 'f', 2) + QLatin1Char('\n');
        if (out.toUtf8().isEmpty()) std::abort();
      },
      "under 2 s");
  // The CSV was the last reader of these lines. They go before the stock ledger's first memory
  // reading, so that its figure does not start from a process still holding them.
  sale.reset();

  // ---- the purchase tax report's load
  bench::compare(
      "purchase tax report: load and first filter", runs, "items expanded in SQL, rows built, filtered",
      [&](int) {
        // Here the rows are local to the worker, as no later case needs them, so freeing them
        // falls within the timed work.
        offThread([&] {
          const auto data = reports::loadPurchaseTaxReport();
          (void)reports::filterTaxReport(data, {});
        });
      },
      "bare SQLite: the same items' eight keys stepped through as text",
      [&](int) {
        offThread([&] {
          bare.rows(
              "SELECT p.id, json_extract(l.value,'$.name'), json_extract(l.value,'$.hsnCode'), "
              "json_extract(l.value,'$.id'), json_extract(l.value,'$.qty'), json_extract(l.value,'$.unit'), "
              "json_extract(l.value,'$.taxableAmount'), json_extract(l.value,'$.taxPct'), "
              "json_extract(l.value,'$.taxAmount') FROM purchases AS p, json_each(p.data,'$.items') AS l");
        });
      },
      "under 1 s");

  // ---- the stock ledger
  std::shared_ptr<reports::StockLedgerData> ledger;
  const double ledgerBefore = residentMb();
  bench::compare(
      "stock ledger: load and first filter", runs, "five keys by json_extract, dates parsed once, filtered",
      [&](int) {
        ledger.reset();
        offThread([&] {
          ledger = std::make_shared<reports::StockLedgerData>(reports::loadStockLedger());
          (void)reports::filterStockLedger(*ledger, {}, now);
        });
      },
      "bare SQLite: the same five keys stepped through as text",
      [&](int) {
        offThread([&] {
          bare.rows(
              "SELECT json_extract(data,'$.itemName'), json_extract(data,'$.addQty'), "
              "json_extract(data,'$.minusQty'), json_extract(data,'$.narration'), "
              "json_extract(data,'$.date') "
              "FROM invstocks");
        });
      },
      "under 2 s");
  std::printf("  rows: %zu, resident memory %.0f MB before, %.0f MB holding them (aim: under 150 MB added)\n",
              ledger->rows.size(), ledgerBefore, residentMb());
  std::vector<QString> names;
  // A row holds the index of its item's text, already in lower case, which is why the needles
  // below are written in lower case. The default 500,000 rows share 2,000 product names.
  for (const reports::StockRow& r : ledger->rows) names.push_back(ledger->lowerTexts[std::size_t(r.item)]);
  bench::compare(
      "stock ledger: a search keystroke", runs * 4, "search, sort by moment and totals of every row",
      [&](int r) {
        // The two searches differ tenfold in their hits: of the 2,000 names "number 1" matches
        // 1,111 (1, 10 to 19, 100 to 199, 1000 to 1999) and "number 12" matches 111.
        reports::StockLedgerFilter f;
        f.search = r % 2 ? QStringLiteral("number 1") : QStringLiteral("number 12");
        (void)reports::filterStockLedger(*ledger, f, now);
      },
      "a plain loop testing every row's name",
      [&](int r) {
        const QString needle = r % 2 ? QStringLiteral("number 1") : QStringLiteral("number 12");
        std::vector<int> hits;
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i].contains(needle)) hits.push_back(int(i));
        if (hits.size() > names.size()) std::abort();
      },
      "under 150 ms");

  reports::StockLedgerView pdfView = reports::filterStockLedger(*ledger, {}, now);
  // The smaller of the two counts is used because resize would otherwise lengthen the list with
  // zeros, and each zero would print row 0 again.
  pdfView.rows.resize(std::min<std::size_t>(pdfView.rows.size(), std::size_t(pdfRows)));
  const reports::StockLedgerCompany company{QStringLiteral("Corner Shop"), QStringLiteral("King Road 1"),
                                            QStringLiteral("0501234567"), QString()};
  // Fixed texts to be laid out. They are not worked out from the rows, so the totals in this PDF
  // do not match its table.
  const reports::StockLedgerPdfTexts texts{"Contact: 0501234567",
                                           "",
                                           "Date: 01/03/2025",
                                           "Order: Newest First",
                                           "STATEMENT PERIOD: All Time",
                                           "Total IN: +1",
                                           "Total OUT: -1",
                                           "Current Stock: 0"};
  // The cells are made ahead of the timing, so the bare side measures drawing and writing alone.
  std::vector<QStringList> pdfCells;
  for (int i : pdfView.rows)
    pdfCells.push_back(reports::stockLedgerPdfCells(*ledger, ledger->rows[std::size_t(i)]));
  const double pdfBefore = residentMb();
  double pdfPeak = pdfBefore;
  bench::compare(
      "stock ledger: the PDF statement", std::max(1, runs / 2), "laid out with its table, written (worker)",
      [&](int) {
        offThread([&] {
          const QByteArray pdf = reports::stockLedgerPdf(*ledger, pdfView, company, texts);
          // Read while the finished PDF is still held, and the highest reading over the runs is
          // kept.
          pdfPeak = std::max(pdfPeak, residentMb());
          if (pdf.isEmpty()) std::abort();
        });
      },
      "bare QPdfWriter/QPainter: the same cells, one line per row over A4 pages",
      [&](int) {
        offThread([&] {
          QBuffer buffer;
          buffer.open(QIODevice::WriteOnly);
          QPdfWriter w(&buffer);
          w.setPageSize(QPageSize(QPageSize::A4));
          // At 72 units to the inch one unit is one point, so the positions below are in points.
          // It is set before the painter starts on the writer.
          w.setResolution(72);
          QPainter p(&w);
          p.setFont(QFont(QStringLiteral("Roboto"), 10));
          double y = 32;
          for (const QStringList& cells : pdfCells) {
            // Lines run from 32 to 800 in steps of 24, which is 33 to a page, so 10,000 rows take
            // 304 pages.
            if (y > 800) {
              w.newPage();
              y = 32;
            }
            p.drawText(QPointF(32, y), cells.join(QStringLiteral("  ")));
            y += 24;
          }
          // Ending the painter finishes the document into the buffer. The writer and buffer are
          // declared before it, so they outlive it.
          p.end();
        });
      },
      "under 5 s");
  std::printf("  %d rows; resident memory %.0f MB before, at most %.0f MB while laying out\n",
              int(pdfCells.size()), pdfBefore, pdfPeak);
  ledger.reset();

  // ---- the raw-material ledger's day
  const reports::RawMaterialWindow today{now, std::nullopt};
  const std::int64_t dayFrom = now.date().startOfDay().toMSecsSinceEpoch();
  // BETWEEN includes its upper end, so the day stops 1 ms before the next one starts. Asking for
  // the next day's start, and not adding 24 hours, keeps this right on days when the clocks
  // change.
  const std::int64_t dayTo = now.date().addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
  const std::string time = store::Purchase::keyColumn("timestamp");
  // Both sides run on this thread, without a worker. The day holds bills up to now only, so the
  // time of day sets the amount of work: about 27 bills at noon, and none just after midnight.
  bench::compare(
      "raw-material ledger: one day", runs * 4, "the day's kitchen lines by the time index, rows, options",
      [&](int) { (void)reports::loadRawMaterial(today, nowMs); },
      "bare SQLite: the day's bills' items by the same index",
      [&](int) {
        // This steps through all ten items of each of the day's bills, raw material or not, and
        // takes each item as whole JSON text.
        bare.rows("SELECT p.id, l.value FROM purchases AS p, json_each(p.data,'$.items') AS l WHERE " + time +
                  " BETWEEN " + std::to_string(dayFrom) + " AND " + std::to_string(dayTo));
      },
      "under 100 ms");
  // The results of the comparisons are not looked at here, so 0 means that the cases ran to the
  // end, not that the targets were met.
  return 0;
}

}  // namespace tax_report_bench
