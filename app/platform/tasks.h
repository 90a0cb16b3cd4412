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

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

void fireAndForget(QCoro::Task<> task, const QString& what);

// A plug-in call that answers through a callback, as an awaitable task.
// `start` receives the callback; the answer may come at once or later.
template <class T, class Start>
QCoro::Task<T> awaitCallback(Start start) {
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };
  auto state = std::make_shared<State>();
  struct Awaiter {
    std::shared_ptr<State> s;
    bool await_ready() const noexcept { return s->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
    T await_resume() { return std::move(*s->value); }
  };
  start([state](T v) {
    state->value = std::move(v);
    if (auto h = std::exchange(state->waiter, nullptr)) h.resume();
  });
  Awaiter awaiter{state};
  co_return co_await awaiter;
}

}  // namespace platform
