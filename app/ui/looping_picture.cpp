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
}  // namespace

LoopingPicture::LoopingPicture(const QByteArray& bytes, QObject* parent) : QObject(parent) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  while (true) {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    frames_ << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int delay = reader.nextImageDelay();
    delays_ << (delay < kLeastDelayMs ? kDefaultDelayMs : delay);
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
