// The expense register's work at shop scale, each against bare work of the
// same size in the same run, A and B interleaved:
//   - the next voucher number inside its write transaction (the ids of the
//     "EXP-" range, the largest of the year) against bare SQLite reading the
//     same ids in a transaction of its own on a copy of the file; aim 20 ms;
//   - a day's list (the timestamp index, decoded and sorted) against bare
//     SQLite reading and parsing the same rows; aim 100 ms;
//   - "All Time" (every record, decoded, sorted, filtered and totalled)
//     against bare SQLite reading and parsing every row; aim 300 ms;
//   - the report of every expense, built and encoded off the UI thread,
//     against bare QPdfWriter/QPainter drawing the same rows' texts one line
//     each over as many A4 pages; aim 5 s.
// A timed program; run it by hand:
//   build/bin/expenses_bench [expenses=10000] [runs=30] [reportRuns=3]

#include <app/core/time_util.h>
#include <app/expenses/expense_documents.h>
#include <app/expenses/expense_record.h>
#include <app/expenses/expense_writes.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/party_models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <string>

namespace expenses_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;
using store::Record;

ORBAY_BENCH_CASE(expenses_bench) {
  QApplication app(argc, argv);
  const int count = bench::argOr(argc, argv, 1, 10000);
  const int runs = bench::argOr(argc, argv, 2, 30);
  const int reportRuns = bench::argOr(argc, argv, 3, 3);
  const bench::TempDataRoot dir;

  // About fourteen expenses a day over the days before today, the last
  // fourteen today; numbered in their financial years.
  const QDateTime now = QDateTime::currentDateTime();
  {
    const auto t0 = Clock::now();
    store::Expense::ensureTable();
    store::Transaction tx;
    std::map<QString, int> perYear;
    for (int i = 0; i < count; ++i) {
      const QDateTime when = now.addSecs(-std::int64_t(count - 1 - i) * 86400 / 14);
      const QString suffix = expenses::_getFinancialYearSuffix(when);
      expenses::ExpenseEntry e;
      e.amount = 10 + i % 250;
      e.category = QString::fromLatin1(expenses::kCategories[std::size_t(i) % expenses::kCategories.size()]);
      e.date = when;
      e.note = i % 3 ? QString() : QStringLiteral("Paid at the counter");
      e.enteredBy = QStringLiteral("Admin");
      const QString id =
          QStringLiteral("EXP-%1-%2").arg(++perYear[suffix], 3, 10, QLatin1Char('0')).arg(suffix);
      store::Expense::insertRow(tx.db(), id, expenses::expenseRecord(id, e));
    }
    tx.commit();
    std::printf("loaded %d expenses in %.0f ms\n", count, msSince(t0));
  }
  const QString copy = dir.path() + "/bare_copy.db";
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());
  const QString suffix = expenses::_getFinancialYearSuffix(now);

  // ---- the next voucher number, inside its write transaction
  bench::compare(
      "next voucher number", runs, "ids of the EXP- range + the largest of the year, in a Transaction",
      [&](int) {
        store::Transaction tx;
        const auto ids = store::Expense::idsInRangeChecked(QStringLiteral("EXP-"), QStringLiteral("EXP."));
        const QString next = expenses::nextVoucherNumber(ids.value, suffix);
        if (next.isEmpty()) std::abort();
        tx.rollback();
      },
      "bare SQLite: BEGIN IMMEDIATE, the same ids read, ROLLBACK",
      [&](int) {
        bare.db().exec("BEGIN IMMEDIATE");
        bare.rows("SELECT id FROM expenses WHERE id >= 'EXP-' AND id < 'EXP.' ORDER BY id");
        bare.db().exec("ROLLBACK");
      },
      "under 20 ms");

  // ---- a day's list: yesterday, a whole day of fourteen expenses
  const expenses::ExpensePeriod today = expenses::ExpensePeriod::day(now.date().addDays(-1));
  const auto [from, to] = today.millisRange();
  auto bareRead = [&](const std::string& sql) {
    auto& q = bare.st(sql);
    std::size_t n = 0;
    while (q.executeStep()) n += Record::parse(q.getColumn(0).getString()).size();
    if (n == 0 && count > 28) std::abort();
  };
  const std::string todaySql = "SELECT data FROM expenses WHERE key_timestamp BETWEEN " +
                               std::to_string(from) + " AND " + std::to_string(to) +
                               " ORDER BY key_timestamp DESC";
  bench::compare(
      "a day's list (14 of them)", runs, "expenses::loadExpenses(day) + filterExpenses",
      [&](int) {
        const auto read = expenses::loadExpenses(today, false);
        const auto view = expenses::filterExpenses(read.value, today);
        if (read.failed) std::abort();
        (void)view;
      },
      "bare SQLite: the same rows by the key column, JSON parsed", [&](int) { bareRead(todaySql); },
      "under 100 ms");

  // ---- all time
  bench::compare(
      "All Time", runs, "expenses::loadExpenses(all) + filterExpenses",
      [&](int) {
        const auto read = expenses::loadExpenses({}, false);
        const auto view = expenses::filterExpenses(read.value, {});
        if (view.shown.size() != std::size_t(count)) std::abort();
      },
      "bare SQLite: every row read and its JSON parsed", [&](int) { bareRead("SELECT data FROM expenses"); },
      "under 300 ms");

  // ---- the report of every expense, off the UI thread
  const store::RecordList all = expenses::loadExpenses({}, false).value;
  const expenses::ExpenseView view = expenses::filterExpenses(all, {});
  bench::compare(
      "report of every expense", reportRuns, "reportFacts + reportPdf, off-thread",
      [&](int) {
        offThread([&] {
          const auto facts = expenses::reportFacts(view.shown, view.total, {}, Record::object(), "₹", "en",
                                                   core::nowMillis());
          if (expenses::reportPdf(facts).isEmpty()) std::abort();
        });
      },
      "bare QPdfWriter + QPainter: the rows' texts one line each, off-thread",
      [&](int) {
        offThread([&] {
          QBuffer out;
          out.open(QIODevice::WriteOnly);
          QPdfWriter pdf(&out);
          pdf.setPageSize(QPageSize(QPageSize::A4));
          pdf.setResolution(72);
          QPainter p(&pdf);
          double y = 40;
          for (const Record& e : view.shown) {
            if (y > 800) {
              pdf.newPage();
              y = 40;
            }
            p.drawText(QPointF(32, y), store::text(e, "id") + "  " + store::text(e, "category") + "  " +
                                           store::text(e, "amount"));
            y += 18;
          }
        });
      },
      "under 5 s", 1);
  return 0;
}

}  // namespace expenses_bench
