/*
 * Decides the main window's frame, position and size for each command, in physical pixels. Retail
 * keeps a mode and a full-screen depth, from which retailTarget() computes the whole frame anew
 * for each apply(). The restaurant logic instead moves step by step between compact, borderless
 * and full-screen states and saves what it must return to. Both nest full-screen requests by
 * counting, and both may correct the frame once, in afterMessage(), when the window is first
 * visible.
 */
#include <host/window_frames.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace host::frames {

int32_t mulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(number) * numerator;
  // The sign is set aside and the magnitudes are rounded, so halves move away from zero on both
  // sides: 3/2 gives 2 and -3/2 gives -2.
  const bool negative = (product < 0) != (denominator < 0);
  const uint64_t p = uint64_t(std::llabs(product));
  const uint64_t d = uint64_t(std::llabs(int64_t(denominator)));
  const uint64_t q = (p + d / 2) / d;
  if (q > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
  return negative ? -int32_t(q) : int32_t(q);
}

namespace {

// The size is cut to the area first, so the result never sticks out. A 500x575 window in a
// 1920x1040 area at (0, 40) lands at (710, 272).
Rect centredIn(const Rect& area, int32_t width, int32_t height) {
  width = std::min(width, area.width);
  height = std::min(height, area.height);
  // Integer division truncates toward zero, as the halves must.
  return Rect{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace

RetailTarget retailTarget(int32_t mode, uint32_t depth, int dpi, const MonitorInfo& monitor,
                          bool savedFramed) {
  RetailTarget t;
  // Full screen takes precedence over the mode, so mode 2 maximises only at depth 0.
  t.maximize = depth == 0 && mode == 2;
  t.framed = t.maximize && savedFramed;
  t.onTop = depth > 0;
  const Rect& area = depth > 0 ? monitor.monitor : monitor.workArea;
  int32_t width = area.width;
  int32_t height = area.height;
  if (depth == 0 && !t.maximize) {
    const Size logical = mode == 0 ? kStartFrameSize : kCompactFrameSize;
    // A DPI of 0 is read as 96. At 144, mode 0 becomes 750x863, the height rounded up from 862.5.
    const int32_t d = dpi == 0 ? 96 : dpi;
    width = mulDiv(logical.width, d, 96);
    height = mulDiv(logical.height, d, 96);
  }
  t.rect = centredIn(area, width, height);
  return t;
}

// --- Retail ---------------------------------------------------------------

RetailFrames::RetailFrames(FrameWindow& window) : window_(window), savedFramed_(window.framed()) {}

void RetailFrames::applyStartFrame() {
  mode_ = 0;
  depth_ = 0;
  apply();
}

void RetailFrames::command(intptr_t wParam) {
  // Only the low 32 bits count, so -1 becomes 4294967295 and is ignored like other unknown values.
  const uint32_t v = static_cast<uint32_t>(wParam);
  switch (v) {
    case 0:
    case 1:
    case 2:
      mode_ = int32_t(v);
      // Choosing a mode ends full screen however deeply it was nested.
      depth_ = 0;
      apply();
      break;
    case 3:
      // For the sequence 3, 3, 4, 4 only the first and last apply a frame; mode_ is untouched, so
      // the last returns to the earlier mode.
      if (depth_++ == 0) apply();
      break;
    case 4:
      // A surplus leave is ignored; the unsigned depth would otherwise wrap round.
      if (depth_ == 0) break;
      if (--depth_ == 0) apply();
      break;
    default:
      break;
  }
}

void RetailFrames::afterMessage() {
  if (shownOnce_ || !window_.exists() || !window_.isVisible()) return;
  shownOnce_ = true;
  // With a window that does not count placements both sides are 0, and the frame is applied again.
  if (window_.placements() != placedAt_) return;
  apply();
}

void RetailFrames::apply() {
  const auto monitor = window_.nearestMonitor();
  // Without a monitor the window stays as it is, but mode_ and depth_ keep the request for the
  // next apply().
  if (!monitor) return;
  const RetailTarget t = retailTarget(mode_, depth_, window_.dpi(), *monitor, savedFramed_);
  if (window_.isMaximized() || window_.isMinimized()) window_.restore();
  window_.setFramed(t.framed);
  window_.place(t.rect, t.onTop);
  if (t.maximize) window_.showMaximized();
  // Read last, so that this method's own placement is not taken for someone else's.
  placedAt_ = window_.placements();
}

// --- Restaurant -----------------------------------------------------------

RestaurantFrames::RestaurantFrames(FrameWindow& window) : window_(window), savedFramed_(window.framed()) {}

void RestaurantFrames::start() {
  // The frame goes before measuring, so fullSize_ is the borderless size.
  window_.setFramed(false);
  if (const auto r = window_.windowRect()) fullSize_ = Size{r->width, r->height};
  // The compact size is a fixed share of the full one, without asking for the DPI: 1920x1080 gives
  // 750x863.
  compactSize_ = Size{mulDiv(fullSize_.width, 500, 1280), mulDiv(fullSize_.height, 575, 720)};
  centre(compactSize_.width, compactSize_.height);
  compact_ = true;
  borderless_ = true;
}

// A width or height of 0 keeps the window's present one.
void RestaurantFrames::centre(int32_t width, int32_t height) {
  const auto rect = window_.windowRect();
  const auto monitor = window_.nearestMonitor();
  if (!rect || !monitor) return;
  const Rect& work = monitor->workArea;
  // An empty work area would cut the window down to nothing.
  if (work.width <= 0 || work.height <= 0) return;
  window_.place(centredIn(work, width > 0 ? width : rect->width, height > 0 ? height : rect->height), false);
}

void RestaurantFrames::leaveFullscreenEntirely() {
  window_.setFramed(fullscreenFramed_);
  depth_ = 0;
  // Comes after the frame is back, so the saved rectangle is set on the window with its final
  // frame.
  window_.setPlacement(fullscreenPlacement_);
}

void RestaurantFrames::command(uint32_t message) {
  switch (message) {
    case kRestRestore:
      if (compact_) {
        compact_ = false;
        centre(fullSize_.width, fullSize_.height);
      }
      if (borderless_) {
        window_.setFramed(savedFramed_);
        // Centred again at its current size, now that the frame has changed.
        centre(0, 0);
        borderless_ = false;
      }
      break;
    case kRestBorderless:
      // Ends full screen at whatever depth, so later leave commands find depth 0 and do nothing.
      if (depth_ > 0) leaveFullscreenEntirely();
      if (compact_) {
        compact_ = false;
        centre(fullSize_.width, fullSize_.height);
      }
      if (!borderless_ && window_.exists()) {
        if (window_.isMaximized()) window_.restore();
        window_.setFramed(false);
        centre(0, 0);
        borderless_ = true;
      }
      break;
    case kRestEnterFullscreen: {
      if (depth_ > 0) {
        ++depth_;
        break;
      }
      // Saved before the steps below restore and unframe the window, since they change what is
      // read here.
      const auto placement = window_.placement();
      const auto monitor = window_.nearestMonitor();
      // The depth stays 0, so the matching leave command has no effect.
      if (!placement || !monitor) break;
      fullscreenFramed_ = window_.framed();
      fullscreenPlacement_ = *placement;
      depth_ = 1;
      if (window_.isMaximized() || window_.isMinimized()) window_.restore();
      window_.setFramed(false);
      window_.place(monitor->monitor, true);
      break;
    }
    case kRestLeaveFullscreen:
      if (depth_ > 1)
        --depth_;
      else if (depth_ == 1)
        leaveFullscreenEntirely();
      break;
    case kRestMaximize:
      // Ignored while borderless; kRestRestore has to bring the frame back first.
      if (window_.exists() && !borderless_) {
        window_.showMaximized();
        // Keeps afterMessage(), which follows each command, from centring the window that was just
        // maximised.
        shownOnce_ = true;
      }
      break;
    default:
      break;
  }
}

// Unlike the retail version this does not look at placements(), so a placement made before the
// first showing is replaced.
void RestaurantFrames::afterMessage() {
  if (shownOnce_ || !window_.exists() || !window_.isVisible()) return;
  shownOnce_ = true;
  if (compact_)
    centre(compactSize_.width, compactSize_.height);
  else
    centre(fullSize_.width, fullSize_.height);
}

}  // namespace host::frames
