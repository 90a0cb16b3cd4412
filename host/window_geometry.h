#pragma once
// The main window's position and size as the host changes them: the
// window-frame commands and the window manager plug-in both go through here.
//
// While the window is on screen, the changes asked for in one turn of the
// event loop are held and reach the window system together, from a posted
// event (so after everything that was queued before the first of them): a
// frame command and the bounds that the application sets right after it
// give the window one move and one resize, not a jump through each. Reads
// answer the geometry as it will be. A hidden window is changed at once:
// nobody sees it, and it must have its frame before it is first shown.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;

namespace host {

class WindowGeometry : public QObject {
  Q_OBJECT
 public:
  // The one instance of a top-level window; made on first use and owned by
  // the window.
  static WindowGeometry& of(QWidget& window);

  // Logical pixels, frame included, as the window will be once the held
  // change is applied.
  QRect frameGeometry() const;
  // Moves and sizes the window so that it covers `frame`, frame included.
  void setFrameGeometry(const QRect& frame);
  // Applies a held change now. Called before anything whose outcome depends
  // on the real geometry (a change of window state or of the frame), so the
  // window system sees the changes in the order they were asked for.
  void apply();
  bool pending() const { return pending_.has_value(); }
  // How many times a frame was asked for with setFrameGeometry.
  std::uint64_t placements() const { return placements_; }
  // The window's state has just changed (maximised, restored, full screen).
  // The window system answers that with a geometry of its own, later on;
  // until the next turn, changes go to it at once, in order with that
  // answer, as they would without holding.
  void stateChanged();

  // The frame around the client area; none while borderless.
  QMargins frameMargins() const;

 private:
  explicit WindowGeometry(QWidget& window);
  void setNow(const QRect& frame);

  QPointer<QWidget> window_;
  std::uint64_t placements_ = 0;
  std::optional<QRect> pending_;
  bool applyPosted_ = false;
  bool direct_ = false;  // a state change in this turn
};

}  // namespace host
