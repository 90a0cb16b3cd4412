#pragma once
// Code 128 symbols of product barcodes, from zint in vector form: the bars
// as rectangles, drawn to any size without a picture in between, so they
// stay sharp in a PDF at every zoom.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <stdexcept>
#include <vector>

class QFont;
class QPainter;

namespace catalog_pages {

class BarcodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Code128Bars {
  std::vector<QRectF> bars;  // in modules, from the symbol's top left
  QSizeF size;               // the symbol's size in modules (bars only)
};

// The bars of `text` (UTF-8 input, which Code 128 holds as ISO 8859-1).
// Throws BarcodeError with zint's reason when the text cannot be encoded
// (a character outside ISO 8859-1, an empty or too long text).
Code128Bars code128Bars(const QString& text);

// Draws the bars in black across the whole width of `box` and `text` under
// them, centred, in `font`; the bars take the height the text leaves.
void drawCode128(QPainter& painter, const QRectF& box, const Code128Bars& bars, const QString& text,
                 const QFont& font);

}  // namespace catalog_pages
