/*
 * Runs a scenario in a second copy of the test binary and kills that copy at a chosen point. The
 * parent passes the scenario name, data folder and point through environment variables, then
 * watches the child's output for a marker line. In the child, runCrashScenarioIfAsked looks up the
 * scenario, points the store and preferences at the folder and installs the handler that prints
 * the marker and then sleeps. Scenarios must be registered before that call, which static
 * initialisers take care of.
 */
#include <tests/support/crash_point.h>

#include <app/core/crash_point.h>
#include <app/platform/data_paths.h>
#include <app/platform/preferences.h>
#include <app/store/database.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>

namespace test_support {

namespace {

constexpr const char* kScenarioVar = "ORBAY_CRASH_SCENARIO";
constexpr const char* kRootVar = "ORBAY_CRASH_DATA_ROOT";
constexpr const char* kPointVar = "ORBAY_CRASH_POINT";
constexpr const char* kReached = "ORBAY-CRASH-POINT-REACHED";

// A function-local static is built on first use, so registrations from other files' static
// initialisers find it whatever order they run in.
std::map<std::string, CrashScenario>& scenarios() {
  static std::map<std::string, CrashScenario> s;
  return s;
}

std::string& armedPoint() {
  static std::string p;
  return p;
}

// At the armed point the child says so and waits to be killed, holding
// whatever it holds (an open transaction included).
void atCrashPoint(const char* name) {
  if (armedPoint() != name) return;
  std::fprintf(stdout, "%s\n", kReached);
  // Output to a pipe is buffered and the kill would lose it; without the flush the parent would
  // wait for the marker until its timeout.
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

bool registerCrashScenario(const char* name, CrashScenario scenario) {
  scenarios()[name] = std::move(scenario);
  return true;
}

CrashRun runUntilCrashPoint(const char* scenario, const QString& dataRoot, const char* point, int timeoutMs) {
  CrashRun run;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kScenarioVar, QString::fromUtf8(scenario));
  env.insert(kRootVar, dataRoot);
  env.insert(kPointVar, QString::fromUtf8(point));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {});
  if (!child.waitForStarted(timeoutMs)) {
    run.output = child.errorString();
    return run;
  }
  QElapsedTimer clock;
  clock.start();
  while (child.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
    child.waitForReadyRead(100);
    run.output += QString::fromUtf8(child.readAll());
    // Searches the gathered output, not just the last piece, because the marker can arrive split
    // over two reads.
    if (run.output.contains(QLatin1String(kReached))) {
      child.kill();  // SIGKILL: no clean-up runs in the child
      // The caller opens the same files next, so the child has to be gone and its locks released
      // first.
      child.waitForFinished(timeoutMs);
      run.killedAtPoint = true;
      return run;
    }
  }
  if (child.state() != QProcess::NotRunning) {
    child.kill();
    child.waitForFinished(timeoutMs);
    run.output += QStringLiteral("\n(the child did not reach the point in time)");
  } else {
    run.exitCode = child.exitCode();
  }
  run.output += QString::fromUtf8(child.readAll());
  return run;
}

bool runCrashScenarioIfAsked(int& exitCode) {
  const QByteArray name = qgetenv(kScenarioVar);
  if (name.isEmpty()) return false;
  const auto it = scenarios().find(name.toStdString());
  if (it == scenarios().end()) {
    std::fprintf(stderr, "no crash scenario %s\n", name.constData());
    exitCode = 1;
    return true;
  }
  const QString root = QString::fromUtf8(qgetenv(kRootVar));
  // Closed before the folders change, so that the scenario opens its database under the given
  // root.
  store::Database::closeForTesting();
  platform::setExecutableFolderForTesting(root);
  platform::setDatabasesPath(root);
  platform::Preferences::setFile(root + "/settings.ini");
  armedPoint() = qgetenv(kPointVar).toStdString();
  core::setCrashPointHandler(&atCrashPoint);
  try {
    it->second();
    exitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash scenario %s failed: %s\n", name.constData(), e.what());
    exitCode = 1;
  }
  return true;
}

}  // namespace test_support
