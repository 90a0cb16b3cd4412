#pragma once
// The "audio", "serial_port" and "text_to_speech" plug-ins: their libraries
// (Qt Multimedia with the sound server's client and the codecs under it,
// QtSerialPort, QtTextToSpeech) are used only by screens that play a sound,
// speak or write to a customer display, and would be loaded and bound at
// every start. The program has them in the module data/host_devices.so
// (devices_program.cpp), loaded at the first call; tests and tools link them
// directly (devices_direct.cpp).

#include <engine/plugins.h>

#include <memory>

namespace host {

std::shared_ptr<engine::AudioPlugin> makeAudio();
std::shared_ptr<engine::SerialPortPlugin> makeSerialPort();
// Null on a machine without a speech engine: the plug-in stays absent.
std::shared_ptr<engine::TextToSpeechPlugin> makeTextToSpeech();

}  // namespace host
