// The accountant tools' writes and screen at shop scale, each against a bare
// floor in the same run, A and B interleaved:
//
// 1. a costed sale of five items with `registerRows` register rows
//    (FinanceAdvanced::costMovementNow: the checks, five sums, five rows and
//    the cost voucher in one transaction) against a bare transaction of the
//    same sums and inserts;
// 2. at `vouchers` vouchers: a tag, a budget and an aging review, each
//    against a bare transaction of its one insert;
// 3. the UI thread's longest gap while the stock cost import costs
//    `importVouchers` posted purchases on the thread pool;
// 4. the tools screen showing a view of `viewRows` rows (FinanceAdvancedPage
//    loading, drawing its table and copying it) against a plain QTableView
//    over a QStandardItemModel of the same cells drawn and joined.
//
// A timed program; run it by hand:
//   build/bin/finance_advanced_bench [registerRows=100000] [vouchers=100000] [importVouchers=5000]
//                                    [viewRows=20000] [runs=5]

#include <app/finance/finance_advanced.h>
#include <app/finance/finance_engine.h>
#include <app/finance_pages/finance_advanced_page.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace finance_advanced_bench {

using bench::Clock;
using bench::msSince;

// Each block calls this before it touches the store. The open database is closed before the paths
// change, so that the next open happens in the new folder and not on the previous block's file.
void useFolder(QTemporaryDir& dir) {
  store::Database::closeForTesting();
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
}

// Vouchers of three lines from 2021-01-01, the first `receipts` of them
// receipts of inventory costed into the register across 1,000 items.
void storeLedger(int vouchers, int receipts) {
  // The inserts below name op_fin_ tables that they don't create, so the set-up has to run before
  // them.
  finance::FinanceAdvanced::readyNow();
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    // Ids run from 1 without gaps, which is what lets the later cases work out a voucher's id
    // instead of looking it up. The integer division spreads the days evenly: with 105,000
    // vouchers, id 52,500 lands 700 days in, on 2022-12-02, and the last one 1,400 days in, on
    // 2024-11-01.
    SQLite::Statement j(db,
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                        "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT i, "
                        "date('2021-01-01', '+' || (i * 1400 / ?1) || ' days'), CASE WHEN i <= ?2 THEN "
                        "'Receipt' ELSE 'Auto orders' "
                        "END, 'orders:' || i, 'POS import', '2025-01-01T00:00:00.000Z' FROM n");
    j.bind(1, vouchers);
    j.bind(2, receipts);
    j.exec();
    // A receipt balances with two lines, 10000 debit on 1200 against 10000 credit on 1000.
    SQLite::Statement r(
        db, "INSERT INTO op_fin_lines SELECT id, '1200', 10000, 0 FROM op_fin_journal WHERE id <= ?1");
    r.bind(1, receipts);
    r.exec();
    SQLite::Statement rc(
        db, "INSERT INTO op_fin_lines SELECT id, '1000', 0, 10000 FROM op_fin_journal WHERE id <= ?1");
    rc.bind(1, receipts);
    rc.exec();
    // A sale balances with three lines: 11500 debit on 1100 against 10000 credit on 4000 and 1500
    // on 2100.
    SQLite::Statement s(
        db, "INSERT INTO op_fin_lines SELECT id, '1100', 11500, 0 FROM op_fin_journal WHERE id > ?1");
    s.bind(1, receipts);
    s.exec();
    SQLite::Statement sc(
        db, "INSERT INTO op_fin_lines SELECT id, '4000', 0, 10000 FROM op_fin_journal WHERE id > ?1");
    sc.bind(1, receipts);
    sc.exec();
    SQLite::Statement st(
        db, "INSERT INTO op_fin_lines SELECT id, '2100', 0, 1500 FROM op_fin_journal WHERE id > ?1");
    st.bind(1, receipts);
    st.exec();
    // The remainder shares the rows out evenly: 100,000 receipts give each of SKU-0 to SKU-999 100
    // rows, so a sum over one item reads 100 rows out of the whole register.
    SQLite::Statement m(
        db,
        "INSERT INTO op_fin_cost_moves SELECT id, 'SKU-' || (id % 1000), day, 10000, 10000, 'primary' "
        "FROM op_fin_journal WHERE id <= ?1");
    m.bind(1, receipts);
    m.exec();
    // Only sale vouchers get a source row, keyed by a memo such as orders:100001. The aging review
    // case names its vouchers by the same string.
    db.exec("INSERT INTO op_fin_sources SELECT memo, id, 'x' FROM op_fin_journal WHERE kind = 'Auto orders'");
    // The tag and budget cases both refer to this centre by its code C.
    db.exec("INSERT INTO op_fin_centers VALUES ('C', 'Centre')");
    tx.commit();
  });
}

// Returns the longest time between two ticks of a 5 ms timer, in milliseconds. The interval itself
// is counted, so an idle loop reads about 5 and not 0; a task that ends before the first tick
// gives 0.
template <class T>
double longestGap(QCoro::Task<T> task) {
  QElapsedTimer since;
  since.start();
  double longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
    since.restart();
  });
  tick.start();
  // waitFor runs an event loop on this thread until the task ends, and the timer can tick only
  // inside that loop, so it has to be started beforehand.
  QCoro::waitFor(std::move(task));
  return longest;
}

ORBAY_BENCH_CASE(finance_advanced_bench) {
  // The widgets, the timer and the awaited tasks need the application object, so it is built first
  // and outlives every block.
  QApplication app(argc, argv);
  const int registerRows = bench::argOr(argc, argv, 1, 100000);
  // Leaves at least 5,000 sale vouchers above the receipts, since the cases below pick ids from
  // there. The defaults of 100,000 and 100,000 therefore store 105,000 vouchers.
  const int vouchers = std::max(bench::argOr(argc, argv, 2, 100000), registerRows + 5000);
  const int importVouchers = bench::argOr(argc, argv, 3, 5000);
  const int viewRows = bench::argOr(argc, argv, 4, 20000);
  const int runs = bench::argOr(argc, argv, 5, 5);

  // ---- 1. and 2.
  {
    QTemporaryDir dir;
    useFolder(dir);
    auto t0 = Clock::now();
    storeLedger(vouchers, registerRows);
    std::printf("stored %d vouchers and %d register rows in %.0f ms\n", vouchers, registerRows, msSince(t0));
    // Opened after the ledger is committed, so this second connection finds the tables and rows in
    // place.
    bench::BareDb bare(store::Database::openPath().toStdString());
    const int warm = 2;
    // Sale vouchers in order, two per round (A and B), after every receipt.
    bench::compare(
        "a costed sale of five items", runs, "FinanceAdvanced::costMovementNow",
        [&](int r) {
          // With 100,000 receipts, round 0 costs voucher 100001 here and the bare side uses
          // 100002; round 1 takes 100003 and 100004. This side sells SKU-1 to SKU-5 and the other
          // SKU-6 to SKU-10, so neither side's new rows lengthen the sums of the other.
          finance::FinanceAdvanced::costMovementNow(
              registerRows + 1 + 2 * r, "SKU-1,1;SKU-2,1;SKU-3,1;SKU-4,1;SKU-5,1", true, "primary");
        },
        "bare transaction: five sums, five rows, a voucher of two lines",
        [&](int r) {
          // IMMEDIATE takes the write lock at the start. A deferred transaction would begin as a
          // reader at the first sum and could then fail as busy when its insert tried to become
          // the writer.
          SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
          const std::int64_t voucher = registerRows + 2 + 2 * r;
          for (int i = 6; i <= 10; ++i) {
            // The sums are computed but not used, as only their cost matters. executeStep leaves
            // the SELECT on its row, and reset ends that read before the insert into the same
            // table.
            auto& sum = bare.st("SELECT SUM(qty), SUM(value) FROM op_fin_cost_moves WHERE sku = ?");
            sum.bind(1, "SKU-" + std::to_string(i));
            sum.executeStep();
            sum.reset();
            auto& row =
                bare.st("INSERT INTO op_fin_cost_moves VALUES (?, ?, '2000-01-01', -1000, -1000, 'primary')");
            row.bind(1, voucher);
            row.bind(2, "SKU-" + std::to_string(i));
            row.exec();
          }
          bare.st("INSERT INTO op_fin_journal (day, kind, memo, actor, created) VALUES ('2025-01-01', "
                  "'Bare', 'x', "
                  "'primary', 'now')")
              .exec();
          tx.commit();
        },
        "under 20 ms plus its commit", warm);
    // Starts well past the ids used for costing, which reach registerRows + 2 + 2 * r. The bare
    // sides add another 1,000, so the two sides keep to separate vouchers as long as there are
    // fewer than 1,000 rounds.
    const std::int64_t first = registerRows + 1000;
    bench::compare(
        "a centre tag", runs, "FinanceAdvanced::tagNow",
        [&](int r) { finance::FinanceAdvanced::tagNow(first + r, QStringLiteral("C")); },
        "bare transaction: the insert",
        [&](int r) {
          SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
          auto& q = bare.st("INSERT OR REPLACE INTO op_fin_center_tags VALUES (?, 'C')");
          q.bind(1, first + 1000 + r);
          q.exec();
          tx.commit();
        },
        "under 20 ms");
    bench::compare(
        "a budget", runs, "FinanceAdvanced::budgetNow",
        [&](int r) { finance::FinanceAdvanced::budgetNow("2025-01", "5100", "C", 100 + r); },
        "bare transaction: the insert",
        [&](int r) {
          SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
          // Account 5200 keeps this row apart from the 5100 budget of the other side. Only the
          // amount changes between rounds, 100 then 101, so OR REPLACE lets a later round
          // overwrite a row with the same key.
          auto& q = bare.st("INSERT OR REPLACE INTO op_fin_budgets VALUES ('2025-01', '5200', '', ?)");
          q.bind(1, 100 + r);
          q.exec();
          tx.commit();
        },
        "under 20 ms");
    bench::compare(
        "an aging review", runs, "FinanceAdvanced::agingReviewNow",
        [&](int r) {
          // The reference must match a source stored by storeLedger: with 100,000 receipts, round
          // 0 reviews orders:101000, a sale voucher.
          finance::FinanceAdvanced::agingReviewNow("2025-11", QStringLiteral("orders:%1").arg(first + r),
                                                   "2025-11-30", 100, "primary");
        },
        "bare transaction: the insert",
        [&](int r) {
          SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
          auto& q = bare.st(
              "INSERT OR REPLACE INTO op_fin_aging_review VALUES ('2025-11', ?, '2025-11-30', 100, "
              "'primary', 'now')");
          q.bind(1, "orders:" + std::to_string(first + 1000 + r));
          q.exec();
          tx.commit();
        },
        "under 20 ms");
  }

  // ---- 3. the import's effect on the UI thread
  {
    QTemporaryDir dir;
    useFolder(dir);
    finance::FinanceAdvanced::readyNow();
    store::Database::write([&](SQLite::Database& db) {
      SQLite::Transaction tx(db);
      // The purchases are written with plain SQL and not through the store's model, so the table
      // is created here if it isn't there yet.
      db.exec("CREATE TABLE IF NOT EXISTS purchases (id TEXT PRIMARY KEY, data TEXT)");
      SQLite::Statement j(
          db,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
          "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT i, date('2021-01-01', '+' "
          "|| "
          "(i * 1400 / ?1) || ' days'), 'Auto purchases', 'purchases:P' || i, 'POS import', 'x' FROM n");
      j.bind(1, importVouchers);
      j.exec();
      db.exec("INSERT INTO op_fin_lines SELECT id, '1200', 3000, 0 FROM op_fin_journal");
      db.exec("INSERT INTO op_fin_lines SELECT id, '1000', 0, 3000 FROM op_fin_journal");
      db.exec("INSERT INTO op_fin_sources SELECT memo, id, 'x' FROM op_fin_journal");
      // The purchase id has to agree with the voucher's memo and source: voucher 7 carries
      // purchases:P7 and its document is P7. The taxable amount of 30 is the voucher's 3000 in
      // hundredths. Items repeat every 50 purchases, so P7 and P57 both bring in SKU-7.
      db.exec(
          "INSERT INTO purchases (id, data) SELECT 'P' || id, json_object('items', "
          "json_array(json_object('id', 'SKU-' "
          "|| (id % 50), 'baseQty', 3, 'taxableAmount', 30))) FROM op_fin_journal");
      tx.commit();
    });
    auto t0 = Clock::now();
    const double gap = longestGap(finance::FinanceAdvanced::importCosts(QStringLiteral("primary")));
    std::printf(
        "stock cost import of %d purchases on the pool: %.0f ms; UI loop's longest gap %.1f ms (aim: under "
        "50 ms)\n",
        importVouchers, msSince(t0), gap);
  }

  // ---- 4. the screen
  {
    QTemporaryDir dir;
    useFolder(dir);
    finance::FinanceAdvanced::readyNow();
    store::Database::write([&](SQLite::Database& db) {
      // The remainder by 28 keeps every day inside the month, February included: row 27 falls on
      // the 28th and row 28 on the 1st again.
      SQLite::Statement b(db,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                          "INSERT INTO op_fin_bank_items (code, ref, day, amount) SELECT '1010', 'ST-' || i, "
                          "date(?2, '+' || (i % 28) || ' days'), 100 + i FROM n");
      b.bind(1, viewRows);
      // The screen opens on the current month.
      b.bind(2, (finance::FinanceEngine::today().left(7) + QStringLiteral("-01")).toStdString());
      b.exec();
    });
    auto* page = new finance::FinanceAdvancedPage(QStringLiteral("primary"), true);
    page->resize(1280, 720);
    page->show();
    while (page->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoro::waitFor(page->refresh());
    // The button is looked up by object name, so this string must change together with the name
    // the page gives it. The load may outlast the click, hence the wait that follows.
    page->findChild<QPushButton*>(QStringLiteral("view:Bank Reconciliation"))->click();
    while (page->isBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Declared before its view, so the view is destroyed first and never outlives the model it
    // shows.
    QStandardItemModel plain;
    QTableView plainView;
    plainView.setModel(&plain);
    plainView.resize(1280, 600);
    plainView.show();
    bench::compare(
        "a view of many rows loaded, drawn and copied", runs, "FinanceAdvancedPage: view, draw, copy",
        [&](int) {
          QCoro::waitFor(page->refresh());
          // repaint draws at once, inside the timed round, where update would only queue the
          // drawing for a later pass of the loop.
          page->table()->viewport()->repaint();
          (void)page->exportText();
        },
        "plain QTableView over a QStandardItemModel, drawn and joined",
        [&](int) {
          // clear deletes the last round's items, which the model owns, and drops the dimensions
          // too, so both counts are set again each round.
          plain.clear();
          plain.setRowCount(viewRows);
          plain.setColumnCount(7);
          for (int r = 0; r < viewRows; ++r)
            for (int c = 0; c < 7; ++c) plain.setItem(r, c, new QStandardItem(QString::number(r * 7 + c)));
          plainView.viewport()->repaint();
          QStringList lines;
          for (int r = 0; r < viewRows; ++r) {
            QStringList cells;
            for (int c = 0; c < 7; ++c) cells << plain.item(r, c)->text();
            lines << cells.join('\t');
          }
          (void)lines.join('\n');
        },
        "under 500 ms");
    // Shows that the measured view really held the rows asked for: a count below viewRows would
    // mean that the timing covers less work than intended.
    std::printf("  (%zu rows shown; the month is %s)\n", page->rows().size(),
                page->month().toUtf8().constData());
    // The page has no parent to delete it, and it has to go while the application object and the
    // folder still exist.
    delete page;
  }
  return 0;
}

}  // namespace finance_advanced_bench
