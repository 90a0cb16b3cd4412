#include <app/a4/a4_text.h>

#include <app/ui_base/theme.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace a4 {

namespace {

struct Laid {
  double height = 0;
  double widest = 0;
};

// Lays `t` out in `layout` at `width`; the lines stop at the limit.
Laid layOut(QTextLayout& layout, const PdfText& t, double width, QPaintDevice* device) {
  QTextOption option(Qt::AlignAbsolute | t.align);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(t.rtl ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  Laid out;
  layout.beginLayout();
  for (int n = 0; t.maxLines <= 0 || n < t.maxLines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, out.height));
    out.height += line.height();
    out.widest = std::max(out.widest, line.naturalTextWidth());
  }
  layout.endLayout();
  if (out.height <= 0) out.height = QFontMetricsF(t.font, device).height();
  return out;
}

QString shaped(const QString& text) {
  QString s = text;
  // A line break of the record is a forced break of the layout.
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return s;
}

}  // namespace

double textHeight(const PdfText& t, double width, QPaintDevice* device) {
  QTextLayout layout(shaped(t.text), t.font, device);
  return layOut(layout, t, std::max(width, 1.0), device).height;
}

double textWidth(const PdfText& t, QPaintDevice* device) {
  QTextLayout layout(shaped(t.text), t.font, device);
  PdfText single = t;
  single.maxLines = 0;
  // A little room over the measure, so the same text never wraps when drawn.
  return layOut(layout, single, 1e6, device).widest + 0.5;
}

void drawText(QPainter& painter, const PdfText& t, const QRectF& box, bool centreVertically) {
  QTextLayout layout(shaped(t.text), t.font, painter.device());
  const Laid laid = layOut(layout, t, std::max(box.width(), 1.0), painter.device());
  const double top = centreVertically ? box.top() + (box.height() - laid.height) / 2 : box.top();
  painter.save();
  painter.setPen(t.color.isValid() ? t.color : ui::Palette::documentInk);
  layout.draw(&painter, QPointF(box.left(), top));
  painter.restore();
}

}  // namespace a4
