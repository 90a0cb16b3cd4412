#include <host/window_geometry.h>

#include <QWidget>

namespace host {

WindowGeometry& WindowGeometry::of(QWidget& window) {
  if (auto* existing = window.findChild<WindowGeometry*>(QString(), Qt::FindDirectChildrenOnly))
    return *existing;
  return *new WindowGeometry(window);
}

WindowGeometry::WindowGeometry(QWidget& window) : QObject(&window), window_(&window) {}

QMargins WindowGeometry::frameMargins() const {
  if (!window_ || (window_->windowFlags() & Qt::FramelessWindowHint)) return {};
  const QRect f = window_->frameGeometry();
  const QRect g = window_->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

QRect WindowGeometry::frameGeometry() const {
  if (pending_) return *pending_;
  if (!window_) return QRect();
  // A borderless window is its own frame; asked before it was first shown,
  // the window system may still answer with the margins of a frame.
  if (window_->windowFlags() & Qt::FramelessWindowHint) return window_->geometry();
  return window_->frameGeometry();
}

void WindowGeometry::setFrameGeometry(const QRect& frame) {
  if (!window_) return;
  ++placements_;
  if (!window_->isVisible() || direct_) {
    pending_.reset();
    setNow(frame);
    return;
  }
  pending_ = frame;
  if (applyPosted_) return;
  applyPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        applyPosted_ = false;
        apply();
      },
      Qt::QueuedConnection);
}

void WindowGeometry::stateChanged() {
  apply();
  if (direct_) return;
  direct_ = true;
  QMetaObject::invokeMethod(
      this, [this] { direct_ = false; }, Qt::QueuedConnection);
}

void WindowGeometry::apply() {
  if (!pending_) return;
  const QRect frame = *pending_;
  pending_.reset();
  setNow(frame);
}

void WindowGeometry::setNow(const QRect& frame) {
  if (!window_) return;
  QRect client = frame.marginsRemoved(frameMargins());
  client.setSize(client.size().expandedTo(QSize(0, 0)));
  // One call for position and size: the window system gets one change.
  window_->setGeometry(client);
}

}  // namespace host
