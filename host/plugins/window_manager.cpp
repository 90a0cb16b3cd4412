#include <host/plugins/window_manager.h>

#include <host/window_geometry.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace host {

class WindowManager::CloseFilter : public QObject {
 public:
  explicit CloseFilter(WindowManager& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && watched == owner_.window_ && owner_.interceptClose()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WindowManager& owner_;
};

WindowManager::WindowManager(QWidget& window)
    : window_(&window), filter_(std::make_unique<CloseFilter>(*this)) {
  window.installEventFilter(filter_.get());
}

WindowManager::~WindowManager() {
  if (window_) window_->removeEventFilter(filter_.get());
}

void WindowManager::close() {
  if (!window_) return;
  closing_ = true;
  window_->close();
  closing_ = false;
}

bool WindowManager::interceptClose() {
  if (!preventClose_ || closing_) return false;
  // Listeners may open dialogs; they run after the close request has been
  // refused, not inside it.
  QTimer::singleShot(0, filter_.get(), [this] { notifyClose(); });
  return true;
}

void WindowManager::notifyClose() {
  const auto copy = listeners_;
  for (auto* l : copy) {
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->onWindowClose();
  }
}

// The geometry is shared with the window-frame commands: a frame command and
// the bounds set after it in the same turn reach the screen as one change,
// and a read answers what was last asked for.
QRectF WindowManager::getBounds() const {
  return window_ ? QRectF(WindowGeometry::of(*window_).frameGeometry()) : QRectF();
}

void WindowManager::setBounds(const QRectF& bounds) {
  if (!window_) return;
  WindowGeometry::of(*window_).setFrameGeometry(
      QRect(int(std::lround(bounds.x())), int(std::lround(bounds.y())), int(std::lround(bounds.width())),
            int(std::lround(bounds.height()))));
}

void WindowManager::center() {
  if (!window_) return;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  WindowGeometry& geometry = WindowGeometry::of(*window_);
  QRect r = geometry.frameGeometry();
  r.moveTopLeft(
      QPoint(area.x() + (area.width() - r.width()) / 2, area.y() + (area.height() - r.height()) / 2));
  geometry.setFrameGeometry(r);
}

void WindowManager::addListener(engine::WindowListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void WindowManager::removeListener(engine::WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace host
