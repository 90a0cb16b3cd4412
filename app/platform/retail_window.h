#pragma once
// The application's side of the retail executable's window-frame command.

#include <coroutine>

namespace platform {

// Asks the host for a window frame through the export `OrbayRetailWindowMode`
// of the running executable. The export is looked up on every call, so the
// application runs unchanged in a host without it: requests then just fail.
class RetailWindow {
 public:
  RetailWindow() = delete;

  // Mode 1 (compact login frame) or 2 (normal framed window, maximised).
  // True when the host took the request.
  static bool send(int mode) { return _send(mode); }
  static bool sendMode(int mode) { return _send(mode); }

  // One level deeper into the full-screen frame. True when the host took it;
  // only then must the caller answer it with exactly one leave().
  static bool enter();
  // One level out of the full-screen frame.
  static void leave();

  // Awaited, resumes the coroutine once the host has served the requests
  // sent before it. The export posts each request to the UI thread's event
  // queue, which serves posted events in the order they were posted; the
  // resumption is posted behind them. The window manager's bounds then
  // answer the requested frame, which the host puts on screen together with
  // the rest of that turn's changes, one posted event later. Await it as a
  // named value (see app/ui_base/background_work.h).
  struct Served {
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}
  };
  static Served afterRequests() { return {}; }

  // Tests stand in for the host's export: every request goes to `sender`
  // (nullptr: back to the export).
  using Sender = bool (*)(int mode);
  static void setSenderForTesting(Sender sender);

 private:
  static bool _send(int mode);
};

}  // namespace platform
