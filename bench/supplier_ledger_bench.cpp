// The supplier ledger's work at shop scale, each against bare work of the
// same size in the same run, A and B interleaved:
//   - a payment among N suppliers of E entries each (off the UI thread, as
//     the ledger page runs it: re-read, number, append, write) against bare
//     SQLite reading, decoding, appending to and writing back the same row
//     in one durable transaction on its own connection (to a copy of the
//     file); wall and the worker's thread CPU; and once, cold, the first
//     payment after the start;
//   - the first payment after another connection wrote a supplier (which a
//     number kept by the process could not trust) against the same bare
//     append, each after the same write of the other connection;
//   - the edit that renames a supplier and its P of the stored purchases
//     (found through the supplierId index) against bare SQLite rewriting the
//     same rows in one transaction;
//   - the list's read (the keys the cards show, kept in columns beside each
//     record, sorted by name) against bare SQLite reading the same columns,
//     and against bare SQLite reading the keys out of the records' JSON (how
//     the list read them before);
//   - the statement of a ledger of L entries, facts and PDF, against bare
//     QPdfWriter drawing the same rows as plain text lines.
// A timed program; run it by hand:
//   build/bin/supplier_ledger_bench [suppliers=2000] [entries=500] [purchases=20000] [statement=5000]
//   [runs=20]

#include <app/customers/customer_record.h>
#include <app/platform/data_paths.h>
#include <app/purchasing/supplier_record.h>
#include <app/purchasing/supplier_statement.h>
#include <app/purchasing/supplier_writes.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <string>

namespace supplier_ledger_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;
using store::Record;

Record ledgerEntryOf(int n) {
  const std::int64_t date = 1700000000000LL + n * 60000LL;
  if (n % 4 == 0) return purchasing::paymentEntry(date, 10, n + 1, "By Cash");
  return Record{{"date", date},
                {"debit", 0.0},
                {"credit", 25.0},
                {"voucher", "Purchase"},
                {"ref", "PUR-" + std::to_string(n) + "-2024-25"}};
}

ORBAY_BENCH_CASE(supplier_ledger_bench) {
  QApplication app(argc, argv);
  const int supplierCount = bench::argOr(argc, argv, 1, 2000);
  const int entries = bench::argOr(argc, argv, 2, 500);
  const int purchaseCount = bench::argOr(argc, argv, 3, 20000);
  const int statementSize = bench::argOr(argc, argv, 4, 5000);
  const int runs = bench::argOr(argc, argv, 5, 20);
  const bench::TempDataRoot dir;

  // Supplier 7 holds one purchase in every hundred.
  const int renamed = purchaseCount / 100;
  // The numbering made with the empty table, as the first supplier added
  // through the rules makes it.
  purchasing::nextPaymentNumber();
  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int s = 0; s < supplierCount; ++s) {
      Record ledger = Record::array();
      for (int e = 0; e < entries; ++e) ledger.push_back(ledgerEntryOf(s * entries + e));
      store::Supplier::add(Record{{"id", "S" + std::to_string(s)},
                                  {"name", "Supplier " + std::to_string(s)},
                                  {"phone", "05" + std::to_string(s)},
                                  {"address", "Street " + std::to_string(s % 97)},
                                  {"state", "Goa"},
                                  {"gstNo", ""},
                                  {"debit", 1000.0},
                                  {"credit", 2500.0},
                                  {"transactions", ledger}});
    }
    for (int p = 0; p < purchaseCount; ++p) {
      const bool ours = p % 100 == 0;
      store::Purchase::add(Record{{"id", "PUR-" + std::to_string(p) + "-2024-25"},
                                  {"supplierId", ours ? "S7" : "S" + std::to_string(p % supplierCount)},
                                  {"supplierName", "x"},
                                  {"supplierPhone", "y"},
                                  {"supplierTaxNo", ""},
                                  {"finalTotal", 115.0},
                                  {"items", Record::array()}});
    }
    tx.commit();
    std::printf("loaded %d suppliers of %d entries and %d purchases in %.0f ms\n", supplierCount, entries,
                purchaseCount, msSince(t0));
  }
  const QString copy = dir.path() + "/bare_copy.db";
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());
  // The bare work of a payment: read, decode, append, write back.
  const auto bareAppend = [&](int r) {
    offThread([&] {
      const std::string id = "S" + std::to_string((r * 7919) % supplierCount);
      bare.db().exec("BEGIN IMMEDIATE");
      auto& q = bare.st("SELECT data FROM suppliers WHERE id = ?");
      q.bind(1, id);
      Record doc = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
      q.reset();
      doc["transactions"].push_back(purchasing::paymentEntry(0, 12.5, 1, "By Cash"));
      doc["debit"] = store::num(doc, "debit") + 12.5;
      auto& u = bare.st("UPDATE suppliers SET data = ? WHERE id = ?");
      u.bind(1, doc.dump());
      u.bind(2, id);
      u.exec();
      bare.db().exec("COMMIT");
    });
  };
  {
    const auto t0 = Clock::now();
    offThread([&] { purchasing::recordPayment("S0", 1, "By Cash", 0); });
    std::printf("cold payment (the first after the start): %.0f ms, worker CPU %.0f ms\n", msSince(t0),
                bench::workerCpuMs());
  }

  // ---- the first payment after another connection's write
  bench::BareDb other(platform::databaseFilePath().toStdString());
  int touched = 0;
  const auto otherWrites = [&] {
    auto& q = other.st("UPDATE suppliers SET data = json_set(data, '$.touched', ?) WHERE id = 'S1'");
    q.bind(1, ++touched);
    q.exec();
  };
  bench::compare(
      "first payment after another connection's write", std::max(3, runs / 4),
      "another connection's write, then purchasing::recordPayment, off-thread",
      [&](int) {
        otherWrites();
        offThread([&] { purchasing::recordPayment("S2", 12.5, "By Cash", 0); });
      },
      "the same write, then the bare append of the payment case",
      [&](int r) {
        otherWrites();
        bareAppend(r);
      },
      "under 200 ms");

  // ---- a payment
  int paid = 0;
  bench::compare(
      "payment", runs, "purchasing::recordPayment, off-thread",
      [&](int) {
        offThread([&] {
          purchasing::recordPayment("S" + QString::number(paid++ % supplierCount), 12.5, "By Cash", 0);
        });
      },
      "bare SQLite read, decode, append, write in one transaction", bareAppend, "under 200 ms");

  // ---- a rename and its purchases
  int round = 0;
  bench::compare(
      "rename", std::max(3, runs / 2), "purchasing::updateSupplier, off-thread",
      [&](int) {
        purchasing::SupplierForm f = purchasing::SupplierForm::of(*store::Supplier::get("S7"));
        f.name = round++ % 2 ? "Supplier 7" : "Supplier 7b";
        offThread([&] { purchasing::updateSupplier("S7", f); });
      },
      "bare SQLite rewriting the same rows in one transaction",
      [&](int) {
        offThread([&] {
          bare.db().exec("BEGIN IMMEDIATE");
          for (int i = 0; i < renamed; ++i) {
            const std::string id = "PUR-" + std::to_string(i * 100) + "-2024-25";
            auto& q = bare.st("SELECT data FROM purchases WHERE id = ?");
            q.bind(1, id);
            Record doc = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
            q.reset();
            doc["supplierName"] = "x";
            auto& u = bare.st("UPDATE purchases SET data = ? WHERE id = ?");
            u.bind(1, doc.dump());
            u.bind(2, id);
            u.exec();
          }
          bare.db().exec("COMMIT");
        });
      },
      "under 200 ms");

  // ---- the list's read
  double sink = 0;
  bench::compare(
      "list read", runs, "Supplier::selectKeysChecked and the sort by name",
      [&](int) {
        auto rows = store::Supplier::selectKeysChecked(
            {"id", "name", "phone", "address", "state", "gstNo", "debit", "credit"});
        customers::sortByName(rows.value);
        sink += rows.value.size();
      },
      "bare SQLite reading the same kept key columns",
      [&](int) {
        auto& q = bare.st(
            "SELECT shown_type_id, shown_id, shown_type_name, shown_name, shown_type_phone, shown_phone, "
            "shown_type_address, shown_address, shown_type_state, shown_state, shown_type_gstNo, "
            "shown_gstNo, "
            "shown_type_debit, shown_debit, shown_type_credit, shown_credit FROM suppliers");
        int n = 0;
        while (q.executeStep()) ++n;
        q.reset();
        sink += n;
      },
      "under 300 ms");
  // The same list as read before the keys were kept beside the records:
  // each key out of the record's JSON.
  bench::compare(
      "list read against the records' JSON", runs, "Supplier::selectKeysChecked and the sort by name",
      [&](int) {
        auto rows = store::Supplier::selectKeysChecked(
            {"id", "name", "phone", "address", "state", "gstNo", "debit", "credit"});
        customers::sortByName(rows.value);
        sink += rows.value.size();
      },
      "bare SQLite reading the same keys out of each record's JSON",
      [&](int) {
        auto& q = bare.st(
            "SELECT id, data ->> '$.name', data ->> '$.phone', data ->> '$.address', data ->> '$.state', "
            "data ->> '$.gstNo', data ->> '$.debit', data ->> '$.credit' FROM suppliers");
        int n = 0;
        while (q.executeStep()) ++n;
        q.reset();
        sink += n;
      },
      "under 300 ms");

  // ---- a statement
  Record big = {{"name", "Long Supplier"}, {"phone", "0501"}, {"transactions", Record::array()}};
  for (int e = 0; e < statementSize; ++e) big["transactions"].push_back(ledgerEntryOf(e));
  const std::optional<Record> company = Record{{"name", "Corner Shop"}, {"currencySymbol", "SAR"}};
  bench::compare(
      "statement", std::max(3, runs / 5), "supplierStatementFacts and statementPdf",
      [&](int) {
        const auto facts = purchasing::supplierStatementFacts(big, {}, company);
        sink += customers::statementPdf(facts).size();
      },
      "bare QPdfWriter drawing the rows as text lines",
      [&](int) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(72);
        QPainter p(&pdf);
        int y = 40;
        for (const Record& e : big["transactions"]) {
          if (y > 800) {
            pdf.newPage();
            y = 40;
          }
          p.drawText(32, y,
                     QString::fromStdString(e.value("ref", std::string())) + "  " +
                         QString::number(store::num(e, "credit"), 'f', 2));
          y += 14;
        }
        p.end();
        sink += out.size();
      },
      "under 3 s");
  std::printf("(sink %.0f)\n", sink);
  return 0;
}

}  // namespace supplier_ledger_bench
