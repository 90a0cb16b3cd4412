/*
 * Animates a press highlight with two chained animations, one for the circle's growth and one for
 * its opacity, each repainting the owner as it runs. The fade begins once the spread has ended and
 * the press is released, whichever comes last.
 */
#include <app/ui/controls_ripple.h>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace ui {

InkRipple::InkRipple(QWidget* owner, QColor color) : QObject(owner), owner_(owner), color_(color) {
  spread_anim_ = new QVariantAnimation(this);
  spread_anim_->setStartValue(0.0);
  spread_anim_->setEndValue(1.0);
  spread_anim_->setDuration(350);
  spread_anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(spread_anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    spread_ = v.toReal();
    owner_->update();
  });
  // A quick tap is released mid-spread, so its fade starts here; after a longer hold release()
  // starts it.
  connect(spread_anim_, &QVariantAnimation::finished, this, [this] {
    if (!held_) fade_anim_->start();
  });
  fade_anim_ = new QVariantAnimation(this);
  fade_anim_->setStartValue(1.0);
  fade_anim_->setEndValue(0.0);
  fade_anim_->setDuration(220);
  connect(fade_anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toReal();
    owner_->update();
  });
}

void InkRipple::press(QPointF at) {
  // A fade still running from the last press would overwrite the opacity set below.
  fade_anim_->stop();
  centre_ = at;
  held_ = true;
  opacity_ = 1;
  spread_anim_->stop();
  spread_anim_->start();
}

void InkRipple::release() {
  held_ = false;
  if (spread_anim_->state() != QAbstractAnimation::Running && opacity_ > 0) fade_anim_->start();
}

void InkRipple::paint(QPainter& painter, const QPainterPath& clip) const {
  if (opacity_ <= 0) return;
  const QRectF r = owner_->rect();
  // Distance to the farthest corner: a press at (20, 10) in a 100 x 40 owner gives hypot(80, 30),
  // about 85, so the full circle covers it.
  const qreal far = std::hypot(std::max(centre_.x(), r.width() - centre_.x()),
                               std::max(centre_.y(), r.height() - centre_.y()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(clip);
  QColor c = color_;
  c.setAlphaF(color_.alphaF() * opacity_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  const qreal radius = far * (0.15 + 0.85 * spread_);
  painter.drawEllipse(centre_, radius, radius);
  painter.restore();
}

}  // namespace ui
