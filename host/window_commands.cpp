/*
 * Carries window-frame commands from any thread to the UI thread and applies them there. post()
 * queues an event for the published receiver, event() unpacks it, and handle() passes it to the
 * frame logic of the edition. Commands handled before applyStartFrame() has created that logic
 * wait in early_ and are replayed in order. An event filter on the main window notices when it is
 * shown and logs changes of its frame.
 */
#include <host/window_commands.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace host {

namespace {
const QEvent::Type kCommandEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct CommandEvent : QEvent {
  CommandEvent(uint32_t m, intptr_t w) : QEvent(kCommandEvent), message(m), wParam(w) {}
  uint32_t message;
  intptr_t wParam;
};

// The published receiver. A lock rather than a bare atomic: a post must not
// race with the receiver's destruction.
std::mutex g_mutex;
WindowCommands* g_published = nullptr;
}  // namespace

// The window is kept by reference for logging, so it must still exist whenever a frame line is
// written.
WindowCommands::WindowCommands(QWidget& window, Edition edition)
    : window_(window), edition_(edition), frameWindow_(window) {
  window_.installEventFilter(this);
}

// After this no new command can be queued, and QObject's destructor discards those still waiting.
WindowCommands::~WindowCommands() { unpublish(); }

void WindowCommands::publish() {
  std::lock_guard lock(g_mutex);
  g_published = this;
}

void WindowCommands::unpublish() {
  std::lock_guard lock(g_mutex);
  // Clears only its own registration, so a receiver published later stays in place when an older
  // one is destroyed.
  if (g_published == this) g_published = nullptr;
}

// The lock is held until the event is queued, so the destructor, which needs it too, cannot finish
// in between. True means queued, not yet applied.
bool WindowCommands::post(uint32_t message, intptr_t wParam) {
  std::lock_guard lock(g_mutex);
  if (!g_published) return false;
  // The event queue takes ownership of the event and deletes it after delivery.
  QCoreApplication::postEvent(g_published, new CommandEvent(message, wParam));
  return true;
}

void WindowCommands::applyStartFrame() {
  // A second call does nothing. From here on exactly one of the two pointers is set, which
  // handle() depends on.
  if (retail_ || restaurant_) return;
  if (edition_ == Edition::Retail) {
    retail_ = std::make_unique<frames::RetailFrames>(frameWindow_);
    retail_->applyStartFrame();
  } else {
    restaurant_ = std::make_unique<frames::RestaurantFrames>(frameWindow_);
    restaurant_->start();
  }
  const auto early = std::exchange(early_, {});
  for (const auto& [message, wParam] : early) handle(message, wParam);
  // Needed when no early command came, as handle() already does this after each one.
  afterMessage();
}

bool WindowCommands::event(QEvent* e) {
  if (e->type() == kCommandEvent) {
    auto* c = static_cast<CommandEvent*>(e);
    handle(c->message, c->wParam);
    return true;
  }
  return QObject::event(e);
}

void WindowCommands::handle(uint32_t message, intptr_t wParam) {
  if (!retail_ && !restaurant_) {
    early_.emplace_back(message, wParam);
    return;
  }
  // The same number, 0x8395, sets a mode in retail and maximises in the restaurant edition, so the
  // edition must be settled before the message is read.
  if (retail_) {
    if (message == kMsgWindowMode) retail_->command(wParam);
  } else {
    restaurant_->command(message);
  }
  afterMessage();
}

void WindowCommands::afterMessage() {
  if (retail_) retail_->afterMessage();
  if (restaurant_) restaurant_->afterMessage();
}

bool WindowCommands::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &window_) {
    switch (e->type()) {
      case QEvent::Show:
        // The first moment of visibility, once the showing has completed.
        QTimer::singleShot(0, this, [this] { afterMessage(); });
        // Logged at once: the frame the window appears with may be replaced
        // within the same turn of the loop.
        logFrame();
        break;
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        scheduleFrameLog();
        break;
      default:
        break;
    }
  }
  // The filter only observes; the window still receives its events.
  return QObject::eventFilter(watched, e);
}

// One debug line per change of the main window's frame, after the changes of
// one turn of the event loop have settled.
void WindowCommands::scheduleFrameLog() {
  // A move, a resize and a state change in one turn share a single pending line.
  if (frameLogPending_) return;
  frameLogPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before logging, so a later change can schedule the next line.
    frameLogPending_ = false;
    logFrame();
  });
}

void WindowCommands::logFrame() {
  const QRect g = window_.geometry();
  const Qt::WindowStates s = window_.windowState();
  // The states are flags and can be set together, so full screen is tested before maximised.
  const char* state = (s & Qt::WindowFullScreen)  ? "fullscreen"
                      : (s & Qt::WindowMaximized) ? "maximized"
                      : (s & Qt::WindowMinimized) ? "minimized"
                                                  : "normal";
  // Position and size are logical and exclude the frame: 1280x720 at dpi 144 covers 1920x1080
  // physical pixels.
  qDebug().noquote() << QStringLiteral("[HOST] frame %1,%2 %3x%4 %5 %6 %7 dpi %8")
                            .arg(g.x())
                            .arg(g.y())
                            .arg(g.width())
                            .arg(g.height())
                            .arg(frameWindow_.framed() ? "framed" : "borderless")
                            .arg(state)
                            .arg(window_.isVisible() ? "visible" : "hidden")
                            .arg(frameWindow_.dpi());
}

}  // namespace host
