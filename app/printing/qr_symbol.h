#pragma once
// The QR symbol of a text, as receipts and PDF documents draw it: error
// correction level L and the smallest version that holds the text's UTF-8
// bytes.

#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace printing {

struct QrSymbol {
  int size = 0;            // modules per side; 0 when the text does not fit any version
  std::vector<bool> dark;  // row after row, size * size modules

  bool isDark(int row, int column) const { return dark[std::size_t(row) * size + column]; }
  bool valid() const { return size > 0; }
};

QrSymbol makeQrSymbol(const QString& text);

// Draws the symbol as filled squares in a square of the smaller side of
// `box`, centred, with `quietModules` light modules around it. Vector squares
// stay sharp at every zoom and printer resolution, where a picture would blur
// and stop scanning. An invalid symbol draws nothing.
void paintQrSymbol(QPainter& painter, const QRectF& box, const QrSymbol& symbol, const QColor& ink,
                   int quietModules = 0);

}  // namespace printing
