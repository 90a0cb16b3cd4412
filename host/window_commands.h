#pragma once
// The exported window-frame commands. Any thread may call an export; it
// posts the command to the UI thread, which applies it to the main window.

#include <QObject>

#include <cstdint>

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
inline constexpr uint32_t kMsgRestRestore = 0x8391;
inline constexpr uint32_t kMsgRestBorderless = 0x8392;
inline constexpr uint32_t kMsgRestEnterFullscreen = 0x8393;
inline constexpr uint32_t kMsgRestLeaveFullscreen = 0x8394;
inline constexpr uint32_t kMsgWindowMode = 0x8395;  // retail: mode in wParam; restaurant: maximise

// Receives posted commands on the UI thread ("the message loop") and applies
// them to the main window. Publishing it makes the exports live.
class WindowCommands : public QObject {
  Q_OBJECT
 public:
  explicit WindowCommands(QWidget& window);
  ~WindowCommands() override;

  void start();  // publish and apply the start frame
  void stop();   // unpublish (retail)

  // Posts a command to the published receiver; false when none is published.
  static bool post(uint32_t message, intptr_t wParam);

 protected:
  bool event(QEvent* event) override;

 private:
  void handle(uint32_t message, intptr_t wParam);
  QWidget& window_;
};

}  // namespace host
