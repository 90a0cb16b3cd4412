// Backup of a shop-sized installation: a database of about 200 MB and 1,000
// pictures, zipped while the UI thread keeps running. Reports the time of the
// whole backup and the longest gap between two ticks of a 5 ms timer on the
// UI thread (a stall the user would feel).
//
//   build/bin/backup_bench [megabytes] [pictures]

#include <bench/bench_support.h>

#include <app/backup/backup_archive.h>
#include <app/platform/data_paths.h>
#include <app/ui_base/background_work.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <random>
#include <string>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 200;
  const int pictures = argc > 2 ? std::atoi(argv[2]) : 1000;
  QTemporaryDir root;
  platform::setExecutableFolderForTesting(root.path());
  platform::setDatabasesPath(root.path());

  std::mt19937 rnd(7);
  {
    SQLite::Database db((root.path() + "/TillwisePOS.db").toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("CREATE TABLE accounts (id TEXT PRIMARY KEY, data TEXT)");
    db.exec(R"(INSERT INTO accounts VALUES ('A1', '{"name":"Bench Shop"}'))");
    db.exec("CREATE TABLE orders (id TEXT PRIMARY KEY, data TEXT)");
    SQLite::Transaction tx(db);
    SQLite::Statement add(db, "INSERT INTO orders VALUES (?, ?)");
    std::int64_t written = 0;
    for (int n = 0; written < std::int64_t(megabytes) * 1024 * 1024; ++n) {
      const std::string doc = bench::syntheticOrder(n, rnd).dump();
      add.bind(1, "INV-" + std::to_string(n));
      add.bind(2, doc);
      add.exec();
      add.reset();
      written += std::int64_t(doc.size()) + 40;
    }
    tx.commit();
  }
  QDir().mkpath(root.path() + "/images");
  for (int i = 0; i < pictures; ++i) {
    QFile f(root.path() + "/images/picture" + QString::number(i) + ".jpg");
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray bytes(40 * 1024, '\0');
    for (auto& b : bytes) b = char(rnd());
    f.write(bytes);
  }
  std::printf("database %.0f MB, %d pictures of 40 KB\n",
              QFileInfo(root.path() + "/TillwisePOS.db").size() / 1048576.0, pictures);

  double longestGap = 0;
  auto lastTick = bench::Clock::now();
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, bench::msSince(lastTick));
    lastTick = bench::Clock::now();
  });
  ticker.start();
  const auto t0 = bench::Clock::now();
  auto future = ui::runInBackground([] { return backup::generateBackupZip(); });
  while (!future.isFinished()) app.processEvents(QEventLoop::AllEvents, 5);
  const double total = bench::msSince(t0);
  const auto out = future.result();
  if (out.failed || !out.value) {
    std::printf("backup failed: %s\n", qPrintable(out.error));
    return 1;
  }
  std::printf("backup: %.0f ms, archive %.0f MB; longest UI stall %.1f ms\n", total,
              QFileInfo(*out.value).size() / 1048576.0, longestGap);
  QFile::remove(*out.value);
  return 0;
}
