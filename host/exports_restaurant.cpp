// Window commands of the restaurant executable.
#include <host/window_commands.h>

int32_t OrbayRestRestoreStartupFrame() {
  return host::WindowCommands::post(host::kMsgRestRestore, 0) ? 1 : 0;
}
int32_t OrbayRestHideLoginFrame() { return host::WindowCommands::post(host::kMsgRestBorderless, 0) ? 1 : 0; }
int32_t OrbayRestEnterPosFullscreen() {
  return host::WindowCommands::post(host::kMsgRestEnterFullscreen, 0) ? 1 : 0;
}
int32_t OrbayRestLeavePosFullscreen() {
  return host::WindowCommands::post(host::kMsgRestLeaveFullscreen, 0) ? 1 : 0;
}
int32_t OrbayRestMaximizeDashboard() { return host::WindowCommands::post(host::kMsgWindowMode, 0) ? 1 : 0; }
