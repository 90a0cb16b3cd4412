#pragma once
// The exported functions of data/host_devices.so (see devices_side.h).

#include <engine/plugins.h>

namespace host::devices_module {

inline constexpr const char* kFile = "host_devices";
// Each plug-in lives as long as the process; the speech one is null on a
// machine without a speech engine.
inline constexpr const char* kAudio = "orbay_devices_audio";
inline constexpr const char* kSerialPort = "orbay_devices_serial_port";
inline constexpr const char* kTextToSpeech = "orbay_devices_text_to_speech";
using AudioEntry = engine::AudioPlugin* (*)();
using SerialPortEntry = engine::SerialPortPlugin* (*)();
using TextToSpeechEntry = engine::TextToSpeechPlugin* (*)();

}  // namespace host::devices_module
