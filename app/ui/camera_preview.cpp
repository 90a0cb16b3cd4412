#include <app/ui/camera_preview.h>

#include <app/ui_base/theme.h>

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace ui {

// ---- CameraPreview

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CameraPreview::showFrame(const QImage& picture) {
  frame_ = picture;
  update();
}

void CameraPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(shape);
  p.fillRect(rect(), ui::Palette::cameraBackdrop);
  if (frame_.isNull()) return;
  // Centred, filling the widget (cropped) or fitted whole on the backdrop.
  const QSizeF size =
      QSizeF(frame_.size())
          .scaled(QSizeF(this->size()), crop_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame_);
}

// ---- ProgressRing

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(40, 40);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressRing::showEvent(QShowEvent*) {
  if (!timer_) timer_ = startTimer(16);
}

void ProgressRing::hideEvent(QHideEvent*) {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void ProgressRing::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_) return;
  angle_ = (angle_ + 6) % 360;
  update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::ColorStyle::background100, 4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
  p.drawArc(ring, -angle_ * 16, 270 * 16);
}

}  // namespace ui
