#pragma once

#include <QColor>

class QWidget;

namespace ui {

// The palette every screen uses by name, so a colour is changed in one place.
struct ColorStyle {
  static inline const QColor primary{0x30, 0xA8, 0xCF};
  static inline const QColor tertiary{0xFF, 0x14, 0x93};
  static inline const QColor information{0x5C, 0xAA, 0x4B};
  static inline const QColor error{0xB6, 0x3A, 0x3A};
  static inline const QColor text100{0x22, 0x22, 0x22};
  static inline const QColor text200{0x55, 0x55, 0x55};
  static inline const QColor text400{0xBB, 0xBB, 0xBB};
  static inline const QColor background100{0xFF, 0xFF, 0xFF};
  static inline const QColor background200{0xF5, 0xF5, 0xF5};
};

// The plain white backdrop of a page: the widget fills its own area white
// beneath its children.
void paintWhiteBackground(QWidget* widget);

}  // namespace ui
