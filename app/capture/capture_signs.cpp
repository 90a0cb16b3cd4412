#include <app/capture/capture_signs.h>

#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QFont>
#include <QPainter>
#include <QTransform>

namespace capture {
namespace {

QPainterPath bolt() {
  QPainterPath p;
  p.addPolygon(QPolygonF({{13, 2}, {5, 13.5}, {11, 13.5}, {10, 22}, {19, 9.5}, {13, 9.5}, {13, 2}}));
  p.closeSubpath();
  return p;
}

QPainterPath onGrid(Sign sign) {
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  switch (sign) {
    case Sign::barcodeReader: {
      const qreal w = 1.8;
      p.addPath(ui::strokedPath(ui::polylinePath({{3, 8}, {3, 4}, {7, 4}}), w));
      p.addPath(ui::strokedPath(ui::polylinePath({{17, 4}, {21, 4}, {21, 8}}), w));
      p.addPath(ui::strokedPath(ui::polylinePath({{3, 16}, {3, 20}, {7, 20}}), w));
      p.addPath(ui::strokedPath(ui::polylinePath({{17, 20}, {21, 20}, {21, 16}}), w));
      const qreal bars[][2] = {{6.5, 1.2}, {8.6, 0.8}, {10.2, 1.8}, {12.8, 0.8}, {14.4, 1.5}, {16.6, 0.9}};
      for (const auto& b : bars) p.addRect(QRectF(b[0], 7.5, b[1], 9));
      break;
    }
    case Sign::torchOff:
    case Sign::torchOn: {
      // Head, neck and body of a torch, upright; the beam above when lit.
      p.addPolygon(QPolygonF({{7, 8}, {17, 8}, {15, 12}, {9, 12}, {7, 8}}));
      p.addRoundedRect(QRectF(9, 12.5, 6, 9.5), 1.2, 1.2);
      if (sign == Sign::torchOn) {
        p.addPath(ui::strokedPath(ui::polylinePath({{12, 2}, {12, 5.5}}), 1.6));
        p.addPath(ui::strokedPath(ui::polylinePath({{6, 3.5}, {7.8, 6}}), 1.6));
        p.addPath(ui::strokedPath(ui::polylinePath({{18, 3.5}, {16.2, 6}}), 1.6));
      } else {
        p.addPath(ui::strokedPath(ui::polylinePath({{8, 5.5}, {16, 5.5}}), 1.4));
      }
      break;
    }
    case Sign::flashOn:
      p.addPath(bolt());
      break;
    case Sign::flashOff:
      p.addPath(bolt());
      p.addPath(ui::strokedPath(ui::polylinePath({{3.5, 3.5}, {20.5, 20.5}}), 2));
      break;
    case Sign::flashAuto: {
      p.addPath(bolt().translated(-3, 0));
      QFont f = ui::type::micro.font();
      f.setBold(true);
      p.addText(QPointF(14.5, 22), f, QString(QChar(u'A')));  // the sign's letter, never translated
      break;
    }
    case Sign::switchCamera: {
      // Two half circles, each ending in an arrow head.
      QPainterPath upper;
      upper.arcMoveTo(QRectF(4, 4, 16, 16), 200);
      upper.arcTo(QRectF(4, 4, 16, 16), 200, -160);
      p.addPath(ui::strokedPath(upper, 2));
      p.addPolygon(QPolygonF({{16.5, 9}, {22, 9.5}, {20.5, 4.5}, {16.5, 9}}));
      QPainterPath lower;
      lower.arcMoveTo(QRectF(4, 4, 16, 16), 20);
      lower.arcTo(QRectF(4, 4, 16, 16), 20, -160);
      p.addPath(ui::strokedPath(lower, 2));
      p.addPolygon(QPolygonF({{7.5, 15}, {2, 14.5}, {3.5, 19.5}, {7.5, 15}}));
      break;
    }
  }
  return p;
}

}  // namespace

QPainterPath signPath(Sign sign, const QRectF& box) {
  QTransform t;
  t.translate(box.left(), box.top());
  t.scale(box.width() / 24.0, box.height() / 24.0);
  return t.map(onGrid(sign));
}

void paintSign(QPainter& painter, Sign sign, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(signPath(sign, box));
  painter.restore();
}

QPixmap signPixmap(Sign sign, const QColor& color, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintSign(p, sign, QRectF(0, 0, size, size), color);
  return pixmap;
}

}  // namespace capture
