#pragma once
// Store reads and writes that run off the GUI thread and are awaited by a
// coroutine: what the work returned, or the text of the exception it threw,
// so the screen reports a failure instead of losing it in the thread pool.
//
//   auto work = ui::runCatching([id] { return readSomething(id); });
//   store::StoreResult<Something> out = co_await work;

#include <app/store/models.h>

#include <QFuture>
#include <QString>
#include <QtConcurrent>

#include <exception>
#include <type_traits>
#include <utility>

namespace ui {

template <class F>
auto runCatching(F work) -> QFuture<store::StoreResult<std::invoke_result_t<const F&>>> {
  using T = std::invoke_result_t<const F&>;
  return QtConcurrent::run([work = std::move(work)] {
    store::StoreResult<T> out;
    try {
      out.value = work();
    } catch (const std::exception& e) {
      out.failed = true;
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
}

}  // namespace ui
