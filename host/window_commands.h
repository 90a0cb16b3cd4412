#pragma once
// The exported window-frame commands. Any thread may call an export; it
// posts the command to the UI thread, which applies it to the main window.

#include <host/edition.h>
#include <host/qt_frame_window.h>
#include <host/window_frames.h>

#include <QObject>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

#if defined(_WIN32)
#define ORBAY_HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define ORBAY_HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each executable defines only its own edition's exports.
ORBAY_HOST_EXPORT int32_t OrbayRetailWindowMode(int32_t mode);
ORBAY_HOST_EXPORT int32_t OrbayRestRestoreStartupFrame();
ORBAY_HOST_EXPORT int32_t OrbayRestHideLoginFrame();
ORBAY_HOST_EXPORT int32_t OrbayRestEnterPosFullscreen();
ORBAY_HOST_EXPORT int32_t OrbayRestLeavePosFullscreen();
ORBAY_HOST_EXPORT int32_t OrbayRestMaximizeDashboard();

namespace host {

// Thread-message numbers of the commands.
inline constexpr uint32_t kMsgRestRestore = frames::kRestRestore;
inline constexpr uint32_t kMsgRestBorderless = frames::kRestBorderless;
inline constexpr uint32_t kMsgRestEnterFullscreen = frames::kRestEnterFullscreen;
inline constexpr uint32_t kMsgRestLeaveFullscreen = frames::kRestLeaveFullscreen;
inline constexpr uint32_t kMsgWindowMode = 0x8395;  // retail: mode in wParam; restaurant: maximise

// Receives posted commands on the UI thread (the message loop) and applies
// them to the main window with the edition's frame logic. While published,
// the exports post to it.
class WindowCommands : public QObject {
  Q_OBJECT
 public:
  WindowCommands(QWidget& window, Edition edition);
  ~WindowCommands() override;  // unpublishes: nothing may post to a dead receiver

  void publish();
  void unpublish();

  // Before the message loop: remembers the window's frame as the saved frame
  // style and applies the start frame, then any command that arrived before.
  void applyStartFrame();

  // Posts a command to the published receiver; false when none is published.
  static bool post(uint32_t message, intptr_t wParam);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handle(uint32_t message, intptr_t wParam);
  void afterMessage();
  void scheduleFrameLog();
  void logFrame();

  QWidget& window_;
  Edition edition_;
  QtFrameWindow frameWindow_;
  std::unique_ptr<frames::RetailFrames> retail_;
  std::unique_ptr<frames::RestaurantFrames> restaurant_;
  std::vector<std::pair<uint32_t, intptr_t>> early_;  // arrived before the start frame
  bool frameLogPending_ = false;
};

}  // namespace host
