#pragma once
// Crash tests: a child process that runs a named scenario over the test's
// data root and is killed (SIGKILL, as a power cut or a task manager would)
// when it reaches a named crash point of the program (app/core/crash_point.h).
// The parent then opens the same file and checks what survived.
//
//   ORBAY_CRASH_SCENARIO(cancelInvoiceX) {                 // runs in the child
//     test_support::runTask(sales::Order::remove("X"));
//   }
//   TEST_F(Cancellation, ...) {
//     ... store the period and invoice X ...
//     const auto run = test_support::runUntilCrashPoint("cancelInvoiceX", data().root(),
//                                                       sales::kCrashBetweenCancelWrites);
//     ASSERT_TRUE(run.killedAtPoint) << run.output.toStdString();
//     store::Database::closeForTesting();               // read the file as the next start would
//     ...
//   }
//
// The child is this same test binary started again; the shared test main
// runs the scenario instead of the tests (runCrashScenarioIfAsked).

#include <QString>

#include <functional>

namespace test_support {

using CrashScenario = std::function<void()>;

// Registers a scenario under `name` (at static initialisation).
bool registerCrashScenario(const char* name, CrashScenario scenario);

struct CrashRun {
  bool killedAtPoint = false;  // the child reached the point and was killed there
  int exitCode = -1;           // when it ended by itself instead
  QString output;              // what it wrote (stdout and stderr)
};

// Runs `scenario` in a child over `dataRoot` (executable, databases and
// preferences folder, as TempDataRoot sets them) and kills it at `point`.
// Waits at most `timeoutMs` for the point.
CrashRun runUntilCrashPoint(const char* scenario, const QString& dataRoot, const char* point,
                            int timeoutMs = 30000);

// For the test main: in a child, runs the asked scenario and answers true
// (the process then ends with the scenario's exit status in `exitCode`:
// reaching its end without the point is 0, a failure 1); otherwise false.
bool runCrashScenarioIfAsked(int& exitCode);

}  // namespace test_support

#define ORBAY_CRASH_SCENARIO_CAT2(a, b) a##b
#define ORBAY_CRASH_SCENARIO_CAT(a, b) ORBAY_CRASH_SCENARIO_CAT2(a, b)
// Defines a scenario run in a crash child.
#define ORBAY_CRASH_SCENARIO(name)                                                                   \
  static void ORBAY_CRASH_SCENARIO_CAT(crashScenario_, name)();                                      \
  [[maybe_unused]] static const bool ORBAY_CRASH_SCENARIO_CAT(crashScenarioRegistered_, name) =      \
      ::test_support::registerCrashScenario(#name, &ORBAY_CRASH_SCENARIO_CAT(crashScenario_, name)); \
  static void ORBAY_CRASH_SCENARIO_CAT(crashScenario_, name)()
