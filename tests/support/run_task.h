#pragma once
// Runs a coroutine to its end from a test, on a nested event loop, and
// rethrows what it raised (QCoro::waitFor alone would wait forever on a task
// that ends with an exception).

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace test_support {

namespace detail {
template <class T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr& error) {
  try {
    co_return co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  co_return std::nullopt;
}
inline QCoro::Task<bool> catchingVoid(QCoro::Task<> task, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  co_return true;
}
}  // namespace detail

template <class T>
T runTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor(detail::catchingVoid(std::move(task), error));
    if (error) std::rethrow_exception(error);
  } else {
    auto result = QCoro::waitFor(detail::catching<T>(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace test_support
