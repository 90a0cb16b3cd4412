// Window command of the retail executable.
#include <host/window_commands.h>

int32_t OrbayRetailWindowMode(int32_t mode) {
  return host::WindowCommands::post(host::kMsgWindowMode, mode) ? 1 : 0;
}
