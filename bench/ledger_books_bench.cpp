// The day book and the sundry balances at shop scale, each against bare
// SQLite reading and parsing the same rows in the same run, A and B
// interleaved:
//   - the day book of one day (its documents by their time indexes, every
//     party's ledger) against bare SQLite parsing that day's rows and every
//     party; aim under 100 ms;
//   - the sundry debtors' load, all parties and a week's filter, against
//     bare SQLite parsing every customer (and the week's orders); aim under
//     500 ms;
//   - a search keystroke over the loaded debtors (the rows shown and the
//     three totals) against a bare loop lower-casing and matching the
//     names; aim under 16 ms;
//   - a 10,000-row day book PDF against the layout kit's own table of the
//     same cells, with the peak memory each adds; aim under 5 s, bounded;
//   - the UI thread while the two screens load on the thread pool: the
//     longest gap of a 1 ms timer, beside the same timer idle; aim under
//     50 ms.
// A timed program; run it by hand:
//   build/bin/ledger_books_bench [orders=100000] [purchases=10000] [expenses=20000]
//                                [customers=2000] [suppliers=500] [entries=50] [runs=10]

#include <app/accounting/day_book.h>
#include <app/accounting/party_ledgers.h>
#include <app/accounting/sundry_balances.h>
#include <app/accounting_pages/day_book_page.h>
#include <app/accounting_pages/legacy_book_pages.h>
#include <app/accounting_pages/sundry_pages.h>
#include <app/printing/pdf_layout.h>
#include <app/printing/pdf_text_support.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_fakes.h>
#include <bench/bench_support.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace ledger_books_bench {

using bench::Clock;
using bench::msSince;
using store::Record;

namespace {

using bench::resetPeak;
using bench::statusKb;

// The longest gap between ticks of a 1 ms timer on this thread until
// `done`, with the event loop running, and the thread's own CPU time in
// it: a long gap of little CPU was this thread waiting for a core.
struct Gap {
  double ms = 0, cpuMs = 0, busiestMs = 0;
};
Gap longestGap(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer total;
  total.start();
  const bench::StallWatch watch;
  while (!done() && total.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return {watch.worstMs(), watch.worstCpuMs(), watch.busiestMs()};
}

void printGap(const char* what, const Gap& gap) {
  std::printf("  %s: UI timer longest gap %.1f ms, its own CPU in it %.1f ms, busiest %.1f ms (aim under 50 ms)\n",
              what, gap.ms, gap.cpuMs, gap.busiestMs);
}

}  // namespace

ORBAY_BENCH_CASE(ledger_books_bench) {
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
      o["customerName"] = "Customer " + std::to_string(i % std::max(1, customers));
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
                        {"debit", 1000 + i % 700},
                        {"credit", 1000 + i % 500},
                        {"transactions", ledger(i, true)}};
      store::Customer::insertRow(tx.db(), QString::fromStdString(c["id"].get<std::string>()), c, true);
    }
    tx.commit();
    for (int i = 0; i < suppliers; ++i)
      store::Supplier::add(Record{{"id", "V" + std::to_string(i)},
                                  {"name", "Supplier " + std::to_string(i)},
                                  {"debit", 300 + i % 40},
                                  {"credit", 300 + i % 70},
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
  const accounting::BookPeriod day = accounting::BookPeriod::day(today);
  bench::compare(
      "day book, one day", runs, "the book's read and rows",
      [&](int) {
        if (accounting::computeDayBook(day).rows.empty()) std::abort();
      },
      "bare SQLite: the day's rows by key column, every party, parsed", bareDay, "under 100 ms");
  // The same day after a customer's ledger was written (as by a receipt):
  // every party's text is read and compared, and only that party decoded;
  // and the first read of the program, which decodes every ledger.
  int receipt = 0;
  auto writeOne = [&] {
    const QString id = "C" + QString::number(receipt % std::max(1, customers));
    if (!store::Customer::patch(id, Record{{"note", "receipt " + std::to_string(++receipt)}})) std::abort();
  };
  bench::compare(
      "day book, one day, after a customer's write", runs, "a customer written, then the book",
      [&](int) {
        writeOne();
        if (accounting::computeDayBook(day).rows.empty()) std::abort();
      },
      "a customer written, then bare SQLite's day",
      [&](int r) {
        writeOne();
        bareDay(r);
      },
      "under 100 ms");
  // What the round before kept is forgotten before each pair, untimed: the
  // program's first read has nothing kept to free.
  bench::report("day book, one day, the program's first read", "the book, no ledger kept",
                "bare SQLite: the day's rows by key column, every party, parsed",
                bench::interleave(
                    runs,
                    [&](int) {
                      if (accounting::computeDayBook(day).rows.empty()) std::abort();
                    },
                    bareDay, 2, [](int) { accounting::forgetPartyLedgersForTesting(); }),
                "under 100 ms");

  // What the kept ledgers hold: the heap in use with them read afresh,
  // against none kept.
  {
    accounting::forgetPartyLedgersForTesting();
    const std::size_t before = mallinfo2().uordblks;
    const auto keptCustomers = accounting::partyLedgers(accounting::PartySide::customers);
    const auto keptSuppliers = accounting::partyLedgers(accounting::PartySide::suppliers);
    const double held = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
    std::printf("the parties' ledgers kept: %zu entries, %.1f MB of heap held\n",
                keptCustomers->entries.size() + keptSuppliers->entries.size(), held);
  }

  // The sundry load: every customer, and a week's filter.
  auto bareCustomers = [&](int) {
    if (parseAll("SELECT data FROM customers") == 0) std::abort();
  };
  bench::compare(
      "sundry debtors, all parties", runs, "the load: parties, balances, sort",
      [&](int) {
        if (accounting::loadSundryParties(accounting::SundrySide::debtors, {}).empty()) std::abort();
      },
      "bare SQLite: every customer parsed", bareCustomers, "under 500 ms");
  const accounting::SundryFilter week{.day = std::nullopt, .range = std::pair{today.addDays(-6), today}};
  const std::int64_t weekFrom = QDateTime(today.addDays(-6), QTime(0, 0)).toMSecsSinceEpoch();
  bench::compare(
      "sundry debtors, a week's filter", runs, "the load: the week's orders, every ledger",
      [&](int) {
        if (accounting::loadSundryParties(accounting::SundrySide::debtors, week).empty()) std::abort();
      },
      "bare SQLite: the week's orders by key column, every customer, parsed",
      [&](int) {
        std::size_t n =
            parseAll("SELECT data FROM orders WHERE key_timestamp BETWEEN " +
                     std::to_string(weekFrom * 1000) + " AND " + std::to_string(dayTo * 1000 + 999));
        n += parseAll("SELECT data FROM customers");
        if (n == 0) std::abort();
      },
      "under 500 ms");

  // A keystroke over the loaded list.
  const auto parties = accounting::loadSundryParties(accounting::SundrySide::debtors, {});
  QStringList names;
  for (const auto& p : parties) names << p.name;
  const QString keys[] = {"1", "12", "123", "05101", "customer 9"};
  bench::compare(
      "sundry debtors, a search keystroke", runs * 10, "the rows shown and the three totals",
      [&](int r) {
        const auto shown = accounting::sundryVisible(parties, keys[r % 5]);
        const auto totals = accounting::sundryTotals(parties, shown);
        if (totals.open < 0) std::abort();
      },
      "bare loop: each name lower-cased and matched",
      [&](int r) {
        int n = 0;
        for (const QString& name : names) n += name.toLower().contains(keys[r % 5]);
        if (n < 0) std::abort();
      },
      "under 16 ms");

  // A 10,000-row day book PDF.
  accounting::DayBook big;
  for (int i = 0; i < 10000; ++i)
    big.rows.push_back({(nowMs - i * 60000LL) * 1000, accounting::DayBookKind::sale,
                        "INV-" + QString::number(i) + QString::fromUtf8(" • Cash"),
                        "Sale - Customer " + QString::number(i % 2000), "Sale", 100.0 + i % 900, true});
  big.totalDebit = 1e6;
  accounting::BookCompany company;
  company.name = "Noor Trading";
  const std::vector<printing::PdfColumn> columns = {{"Date & Time", 2},  {"Particulars", 3},
                                                    {"Ref / Status", 2}, {"Type", 1.5},
                                                    {"Debit", 1.5},      {"Credit", 1.5}};
  std::vector<QStringList> cells;
  for (const auto& r : big.rows)
    cells.push_back({QDateTime::fromMSecsSinceEpoch(r.timestamp / 1000).toString("dd/MM/yyyy hh:mm a"),
                     r.particulars, r.displayRef, r.type, accounting::amountText(r.amount), "-"});
  long peakA = 0, peakB = 0;
  bench::compare(
      "day book PDF, 10,000 rows", 3, "the statement",
      [&](int) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        if (accounting::dayBookPdf(big, company, accounting::BookPeriod::allTime(), today).isEmpty())
          std::abort();
        peakA = std::max(peakA, statusKb("VmHWM:") - before);
      },
      "the layout kit's own table of the same cells",
      [&](int) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        printing::PdfLayout doc(printing::PdfPageFormat::a4(), printing::PrintFonts::pdf("en"));
        doc.table(columns, cells, 10);
        if (doc.toPdf("t").isEmpty()) std::abort();
        peakB = std::max(peakB, statusKb("VmHWM:") - before);
      },
      "under 5 s, memory bounded", 1);
  std::printf("  peak memory added: statement %ld MB, kit's table %ld MB\n", peakA / 1024, peakB / 1024);

  // The UI thread while the screens load, beside the same wait with nothing
  // to load (what the machine's load alone costs the timer).
  for (int r = 0; r < 3; ++r) {
    QElapsedTimer idle;
    idle.start();
    const Gap idleGap = longestGap([&] { return idle.elapsed() > 3000; });
    std::printf("idle, 3 s of the event loop: UI timer longest gap %.1f ms\n", idleGap.ms);
    auto* page = new accounting::LegacyDayBookPage;
    page->resize(800, 1000);
    page->show();
    page->setPeriod(accounting::BookPeriod::allTime());
    const auto t0 = Clock::now();
    const Gap gap = longestGap([&] { return !page->isLoading(); });
    std::printf("day book, All Time on the page: %zu rows in %.0f ms\n", page->book().rows.size(), msSince(t0));
    printGap("day book", gap);
    const auto closing = Clock::now();
    delete page;
    std::printf("day book closed with its rows: %.1f ms on the UI thread (aim under 50 ms)\n",
                msSince(closing));
    auto* cash = new accounting::LegacyCashBookPage;
    cash->resize(800, 1000);
    cash->show();
    cash->selectBook(QString::fromLatin1(accounting::kAllCashAndBank));
    cash->setPeriod(accounting::BookPeriod::allTime());
    const auto t2 = Clock::now();
    const Gap cashGap = longestGap([&] { return !cash->isLoading(); });
    std::printf("cash and bank book (All), All Time on the page: %zu rows in %.0f ms\n",
                cash->book().rows.size(), msSince(t2));
    printGap("cash book", cashGap);
    const auto cashClosing = Clock::now();
    delete cash;
    std::printf("cash book closed with its rows: %.1f ms on the UI thread (aim under 50 ms)\n",
                msSince(cashClosing));
    // The sundry page from its making: its first show and its rows are
    // both the UI thread's, and the page is made, shown and loaded inside
    // the watch, as a tap on its tile makes it: once right after the cash
    // book closed (its 169,000 rows still being freed on the pool), and
    // once with the pool idle.
    for (const bool settled : {false, true}) {
      if (settled) QThreadPool::globalInstance()->waitForDone();
      const char* when = settled ? "with the pool idle" : "right after the cash book closed";
      const auto t1 = Clock::now();
      accounting::SundryDebtorsPage* sundry = nullptr;
      QTimer::singleShot(0, [&] {
        sundry = new accounting::SundryDebtorsPage;
        sundry->resize(800, 1000);
        sundry->show();
      });
      const Gap sundryGap = longestGap([&] { return sundry && !sundry->isLoading(); });
      const double loaded = msSince(t1);
      // The rows' first paint comes in the turns after the load.
      QElapsedTimer painted;
      painted.start();
      const Gap shownGap = longestGap([&] { return painted.elapsed() > 300; });
      std::printf("sundry debtors on the page, %s: %zu parties in %.0f ms\n", when, sundry->parties().size(),
                  loaded);
      printGap("sundry debtors, made and loaded", sundryGap);
      printGap("sundry debtors, 300 ms after", shownGap);
      // A keystroke that empties the list and the one that brings it back.
      const auto keyed = Clock::now();
      sundry->setSearch(QStringLiteral("no such party"));
      sundry->setSearch(QString());
      QCoreApplication::processEvents();
      std::printf(
          "sundry debtors, two keystrokes with their repaint: %.1f ms on the UI thread (aim under 16 ms)\n",
          msSince(keyed));
      const auto sundryClosing = Clock::now();
      delete sundry;
      std::printf("sundry debtors closed: %.1f ms on the UI thread (aim under 50 ms)\n", msSince(sundryClosing));
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace ledger_books_bench
