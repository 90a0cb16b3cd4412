#include <app/ui/controls_buttons.h>

#include <app/i18n/app_locale.h>
#include <app/ui/theme.h>
#include <app/ui/controls_paint.h>
#include <app/ui/controls_ripple.h>
#include <app/ui/fonts.h>
#include <app/ui/text.h>

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {

// --------------------------------------------------------------- PrimaryButton

PrimaryButton::PrimaryButton(const QColor& backgroundColor, int height, QWidget* parent)
    : QAbstractButton(parent) {
  init(backgroundColor, height);
}

PrimaryButton::PrimaryButton(const QColor& backgroundColor, int height, const QString& text, Action action,
                             QWidget* parent)
    : QAbstractButton(parent) {
  init(backgroundColor, height);
  setLabel(text);
  setAction(std::move(action));
}

void PrimaryButton::init(const QColor& backgroundColor, int height) {
  background_ = backgroundColor;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height);
  setFocusPolicy(Qt::TabFocus);
  ripple_ = new InkRipple(this, QColor(255, 255, 255, 70));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    updateGeometry();
    update();
  });
}

QFont PrimaryButton::labelFont() { return Fonts::font(16, QFont::Medium); }

void PrimaryButton::setBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

void PrimaryButton::setLabel(const QString& text) {
  setText(text);
  updateGeometry();
  update();
}

void PrimaryButton::setButtonIcon(const QIcon& icon, int size) {
  setIcon(icon);
  iconSize_ = size;
  updateGeometry();
  update();
}

void PrimaryButton::setButtonHeight(int height) { setFixedHeight(height); }

void PrimaryButton::setAction(Action action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PrimaryButton::setCornerRadius(std::optional<qreal> radius) {
  radius_ = radius;
  update();
}

QSize PrimaryButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  const int w = text().isEmpty() ? 64 : fm.horizontalAdvance(translate(text())) + 32;
  return {std::max(w, icon().isNull() ? 0 : iconSize_ + 32), height()};
}

QSize PrimaryButton::minimumSizeHint() const { return {0, height()}; }

void PrimaryButton::mousePressEvent(QMouseEvent* event) {
  if (action_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QAbstractButton::mousePressEvent(event);
}

void PrimaryButton::mouseReleaseEvent(QMouseEvent* event) {
  ripple_->release();
  QAbstractButton::mouseReleaseEvent(event);
}

void PrimaryButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const qreal r = cornerRadius();
  shape.addRoundedRect(QRectF(rect()), r, r);
  p.fillPath(shape, background_);
  if (hasFocus() && keyboardFocus_ && action_) p.fillPath(shape, QColor(255, 255, 255, 36));

  const QString label = text().isEmpty() ? QString() : translate(text());
  const bool withIcon = !icon().isNull();
  const QFontMetrics fm(labelFont());
  const int gap = withIcon && !label.isEmpty() ? 4 : 0;
  const int contentH = (withIcon ? iconSize_ : 0) + gap + (label.isEmpty() ? 0 : fm.height());
  int y = (height() - contentH) / 2;
  if (withIcon) {
    const QRect iconRect((width() - iconSize_) / 2, y, iconSize_, iconSize_);
    icon().paint(&p, iconRect);
    y += iconSize_ + gap;
  }
  if (!label.isEmpty()) {
    p.setFont(labelFont());
    p.setPen(Qt::white);
    const QString shown = fm.elidedText(label, Qt::ElideRight, width() - 16);
    p.drawText(QRect(8, y, width() - 16, fm.height()), Qt::AlignCenter, shown);
  }
  ripple_->paint(p, shape);
}

// ---------------------------------------------------------------- CustomButton

CustomButton::CustomButton(const QString& text, Action action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
  setText(text);
  setFixedSize(56, 30);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  ripple_ = new InkRipple(this, withOpacity(ColorStyle::primary, 0.22));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { update(); });
}

void CustomButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ripple_->press(event->position());
  QAbstractButton::mousePressEvent(event);
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event) {
  ripple_->release();
  QAbstractButton::mouseReleaseEvent(event);
}

void CustomButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 4, 4);
  p.fillPath(shape, kFill);
  p.setPen(QPen(kBorder, 1));
  p.drawPath(shape);
  const QFont f = Fonts::font(13);
  p.setFont(f);
  p.setPen(ColorStyle::primary);
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter,
             QFontMetrics(f).elidedText(translate(text()), Qt::ElideRight, width() - 4));
  ripple_->paint(p, shape);
}

}  // namespace ui
