#pragma once
// Starting a coroutine that nobody awaits: a timer tick, a connectivity
// change or a finished sale kicks off work whose result no one waits for.
// A dropped QCoro::Task still runs, but an exception it raises is lost;
// fireAndForget runs it to its end and logs the failure in one line
// "<what> failed: <error>", so nothing fails silently.
//
//   platform::fireAndForget(ZatcaSubmissionQueue::processPending(), "ZATCA queue run");

#include <QCoroTask>
#include <QString>

namespace platform {

void fireAndForget(QCoro::Task<> task, const QString& what);

}  // namespace platform
