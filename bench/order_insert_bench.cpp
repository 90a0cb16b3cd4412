// What one INSERT into the orders table costs with its key indexes, against
// a bare INSERT of the same JSON into a table without indexes, and against
// the same indexes built as they were before the key columns (one long
// expression over the whole document per index). Interleaved in one run:
// each round inserts one order into each of the three tables, in an order
// that turns every round. Thread CPU beside wall time; the prepare of each
// INSERT, which compiles the index expressions, timed the same way. A timed
// program; run it by hand:
//   build/bin/order_insert_bench [rounds=2000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;

using bench::threadCpuMs;

// The key expression every numeric index was built on before the key
// columns: the JSON path read inside each of its tests.
const char* kBlanks = "char(32,9,10,13,12,11)";
std::string numericText(const std::string& v) {
  const std::string t = "trim(" + v + "," + kBlanks + ")";
  const std::string x = "replace(replace(replace(lower(" + t + "),'e+','x'),'e-','x'),'e','x')";
  const std::string w =
      "(CASE WHEN substr(" + x + ",1,1) IN ('+','-') THEN substr(" + x + ",2) ELSE " + x + " END)";
  return "(" + t + " NOT GLOB '*[^0-9.eE+-]*' AND (" + w + " GLOB '[0-9]*' OR " + w +
         " GLOB '.[0-9]*') AND " + w + " NOT GLOB '*[+-]*' AND " + w + " NOT GLOB '*x*.*' AND " + w +
         " NOT GLOB '*x' AND length(" + w + ")-length(replace(" + w + ",'x',''))<=1 AND length(" + w +
         ")-length(replace(" + w + ",'.',''))<=1 AND abs(CAST(" + t + " AS REAL))<=1.7976931348623157e308)";
}
std::string expressionKey(const std::string& key, bool folded) {
  const std::string type = "json_type(data,'$." + key + "')", value = "json_extract(data,'$." + key + "')";
  if (folded)
    return "(CASE WHEN " + type + " IN ('text','integer','real') THEN lower(trim(" + value + "," + kBlanks +
           ")) END)";
  return "(CASE WHEN " + type + " IN ('integer','real') THEN " + value + " WHEN " + type +
         "='text' THEN CASE WHEN " + numericText(value) + " THEN CAST(trim(" + value + "," + kBlanks +
         ") AS REAL) ELSE " + value + " END END)";
}

// The queue index as the orders table has it, so that the tables differ only
// in their key indexes.
std::string queueIndexSql(const std::string& table) {
  return store::Database::read([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE name = 'orders_einvoice_queue'");
    if (!q.executeStep()) return std::string();
    std::string sql = q.getColumn(0).getString();
    sql.replace(sql.find("orders_einvoice_queue"), 21, table + "_queue");
    sql.replace(sql.find(" ON orders"), 10, " ON " + table);
    return sql;
  });
}

struct Figures {
  std::vector<double> cpu, wall;
};

void report(const char* what, const Figures& f, const Figures* base) {
  auto line = [](const char* kind, const std::vector<double>& v) {
    std::printf("    %-10s min %.4f  median %.4f  max %.4f ms\n", kind, *std::min_element(v.begin(), v.end()),
                percentile(v, 0.5), *std::max_element(v.begin(), v.end()));
  };
  std::printf("  %s\n", what);
  line("thread CPU", f.cpu);
  line("wall", f.wall);
  if (base)
    std::printf("    median thread CPU over the bare INSERT: +%.4f ms\n",
                percentile(f.cpu, 0.5) - percentile(base->cpu, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  store::Order::ensureTable();

  const std::array<std::string, 3> tables = {"bare", "orders_expression", "orders"};
  const std::string queue = queueIndexSql("orders_expression");
  store::Database::write([&](SQLite::Database& db) {
    db.exec("CREATE TABLE bare (id TEXT PRIMARY KEY, data TEXT)");
    db.exec("CREATE TABLE orders_expression (id TEXT PRIMARY KEY, data TEXT)");
    for (const auto& [key, folded] : {std::pair{"timestamp", false},
                                      {"workPeriodId", false},
                                      {"paymentStatus", false},
                                      {"waiter", true},
                                      {"cloudOrderId", false}})
      db.exec(std::string("CREATE INDEX orders_expression_") + key + " ON orders_expression (" +
              expressionKey(key, folded) + ", id)");
    if (!queue.empty()) db.exec(queue);
  });
  std::printf("the key expression of one index before the key columns: %zu bytes of SQL\n",
              expressionKey("timestamp", false).size());

  std::mt19937 rnd(7);
  std::array<Figures, 3> inserts, prepares;
  store::Database::write([&](SQLite::Database& db) {
    for (int r = 0; r < rounds; ++r) {
      const std::string id = "INV-B-" + std::to_string(r);
      const std::string json = store::encodeDocument(bench::syntheticOrder(r, rnd));
      db.exec("BEGIN");
      for (int k = 0; k < 3; ++k) {
        const int t = (r + k) % 3;
        const std::string sql = "INSERT INTO " + tables[size_t(t)] + " (id, data) VALUES (?, ?)";
        double c0 = threadCpuMs();
        auto w0 = Clock::now();
        SQLite::Statement q(db, sql);
        prepares[size_t(t)].cpu.push_back(threadCpuMs() - c0);
        prepares[size_t(t)].wall.push_back(msSince(w0));
        q.bind(1, id);
        q.bind(2, json);
        c0 = threadCpuMs();
        w0 = Clock::now();
        q.exec();
        inserts[size_t(t)].cpu.push_back(threadCpuMs() - c0);
        inserts[size_t(t)].wall.push_back(msSince(w0));
      }
      db.exec("COMMIT");
    }
  });

  std::printf("one INSERT of a %d-round run, interleaved:\n", rounds);
  report("bare INSERT (no index)", inserts[0], nullptr);
  report("key indexes over the document expression (before)", inserts[1], &inserts[0]);
  report("key indexes over key columns (now)", inserts[2], &inserts[0]);
  std::printf("prepare of the INSERT:\n");
  report("bare", prepares[0], nullptr);
  report("key indexes over the document expression (before)", prepares[1], &prepares[0]);
  report("key indexes over key columns (now)", prepares[2], &prepares[0]);
  const double before = percentile(inserts[1].cpu, 0.5), now = percentile(inserts[2].cpu, 0.5);
  std::printf("median INSERT thread CPU, now against before: %.2f\n", now / before);
  return 0;
}
