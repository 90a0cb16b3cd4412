#pragma once
// The plug-ins' callback calls as awaitable tasks, for the catalogue's
// tools: a dialog's answer or the share's outcome is awaited like any other
// step.

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace catalog_pages {

// `start` gets a callback and hands it to the plug-in; the task ends with
// the value the plug-in called it with.
template <class T, class Start>
QCoro::Task<T> awaitPluginCallback(Start start) {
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

// The open or save dialog of the "file_selector" plug-in; none when the
// user cancelled. Throws std::runtime_error when the plug-in is missing.
QCoro::Task<std::optional<QString>> chooseFile(bool save, engine::FileDialogOptions options);

}  // namespace catalog_pages
