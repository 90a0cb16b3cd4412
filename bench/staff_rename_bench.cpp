// A staff user's rename and delete check on a shop-scale order table: 50,000
// orders, 300 of them naming the user (some cancelled or credit notes). Each
// run goes off the UI thread as the edit page runs it; only the orders that
// name the user are decoded. Against bare SQLite in the same run, A and B
// interleaved, off the UI thread too: a copy of the orders with an index on
// the waiter, the orders naming the user read by it and rewritten in one
// durable transaction; wall and the worker's thread CPU. A timed program;
// run it by hand:
//   build/bin/staff_rename_bench [orders=50000] [naming=300] [runs=1000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/users/staff_users.h>
#include <bench/bench_data_root.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace staff_rename_bench {

using bench::Clock;
using bench::msSince;
using bench::offThread;

store::Record order(int n, const char* waiter) {
  return store::Record{{"id", "INV-" + std::to_string(n)},
                       {"timestamp", 1735732800000000LL + std::int64_t(n) * 60000000LL},
                       {"paymentStatus", "Paid"},
                       {"finalTotal", 115},
                       {"taxTotal", 15},
                       {"customerName", "Walk In Customer"},
                       {"waiter", waiter},
                       {"cart", store::Record::object()}};
}

ORBAY_BENCH_CASE(staff_rename_bench) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int naming = argc > 2 ? std::atoi(argv[2]) : 300;
  const int runs = bench::argOr(argc, argv, 3, 1000);
  const bench::TempDataRoot dir;

  {
    const auto t0 = Clock::now();
    store::Transaction tx;
    const int every = orders / std::max(naming, 1);
    const char* others[] = {"Admin", "Bob", "Cara", "Dan"};
    for (int n = 0; n < orders; ++n) {
      const bool hers = naming > 0 && n % every == 0 && n / every < naming;
      store::Record o = order(n, hers ? "Ann" : others[n % 4]);
      if (hers && n % 10 == 0) o["isDeleted"] = true;  // a few cancelled ones keep the old name
      store::Order::add(o);
    }
    store::Waiter::add(store::Record{{"id", "ann"}, {"name", "Ann"}, {"pin", "x"}});
    tx.commit();
    std::printf("loaded %d orders (%d naming the user) in %.0f ms\n", orders, naming, msSince(t0));
  }

  // B: bare SQLite on a connection of its own, on a copy of the orders with
  // an index on the waiter: the orders naming the user read by that index
  // and each rewritten with the new name, with the user's row, in one
  // durable transaction; the delete check as one indexed read.
  // The copy is a file of its own beside the store's, which keeps its
  // writer's connection to itself.
  bench::BareDb bare(dir.filePath("bare.db").toStdString());
  bare.db().exec("ATTACH DATABASE '" + store::Database::openPath().toStdString() + "' AS shop");
  bare.db().exec("CREATE TABLE bare_orders AS SELECT id, data FROM shop.orders");
  bare.db().exec("CREATE TABLE bare_waiters AS SELECT id, data FROM shop.waiters");
  bare.db().exec("DETACH DATABASE shop");
  bare.db().exec("CREATE INDEX bare_orders_waiter ON bare_orders (json_extract(data,'$.waiter'))");
  const char* names[] = {"Anna", "Ann"};
  int unlinked = 0;
  bench::compare(
      ("rename over " + std::to_string(naming) + " orders naming the user among " + std::to_string(orders))
          .c_str(),
      runs, "users::updateStaff, off the UI thread",
      [&](int i) {
        const store::Record loaded = *store::Waiter::get("ann");
        users::StaffForm form;
        form.name = QString::fromLatin1(names[i % 2]);
        offThread([&] { users::updateStaff("ann", loaded, form, false); });
      },
      "bare indexed read and rewrite, one transaction",
      [&](int i) {
        offThread([&] {
          const std::string from = names[(i + 1) % 2], to = names[i % 2];
          SQLite::Transaction tx(bare.db(), SQLite::TransactionBehavior::IMMEDIATE);
          auto& find = bare.st("SELECT id, data FROM bare_orders WHERE json_extract(data,'$.waiter') = ?");
          find.bind(1, from);
          std::vector<std::pair<std::string, store::Record>> hers;
          while (find.executeStep())
            hers.emplace_back(find.getColumn(0).getString(),
                              store::Record::parse(find.getColumn(1).getString()));
          find.reset();
          for (auto& [id, o] : hers) {
            if (o.contains("isDeleted")) continue;
            o["waiter"] = to;
            auto& write = bare.st("UPDATE bare_orders SET data = ? WHERE id = ?");
            write.bind(1, o.dump());
            write.bind(2, id);
            write.exec();
          }
          auto& user = bare.st("UPDATE bare_waiters SET data = json_set(data,'$.name',?) WHERE id = 'ann'");
          user.bind(1, to);
          user.exec();
          tx.commit();
        });
      },
      nullptr, 0);
  const store::Record now = *store::Waiter::get("ann");
  bench::compare(
      "delete check", runs, "users::linkedToOrders, off the UI thread",
      [&](int) {
        bool linked = false;
        offThread([&] { linked = users::linkedToOrders(now); });
        if (!linked) ++unlinked;
      },
      "bare indexed read of one order naming the user",
      [&](int) {
        offThread([&] {
          bare.rows(
              "SELECT id FROM bare_orders WHERE json_extract(data,'$.waiter') IN ('Ann','Anna') LIMIT 1");
        });
      });
  if (unlinked) std::printf("the delete check found no order %d times\n", unlinked);
  return 0;
}

}  // namespace staff_rename_bench
