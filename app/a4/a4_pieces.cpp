/*
 * Composes measured pieces and paints them. Sizes are fixed when a piece is made, while painting
 * waits in a closure that holds its own copy of the content, so the sources may be gone by then.
 * The line, frame and picture helpers restore the painter, so no pen, brush or hint carries over
 * to the next piece.
 */
#include <app/a4/a4_pieces.h>

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <utility>

namespace a4 {

Piece stack(std::vector<Piece> pieces, double width, Qt::Alignment align) {
  double height = 0;
  for (const Piece& piece : pieces) height += piece.height;
  return {width, height, [pieces = std::move(pieces), align](QPainter& p, const QRectF& box) {
            double y = box.top();
            for (const Piece& piece : pieces) {
              // A spacer has no draw function, and calling an empty one would throw; it still
              // moves y down.
              if (piece.draw) {
                const double w = std::min(piece.width, box.width());
                const double x = align == Qt::AlignRight     ? box.right() - w
                                 : align == Qt::AlignHCenter ? box.left() + (box.width() - w) / 2
                                                             : box.left();
                piece.draw(p, QRectF(x, y, w, piece.height));
              }
              y += piece.height;
            }
          }};
}

Piece textPiece(const PdfText& text, double width, QPaintDevice* device) {
  return {width, textHeight(text, width, device),
          [text](QPainter& p, const QRectF& box) { drawText(p, text, box); }};
}

void strokeRect(QPainter& p, const QRectF& r, const QColor& colour, double width) {
  p.save();
  p.setPen(QPen(colour, width));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  p.restore();
}

void hLine(QPainter& p, double x1, double x2, double y, const QColor& colour, double width) {
  p.save();
  p.setPen(QPen(colour, width));
  p.drawLine(QPointF(x1, y), QPointF(x2, y));
  p.restore();
}

void drawFitted(QPainter& p, const QImage& image, const QRectF& frame) {
  if (image.isNull()) return;
  // A 200 by 100 picture in a 50 by 50 frame becomes 50 by 25, with 12.5 points free above and
  // below.
  const QSizeF size = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
  const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                      size.width(), size.height());
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image);
  p.restore();
}

}  // namespace a4
