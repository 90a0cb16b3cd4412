// The customer ledger's work at shop scale, each against bare work of the
// same size in the same run, A and B interleaved:
//   - a payment among N customers of E entries each (off the UI thread, as
//     the ledger page runs it: re-read, number, append, write) against bare
//     SQLite reading, decoding, appending to and writing back the same row
//     in one durable transaction on its own connection (to a copy of the
//     file, which keeps the store's triggers); wall and the worker's thread
//     CPU; and once, cold, the first payment after the load;
//   - a change of the period of a ledger of L entries (what the page runs on
//     the UI thread) against a bare loop summing the same entries' amounts;
//   - a keystroke in the customers list's search over N customers against a
//     bare loop of QString::contains over the same texts;
//   - the customers page opened over N customers (read off the UI thread,
//     shown and painted) against a plain QListView over a QStringListModel
//     of the names, read by bare SQLite on a worker; the UI thread's CPU
//     beside the wall time, and the longest turn of its event loop;
//   - a keystroke in the page's search field, painted, against the plain
//     list's model given the matching names and painted;
//   - the edit that renames R of O orders (sale-sized, about 3 KB each)
//     against bare SQLite rewriting the same rows in one transaction.
// A timed program; run it by hand:
//   build/bin/customer_ledger_bench [customers=10000] [entries=50] [ledger=10000] [orders=50000]
//   [renamed=500] [runs=30]

#include <app/customers/customer_record.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customers_page.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <app/ui/controls_text_field.h>

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace customer_ledger_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;
using store::Record;

Record entry(int n, bool receipt) {
  return receipt ? customers::receiptEntry(1700000000000LL + n * 60000LL, 10, n + 1, "By Cash")
                 : Record{{"date", 1700000000000LL + n * 60000LL},
                          {"debit", 25.0},
                          {"credit", 0.0},
                          {"voucher", "Bill"},
                          {"ref", "INV-" + std::to_string(n)}};
}

ORBAY_BENCH_CASE(customer_ledger_bench) {
  QApplication app(argc, argv);
  const int customerCount = bench::argOr(argc, argv, 1, 10000);
  const int entries = bench::argOr(argc, argv, 2, 50);
  const int ledgerSize = bench::argOr(argc, argv, 3, 10000);
  const int orderCount = bench::argOr(argc, argv, 4, 50000);
  const int renamed = bench::argOr(argc, argv, 5, 500);
  const int runs = bench::argOr(argc, argv, 6, 30);
  const bench::TempDataRoot dir;

  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    for (int c = 0; c < customerCount; ++c) {
      Record ledger = Record::array();
      for (int e = 0; e < entries; ++e) ledger.push_back(entry(c * entries + e, e % 5 == 0));
      store::Customer::add(Record{{"id", "C" + std::to_string(c)},
                                  {"name", "Customer " + std::to_string(c)},
                                  {"phone", "05" + std::to_string(c)},
                                  {"address", "Street " + std::to_string(c % 97)},
                                  {"debit", 1000.0},
                                  {"credit", 100.0},
                                  {"transactions", ledger}});
    }
    std::mt19937 rnd(7);
    for (int o = 0; o < orderCount; ++o) {
      const bool named =
          o % (orderCount / std::max(renamed, 1)) == 0 && o / (orderCount / std::max(renamed, 1)) < renamed;
      Record order = bench::syntheticOrder(o, rnd);
      order["id"] = "INV-" + std::to_string(o);
      order["customerName"] = named ? "Customer 7" : "Walk In Customer";
      order["customerPhone"] = named ? "057" : "";
      store::Order::add(order);
    }
    tx.commit();
    std::printf("loaded %d customers of %d entries and %d orders in %.0f ms\n", customerCount, entries,
                orderCount, msSince(t0));
  }
  // The bare side works on a copy of the file, so that its rows are not the
  // ones the store's payments change.
  const QString copy = dir.path() + "/bare_copy.db";
  store::Database::write([&](SQLite::Database& db) { db.exec("VACUUM INTO '" + copy.toStdString() + "'"); });
  bench::BareDb bare(copy.toStdString());
  {
    const auto t0 = Clock::now();
    offThread([&] { customers::receivePayment("C0", 1, "By Cash", 0); });
    std::printf("cold payment (the first after the load): %.0f ms, worker CPU %.0f ms\n", msSince(t0),
                bench::workerCpuMs());
  }

  // ---- a payment
  int paid = 0;
  auto compared = bench::compare(
      "payment", runs, "customers::receivePayment, off-thread",
      [&](int) {
        offThread([&] {
          customers::receivePayment("C" + QString::number(paid++ % customerCount), 12.5, "By Cash", 0);
        });
      },
      "bare SQLite read, decode, append, write in one transaction",
      [&](int r) {
        offThread([&] {
          const std::string id = "C" + std::to_string((r * 7919) % customerCount);
          bare.db().exec("BEGIN IMMEDIATE");
          auto& q = bare.st("SELECT data FROM customers WHERE id = ?");
          q.bind(1, id);
          Record doc = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
          q.reset();
          doc["transactions"].push_back(customers::receiptEntry(0, 12.5, 1, "By Cash"));
          doc["credit"] = store::num(doc, "credit") + 12.5;
          auto& u = bare.st("UPDATE customers SET data = ? WHERE id = ?");
          u.bind(1, doc.dump());
          u.bind(2, id);
          u.exec();
          bare.db().exec("COMMIT");
        });
      },
      "under 200 ms");
  (void)compared;

  // ---- a change of period on a long ledger
  Record big = Record::object();
  big["transactions"] = Record::array();
  for (int e = 0; e < ledgerSize; ++e) big["transactions"].push_back(entry(e, e % 3 == 0));
  const auto sorted = customers::sortedLines(big);
  double sink = 0;
  bench::compare(
      "ledger period change", runs, "customers::viewOf over the sorted lines",
      [&](int r) {
        const auto v = customers::viewOf(
            sorted, r % 2 ? customers::LedgerPeriod{}
                          : customers::LedgerPeriod::days(QDate(2023, 11, 14), QDate(2023, 11, 20)));
        sink += v.balance();
      },
      "a bare loop summing the entries' amounts",
      [&](int) {
        double d = 0;
        for (const Record& e : big["transactions"]) d += store::num(e, "debit") - store::num(e, "credit");
        sink += d;
      },
      "under 50 ms");
  std::printf("  (full open: sortedLines %d entries ", ledgerSize);
  {
    const auto t0 = Clock::now();
    const auto again = customers::sortedLines(big);
    std::printf("%.1f ms)\n", msSince(t0));
    sink += again.size();
  }

  // ---- a keystroke in the list
  auto list = store::Customer::selectKeys({"id", "name", "phone", "address", "debit", "credit"});
  customers::sortByName(list);
  customers::CustomerListModel model;
  model.setCustomers(list);
  std::vector<QString> texts;
  for (const Record& c : list)
    texts.push_back(customers::foldedKey(c, "name") + '\n' + customers::foldedKey(c, "phone") + '\n' +
                    customers::foldedKey(c, "address"));
  const QStringList queries = {"c", "cu", "cus", "customer 1", "street 4", "05"};
  bench::compare(
      "search keystroke", runs, "CustomerListModel::setQuery",
      [&](int r) { model.setQuery(queries[r % queries.size()]); }, "a bare loop of QString::contains",
      [&](int r) {
        int n = 0;
        for (const QString& t : texts) n += t.contains(queries[r % queries.size()]);
        sink += n;
      },
      "under 30 ms");

  // ---- the page at shop scale
  {
    const auto readNames = [&] {
      // The same keys the page reads, decoded by bare SQLite on a worker.
      QStringList names;
      QtConcurrent::run([&] {
        auto& q = bare.st(
            "SELECT data->>'$.name', data->>'$.phone', data->>'$.address', data->>'$.debit', "
            "data->>'$.credit', data->>'$.arabicName', data->>'$.buildingNo', data->>'$.additionalNo', "
            "data->>'$.streetName', data->>'$.district', data->>'$.city', data->>'$.country', "
            "data->>'$.postalCode', data->>'$.vatNo', data->>'$.crNo', id FROM customers");
        while (q.executeStep()) names << QString::fromUtf8(q.getColumn(0).getText());
        q.reset();
        names.sort();
      }).waitForFinished();
      return names;
    };
    // The event loop run until `done`, watched by a timer of 1 ms: its
    // longest gap is what a tap would have waited for.
    double longestTurn = 0, longestBareTurn = 0;
    const auto turnUntil = [](const std::function<bool()>& done, double& longest) {
      QEventLoop loop;
      QTimer tick;
      tick.setInterval(1);
      auto last = Clock::now();
      QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
        if (done()) loop.quit();
      });
      tick.start();
      loop.exec();
    };
    {
      const auto t0 = Clock::now();
      std::vector<std::string> keys = {"id", "debit", "credit"};
      for (const char* k : customers::kFormKeys) keys.push_back(k);
      auto rows = customers::customerKeys(keys);
      const double read = msSince(t0);
      customers::sortByName(rows);
      const double byName = msSince(t0);
      sink += customers::CustomerListModel::searchTexts(rows).size();
      std::printf("  (the page's read on its worker: keys %.0f ms, sorted %.0f ms, folded %.0f ms)\n", read,
                  byName - read, msSince(t0) - byName);
    }
    std::unique_ptr<customers::CustomersPage> page;
    std::unique_ptr<QListView> plain;
    QStringListModel plainModel;
    QStringList plainNames;
    bench::compare(
        "customers page open", std::max(3, runs / 3), "CustomersPage: read, shown and painted",
        [&](int) {
          page = std::make_unique<customers::CustomersPage>(false);
          page->resize(420, 900);
          page->show();
          turnUntil([&] { return !page->isLoading(); }, longestTurn);
          page->repaint();
        },
        "bare SQLite on a worker (a call a key), a QListView of the names painted",
        [&](int) {
          plain = std::make_unique<QListView>();
          plain->setUniformItemSizes(true);
          plain->resize(420, 900);
          plain->show();
          QFuture<QStringList> names = QtConcurrent::run([&] { return readNames(); });
          turnUntil([&] { return names.isFinished(); }, longestBareTurn);
          plainNames = names.result();
          plainModel.setStringList(plainNames);
          plain->setModel(&plainModel);
          plain->repaint();
        },
        "under 300 ms", 1);
    std::printf("  longest UI-thread turn while opening: page %.1f ms, plain list %.1f ms\n", longestTurn,
                longestBareTurn);
    const QStringList typed = {"c", "cu", "cus", "customer 1", "customer 12", "street 4", "05", ""};
    bench::compare(
        "page search keystroke", runs, "a letter typed in the page's search, painted",
        [&](int r) {
          page->search()->setText(typed[r % typed.size()]);
          page->list()->viewport()->repaint();
        },
        "the plain list's model given the matching names, painted",
        [&](int r) {
          const QString q = typed[r % typed.size()];
          plainModel.setStringList(q.isEmpty() ? plainNames : plainNames.filter(q, Qt::CaseInsensitive));
          plain->viewport()->repaint();
        },
        "under 30 ms");
    page.reset();
    plain.reset();
  }

  // ---- the rename of a customer's orders
  int round = 0;
  bench::compare(
      "rename orders", std::max(3, runs / 5), "customers::updateCustomer, off-thread",
      [&](int) {
        customers::CustomerForm f = customers::CustomerForm::of(*store::Customer::get("C7"));
        const QString from = round % 2 ? "Customer 7b" : "Customer 7";
        f["name"] = round % 2 ? "Customer 7" : "Customer 7b";
        f["phone"] = "057";
        ++round;
        offThread([&] { customers::updateCustomer("C7", f, from, "057"); });
      },
      "bare SQLite rewriting the same rows in one transaction",
      [&](int) {
        offThread([&] {
          bare.db().exec("BEGIN IMMEDIATE");
          const int every = orderCount / std::max(renamed, 1);
          for (int i = 0; i < renamed; ++i) {
            auto& q = bare.st("SELECT data FROM orders WHERE id = ?");
            const std::string id = "INV-" + std::to_string(i * every);
            q.bind(1, id);
            Record doc = q.executeStep() ? Record::parse(q.getColumn(0).getString()) : Record::object();
            q.reset();
            doc["customerAddress"] = "x";
            auto& u = bare.st("UPDATE orders SET data = ? WHERE id = ?");
            u.bind(1, doc.dump());
            u.bind(2, id);
            u.exec();
          }
          bare.db().exec("COMMIT");
        });
      },
      "under 500 ms");
  std::printf("(sink %.0f)\n", sink);
  return 0;
}

}  // namespace customer_ledger_bench
