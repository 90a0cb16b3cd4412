#include "register_plugins.h"

#include "secure_storage.h"
#include "window_manager.h"

#include <engine/plugin_registry.h>

#include <memory>

namespace host {

void registerNativePlugins(QWidget& mainWindow) {
  auto& registry = engine::PluginRegistry::instance();
  registry.registerPlugin("secure_storage", std::make_shared<SecureStorage>());
  registry.registerPlugin("window_manager", std::make_shared<WindowManager>(mainWindow));
}

WindowManager* windowManagerFor(QWidget*) {
  return engine::PluginRegistry::instance().get<WindowManager>("window_manager");
}

}  // namespace host
