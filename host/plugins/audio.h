#pragma once

#include <engine/plugins.h>

#include <memory>

namespace host {

// Sound playback on Qt Multimedia: each player is a QMediaPlayer with its
// own audio output. On Linux the media backend is GStreamer (MP3 needs its
// "good" plug-in set).
class Audio : public engine::AudioPlugin {
 public:
  std::unique_ptr<engine::AudioPlayer> createPlayer() override;
};

}  // namespace host
