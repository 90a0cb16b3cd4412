// What one INSERT into the orders table costs with its key indexes, against
// a bare INSERT of the same JSON into a table without indexes, and against
// the orders table in its two earlier forms: the key indexes built over one
// long expression of the whole document each ("expression"), and over key
// columns generated from the document ("generated"). The table as the
// program makes it now ("written") takes its key columns from the writer,
// which computes them from the document it holds: that computation is
// timed with the INSERT, and its statement is prepared as the writer
// prepares its writes of supplied keys (without the key-computing
// trigger's SQL, so without a statement journal). Interleaved in one run:
// each round inserts one order into each table, in an order drawn afresh
// every round.
// Measured twice: through one statement per table kept across the rounds,
// bound, run and reset as the writer's statement cache runs it (a sale's
// INSERT), and through a statement prepared afresh for each INSERT, whose
// prepare (it compiles the index expressions and the triggers) is timed
// on its own and whose first run follows it.
// The same table is written as well through the writer's INSERT as it was
// before it failed on a taken id rather than aborted, prepared as an
// ordinary statement, as the writer prepared it then ("before").
// Then where the INSERT's CPU goes in the table as the program makes it:
// copies of it, each without one of its indexes (or without its
// triggers), written in turns with the whole table; the marginal cost of a
// part is the median of the whole table less the median without it.
// Thread CPU beside wall time. A timed program; run it by hand:
//   build/bin/order_insert_bench [rounds=2000]
// Under callgrind the per-row instruction counts of each form are the
// inclusive costs of the insert* and prepare* functions below:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/oi.out build/bin/order_insert_bench 300
//   callgrind_annotate --inclusive=yes /tmp/oi.out | grep -E 'insert|prepare'

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace order_insert_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;

using bench::threadCpuMs;

// The key expression every numeric index was built on before the key
// columns, as it was: the JSON path read inside each of its tests.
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
std::string expressionKey(const std::string& key, store::KeyForm form) {
  const std::string type = "json_type(data,'$." + key + "')", value = "json_extract(data,'$." + key + "')";
  if (form == store::KeyForm::Folded)
    return "(CASE WHEN " + type + " IN ('text','integer','real') THEN lower(trim(" + value + "," + kBlanks +
           ")) END)";
  return "(CASE WHEN " + type + " IN ('integer','real') THEN " + value + " WHEN " + type +
         "='text' THEN CASE WHEN " + numericText(value) + " THEN CAST(trim(" + value + "," + kBlanks +
         ") AS REAL) ELSE " + value + " END END)";
}

const char* kQueueOverDocument =
    "(CASE WHEN json_type(data,'$.zatcaQueueStatus') = 'text' THEN CASE WHEN "
    "json_extract(data,'$.zatcaQueueStatus') IN ('pending','sending') THEN 1 END WHEN "
    "coalesce(json_type(data,'$.zatcaQueueStatus'),'null') = 'null' AND json_type(data,'$.zatcaStatus') = "
    "'text' AND substr(json_extract(data,'$.zatcaStatus'),-7) = '_failed' THEN 1 END)";

// The table in its first form: an index per key over the key's expression,
// and the e-invoicing queue's index over the document.
void makeExpressionTable(SQLite::Database& db, const std::string& table) {
  db.exec("CREATE TABLE " + table + " (id TEXT PRIMARY KEY, data TEXT)");
  for (const store::detail::IndexedKey& k : store::Order::indexes)
    db.exec("CREATE INDEX " + table + "_" + k.key + " ON " + table + " (" + expressionKey(k.key, k.form) +
            ", id)");
  db.exec("CREATE INDEX " + table + "_queue ON " + table + " (" + kQueueOverDocument + ")");
}

// The table in its second form: the key columns generated from the
// document (its JSON value and type per key, then the key as compared), the
// staff-and-time index over them and the queue's index over the document.
void makeGeneratedTable(SQLite::Database& db, const std::string& table) {
  db.exec("CREATE TABLE " + table + " (id TEXT PRIMARY KEY, data TEXT)");
  for (const store::detail::IndexedKey& k : store::Order::indexes) {
    const std::string key = k.key, column = store::detail::keyColumn(k);
    db.exec("ALTER TABLE " + table + " ADD COLUMN json_" + key + " AS (json_extract(data,'$." + key +
            "')) VIRTUAL");
    db.exec("ALTER TABLE " + table + " ADD COLUMN type_" + key + " AS (json_type(data,'$." + key +
            "')) VIRTUAL");
    db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " AS (" +
            store::detail::keyOver(k.form, "type_" + key, "json_" + key) + ") VIRTUAL");
    db.exec("CREATE INDEX " + table + "_" + key + " ON " + table + " (" + column + ", id)");
  }
  db.exec("CREATE INDEX " + table + "_waiter_time ON " + table +
          " (trim(json_waiter), key_timestamp) WHERE type_waiter = 'text'");
  db.exec("CREATE INDEX " + table + "_queue ON " + table + " (" + kQueueOverDocument + ")");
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

// One function per form, so that callgrind counts each on its own.
__attribute__((noinline)) void insertBare(SQLite::Statement& q, const std::string& id,
                                          const std::string& json, const store::Record&) {
  q.bind(1, id);
  q.bind(2, json);
  q.exec();
}
__attribute__((noinline)) void insertExpression(SQLite::Statement& q, const std::string& id,
                                                const std::string& json, const store::Record&) {
  q.bind(1, id);
  q.bind(2, json);
  q.exec();
}
__attribute__((noinline)) void insertGenerated(SQLite::Statement& q, const std::string& id,
                                               const std::string& json, const store::Record&) {
  q.bind(1, id);
  q.bind(2, json);
  q.exec();
}
// Bound as the writer binds its own statement (every synthetic order's
// keys are supplied, as its statement needs).
__attribute__((noinline)) void insertWritten(SQLite::Statement& q, const std::string& id,
                                             const std::string& json, const store::Record& doc) {
  q.bind(1, id);
  q.bind(2, json);
  store::Order::bindWriterKeys(q, doc);
  q.exec();
}
__attribute__((noinline)) void insertAborting(SQLite::Statement& q, const std::string& id,
                                              const std::string& json, const store::Record& doc) {
  q.bind(1, id);
  q.bind(2, json);
  store::Order::bindKeys(q, doc);
  q.exec();
}
__attribute__((noinline)) std::unique_ptr<SQLite::Statement> prepareAborting(SQLite::Database& db,
                                                                             const std::string& sql) {
  return std::make_unique<SQLite::Statement>(db, sql);
}
__attribute__((noinline)) std::unique_ptr<SQLite::Statement> prepareBare(SQLite::Database& db,
                                                                         const std::string& sql) {
  return std::make_unique<SQLite::Statement>(db, sql);
}
__attribute__((noinline)) std::unique_ptr<SQLite::Statement> prepareExpression(SQLite::Database& db,
                                                                               const std::string& sql) {
  return std::make_unique<SQLite::Statement>(db, sql);
}
__attribute__((noinline)) std::unique_ptr<SQLite::Statement> prepareGenerated(SQLite::Database& db,
                                                                              const std::string& sql) {
  return std::make_unique<SQLite::Statement>(db, sql);
}
// Prepared as the writer prepares its write of a row whose keys it supplies.
__attribute__((noinline)) std::unique_ptr<SQLite::Statement> prepareWritten(SQLite::Database& db,
                                                                            const std::string& sql) {
  return store::detail::prepareSupplyingKeys(db, sql);
}

// The order of the forms in one round, drawn afresh each round: a form
// always written right after the same other one is timed with the caches
// that one left (two copies of one table, one always written after the
// other, differed by a third), so no form may keep its place.
std::array<size_t, 5> shuffled(std::mt19937& rnd) {
  std::array<size_t, 5> order = {0, 1, 2, 3, 4};
  std::shuffle(order.begin(), order.end(), rnd);
  return order;
}

// `sql` with every whole word `from` (a table's name) turned into `to`.
std::string renamed(const std::string& sql, const std::string& from, const std::string& to) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit = sql.find(from); hit != std::string::npos; hit = sql.find(from, hit + from.size())) {
    const bool whole = (hit == 0 || !word(sql[hit - 1])) &&
                       (hit + from.size() == sql.size() || !word(sql[hit + from.size()]));
    if (!whole) continue;
    out += sql.substr(at, hit - at) + to;
    at = hit + from.size();
  }
  return out + sql.substr(at);
}

// The marginal cost of each index and of the triggers of the orders table as
// the program makes it: one copy of the table whole, one without each index
// and one without the triggers, written through kept statements in turns.
void whereTheCostGoes(int rounds) {
  struct Copy {
    std::string without;  // empty: the whole table
    std::unique_ptr<SQLite::Statement> q;
    Figures f;
  };
  std::vector<Copy> copies;
  store::Database::write([&](SQLite::Database& db) {
    const auto rows = [&](const std::string& sql) {
      std::vector<std::pair<std::string, std::string>> out;
      SQLite::Statement q(db, sql);
      while (q.executeStep()) out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
      return out;
    };
    const auto table = rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = 'orders'");
    const auto indexes = rows(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'orders' AND sql NOT NULL");
    const auto triggers =
        rows("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'orders'");
    std::vector<std::string> parts = {""};
    for (const auto& index : indexes) parts.push_back(index.first);
    parts.push_back("the triggers");
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string name = "orders_copy" + std::to_string(i);
      db.exec(renamed(table.at(0).second, "orders", name));
      for (const auto& [index, sql] : indexes)
        if (index != parts[i]) db.exec(renamed(renamed(sql, "orders", name), index, name + "_" + index));
      if (parts[i] != "the triggers")
        for (const auto& [trigger, sql] : triggers)
          db.exec(renamed(renamed(sql, "orders", name), trigger, name + "_" + trigger));
      copies.push_back({parts[i], nullptr, {}});
    }
    // Prepared after the last copy is made, which would prepare them again
    // as ordinary statements.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string name = "orders_copy" + std::to_string(i);
      copies[i].q = prepareWritten(db, renamed(store::Order::writeText().insert, "orders", name));
    }
  });
  std::mt19937 rnd(11);
  store::Database::write([&](SQLite::Database& db) {
    for (int r = 0; r < rounds; ++r) {
      const std::string id = "INV-S-" + std::to_string(r);
      const store::Record doc = bench::syntheticOrder(r, rnd);
      const std::string json = store::encodeDocument(doc);
      db.exec("BEGIN");
      for (std::size_t k = 0; k < copies.size(); ++k) {
        Copy& c = copies[(std::size_t(r) + k) % copies.size()];
        const double c0 = threadCpuMs();
        const auto w0 = Clock::now();
        insertWritten(*c.q, id, json, doc);
        c.q->reset();
        c.q->clearBindings();
        c.f.cpu.push_back(threadCpuMs() - c0);
        c.f.wall.push_back(msSince(w0));
      }
      db.exec("COMMIT");
    }
  });
  const double whole = percentile(copies[0].f.cpu, 0.5);
  std::printf("where one INSERT's thread CPU goes (kept statements, %d rounds, interleaved):\n", rounds);
  for (const Copy& c : copies) {
    const std::vector<double>& v = c.f.cpu;
    std::printf("  %-32s min %.4f  median %.4f  max %.4f ms",
                c.without.empty() ? "the whole table" : ("without " + c.without).c_str(),
                *std::min_element(v.begin(), v.end()), percentile(v, 0.5),
                *std::max_element(v.begin(), v.end()));
    if (!c.without.empty()) std::printf("  its part of the median %+.4f ms", whole - percentile(v, 0.5));
    std::printf("\n");
  }
}

ORBAY_BENCH_CASE(order_insert_bench) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  store::Order::ensureTable();

  store::Database::write([&](SQLite::Database& db) {
    db.exec("CREATE TABLE bare (id TEXT PRIMARY KEY, data TEXT)");
    makeExpressionTable(db, "orders_expression");
    makeGeneratedTable(db, "orders_generated");
  });
  std::printf("the key expression of one index before the key columns: %zu bytes of SQL\n",
              expressionKey("timestamp", store::KeyForm::Value).size());

  struct Form {
    const char* what;
    std::string sql;
    void (*insert)(SQLite::Statement&, const std::string&, const std::string&, const store::Record&);
    std::unique_ptr<SQLite::Statement> (*prepare)(SQLite::Database&, const std::string&);
  };
  // The writer's INSERT as it was before it failed on a taken id instead of
  // aborting: the same table and statement but for its conflict clause,
  // which made SQLite keep a statement journal for it.
  // It writes a copy of the orders table (its indexes and triggers), so
  // that each table grows by one row a round.
  std::string aborting = renamed(store::Order::writeText().insert, "orders", "orders_aborting");
  const std::string orFail = "INSERT OR FAIL INTO ";
  if (aborting.rfind(orFail, 0) == 0) aborting = "INSERT INTO " + aborting.substr(orFail.size());
  store::Database::write([&](SQLite::Database& db) {
    std::vector<std::string> schema;
    SQLite::Statement q(db,
                        "SELECT sql FROM sqlite_master WHERE tbl_name = 'orders' AND sql NOT NULL ORDER BY "
                        "type = 'table' DESC, type = 'index' DESC");
    while (q.executeStep()) schema.push_back(q.getColumn(0).getString());
    for (const std::string& sql : schema) {
      // Indexes and triggers are named after the table: idx_orders_.., orders_keys_..
      std::string copy = renamed(sql, "orders", "orders_aborting");
      for (const char* name : {"idx_orders_", "orders_keys_", "orders_einvoice_queue"}) {
        const std::string from = name, to = std::string(name).replace(std::string(name).find("orders"), 6,
                                                                      "orders_aborting");
        for (std::size_t at = copy.find(from); at != std::string::npos; at = copy.find(from, at + to.size()))
          copy.replace(at, from.size(), to);
      }
      db.exec(copy);
    }
  });
  const std::array<Form, 5> forms = {{
      {"bare INSERT (no index)", "INSERT INTO bare (id, data) VALUES (?1, ?2)", insertBare, prepareBare},
      {"key indexes over the document expression (first form)",
       "INSERT INTO orders_expression (id, data) VALUES (?1, ?2)", insertExpression, prepareExpression},
      {"key indexes over generated key columns (second form)",
       "INSERT INTO orders_generated (id, data) VALUES (?1, ?2)", insertGenerated, prepareGenerated},
      {"key columns written with the document (now)", store::Order::writeText().insert, insertWritten,
       prepareWritten},
      {"the same, as an INSERT that aborts on a taken id (before)", aborting, insertAborting,
       prepareAborting},
  }};

  std::mt19937 rnd(7);
  std::array<Figures, 5> kept, inserts, prepares;
  store::Database::write([&](SQLite::Database& db) {
    std::array<std::unique_ptr<SQLite::Statement>, 5> statements;
    for (size_t t = 0; t < forms.size(); ++t) statements[t] = forms[t].prepare(db, forms[t].sql);
    for (int r = 0; r < rounds; ++r) {
      const std::string id = "INV-K-" + std::to_string(r);
      const store::Record doc = bench::syntheticOrder(r, rnd);
      const std::string json = store::encodeDocument(doc);
      db.exec("BEGIN");
      const std::array<size_t, 5> order = shuffled(rnd);
      for (size_t k = 0; k < forms.size(); ++k) {
        const size_t t = order[k];
        SQLite::Statement& q = *statements[t];
        const double c0 = threadCpuMs();
        const auto w0 = Clock::now();
        forms[t].insert(q, id, json, doc);
        q.reset();
        q.clearBindings();
        kept[t].cpu.push_back(threadCpuMs() - c0);
        kept[t].wall.push_back(msSince(w0));
      }
      db.exec("COMMIT");
    }
  });
  store::Database::write([&](SQLite::Database& db) {
    for (int r = 0; r < rounds; ++r) {
      const std::string id = "INV-B-" + std::to_string(r);
      const store::Record doc = bench::syntheticOrder(r, rnd);
      const std::string json = store::encodeDocument(doc);
      db.exec("BEGIN");
      const std::array<size_t, 5> order = shuffled(rnd);
      for (size_t k = 0; k < forms.size(); ++k) {
        const size_t t = order[k];
        double c0 = threadCpuMs();
        auto w0 = Clock::now();
        const auto q = forms[t].prepare(db, forms[t].sql);
        prepares[t].cpu.push_back(threadCpuMs() - c0);
        prepares[t].wall.push_back(msSince(w0));
        c0 = threadCpuMs();
        w0 = Clock::now();
        forms[t].insert(*q, id, json, doc);
        inserts[t].cpu.push_back(threadCpuMs() - c0);
        inserts[t].wall.push_back(msSince(w0));
      }
      db.exec("COMMIT");
    }
  });

  std::printf("one INSERT through the statement kept across a %d-round run, interleaved:\n", rounds);
  for (size_t t = 0; t < forms.size(); ++t) report(forms[t].what, kept[t], t ? &kept[0] : nullptr);
  std::printf("the first INSERT of a statement prepared for it, %d rounds, interleaved:\n", rounds);
  for (size_t t = 0; t < forms.size(); ++t) report(forms[t].what, inserts[t], t ? &inserts[0] : nullptr);
  std::printf("prepare of the INSERT:\n");
  for (size_t t = 0; t < forms.size(); ++t) report(forms[t].what, prepares[t], t ? &prepares[0] : nullptr);
  const auto ratios = [](const char* what, const std::array<Figures, 5>& f) {
    const double first = percentile(f[1].cpu, 0.5), second = percentile(f[2].cpu, 0.5),
                 now = percentile(f[3].cpu, 0.5), aborts = percentile(f[4].cpu, 0.5);
    std::printf(
        "median INSERT thread CPU (%s), now against the first form: %.2f, against the second: %.2f, "
        "against the aborting INSERT: %.2f (which was %.2f of the first form)\n",
        what, now / first, now / second, now / aborts, aborts / first);
  };
  ratios("kept statement", kept);
  ratios("fresh statement", inserts);
  const double firstPrepare = percentile(prepares[1].cpu, 0.5), nowPrepare = percentile(prepares[3].cpu, 0.5);
  std::printf("median prepare thread CPU, now against the first form: %.2f, against the second: %.2f\n",
              nowPrepare / firstPrepare, nowPrepare / percentile(prepares[2].cpu, 0.5));
  whereTheCostGoes(rounds / 2);
  return 0;
}

}  // namespace order_insert_bench
