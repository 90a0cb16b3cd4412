#include <app/users/create_account_widgets.h>

#include <app/ui/theme.h>
#include <app/ui/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/fonts.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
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
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal r = track.height() / 2;
  const bool on = isChecked();
  // The switch reads the same way in both directions: on puts the knob at
  // the end of the reading direction.
  const bool knobAtRight = on != (layoutDirection() == Qt::RightToLeft);

  p.setPen(on ? Qt::NoPen : QPen(ui::ColorStyle::text400, 1));
  p.setBrush(on ? ui::ColorStyle::primary : ui::ColorStyle::background200);
  p.drawRoundedRect(track, r, r);

  const qreal knobSize = track.height() - 2 * kKnobMargin;
  const qreal knobX = knobAtRight ? track.right() - kKnobMargin - knobSize : track.left() + kKnobMargin;
  const QRectF knob(knobX, track.top() + kKnobMargin, knobSize, knobSize);
  ui::paintSoftShadow(p, knob, knobSize / 2, 3, QPointF(0, 1), QColor(0, 0, 0, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(on ? ui::ColorStyle::background100 : ui::ColorStyle::text200);
  p.drawEllipse(knob);

  QRectF label = track;
  if (knobAtRight)
    label.setRight(knob.left() - 2);
  else
    label.setLeft(knob.right() + 2);
  p.setFont(ui::Fonts::font(12, QFont::Bold));
  p.setPen(on ? ui::ColorStyle::background100 : ui::ColorStyle::text200);
  p.drawText(label, Qt::AlignCenter, shownText());

  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::withOpacity(ui::ColorStyle::primary, 0.5), 2));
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

namespace {
constexpr int kArrowSize = 22;
constexpr int kArrowRoom = 40;  // text stays clear of the arrow
}  // namespace

FormDropDown::FormDropDown(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("formDropDown"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(ui::Fonts::font(14));
  setCursor(Qt::PointingHandCursor);
  // A styled delegate lets the list rows take the sheet's height and padding.
  setItemDelegate(new QStyledItemDelegate(this));
  applySheet();
}

void FormDropDown::applySheet() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // padding: top right bottom left; the arrow's room is at the end side.
  auto padding = [&](int side) {
    return rtl ? QStringLiteral("0 %1px 0 %2px").arg(side).arg(kArrowRoom - (12 - side))
               : QStringLiteral("0 %2px 0 %1px").arg(side).arg(kArrowRoom - (12 - side));
  };
  setStyleSheet(
      QStringLiteral(
          "QComboBox#formDropDown { background: %1; color: %2; border: 1px solid %3;"
          " border-radius: 4px; padding: %7; combobox-popup: 0; }"
          "QComboBox#formDropDown:focus { border: 2px solid %4; padding: %8; }"
          "QComboBox#formDropDown::drop-down { border: none; width: 0px; }"
          "QComboBox#formDropDown::down-arrow { image: none; width: 0px; }"
          "QComboBox#formDropDown QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
          " selection-background-color: %5; selection-color: %6; outline: 0; padding: 4px 0; }"
          "QComboBox#formDropDown QAbstractItemView::item { min-height: 36px; padding-left: 12px; "
          "padding-right: 12px; background: %1; }"
          "QComboBox#formDropDown QAbstractItemView::item:selected { background: %5; color: %6; }")
          .arg(ui::ColorStyle::background100.name(), ui::ColorStyle::text200.name(),
               ui::ColorStyle::text400.name(), ui::ColorStyle::primary.name(),
               ui::withOpacity(ui::ColorStyle::primary, 0.15).name(QColor::HexArgb),
               ui::ColorStyle::text100.name(), padding(12), padding(11)));
}

void FormDropDown::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applySheet();
}

void FormDropDown::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? 12 : width() - 12 - kArrowSize;
  ui::paintIcon(p, ui::IconKind::expandMore, QRectF(x, (height() - kArrowSize) / 2.0, kArrowSize, kArrowSize),
                hasFocus() ? ui::ColorStyle::primary : ui::ColorStyle::text200);
}

}  // namespace users
