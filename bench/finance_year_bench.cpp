// The fiscal year close and the accountant tools at shop scale, each against
// bare SQLite on a connection of its own in the same run, A and B
// interleaved:
//
// 1. at `vouchers` vouchers of three lines (bank, sales, output VAT) over
//    five years, `items` bank statement items and `assets` registered
//    assets: each of the fifteen monthly views for one month
//    (FinanceAdvanced::reportNow) against the bare read of that month's
//    lines, the least any view reads;
// 2. the year close preview of one year (FinanceYearClose::previewNow)
//    against the bare chart-and-sums query of the snapshot;
// 3. a bank statement import of `csvLines` new lines
//    (FinanceAdvanced::importBankCsvNow) against a bare transaction of the
//    same prepared look-up and insert per line;
// 4. one depreciation and one match against a bare transaction writing the
//    same rows;
// 5. the close of each of the five years in turn (FinanceYearClose::closeNow,
//    the writer held for its whole time) against a bare transaction that
//    reads the same snapshot and writes a voucher, a history row and the
//    lock.
//
// A timed program; run it by hand:
//   build/bin/finance_year_bench [vouchers=100000] [items=20000] [assets=500] [csvLines=5000] [runs=5]

#include <app/finance/finance_advanced.h>
#include <app/finance/finance_engine.h>
#include <app/finance/finance_year.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace finance_year_bench {

using bench::Clock;
using bench::msSince;

void useFolder(QTemporaryDir& dir) {
  store::Database::closeForTesting();
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
}

// Vouchers of three lines a few a day from 2021-01-01, a statement item for
// each of the first `items` of them, and `assets` assets bought by vouchers
// of their own in January 2021.
void storeLedger(int vouchers, int items, int assets) {
  finance::FinanceAdvanced::readyNow();
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    SQLite::Statement j(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT i, "
        "date('2021-01-01', '+' || (i * 1800 / ?1) || ' days'), 'Auto orders', 'orders:' || i, "
        "'POS import', '2025-01-01T00:00:00.000Z' FROM n");
    j.bind(1, vouchers);
    j.exec();
    db.exec("INSERT INTO op_fin_lines SELECT id, '1010', 11500, 0 FROM op_fin_journal");
    db.exec("INSERT INTO op_fin_lines SELECT id, '4000', 0, 10000 FROM op_fin_journal");
    db.exec("INSERT INTO op_fin_lines SELECT id, '2100', 0, 1500 FROM op_fin_journal");
    SQLite::Statement b(
        db,
        "INSERT INTO op_fin_bank_items (code, ref, day, amount) SELECT '1010', 'ST-' || id, day, "
        "11500 FROM op_fin_journal WHERE id <= ?1");
    b.bind(1, items);
    b.exec();
    SQLite::Statement a(db,
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                        "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT ?2 + i, "
                        "'2021-01-05', 'Journal', "
                        "'Asset ' || i, 'primary', '2025-01-01T00:00:00.000Z' FROM n");
    a.bind(1, assets);
    a.bind(2, vouchers);
    a.exec();
    SQLite::Statement al(
        db, "INSERT INTO op_fin_lines SELECT id, '1500', 120000, 0 FROM op_fin_journal WHERE id > ?1");
    al.bind(1, vouchers);
    al.exec();
    SQLite::Statement ac(
        db, "INSERT INTO op_fin_lines SELECT id, '1000', 0, 120000 FROM op_fin_journal WHERE id > ?1");
    ac.bind(1, vouchers);
    ac.exec();
    SQLite::Statement ar(
        db,
        "INSERT INTO op_fin_assets (name, category, acquisition, day, cost, residual, months) "
        "SELECT 'Asset ' || id, 'Shop', id, day, 120000, 0, 60 FROM op_fin_journal WHERE id > ?1");
    ar.bind(1, vouchers);
    ar.exec();
    tx.commit();
  });
}

ORBAY_BENCH_CASE(finance_year_bench) {
  QCoreApplication app(argc, argv);
  const int vouchers = bench::argOr(argc, argv, 1, 100000);
  const int items = bench::argOr(argc, argv, 2, 20000);
  const int assets = bench::argOr(argc, argv, 3, 500);
  const int csvLines = bench::argOr(argc, argv, 4, 5000);
  const int runs = std::min(bench::argOr(argc, argv, 5, 5), 5);

  QTemporaryDir dir;
  useFolder(dir);
  auto t0 = Clock::now();
  storeLedger(vouchers, items, assets);
  std::printf("stored %d vouchers of three lines, %d statement items and %d assets in %.0f ms\n", vouchers,
              items, assets, msSince(t0));
  bench::BareDb bare(store::Database::openPath().toStdString());

  // ---- 1. the views
  const std::string monthLines =
      "SELECT j.id, j.day, j.kind, l.code, l.debit, l.credit FROM op_fin_journal j JOIN op_fin_lines l ON "
      "l.journal_id = j.id WHERE j.day >= ?1 AND j.day <= ?2";
  for (const QString& key : finance::FinanceAdvanced::viewKeys()) {
    std::size_t rows = 0;
    const std::string title = "view " + key.toStdString() + " of 2023-03";
    bench::compare(
        title.c_str(), runs, "FinanceAdvanced::reportNow",
        [&](int) { rows = finance::FinanceAdvanced::reportNow(key, QStringLiteral("2023-03")).size(); },
        "bare read of the month's lines",
        [&](int) {
          bare.rows(monthLines, {"2023-03-01", "2023-03-31"});
        },
        "under 300 ms");
    std::printf("  (%zu rows)\n", rows);
  }

  // ---- 2. the preview
  const std::string snapshotSql =
      "SELECT a.code, a.name, a.kind, COALESCE(t.opening, 0), COALESCE(t.debit, 0), COALESCE(t.credit, 0) "
      "FROM op_fin_accounts a LEFT JOIN (SELECT l.code AS code, "
      "SUM(CASE WHEN j.day < ?1 THEN l.debit - l.credit END) AS opening, "
      "SUM(CASE WHEN j.day >= ?1 THEN l.debit END) AS debit, SUM(CASE WHEN j.day >= ?1 THEN l.credit END) AS "
      "credit "
      "FROM op_fin_journal j JOIN op_fin_lines l ON l.journal_id = j.id WHERE j.day <= ?2 GROUP BY l.code) t "
      "ON t.code = a.code ORDER BY a.code";
  bench::compare(
      "year close preview of 2023", runs, "FinanceYearClose::previewNow",
      [&](int) {
        finance::FinanceYearClose::previewNow(QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"));
      },
      "bare chart and sums of the snapshot",
      [&](int) {
        bare.rows(snapshotSql, {"2023-01-01", "2023-12-31"});
      },
      "under 1 s");

  // ---- 3. the bank import
  const auto statement = [&](int round, const char* prefix) {
    std::string text = "account,reference,date,amount\n";
    for (int i = 0; i < csvLines; ++i)
      text += "1010," + std::string(prefix) + std::to_string(round) + "-" + std::to_string(i) +
              ",2025-06-01,-1.25\n";
    return text;
  };
  bench::compare(
      "bank statement import of new lines", runs, "FinanceAdvanced::importBankCsvNow",
      [&](int r) { finance::FinanceAdvanced::importBankCsvNow(QString::fromStdString(statement(r, "A"))); },
      "bare transaction: one look-up and one insert per line",
      [&](int r) {
        SQLite::Transaction tx(bare.db());
        for (int i = 0; i < csvLines; ++i) {
          const std::string ref = "B" + std::to_string(r) + "-" + std::to_string(i);
          auto& find = bare.st("SELECT day, amount FROM op_fin_bank_items WHERE code = ? AND ref = ?");
          find.bind(1, "1010");
          find.bind(2, ref);
          if (find.executeStep()) continue;
          auto& insert =
              bare.st("INSERT INTO op_fin_bank_items (code, ref, day, amount) VALUES (?, ?, ?, ?)");
          insert.bind(1, "1010");
          insert.bind(2, ref);
          insert.bind(3, "2025-06-01");
          insert.bind(4, -125);
          insert.exec();
        }
        tx.commit();
      },
      "under 1 s");

  // ---- 4. one depreciation, one match
  bench::compare(
      "one month of depreciation", runs, "FinanceAdvanced::depreciateNow",
      [&](int r) {
        finance::FinanceAdvanced::depreciateNow(1 + r, QStringLiteral("2021-02"), QStringLiteral("primary"));
      },
      "bare transaction: a voucher, two lines and the row",
      [&](int r) {
        SQLite::Transaction tx(bare.db());
        auto& j = bare.st(
            "INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES ('2021-02-28', "
            "'Depreciation', "
            "'bare', 'primary', 'now')");
        j.exec();
        const std::int64_t id = bare.db().getLastInsertRowid();
        for (const auto& [code, debit, credit] : {std::tuple{"5500", 2000, 0}, std::tuple{"1590", 0, 2000}}) {
          auto& l = bare.st("INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (?, ?, ?, ?)");
          l.bind(1, id);
          l.bind(2, code);
          l.bind(3, debit);
          l.bind(4, credit);
          l.exec();
        }
        auto& d = bare.st(
            "INSERT INTO op_fin_depreciation (asset, month, amount, journal) VALUES (?, '2021-03', 2000, ?)");
        d.bind(1, assets - r);
        d.bind(2, id);
        d.exec();
        tx.commit();
      },
      "under 20 ms plus its commit");
  bench::compare(
      "one statement match", runs, "FinanceAdvanced::matchNow",
      [&](int r) { finance::FinanceAdvanced::matchNow(1 + r, 1 + r); }, "bare transaction: the update",
      [&](int r) {
        SQLite::Transaction tx(bare.db());
        auto& u = bare.st("UPDATE op_fin_bank_items SET journal = ? WHERE id = ?");
        u.bind(1, 100 + r);
        u.bind(2, 100 + r);
        u.exec();
        tx.commit();
      },
      "under 20 ms plus its commit");

  // ---- 5. the closes, one year after another
  bench::Comparison closes;
  for (int r = 0; r < runs; ++r) {
    const QString year = QString::number(2021 + r);
    const finance::YearSnapshot seen = finance::FinanceYearClose::previewNow(year + QStringLiteral("-01-01"),
                                                                             year + QStringLiteral("-12-31"));
    bench::pairRound(
        closes, r,
        [&] {
          finance::FinanceYearClose::closeNow(seen.start, seen.end, QStringLiteral("primary"), seen.json());
        },
        [&] {
          SQLite::Transaction tx(bare.db());
          bare.rows(snapshotSql, {year.toStdString() + "-01-01", year.toStdString() + "-12-31"});
          bare.st("INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES ('2000-01-01', 'Bare "
                  "close', "
                  "'bare', 'primary', 'now')")
              .exec();
          const std::int64_t id = bare.db().getLastInsertRowid();
          for (const char* code : {"4000", "3100"}) {
            auto& l =
                bare.st("INSERT INTO op_fin_lines (journal_id, code, debit, credit) VALUES (?, ?, 0, 0)");
            l.bind(1, id);
            l.bind(2, code);
            l.exec();
          }
          auto& h = bare.st("INSERT INTO op_fin_year_close VALUES (?, '2000-01-01', 'bare', 'now', ?)");
          h.bind(1, "1999-" + std::to_string(r));
          h.bind(2, seen.json());
          h.exec();
          tx.commit();
        });
  }
  bench::report("year close, each year in turn (the writer held throughout)", "FinanceYearClose::closeNow",
                "bare transaction: the snapshot read and the writes", closes,
                "under 1 s, the writer under 300 ms");
  return 0;
}

}  // namespace finance_year_bench
