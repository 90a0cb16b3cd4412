#include <host/plugins/text_to_speech.h>

#include <QLocale>
#include <QTextToSpeech>

namespace host {

namespace {

engine::SpeechEngine::State stateOf(QTextToSpeech::State s) {
  switch (s) {
    case QTextToSpeech::Ready:
      return engine::SpeechEngine::State::Ready;
    case QTextToSpeech::Speaking:
      return engine::SpeechEngine::State::Speaking;
    case QTextToSpeech::Paused:
      return engine::SpeechEngine::State::Paused;
    case QTextToSpeech::Error:
      break;
  }
  return engine::SpeechEngine::State::Error;
}

class QtSpeech : public engine::SpeechEngine {
 public:
  QtSpeech() {
    QObject::connect(&speech_, &QTextToSpeech::stateChanged, &speech_, [this](QTextToSpeech::State s) {
      if (listener_) listener_(stateOf(s));
    });
  }
  ~QtSpeech() override { QObject::disconnect(&speech_, nullptr, nullptr, nullptr); }

  void setLanguage(const QString& tag) override {
    const QLocale wanted(tag);
    // A language the engine lacks keeps its voice rather than going silent.
    const QList<QLocale> known = speech_.availableLocales();
    for (const QLocale& l : known) {
      if (l.language() == wanted.language() && l.territory() == wanted.territory()) {
        speech_.setLocale(l);
        return;
      }
    }
    for (const QLocale& l : known) {
      if (l.language() == wanted.language()) {
        speech_.setLocale(l);
        return;
      }
    }
  }
  void setRate(double rate) override { speech_.setRate(rate); }
  void setPitch(double pitch) override { speech_.setPitch(pitch); }
  void speak(const QString& text) override { speech_.say(text); }
  void stop() override { speech_.stop(); }
  void setStateListener(StateListener listener) override { listener_ = std::move(listener); }

 private:
  QTextToSpeech speech_;
  StateListener listener_;
};

}  // namespace

bool TextToSpeech::available() { return !QTextToSpeech::availableEngines().isEmpty(); }

std::unique_ptr<engine::SpeechEngine> TextToSpeech::createEngine() { return std::make_unique<QtSpeech>(); }

}  // namespace host
