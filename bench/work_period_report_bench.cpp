// The work-period report's loads on a real store: `periods` closed periods
// whose snapshots hold `orders` orders each and a live period of `orders`
// orders in the orders table. Measured, each against bare SQLite on a
// connection of its own summing the same JSON in the same run, A and B
// interleaved: the first load (every snapshot summed), the 15-second reload
// (the closed figures kept, the live period summed again) with the memory
// it adds, the UI thread's share of a reload (the filter and the banner's
// totals over the loaded rows), and the summary's product sales over every
// period. A small timed program: run it by hand:
//   build/bin/work_period_report_bench [periods=365] [orders=300] [runs=10]

#include <bench/bench_support.h>

#include <app/platform/data_paths.h>
#include <app/reports/work_period_report.h>
#include <app/reports/work_period_report_figures.h>
#include <app/sales/work_periods.h>
#include <app/store/database.h>
#include <app/store/order.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace work_period_report_bench {

using store::Record;

// An order of about 1 KB: the figures' keys, the payment parts and three
// cart lines; every seventh amount stored as text.
Record order(int n, const std::string& period, std::int64_t timestamp) {
  Record cart = Record::object();
  for (int i = 0; i < 3; ++i) {
    const int p = (n * 7 + i * 131) % 400;
    cart["P" + std::to_string(p)] = {{"name", "Product " + std::to_string(p)},
                                     {"price", 5 + p % 9},
                                     {"quantity", 1 + i % 3},
                                     {"tax", 15},
                                     {"taxType", "inclusive"}};
  }
  static const char* statuses[] = {"Paid", "Paid", "Credit", "Unpaid", "Paid"};
  const double total = 20 + n % 50;
  Record o{{"id", "INV-" + period + "-" + std::to_string(n)},
           {"timestamp", timestamp},
           {"workPeriodId", period},
           {"paymentStatus", statuses[n % 5]},
           {"paymentMethod", "Cash"},
           {"customerName", "Customer " + std::to_string(n % 97)},
           {"taxTotal", total * 0.13},
           {"taxableTotal", total * 0.87},
           {"cashAmount", n % 5 == 2 ? total / 2 : total},
           {"cardAmount", 0},
           {"upiAmount", 0},
           {"creditAmount", n % 5 == 2 ? total / 2 : 0},
           {"cart", cart}};
  if (n % 7 == 0)
    o["finalTotal"] = std::to_string(int(total));
  else
    o["finalTotal"] = total;
  return o;
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

// B: the same count and sums over JSON, written plainly.
const char* kBareSums =
    "SELECT count(*), total(json_extract(v,'$.finalTotal')), total(json_extract(v,'$.taxTotal')), "
    "total(json_extract(v,'$.cashAmount')), total(json_extract(v,'$.cardAmount')), "
    "total(json_extract(v,'$.upiAmount')), "
    "total(CASE json_extract(v,'$.paymentStatus') WHEN 'Paid' THEN json_extract(v,'$.finalTotal') END) ";

ORBAY_BENCH_CASE(work_period_report_bench) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int periods = bench::argOr(argc, argv, 1, 365);
  const int orders = bench::argOr(argc, argv, 2, 300);
  const int runs = bench::argOr(argc, argv, 3, 10);
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

  const std::int64_t day = 86'400'000'000LL;
  const std::int64_t first = std::int64_t(1735689600000000);
  {
    const auto t0 = bench::Clock::now();
    sales::WorkPeriod::ensureTable();
    store::Database::write([&](SQLite::Database& db) {
      store::Transaction tx;
      SQLite::Statement q(db,
                          "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
                          "VALUES (?, ?, ?, 'Ali', ?)");
      for (int p = 0; p < periods; ++p) {
        const std::string id = "WP-" + std::to_string(p);
        std::string snapshot = "[";
        for (int n = 0; n < orders; ++n)
          snapshot +=
              (n ? "," : "") + store::encodeDocument(order(n, id, first + p * day + n * 60'000'000LL));
        snapshot += "]";
        q.reset();
        q.bind(1, id);
        q.bind(2, first + p * day);
        q.bind(3, first + p * day + day / 2);
        q.bind(4, snapshot);
        q.exec();
      }
      SQLite::Statement live(db,
                             "INSERT INTO work_periods (id, started_at, ended_at, account_name, snapshot) "
                             "VALUES ('WP-LIVE', ?, NULL, 'Ali', NULL)");
      live.bind(1, first + periods * day);
      live.exec();
      tx.commit();
    });
    store::Transaction tx;
    for (int n = 0; n < orders; ++n)
      store::Order::add(order(n, "WP-LIVE", first + periods * day + n * 60'000'000LL));
    tx.commit();
    std::printf("stored %d closed periods of %d orders and a live one in %.0f ms\n", periods, orders,
                bench::msSince(t0));
  }

  bench::BareDb bare(store::Database::openPath().toStdString());
  const std::string bareSnapshots =
      std::string(kBareSums) +
      "FROM (SELECT o.value AS v FROM work_periods p, json_each(p.snapshot) o WHERE p.id = ?)";
  const std::string bareLive =
      std::string(kBareSums) + "FROM (SELECT data AS v FROM orders WHERE key_workPeriodId = 'WP-LIVE')";
  const auto bareAll = [&] {
    for (int p = 0; p < periods; ++p) bare.rows(bareSnapshots, {"WP-" + std::to_string(p)});
    bare.rows(bareLive);
  };

  std::vector<reports::WorkPeriodReportRow> rows;
  bench::compare(
      "first load: every period's figures", runs, "loadWorkPeriodReport, nothing kept",
      [&](int) {
        reports::WorkPeriodFigureCache fresh;
        rows = reports::loadWorkPeriodReport(fresh);
      },
      "bare sums over every snapshot and the live orders", [&](int) { bareAll(); }, "A under 1000 ms");

  reports::WorkPeriodFigureCache kept;
  rows = reports::loadWorkPeriodReport(kept);
  const double before = residentMb();
  bench::compare(
      "reload: the closed figures kept, the live period summed", runs * 5, "loadWorkPeriodReport, kept",
      [&](int) { rows = reports::loadWorkPeriodReport(kept); }, "bare sums over the live orders",
      [&](int) { bare.rows(bareLive); }, "A under 300 ms");
  std::printf("  memory after the reloads: %+.1f MB resident (aim: under 20 MB added)\n",
              residentMb() - before);

  reports::WorkPeriodReportFilters filters;
  double shownSales = 0;
  bench::compare(
      "a reload's UI-thread share: filter, order and the banner's totals", runs * 5,
      "filteredWorkPeriods + totals",
      [&](int) { shownSales = reports::workPeriodTotals(reports::filteredWorkPeriods(rows, filters)).sales; },
      "a plain copy of the rows",
      [&](int) {
        auto copy = rows;
        shownSales += double(copy.size()) * 0;
      },
      "A under 50 ms");
  std::printf("  (%zu periods, sales %.2f)\n", rows.size(), shownSales);

  std::size_t products = 0;
  const std::string bareLines =
      "SELECT json_extract(l.value,'$.name'), json_extract(l.value,'$.quantity'), "
      "json_extract(l.value,'$.price') "
      "FROM work_periods p, json_each(p.snapshot) o, json_each(o.value,'$.cart') l WHERE p.id = ? "
      "AND lower(json_extract(o.value,'$.paymentStatus')) = 'paid'";
  bench::compare(
      "summary: product sales over every period", runs, "workPeriodProductSales",
      [&](int) { products = reports::workPeriodProductSales(rows).size(); },
      "bare json_each over every snapshot",
      [&](int) {
        for (int p = 0; p < periods; ++p) bare.rows(bareLines, {"WP-" + std::to_string(p)});
      },
      "A under 500 ms");
  std::printf("  (%zu products)\n", products);
  return 0;
}

}  // namespace work_period_report_bench
