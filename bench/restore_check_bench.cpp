// The staged restore's database check on a shop-sized file: its integrity
// check computes every index key of every row. A: a connection that trusts
// the file's schema and calls SQLite's JSON functions directly (how the
// check ran before); B: the restore's own connection, which trusts no
// schema and reaches the same functions through its harmless wrappers.
// A and B interleaved; wall and thread CPU time, min/median/max.
//
//   build/bin/restore_check_bench [orders] [rounds]

#include <bench/bench_support.h>

#include <app/backup/restore_schema.h>
#include <app/store/order.h>

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace restore_check_bench {

using bench::threadCpuMs;

struct Samples {
  std::vector<double> wall, cpu;
};

void print(const char* name, const Samples& s) {
  std::printf("%-34s wall ms min %8.1f median %8.1f max %8.1f | cpu ms min %8.1f median %8.1f max %8.1f\n",
              name, bench::percentile(s.wall, 0), bench::percentile(s.wall, 0.5),
              bench::percentile(s.wall, 1), bench::percentile(s.cpu, 0), bench::percentile(s.cpu, 0.5),
              bench::percentile(s.cpu, 1));
}

void check(const std::string& file, bool distrusting, Samples& out) {
  const auto t0 = bench::Clock::now();
  const double c0 = threadCpuMs();
  SQLite::Database db(file, SQLite::OPEN_READONLY);
  if (distrusting) backup::distrustSchema(db);
  const std::string result = db.execAndGet("PRAGMA integrity_check").getString();
  out.cpu.push_back(threadCpuMs() - c0);
  out.wall.push_back(bench::msSince(t0));
  if (result != "ok") std::fprintf(stderr, "integrity check: %s\n", result.c_str());
}

ORBAY_BENCH_CASE(restore_check_bench) {
  const int orders = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  QTemporaryDir root;
  const std::string file = (root.path() + "/TillwisePOS.db").toStdString();
  std::mt19937 rnd(7);
  {
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    store::Order::createIndexes(db);
    store::Order::createEInvoiceQueueIndex(db);
    SQLite::Transaction tx(db);
    SQLite::Statement add(db, "INSERT INTO orders VALUES (?, ?)");
    for (int n = 0; n < orders; ++n) {
      add.bind(1, "INV-" + std::to_string(n));
      add.bind(2, bench::syntheticOrder(n, rnd).dump());
      add.exec();
      add.reset();
    }
    tx.commit();
  }
  Samples trusting, distrusting;
  for (int r = 0; r < rounds; ++r) {
    check(file, false, trusting);
    check(file, true, distrusting);
  }
  std::printf("%d orders, %d rounds\n", orders, rounds);
  print("A trusted schema, built-in JSON", trusting);
  print("B untrusted schema, wrapped JSON", distrusting);
  return 0;
}

}  // namespace restore_check_bench
