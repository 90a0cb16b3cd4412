#include <host/plugins/audio.h>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace host {

namespace {

class MediaPlayer : public engine::AudioPlayer {
 public:
  MediaPlayer() {
    player_.setAudioOutput(&output_);
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                     [this](QMediaPlayer::Error error, const QString& text) {
                       if (error == QMediaPlayer::NoError || !listener_) return;
                       listener_(text.isEmpty() ? QStringLiteral("the sound could not be played") : text);
                     });
  }
  ~MediaPlayer() override {
    QObject::disconnect(&player_, nullptr, nullptr, nullptr);
    player_.stop();
  }

  void setReleaseMode(ReleaseMode mode) override {
    mode_ = mode;
    player_.setLoops(mode == ReleaseMode::Loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
  }

  void play(const QString& filePath) override {
    const QUrl url = QUrl::fromLocalFile(filePath);
    if (player_.source() != url) player_.setSource(url);
    player_.setPosition(0);
    player_.play();
  }

  void stop() override {
    player_.stop();
    // A released file is opened again at the next play.
    if (mode_ == ReleaseMode::Release) player_.setSource(QUrl());
  }

  void setErrorListener(ErrorListener listener) override { listener_ = std::move(listener); }

 private:
  QMediaPlayer player_;
  QAudioOutput output_;
  ReleaseMode mode_ = ReleaseMode::Release;
  ErrorListener listener_;
};

}  // namespace

std::unique_ptr<engine::AudioPlayer> Audio::createPlayer() { return std::make_unique<MediaPlayer>(); }

}  // namespace host
