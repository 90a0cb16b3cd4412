// Process start to first frame of the retail executable, offscreen.
//
//   host_startup_bench [--runs=N] [--app=<application library>]
//
// Each run starts a copy of orbay_retail_pos in a scratch folder of its own
// (so the build folder gets no data), with data/app.so pointing at the real
// application library or the one given, and times from the start of the
// process to the host's "[HOST] first frame" line. Prints every run and the
// median.

#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace host_startup_bench {

bool stage(const QTemporaryDir& dir, const QString& bin, const QString& app) {
  const QString exe = dir.filePath("orbay_retail_pos");
  if (!QFile::copy(bin + "/orbay_retail_pos", exe)) return false;
  QFile::link(bin + "/liborbay_engine.so", dir.filePath("liborbay_engine.so"));
  QDir().mkpath(dir.filePath("data"));
  QDir().mkpath(dir.filePath("home"));
  QDir().mkpath(dir.filePath("runtime"));
  QFile::setPermissions(dir.filePath("runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (QFileInfo::exists(bin + "/data/app_assets"))
    QFile::link(bin + "/data/app_assets", dir.filePath("data/app_assets"));
  return QFile::link(app, dir.filePath("data/app.so"));
}

// Milliseconds to the first frame, or a negative value when it never came.
double runOnce(const QTemporaryDir& dir) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", dir.filePath("home"));
  env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  p.start(dir.filePath("orbay_retail_pos"), {});
  double ms = -1;
  QByteArray seen;
  while (ms < 0 && p.waitForReadyRead(20000)) {
    seen += p.readAll();
    if (seen.contains("[HOST] first frame")) ms = timer.nsecsElapsed() / 1e6;
  }
  p.kill();
  p.waitForFinished();
  if (ms < 0) std::fprintf(stderr, "no first frame; output:\n%s\n", seen.constData());
  return ms;
}

ORBAY_BENCH_CASE(host_startup_bench) {
  QCoreApplication app(argc, argv);
  int runs = 10;
  QString library = QStringLiteral(ORBAY_BIN_DIR "/data/app.so");
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
    if (a.startsWith("--app=")) library = QFileInfo(a.mid(6)).absoluteFilePath();
  }
  QTemporaryDir dir;
  if (!dir.isValid() || !stage(dir, QStringLiteral(ORBAY_BIN_DIR), library)) {
    std::fprintf(stderr, "cannot stage the executable\n");
    return 1;
  }
  std::vector<double> times;
  runOnce(dir);  // warm-up: page cache, first-run data
  for (int i = 0; i < runs; ++i) {
    const double ms = runOnce(dir);
    if (ms < 0) return 1;
    std::printf("run %2d: %7.1f ms\n", i + 1, ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("process start to first frame, median of %zu runs: %.1f ms (min %.1f, max %.1f)\n", n, median,
              times.front(), times.back());
  return 0;
}

}  // namespace host_startup_bench
