#include <app/platform/retail_window.h>

#include <engine/executable_symbols.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <string>

namespace platform {

namespace {
RetailWindow::Sender gSender = nullptr;
}  // namespace

void RetailWindow::setSenderForTesting(Sender sender) { gSender = sender; }

bool RetailWindow::_send(int mode) {
  if (gSender) return gSender(mode);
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

// Without an application object there is no queue to wait behind.
bool RetailWindow::Served::await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }

void RetailWindow::Served::await_suspend(std::coroutine_handle<> waiter) const {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

}  // namespace platform
