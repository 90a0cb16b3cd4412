/*
 * Builds each sign as a path on a 24 by 24 square and fills it in one colour, scaled to the box
 * asked for. Lines are turned into shapes by strokedPath, so a brush without a pen paints a whole
 * sign. glyphPath makes the path, cachedPath keeps it per thread, and paintGlyph fills it on the
 * caller's painter. glyphIcon runs paintGlyph on a pixmap and keeps the resulting icon.
 */
#include <app/records/records_icons.h>

#include <app/ui_base/controls_icons.h>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace records {

namespace {

using ui::polylinePath;
using ui::strokedPath;

QPainterPath circle(QPointF c, qreal r) {
  QPainterPath p;
  p.addEllipse(c, r, r);
  return p;
}

QPainterPath ring(QPointF c, qreal r, qreal w) { return strokedPath(circle(c, r), w); }

QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 1) {
  QPainterPath p;
  p.addRoundedRect(QRectF(x, y, w, h), radius, radius);
  return p;
}

// Two circles on a rounded bar. simplified() merges them into one outline; without it a stroke
// around the cloud would also trace the edges where the three parts overlap.
QPainterPath cloudShape() {
  QPainterPath p;
  p.addEllipse(QPointF(9, 13), 5, 5);
  p.addEllipse(QPointF(14, 10.5), 6, 6);
  p.addRoundedRect(QRectF(4, 12, 17, 7), 3.5, 3.5);
  return p.simplified();
}

// The sign on the 24-unit grid.
QPainterPath glyphPath(Glyph g) {
  QPainterPath p;
  switch (g) {
    case Glyph::lock:
      p = strokedPath(rect(5, 10, 14, 11, 2), 1.8);
      // The shackle starts and ends at y 10, the top edge of the body, so the two strokes meet
      // without a gap.
      p.addPath(strokedPath(
          polylinePath({{8, 10}, {8, 7}, {9, 4.5}, {12, 3.5}, {15, 4.5}, {16, 7}, {16, 10}}), 1.8));
      p.addPath(circle({12, 15.5}, 1.5));
      return p;
    case Glyph::sendNow:
      p = strokedPath(cloudShape(), 1.8);
      p.addPath(strokedPath(polylinePath({{12, 18}, {12, 11}}), 1.8));
      p.addPath(strokedPath(polylinePath({{9, 13.5}, {12, 10.5}, {15, 13.5}}), 1.8));
      return p;
    case Glyph::cloudOutline:
      return strokedPath(cloudShape(), 1.8);
    case Glyph::cloudTick:
      p = cloudShape();
      // The tick is subtracted, not added: the cloud is filled, and a tick in the same colour
      // would not show. The background is seen through the cut.
      p -= strokedPath(polylinePath({{8.5, 14.5}, {11, 17}, {16, 12}}), 2);
      return p;
    case Glyph::cloudCrossed:
      p = strokedPath(cloudShape(), 1.8);
      p.addPath(strokedPath(polylinePath({{4, 4}, {20, 20}}), 2));
      return p;
    case Glyph::printer:
      return ui::iconPath(ui::IconKind::printer, QRectF(0, 0, 24, 24));
    case Glyph::bin:
      p = rect(6, 7, 12, 14, 1.5);
      p.addPath(rect(4, 4, 16, 2, 1));
      p.addPath(rect(9, 2, 6, 2, 1));
      // The slots are cut after the lid and handle are added. They mirror each other about x 12: 9
      // to 10.6 and 13.4 to 15.
      p -= rect(9, 10, 1.6, 8, 0.8);
      p -= rect(13.4, 10, 1.6, 8, 0.8);
      return p;
    case Glyph::verified: {
      QPainterPath badge;
      for (int i = 0; i < 16; ++i) {
        // Sixteen points, an eighth of pi apart, alternate between radius 10.5 and 8.5, which
        // gives a star of eight blunt tips. Point 0 is (22.5, 12), point 1 about (19.9, 15.3).
        const qreal a = i * 3.14159265 / 8, r = i % 2 ? 8.5 : 10.5;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        if (i == 0)
          badge.moveTo(pt);
        else
          badge.lineTo(pt);
      }
      badge.closeSubpath();
      badge -= strokedPath(polylinePath({{8, 12}, {11, 15}, {16.5, 9.5}}), 2);
      return badge;
    }
    case Glyph::checklist:
      p = strokedPath(polylinePath({{3, 7}, {5, 9}, {8.5, 5}}), 1.8);
      p.addPath(strokedPath(polylinePath({{3, 16}, {5, 18}, {8.5, 14}}), 1.8));
      p.addPath(rect(11, 6, 10, 2));
      p.addPath(rect(11, 15, 10, 2));
      return p;
    // Both signs share this clock, so a change here shows in both.
    case Glyph::scheduled:
    case Glyph::workHistory:
      p = ring({12, 12}, 8.5, 2);
      p.addPath(strokedPath(polylinePath({{12, 7}, {12, 12}, {15.5, 14}}), 1.8));
      return p;
    case Glyph::analytics:
      p = strokedPath(rect(3, 3, 18, 18, 2), 1.8);
      // The three bars differ in height but all end at y 17: 12 + 5, 8 + 9 and 14 + 3.
      p.addPath(rect(7, 12, 2, 5));
      p.addPath(rect(11, 8, 2, 9));
      p.addPath(rect(15, 14, 2, 3));
      return p;
    case Glyph::more:
      p = circle({12, 5.5}, 2);
      p.addPath(circle({12, 12}, 2));
      p.addPath(circle({12, 18.5}, 2));
      return p;
    case Glyph::returnDoc:
      p = strokedPath(rect(5, 3, 14, 18, 1.5), 1.8);
      p.addPath(strokedPath(polylinePath({{15, 13}, {9, 13}}), 1.8));
      p.addPath(strokedPath(polylinePath({{11.5, 10}, {8.5, 13}, {11.5, 16}}), 1.8));
      return p;
    case Glyph::sortUp:
      p = strokedPath(polylinePath({{12, 20}, {12, 5}}), 2);
      p.addPath(strokedPath(polylinePath({{6, 11}, {12, 5}, {18, 11}}), 2));
      return p;
    case Glyph::sortDown:
      p = strokedPath(polylinePath({{12, 4}, {12, 19}}), 2);
      p.addPath(strokedPath(polylinePath({{6, 13}, {12, 19}, {18, 13}}), 2));
      return p;
    case Glyph::share:
      p = circle({17, 5.5}, 2.8);
      p.addPath(circle({6, 12}, 2.8));
      p.addPath(circle({17, 18.5}, 2.8));
      p.addPath(strokedPath(polylinePath({{17, 5.5}, {6, 12}, {17, 18.5}}), 1.6));
      return p;
    case Glyph::calendar:
      p = strokedPath(rect(3.5, 5, 17, 15.5, 2), 1.8);
      p.addPath(rect(3.5, 5, 17, 4.5, 2));
      p.addPath(rect(7, 2.5, 2, 4));
      p.addPath(rect(15, 2.5, 2, 4));
      p.addPath(rect(7, 12.5, 3, 3));
      return p;
    case Glyph::reset: {
      QPainterPath arc;
      // Angles run counter-clockwise from three o'clock. The arc starts at 60 degrees, about (16,
      // 5), and sweeps 300, which leaves the gap on the upper right where the arrowhead sits.
      // Without arcMoveTo a line from the origin would lead into the arc.
      arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
      arc.arcTo(QRectF(4, 4, 16, 16), 60, 300);
      p = strokedPath(arc, 2);
      p.addPath(strokedPath(polylinePath({{13, 3}, {16.5, 5}, {14, 8.5}}), 2));
      return p;
    }
    case Glyph::barcode:
      // Each pair is a bar's left edge and its width; the radius of 0 keeps the corners square.
      for (const auto& [x, w] :
           {std::pair{3.0, 1.5}, {6.0, 1.0}, {8.5, 2.0}, {12.0, 1.0}, {14.5, 2.0}, {18.0, 1.0}, {20.0, 1.5}})
        p.addPath(rect(x, 5, w, 14, 0));
      return p;
    case Glyph::search:
      return ui::iconPath(ui::IconKind::search, QRectF(0, 0, 24, 24));
    case Glyph::clear:
      return ui::iconPath(ui::IconKind::close, QRectF(0, 0, 24, 24));
    case Glyph::chevronLeft:
      return strokedPath(polylinePath({{15, 5}, {8, 12}, {15, 19}}), 2.2);
    case Glyph::chevronRight:
      return strokedPath(polylinePath({{9, 5}, {16, 12}, {9, 19}}), 2.2);
    case Glyph::devices:
      p = strokedPath(rect(2.5, 5, 13, 10, 1.5), 1.8);
      p.addPath(rect(5, 17, 8, 2));
      p.addPath(strokedPath(rect(17, 8, 5, 11, 1), 1.6));
      return p;
  }
  // Reached only by a value outside the named glyphs: the path is empty and paints nothing.
  return p;
}

// Each glyph's path made once: strokes, unions and cut-outs cost far more
// than filling the finished path, and a page of rows paints dozens of them.
// Per thread, since a picture may be drawn off the UI thread.
const QPainterPath& cachedPath(Glyph g) {
  thread_local QHash<int, QPainterPath> paths;
  auto it = paths.find(int(g));
  if (it == paths.end()) {
    QPainterPath path = glyphPath(g);
    // The parts of a sign may overlap, as the lock's shackle and body do. The default odd-even
    // rule would leave holes there.
    path.setFillRule(Qt::WindingFill);
    it = paths.insert(int(g), path);
  }
  // The reference points into the hash, and a later insert may move the entries, so it is to be
  // used at once and not kept.
  return *it;
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The shift comes before the scaling, so the box's corner is not scaled with the sign. Width and
  // height scale separately: a box that is not square stretches the glyph.
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(cachedPath(glyph));
  painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
  // Drawn once per glyph, colour and size: the screen asks for the same
  // icons at every redraw. Pixmaps belong to the UI thread, and so does this.
  static QHash<quint64, QIcon> made;
  // The colour takes the low 32 bits, the size the next 16 and the glyph the bits above, so no two
  // combinations share a key as long as the size fits in 16 bits.
  const quint64 key = quint64(glyph) << 48 | quint64(quint16(size)) << 32 | color.rgba();
  if (const auto it = made.constFind(key); it != made.cend()) return *it;
  // Size 24 gives 48 by 48 pixels. With the ratio of 2 the painter still works in units of 24, and
  // the icon stays sharp on dense screens.
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2.0);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  paintGlyph(painter, glyph, QRectF(0, 0, size, size), color);
  // The painter has to let go of the pixmap before the icon takes a copy of it.
  painter.end();
  return *made.insert(key, QIcon(pm));
}

}  // namespace records
