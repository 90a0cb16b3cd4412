// The entry points of data/host_devices.so over the plug-ins it holds.

#include <host/plugins/audio.h>
#include <host/plugins/devices_module.h>
#include <host/plugins/serial_port.h>
#include <host/plugins/text_to_speech.h>

#if defined(_WIN32)
#define ORBAY_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define ORBAY_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ORBAY_MODULE_EXPORT engine::AudioPlugin* orbay_devices_audio() {
  static host::Audio* plugin = new host::Audio;
  return plugin;
}

ORBAY_MODULE_EXPORT engine::SerialPortPlugin* orbay_devices_serial_port() {
  static host::SerialPort* plugin = new host::SerialPort;
  return plugin;
}

ORBAY_MODULE_EXPORT engine::TextToSpeechPlugin* orbay_devices_text_to_speech() {
  static host::TextToSpeech* plugin = host::TextToSpeech::available() ? new host::TextToSpeech : nullptr;
  return plugin;
}
