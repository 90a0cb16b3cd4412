// The ledger statements, the finance main screen and the statements'
// documents at shop scale, each against a bare floor in the same run, A and
// B interleaved:
//
// 1. at `vouchers` vouchers of three lines over five years, each statement
//    as the screen loads it (FinanceReports::loadNow: the chart, the sums or
//    the lines in one read, the cells formatted) against bare SQLite on a
//    connection of its own reading the same sums or lines: the trial
//    balance, profit and loss and balance sheet of today; a month's day
//    book; a year's general ledger of 1000. Then the UI thread's longest gap
//    while a trial balance loads off it (a 5 ms timer on the loop).
// 2. the finance main screen's refresh at `screenVouchers` vouchers with
//    nothing to import (OrbayFinancePage::refresh, shown offscreen) against
//    the bare reads of the chart, the journal and two sums; the loop's
//    longest gap meanwhile; and a page of the journal list scrolled to and
//    painted, at 1,000 places spread over it, against a plain QListView
//    over a QStringListModel of the same rows.
// 3. the CSV of `csvRows` rows (FinanceReports::writeCsv) against writing
//    the same cells joined with commas in one QFile write; the PDF of
//    `pdfRows` rows (FinanceReports::pdf) against bare QPdfWriter/QPainter
//    drawing the same rows as lines, a page at a time.
//
// A timed program; run it by hand:
//   build/bin/finance_reports_bench [vouchers=100000] [screenVouchers=20000] [csvRows=10000]
//                                   [pdfRows=10000] [runs=5]

#include <app/finance/finance_engine.h>
#include <app/finance/finance_reports.h>
#include <app/finance/finance_sync.h>
#include <app/finance_pages/finance_page.h>
#include <app/finance_pages/finance_widgets.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace finance_reports_bench {

using bench::Clock;
using bench::msSince;

void useFolder(QTemporaryDir& dir) {
  store::Database::closeForTesting();
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
}

std::string databaseFile() { return store::Database::openPath().toStdString(); }

// `count` vouchers of three lines, a few a day from 2021-01-01.
void storeVouchers(int count) {
  finance::FinanceEngine::readyNow();
  store::Database::write([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    SQLite::Statement j(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO op_fin_journal (id, day, kind, memo, actor, created) SELECT i, "
        "date('2021-01-01', '+' || (i * 1800 / ?1) || ' days'), 'Auto orders', 'orders:' || i, "
        "'POS import', '2025-01-01T00:00:00.000Z' FROM n");
    j.bind(1, count);
    j.exec();
    db.exec("INSERT INTO op_fin_lines SELECT id, '1000', 11500, 0 FROM op_fin_journal");
    db.exec("INSERT INTO op_fin_lines SELECT id, '4000', 0, 10000 FROM op_fin_journal");
    db.exec("INSERT INTO op_fin_lines SELECT id, '2100', 0, 1500 FROM op_fin_journal");
    tx.commit();
  });
}

// The longest gap of this thread's event loop while `task` runs on it.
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
  QCoro::waitFor(std::move(task));
  return longest;
}

finance::Statement statementOf(const char* title, const QString& from, const QString& to) {
  return finance::FinanceReports::loadNow(
      {QString::fromLatin1(title), from, to, QStringLiteral("1000"), false});
}

ORBAY_BENCH_CASE(finance_reports_bench) {
  QApplication app(argc, argv);
  const int vouchers = bench::argOr(argc, argv, 1, 100000);
  const int screenVouchers = bench::argOr(argc, argv, 2, 20000);
  const int csvRows = bench::argOr(argc, argv, 3, 10000);
  const int pdfRows = bench::argOr(argc, argv, 4, 10000);
  const int runs = bench::argOr(argc, argv, 5, 5);
  const QString today = finance::FinanceEngine::today();

  // ---- 1. the statements
  {
    QTemporaryDir dir;
    useFolder(dir);
    auto t0 = Clock::now();
    storeVouchers(vouchers);
    std::printf("stored %d vouchers of three lines in %.0f ms\n", vouchers, msSince(t0));
    bench::BareDb bare(databaseFile());
    const std::string sums =
        "SELECT l.code, SUM(l.debit), SUM(l.credit) FROM op_fin_journal j JOIN op_fin_lines l ON "
        "l.journal_id = "
        "j.id WHERE j.day <= ?1 GROUP BY l.code";
    for (const char* title : {"Trial Balance", "Profit & Loss", "Balance Sheet"}) {
      bench::compare(
          title, runs, "FinanceReports::loadNow", [&](int) { statementOf(title, "2024-01-01", today); },
          "bare SUM ... GROUP BY of the lines through the day",
          [&](int) { bare.rows(sums, {today.toStdString()}); }, "under 500 ms");
    }
    bench::compare(
        "a month's day book", runs, "FinanceReports::loadNow",
        [&](int) { statementOf("Day Book", "2024-03-01", "2024-03-31"); }, "bare read of the month's lines",
        [&](int) {
          bare.rows(
              "SELECT j.day, j.id, l.code, a.name, j.memo, l.debit, l.credit FROM op_fin_journal j JOIN "
              "op_fin_lines l ON l.journal_id = j.id JOIN op_fin_accounts a ON a.code = l.code WHERE j.day "
              ">= ?1 "
              "AND j.day <= ?2 ORDER BY j.day, j.id, l.code",
              {"2024-03-01", "2024-03-31"});
        },
        "under 300 ms");
    bench::compare(
        "a year's general ledger of 1000", runs, "FinanceReports::loadNow",
        [&](int) { statementOf("General Ledger", "2024-01-01", "2024-12-31"); },
        "bare opening sum and the year's lines of 1000",
        [&](int) {
          bare.rows(
              "SELECT SUM(l.debit) - SUM(l.credit) FROM op_fin_lines l JOIN op_fin_journal j ON j.id = "
              "l.journal_id WHERE l.code = '1000' AND j.day < ?1",
              {"2024-01-01"});
          bare.rows(
              "SELECT j.day, j.id, j.memo, l.debit, l.credit FROM op_fin_lines l JOIN op_fin_journal j ON "
              "j.id = "
              "l.journal_id WHERE l.code = '1000' AND j.day >= ?1 AND j.day <= ?2 ORDER BY j.day, j.id",
              {"2024-01-01", "2024-12-31"});
        },
        "under 500 ms");
    double gap = 0;
    for (int i = 0; i < runs; ++i) {
      gap = std::max(gap, longestGap(finance::FinanceReports::load({QStringLiteral("Trial Balance"),
                                                                    QStringLiteral("2024-01-01"), today,
                                                                    QStringLiteral("1000"), false})));
    }
    std::printf("  UI loop's longest gap while a trial balance loads off it: %.1f ms (aim: under 50 ms)\n",
                gap);
  }

  // ---- 2. the main screen
  {
    QTemporaryDir dir;
    useFolder(dir);
    storeVouchers(screenVouchers);
    finance::FinanceSync::enableNow(QStringLiteral("2021-01-01"));
    auto* page = new finance::OrbayFinancePage(QStringLiteral("primary"), true);
    page->resize(1280, 720);
    page->show();
    (void)QCoro::waitFor(finance::FinanceSync::sync());  // the first import; later ones find nothing new
    while (page->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The whole history in view, so the journal lists every voucher.
    QCoro::waitFor(page->chooseDay(true, QDate(2021, 1, 1)));
    bench::BareDb bare(databaseFile());
    double gap = 0;
    bench::compare(
        "main screen refresh, nothing to import", runs, "OrbayFinancePage::refresh",
        [&](int) { gap = std::max(gap, longestGap(page->refresh())); },
        "bare reads of chart, journal and two sums",
        [&](int) {
          bare.rows("SELECT code, name, kind FROM op_fin_accounts ORDER BY code");
          bare.rows(
              "SELECT id, day, kind, memo, actor, created, reversal_of FROM op_fin_journal ORDER BY day "
              "DESC, "
              "id DESC");
          bare.rows(
              "SELECT l.code, SUM(l.debit), SUM(l.credit) FROM op_fin_journal j JOIN op_fin_lines l ON "
              "l.journal_id = j.id WHERE j.day <= ?1 GROUP BY l.code",
              {today.toStdString()});
          bare.rows(
              "SELECT l.code, SUM(l.debit), SUM(l.credit) FROM op_fin_journal j JOIN op_fin_lines l ON "
              "l.journal_id = j.id WHERE j.day <= ?1 AND j.day >= ?2 AND j.kind <> 'Auto fiscal close' GROUP "
              "BY "
              "l.code",
              {today.toStdString(), "2021-01-01"});
        },
        "under 1 s");
    std::printf("  UI loop's longest gap during a refresh: %.1f ms (aim: under 50 ms)\n", gap);
    page->showSection(QStringLiteral("Journal"));
    QCoreApplication::processEvents();
    QStringList plainRows;
    for (const auto& r : page->journalModel()->rows()) plainRows << r.title + QLatin1Char('\n') + r.subtitle;
    QStringListModel plainModel(plainRows);
    QListView plain;
    plain.setModel(&plainModel);
    plain.setUniformItemSizes(true);
    plain.resize(page->journalList()->size());
    plain.show();
    QCoreApplication::processEvents();
    // One page scrolled to and painted, at positions spread over the list.
    auto pageAt = [](QListView* list, int round) {
      QScrollBar* bar = list->verticalScrollBar();
      bar->setValue(static_cast<int>((static_cast<std::int64_t>(round) * 7919) % (bar->maximum() + 1)));
      list->viewport()->repaint();
    };
    bench::compare(
        "a page of the journal scrolled to and painted", 1000, "the journal section's list",
        [&](int round) { pageAt(page->journalList(), round); }, "plain QListView over a QStringListModel",
        [&](int round) { pageAt(&plain, round); }, "no page over 50 ms");
    std::printf("  %lld rows listed, %d and %d scroll steps\n", static_cast<long long>(plainRows.size()),
                page->journalList()->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    delete page;
  }

  // ---- 3. the documents
  {
    QTemporaryDir dir;
    finance::Statement s;
    s.title = s.shownTitle = QStringLiteral("Day Book");
    s.from = QStringLiteral("2024-01-01");
    s.to = QStringLiteral("2024-12-31");
    s.periodText = QStringLiteral("Period: 2024-01-01 \u2013 2024-12-31");
    s.note =
        QStringLiteral("Accounting posting is incomplete; review exceptions before relying on this report.");
    s.columns = {QStringLiteral("Date"),        QStringLiteral("Voucher"), QStringLiteral("Account"),
                 QStringLiteral("Description"), QStringLiteral("Debit"),   QStringLiteral("Credit")};
    auto rowsOf = [](int n) {
      std::vector<QStringList> rows;
      for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("2024-03-14"), QString::number(i + 1),
                        QStringLiteral("1000 Cash in hand"), QStringLiteral("orders:INV-A1-%1").arg(i + 1),
                        QStringLiteral("115.00"), QStringLiteral("0.00")});
      return rows;
    };
    s.rows = rowsOf(csvRows);
    s.totals = QStringLiteral("Total debit: 1150.00 | Total credit: 1150.00 | Difference: 0.00");
    bench::compare(
        "CSV of the rows", runs, "FinanceReports::writeCsv",
        [&](int) { finance::FinanceReports::writeCsv(s, dir.path()); }, "the cells joined, one QFile write",
        [&](int) {
          QString text;
          for (const QStringList& r : s.rows) text += r.join(QLatin1Char(',')) + QStringLiteral("\r\n");
          QFile f(dir.filePath("bare.csv"));
          (void)f.open(QIODevice::WriteOnly);
          f.write(text.toUtf8());
        },
        "under 1 s");
    s.rows = rowsOf(pdfRows);
    std::size_t bytes = 0;
    bench::compare(
        "PDF of the rows", std::min(runs, 3), "FinanceReports::pdf",
        [&](int) { bytes = finance::FinanceReports::pdf(s, false).size(); },
        "bare QPdfWriter drawing the rows",
        [&](int) {
          QPdfWriter writer(dir.filePath("bare.pdf"));
          writer.setPageSize(QPageSize(QPageSize::A4));
          writer.setPageOrientation(QPageLayout::Landscape);
          writer.setResolution(72);
          QPainter p(&writer);
          double y = 28;
          for (const QStringList& r : s.rows) {
            if (y > 560) {
              writer.newPage();
              y = 28;
            }
            p.drawText(QPointF(28, y), r.join(QStringLiteral("    ")));
            y += 18;
          }
        },
        "under 5 s");
    std::printf("  the PDF: %zu bytes\n", bytes);
  }
  return 0;
}

}  // namespace finance_reports_bench
