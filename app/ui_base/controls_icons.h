#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

#include <initializer_list>

class QPainter;

namespace ui {

// The few signs the shared controls draw, as vector paths on the usual
// 24-unit icon grid scaled into any box, so they stay sharp at every size
// and need no icon font.
enum class IconKind {
  warningRounded,      // rounded triangle with "!"
  checkCircleRounded,  // filled circle with a tick
  close,               // x
  arrowForwardIos,     // ">" chevron
  arrowBack,           // left arrow
  search,              // magnifier
  searchOff,           // magnifier with a small x
  inventory,           // stacked boxes
  expandMore,          // "v" chevron
  expandLess,          // "^" chevron
  cloudUpload,         // cloud with an up arrow
  image,               // picture frame with a hill
  document,            // sheet with a folded corner and lines
  wifi,                // a dot under three arcs
  translate,           // two overlapping speech cards
  building,            // an office block
  monitor,             // a screen on a stand
  usb,                 // a USB plug
  globe,               // a globe with meridians
  printer,             // a printer with a sheet
  qrCode,              // three finder squares and modules
  broom,               // a broom
  padlock,             // a closed padlock
  router,              // a router with two antennas
  calendar,            // a month sheet with two rings and its days
};

// A filled path of the sign inside `box`. `mirror` flips it left to right
// (arrows follow the reading direction).
QPainterPath iconPath(IconKind kind, const QRectF& box, bool mirror = false);
void paintIcon(QPainter& painter, IconKind kind, const QRectF& box, const QColor& color, bool mirror = false);
// The sign as a pixmap (transparent outside) or icon, `size` logical pixels.
QPixmap iconPixmap(IconKind kind, const QColor& color, int size, qreal devicePixelRatio = 2.0,
                   bool mirror = false);
QIcon makeIcon(IconKind kind, const QColor& color, int size = 24);

// Building blocks for signs drawn elsewhere on the same grid: the outline of
// a line of `width` with round caps and joins, and a line through points.
QPainterPath strokedPath(const QPainterPath& line, qreal width);
QPainterPath polylinePath(std::initializer_list<QPointF> points);

}  // namespace ui
