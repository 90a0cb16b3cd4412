/*
 * Runs the stored action on a click and tracks whether the focus came from the keyboard. One event
 * filter on the application, shared by the surfaces, remembers if the last press was a key;
 * focusInEvent() joins that with the focus reason, and paintFocusMark() reads the result. The
 * mouse handlers start and end the ripple before the base class, whose click may run the action.
 */
#include <app/ui/tap_surface.h>

#include <app/ui/controls_ripple.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

// Whether the last press was a key (not a click or a touch). A focus that
// moves on by itself (the focused page went away) comes with the Tab reason
// too; only one that follows a key is shown.
class LastInput : public QObject {
 public:
  static bool wasKey() { return instance().key_; }
  static void watch() { instance(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        key_ = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
        key_ = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static LastInput& instance() {
    // Made once, on the first call, which needs the application object to exist; that object then
    // owns it.
    static LastInput* watcher = [] {
      auto* w = new LastInput;
      QCoreApplication::instance()->installEventFilter(w);
      w->setParent(QCoreApplication::instance());
      return w;
    }();
    return *watcher;
  }
  bool key_ = false;
};

}  // namespace

TapSurface::TapSurface(const QColor& rippleColor, QWidget* parent) : QAbstractButton(parent) {
  // Without this early start, the key press that first moves the focus here would go unseen.
  LastInput::watch();
  setFocusPolicy(Qt::TabFocus);
  ripple_ = new InkRipple(this, rippleColor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
}

void TapSurface::setAction(Action action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void TapSurface::setRippleColor(const QColor& color) { ripple_->setColor(color); }

// keyboardFocus_ is not reset when the focus leaves, so hasFocus() is needed too.
bool TapSurface::showsFocusMark() const { return hasFocus() && keyboardFocus_; }

void TapSurface::paintFocusMark(QPainter& painter, const QPainterPath& shape, const QColor& mark) const {
  if (showsFocusMark() && action_) painter.fillPath(shape, mark);
}

void TapSurface::paintRipple(QPainter& painter, const QPainterPath& shape) const {
  ripple_->paint(painter, shape);
}

void TapSurface::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) &&
                   LastInput::wasKey();
  QAbstractButton::focusInEvent(event);
}

void TapSurface::mousePressEvent(QMouseEvent* event) {
  if (action_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QAbstractButton::mousePressEvent(event);
}

void TapSurface::mouseReleaseEvent(QMouseEvent* event) {
  // Asks for no action, as it may have been cleared since the press.
  ripple_->release();
  QAbstractButton::mouseReleaseEvent(event);
}

}  // namespace ui
