// The older books at shop scale, each against bare SQLite reading and
// parsing the same tables' rows in the same run, A and B interleaved:
//   - the balance sheet, trial balance and profit and loss of "All Time"
//     (every row of the five tables) against bare SQLite reading and
//     parsing every row's JSON; aim under 1 s each;
//   - the same books of one day (the time indexes) against bare SQLite
//     reading that day's rows by their key columns and every party; aim
//     under 300 ms each;
//   - the cash and bank book and the general ledger ("All") alike: their
//     opening balance needs every earlier sale, which the order table's list
//     index gives without reading a document;
//   - the balance sheet of "All Time" against the same figures from every
//     sale's whole document decoded (and a check that both agree), and
//     against bare SQLite summing the sales over the same key columns (the
//     records list's) with the other tables' rows parsed.
// The books compute on a worker (the pages hand them to the thread pool),
// which reads the sales, the customers and, for "All Time", each half of
// the sales' documents on other threads of the pool; the UI thread only
// applies the finished rows, at most 21 of them.
// A timed program; run it by hand:
//   build/bin/legacy_books_bench [orders=100000] [purchases=10000] [expenses=20000]
//                                [customers=2000] [suppliers=500] [entries=50] [runs=10]

#include <app/accounting/book_documents.h>
#include <app/accounting/book_figures.h>
#include <app/accounting/cash_book.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QDateTime>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

namespace legacy_books_bench {

using bench::Clock;
using bench::msSince;
using store::Record;

ORBAY_BENCH_CASE(legacy_books_bench) {
  QApplication app(argc, argv);
  const int orders = bench::argOr(argc, argv, 1, 100000);
  const int purchases = bench::argOr(argc, argv, 2, 10000);
  const int expenses = bench::argOr(argc, argv, 3, 20000);
  const int customers = bench::argOr(argc, argv, 4, 2000);
  const int suppliers = bench::argOr(argc, argv, 5, 500);
  const int entries = bench::argOr(argc, argv, 6, 50);
  const int runs = bench::argOr(argc, argv, 7, 10);
  const bench::TempDataRoot dir;

  // A year of documents, the newest today; about 270 orders a day.
  const QDateTime now = QDateTime::currentDateTime();
  const std::int64_t nowMs = now.toMSecsSinceEpoch();
  const std::int64_t yearMs = 365LL * 86400 * 1000;
  std::mt19937 rnd(7);
  {
    const auto t0 = Clock::now();
    store::Order::ensureTable();
    store::Purchase::ensureTable();
    store::Expense::ensureTable();
    store::Customer::ensureTable();
    store::Transaction tx;
    for (int i = 0; i < orders; ++i) {
      Record o = bench::syntheticOrder(i, rnd);
      const std::int64_t ms = nowMs - yearMs * (orders - 1 - i) / std::max(1, orders);
      o["id"] = "INV-" + std::to_string(i);
      o["timestamp"] = ms * 1000;
      store::Order::insertRow(tx.db(), QString::fromStdString(o["id"].get<std::string>()), o, true);
    }
    for (int i = 0; i < purchases; ++i) {
      const std::int64_t ms = nowMs - yearMs * (purchases - 1 - i) / std::max(1, purchases);
      const Record p = {{"id", "PUR-" + std::to_string(i)},
                        {"timestamp", ms},
                        {"finalTotal", 100 + i % 900},
                        {"taxTotal", 15},
                        {"paymentStatus", i % 3 ? "Paid" : "Credit"},
                        {"paymentMethod", i % 3 ? (i % 2 ? "Cash" : "Card") : "None"},
                        {"supplierName", "Supplier " + std::to_string(i % std::max(1, suppliers))},
                        {"items", Record::array({{{"id", "P1"}, {"baseQty", 4}, {"taxableAmount", 85}}})}};
      store::Purchase::insertRow(tx.db(), QString::fromStdString(p["id"].get<std::string>()), p, true);
    }
    for (int i = 0; i < expenses; ++i) {
      const std::int64_t ms = nowMs - yearMs * (expenses - 1 - i) / std::max(1, expenses);
      const Record e = {{"id", "EXP-" + std::to_string(i)},
                        {"timestamp", ms},
                        {"amount", 10 + i % 250},
                        {"paymentMethod", i % 4 ? "Cash" : "Bank Transfer"},
                        {"category", i % 5 ? "Rent" : "Utilities"},
                        {"note", "Paid at the counter"}};
      store::Expense::insertRow(tx.db(), QString::fromStdString(e["id"].get<std::string>()), e, true);
    }
    auto ledger = [&](int n, bool customer) {
      Record list = Record::array();
      for (int k = 0; k < entries; ++k) {
        const std::int64_t ms = nowMs - yearMs * (entries - 1 - k) / std::max(1, entries);
        const bool receipt = k % 2 == 1;
        list.push_back(
            {{"date", ms},
             {"debit", customer != receipt ? 50 + k : 0},
             {"credit", customer != receipt ? 0 : 40 + k},
             {"voucher", receipt ? (customer ? "Receipt" : "Payment") : (customer ? "Bill" : "Purchase")},
             {"ref", receipt ? (customer ? "RCPT-" : "PAY-") + std::to_string(k) + " | Cash"
                             : "INV-" + std::to_string(n * entries + k)}});
      }
      return list;
    };
    for (int i = 0; i < customers; ++i) {
      const Record c = {{"id", "C" + std::to_string(i)},
                        {"name", "Customer " + std::to_string(i)},
                        {"phone", "05" + std::to_string(10000000 + i)},
                        {"transactions", ledger(i, true)}};
      store::Customer::insertRow(tx.db(), QString::fromStdString(c["id"].get<std::string>()), c, true);
    }
    tx.commit();
    for (int i = 0; i < suppliers; ++i)
      store::Supplier::add(Record{{"id", "V" + std::to_string(i)},
                                  {"name", "Supplier " + std::to_string(i)},
                                  {"transactions", ledger(i, false)}});
    std::printf(
        "loaded %d orders, %d purchases, %d expenses, %d customers and %d suppliers of %d entries in %.0f "
        "ms\n",
        orders, purchases, expenses, customers, suppliers, entries, msSince(t0));
  }
  const QString copy = dir.path() + "/bare_copy.db";
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());

  auto parseAll = [&](const std::string& sql) {
    auto& q = bare.st(sql);
    std::size_t n = 0;
    while (q.executeStep()) n += Record::parse(q.getColumn(0).getString()).size();
    return n;
  };
  auto bareAllTime = [&](int) {
    std::size_t n = 0;
    for (const char* t : {"orders", "purchases", "expenses", "customers", "suppliers"})
      n += parseAll(std::string("SELECT data FROM ") + t);
    if (n == 0) std::abort();
  };
  const QDate today = now.date();
  const std::int64_t dayFrom = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
  const std::int64_t dayTo = QDateTime(today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch() - 1;
  auto bareDay = [&](int) {
    std::size_t n = parseAll("SELECT data FROM orders WHERE key_timestamp BETWEEN " +
                             std::to_string(dayFrom * 1000) + " AND " + std::to_string(dayTo * 1000 + 999));
    for (const char* t : {"purchases", "expenses"})
      n += parseAll(std::string("SELECT data FROM ") + t + " WHERE key_timestamp BETWEEN " +
                    std::to_string(dayFrom) + " AND " + std::to_string(dayTo));
    for (const char* t : {"customers", "suppliers"}) n += parseAll(std::string("SELECT data FROM ") + t);
    if (n == 0) std::abort();
  };

  const accounting::BookPeriod all = accounting::BookPeriod::allTime();
  const accounting::BookPeriod day = accounting::BookPeriod::day(today);
  struct Book {
    const char* name;
    std::function<void(const accounting::BookPeriod&)> run;
  } books[] = {
      {"balance sheet",
       [](const accounting::BookPeriod& p) {
         if (accounting::computeBalanceSheet(p).empty()) std::abort();
       }},
      {"trial balance",
       [](const accounting::BookPeriod& p) {
         if (accounting::computeTrialBalance(p).entries.empty()) std::abort();
       }},
      {"profit and loss",
       [](const accounting::BookPeriod& p) {
         if (accounting::computeProfitAndLoss(p).empty()) std::abort();
       }},
      {"cash and bank book (All)",
       [](const accounting::BookPeriod& p) {
         if (accounting::computeCashBook(accounting::kAllCashAndBank, p).closing == 0) std::abort();
       }},
      {"general ledger (All)",
       [](const accounting::BookPeriod& p) {
         if (accounting::computeGeneralLedger("All", p).closing == 0) std::abort();
       }},
  };
  // The same figures with every sale's whole document decoded through the
  // order view: the read the list index replaces, and a check at shop scale
  // that both give the same books.
  {
    using accounting::BookPeriod;
    auto whole = [](const BookPeriod& p) {
      return accounting::balanceSheet(accounting::ledgerSums(accounting::readBookDocuments(p), p));
    };
    for (const BookPeriod& p : {all, day}) {
      const accounting::BalanceSheet a = accounting::computeBalanceSheet(p), b = whole(p);
      if (a.liabilities != b.liabilities || a.assets != b.assets || a.totalAssets != b.totalAssets) {
        std::printf("the balance sheet of %s differs from the whole documents' one\n",
                    accounting::periodText(p).toUtf8().constData());
        std::abort();
      }
    }
    bench::compare(
        "balance sheet, All Time, against the documents decoded", runs, "the book's read and figures",
        [&](int) { accounting::computeBalanceSheet(all); },
        "every sale's document decoded through the order view", [&](int) { whole(all); });
  }
  // The floor of a book of All Time: the sales summed in SQL over the same
  // key columns of the records list's index the books read, the other
  // tables' rows parsed (their amounts are kept in no key column).
  auto bareSums = [&](int) {
    auto& q = bare.st(
        "SELECT list_mode, count(*), sum(list_total), sum(list_tax), sum(list_cash), sum(list_card), "
        "sum(list_upi) FROM orders GROUP BY list_mode");
    double sum = 0;
    while (q.executeStep()) sum += q.getColumn(2).getDouble();
    std::size_t n = 0;
    for (const char* t : {"purchases", "expenses", "customers", "suppliers"})
      n += parseAll(std::string("SELECT data FROM ") + t);
    if (n == 0 && sum == 0) std::abort();
  };
  bench::compare(
      "balance sheet, All Time, against a bare SUM over the same key columns", runs,
      "the book's read and figures", [&](int) { accounting::computeBalanceSheet(all); },
      "bare SQLite: the sales' SUM by the list columns, the rest parsed", bareSums);
  for (const Book& b : books) {
    const std::string allTitle = std::string(b.name) + ", All Time";
    bench::compare(
        allTitle.c_str(), runs, "the book's read and figures", [&](int) { b.run(all); },
        "bare SQLite: every row of the five tables parsed", bareAllTime, "under 1 s");
    const std::string dayTitle = std::string(b.name) + ", one day";
    bench::compare(
        dayTitle.c_str(), runs, "the book's read and figures", [&](int) { b.run(day); },
        "bare SQLite: the day's rows by key column, every party, parsed", bareDay, "under 300 ms");
  }
  return 0;
}

}  // namespace legacy_books_bench
