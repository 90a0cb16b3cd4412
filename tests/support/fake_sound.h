#pragma once
// Sound and speech plug-ins without hardware: each records what the
// application asks of it. The recording player can report a playback
// error; the recording voice says when an utterance ends (Speaking, then
// Ready), as a real engine does once it has spoken.
//
//   test_support::RecordingSound sound;   // registered while it lives
//   ...
//   EXPECT_EQ(sound.player()->plays.size(), 1u);
//   sound.voice()->finishUtterance();

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace test_support {

class RecordingPlayer : public engine::AudioPlayer {
 public:
  void setReleaseMode(ReleaseMode m) override { mode = m; }
  void play(const QString& filePath) override {
    plays << filePath;
    playing = true;
  }
  void stop() override {
    ++stops;
    playing = false;
  }
  void setErrorListener(ErrorListener l) override { listener = std::move(l); }
  // The media backend gives up on the file.
  void fail(const QString& error) {
    playing = false;
    if (listener) listener(error);
  }

  ReleaseMode mode = ReleaseMode::Release;
  QStringList plays;
  int stops = 0;
  bool playing = false;
  ErrorListener listener;
};

class RecordingVoice : public engine::SpeechEngine {
 public:
  void setLanguage(const QString& tag) override { languages << tag; }
  void setRate(double r) override { rate = r; }
  void setPitch(double p) override { pitch = p; }
  void speak(const QString& text) override {
    utterances << text;
    speaking = true;
    tell(State::Speaking);
  }
  void stop() override {
    ++stops;
    if (speaking) finishUtterance();
  }
  void setStateListener(StateListener l) override { listener = std::move(l); }

  // The utterance has been spoken to its end.
  void finishUtterance() {
    speaking = false;
    tell(State::Ready);
  }
  void failUtterance() {
    speaking = false;
    tell(State::Error);
  }
  QString language() const { return languages.isEmpty() ? QString() : languages.last(); }

  QStringList languages;
  QStringList utterances;
  double rate = -2;
  double pitch = -2;
  int stops = 0;
  bool speaking = false;
  StateListener listener;

 private:
  void tell(State s) {
    if (listener) listener(s);
  }
};

// Registers "audio" and "text_to_speech" with recording fakes while it
// lives. The last player and voice made are kept for the test.
class RecordingSound {
 public:
  RecordingSound() {
    auto audio = std::make_shared<Audio>(this);
    auto speech = std::make_shared<Speech>(this);
    engine::plugins().registerPlugin("audio", audio);
    engine::plugins().registerPlugin("text_to_speech", speech);
  }
  ~RecordingSound() {
    engine::plugins().unregisterPlugin("audio");
    engine::plugins().unregisterPlugin("text_to_speech");
  }
  RecordingSound(const RecordingSound&) = delete;
  RecordingSound& operator=(const RecordingSound&) = delete;

  RecordingPlayer* player() const { return player_; }
  RecordingVoice* voice() const { return voice_; }
  int playersMade = 0;
  int voicesMade = 0;

 private:
  // The application owns what it is given and may drop it (a hub that goes
  // at logout); the recordings stay with this object for the checks.
  struct ForwardingPlayer : engine::AudioPlayer {
    explicit ForwardingPlayer(RecordingPlayer* p) : to(p) {}
    void setReleaseMode(ReleaseMode m) override { to->setReleaseMode(m); }
    void play(const QString& f) override { to->play(f); }
    void stop() override { to->stop(); }
    void setErrorListener(ErrorListener l) override { to->setErrorListener(std::move(l)); }
    RecordingPlayer* to;
  };
  struct ForwardingVoice : engine::SpeechEngine {
    explicit ForwardingVoice(RecordingVoice* v) : to(v) {}
    ~ForwardingVoice() override { to->setStateListener({}); }
    void setLanguage(const QString& t) override { to->setLanguage(t); }
    void setRate(double r) override { to->setRate(r); }
    void setPitch(double p) override { to->setPitch(p); }
    void speak(const QString& t) override { to->speak(t); }
    void stop() override { to->stop(); }
    void setStateListener(StateListener l) override { to->setStateListener(std::move(l)); }
    RecordingVoice* to;
  };
  struct Audio : engine::AudioPlugin {
    explicit Audio(RecordingSound* s) : owner(s) {}
    std::unique_ptr<engine::AudioPlayer> createPlayer() override {
      owner->players_.push_back(std::make_unique<RecordingPlayer>());
      owner->player_ = owner->players_.back().get();
      ++owner->playersMade;
      return std::make_unique<ForwardingPlayer>(owner->player_);
    }
    RecordingSound* owner;
  };
  struct Speech : engine::TextToSpeechPlugin {
    explicit Speech(RecordingSound* s) : owner(s) {}
    std::unique_ptr<engine::SpeechEngine> createEngine() override {
      owner->voices_.push_back(std::make_unique<RecordingVoice>());
      owner->voice_ = owner->voices_.back().get();
      ++owner->voicesMade;
      return std::make_unique<ForwardingVoice>(owner->voice_);
    }
    RecordingSound* owner;
  };
  std::vector<std::unique_ptr<RecordingPlayer>> players_;
  std::vector<std::unique_ptr<RecordingVoice>> voices_;
  RecordingPlayer* player_ = nullptr;
  RecordingVoice* voice_ = nullptr;
};

}  // namespace test_support
