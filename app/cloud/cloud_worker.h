#pragma once
// Runs a piece of the cloud link's local work (decoding, store reads and
// writes) on the thread pool and hands its answer, or the very exception it
// raised, back to the awaiting task on its own thread, so a failure keeps
// its kind on the way.

#include <QFuture>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace cloud::detail {

template <class T>
struct WorkerOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// The answer is moved, never copied, on its way back: a future's result is
// handed out as a copy, which for a decoded inbox of thousands of orders
// cost the awaiting (UI) thread a deep copy and the original's freeing. The
// future only tells that the work is done; the answer waits beside it.
template <class F, class T = std::invoke_result_t<F&>>
requires(!std::is_void_v<T>) QCoro::Task<T> onWorker(F work) {
  auto out = std::make_shared<WorkerOutcome<T>>();
  QFuture<void> running = QtConcurrent::run([out, work = std::move(work)]() mutable {
    try {
      out->value.emplace(work());
    } catch (...) {
      out->error = std::current_exception();
    }
  });
  co_await running;
  if (out->error) std::rethrow_exception(out->error);
  co_return std::move(*out->value);
}

}  // namespace cloud::detail
