// Backup of a shop-sized installation: a database of about 200 MB and 1,000
// pictures, zipped while the UI thread keeps running. Reports the time of the
// whole backup and the longest gap between two ticks of a 5 ms timer on the
// UI thread (a stall the user would feel). Against the floor of the same
// work in the same run, A and B taking turns: bare SQLite's VACUUM INTO and
// bare libzip at the same deflate level over the same files, on a worker too.
//
//   build/bin/backup_bench [megabytes=200] [pictures=1000] [rounds=3]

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

#include <zip.h>

#include <cstdio>
#include <random>
#include <string>

namespace backup_bench {

ORBAY_BENCH_CASE(backup_bench) {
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

  // B: the floor of the same work, bare SQLite's VACUUM INTO and bare libzip
  // at the same deflate level over the same files, on a worker as well.
  const QString dbPath = root.path() + "/TillwisePOS.db";
  const QString imageDir = root.path() + "/images";
  auto bare = [&]() -> bool {
    QTemporaryDir staging;
    const QString copy = staging.filePath("copy.db");
    {
      SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
      SQLite::Statement vacuum(db, "VACUUM INTO ?");
      vacuum.bind(1, copy.toStdString());
      vacuum.exec();
    }
    int error = 0;
    zip_t* za =
        zip_open(staging.filePath("bare.zip").toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) return false;
    auto add = [&](const QString& name, const QString& file) {
      zip_source_t* src = zip_source_file(za, file.toUtf8().constData(), 0, -1);
      const zip_int64_t i = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    };
    add("TillwisePOS.db", copy);
    for (const QString& f : QDir(imageDir).entryList(QDir::Files)) add("images/" + f, imageDir + "/" + f);
    return zip_close(za) == 0;
  };

  bench::Comparison whole, gaps;
  auto lastTick = bench::Clock::now();
  bench::Series* ticks = nullptr;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (ticks) ticks->add(bench::msSince(lastTick), 0);
    lastTick = bench::Clock::now();
  });
  ticker.start();
  const int rounds = bench::argOr(argc, argv, 3, 3);
  double archiveMb = 0;
  for (int r = 0; r < rounds * 2; ++r) {
    const bool a = (r % 4 == 0 || r % 4 == 3);
    ticks = a ? &gaps.a : &gaps.b;
    lastTick = bench::Clock::now();
    const auto t0 = bench::Clock::now();
    if (a) {
      auto future = ui::runInBackground([] { return backup::generateBackupZip(); });
      while (!future.isFinished()) app.processEvents(QEventLoop::AllEvents, 5);
      const auto out = future.result();
      if (out.failed || !out.value) {
        std::printf("backup failed: %s\n", qPrintable(out.error));
        return 1;
      }
      whole.a.add(bench::msSince(t0), 0);
      archiveMb = QFileInfo(*out.value).size() / 1048576.0;
      QFile::remove(*out.value);
    } else {
      auto future = ui::runInBackground(bare);
      while (!future.isFinished()) app.processEvents(QEventLoop::AllEvents, 5);
      if (future.result().failed || !future.result().value) return 1;
      whole.b.add(bench::msSince(t0), 0);
    }
    ticks = nullptr;
  }
  std::printf("archive %.0f MB\n", archiveMb);
  bench::report("backup on a worker (wall; the UI thread's CPU is not the worker's)",
                "backup::generateBackupZip", "bare VACUUM INTO and libzip, same files", whole);
  bench::report("UI-thread gaps of a 5 ms timer while it runs", "during the backup", "during the bare floor",
                gaps, "no gap over 50 ms");
  return 0;
}

}  // namespace backup_bench
