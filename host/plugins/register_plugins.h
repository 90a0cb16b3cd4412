#pragma once

class QWidget;

namespace host {

// Registers the native plug-ins with the engine, in the fixed order.
void registerNativePlugins(QWidget& mainWindow);

}  // namespace host
