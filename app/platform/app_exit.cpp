/*
 * Stops the Qt event loop with an exit code, unless a replacement handler is installed, in which
 * case that handler alone receives the code.
 */
#include <app/platform/app_exit.h>

#include <QCoreApplication>

#include <utility>

namespace platform {

namespace {

std::function<void(int)>& endHandler() {
  static std::function<void(int)> handler;
  return handler;
}

}  // namespace

void endProcess(int code) {
  if (endHandler()) {
    endHandler()(code);
    return;
  }
  QCoreApplication::exit(code);
}

void setEndProcessHandlerForTesting(std::function<void(int)> handler) { endHandler() = std::move(handler); }

}  // namespace platform
