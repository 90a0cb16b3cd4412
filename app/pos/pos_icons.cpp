#include <app/pos/pos_icons.h>

#include <app/ui_base/controls_icons.h>

#include <QPainter>
#include <QPainterPath>

namespace pos {

namespace {

using ui::polylinePath;
using ui::strokedPath;

QPainterPath circle(QPointF c, qreal r) {
  QPainterPath p;
  p.addEllipse(c, r, r);
  return p;
}
QPainterPath ring(QPointF c, qreal r, qreal w) {
  return circle(c, r + w / 2).subtracted(circle(c, r - w / 2));
}
QPainterPath roundedRect(const QRectF& r, qreal radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}
QPainterPath outline(const QRectF& r, qreal radius, qreal w) {
  return roundedRect(r.adjusted(-w / 2, -w / 2, w / 2, w / 2), radius + w / 2)
      .subtracted(roundedRect(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), std::max<qreal>(radius - w / 2, 0)));
}

QPainterPath pathOf(PosIcon icon) {
  QPainterPath p;
  switch (icon) {
    case PosIcon::food: {
      QPainterPath bowl;
      bowl.moveTo(3, 12);
      bowl.lineTo(21, 12);
      bowl.cubicTo(21, 17, 17, 20, 12, 20);
      bowl.cubicTo(7, 20, 3, 17, 3, 12);
      p.addPath(bowl);
      p.addPath(strokedPath(polylinePath({{8, 9}, {8.8, 7}, {8, 5}}), 1.6));
      p.addPath(strokedPath(polylinePath({{12, 9}, {12.8, 7}, {12, 5}}), 1.6));
      p.addPath(strokedPath(polylinePath({{16, 9}, {16.8, 7}, {16, 5}}), 1.6));
      break;
    }
    case PosIcon::basket: {
      QPainterPath body;
      body.moveTo(3, 10);
      body.lineTo(21, 10);
      body.lineTo(19, 20);
      body.lineTo(5, 20);
      body.closeSubpath();
      p.addPath(body);
      p.addPath(strokedPath(polylinePath({{7, 10}, {11, 4}}), 1.8));
      p.addPath(strokedPath(polylinePath({{17, 10}, {13, 4}}), 1.8));
      break;
    }
    case PosIcon::info:
      p = circle({12, 12}, 10)
              .subtracted(roundedRect(QRectF(11, 10.5, 2, 7), 1))
              .subtracted(circle({12, 7.5}, 1.3));
      break;
    case PosIcon::cloudDownload: {
      QPainterPath cloud = circle({9, 13}, 5).united(circle({14.5, 10.5}, 6)).united(circle({18, 14.5}, 4));
      cloud = cloud.united(roundedRect(QRectF(5, 13, 15, 5.5), 2.5));
      QPainterPath arrow =
          strokedPath(polylinePath({{12.5, 9}, {12.5, 16}}), 2)
              .united(strokedPath(polylinePath({{9.5, 13.5}, {12.5, 16.5}, {15.5, 13.5}}), 2));
      p = cloud.subtracted(arrow);
      break;
    }
    case PosIcon::personAdd:
      p.addPath(circle({10, 8}, 4));
      p.addPath(roundedRect(QRectF(2.5, 14, 15, 7), 3.5));
      p.addPath(strokedPath(polylinePath({{20, 6}, {20, 13}}), 2));
      p.addPath(strokedPath(polylinePath({{16.5, 9.5}, {23.5, 9.5}}), 2));
      break;
    case PosIcon::checkCircleOutline:
      p = ring({12, 12}, 9, 2).united(strokedPath(polylinePath({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}), 2));
      break;
    case PosIcon::money:
      p = outline(QRectF(2.5, 6, 19, 12), 1.5, 1.8).united(ring({12, 12}, 2.6, 1.8));
      break;
    case PosIcon::creditCard:
      p = outline(QRectF(2.5, 5, 19, 14), 2, 1.8)
              .united(roundedRect(QRectF(2.5, 8.5, 19, 2.6), 0))
              .united(roundedRect(QRectF(5, 14, 5, 1.8), 0.9));
      break;
    case PosIcon::split:
      p = strokedPath(polylinePath({{12, 21}, {12, 13}, {6, 6}}), 2)
              .united(strokedPath(polylinePath({{12, 13}, {18, 6}}), 2))
              .united(strokedPath(polylinePath({{4, 9}, {5, 4.5}, {9.5, 4}}), 2))
              .united(strokedPath(polylinePath({{20, 9}, {19, 4.5}, {14.5, 4}}), 2));
      break;
  }
  return p;
}

}  // namespace

QPixmap posIconPixmap(PosIcon icon, const QColor& color, int size, qreal dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 24.0, size / 24.0);
  painter.fillPath(pathOf(icon), color);
  return pixmap;
}

}  // namespace pos
