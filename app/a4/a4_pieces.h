#pragma once
// The measured pieces the A4 pages are built from: each knows its size in
// points before anything is drawn, so a block can be placed, kept together
// or moved to the next page, and draws itself later at the box it is given.

#include <app/a4/a4_text.h>

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace a4 {

struct Piece {
  double width = 0;
  double height = 0;
  std::function<void(QPainter&, const QRectF&)> draw;
};

// A column of pieces, one under the other, each placed in the column by
// `align` (left, right or centred).
Piece stack(std::vector<Piece> pieces, double width, Qt::Alignment align = Qt::AlignLeft);
// Room of its own height and nothing drawn.
inline Piece space(double height) { return {0, height, {}}; }
// A text wrapped at `width`, as high as its lines.
Piece textPiece(const PdfText& text, double width, QPaintDevice* device);

// Lines and frames in points, in the pen given.
void strokeRect(QPainter& painter, const QRectF& rect, const QColor& colour, double width);
void hLine(QPainter& painter, double x1, double x2, double y, const QColor& colour, double width);
// The picture scaled to fit inside `frame`, keeping its shape, centred.
void drawFitted(QPainter& painter, const QImage& image, const QRectF& frame);

}  // namespace a4
