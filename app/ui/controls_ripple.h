#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class QWidget;

namespace ui {

// The touch ripple of tappable controls: a circle that spreads from the
// pressed point and fades when released. The owner calls press/release from
// its mouse handlers and paint() at the end of its paintEvent.
class InkRipple : public QObject {
 public:
  InkRipple(QWidget* owner, QColor color);

  void press(QPointF at);
  void release();
  void paint(QPainter& painter, const QPainterPath& clip) const;
  bool active() const { return opacity_ > 0; }
  void setColor(const QColor& color) { color_ = color; }

 private:
  QWidget* owner_;
  QColor color_;
  QPointF centre_;
  qreal spread_ = 0;   // 0 .. 1 of the radius that covers the owner
  qreal opacity_ = 0;  // 0 .. 1
  bool held_ = false;
  QVariantAnimation* spread_anim_;
  QVariantAnimation* fade_anim_;
};

}  // namespace ui
