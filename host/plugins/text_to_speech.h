#pragma once

#include <engine/plugins.h>

#include <memory>

namespace host {

// Speech on QtTextToSpeech with the system's default engine (on Linux the
// Flite plug-in). Registered only when Qt has an engine at all.
class TextToSpeech : public engine::TextToSpeechPlugin {
 public:
  static bool available();
  std::unique_ptr<engine::SpeechEngine> createEngine() override;
};

}  // namespace host
