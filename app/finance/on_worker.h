#pragma once
// Runs a finance call on the global thread pool and awaits it, passing its
// exception on unchanged (QtConcurrent alone would wrap it). The store's
// commits so never happen on the caller's thread, which is the UI thread
// for every screen and the dashboard's tick.
//
// Name the task before awaiting it: `auto work = onWorker(...); co_await work;`.

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace finance::detail {

template <class T>
struct WorkOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

template <class F>
auto onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<T>) {
    QFuture<std::exception_ptr> future = QtConcurrent::run([work = std::move(work)]() mutable {
      std::exception_ptr error;
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      return error;
    });
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
  } else {
    QFuture<WorkOutcome<T>> future = QtConcurrent::run([work = std::move(work)]() mutable {
      WorkOutcome<T> out;
      try {
        out.value.emplace(work());
      } catch (...) {
        out.error = std::current_exception();
      }
      return out;
    });
    WorkOutcome<T> out = co_await future;
    if (out.error) std::rethrow_exception(out.error);
    co_return std::move(*out.value);
  }
}

}  // namespace finance::detail
