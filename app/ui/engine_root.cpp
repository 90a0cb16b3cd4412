/*
 * Hands the application's root widget to the running engine, or logs and returns false when there
 * is none.
 */
#include <app/ui/engine_root.h>

#include <engine/engine.h>

#include <QDebug>

namespace ui {

bool runOrbayProtectedApp(QWidget* root) {
  auto* engine = engine::Engine::current();
  if (!engine) {
    qWarning().noquote() << "Image asset bundle: no engine to run the application in";
    return false;
  }
  engine->setRootWidget(root);
  return true;
}

}  // namespace ui
