#include <host/plugins/window_manager.h>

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

QRectF WindowManager::getBounds() const { return window_ ? QRectF(window_->frameGeometry()) : QRectF(); }

void WindowManager::setBounds(const QRectF& bounds) {
  if (!window_) return;
  // The frame is outside the widget's own geometry: size the client area so
  // that the whole window gets the asked size.
  const QRect frame = window_->frameGeometry();
  const QRect client = window_->geometry();
  const int extraW = frame.width() - client.width();
  const int extraH = frame.height() - client.height();
  window_->move(int(std::lround(bounds.x())), int(std::lround(bounds.y())));
  window_->resize(std::max(0, int(std::lround(bounds.width())) - extraW),
                  std::max(0, int(std::lround(bounds.height())) - extraH));
}

void WindowManager::center() {
  if (!window_) return;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect r = window_->frameGeometry();
  window_->move(area.x() + (area.width() - r.width()) / 2, area.y() + (area.height() - r.height()) / 2);
}

void WindowManager::addListener(engine::WindowListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void WindowManager::removeListener(engine::WindowListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace host
