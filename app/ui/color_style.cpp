#include <app/ui/color_style.h>

#include <QPalette>
#include <QWidget>

namespace ui {

void paintWhiteBackground(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, Qt::white);
  widget->setPalette(pal);
}

}  // namespace ui
