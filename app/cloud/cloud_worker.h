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

// The outcome travels behind a shared pointer: awaiting a future copies its
// result, and a copy of ten thousand decoded records would be made on the
// awaiting (UI) thread.
template <class F, class T = std::invoke_result_t<F&>>
requires(!std::is_void_v<T>) QCoro::Task<T> onWorker(F work) {
  QFuture<std::shared_ptr<WorkerOutcome<T>>> running = QtConcurrent::run([work = std::move(work)]() mutable {
    auto out = std::make_shared<WorkerOutcome<T>>();
    try {
      out->value.emplace(work());
    } catch (...) {
      out->error = std::current_exception();
    }
    return out;
  });
  std::shared_ptr<WorkerOutcome<T>> out = co_await running;
  if (out->error) std::rethrow_exception(out->error);
  co_return std::move(*out->value);
}

}  // namespace cloud::detail
