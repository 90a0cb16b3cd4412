/*
 * Paints soft shadows and lays out wrapped text for hand-drawn controls. A shadow starts as a
 * blurred alpha mask of the rounded box, kept in a cache that later calls share; a copy is tinted
 * and drawn at the offset. Measuring and drawing text both go through the same line breaking, so a
 * height measured with the same font, width and line limit is the height drawn.
 */
#include <app/ui/controls_paint.h>

#include <app/ui/theme.h>

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {

// One pass of a box blur over the alpha of a premultiplied image, along rows
// (horizontal) or columns; three passes approach a Gaussian.
void boxBlurAlpha(QImage& img, int radius, bool horizontal) {
  if (radius < 1) return;
  const int w = img.width(), h = img.height();
  const int lines = horizontal ? h : w, len = horizontal ? w : h;
  std::vector<int> src(size_t(len) + 1);
  for (int line = 0; line < lines; ++line) {
    auto px = [&](int i) -> QRgb& {
      const int x = horizontal ? i : line, y = horizontal ? line : i;
      return reinterpret_cast<QRgb*>(img.scanLine(y))[x];
    };
    // Running sums of alpha.
    src[0] = 0;
    // The sums are complete before any pixel of the line is overwritten, so the blur can work in
    // place, at one subtraction per pixel whatever the radius.
    for (int i = 0; i < len; ++i) src[size_t(i) + 1] = src[size_t(i)] + qAlpha(px(i));
    const int window = 2 * radius + 1;
    for (int i = 0; i < len; ++i) {
      const int lo = std::max(0, i - radius), hi = std::min(len, i + radius + 1);
      // Dividing by the full window even where an edge cuts it counts the outside as transparent:
      // with radius 1, two leading alphas of 90 give 180 / 3 = 60.
      const int a = (src[size_t(hi)] - src[size_t(lo)]) / window;
      px(i) = qRgba(0, 0, 0, a);
    }
  }
}

QImage shadowMask(QSize boxSize, qreal cornerRadius, int blur, qreal dpr) {
  const int pad = blur * 2;
  QImage img(QSize(boxSize.width() + 2 * pad, boxSize.height() + 2 * pad) * dpr,
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The image still has a pixel ratio of 1 here, so the logical box is scaled by hand; the real
    // ratio is set after the blur.
    p.scale(dpr, dpr);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::ink);  // only the alpha counts: the mask is tinted when drawn
    p.drawRoundedRect(QRectF(pad, pad, boxSize.width(), boxSize.height()), cornerRadius, cornerRadius);
  }
  // Three passes spread the shape by 3 * r device pixels, which the margin must hold: blur 10 at
  // ratio 2 gives r = 10, a spread of 30 and a margin of 40.
  const int r = std::max(1, int(std::lround(blur * dpr / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurAlpha(img, r, true);
    boxBlurAlpha(img, r, false);
  }
  img.setDevicePixelRatio(dpr);
  return img;
}

}  // namespace

void paintSoftShadow(QPainter& painter, const QRectF& box, qreal cornerRadius, qreal blur, QPointF offset,
                     const QColor& color) {
  if (box.isEmpty()) return;
  const int b = std::max(1, int(std::lround(blur)));
  const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  const QSize size = box.size().toSize();
  // Colour and offset stay out of the key because they are applied after the lookup.
  const QString key =
      QStringLiteral("%1x%2/%3/%4/%5").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(b).arg(dpr);
  static QCache<QString, QImage> cache(64);
  QImage* mask = cache.object(key);
  if (!mask) {
    mask = new QImage(shadowMask(size, cornerRadius, b, dpr));
    // The cache owns the mask from here on; at the default cost of 1 it keeps up to 64 of them.
    cache.insert(key, mask);
  }
  // Tint the mask: keep its alpha, take the shadow colour.
  QImage tinted = *mask;
  {
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_SourceIn);
    t.fillRect(QRectF(QPointF(0, 0), QSizeF(tinted.size()) / dpr), color);
  }
  // Must equal the margin in shadowMask(), or the shadow shifts against its box.
  const qreal pad = b * 2;
  painter.drawImage(QPointF(box.x() - pad + offset.x(), box.y() - pad + offset.y()), tinted);
}

}  // namespace ui

#include <QFontMetrics>
#include <QStyle>
#include <QTextLayout>

namespace ui {

QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  const QFontMetrics fm(font);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With a limit of 1 this holds on the first pass; a remainder that fits comes back without an
    // ellipsis.
    if (maxLines > 0 && int(lines.size()) == maxLines - 1) {
      // The last line allowed: everything left, cut to fit.
      const QString rest = text.mid(line.textStart()).simplified();
      lines << fm.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    QString piece = text.mid(line.textStart(), line.textLength());
    while (piece.endsWith(QLatin1Char(' ')) || piece.endsWith(QLatin1Char('\n'))) piece.chop(1);
    lines << piece;
  }
  layout.endLayout();
  return lines;
}

int wrappedHeight(const QString& text, const QFont& font, int width, int maxLines) {
  return int(wrapLines(text, font, width, maxLines).size()) * QFontMetrics(font).lineSpacing();
}

// Lines past the bottom of `rect` are still drawn, since its height is not read. No lines means a
// return of 0.
int drawWrapped(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, int maxLines,
                Qt::Alignment horizontal, Qt::LayoutDirection direction) {
  const QStringList lines = wrapLines(text, font, rect.width(), maxLines);
  const QFontMetrics fm(font);
  painter.save();
  painter.setFont(font);
  painter.setLayoutDirection(direction);
  int y = rect.top();
  // Leading becomes right in a right-to-left layout here; AlignAbsolute below keeps drawText()
  // from mirroring it again.
  const Qt::Alignment h = QStyle::visualAlignment(direction, horizontal) & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines) {
    painter.drawText(QRect(rect.left(), y, rect.width(), fm.lineSpacing()),
                     int(h | Qt::AlignAbsolute | Qt::AlignVCenter), line);
    y += fm.lineSpacing();
  }
  painter.restore();
  return y - rect.top();
}

}  // namespace ui
