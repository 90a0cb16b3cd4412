/*
 * Draws the signs as filled vector outlines on a 24 by 24 grid. A kind goes through unitPath to
 * the function that builds its shape, and iconPath then maps that shape into the caller's box.
 * paintIcon fills the result with one colour and no pen, so a line must first be turned into an
 * outline by strokedPath, and a light detail must be cut out as a hole. iconPixmap and makeIcon
 * paint through the same route into images. Nothing is cached: each call builds its path anew.
 */
#include <app/ui_base/controls_icons.h>

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <cmath>

namespace ui {

// The stroker returns the outline of the line, which can overlap itself at joins and crossings;
// simplified() merges those overlaps into edges that do not cross, ready to be filled, united or
// subtracted. Round caps reach width / 2 past both ends, so a line ending at x = 20 with width 2
// covers up to 21.
QPainterPath strokedPath(const QPainterPath& line, qreal width) {
  QPainterPathStroker s;
  s.setWidth(width);
  s.setCapStyle(Qt::RoundCap);
  s.setJoinStyle(Qt::RoundJoin);
  return s.createStroke(line).simplified();
}

// The path stays open. The first point has to be a moveTo, because a lineTo on an empty path would
// start from (0, 0). An empty list gives an empty path.
QPainterPath polylinePath(std::initializer_list<QPointF> points) {
  QPainterPath p;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first)
      p.moveTo(pt);
    else
      p.lineTo(pt);
    first = false;
  }
  return p;
}

namespace {

QPainterPath stroked(const QPainterPath& line, qreal width) { return strokedPath(line, width); }
QPainterPath polyline(std::initializer_list<QPointF> points) { return polylinePath(points); }
QPainterPath rectPath(const QRectF& r) {
  QPainterPath p;
  p.addRect(r);
  return p;
}
QPainterPath roundedRectPath(const QRectF& r, qreal xRadius, qreal yRadius) {
  QPainterPath p;
  p.addRoundedRect(r, xRadius, yRadius);
  return p;
}
QPainterPath closedPolyline(std::initializer_list<QPointF> points) {
  QPainterPath p = polylinePath(points);
  // Adds the edge from the last point back to the first, so callers do not repeat the first point.
  p.closeSubpath();
  return p;
}

QPainterPath roundedPolygon(const QList<QPointF>& pts, qreal radius) {
  // Corners rounded by cutting `radius` back along each edge and joining
  // the cut points with a quadratic curve through the corner.
  QPainterPath p;
  const int n = int(pts.size());
  for (int i = 0; i < n; ++i) {
    // The indices wrap round, so the first and last points are neighbours; adding n before the
    // modulo keeps i - 1 from going negative at i = 0.
    const QPointF prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
    auto towards = [&](QPointF from, QPointF to) {
      const QPointF d = to - from;
      const qreal len = std::hypot(d.x(), d.y());
      // The cut is at most half the edge, so the cuts from both ends of a short edge never pass
      // each other. Neighbouring points must differ, as the edge length is the divisor. For the
      // edge (23, 21) to (1, 21) with radius 2.2, the length is 22, the share 0.1 and the cut
      // point (20.8, 21).
      return from + d * (std::min(radius, len / 2) / len);
    };
    const QPointF a = towards(cur, prev), b = towards(cur, next);
    if (i == 0)
      p.moveTo(a);
    else
      p.lineTo(a);
    // The curve ends at b; the lineTo of the next round draws the straight rest of the edge, and
    // closeSubpath draws the last one.
    p.quadTo(cur, b);
  }
  p.closeSubpath();
  return p;
}

// Every sign on a 24 x 24 grid.
QPainterPath warningRoundedShape() {
  QPainterPath tri = roundedPolygon({{12, 2.2}, {23, 21}, {1, 21}}, 2.2);
  QPainterPath mark;
  // The corner radius is half the bar's width, which makes both ends half circles. The bar ends at
  // 14.8 and the dot starts at 16.1, so the two stay apart.
  mark.addRoundedRect(QRectF(10.9, 8.2, 2.2, 6.6), 1.1, 1.1);
  mark.addEllipse(QPointF(12, 17.4), 1.3, 1.3);
  return tri.subtracted(mark);
}

QPainterPath checkCircleRoundedShape() {
  QPainterPath circle;
  circle.addEllipse(QPointF(12, 12), 10, 10);
  // The tick is a hole, so whatever lies behind the sign shows through it.
  return circle.subtracted(stroked(polyline({{7.4, 12.3}, {10.6, 15.5}, {16.8, 9.1}}), 2.1));
}

QPainterPath closeShape() {
  QPainterPath p = stroked(polyline({{6, 6}, {18, 18}}), 2.2);
  return p.united(stroked(polyline({{18, 6}, {6, 18}}), 2.2));
}

QPainterPath arrowForwardIosShape() { return stroked(polyline({{8, 3.5}, {16.5, 12}, {8, 20.5}}), 2.4); }

QPainterPath arrowBackShape() {
  QPainterPath p = stroked(polyline({{20, 12}, {4.5, 12}}), 2.1);
  return p.united(stroked(polyline({{11.5, 5}, {4.5, 12}, {11.5, 19}}), 2.1));
}

QPainterPath searchShape() {
  QPainterPath ring;
  ring.addEllipse(QPointF(9.7, 9.7), 6.2, 6.2);
  QPainterPath p = stroked(ring, 2.1);
  // The handle starts inside the ring's band: (14.4, 14.4) is about 6.65 from the centre and the
  // band runs from 5.15 to 7.25, so the two join without a gap and nothing pokes into the lens.
  return p.united(stroked(polyline({{14.4, 14.4}, {20.5, 20.5}}), 2.6));
}

QPainterPath searchOffShape() {
  QPainterPath ring;
  ring.addEllipse(QPointF(13.2, 9.3), 5.9, 5.9);
  QPainterPath p = stroked(ring, 2.0);
  p = p.united(stroked(polyline({{17.6, 13.7}, {21.4, 17.5}}), 2.4));
  p = p.united(stroked(polyline({{2.8, 16.2}, {7.0, 20.4}}), 1.9));
  return p.united(stroked(polyline({{7.0, 16.2}, {2.8, 20.4}}), 1.9));
}

QPainterPath inventoryShape() {
  // Three boxes: two side by side, one on top, each with a tape line.
  auto box = [](qreal x, qreal y, qreal s) {
    QPainterPath b;
    b.addRoundedRect(QRectF(x, y, s, s), 1.2, 1.2);
    QPainterPath tape;
    // The tape is a notch 2.2 wide, centred, cut from the top edge down 38% of the box.
    tape.addRect(QRectF(x + s / 2 - 1.1, y, 2.2, s * 0.38));
    return b.subtracted(tape);
  };
  QPainterPath p = box(1.5, 13, 9.9);
  p = p.united(box(12.6, 13, 9.9));
  // 7.05 is midway between 1.5 and 12.6, which centres the top box over the lower two. It ends at
  // 12.1, leaving a gap of 0.9 above them.
  return p.united(box(7.05, 2.2, 9.9));
}

QPainterPath expandMoreShape() { return stroked(polyline({{6, 9}, {12, 15}, {18, 9}}), 2.3); }

QPainterPath expandLessShape() { return stroked(polyline({{6, 15}, {12, 9}, {18, 15}}), 2.3); }

QPainterPath cloudUploadShape() {
  QPainterPath cloud;
  // The parts of the cloud overlap inside one path. The default odd-even rule would turn the
  // overlaps into holes; the winding rule keeps them filled until simplified() merges the parts.
  cloud.setFillRule(Qt::WindingFill);
  cloud.addEllipse(QPointF(12.5, 10), 6.2, 6.2);
  cloud.addEllipse(QPointF(6.3, 13.6), 4.3, 4.3);
  cloud.addEllipse(QPointF(18.3, 13.9), 4.1, 4.1);
  cloud.addRoundedRect(QRectF(6.3, 12.5, 12, 5.5), 1, 1);
  cloud = cloud.simplified();
  QPainterPath arrow = stroked(polyline({{12.3, 17.2}, {12.3, 10.6}}), 1.9);
  arrow = arrow.united(stroked(polyline({{9.4, 13.3}, {12.3, 10.4}, {15.2, 13.3}}), 1.9));
  return cloud.subtracted(arrow);
}

QPainterPath imageShape() {
  QPainterPath frame;
  frame.addRoundedRect(QRectF(3, 3, 18, 18), 2.5, 2.5);
  QPainterPath inner;
  inner.addRect(QRectF(5, 5, 14, 14));
  frame = frame.subtracted(inner);
  QPainterPath hills = closedPolyline({{5.5, 18.5}, {9.5, 12.5}, {12.5, 16}, {14.8, 13.2}, {18.5, 18.5}});
  QPainterPath sun;
  sun.addEllipse(QPointF(15.5, 8.5), 1.7, 1.7);
  return frame.united(hills).united(sun);
}

QPainterPath documentShape() {
  QPainterPath sheet = closedPolyline({{5, 2.5}, {14.5, 2.5}, {19, 7}, {19, 21.5}, {5, 21.5}});
  // The inner outline steps in at (13, 4.5), (13, 8.5) and (17, 8.5), which leaves the folded
  // corner solid while the other borders are 2 wide.
  QPainterPath inner = closedPolyline({{7, 4.5}, {13, 4.5}, {13, 8.5}, {17, 8.5}, {17, 19.5}, {7, 19.5}});
  QPainterPath body = sheet.subtracted(inner);
  for (qreal y : {11.5, 14.5, 17.0}) {
    QPainterPath line;
    line.addRoundedRect(QRectF(8.5, y - 0.6, 7, 1.2), 0.6, 0.6);
    body = body.united(line);
  }
  return body;
}

QPainterPath buildingShape() {
  QPainterPath out = strokedPath(roundedRectPath(QRectF(5, 3.5, 14, 17.5), 1.5, 1.5), 2);
  // The walls are only a stroked outline, so the windows are added as filled squares in the empty
  // inside instead of being cut out.
  for (qreal y : {7.5, 11.5, 15.0})
    for (qreal x : {8.5, 13.0}) {
      QPainterPath w;
      w.addRect(QRectF(x, y, 2.5, 2));
      out = out.united(w);
    }
  QPainterPath door;
  door.addRect(QRectF(10.5, 17, 3, 4));
  QPainterPath ground = strokedPath(polylinePath({{2.5, 21}, {21.5, 21}}), 2);
  return out.united(door).united(ground);
}

QPainterPath monitorShape() {
  QPainterPath screen;
  screen.addRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.8, 1.8);
  QPainterPath out = strokedPath(screen, 2);
  out = out.united(strokedPath(polylinePath({{12, 16.5}, {12, 20}}), 2));
  out = out.united(strokedPath(polylinePath({{8, 20.5}, {16, 20.5}}), 2));
  return out;
}

QPainterPath usbShape() {
  QPainterPath body;
  body.addRoundedRect(QRectF(7.5, 9, 9, 8), 1.5, 1.5);
  QPainterPath head = strokedPath(rectPath(QRectF(9, 3.5, 6, 5.5)), 1.8);
  QPainterPath pins;
  pins.addRect(QRectF(10.3, 5.2, 1.2, 1.6));
  pins.addRect(QRectF(12.5, 5.2, 1.2, 1.6));
  QPainterPath cable = strokedPath(polylinePath({{12, 17}, {12, 21.5}}), 2.2);
  return body.united(head).united(pins).united(cable);
}

QPainterPath globeShape() {
  QPainterPath ring;
  ring.addEllipse(QPointF(12, 12), 9, 9);
  QPainterPath out = strokedPath(ring, 1.8);
  QPainterPath meridian;
  meridian.addEllipse(QPointF(12, 12), 4, 9);
  out = out.united(strokedPath(meridian, 1.6));
  out = out.united(strokedPath(polylinePath({{3, 12}, {21, 12}}), 1.6));
  // At 4.5 above or below the centre the ring of radius 9 lies at about x = 4.2 and 19.8, so lines
  // from 4.5 to 19.5 end within its band.
  out = out.united(strokedPath(polylinePath({{4.5, 7.5}, {19.5, 7.5}}), 1.4));
  out = out.united(strokedPath(polylinePath({{4.5, 16.5}, {19.5, 16.5}}), 1.4));
  return out;
}

QPainterPath printerShape() {
  QPainterPath body;
  body.addRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
  QPainterPath paperSlot;
  paperSlot.addRect(QRectF(6.5, 14, 11, 8));
  QPainterPath top = strokedPath(rectPath(QRectF(7, 3, 10, 5.5)), 1.8);
  QPainterPath sheet = strokedPath(rectPath(QRectF(7.5, 14.5, 9, 6.5)), 1.6);
  QPainterPath lamp;
  lamp.addEllipse(QPointF(18, 11.3), 1, 1);
  // The slot is cut before the sheet is added; cutting afterwards would take most of the sheet
  // away too. The slot is slightly wider than the sheet's outline, which leaves a thin gap at
  // either side.
  return body.subtracted(paperSlot).subtracted(lamp).united(top).united(sheet);
}

QPainterPath qrCodeShape() {
  QPainterPath out;
  for (QPointF at : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
    QPainterPath frame;
    frame.addRect(QRectF(at, QSizeF(7, 7)));
    out = out.united(strokedPath(frame, 1.8));
    QPainterPath eye;
    // An inset of 2.3 centres the eye in its frame: 2.3 + 2.4 + 2.3 = 7.
    eye.addRect(QRectF(at + QPointF(2.3, 2.3), QSizeF(2.4, 2.4)));
    out = out.united(eye);
  }
  for (QPointF m : {QPointF(14, 14), QPointF(17.5, 14), QPointF(19.5, 17.5), QPointF(14, 17.5),
                    QPointF(16.5, 19.5), QPointF(19.5, 20.5)}) {
    QPainterPath dot;
    dot.addRect(QRectF(m, QSizeF(2.2, 2.2)));
    out = out.united(dot);
  }
  return out;
}

QPainterPath broomShape() {
  QPainterPath handle = strokedPath(polylinePath({{19.5, 2.5}, {12.5, 11.5}}), 2.2);
  QPainterPath head = closedPolyline({{9.5, 10}, {15, 14.5}, {11, 21.5}, {3, 15.5}});
  QPainterPath bristles = strokedPath(polylinePath({{6.5, 17.5}, {9.5, 14.5}}), 1.2)
                              .united(strokedPath(polylinePath({{9, 19.5}, {11.8, 16.3}}), 1.2));
  // The bristle lines are cut from the head alone, before the handle joins it.
  return handle.united(head.subtracted(bristles));
}

QPainterPath padlockShape() {
  QPainterPath body;
  body.addRoundedRect(QRectF(5, 10.5, 14, 11), 2, 2);
  QPainterPath shackle;
  shackle.moveTo(8, 10.5);
  shackle.lineTo(8, 7.5);
  // Qt counts angles counter-clockwise from three o'clock, so -180 from the left end goes over the
  // top to (16, 7.5). A positive sweep would hang the arc downwards. The arc starts exactly at the
  // current point, so no extra line appears.
  shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
  shackle.lineTo(16, 10.5);
  QPainterPath hole;
  hole.addEllipse(QPointF(12, 15.2), 1.6, 1.6);
  hole.addRect(QRectF(11.3, 15.5, 1.4, 3));
  return body.subtracted(hole).united(strokedPath(shackle, 2));
}

QPainterPath calendarShape() {
  QPainterPath sheet;
  sheet.addRoundedRect(QRectF(3, 4.5, 18, 16.5), 2.2, 2.2);
  QPainterPath inside;
  inside.addRect(QRectF(5, 9.5, 14, 9.5));
  QPainterPath p = sheet.subtracted(inside);
  for (qreal x : {7.5, 11.3, 15.1})
    for (qreal y : {11.2, 14.9}) p.addRect(QRectF(x, y, 2.2, 2.2));
  p = p.united(stroked(polyline({{8, 2.5}, {8, 6.5}}), 2));
  return p.united(stroked(polyline({{16, 2.5}, {16, 6.5}}), 2));
}

QPainterPath routerShape() {
  QPainterPath box;
  box.addRoundedRect(QRectF(2.5, 13, 19, 7.5), 2, 2);
  QPainterPath lights;
  for (qreal x : {6.5, 9.5, 12.5}) lights.addEllipse(QPointF(x, 16.75), 1, 1);
  QPainterPath antennas = strokedPath(polylinePath({{7, 13}, {5, 4}}), 1.8)
                              .united(strokedPath(polylinePath({{17, 13}, {19, 4}}), 1.8));
  return box.subtracted(lights).united(antennas);
}

QPainterPath wifiShape() {
  QPainterPath out;
  out.addEllipse(QPointF(12, 18.5), 1.9, 1.9);
  for (qreal r : {4.5, 8.5, 12.5}) {
    QPainterPath arc;
    // Each arc is centred on the dot and covers the upper quarter, from 45 to 135 degrees. For r =
    // 4.5 the box is (7.5, 14) with sides of 9.
    const QRectF box(12 - r, 18.5 - r, 2 * r, 2 * r);
    // Moves to the arc's start first; without it arcTo would draw a line there from (0, 0).
    arc.arcMoveTo(box, 45);
    arc.arcTo(box, 45, 90);
    out = out.united(strokedPath(arc, 2.2));
  }
  return out;
}

QPainterPath translateShape() {
  QPainterPath back;
  back.addRoundedRect(QRectF(2.5, 3, 12, 10), 2, 2);
  QPainterPath backHole;
  backHole.addRoundedRect(QRectF(4.3, 4.8, 8.4, 6.4), 1, 1);
  back = back.subtracted(backHole);
  QPainterPath front;
  front.addRoundedRect(QRectF(9.5, 10, 12, 10), 2, 2);
  QPainterPath tail = closedPolyline({{13, 19.5}, {13, 22.5}, {16.5, 19.5}});
  QPainterPath hole;
  hole.addRoundedRect(QRectF(11.3, 11.8, 8.4, 6.4), 1, 1);
  QPainterPath marks = strokedPath(polylinePath({{13, 14}, {18, 14}}), 1.4)
                           .united(strokedPath(polylinePath({{13, 16.4}, {16.5, 16.4}}), 1.4));
  // The whole front card is removed from the back card first, window included, so that the back
  // card cannot show through the front one's hole. The marks come last because they sit in that
  // hole.
  return back.subtracted(front).united(front.united(tail).subtracted(hole)).united(marks);
}

// The shape of each sign; a new kind without one does not compile.
QPainterPath unitPath(IconKind kind) {
  // There is no default label, so that the compiler can point out a kind without a case.
  switch (kind) {
    case IconKind::warningRounded:
      return warningRoundedShape();
    case IconKind::checkCircleRounded:
      return checkCircleRoundedShape();
    case IconKind::close:
      return closeShape();
    case IconKind::arrowForwardIos:
      return arrowForwardIosShape();
    case IconKind::arrowBack:
      return arrowBackShape();
    case IconKind::search:
      return searchShape();
    case IconKind::searchOff:
      return searchOffShape();
    case IconKind::inventory:
      return inventoryShape();
    case IconKind::expandMore:
      return expandMoreShape();
    case IconKind::expandLess:
      return expandLessShape();
    case IconKind::cloudUpload:
      return cloudUploadShape();
    case IconKind::image:
      return imageShape();
    case IconKind::document:
      return documentShape();
    case IconKind::building:
      return buildingShape();
    case IconKind::monitor:
      return monitorShape();
    case IconKind::usb:
      return usbShape();
    case IconKind::globe:
      return globeShape();
    case IconKind::printer:
      return printerShape();
    case IconKind::qrCode:
      return qrCodeShape();
    case IconKind::broom:
      return broomShape();
    case IconKind::padlock:
      return padlockShape();
    case IconKind::calendar:
      return calendarShape();
    case IconKind::router:
      return routerShape();
    case IconKind::wifi:
      return wifiShape();
    case IconKind::translate:
      return translateShape();
  }
  // Reached only by a value outside the listed kinds; the empty path paints nothing.
  return {};
}

}  // namespace

// QTransform applies the call made last to a point first, so the flip happens on the grid, before
// scaling and moving. With a 48 by 48 box at x = 10, grid x = 20 mirrors to 4, scales to 8 and
// lands at 18; unmirrored it lands at 50. A box that is not square stretches the sign.
QPainterPath iconPath(IconKind kind, const QRectF& box, bool mirror) {
  QTransform t;
  t.translate(box.x(), box.y());
  t.scale(box.width() / 24.0, box.height() / 24.0);
  if (mirror) {
    t.translate(24, 0);
    t.scale(-1, 1);
  }
  return t.map(unitPath(kind));
}

void paintIcon(QPainter& painter, IconKind kind, const QRectF& box, const QColor& color, bool mirror) {
  // The caller's pen, brush and render hints come back with restore(). No pen is used, since an
  // outline would thicken the sign.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(iconPath(kind, box, mirror));
  painter.restore();
}

QPixmap iconPixmap(IconKind kind, const QColor& color, int size, qreal devicePixelRatio, bool mirror) {
  // The buffer is in device pixels: size 24 at ratio 2.0 gives 48 by 48. The ratio must be set
  // before the painter opens, so that the painter works in logical units and the box stays 0 to
  // 24.
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's contents are undefined, so it is cleared before painting.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintIcon(p, kind, QRectF(0, 0, size, size), color, mirror);
  return pm;
}

QIcon makeIcon(IconKind kind, const QColor& color, int size) {
  QIcon icon;
  // Holds the sign at single and double density, so QIcon can choose the one that suits the
  // screen; neither is mirrored.
  icon.addPixmap(iconPixmap(kind, color, size, 1.0));
  icon.addPixmap(iconPixmap(kind, color, size, 2.0));
  return icon;
}

}  // namespace ui
