/*
 * Paints the signs of the report title bars as vector drawings and builds the flat buttons and
 * tappable bands that go with them. reportGlyph() draws on a transparent pixmap with coordinates
 * given as fractions of the size, so one drawing serves any size. reportBarButton() wraps such a
 * sign in a tool button, and ReportTapBand fills a rounded shape under the effects of its
 * TapSurface base. Nothing is cached: each call paints its icon anew.
 */
#include <app/reports_pages/tax_report_glyphs.h>

#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace reports {

QIcon reportGlyph(ReportGlyph glyph, const QColor& color, int size) {
  if (glyph == ReportGlyph::pdf) return ui::makeIcon(ui::IconKind::document, color, size);
  // Twice the pixels with a device pixel ratio of 2 keeps the sign sharp on dense screens while
  // the drawing code works in 0..size. At size 24 the pixmap is 48 by 48 pixels and the pen is 2
  // units wide.
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPen pen(color, s / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case ReportGlyph::share: {
      const QPointF a(s * 0.72, s * 0.25), b(s * 0.28, s * 0.5), c(s * 0.72, s * 0.75);
      p.drawLine(a, b);
      p.drawLine(b, c);
      p.setBrush(color);
      for (const QPointF& pt : {a, b, c}) p.drawEllipse(pt, s / 9, s / 9);
      break;
    }
    case ReportGlyph::sortUp:
    case ReportGlyph::sortDown: {
      const bool up = glyph == ReportGlyph::sortUp;
      const double tip = up ? s * 0.2 : s * 0.8, tail = up ? s * 0.8 : s * 0.2;
      p.drawLine(QPointF(s / 2, tail), QPointF(s / 2, tip));
      // Y grows downwards, so the wings of an up arrow lie at a larger y than its tip. At size 24
      // the up tip is at 4.8 with wings ending at 9.6; the down tip is at 19.2 with wings ending
      // at 14.4.
      const double wing = up ? s * 0.2 : -s * 0.2;
      p.drawLine(QPointF(s / 2, tip), QPointF(s / 2 - s * 0.2, tip + wing));
      p.drawLine(QPointF(s / 2, tip), QPointF(s / 2 + s * 0.2, tip + wing));
      break;
    }
    case ReportGlyph::calendar: {
      const QRectF r(s * 0.18, s * 0.24, s * 0.64, s * 0.58);
      p.drawRoundedRect(r, s / 16, s / 16);
      p.drawLine(QPointF(r.left(), s * 0.4), QPointF(r.right(), s * 0.4));
      p.drawLine(QPointF(s * 0.35, s * 0.16), QPointF(s * 0.35, s * 0.3));
      p.drawLine(QPointF(s * 0.65, s * 0.16), QPointF(s * 0.65, s * 0.3));
      break;
    }
    case ReportGlyph::reset: {
      const QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // runs from 60 to 340 degrees, and the arrow head below sits on its 60 degree end.
      p.drawArc(r, 60 * 16, 280 * 16);
      const QPointF end(s * 0.65, s * 0.24);
      p.drawLine(end, end + QPointF(-s * 0.02, s * 0.17));
      p.drawLine(end, end + QPointF(-s * 0.17, -s * 0.02));
      break;
    }
    case ReportGlyph::filter: {
      QPainterPath funnel;
      funnel.moveTo(s * 0.18, s * 0.25);
      funnel.lineTo(s * 0.82, s * 0.25);
      funnel.lineTo(s * 0.56, s * 0.52);
      funnel.lineTo(s * 0.56, s * 0.78);
      funnel.lineTo(s * 0.44, s * 0.72);
      funnel.lineTo(s * 0.44, s * 0.52);
      funnel.closeSubpath();
      p.setBrush(color);
      p.drawPath(funnel);
      break;
    }
    case ReportGlyph::clock: {
      p.drawEllipse(QPointF(s / 2, s / 2), s * 0.34, s * 0.34);
      p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.3));
      p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.65, s * 0.58));
      break;
    }
    // Already returned at the top; the label keeps the switch complete over the enum.
    case ReportGlyph::pdf:
      break;
  }
  return QIcon(pm);
}

// The tip is passed untranslated, as it is translated here. The button has no parent until the
// caller places it.
QToolButton* reportBarButton(ReportGlyph glyph, const QString& tip, const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIcon(reportGlyph(glyph, ui::ColorStyle::text100));
  b->setToolTip(ui::translate(tip));
  return b;
}

ReportTapBand::ReportTapBand(const QColor& fill, const QColor& ripple, QWidget* parent)
    : ui::TapSurface(ripple, parent), fill_(fill) {
  setCursor(Qt::PointingHandCursor);
}

void ReportTapBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half pixel inset keeps the antialiased edge inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::m, ui::radius::m);
  p.fillPath(shape, fill_);
  paintFocusMark(p, shape, ui::Palette::hover);
  paintRipple(p, shape);
}

}  // namespace reports
