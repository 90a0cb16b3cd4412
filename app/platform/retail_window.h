#pragma once
// The application's side of the retail executable's window-frame command.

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

 private:
  static bool _send(int mode);
};

}  // namespace platform
