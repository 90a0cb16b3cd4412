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

#include <QFuture>
#include <QString>
#include <QtConcurrent>

#include <exception>
#include <type_traits>
#include <utility>

namespace ui {

template <class F>
auto runInBackground(F work) -> QFuture<store::StoreResult<std::invoke_result_t<const F&>>> {
  using T = std::invoke_result_t<const F&>;
  return QtConcurrent::run([work = std::move(work)] {
    store::StoreResult<T> out;
    try {
      out.value = work();
    } catch (const std::exception& e) {
      out.failed = true;
      out.error = QString::fromUtf8(e.what());
      out.problem = store::problemOf(e);
    }
    return out;
  });
}

}  // namespace ui
