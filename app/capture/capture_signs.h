#pragma once
// The signs of the capture screens, drawn as paths on the 24-unit icon grid
// (as ui::iconPath draws the shared ones), so they stay sharp at any size.

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace capture {

enum class Sign {
  barcodeReader,  // a code between the corners of a viewfinder
  torchOff,       // a torch
  torchOn,        // a torch with its beam
  flashOff,       // a bolt struck through
  flashAuto,      // a bolt with an "A"
  flashOn,        // a bolt
  switchCamera,   // two arrows turning round
};

QPainterPath signPath(Sign sign, const QRectF& box);
void paintSign(QPainter& painter, Sign sign, const QRectF& box, const QColor& color);
// The sign alone, `size` logical pixels square, drawn at twice the pixels.
QPixmap signPixmap(Sign sign, const QColor& color, int size);

}  // namespace capture
