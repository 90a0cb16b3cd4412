#include <app/ui/controls_buttons.h>

#include <app/i18n/app_locale.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {
// The ripple and the keyboard-focus wash of a filled button.
const QColor kFilledRipple = withOpacity(ColorStyle::background100, 70 / 255.0);
const QColor kFilledFocus = withOpacity(ColorStyle::background100, 36 / 255.0);
}  // namespace

// --------------------------------------------------------------- PrimaryButton

PrimaryButton::PrimaryButton(const QColor& backgroundColor, int height, QWidget* parent)
    : TapSurface(kFilledRipple, parent) {
  init(backgroundColor, height);
}

PrimaryButton::PrimaryButton(const QColor& backgroundColor, int height, const QString& text, Action action,
                             QWidget* parent)
    : TapSurface(kFilledRipple, parent) {
  init(backgroundColor, height);
  setLabel(text);
  setAction(std::move(action));
}

void PrimaryButton::init(const QColor& backgroundColor, int height) {
  background_ = backgroundColor;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height);
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    updateGeometry();
    update();
  });
}

QFont PrimaryButton::labelFont() { return type::button.font(); }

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

void PrimaryButton::setCornerRadius(std::optional<qreal> radius) {
  radius_ = radius;
  update();
}

QSize PrimaryButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  const int pad = 2 * space::l;
  const int w = text().isEmpty() ? 64 : fm.horizontalAdvance(translate(text())) + pad;
  return {std::max(w, icon().isNull() ? 0 : iconSize_ + pad), height()};
}

QSize PrimaryButton::minimumSizeHint() const { return {0, height()}; }

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const qreal r = cornerRadius();
  shape.addRoundedRect(QRectF(rect()), r, r);
  p.fillPath(shape, background_);
  paintFocusMark(p, shape, kFilledFocus);

  const QString label = text().isEmpty() ? QString() : translate(text());
  const bool withIcon = !icon().isNull();
  const QFontMetrics fm(labelFont());
  const int gap = withIcon && !label.isEmpty() ? space::xs : 0;
  const int contentH = (withIcon ? iconSize_ : 0) + gap + (label.isEmpty() ? 0 : fm.height());
  int y = (height() - contentH) / 2;
  if (withIcon) {
    const QRect iconRect((width() - iconSize_) / 2, y, iconSize_, iconSize_);
    icon().paint(&p, iconRect);
    y += iconSize_ + gap;
  }
  if (!label.isEmpty()) {
    p.setFont(labelFont());
    p.setPen(ColorStyle::background100);
    const int inner = width() - 2 * space::s;
    const QString shown = fm.elidedText(label, Qt::ElideRight, inner);
    p.drawText(QRect(space::s, y, inner, fm.height()), Qt::AlignCenter, shown);
  }
  paintRipple(p, shape);
}

// ---------------------------------------------------------------- CustomButton

CustomButton::CustomButton(const QString& text, Action action, QWidget* parent)
    : TapSurface(withOpacity(ColorStyle::primary, 0.22), parent) {
  setText(text);
  setFixedSize(56, 30);
  setAction(std::move(action));
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { update(); });
}

void CustomButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, radius::s, radius::s);
  p.fillPath(shape, kFill);
  p.setPen(QPen(kBorder, metrics::hairline));
  p.drawPath(shape);
  const QFont f = type::smallButton.font();
  p.setFont(f);
  p.setPen(ColorStyle::primary);
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter,
             QFontMetrics(f).elidedText(translate(text()), Qt::ElideRight, width() - 4));
  paintRipple(p, shape);
}

}  // namespace ui
