// The program's sound, speech and serial-port side: everything through the
// devices module in its data folder (see devices_side.h and
// devices_loaded.h).

#include <host/plugins/devices_loaded.h>
#include <host/plugins/devices_side.h>

namespace host {

namespace {

// Stays for the life of the process: players and plug-ins use it to the end.
DevicesModule& programModule() {
  static DevicesModule* module = new DevicesModule(DevicesModule::programPath());
  return *module;
}

}  // namespace

std::shared_ptr<engine::AudioPlugin> makeAudio() { return programModule().audio(); }
std::shared_ptr<engine::SerialPortPlugin> makeSerialPort() { return programModule().serialPort(); }
std::shared_ptr<engine::TextToSpeechPlugin> makeTextToSpeech() {
  return DevicesModule::speechEngineInstalled() ? programModule().textToSpeech() : nullptr;
}

}  // namespace host
