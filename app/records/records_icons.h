#pragma once
// The records screen's signs, drawn as vector paths on the 24-unit grid of
// the shared icons, so they stay sharp at every size.

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace records {

enum class Glyph {
  lock,          // the read-only mark of a remote row
  sendNow,       // cloud with an up arrow
  printer,       // reprint
  bin,           // cancel the sale
  verified,      // reported e-invoice
  cloudTick,     // reported to a test server
  cloudCrossed,  // submission failed
  checklist,     // compliance only
  scheduled,     // queued
  cloudOutline,  // not reported
  analytics,     // summary
  more,          // three dots
  returnDoc,     // credit notes
  sortUp,
  sortDown,
  share,
  calendar,
  reset,        // circular arrow
  workHistory,  // clock over a case
  barcode,
  search,
  clear,
  chevronLeft,
  chevronRight,
  devices,
};

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 24);

}  // namespace records
