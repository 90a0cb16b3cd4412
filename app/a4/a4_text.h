#pragma once
// Texts of the A4 designs, set with QTextLayout: each in its own direction,
// wrapped at its box and cut after a number of lines, measured on the PDF
// device so that what is measured is what prints.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace a4 {

struct PdfText {
  QString text;
  QFont font;
  bool rtl = false;
  // Qt::AlignLeft, AlignRight or AlignHCenter; always taken as absolute.
  Qt::Alignment align = Qt::AlignLeft;
  int maxLines = 3;   // 0: no limit
  QColor color = {};  // none: the document's ink
};

// The height of `t` wrapped at `width` (one line's height for an empty text).
double textHeight(const PdfText& t, double width, QPaintDevice* device);
// The width of its longest line when nothing wraps.
double textWidth(const PdfText& t, QPaintDevice* device);
// Draws `t` wrapped at the box's width, at its top or centred in its height.
void drawText(QPainter& painter, const PdfText& t, const QRectF& box, bool centreVertically = false);

}  // namespace a4
