/*
 * Takes the items out of a layout from the front until none is left, deleting each.
 */
#include <app/ui/layout_util.h>

#include <QLayout>
#include <QWidget>

namespace ui {

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace ui
