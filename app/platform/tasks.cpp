#include <app/platform/tasks.h>

#include <QDebug>

#include <exception>
#include <utility>

namespace platform {

namespace {

// The task and the label travel as parameters: the coroutine frame owns its
// copies, so nothing the caller holds needs to outlive the call.
QCoro::Task<> runLogged(QCoro::Task<> task, QString what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning().noquote() << what + " failed: " + QString::fromUtf8(e.what());
  } catch (...) {
    qWarning().noquote() << what + " failed: unknown error";
  }
}

}  // namespace

void fireAndForget(QCoro::Task<> task, const QString& what) {
  // The returned task is dropped on purpose: it keeps running by itself.
  [[maybe_unused]] auto running = runLogged(std::move(task), what);
}

}  // namespace platform
