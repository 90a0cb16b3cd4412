/*
 * Turns a text into Code 128 bars with zint and paints them with the text below. code128Bars()
 * copies zint's rectangles and their extent into a plain value that no longer depends on zint;
 * drawCode128() scales that value to a box, so one result can serve many boxes.
 */
#include <app/catalog_pages/code128_symbol.h>

#include <app/ui/theme.h>

#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace catalog_pages {

Code128Bars code128Bars(const QString& text) {
  // The deleter frees the symbol on every way out, the throws included.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) throw BarcodeError("the barcode encoder could not start");
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = UNICODE_MODE;
  symbol->show_hrt = 0;  // the text is set by the document, in its own face
  // No margins: the first bar starts at the left edge, and any quiet zone has to come from the
  // caller's box.
  symbol->whitespace_width = 0;
  symbol->border_width = 0;
  const QByteArray utf8 = text.toUtf8();
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
  // Lower codes are warnings, with a usable symbol.
  if (rc >= ZINT_ERROR) throw BarcodeError(symbol->errtxt);
  if (!symbol->vector) throw BarcodeError("the barcode encoder gave no symbol");
  Code128Bars out;
  double right = 0, bottom = 0;
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
    // -1 is the foreground; the rest would be colour fills, which Code 128 has none of.
    if (r->colour != -1) continue;
    out.bars.emplace_back(r->x, r->y, r->width, r->height);
    right = std::max(right, double(r->x + r->width));
    bottom = std::max(bottom, double(r->y + r->height));
  }
  if (out.bars.empty()) throw BarcodeError("the barcode encoder gave no bars");
  out.size = QSizeF(right, bottom);
  return out;
}

void drawCode128(QPainter& painter, const QRectF& box, const Code128Bars& bars, const QString& text,
                 const QFont& font) {
  const QFontMetricsF metrics(font, painter.device());
  const double textHeight = metrics.height();
  // The bars keep at least half the box: of 100, a text of 20 leaves 80, but a text of 60 leaves
  // 50, not 40.
  const double barsHeight = std::max(box.height() - textHeight, box.height() / 2);
  const double sx = box.width() / bars.size.width();
  const double sy = barsHeight / bars.size.height();
  painter.save();
  // An outline would widen the bars and narrow the gaps.
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::Palette::documentInk);
  for (const QRectF& r : bars.bars)
    painter.drawRect(
        QRectF(box.left() + r.x() * sx, box.top() + r.y() * sy, r.width() * sx, r.height() * sy));
  painter.setFont(font);
  painter.setPen(ui::Palette::documentInk);
  painter.drawText(QRectF(box.left(), box.top() + barsHeight, box.width(), box.height() - barsHeight),
                   int(Qt::AlignHCenter | Qt::AlignTop) | int(Qt::TextSingleLine), text);
  painter.restore();
}

}  // namespace catalog_pages
