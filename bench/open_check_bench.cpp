// The cost of checking an existing database before the program writes to
// it: the first open of a file of 100 MB and of 1 GB, already in WAL mode,
// against a bare open of the same file with the same settings, and the full
// page check that then runs in the background. A timed program; run it by
// hand (it writes the files under /tmp first):
//   build/bin/open_check_bench [sizes in MB=100,1000]

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace open_check_bench {

using bench::Clock;
using bench::msSince;
using bench::percentile;

void makeFile(const QString& file, qint64 megabytes) {
  SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  raw.exec("PRAGMA journal_mode = WAL");
  raw.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
  raw.exec(R"(INSERT INTO accounts VALUES ('a1', '{"id":"a1","email":"owner@shop.sa"}'))");
  raw.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
  SQLite::Statement insert(raw, "INSERT INTO orders VALUES (?, ?)");
  const std::string doc = R"({"items":")" + std::string(2900, 'x') + "\"}";
  int n = 0;
  while (QFileInfo(file).size() + QFileInfo(file + "-wal").size() < megabytes * 1024 * 1024) {
    raw.exec("BEGIN");
    for (int i = 0; i < 5000; ++i, ++n) {
      insert.bind(1, "INV-" + std::to_string(n));
      insert.bind(2, doc);
      insert.exec();
      insert.reset();
    }
    raw.exec("COMMIT");
  }
  raw.exec("PRAGMA user_version = " + std::to_string(store::knownSchemaVersion()));
  raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

ORBAY_BENCH_CASE(open_check_bench) {
  QCoreApplication app(argc, argv);
  const QStringList sizes = QString(argc > 1 ? argv[1] : "100,1000").split(',');
  for (const QString& size : sizes) {
    QTemporaryDir dir;
    platform::setExecutableFolderForTesting(dir.path());
    platform::setDatabasesPath(dir.path());
    const QString file = dir.path() + "/TillwisePOS.db";
    makeFile(file, size.toLongLong());
    std::vector<double> checked, bare, whole;
    for (int run = 0; run < 5; ++run) {
      auto t0 = Clock::now();
      {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE, 5000);
        db.exec("PRAGMA journal_mode = WAL");
        db.exec("PRAGMA synchronous = FULL");
        (void)db.execAndGet("PRAGMA user_version").getInt();
      }
      bare.push_back(msSince(t0));
      t0 = Clock::now();
      store::Database::open();
      checked.push_back(msSince(t0));
      t0 = Clock::now();
      store::Database::waitForFileCheck();
      whole.push_back(msSince(t0) + checked.back());
      store::Database::closeForTesting();
    }
    std::printf(
        "%s MB file (%.0f MB): first open with its checks median %.2f ms; bare open median %.2f ms; "
        "the whole-file check done after median %.0f ms\n",
        qPrintable(size), QFileInfo(file).size() / 1048576.0, percentile(checked, 0.5), percentile(bare, 0.5),
        percentile(whole, 0.5));
  }
  return 0;
}

}  // namespace open_check_bench
