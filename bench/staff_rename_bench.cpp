// A staff user's rename and delete check on a shop-scale order table: 50,000
// orders, 300 of them naming the user (some cancelled or credit notes). Each
// run goes off the UI thread as the edit page runs it; only the orders that
// name the user are decoded. A timed program; run it by hand:
//   build/bin/staff_rename_bench [orders=50000] [naming=300] [runs=40]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/users/staff_users.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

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

template <class F>
double offThread(F f) {
  const auto t0 = Clock::now();
  QtConcurrent::run(f).waitForFinished();
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int naming = argc > 2 ? std::atoi(argv[2]) : 300;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 40;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());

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

  std::vector<double> rename, check;
  const char* names[] = {"Anna", "Ann"};
  for (int i = 0; i < runs; ++i) {
    const store::Record loaded = *store::Waiter::get("ann");
    users::StaffForm form;
    form.name = QString::fromLatin1(names[i % 2]);
    rename.push_back(offThread([&] { users::updateStaff("ann", loaded, form, false); }));
    const store::Record now = *store::Waiter::get("ann");
    bool linked = false;
    check.push_back(offThread([&] { linked = users::linkedToOrders(now); }));
    if (!linked) std::printf("run %d: the delete check found no order\n", i);
  }
  std::printf("rename over %d orders naming the user among %d: median %.2f ms, p99 %.2f ms\n", naming, orders,
              percentile(rename, 0.5), percentile(rename, 0.99));
  std::printf("delete check: median %.2f ms, p99 %.2f ms\n", percentile(check, 0.5), percentile(check, 0.99));
  return 0;
}
