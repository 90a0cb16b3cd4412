/*
 * Gives a combo box the form's look and corrects where its list opens. The style variant is
 * applied at construction and again on each change of direction, and the arrow is painted over the
 * finished combo box. showPopup lets the toolkit place the list first and moves it only when it
 * landed away from the field.
 */
#include <app/ui/form_drop_down.h>

#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {
constexpr int kArrowSize = 22;
}

FormDropDown::FormDropDown(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("formDropDown"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(type::body.font());
  setCursor(Qt::PointingHandCursor);
  // Strong focus leaves out the wheel. With QComboBox's default policy a wheel turn would focus
  // the field first, and the check in wheelEvent would let it through.
  setFocusPolicy(Qt::StrongFocus);
  // A styled delegate lets the list rows take the sheet's height and padding.
  setItemDelegate(new QStyledItemDelegate(this));
  applyDirection();
}

void FormDropDown::applyDirection() {
  // The style sheet keeps the text clear of the arrow on the end side.
  setProperty("rtl", layoutDirection() == Qt::RightToLeft);
  setVariant(this, "formDropDown");
}

void FormDropDown::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applyDirection();
}

void FormDropDown::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    // An ignored event travels on to the parent, where a scroll area can use it.
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

void FormDropDown::showPopup() {
  QComboBox::showPopup();
  QWidget* popup = view() ? view()->window() : nullptr;
  // A list without a window of its own reports the field's window, and moving that would move the
  // whole page.
  if (!popup || popup == window()) return;
  const QPoint below = mapToGlobal(QPoint(0, height()));
  const QRect field(mapToGlobal(QPoint(0, 0)), size());
  const QRect shown = popup->geometry();
  // Where the toolkit put it already touches the field: leave it there.
  if (shown.adjusted(0, -1, 0, 1).intersects(field) && std::abs(shown.left() - field.left()) <= field.width())
    return;
  const QScreen* on = screen();
  const QRect room = on ? on->availableGeometry() : QRect();
  QPoint at = below;
  // Flips the list above only if it fits there. For a list 200 high, a field from 700 to 748 and a
  // screen ending at 899, below would reach 948, so the list opens at 500. With too little room on
  // both sides it stays below.
  if (room.isValid() && at.y() + shown.height() > room.bottom() && field.top() - shown.height() >= room.top())
    at.setY(field.top() - shown.height());
  popup->setGeometry(QRect(at, QSize(std::max(shown.width(), width()), shown.height())));
}

void FormDropDown::paintEvent(QPaintEvent* event) {
  // The base paints first, or it would cover the arrow.
  QComboBox::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? space::m : width() - space::m - kArrowSize;
  const QColor tone = !isEnabled() ? ColorStyle::text400
                      : hasFocus() ? ColorStyle::primary
                                   : ColorStyle::text200;
  paintIcon(p, IconKind::expandMore, QRectF(x, (height() - kArrowSize) / 2.0, kArrowSize, kArrowSize), tone);
}

}  // namespace ui
