#include <host/native_window.h>

namespace host {

// The window manager themes and scales the decorations itself.
void applyTitleBarTheme(void*) {}

bool enableNonClientDpiScaling(void*) { return false; }

}  // namespace host
