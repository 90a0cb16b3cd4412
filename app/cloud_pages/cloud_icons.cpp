/*
 * Builds each sign as one painter path in a 24 by 24 coordinate space, then fills it with a single
 * colour on a transparent pixmap. The path functions know nothing of colour or size; draw() adds
 * both, so holes must be cut out of the path itself. The two icon functions draw at 24, and
 * pagePixmap() takes its size from the caller.
 */
#include <app/cloud_pages/cloud_icons.h>

#include <app/ui_base/controls_icons.h>

#include <QPainter>
#include <QPainterPath>

namespace cloud {

namespace {

QPainterPath eyePath(bool struck) {
  QPainterPath lid;
  lid.moveTo(2, 12);
  lid.quadTo(12, 1.5, 22, 12);
  lid.quadTo(12, 22.5, 2, 12);
  QPainterPath out = ui::strokedPath(lid, 1.9);
  QPainterPath pupil;
  pupil.addEllipse(QPointF(12, 12), 3.2, 3.2);
  out = out.united(pupil);
  if (struck) {
    const QPainterPath line = ui::polylinePath({{4, 3.5}, {20, 20.5}});
    // The wide band is cut out first and the thin line laid inside it, leaving a clear gap of (5 -
    // 2.4) / 2 = 1.3 units on both sides.
    out = out.subtracted(ui::strokedPath(line, 5)).united(ui::strokedPath(line, 2.4));
  }
  return out;
}

QPainterPath refreshPath() {
  QPainterPath arc;
  arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
  // Counter-clockwise from 60 to 350 degrees; the arrow head covers the starting end.
  arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 290);
  QPainterPath out = ui::strokedPath(arc, 2.2);
  QPainterPath head;
  head.moveTo(15.5, 2.5);
  head.lineTo(21, 6.5);
  head.lineTo(14.5, 9.5);
  head.closeSubpath();
  return out.united(head);
}

QPainterPath pagePath(PublicPage page) {
  QPainterPath out;
  if (page == PublicPage::OnlineShop) {
    out.addRoundedRect(QRectF(2.5, 4, 19, 5.5), 1.2, 1.2);
    QPainterPath front;
    front.addRect(QRectF(4, 11, 16, 10));
    QPainterPath door;
    door.addRect(QRectF(9.5, 14, 5, 7));
    return out.united(front.subtracted(door));
  }
  out.addRect(QRectF(4, 13, 4, 7));
  out.addRect(QRectF(10, 8, 4, 12));
  out.addRect(QRectF(16, 4, 4, 16));
  out.addRect(QRectF(2.5, 20.5, 19, 1.8));
  return out;
}

QPixmap draw(const QPainterPath& path, const QColor& color, int size) {
  const qreal ratio = 2.0;
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  p.fillPath(path, color);
  return pixmap;
}

}  // namespace

QIcon eyeIcon(bool struck, const QColor& color) { return QIcon(draw(eyePath(struck), color, 24)); }

QIcon refreshIcon(const QColor& color) { return QIcon(draw(refreshPath(), color, 24)); }

QPixmap pagePixmap(PublicPage page, const QColor& color, int size) {
  return draw(pagePath(page), color, size);
}

}  // namespace cloud
