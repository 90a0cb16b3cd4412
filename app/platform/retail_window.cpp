#include <app/platform/retail_window.h>

#include <engine/executable_symbols.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

namespace {
RetailWindow::Sender gSender = nullptr;
}  // namespace

void RetailWindow::setSenderForTesting(Sender sender) { gSender = sender; }

namespace {

using RestaurantCommand = int32_t (*)();

// The restaurant executable has five commands without argument in place of
// the one with a mode. Its frames answer the same requests: the login frame
// is the borderless full-size one, the normal frame is the framed window
// restored to full size and then maximised (the maximise is refused while the
// window is borderless, so the frame comes back first), and full screen nests
// the same way. Empty when the executable has none of them.
std::vector<RestaurantCommand> restaurantCommands(int mode) {
  std::vector<const char*> names;
  switch (mode) {
    case 1:
      names = {"OrbayRestHideLoginFrame"};
      break;
    case 2:
      names = {"OrbayRestRestoreStartupFrame", "OrbayRestMaximizeDashboard"};
      break;
    case 3:
      names = {"OrbayRestEnterPosFullscreen"};
      break;
    case 4:
      names = {"OrbayRestLeavePosFullscreen"};
      break;
    default:
      break;
  }
  std::vector<RestaurantCommand> out;
  for (const char* name : names) {
    std::string ignored;
    auto fn = reinterpret_cast<RestaurantCommand>(engine::findExecutableSymbol(name, &ignored));
    if (!fn) return {};
    out.push_back(fn);
  }
  return out;
}

}  // namespace

bool RetailWindow::_send(int mode) {
  if (gSender) return gSender(mode);
  using WindowModeFn = int32_t (*)(int32_t);
  std::string error;
  auto fn = reinterpret_cast<WindowModeFn>(engine::findExecutableSymbol("OrbayRetailWindowMode", &error));
  if (fn) return fn(static_cast<int32_t>(mode)) != 0;
  const std::vector<RestaurantCommand> commands = restaurantCommands(mode);
  if (commands.empty()) {
    qDebug().noquote() << "Retail window: " + QString::fromStdString(error);
    return false;
  }
  // Taken when every command of the request was posted: only then does a
  // full-screen enter need its leave.
  bool posted = true;
  for (RestaurantCommand command : commands) posted = command() != 0 && posted;
  return posted;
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
