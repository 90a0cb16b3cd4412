#pragma once
// The frame logic's window, on a Qt top-level widget.
//
// Qt places windows in device-independent pixels; the frame logic works in
// physical pixels like the system it was written for. The window's DPI is
// taken as 96 x its device-pixel ratio, because that ratio is exactly what Qt
// multiplies its coordinates by to reach physical pixels (the screen's
// "logical DPI" is a font setting and can differ from it). Physical results
// are divided by the same ratio and rounded.
//
// Positions and sizes go through the window's WindowGeometry, which the
// window manager plug-in shares: within one turn of the event loop they
// reach the screen as one change. State and frame changes apply what is
// held first, so the order of the steps is kept.

#include <host/window_frames.h>
#include <host/window_geometry.h>

#include <QPointer>
#include <QRect>
#include <QWidget>

class QScreen;

namespace host {

class QtFrameWindow : public frames::FrameWindow {
 public:
  explicit QtFrameWindow(QWidget& window) : window_(&window) {}

  bool exists() const override;
  bool isVisible() const override;
  std::optional<frames::MonitorInfo> nearestMonitor() const override;
  int dpi() const override;
  std::optional<frames::Rect> windowRect() const override;
  bool isMaximized() const override;
  bool isMinimized() const override;
  bool framed() const override;
  void setFramed(bool framed) override;
  void restore() override;
  void place(const frames::Rect& rect, bool onTop) override;
  void showMaximized() override;
  std::optional<frames::Placement> placement() const override;
  void setPlacement(const frames::Placement& placement) override;
  std::uint64_t placements() const override;

  // Conversions on the window's screen; public for the host's own logging.
  frames::Rect toPhysical(const QRect& logical) const;
  QRect toLogical(const frames::Rect& physical) const;

 private:
  QScreen* screen() const;
  double ratio() const;
  // Null once the window is gone.
  WindowGeometry* geometry() const;
  // A change of window state, after the held geometry.
  void setState(Qt::WindowStates state);

  QPointer<QWidget> window_;
};

}  // namespace host
