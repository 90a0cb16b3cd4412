// Start of the retail executable to its login screen on an existing
// database, offscreen.
//
//   startup_cold_bench [--runs=N]
//
// The executable is copied into a scratch folder that holds a database with
// one account, so that folder is its database folder. Each run times from
// the start of the process to the line "First screen: the login" (the login
// is on show; the next frame draws it) and to the host's first frame. The
// file cache is warm after the first run: "cold" is a fresh process, not a
// fresh machine.

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/users/pin.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool stage(const QString& dir) {
  const QString bin = QStringLiteral(ORBAY_BIN_DIR);
  if (!QFile::copy(bin + "/orbay_retail_pos", dir + "/orbay_retail_pos")) return false;
  QFile::link(bin + "/liborbay_engine.so", dir + "/liborbay_engine.so");
  QDir().mkpath(dir + "/data");
  QDir().mkpath(dir + "/local");
  QDir().mkpath(dir + "/home");
  QFile::link(bin + "/data/app_assets", dir + "/data/app_assets");
  if (!QFile::link(bin + "/data/app.so", dir + "/data/app.so")) return false;
  platform::setDatabasesPath(dir);
  store::Record account = {{"name", "Bench Shop"}, {"email", "owner@bench.test"}};
  account["pin"] = users::makeStoredPin("4821").toStdString();
  const bool added = store::Account::add(account).has_value();
  store::Database::closeForTesting();
  return added;
}

struct Times {
  double firstFrame = -1;
  double login = -1;
};

Times runOnce(const QString& dir) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LOCALAPPDATA", dir + "/local");
  env.insert("HOME", dir + "/home");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  p.start(dir + "/orbay_retail_pos", {});
  Times t;
  QByteArray seen;
  while (t.login < 0 && p.waitForReadyRead(20000)) {
    seen += p.readAll();
    const double now = timer.nsecsElapsed() / 1e6;
    if (t.firstFrame < 0 && seen.contains("[HOST] first frame")) t.firstFrame = now;
    if (seen.contains("First screen: the login")) t.login = now;
  }
  p.kill();
  p.waitForFinished();
  if (t.login < 0) std::fprintf(stderr, "no login screen; output:\n%s\n", seen.constData());
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 15;
  for (const QString& a : app.arguments().mid(1))
    if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
  QTemporaryDir dir;
  if (!dir.isValid() || !stage(dir.path())) {
    std::fprintf(stderr, "cannot stage the executable with a database\n");
    return 1;
  }
  runOnce(dir.path());  // warm-up
  std::vector<double> login, frame;
  for (int i = 0; i < runs; ++i) {
    const Times t = runOnce(dir.path());
    if (t.login < 0) return 1;
    std::printf("run %2d: first frame %7.1f ms, login on show %7.1f ms\n", i + 1, t.firstFrame, t.login);
    login.push_back(t.login);
    frame.push_back(t.firstFrame);
  }
  std::printf(
      "process start to login screen, median of %d runs: %.1f ms (min %.1f, max %.1f); first frame %.1f ms\n",
      runs, median(login), *std::min_element(login.begin(), login.end()),
      *std::max_element(login.begin(), login.end()), median(frame));
  return 0;
}
