#pragma once
// The frame logic of the window-frame commands, kept apart from any toolkit:
// it works on an abstract window in physical pixels, so it can be checked
// with explicit DPIs and monitors, and applied through Qt (or Win32).

#include <cstdint>
#include <optional>

namespace host::frames {

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct MonitorInfo {
  Rect monitor;   // the whole monitor
  Rect workArea;  // the monitor without the taskbar and docked bars
};

// Where a window sits when it is not maximised or minimised, and its state.
struct Placement {
  Rect normal;
  bool maximized = false;
  bool minimized = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Win32 MulDiv: number x numerator / denominator over a 64-bit product,
// rounded to the nearest integer (halves away from zero); -1 when the
// denominator is 0 or the result does not fit 32 bits.
int32_t mulDiv(int32_t number, int32_t numerator, int32_t denominator);

// What the frame logic needs of the main window. Rectangles are physical
// pixels and include the frame.
class FrameWindow {
 public:
  virtual ~FrameWindow() = default;
  virtual bool exists() const = 0;
  virtual bool isVisible() const = 0;
  virtual std::optional<MonitorInfo> nearestMonitor() const = 0;
  virtual int dpi() const = 0;
  virtual std::optional<Rect> windowRect() const = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isMinimized() const = 0;
  // The caption and sizing frame ("frame bits"); a change takes effect at once.
  virtual bool framed() const = 0;
  virtual void setFramed(bool framed) = 0;
  // Leaves the maximised or minimised state.
  virtual void restore() = 0;
  // Moves and sizes the window without activating it; onTop raises it to the
  // top of the z-order (full screen), otherwise the z-order is kept.
  virtual void place(const Rect& rect, bool onTop) = 0;
  virtual void showMaximized() = 0;
  virtual std::optional<Placement> placement() const = 0;
  virtual void setPlacement(const Placement& placement) = 0;
  // Counts every placement of the window asked for by anyone (these frames or
  // the window manager of the application); 0 where nobody counts them.
  virtual std::uint64_t placements() const { return 0; }
};

// --- Retail: one command with a mode -------------------------------------

inline constexpr Size kStartFrameSize{500, 575};     // mode 0, logical pixels
inline constexpr Size kCompactFrameSize{1280, 720};  // mode 1, logical pixels

// The frame that a retail (mode, depth) asks for on a monitor.
struct RetailTarget {
  bool framed = false;  // frame bits restored (only for the maximised mode 2)
  Rect rect;            // placed first, also before maximising
  bool maximize = false;
  bool onTop = false;  // full screen
  friend bool operator==(const RetailTarget&, const RetailTarget&) = default;
};

// savedFramed: the frame bits of the style right after creation.
RetailTarget retailTarget(int32_t mode, uint32_t depth, int dpi, const MonitorInfo& monitor,
                          bool savedFramed = true);

class RetailFrames {
 public:
  // Remembers the window's current frame as the saved frame style.
  explicit RetailFrames(FrameWindow& window);

  // Before the message loop: mode 0 at depth 0.
  void applyStartFrame();
  // A window-mode command; wParam is read as an unsigned 32-bit value.
  void command(intptr_t wParam);
  // After each dispatched message: the first time the window is visible, the
  // frame is applied again, unless the window was placed since the frame
  // was applied (the application sized it inside its frame before its first
  // frame was drawn): that later placement stands.
  void afterMessage();

  int32_t mode() const { return mode_; }
  uint32_t depth() const { return depth_; }

 private:
  void apply();

  FrameWindow& window_;
  int32_t mode_ = 0;
  uint32_t depth_ = 0;
  bool savedFramed_ = true;
  bool shownOnce_ = false;
  std::uint64_t placedAt_ = 0;  // placements() once the last frame was applied
};

// --- Restaurant: five commands without argument --------------------------

inline constexpr uint32_t kRestRestore = 0x8391;
inline constexpr uint32_t kRestBorderless = 0x8392;
inline constexpr uint32_t kRestEnterFullscreen = 0x8393;
inline constexpr uint32_t kRestLeaveFullscreen = 0x8394;
inline constexpr uint32_t kRestMaximize = 0x8395;

class RestaurantFrames {
 public:
  explicit RestaurantFrames(FrameWindow& window);

  // Before the message loop: borderless at the compact size, centred.
  void start();
  void command(uint32_t message);
  // After each dispatched message: the first time the window is visible it
  // is centred at its current frame's size.
  void afterMessage();

  bool compact() const { return compact_; }
  bool borderless() const { return borderless_; }
  uint32_t depth() const { return depth_; }
  Size fullSize() const { return fullSize_; }
  Size compactSize() const { return compactSize_; }

 private:
  void centre(int32_t width, int32_t height);
  void leaveFullscreenEntirely();

  FrameWindow& window_;
  Size fullSize_;
  Size compactSize_;
  bool compact_ = true;
  bool borderless_ = true;
  uint32_t depth_ = 0;
  bool savedFramed_ = true;
  bool fullscreenFramed_ = true;  // frame bits when full screen was entered
  Placement fullscreenPlacement_;
  bool shownOnce_ = false;
};

}  // namespace host::frames
