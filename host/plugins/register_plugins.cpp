#include <host/plugins/register_plugins.h>

#include <host/plugins/connectivity.h>
#include <host/plugins/device_info.h>
#include <host/plugins/devices_side.h>
#include <host/plugins/esc_pos_printer.h>
#include <host/plugins/file_dialogs.h>
#include <host/plugins/printing_side.h>
#include <host/plugins/screens.h>
#include <host/plugins/secure_storage.h>
#include <host/plugins/share.h>
#include <host/plugins/url_launcher.h>
#include <host/plugins/window_manager.h>

#include <engine/plugin_registry.h>

#include <memory>

namespace host {

// In the fixed order of the plug-in names. A plug-in that cannot work here
// stays absent, so the application takes its path for a missing native
// side: text to speech on a machine without a speech engine.
void registerNativePlugins(QWidget& mainWindow) {
  auto& registry = engine::PluginRegistry::instance();
  registry.registerPlugin("audio", makeAudio());
  registry.registerPlugin("connectivity", std::make_shared<Connectivity>());
  registry.registerPlugin("file_selector", std::make_shared<FileDialogs>(mainWindow));
  registry.registerPlugin("serial_port", makeSerialPort());
  registry.registerPlugin("secure_storage", std::make_shared<SecureStorage>());
  if (auto speech = makeTextToSpeech()) registry.registerPlugin("text_to_speech", std::move(speech));
  registry.registerPlugin("pdf_render", makePdfRender());
  registry.registerPlugin("device_info", std::make_shared<DeviceInfo>());
  registry.registerPlugin("printing", makePrinting());
  registry.registerPlugin("screens", std::make_shared<Screens>());
  registry.registerPlugin("share", std::make_shared<Share>(mainWindow));
  registry.registerPlugin("esc_pos_printer", std::make_shared<EscPosPrinter>());
  registry.registerPlugin("url_launcher", std::make_shared<UrlLauncher>());
  registry.registerPlugin("window_manager", std::make_shared<WindowManager>(mainWindow));
}

}  // namespace host
