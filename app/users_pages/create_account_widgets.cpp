/*
 * Paints the wizard's two custom controls: a pill-shaped switch with its text inside and a seal
 * with a tick. The switch has no state of its own beyond the checked flag of QAbstractButton; knob
 * side, colours and text are derived from that flag at every paint, and a toggle asks for a
 * repaint. The seal is drawn entirely in proportion to its diameter.
 */
#include <app/users_pages/create_account_widgets.h>

#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/theme.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace users {

namespace {
constexpr int kTrackWidth = 72;
constexpr int kTrackHeight = 32;
constexpr int kKnobMargin = 3;
}  // namespace

TaxSchemeToggle::TaxSchemeToggle(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Taxation"));
  connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

QString TaxSchemeToggle::shownText() const {
  return isChecked() ? QStringLiteral("GST") : QStringLiteral("VAT");
}

QSize TaxSchemeToggle::sizeHint() const { return {kTrackWidth, kTrackHeight}; }

void TaxSchemeToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the outline inside the widget. At 72 by 32 the track is 71 by 31.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal r = track.height() / 2;
  const bool on = isChecked();
  // The switch reads the same way in both directions: on puts the knob at
  // the end of the reading direction.
  const bool knobAtRight = on != (layoutDirection() == Qt::RightToLeft);

  p.setPen(on ? Qt::NoPen : QPen(ui::ColorStyle::text400, ui::metrics::hairline));
  p.setBrush(on ? ui::ColorStyle::primary : ui::ColorStyle::background200);
  p.drawRoundedRect(track, r, r);

  // With a track height of 31 the knob is 31 - 6 = 25 across. Its left edge is at 3.5 on the left
  // side and at 71.5 - 3 - 25 = 43.5 on the right.
  const qreal knobSize = track.height() - 2 * kKnobMargin;
  const qreal knobX = knobAtRight ? track.right() - kKnobMargin - knobSize : track.left() + kKnobMargin;
  const QRectF knob(knobX, track.top() + kKnobMargin, knobSize, knobSize);
  ui::paintSoftShadow(p, knob, knobSize / 2, 3, QPointF(0, 1), ui::withOpacity(ui::Palette::ink, 0.24));
  p.setPen(Qt::NoPen);
  p.setBrush(on ? ui::ColorStyle::background100 : ui::ColorStyle::text200);
  p.drawEllipse(knob);

  // The text is centred in the part of the track the knob leaves free: from 0.5 to 41.5 when the
  // knob is at the right.
  QRectF label = track;
  if (knobAtRight)
    label.setRight(knob.left() - 2);
  else
    label.setLeft(knob.right() + 2);
  p.setFont(ui::type::caption.weighted(QFont::Bold).font());
  p.setPen(on ? ui::ColorStyle::background100 : ui::ColorStyle::text200);
  p.drawText(label, Qt::AlignCenter, shownText());

  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::withOpacity(ui::ColorStyle::primary, 0.5), ui::metrics::focusLine));
    p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
  }
}

VerifiedBadge::VerifiedBadge(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
  setFixedSize(diameter, diameter);
}

void VerifiedBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(0, 0, diameter_, diameter_);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(ui::ColorStyle::primary, 0.14));
  p.drawEllipse(disc);

  // A seal of twelve soft scallops with a tick cut out of it.
  const QPointF c = disc.center();
  const qreal outer = diameter_ * 0.34, inner = diameter_ * 0.295;
  constexpr int kPoints = 12;
  QPainterPath seal;
  // Goes round in 24 steps of 15 degrees, starting at the top. Even steps lie on the outer radius
  // and odd ones on the inner; for a diameter of 150 these are 51 and 44.25. Step 24 lands on the
  // starting point again and closes the ring. The control point halfway between two steps lies a
  // little outside the mean radius, which rounds the edge.
  for (int i = 0; i <= kPoints * 2; ++i) {
    const qreal a = M_PI * i / kPoints - M_PI / 2;
    const qreal rad = (i % 2 == 0) ? outer : inner;
    const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
    if (i == 0) {
      seal.moveTo(pt);
    } else {
      const qreal mid = M_PI * (i - 0.5) / kPoints - M_PI / 2;
      const qreal ctrl = (outer + inner) / 2 * 1.06;
      seal.quadTo(QPointF(c.x() + ctrl * std::cos(mid), c.y() + ctrl * std::sin(mid)), pt);
    }
  }
  seal.closeSubpath();
  p.setBrush(ui::ColorStyle::primary);
  p.drawPath(seal);

  // The tick is laid out for a badge 100 across and scaled from there: at 150 the factor is 1.5
  // and the stroke 9.75 wide.
  const qreal s = diameter_ / 100.0;
  QPainterPath tick;
  tick.moveTo(c + QPointF(-13 * s, 0.5 * s));
  tick.lineTo(c + QPointF(-4 * s, 9.5 * s));
  tick.lineTo(c + QPointF(14 * s, -9 * s));
  QPen pen(ui::ColorStyle::background100, 6.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

}  // namespace users
