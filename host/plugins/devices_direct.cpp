#include <host/plugins/audio.h>
#include <host/plugins/devices_side.h>
#include <host/plugins/serial_port.h>
#include <host/plugins/text_to_speech.h>

namespace host {

std::shared_ptr<engine::AudioPlugin> makeAudio() { return std::make_shared<Audio>(); }
std::shared_ptr<engine::SerialPortPlugin> makeSerialPort() { return std::make_shared<SerialPort>(); }
std::shared_ptr<engine::TextToSpeechPlugin> makeTextToSpeech() {
  return TextToSpeech::available() ? std::make_shared<TextToSpeech>() : nullptr;
}

}  // namespace host
