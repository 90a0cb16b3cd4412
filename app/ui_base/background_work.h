#pragma once
// The one way a page runs store work off the UI thread and awaits it.
//
//   QCoro::Task<> RecordsPage::reload() {
//     QPointer<RecordsPage> self(this);
//     auto work = ui::runInBackground([] { return store::Order::getAll(); });
//     store::StoreResult<store::RecordList> out = co_await work;
//     if (!self) co_return;           // the page went away while it waited
//     if (out.failed) { ui::Toast::show(this, out.error, ui::Toast::Error); co_return; }
//     rows_ = std::move(out.value);
//   }
//
// The answer is what the work returned, or the text of the exception it
// threw, so the screen reports a failure instead of losing it in the thread
// pool. The work must not touch widgets; it gets copies of what it needs.
//
// Always name the work (or any awaiter) first and await the name, never
// `co_await ui::runInBackground([...] {...})` and never a braced temporary:
// g++ 12 destroys a lambda or braced temporary written inside a co_await
// expression twice, which frees its captures twice at run time. This applies
// to every co_await in the project, not only to this helper.

#include <app/store/document_model.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {
// An answer on its way to the UI thread. Delivered, it finishes the future.
// Dropped undelivered, which happens only while the application object goes
// away with its queued events, the promise is let go of without its
// cancellation: cancelling posts to the awaiting watcher, and Qt destroys the
// queue with its lock held, so that post would never return.
template <class Out>
struct HandOver {
  HandOver(std::shared_ptr<QPromise<Out>> p, Out o) : promise(std::move(p)), out(std::move(o)) {}
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;
  ~HandOver() {
    if (promise) new std::shared_ptr<QPromise<Out>>(std::move(promise));  // left at exit on purpose
  }
  void deliver() {
    promise->addResult(std::move(out));
    promise->finish();
    promise.reset();
  }
  std::shared_ptr<QPromise<Out>> promise;
  Out out;
};
}  // namespace detail

template <class F>
auto runInBackground(F work) -> QFuture<store::StoreResult<std::invoke_result_t<const F&>>> {
  using T = std::invoke_result_t<const F&>;
  using Out = store::StoreResult<T>;
  // Awaited from the UI thread, the answer is handed over by that thread's
  // event loop, never by the worker. Otherwise a quick piece of work could
  // end before the caller reaches its co_await, and the rest of the
  // coroutine would run inside the caller's own call (a tap's handler, a
  // busy flag set a line earlier), which no page is written for.
  QCoreApplication* app = QCoreApplication::instance();
  const bool handOver = app && QThread::currentThread() == app->thread();
  auto promise = std::make_shared<QPromise<Out>>();
  promise->start();
  QFuture<Out> answer = promise->future();
  (void)QtConcurrent::run([work = std::move(work), promise, handOver, app]() mutable {
    Out out;
    try {
      out.value = work();
    } catch (const std::exception& e) {
      out.failed = true;
      out.error = QString::fromUtf8(e.what());
      out.problem = store::problemOf(e);
    }
    if (!handOver) {
      promise->addResult(std::move(out));
      promise->finish();
      return;
    }
    auto handed = std::make_shared<detail::HandOver<Out>>(std::move(promise), std::move(out));
    QMetaObject::invokeMethod(
        app, [handed] { handed->deliver(); }, Qt::QueuedConnection);
  });
  return answer;
}

}  // namespace ui
