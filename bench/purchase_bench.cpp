// Purchasing at shop scale, each against bare work of the same size in the
// same run, A and B interleaved:
//   - the line dialog's item list over P products: cold (after a product
//     write) and kept, against bare SQLite reading the same keys by
//     json_extract, and against bare SQLite stepping through the stored
//     texts (the floor of a reader that decodes them itself); a
//     keystroke's suggestions against a bare loop of QString::contains over
//     the names;
//   - the save of an L-line bill (one transaction off the UI thread:
//     barcode check through the indexes, supplier, stock and journal rows,
//     the insert) against bare SQLite writing the same rows in one
//     transaction on its own connection; wall and the worker's CPU;
//   - the voucher of a V-line bill against bare QPdfWriter drawing the same
//     rows as plain text lines;
//   - the records over R purchases of 10 lines and S suppliers: the load of
//     the listed keys against bare SQLite reading them and against the
//     stored texts stepped through, a search keystroke against a bare loop
//     over the ids, the CSV of every row against bare string joining, and
//     the deletion of an L-line bill against bare SQLite making the same
//     writes.
// A timed program; run it by hand:
//   build/bin/purchase_bench [products=50000] [lines=50] [voucher=200] [purchases=20000] [suppliers=2000]
//   [runs=10]

#include <app/core/time_util.h>
#include <app/purchasing/purchase_bill.h>
#include <app/purchasing/purchase_records.h>
#include <app/purchasing/purchase_save.h>
#include <app/purchasing/purchase_voucher.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <string>

namespace purchase_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;
using store::Record;
using store::RecordList;

// The values follow n, so a rerun loads the same data: n = 8 gives id P8, barcode B8, a purchase
// price of 3.5 (2.5 + 8 % 7) and category C8. Prices run from 2.5 to 8.5 and there are at most 40
// categories. The 120-character description makes each stored text longer, which the readers that
// step through whole documents have to carry.
Record productOf(int n) {
  return Record{{"id", "P" + std::to_string(n)},
                {"name", "Product " + std::to_string(n)},
                {"as", "item"},
                {"barcode", "B" + std::to_string(n)},
                {"purchasePrice", 2.5 + n % 7},
                {"quantity", 100},
                {"description", std::string(120, 'd')},
                {"category", "C" + std::to_string(n % 40)}};
}

// Only the product and qty vary (n % 3 gives 1, 2 or 3); the amounts stay fixed: 12.0 taxable at 5
// percent is 0.6 tax and 12.6 net. baseQty is 12, and the bare save and bare deletion below move
// stock by a literal 12 a line, so change them together.
Record lineOf(int product, int n) {
  return Record{{"saveBarcodes", false},
                {"barcode", ""},
                {"baseQty", 12.0},
                {"unitsPerPurchaseUnit", 12.0},
                {"baseUnitRate", 1.0},
                {"id", "P" + std::to_string(product)},
                {"name", "Product " + std::to_string(product)},
                {"hsnCode", "-"},
                {"itemType", "Inventory"},
                {"taxType", "Exclusive"},
                {"qty", 1.0 + n % 3},
                {"unit", "Box"},
                {"rate", 12.0},
                {"discValue", 0.0},
                {"discType", "%"},
                {"totalDiscAmt", 0.0},
                {"taxableAmount", 12.0},
                {"taxPct", 5.0},
                {"taxAmount", 0.6},
                {"netAmount", 12.6}};
}

// The cases share state and must keep their order: the load fills the store, the bare copy is
// taken from it, the save case creates the bills that the deletion case removes, and the records
// load leaves the rows that the keystroke and CSV cases work on.
ORBAY_BENCH_CASE(purchase_bench) {
  QApplication app(argc, argv);
  // Arguments are read by position, so to set a later one the earlier ones must be given too. The
  // product count is used as a divisor and must not be 0. P1 and S1 are addressed by name below,
  // so at least two products and two suppliers are needed for those rows to exist.
  const int productCount = bench::argOr(argc, argv, 1, 50000);
  const int lineCount = bench::argOr(argc, argv, 2, 50);
  const int voucherLines = bench::argOr(argc, argv, 3, 200);
  const int purchaseCount = bench::argOr(argc, argv, 4, 20000);
  const int supplierCount = bench::argOr(argc, argv, 5, 2000);
  const int runs = bench::argOr(argc, argv, 6, 10);
  // Declared before the bare connection, so it is destroyed after it; the database copy and both
  // CSV files are written under its path.
  const bench::TempDataRoot dir;

  {
    const auto t0 = Clock::now();
    store::Supplier::ensureTable();
    store::Purchase::ensureTable();
    store::Invstock::ensureTable();
    // One transaction spans the whole load, so the product and purchase rows written through
    // tx.db() share a single commit instead of paying for one each.
    store::Transaction tx;
    for (int p = 0; p < productCount; ++p)
      store::Product::insertRow(tx.db(), "P" + QString::number(p), productOf(p));
    for (int s = 0; s < supplierCount; ++s)
      store::Supplier::add(Record{{"id", "S" + std::to_string(s)},
                                  {"name", "Supplier " + std::to_string(s)},
                                  {"gstNo", "GST" + std::to_string(s)},
                                  {"debit", 0.0},
                                  {"credit", 0.0},
                                  {"transactions", Record::array()}});
    for (int b = 0; b < purchaseCount; ++b) {
      Record items = Record::array();
      // Each purchase takes ten consecutive products and wraps round at the end: with 50000
      // products, purchase 0 uses P0 to P9 and purchase 5000 starts at P0 again.
      for (int l = 0; l < 10; ++l) items.push_back(lineOf((b * 10 + l) % productCount, l));
      // The number is padded to at least three digits: b = 0 gives PUR-001-2024-25 and b = 1234
      // gives PUR-1235-2024-25. The totals agree with ten lines of lineOf: 10 x 12.0 = 120, 10 x
      // 0.6 = 6, together 126. Odd b is paid in cash, even b is on credit with no cash amount.
      store::Purchase::insertRow(
          tx.db(), QString("PUR-%1-2024-25").arg(b + 1, 3, 10, QChar('0')),
          Record{{"id", QString("PUR-%1-2024-25").arg(b + 1, 3, 10, QChar('0')).toStdString()},
                 {"invoiceNo", "INV-" + std::to_string(b)},
                 {"invoiceDate", 1700000000000LL + b * 60000LL},
                 {"timestamp", 1700000000000LL + b * 60000LL},
                 {"supplierId", "S" + std::to_string(b % supplierCount)},
                 {"supplierName", "Supplier " + std::to_string(b % supplierCount)},
                 {"taxableTotal", 120.0},
                 {"taxTotal", 6.0},
                 {"roundOff", 0.0},
                 {"finalTotal", 126.0},
                 {"paymentStatus", b % 2 ? "Paid" : "Credit"},
                 {"paymentMethod", b % 2 ? "Cash" : "None"},
                 {"cashAmount", b % 2 ? 126.0 : 0.0},
                 {"upiAmount", 0.0},
                 {"cardAmount", 0.0},
                 {"narration", "n"},
                 {"items", items}});
    }
    // The commit has to come before the copy below, as SQLite refuses VACUUM inside an open
    // transaction. It also falls inside the load time printed next.
    tx.commit();
    std::printf("loaded %d products, %d suppliers and %d purchases of 10 lines in %.0f ms\n", productCount,
                supplierCount, purchaseCount, msSince(t0));
  }
  const QString copy = dir.path() + "/bare_copy.db";
  // VACUUM INTO writes a compact copy to a new file. The bare side reads and writes only this
  // copy, so both sides start from the same rows and neither sees the other's later changes.
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());

  // ---- the dialog's item list
  std::string bareKeys = "SELECT id";
  // The key list comes from the application code, so the bare query follows it when keys are added
  // or removed. Each key adds one json_extract column, and SQLite has to look into the document
  // for each of them.
  for (const std::string& k : purchasing::retailItemKeys()) bareKeys += ", json_extract(data, '$." + k + "')";
  bareKeys += " FROM products";
  int touched = 0;
  bench::compare(
      "item list, cold (after a product write)", runs, "purchasing::_fetchRetailItems, off-thread",
      [&](int) {
        // The counter gives the patch a new value in each run, so the product really changes and a
        // list kept from the run before no longer holds. The patch is part of side A's work and
        // runs on the calling thread, before the load goes to the worker.
        store::Product::patch("P1", Record{{"touched", ++touched}});
        offThread([&] { purchasing::_fetchRetailItems(); });
      },
      "bare SQLite reading the same keys by json_extract",
      [&](int) { offThread([&] { bare.rows(bareKeys); }); }, "under 300 ms");
  // The floor of any reader that decodes the documents itself: the stored
  // texts stepped through and nothing made of them.
  bench::compare(
      "item list, cold, against the stored texts", runs, "purchasing::_fetchRetailItems, off-thread",
      [&](int) {
        // The counter carries on from the case above, so no patch repeats an earlier value.
        store::Product::patch("P1", Record{{"touched", ++touched}});
        offThread([&] { purchasing::_fetchRetailItems(); });
      },
      "bare SQLite reading the data column",
      [&](int) { offThread([&] { bare.rows("SELECT data FROM products"); }); }, "under 300 ms");
  // Nothing patches a product here, so A can answer from the list the cold runs left behind, while
  // the bare side runs its full query each time.
  bench::compare(
      "item list, kept", runs, "purchasing::_fetchRetailItems while the products are unchanged",
      [&](int) { offThread([&] { purchasing::_fetchRetailItems(); }); }, "bare SQLite reading the same keys",
      [&](int) { offThread([&] { bare.rows(bareKeys); }); }, "under 50 ms");
  const purchasing::RetailItems items = purchasing::_fetchRetailItems();
  std::vector<QString> names;
  // Lower-cased once, outside the timing, so the bare loop pays for contains alone. The typed
  // terms are already in lower case.
  for (const auto& i : *items) names.push_back(i.name.toLower());
  // Both sides add to this sum, so it is no count of matches. It is printed at the end so that the
  // results are used and the work can't be optimised away.
  std::size_t found = 0;
  const char* typed[] = {"p", "pr", "pro", "prod", "product 1", "product 12"};
  bench::compare(
      "a keystroke's suggestions", runs * 3, "purchasing::suggestionsFor over the item list",
      [&](int r) { found += purchasing::suggestionsFor(*items, typed[r % 6]).size(); },
      "a bare loop of QString::contains over the lower-case names",
      [&](int r) {
        const QString q = typed[r % 6];
        for (const QString& n : names) found += n.contains(q);
      },
      "under 50 ms");

  // ---- the save
  RecordList bill;
  // The step of 97 spreads the lines over the table: P0, P97, P194 and so on, up to P4753 for 50
  // lines. With the default counts no product appears twice; a product count that is a multiple of
  // 97 would make lines repeat products much sooner.
  for (int l = 0; l < lineCount; ++l) bill.push_back(lineOf(l * 97 % productCount, l));
  // Counts the bills side A has saved and numbers them from PUR-900000-2025-26 upwards. The
  // deletion case rebuilds the same numbers from 0, so the two formats must stay alike. The year
  // part keeps them apart from the loaded 2024-25 bills.
  int saved = 0;
  bench::compare(
      "save of a bill", runs, "purchasing::savePurchase, off-thread",
      [&](int) {
        purchasing::BillEntry e;
        e.billNo = QString("PUR-%1-2025-26").arg(900000 + saved++);
        e.supplier = Record{{"id", "S1"}};
        e.lines = bill;
        e.status = "Paid";
        e.method = "Cash";
        // The lambda holds the entry by reference, so offThread has to be finished with it before
        // this scope ends.
        offThread([&] { purchasing::savePurchase(e, purchasing::systemClock()); });
      },
      "bare SQLite: supplier, products, journal rows and the bill in one transaction",
      [&](int r) {
        offThread([&] {
          // IMMEDIATE takes the write lock at the start, so the reads below and the writes based
          // on them belong to one write transaction.
          bare.db().exec("BEGIN IMMEDIATE");
          auto& s = bare.st("SELECT data FROM suppliers WHERE id = 'S1'");
          Record doc = s.executeStep() ? Record::parse(s.getColumn(0).getString()) : Record::object();
          // The text is parsed before the reset, which ends the SELECT on the row that is about to
          // be updated.
          s.reset();
          // The supplier's document gains one entry a run, so later runs parse and write a
          // slightly longer text.
          doc["transactions"].push_back(Record{{"ref", "x"}, {"credit", 1.0}});
          auto& su = bare.st("UPDATE suppliers SET data = ? WHERE id = 'S1'");
          su.bind(1, doc.dump());
          su.exec();
          for (int l = 0; l < lineCount; ++l) {
            // The same step of 97 as in the bill above, so both sides touch the same products.
            const std::string id = "P" + std::to_string(l * 97 % productCount);
            auto& q = bare.st("SELECT data FROM products WHERE id = ?");
            q.bind(1, id);
            Record p = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
            q.reset();
            p["quantity"] = store::num(p, "quantity") + 12;
            auto& u = bare.st("UPDATE products SET data = ? WHERE id = ?");
            u.bind(1, p.dump());
            u.bind(2, id);
            u.exec();
            auto& j = bare.st("INSERT INTO invstocks (id, data) VALUES (?, ?)");
            j.bind(1, "J" + std::to_string(r) + "-" + std::to_string(l));
            j.bind(2, Record{{"itemId", id}, {"addQty", 12.0}}.dump());
            j.exec();
          }
          auto& b = bare.st("INSERT INTO purchases (id, data) VALUES (?, ?)");
          // The deletion case looks this bill up again by the same run number.
          b.bind(1, "BARE-" + std::to_string(r));
          b.bind(2, Record{{"items", bill}}.dump());
          b.exec();
          bare.db().exec("COMMIT");
        });
      },
      "under 300 ms");

  // ---- the voucher
  Record voucherBill = {{"id", "PUR-001-2025-26"}, {"paymentStatus", "Paid"}, {"finalTotal", 1000}};
  Record lines = Record::array();
  for (int l = 0; l < voucherLines; ++l) lines.push_back(lineOf(l, l));
  voucherBill["items"] = lines;
  const Record account = {{"name", "Shop"}, {"currencySymbol", "SAR"}, {"taxName", "VAT"}};
  std::size_t bytes = 0;
  // Half the runs, but at least three: 10 runs give 5, and 4 runs still give 3.
  bench::compare(
      "voucher", std::max(3, runs / 2), "purchasing::voucherFacts and _generatePdf",
      [&](int) {
        bytes += purchasing::_generatePdf(purchasing::voucherFacts(voucherBill, account, 0)).size();
      },
      "bare QPdfWriter drawing the same rows as text lines",
      [&](int) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter w(&buffer);
        // At 72 dots an inch one unit is one point, which the row positions below count in.
        // Resolution and page size are set before the painter starts, so they hold for the first
        // page too.
        w.setResolution(72);
        w.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&w);
        double y = 40;
        for (const Record& l : lines) {
          // Rows sit at 40, 54 and so on up to 796, which makes 55 a page; the default 200 rows
          // take four pages.
          if (y > 800) {
            w.newPage();
            y = 40;
          }
          p.drawText(QPointF(36, y), store::text(l, "name") + "  " + store::text(l, "qty") + "  " +
                                         store::text(l, "rate") + "  " + store::text(l, "netAmount"));
          y += 14;
        }
        // Ending the painter completes the PDF, so the buffer's size is only final after this.
        p.end();
        bytes += buffer.size();
      },
      "under 2 s");

  // ---- the records
  std::string bareRecords = "SELECT id";
  for (const std::string& k : purchasing::purchaseRecordKeys())
    bareRecords += ", json_extract(data, '$." + k + "')";
  bareRecords += " FROM purchases";
  // Kept outside the cases: each load replaces it, and the last one feeds the keystroke and CSV
  // cases. By now each side also holds the bills its own save case added.
  std::vector<purchasing::PurchaseRow> rows;
  bench::compare(
      "records load", std::max(3, runs / 2), "purchasing::loadPurchaseRecords, off-thread",
      [&](int) { offThread([&] { rows = purchasing::loadPurchaseRecords(); }); },
      "bare SQLite reading the same keys and the suppliers' numbers",
      [&](int) {
        offThread([&] {
          bare.rows(bareRecords);
          bare.rows("SELECT id, json_extract(data, '$.gstNo') FROM suppliers");
        });
      },
      "under 1 s");
  bench::compare(
      "records load, against the stored texts", std::max(3, runs / 2),
      "purchasing::loadPurchaseRecords, off-thread",
      [&](int) { offThread([&] { rows = purchasing::loadPurchaseRecords(); }); },
      "bare SQLite reading the data column of purchases and suppliers",
      [&](int) {
        offThread([&] {
          bare.rows("SELECT data FROM purchases");
          bare.rows("SELECT data FROM suppliers");
        });
      },
      "under 1 s");
  std::vector<QString> ids;
  // Despite the name, these are the rows' search texts, copied outside the timing.
  for (const auto& r : rows) ids.push_back(r.searchText);
  const char* terms[] = {"p", "pu", "pur-1", "pur-12", "supplier 3", "gst19"};
  std::size_t shown = 0;
  bench::compare(
      "records keystroke", runs * 3, "purchasing::applyFilters (filter, sort, sums)",
      [&](int r) {
        purchasing::RecordFilters f;
        f.search = terms[r % 6];
        shown += purchasing::applyFilters(rows, f).shown.size();
      },
      "a bare loop of QString::contains over the search texts",
      [&](int r) {
        const QString q = terms[r % 6];
        for (const QString& t : ids) shown += t.contains(q);
      },
      "under 50 ms");
  // With empty filters, shown holds positions in rows, not copies of them. It is valid only while
  // rows is neither reloaded nor reordered, and both CSV sides walk it.
  const purchasing::RecordsView all = purchasing::applyFilters(rows, {});
  std::size_t csvBytes = 0;
  bench::compare(
      "records CSV", std::max(3, runs / 2), "purchasing::purchaseRecordsCsv and writeCsv",
      [&](int) {
        const QString csv = purchasing::purchaseRecordsCsv(rows, all.shown, "VAT", 0);
        csvBytes += purchasing::writeCsv(csv, "bench.csv", dir.path()).size();
      },
      "bare joining of the same cells (QString::number) written with QFile",
      [&](int) {
        // Cells are joined with no quoting, and QString::number keeps its default six significant
        // digits, so 126.0 becomes 126. This is a floor for time, not a file to compare with side
        // A's.
        QString out;
        for (int i : all.shown) {
          const auto& r = rows[static_cast<std::size_t>(i)];
          out += r.id + ',' + r.supplierName + ',' + QString::number(r.taxable) + ',' +
                 QString::number(r.finalTotal) + ',' + QString::number(r.cash) + ',' + r.narration + '\n';
        }
        QFile f(dir.path() + "/bare.csv");
        // WriteOnly empties an existing file, so each run writes the whole text again instead of
        // adding to it.
        f.open(QIODevice::WriteOnly);
        csvBytes += f.write(out.toUtf8());
      },
      "under 1 s");

  // The deletion of bills saved by the save case above (L lines each).
  int deleted = 0;
  // Limited by saved, so that side A does not ask for more bills than the save case numbered.
  bench::compare(
      "deletion of a bill", std::min(runs, saved), "purchasing::deletePurchase, off-thread",
      [&](int) {
        const QString id = QString("PUR-%1-2025-26").arg(900000 + deleted++);
        offThread([&] { purchasing::deletePurchase(id, core::isoLocalNow()); });
      },
      "bare SQLite: the bill read, products, journal rows, supplier and the delete in one transaction",
      [&](int r) {
        offThread([&] {
          bare.db().exec("BEGIN IMMEDIATE");
          auto& g = bare.st("SELECT data FROM purchases WHERE id = ?");
          g.bind(1, "BARE-" + std::to_string(r));
          Record doc = g.executeStep() ? Record::parse(g.getColumn(0).getString()) : Record::object();
          g.reset();
          for (const Record& l : doc["items"]) {
            const std::string id = store::text(l, "id").toStdString();
            auto& q = bare.st("SELECT data FROM products WHERE id = ?");
            q.bind(1, id);
            Record p = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
            q.reset();
            // Takes back the 12 that the bare save added for this line.
            p["quantity"] = store::num(p, "quantity") - 12;
            auto& u = bare.st("UPDATE products SET data = ? WHERE id = ?");
            u.bind(1, p.dump());
            u.bind(2, id);
            u.exec();
            auto& j = bare.st("INSERT INTO invstocks (id, data) VALUES (?, ?)");
            // The key is made of run and product, not run and line, so it is unique within a run
            // only while no product is on the bill twice.
            j.bind(1, "D" + std::to_string(r) + id);
            j.bind(2, Record{{"itemId", id}, {"minusQty", 12.0}}.dump());
            j.exec();
          }
          auto& s = bare.st("SELECT data FROM suppliers WHERE id = 'S1'");
          // The supplier's document is parsed and written back with the same content; this side
          // stands for the cost of the read and the write, not for the bookkeeping.
          Record sup = s.executeStep() ? Record::parse(s.getColumn(0).getString()) : Record::object();
          s.reset();
          auto& su = bare.st("UPDATE suppliers SET data = ? WHERE id = 'S1'");
          su.bind(1, sup.dump());
          su.exec();
          auto& d = bare.st("DELETE FROM purchases WHERE id = ?");
          d.bind(1, "BARE-" + std::to_string(r));
          d.exec();
          bare.db().exec("COMMIT");
        });
      },
      "under 300 ms", 0);
  // The sums mix both sides and grow with the number of runs, so they show that the results were
  // used, not that they were right.
  std::printf("(checks: %zu %zu %zu %zu)\n", found, bytes, shown, csvBytes);
  return 0;
}

}  // namespace purchase_bench
