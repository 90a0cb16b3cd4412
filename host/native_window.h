#pragma once
// Title-bar details of the main window that only some window systems offer.
// The native window is passed as an opaque handle (an HWND on Windows).

namespace host {

// Dark title bar when the user's apps use the dark theme, light otherwise
// (Windows). Elsewhere the window system draws the decorations after its own
// theme, so this does nothing. Called at creation and on each theme change.
void applyTitleBarTheme(void* nativeWindow);

// Asks the system to scale the title bar and frame with the monitor's DPI,
// when it offers that (Windows 10 1607 and later). False when not offered.
bool enableNonClientDpiScaling(void* nativeWindow);

}  // namespace host
