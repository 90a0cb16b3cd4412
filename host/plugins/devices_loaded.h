#pragma once
// The program's sound, speech and serial-port side (see devices_side.h): the
// devices module at a path, loaded at its first call. Its plug-ins hand every
// call on to the ones the module holds. A module that cannot be loaded (or a
// library under it that is missing) answers as a machine without sound,
// speech or serial ports would, and its reason goes to the log once.

#include <engine/plugins.h>

#include <host/plugins/loaded_module.h>

#include <QString>

#include <memory>

namespace host {

class DevicesModule {
 public:
  explicit DevicesModule(const QString& path);
  DevicesModule(const DevicesModule&) = delete;
  DevicesModule& operator=(const DevicesModule&) = delete;

  // data/host_devices.so (host_devices.dll) in the running engine's data
  // folder, else in "data" beside the executable.
  static QString programPath();
  // Whether Qt finds a speech engine's plug-in, asked without loading
  // QtTextToSpeech: the folder "texttospeech" of the library paths holds a
  // library.
  static bool speechEngineInstalled();

  // Each plug-in keeps the module in use: it lives at least as long.
  std::shared_ptr<engine::AudioPlugin> audio();
  std::shared_ptr<engine::SerialPortPlugin> serialPort();
  std::shared_ptr<engine::TextToSpeechPlugin> textToSpeech();

  // An exported function of the module, or null once it cannot be loaded.
  void* function(const char* symbol);

 private:
  LoadedModule module_;
};

}  // namespace host
