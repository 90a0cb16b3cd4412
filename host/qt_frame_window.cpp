/*
 * Lets the toolkit-neutral frame logic drive a Qt widget. Queries turn Qt's logical rectangles
 * into physical ones with toPhysical(), and placements go the other way through toLogical(); both
 * rest on the same screen() and ratio(). Rectangles are read and set through the shared
 * WindowGeometry, and each change of state or frame applies its held geometry first. The widget
 * may be destroyed earlier than this object, so the public calls test the guarded pointer before
 * they use it.
 */
#include <host/qt_frame_window.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace host {

using frames::Rect;

QScreen* QtFrameWindow::screen() const {
  if (!window_) return nullptr;
  if (QScreen* s = window_->screen()) return s;
  return QGuiApplication::primaryScreen();
}

double QtFrameWindow::ratio() const {
  if (window_ && window_->windowHandle()) return window_->windowHandle()->devicePixelRatio();
  if (QScreen* s = screen()) return s->devicePixelRatio();
  return 1.0;
}

// Only the distance from the screen's corner is scaled, not the corner itself. With the screen at
// x 1920 and ratio 1.5, logical x 2020 becomes 1920 + 150 = 2070.
Rect QtFrameWindow::toPhysical(const QRect& l) const {
  const QScreen* s = screen();
  const QPoint o = s ? s->geometry().topLeft() : QPoint();
  const double r = ratio();
  return Rect{o.x() + int32_t(std::lround((l.x() - o.x()) * r)),
              o.y() + int32_t(std::lround((l.y() - o.y()) * r)), int32_t(std::lround(l.width() * r)),
              int32_t(std::lround(l.height() * r))};
}

// The inverse of toPhysical() up to rounding: at ratio 1.5 a physical width of 499 becomes 333,
// which converts back to 500.
QRect QtFrameWindow::toLogical(const Rect& p) const {
  const QScreen* s = screen();
  const QPoint o = s ? s->geometry().topLeft() : QPoint();
  const double r = ratio();
  return QRect(o.x() + int(std::lround((p.x - o.x()) / r)), o.y() + int(std::lround((p.y - o.y()) / r)),
               int(std::lround(p.width / r)), int(std::lround(p.height / r)));
}

WindowGeometry* QtFrameWindow::geometry() const { return window_ ? &WindowGeometry::of(*window_) : nullptr; }

// A widget without a native window does not count as existing yet.
bool QtFrameWindow::exists() const { return window_ && window_->windowHandle(); }

bool QtFrameWindow::isVisible() const { return window_ && window_->isVisible(); }

std::optional<frames::MonitorInfo> QtFrameWindow::nearestMonitor() const {
  const QScreen* s = screen();
  if (!s) return std::nullopt;
  return frames::MonitorInfo{toPhysical(s->geometry()), toPhysical(s->availableGeometry())};
}

int QtFrameWindow::dpi() const { return int(std::lround(96.0 * ratio())); }

std::uint64_t QtFrameWindow::placements() const {
  const WindowGeometry* g = geometry();
  return g ? g->placements() : 0;
}

std::optional<Rect> QtFrameWindow::windowRect() const {
  if (!window_) return std::nullopt;
  return toPhysical(geometry()->frameGeometry());
}

bool QtFrameWindow::isMaximized() const { return window_ && (window_->windowState() & Qt::WindowMaximized); }

bool QtFrameWindow::isMinimized() const { return window_ && (window_->windowState() & Qt::WindowMinimized); }

bool QtFrameWindow::framed() const { return window_ && !(window_->windowFlags() & Qt::FramelessWindowHint); }

// The flag is the inverse of the argument: framed means the frameless hint is cleared. Asking for
// the present frame changes nothing.
void QtFrameWindow::setFramed(bool on) {
  if (!window_ || framed() == on) return;
  geometry()->apply();
  Qt::WindowFlags flags = window_->windowFlags();
  flags.setFlag(Qt::FramelessWindowHint, !on);
  if (QWindow* handle = window_->windowHandle()) {
    // Changed on the live window: QWidget::setWindowFlags would hide it.
    window_->overrideWindowFlags(flags);
    // overrideWindowFlags only updates the widget's record, so the native window has to be told
    // separately.
    handle->setFlags(flags);
  } else {
    window_->setWindowFlags(flags);
  }
}

// Callers check window_ first, since geometry() is dereferenced here. The held rectangle belongs
// to the old state and must go out before the switch; WindowGeometry is told afterwards.
void QtFrameWindow::setState(Qt::WindowStates state) {
  WindowGeometry& g = *geometry();
  g.apply();
  window_->setWindowState(state);
  g.stateChanged();
}

void QtFrameWindow::restore() {
  if (!window_) return;
  setState(window_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void QtFrameWindow::place(const Rect& rect, bool onTop) {
  if (!window_) return;
  const QRect logical = toLogical(rect);
  const Qt::WindowStates state = window_->windowState();
  const QScreen* s = screen();
  const bool coversScreen = onTop && s && logical == s->geometry();
  // Over the whole monitor the window also takes the window system's
  // full-screen state, so panels and docks stay below it; the geometry is
  // set as well for window systems without a window manager.
  if (!coversScreen && (state & Qt::WindowFullScreen)) setState(state & ~Qt::WindowFullScreen);
  // Set after full screen is left and before it is entered, so setState() below applies this
  // rectangle ahead of the full-screen state.
  geometry()->setFrameGeometry(logical);
  if (coversScreen && !(state & Qt::WindowFullScreen))
    setState(window_->windowState() | Qt::WindowFullScreen);
  if (onTop && window_->isVisible()) window_->raise();
}

void QtFrameWindow::showMaximized() {
  if (!window_) return;
  WindowGeometry& g = *geometry();
  g.apply();
  // Unlike setState(), this also shows a hidden widget, but it needs the same apply and notify
  // steps around it.
  window_->showMaximized();
  g.stateChanged();
}

std::optional<frames::Placement> QtFrameWindow::placement() const {
  if (!window_) return std::nullopt;
  const Qt::WindowStates state = window_->windowState();
  const bool special = state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
  // normalGeometry() leaves out the window frame while Placement includes it, hence the added
  // margins. Full screen also takes this path, though Placement has no flag for it.
  const QRect normal = special ? window_->normalGeometry().marginsAdded(geometry()->frameMargins())
                               : geometry()->frameGeometry();
  return frames::Placement{toPhysical(normal), bool(state & Qt::WindowMaximized),
                           bool(state & Qt::WindowMinimized)};
}

void QtFrameWindow::setPlacement(const frames::Placement& p) {
  if (!window_) return;
  // Clearing the state first also ends full screen, which RestaurantFrames relies on when it
  // leaves it. The normal rectangle is then set before maximising or minimising; if both flags are
  // set, maximised wins.
  setState(Qt::WindowNoState);
  geometry()->setFrameGeometry(toLogical(p.normal));
  if (p.maximized)
    setState(Qt::WindowMaximized);
  else if (p.minimized)
    setState(Qt::WindowMinimized);
}

}  // namespace host
