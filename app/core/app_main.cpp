/*
 * Hands the current engine a new MyApp, or returns 1 without one.
 */
#include "app_main.h"

#include "root_screen.h"

#include <engine/engine.h>

namespace core {

int main() {
  auto* engine = engine::Engine::current();
  if (!engine) return 1;
  engine->setRootWidget(new MyApp);
  return 0;
}

}  // namespace core
