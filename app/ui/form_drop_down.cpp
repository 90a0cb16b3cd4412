#include <app/ui/form_drop_down.h>

#include <app/ui_base/controls_icons.h>
#include <app/ui/theme.h>

#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ui {

namespace {
constexpr int kArrowSize = 22;
}

FormDropDown::FormDropDown(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("formDropDown"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(type::body.font());
  setCursor(Qt::PointingHandCursor);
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

void FormDropDown::paintEvent(QPaintEvent* event) {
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
