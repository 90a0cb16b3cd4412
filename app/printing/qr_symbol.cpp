#include <app/printing/qr_symbol.h>

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

namespace printing {

QrSymbol makeQrSymbol(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets the library take the smallest version; 8-bit mode keeps
  // the bytes as they are (no Kanji or alphanumeric guessing).
  QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   0, QR_ECLEVEL_L);
  QrSymbol symbol;
  if (!code) return symbol;
  symbol.size = code->width;
  symbol.dark.resize(std::size_t(code->width) * code->width);
  for (std::size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return symbol;
}

void paintQrSymbol(QPainter& painter, const QRectF& box, const QrSymbol& symbol, const QColor& ink,
                   int quietModules) {
  if (!symbol.valid() || box.isEmpty()) return;
  const int n = symbol.size;
  const double side = std::min(box.width(), box.height());
  const double module = side / (n + 2 * std::max(0, quietModules));
  const QPointF origin(box.center().x() - side / 2 + module * std::max(0, quietModules),
                       box.center().y() - side / 2 + module * std::max(0, quietModules));
  // One path of row runs, filled once: separate squares would leave
  // hairline seams between neighbours when a viewer smooths their edges.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n;) {
      if (!symbol.isDark(r, c)) {
        ++c;
        continue;
      }
      int end = c;
      while (end < n && symbol.isDark(r, end)) ++end;
      path.addRect(QRectF(origin.x() + c * module, origin.y() + r * module, (end - c) * module, module));
      c = end;
    }
  }
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawPath(path);
  painter.restore();
}

}  // namespace printing
