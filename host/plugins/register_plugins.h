#pragma once

class QWidget;

namespace host {

class WindowManager;

// Registers the native plug-ins with the engine, in the fixed order.
void registerNativePlugins(QWidget& mainWindow);

// The window manager plug-in registered for this main window, if any.
WindowManager* windowManagerFor(QWidget* mainWindow);

}  // namespace host
