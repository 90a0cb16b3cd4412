#include "window_manager.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace host {

void WindowManager::close() {
  if (!window_) return;
  closing_ = true;
  window_->close();
  closing_ = false;
}

QRectF WindowManager::getBounds() const {
  return window_ ? QRectF(window_->frameGeometry()) : QRectF();
}

void WindowManager::setBounds(const QRectF& bounds) {
  if (window_) window_->setGeometry(bounds.toRect());
}

void WindowManager::center() {
  if (!window_) return;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect r = window_->frameGeometry();
  r.moveCenter(screen->availableGeometry().center());
  window_->move(r.topLeft());
}

void WindowManager::addListener(engine::WindowListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void WindowManager::removeListener(engine::WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool WindowManager::interceptClose() {
  if (!preventClose_ || closing_) return false;
  const auto copy = listeners_;
  for (auto* l : copy) l->onWindowClose();
  return true;
}

}  // namespace host
