// Start of the retail executable to the first painted frame of its login,
// on an existing database, against a minimal Qt Widgets window started the
// same way in the same run.
//
//   startup_cold_bench [--rounds=N] [--platform=offscreen|xcb|...] [--stage=DIR]
//                      [--other=BIN_DIR] [--other-env=NAME=VALUE,...]
//
// --stage=DIR only prepares DIR as below and leaves it, to trace the
// program's start by hand there (strace, perf, LD_DEBUG).
// --other=BIN_DIR also runs the program of another build (its bin folder,
// e.g. a checkout of the last release; it must read this build's database)
// in each round, A O B B O A, and prints this build's time against it: a
// change's own gain, beside each program's ratio to the minimal window.
// --other-env=NAME=VALUE,... sets those variables for the other build's runs
// only; with --other naming this build's own bin folder, it weighs a switch
// the program reads from its environment against the same program without.
//
// The executable is copied into a scratch folder that holds a database with
// one account, so that folder is its database folder. A run of the program
// (A) times from the start of the process to its start-up trace's line
// "first paint: users::LoginPage" (the turn of the event loop after the
// login's first paint event, so the frame has been drawn and handed to the
// window system). A run of the baseline (B, startup_minimal_window) times
// its own first painted frame, marked the same way. Each round runs A B B A,
// so drift of a busy machine falls on both; the figures are min, median and
// max of each, the ratio of the medians, and the median trace of A (ms since
// the application library was loaded). The file cache is warm after the
// warm-up runs: "cold" is a fresh process, not a fresh machine.

#include <app/platform/data_paths.h>
#include <app/store/database.h>
#include <app/store/models.h>
#include <app/users/pin.h>
#include <bench/bench_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace startup_cold_bench {

const QByteArray kLoginPainted = "first paint: users::LoginPage";
// The frame after it, with the keypad a cashier types on: waited for, and
// timed beside the first frame, so what the login's first frame left for the
// next shows in the trace and against the minimal window.
const QByteArray kKeypadPainted = "first paint: login keypad";

bool stage(const QString& dir, const QString& bin = QStringLiteral(ORBAY_BIN_DIR)) {
  if (!QFile::copy(bin + "/orbay_retail_pos", dir + "/orbay_retail_pos")) return false;
  QFile::link(bin + "/liborbay_engine.so", dir + "/liborbay_engine.so");
  QDir().mkpath(dir + "/data");
  QDir().mkpath(dir + "/local");
  QDir().mkpath(dir + "/home");
  QDir().mkpath(dir + "/runtime");
  QFile::setPermissions(dir + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile::link(bin + "/data/app_assets", dir + "/data/app_assets");
  if (!QFile::link(bin + "/data/app.so", dir + "/data/app.so")) return false;
  // The modules screens load at their first use, as the program finds them.
  for (const QString& module : QDir(bin + "/data").entryList({"*.so"}, QDir::Files))
    QFile::link(bin + "/data/" + module, dir + "/data/" + module);
  platform::setDatabasesPath(dir);
  store::Record account = {{"name", "Bench Shop"}, {"email", "owner@bench.test"}};
  account["pin"] = users::makeStoredPin("4821").toStdString();
  const bool added = store::Account::add(account).has_value();
  store::Database::closeForTesting();
  return added;
}

struct Run {
  double ms = -1;                       // process start to the painted frame
  double thenMs = -1;                   // process start to the line waited for after it
  std::map<std::string, double> marks;  // the program's trace marks
};

// Starts `program` and waits for a line containing `done`.
Run runOnce(const QString& program, const QString& dir, const QString& platformName, const QByteArray& done,
            const QStringList& extraEnv = {}, const QByteArray& thenUntil = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& pair : extraEnv) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
  env.insert("QT_QPA_PLATFORM", platformName);
  env.insert("LOCALAPPDATA", dir + "/local");
  env.insert("HOME", dir + "/home");
  env.insert("XDG_RUNTIME_DIR", dir + "/runtime");
  env.insert("ORBAY_STARTUP_TRACE", "1");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  p.start(program, {});
  Run run;
  QByteArray seen;
  while (run.ms < 0 && p.waitForReadyRead(20000)) {
    seen += p.readAll();
    if (seen.contains(done)) run.ms = double(timer.nsecsElapsed()) / 1e6;
  }
  if (!thenUntil.isEmpty()) {
    while (run.ms >= 0 && !seen.contains(thenUntil) && p.waitForReadyRead(5000)) seen += p.readAll();
    if (seen.contains(thenUntil)) run.thenMs = double(timer.nsecsElapsed()) / 1e6;
  }
  p.kill();
  p.waitForFinished();
  if (run.ms < 0) {
    std::fprintf(stderr, "%s never painted; output:\n%s\n", qPrintable(program), seen.constData());
    return run;
  }
  static const QRegularExpression line(QStringLiteral("^\\[START\\] ([0-9.]+) (.*)$"),
                                       QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(QString::fromUtf8(seen)); it.hasNext();) {
    const auto m = it.next();
    run.marks.emplace(m.captured(2).toStdString(), m.captured(1).toDouble());
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printSpread(const char* name, const std::vector<double>& v) {
  std::printf("%-26s min %7.1f  median %7.1f  max %7.1f ms  (%zu runs)\n", name,
              *std::min_element(v.begin(), v.end()), median(v), *std::max_element(v.begin(), v.end()),
              v.size());
}

ORBAY_BENCH_CASE(startup_cold_bench) {
  QCoreApplication app(argc, argv);
  int rounds = 10;
  QString platformName = QStringLiteral("offscreen");
  QString stageOnly, otherBin;
  QStringList otherEnv;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith("--rounds=")) rounds = std::max(1, a.mid(9).toInt());
    if (a.startsWith("--platform=")) platformName = a.mid(11);
    if (a.startsWith("--stage=")) stageOnly = a.mid(8);
    if (a.startsWith("--other=")) otherBin = a.mid(8);
    if (a.startsWith("--other-env=")) otherEnv = a.mid(12).split(',', Qt::SkipEmptyParts);
  }
  if (!stageOnly.isEmpty()) {
    if (!QDir().mkpath(stageOnly) || !stage(QDir(stageOnly).absolutePath())) {
      std::fprintf(stderr, "cannot stage the executable in %s\n", qPrintable(stageOnly));
      return 1;
    }
    std::printf(
        "staged in %s; run it with LOCALAPPDATA=DIR/local HOME=DIR/home XDG_RUNTIME_DIR=DIR/runtime\n",
        qPrintable(stageOnly));
    return 0;
  }
  QTemporaryDir dir;
  if (!dir.isValid() || !stage(dir.path())) {
    std::fprintf(stderr, "cannot stage the executable with a database\n");
    return 1;
  }
  QTemporaryDir otherDir;
  if (!otherBin.isEmpty()) {
    if (!otherDir.isValid() || !stage(otherDir.path(), otherBin)) {
      std::fprintf(stderr, "cannot stage the other build's executable from %s\n", qPrintable(otherBin));
      return 1;
    }
  }
  const QString program = dir.path() + "/orbay_retail_pos";
  const QString other = otherDir.path() + "/orbay_retail_pos";
  const QString minimal = QStringLiteral(ORBAY_BIN_DIR) + "/startup_minimal_window";
  // Warm-up: the file cache and the font cache of each. A build that marks
  // no keypad (an older one) is not waited for.
  QByteArray keypad, otherKeypad;
  for (int i = 0; i < 2; ++i) {
    const Run r = runOnce(program, dir.path(), platformName, kLoginPainted, {}, kKeypadPainted);
    if (r.ms < 0) return 1;
    if (r.marks.count(kKeypadPainted.toStdString())) keypad = kKeypadPainted;
    if (!otherBin.isEmpty()) {
      const Run o = runOnce(other, otherDir.path(), platformName, kLoginPainted, otherEnv, kKeypadPainted);
      if (o.ms < 0) return 1;
      if (o.marks.count(kKeypadPainted.toStdString())) otherKeypad = kKeypadPainted;
    }
    if (runOnce(minimal, dir.path(), platformName, "painted").ms < 0) return 1;
  }
  std::vector<double> a, b, o, ratios, otherRatios, gains, aKeypad, oKeypad;
  std::map<std::string, std::vector<double>> marks, otherMarks;
  auto runA = [&] {
    Run r = runOnce(program, dir.path(), platformName, kLoginPainted, {}, keypad);
    if (r.ms < 0) return false;
    a.push_back(r.ms);
    if (r.thenMs >= 0) aKeypad.push_back(r.thenMs);
    for (const auto& [mark, ms] : r.marks) marks[mark].push_back(ms);
    return true;
  };
  auto runB = [&] {
    Run r = runOnce(minimal, dir.path(), platformName, "painted");
    if (r.ms < 0) return false;
    b.push_back(r.ms);
    return true;
  };
  auto runO = [&] {
    if (otherBin.isEmpty()) return true;
    Run r = runOnce(other, otherDir.path(), platformName, kLoginPainted, otherEnv, otherKeypad);
    if (r.ms < 0) return false;
    o.push_back(r.ms);
    if (r.thenMs >= 0) oKeypad.push_back(r.thenMs);
    for (const auto& [mark, ms] : r.marks) otherMarks[mark].push_back(ms);
    return true;
  };
  for (int i = 0; i < rounds; ++i) {
    if (!runA() || !runO() || !runB() || !runB() || !runO() || !runA()) return 1;
    const double ra = (a[a.size() - 1] + a[a.size() - 2]) / 2, rb = (b[b.size() - 1] + b[b.size() - 2]) / 2;
    ratios.push_back(ra / rb);
    std::printf("round %2d: program %7.1f %7.1f ms, minimal window %7.1f %7.1f ms, ratio %.2f\n", i + 1,
                a[a.size() - 2], a[a.size() - 1], b[b.size() - 2], b[b.size() - 1], ra / rb);
    if (!otherBin.isEmpty()) {
      const double ro = (o[o.size() - 1] + o[o.size() - 2]) / 2;
      otherRatios.push_back(ro / rb);
      gains.push_back(ra / ro);
      std::printf("          other build %7.1f %7.1f ms, ratio %.2f; this build / other %.2f\n",
                  o[o.size() - 2], o[o.size() - 1], ro / rb, ra / ro);
    }
  }
  std::printf("\nprocess start to first painted frame, %s, %s x %d:\n", qPrintable(platformName),
              otherBin.isEmpty() ? "A B B A" : "A O B B O A", rounds);
  printSpread("program (login painted)", a);
  printSpread("minimal Qt window", b);
  std::printf("ratio of medians %.2fx; median of round ratios %.2fx (min %.2f, max %.2f); goal at most 2x\n",
              median(a) / median(b), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  if (!aKeypad.empty()) {
    printSpread("program (keypad painted)", aKeypad);
    std::printf("keypad: ratio of medians %.2fx the minimal window\n", median(aKeypad) / median(b));
  }
  if (!otherBin.isEmpty()) {
    printSpread("other build (login)", o);
    std::printf("other build: ratio of medians %.2fx; median of round ratios %.2fx (min %.2f, max %.2f)\n",
                median(o) / median(b), median(otherRatios),
                *std::min_element(otherRatios.begin(), otherRatios.end()),
                *std::max_element(otherRatios.begin(), otherRatios.end()));
    if (!oKeypad.empty()) {
      printSpread("other build (keypad)", oKeypad);
      std::printf("other build's keypad: ratio of medians %.2fx the minimal window\n",
                  median(oKeypad) / median(b));
    }
    std::printf(
        "this build / other build: ratio of medians %.2fx; median of round ratios %.2fx (min %.2f, max "
        "%.2f)\n",
        median(a) / median(o), median(gains), *std::min_element(gains.begin(), gains.end()),
        *std::max_element(gains.begin(), gains.end()));
  }
  auto printTrace = [](const char* whose, const std::map<std::string, std::vector<double>>& all) {
    std::vector<std::pair<double, std::string>> trace;
    for (const auto& [mark, v] : all) trace.emplace_back(median(v), mark);
    std::sort(trace.begin(), trace.end());
    std::printf("\n%s start-up trace, median ms since the application library was loaded:\n", whose);
    for (const auto& [ms, mark] : trace) std::printf("  %7.1f  %s\n", ms, mark.c_str());
  };
  printTrace("program's", marks);
  if (!otherMarks.empty()) printTrace("other build's", otherMarks);
  return 0;
}

}  // namespace startup_cold_bench
