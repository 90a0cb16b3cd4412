/*
 * Gives the root widget a margin-free layout and a white background, which is painted because
 * auto-fill is on.
 */
#include "root_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace core {

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

}  // namespace core
