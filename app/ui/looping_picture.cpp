#include <app/ui/looping_picture.h>

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// A frame that asks for no time (or for less than browsers allow) shows for
// a tenth of a second, as browsers show it.
constexpr int kLeastDelayMs = 20;
constexpr int kDefaultDelayMs = 100;
// Each frame shown costs a repaint and a flush to the screen whatever its
// size, and a picture that changes more often than this is smooth enough at
// this pace for a picture that only decorates: a frame asked to show for less
// is held on for the next one too, which is left out. The turn of the loop
// keeps its length.
constexpr int kLeastShownMs = 80;
}  // namespace

LoopingPicture::LoopingPicture(const QByteArray& bytes, QObject* parent) : QObject(parent) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  while (true) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    const int asked = reader.nextImageDelay();
    const int delay = asked < kLeastDelayMs ? kDefaultDelayMs : asked;
    if (!delays_.isEmpty() && delays_.last() < kLeastShownMs) {
      delays_.last() += delay;
    } else {
      frames_ << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      delays_ << delay;
    }
    if (!reader.supportsAnimation() || !reader.canRead()) break;
  }
  timer_.setSingleShot(true);
  // The frames need no more precision than the eye: a coarse timer lets the
  // system gather its wake-ups.
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
}

QPixmap LoopingPicture::frameFitting(const QSize& box, qreal dpr) {
  if (frames_.isEmpty() || box.isEmpty()) return {};
  if (box != fittedBox_ || dpr != fittedDpr_ || fitted_.size() != frames_.size()) {
    fitted_.clear();
    const QSize target = frames_.first().size().scaled(
        QSize(qRound(box.width() * dpr), qRound(box.height() * dpr)), Qt::KeepAspectRatio);
    for (const QImage& frame : std::as_const(frames_)) {
      QPixmap p = QPixmap::fromImage(frame.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      p.setDevicePixelRatio(dpr);
      fitted_ << p;
    }
    fittedBox_ = box;
    fittedDpr_ = dpr;
  }
  return fitted_.value(current_);
}

void LoopingPicture::setPlaying(bool playing) {
  if (!playing || frames_.size() < 2) {
    timer_.stop();
    return;
  }
  if (!timer_.isActive()) timer_.start(delays_.value(current_, kDefaultDelayMs));
}

void LoopingPicture::advance() {
  current_ = (current_ + 1) % static_cast<int>(frames_.size());
  timer_.start(delays_.value(current_, kDefaultDelayMs));
  Q_EMIT frameChanged(current_);
}

}  // namespace ui
