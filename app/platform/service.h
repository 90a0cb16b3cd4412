#pragma once
// The one shape of a background service (a server, a queue, a poll).
//
// A service is a class of static operations named for what callers ask of
// it (LocalPOSServer::startServer, ZatcaSubmissionQueue::processPending),
// with its state hidden in its .cpp file. What makes it a service is its
// life, which belongs to the start-up alone:
//   - start: idempotent (a second start while running does nothing more),
//     may raise when it cannot start; the start-up logs that and carries on;
//   - stop: idempotent; afterwards no timer fires, no listener answers and no
//     new run begins, and start may run again (tests start and stop services
//     without the application around them);
//   - resume (optional): catch-up when the application is active again.
// The start-up lists every service in one table of ServiceLife records (see
// app/startup/background_services.cpp), starts them in order and stops them
// in reverse. Runs that nobody awaits go through platform::fireAndForget.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace platform {

struct ServiceLife {
  enum class When {
    AtLaunch,      // with the splash, before the accounts are read
    WithAccounts,  // once an account exists (and again if one appears)
  };
  QString name;
  When when = When::AtLaunch;
  // Start and stop are required; resume may be empty.
  std::function<QCoro::Task<>()> start;
  std::function<void()> stop;
  std::function<void()> resume;
  // The log line of a failed start: prefix + the error text.
  QString failurePrefix;
};

}  // namespace platform
