#include "window_commands.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <atomic>

namespace host {

namespace {
const QEvent::Type kCommandEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct CommandEvent : QEvent {
  CommandEvent(uint32_t m, intptr_t w) : QEvent(kCommandEvent), message(m), wParam(w) {}
  uint32_t message;
  intptr_t wParam;
};

std::atomic<WindowCommands*> g_published{nullptr};
}  // namespace

WindowCommands::WindowCommands(QWidget& window) : window_(window) {}

WindowCommands::~WindowCommands() { stop(); }

void WindowCommands::start() { g_published.exchange(this); }

void WindowCommands::stop() {
  WindowCommands* self = this;
  g_published.compare_exchange_strong(self, nullptr);
}

bool WindowCommands::post(uint32_t message, intptr_t wParam) {
  WindowCommands* target = g_published.load();
  if (!target) return false;
  QCoreApplication::postEvent(target, new CommandEvent(message, wParam));
  return true;
}

bool WindowCommands::event(QEvent* e) {
  if (e->type() == kCommandEvent) {
    auto* c = static_cast<CommandEvent*>(e);
    handle(c->message, c->wParam);
    return true;
  }
  return QObject::event(e);
}

void WindowCommands::handle(uint32_t, intptr_t) {}

}  // namespace host

