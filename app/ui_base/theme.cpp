#include <app/ui_base/theme.h>

#include <app/ui_base/fonts.h>

#include <algorithm>

namespace ui {

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
  return color;
}

QFont TextStyle::font() const { return Fonts::font(size, weight); }

}  // namespace ui
