// The catalogue import at shop scale against a bare SQLite import of the
// same rows, in the same run, on this machine's disk:
// - A: 20,000 item rows (and 40 categories) read from a workbook and
//   imported through the catalogue's rules into an empty catalogue;
// - B: the same records, as the import builds them, written by bare SQLite
//   into a table (id, data) of an empty file with the same pragmas: WAL,
//   each row its own commit at synchronous NORMAL, FULL restored after it,
//   one sync of the log at the end;
// - C: the same as B into the products table the store makes (its key
//   columns, triggers and indexes), the rows' keys computed by its triggers.
// A and B interleave; each reports min/median/max of wall time and of the
// importing thread's CPU time. Target: A under 10 s.
// A timed program; run it by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/catalogue_import_bench [rows=20000] [runs=3]

#include <app/catalog/catalogue_exchange.h>
#include <app/catalog/workbook.h>
#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace catalogue_import_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;

using bench::threadCpuMs;

struct Sample {
  double wall = 0, cpu = 0;
};

QByteArray workbook(int rows) {
  std::vector<catalog::SheetOut> sheets(2);
  sheets[0].name = QStringLiteral("Categories");
  sheets[0].rows.push_back({"categoryname"});
  for (int c = 0; c < 40; ++c) sheets[0].rows.push_back({"Category " + std::to_string(c)});
  sheets[1].name = QStringLiteral("Items");
  sheets[1].rows.push_back({"productname", "categoryname", "description", "hsncode", "barcode", "price",
                            "retailprice", "wholesaleprice", "purchaseprice", "retaildiscount",
                            "wholesalediscount", "purchasediscount", "taxtype", "tax"});
  for (int n = 0; n < rows; ++n)
    sheets[1].rows.push_back({"Product " + std::to_string(n), "Category " + std::to_string(n % 40),
                              "Fresh and good", "H" + std::to_string(n), std::to_string(620000000 + n), 10.5,
                              10.5, 9.0, 7.25, 0.0, 0.0, 0.0, "inclusive", 15.0});
  return catalog::writeWorkbook(sheets);
}

// The records the import would store, as JSON texts.
std::vector<std::string> records(int rows) {
  std::vector<std::string> out;
  for (int n = 0; n < rows; ++n) {
    store::Record r{{"name", "Product " + std::to_string(n)},
                    {"category", "CatId" + std::to_string(n % 40)},
                    {"description", "Fresh and good"},
                    {"hsnCode", "H" + std::to_string(n)},
                    {"barcode", std::to_string(620000000 + n)},
                    {"price", 10.5},
                    {"retailPrice", 10.5},
                    {"wholesalePrice", 9.0},
                    {"purchasePrice", 7.25},
                    {"dineInPrice", 10.5},
                    {"deliveryPrice", 9.0},
                    {"takeawayPrice", 7.25},
                    {"dineInDiscount", 0.0},
                    {"deliveryDiscount", 0.0},
                    {"takeawayDiscount", 0.0},
                    {"taxType", "inclusive"},
                    {"tax", 15.0},
                    {"kitchenName", ""},
                    {"as", "dish"},
                    {"secondName", ""},
                    {"secondNameLanguage", ""},
                    {"translations", store::Record::object()},
                    {"variants", store::Record::array()},
                    {"image", ""},
                    {"id", "ID" + std::to_string(n)}};
    out.push_back(store::encodeDocument(r));
  }
  return out;
}

Sample importThroughTheCatalogue(const QByteArray& bytes, int rows, int& failures) {
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  store::Product::ensureTable();
  store::ProductCategory::ensureTable();
  const double cpu0 = threadCpuMs();
  const auto t0 = Clock::now();
  const catalog::ImportCounts counts =
      catalog::importWorkbook(catalog::readWorkbook(bytes), platform::AppFileSystem::getResourcesDir());
  Sample s{msSince(t0), threadCpuMs() - cpu0};
  if (counts.items != rows || counts.failed != 0) ++failures;
  store::Database::closeForTesting();
  return s;
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

// The rows written by bare SQLite into `file`: a table (id, data) of its
// own, or, with `storeTable`, the products table the store made there, its
// key columns, triggers and indexes with it (the rows' keys then computed
// by its triggers).
Sample bareInto(const QByteArray& file, const std::vector<std::string>& rows, bool storeTable) {
  sqlite3* db = nullptr;
  check(sqlite3_open(file.constData(), &db), db);
  check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr),
        db);
  if (!storeTable)
    check(
        sqlite3_exec(db, "CREATE TABLE products (id TEXT PRIMARY KEY, data TEXT)", nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO products (id, data) VALUES (?, ?)", -1, &insert, nullptr), db);
  const double cpu0 = threadCpuMs();
  const auto t0 = Clock::now();
  for (size_t n = 0; n < rows.size(); ++n) {
    check(sqlite3_exec(db, "PRAGMA synchronous = NORMAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    const std::string id = "ID" + std::to_string(n);
    sqlite3_bind_text(insert, 1, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, rows[n].c_str(), int(rows[n].size()), SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    check(sqlite3_exec(db, "COMMIT; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db);
  }
  sqlite3_file* wal = nullptr;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal);
  if (wal && wal->pMethods) wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
  Sample s{msSince(t0), threadCpuMs() - cpu0};
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return s;
}

Sample bareSqlite(const std::vector<std::string>& rows) {
  QTemporaryDir dir;
  return bareInto(QDir(dir.path()).filePath(QStringLiteral("bare.db")).toUtf8(), rows, false);
}

Sample bareIntoTheStoresTable(const std::vector<std::string>& rows) {
  QTemporaryDir dir;
  platform::setExecutableFolderForTesting(dir.path());
  platform::setDatabasesPath(dir.path());
  store::Product::ensureTable();
  store::ProductCategory::ensureTable();
  const QByteArray file = store::Database::openPath().toUtf8();
  store::Database::closeForTesting();
  return bareInto(file, rows, true);
}

void report(const char* what, const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu;
  for (const Sample& s : samples) {
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
  }
  std::printf(
      "%-34s wall min %7.0f  median %7.0f  max %7.0f ms | thread CPU min %7.0f  median %7.0f  max %7.0f ms\n",
      what, percentile(wall, 0), percentile(wall, 0.5), percentile(wall, 1), percentile(cpu, 0),
      percentile(cpu, 0.5), percentile(cpu, 1));
}

ORBAY_BENCH_CASE(catalogue_import_bench) {
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const QByteArray bytes = workbook(rows);
  const std::vector<std::string> bare = records(rows);
  std::printf("workbook of %d item rows: %lld bytes\n", rows, static_cast<long long>(bytes.size()));
  std::vector<Sample> a, b, c;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    a.push_back(importThroughTheCatalogue(bytes, rows, failures));
    b.push_back(bareSqlite(bare));
    c.push_back(bareIntoTheStoresTable(bare));
  }
  report("A catalogue import", a);
  report("B bare SQLite, same pragmas", b);
  report("C bare rows, the store's table", c);
  const auto medianOf = [](const std::vector<Sample>& v) {
    std::vector<double> w;
    for (const Sample& s : v) w.push_back(s.wall);
    return percentile(w, 0.5);
  };
  std::printf("A / B %.2fx, A / C %.2fx at the median\n", medianOf(a) / medianOf(b), medianOf(a) / medianOf(c));
  std::vector<double> wall;
  for (const Sample& s : a) wall.push_back(s.wall);
  const double median = percentile(wall, 0.5);
  std::printf("A median %.0f ms (target 10000)%s\n", median, failures ? "; some imports failed" : "");
  return failures || median > 10000 ? 1 : 0;
}

}  // namespace catalogue_import_bench
