#include <app/platform/retail_window.h>

#include <engine/executable_symbols.h>

#include <QDebug>
#include <QString>

#include <cstdint>
#include <string>

namespace platform {

bool RetailWindow::_send(int mode) {
  using WindowModeFn = int32_t (*)(int32_t);
  std::string error;
  auto fn = reinterpret_cast<WindowModeFn>(engine::findExecutableSymbol("OrbayRetailWindowMode", &error));
  if (!fn) {
    qDebug().noquote() << "Retail window: " + QString::fromStdString(error);
    return false;
  }
  return fn(static_cast<int32_t>(mode)) != 0;
}

bool RetailWindow::enter() { return _send(3); }

void RetailWindow::leave() { _send(4); }

}  // namespace platform
