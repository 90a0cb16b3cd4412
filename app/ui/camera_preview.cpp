#include <app/ui/camera_preview.h>

#include <app/ui_base/theme.h>

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace ui {

// ---- CameraPreview

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CameraPreview::showFrame(const QVideoFrame& frame) {
  frame_ = frame;
  update();
}

void CameraPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(shape);
  p.fillRect(rect(), ui::Palette::cameraBackdrop);
  if (!frame_.isValid()) return;
  QVideoFrame::PaintOptions options;
  options.backgroundColor = ui::Palette::cameraBackdrop;
  options.aspectRatioMode = crop_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
  QVideoFrame shown = frame_;
  shown.paint(&p, QRectF(rect()), options);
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
