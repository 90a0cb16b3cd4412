// The frame logic of the window-frame commands, on a fake window with an
// explicit monitor and DPI.

#include <host/window_frames.h>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace host::frames {

// Drives the retail and restaurant frame logic against a fake window and compares the geometry,
// flags and logged calls it ends up with. Two value tables check the rounding division and the
// target frame for given modes, depths, DPIs and monitors. The remaining tests send numbered
// commands to a frames object, which acts on the fake through the FrameWindow interface. The fake
// keeps the resulting state, logs most changes by name, and counts placements so that one made by
// the application can be told apart. Restaurant tests call start() before any command, because the
// full and compact sizes come from the window's rectangle at that moment.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}

namespace {

// A window as the frame logic sees it; records every change it is asked for.
class FakeWindow : public FrameWindow {
 public:
  // Monitor first, work area second: a 40 pixel strip at the bottom is left out of the work area.
  // Tests reset this to stand for missing monitor information; showMaximized() reads it unchecked,
  // so it must be set before the window is maximised.
  std::optional<MonitorInfo> monitor = MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  int dpiValue = 96;
  Rect rect{10, 10, 1280, 720};
  // The rectangle restore() returns to. It differs from rect while the window is maximised.
  Rect normal{10, 10, 1280, 720};
  bool maximized = false;
  bool minimized = false;
  bool hasFrame = true;
  // Starts hidden, so a test decides when the first visibility happens, either by setting this or
  // through showMaximized().
  bool visible = false;
  bool onTop = false;
  // Call names in order. Tests clear it after the set-up commands, so that it holds only what the
  // step under test did.
  std::vector<std::string> ops;

  bool exists() const override { return true; }
  bool isVisible() const override { return visible; }
  std::optional<MonitorInfo> nearestMonitor() const override { return monitor; }
  int dpi() const override { return dpiValue; }
  std::optional<Rect> windowRect() const override { return rect; }
  bool isMaximized() const override { return maximized; }
  bool isMinimized() const override { return minimized; }
  bool framed() const override { return hasFrame; }
  void setFramed(bool f) override {
    // Logged even when the value does not change, so a needless call shows up in the tests that
    // compare the whole log.
    ops.push_back(f ? "framed" : "borderless");
    hasFrame = f;
  }
  void restore() override {
    ops.push_back("restore");
    maximized = minimized = false;
    rect = normal;
  }
  // Leaves the maximised and minimised flags as they are, so the logic has to call restore()
  // first; otherwise the window would still count as maximised at its new place.
  void place(const Rect& r, bool top) override {
    ops.push_back("place");
    rect = normal = r;
    onTop = top;
    ++placed;
  }
  // The application's window manager moving the window, not the frames.
  void placedByApplication(const Rect& r) {
    // Counted like place() but not logged, so a test can still require an empty log afterwards.
    rect = normal = r;
    ++placed;
  }
  // Raised by place() and placedByApplication() only. Restoring, maximising and writing rect
  // directly leave it alone.
  std::uint64_t placements() const override { return placed; }
  std::uint64_t placed = 0;
  void showMaximized() override {
    // Keeps normal as it was, and makes the window visible as a side effect.
    ops.push_back("maximize");
    maximized = true;
    minimized = false;
    visible = true;
    rect = monitor->workArea;
  }
  std::optional<Placement> placement() const override { return Placement{normal, maximized, minimized}; }
  // Puts back position and state but not the frame, which needs its own setFramed() call. It also
  // ends staying on top.
  void setPlacement(const Placement& p) override {
    ops.push_back("placement");
    normal = p.normal;
    maximized = p.maximized;
    minimized = p.minimized;
    rect = maximized ? monitor->workArea : normal;
    onTop = false;
  }
};

// ---------------------------------------------------------------------------

struct MulDivCase {
  int32_t a, b, c, expected;
};
void PrintTo(const MulDivCase& m, std::ostream* os) { *os << m.a << " x " << m.b << " / " << m.c; }
class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

// 575 x 144 / 96 is 862.5 and gives 863; -3 / 2 is -1.5 and gives -2. A zero divisor or a result
// beyond 32 bits gives -1, which is also a valid result, as for -1 / 2. The largest value x 96 /
// 96 must come back whole, so the product needs more than 32 bits.
TEST_P(MulDivTest, RoundsHalvesAwayFromZeroLikeWin32) {
  const auto& p = GetParam();
  EXPECT_EQ(mulDiv(p.a, p.b, p.c), p.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MulDivTest,
                         ::testing::Values(MulDivCase{575, 120, 96, 719}, MulDivCase{500, 120, 96, 625},
                                           MulDivCase{575, 144, 96, 863}, MulDivCase{900, 575, 720, 719},
                                           MulDivCase{1, 1, 2, 1}, MulDivCase{3, 1, 2, 2},
                                           MulDivCase{-1, 1, 2, -1}, MulDivCase{-3, 1, 2, -2},
                                           MulDivCase{1, 1, -2, -1}, MulDivCase{7, 5, 0, -1},
                                           MulDivCase{std::numeric_limits<int32_t>::max(), 2, 1, -1},
                                           MulDivCase{std::numeric_limits<int32_t>::max(), 96, 96,
                                                      std::numeric_limits<int32_t>::max()}));

// ---------------------------------------------------------------------------

struct TargetCase {
  const char* name;
  int32_t mode;
  // Full-screen nesting level. Above zero it overrides the mode: the target is the whole monitor,
  // borderless and on top.
  uint32_t depth;
  int dpi;
  MonitorInfo monitor;
  // Filled in the order framed, rect, maximize, onTop.
  RetailTarget expected;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
class RetailTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RetailTargetTest, FrameForModeDepthAndDpi) {
  const auto& c = GetParam();
  const RetailTarget t = retailTarget(c.mode, c.depth, c.dpi, c.monitor);
  EXPECT_EQ(t.rect, c.expected.rect);
  EXPECT_EQ(t.framed, c.expected.framed);
  EXPECT_EQ(t.maximize, c.expected.maximize);
  EXPECT_EQ(t.onTop, c.expected.onTop);
}

// Each gives the monitor, then its work area. The others vary one thing against this one: less
// room, an offset work area, an odd width, negative coordinates.
const MonitorInfo kFullHd{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const MonitorInfo kSmall{{0, 0, 1366, 768}, {0, 0, 1366, 728}};
const MonitorInfo kLeftTaskbar{{0, 0, 1920, 1080}, {60, 0, 1860, 1080}};
const MonitorInfo kOddWidth{{0, 0, 1921, 1080}, {0, 0, 1921, 1041}};
const MonitorInfo kSecondLeft{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}};

// Sizes are scaled by DPI, clamped to the work area, then centred with halves dropped. Mode 0 at
// 120 DPI is 625 x 719, so x is (1920 - 625) / 2 = 647 and y is (1040 - 719) / 2 = 160. Mode 1
// there is 1600 x 900, which kSmall cuts to 1366 x 728. The work area's origin is added: 60 +
// (1860 - 500) / 2 = 740 with the taskbar on the left.
INSTANTIATE_TEST_SUITE_P(
    Table, RetailTargetTest,
    ::testing::Values(
        TargetCase{"mode0_96dpi", 0, 0, 96, kFullHd, {false, {710, 232, 500, 575}, false, false}},
        TargetCase{"mode1_96dpi", 1, 0, 96, kFullHd, {false, {320, 160, 1280, 720}, false, false}},
        TargetCase{"mode0_120dpi", 0, 0, 120, kFullHd, {false, {647, 160, 625, 719}, false, false}},
        TargetCase{"mode1_120dpi", 1, 0, 120, kFullHd, {false, {160, 70, 1600, 900}, false, false}},
        TargetCase{"mode1_120dpi_clamped", 1, 0, 120, kSmall, {false, {0, 0, 1366, 728}, false, false}},
        TargetCase{"mode0_120dpi_small", 0, 0, 120, kSmall, {false, {370, 4, 625, 719}, false, false}},
        TargetCase{"mode0_144dpi", 0, 0, 144, kFullHd, {false, {585, 88, 750, 863}, false, false}},
        TargetCase{"dpi0_counts_as_96", 0, 0, 0, kFullHd, {false, {710, 232, 500, 575}, false, false}},
        TargetCase{
            "mode2_maximised_in_work_area", 2, 0, 96, kFullHd, {true, {0, 0, 1920, 1040}, true, false}},
        TargetCase{"fullscreen_covers_monitor", 1, 1, 96, kFullHd, {false, {0, 0, 1920, 1080}, false, true}},
        TargetCase{
            "fullscreen_mode2_not_maximised", 2, 3, 120, kFullHd, {false, {0, 0, 1920, 1080}, false, true}},
        TargetCase{"work_area_offset", 0, 0, 96, kLeftTaskbar, {false, {740, 252, 500, 575}, false, false}},
        TargetCase{"halves_truncated", 0, 0, 96, kOddWidth, {false, {710, 233, 500, 575}, false, false}},
        TargetCase{
            "monitor_left_of_primary", 0, 0, 96, kSecondLeft, {false, {-1210, 232, 500, 575}, false, false}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------

class RetailFramesTest : public ::testing::Test {
 protected:
  // Declared before frames, which is constructed with a reference to it.
  FakeWindow w;
  RetailFrames frames{w};
};

TEST_F(RetailFramesTest, StartFrameThenAgainOnlyAtFirstVisibility) {
  frames.applyStartFrame();
  EXPECT_EQ(w.rect, (Rect{710, 232, 500, 575}));
  EXPECT_FALSE(w.hasFrame);

  frames.afterMessage();  // still hidden: nothing
  w.ops.clear();
  // Written directly, so the placement count does not move and the start frame is applied again.
  w.rect = {0, 0, 10, 10};
  w.visible = true;
  frames.afterMessage();
  EXPECT_EQ(w.rect, (Rect{710, 232, 500, 575}));
  w.ops.clear();
  frames.afterMessage();
  EXPECT_TRUE(w.ops.empty());
}

// The login sizes the window inside its compact frame as soon as the frame
// is served, which may come before the first frame makes the window visible:
// the frame applied again at that moment must not undo it.
TEST_F(RetailFramesTest, APlacementAfterTheFrameOutlivesTheFirstVisibility) {
  frames.applyStartFrame();
  frames.command(1);
  const Rect login{100, 100, 1024, 576};
  // Moves the placement count after the last frame command, which marks the rectangle as the
  // application's own.
  w.placedByApplication(login);
  w.ops.clear();
  w.visible = true;
  frames.afterMessage();
  EXPECT_EQ(w.rect, login);
  EXPECT_TRUE(w.ops.empty());
}

// Commands 0 to 2 choose a mode; 3 enters full screen and 4 leaves it, one level at a time.
TEST_F(RetailFramesTest, NestedFullScreenLeavesOnlyAtTheLastLeave) {
  frames.command(1);
  ASSERT_EQ(w.rect, (Rect{320, 160, 1280, 720}));

  frames.command(3);
  EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));  // the monitor, over the taskbar
  EXPECT_TRUE(w.onTop);
  frames.command(3);
  frames.command(4);
  EXPECT_EQ(frames.depth(), 1u);
  EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));

  frames.command(4);  // back to the mode in force
  EXPECT_EQ(frames.depth(), 0u);
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));
  EXPECT_FALSE(w.onTop);

  w.ops.clear();
  // The depth is unsigned, so an unmatched leave has to stop at zero rather than wrap round.
  frames.command(4);  // no matching enter
  EXPECT_EQ(frames.depth(), 0u);
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RetailFramesTest, ModeTwoInFullScreenLeavesItAndMaximisesWithTheFrame) {
  frames.command(0);
  frames.command(3);
  frames.command(3);
  w.ops.clear();
  frames.command(2);
  EXPECT_EQ(frames.depth(), 0u);
  // No restore here: full screen is a borderless placement, not a maximised state. Placing before
  // maximising makes the work area the normal rectangle.
  EXPECT_EQ(w.ops, (std::vector<std::string>{"framed", "place", "maximize"}));
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.hasFrame);
  EXPECT_EQ(w.normal, (Rect{0, 0, 1920, 1040}));  // placed over the work area first
}

TEST_F(RetailFramesTest, MaximisedWindowIsRestoredBeforeTheNextFrame) {
  frames.command(2);
  w.ops.clear();
  frames.command(1);
  // The order matters: restore() puts back the old normal rectangle, so it would undo a placement
  // made before it.
  EXPECT_EQ(w.ops, (std::vector<std::string>{"restore", "borderless", "place"}));
  EXPECT_FALSE(w.maximized);
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));
}

TEST_F(RetailFramesTest, UnknownModesDoNothing) {
  frames.command(1);
  frames.command(3);
  const Rect before = w.rect;
  w.ops.clear();
  // Sent while in full screen, so a value wrongly taken for a mode would show as a lost level.
  for (intptr_t v : {intptr_t(7), intptr_t(-1), intptr_t(5), intptr_t(0x7fffffff)}) {
    frames.command(v);
  }
  EXPECT_TRUE(w.ops.empty());
  EXPECT_EQ(frames.mode(), 1);
  EXPECT_EQ(frames.depth(), 1u);
  EXPECT_EQ(w.rect, before);
}

// Mode and depth are recorded even though no frame can be computed.
TEST_F(RetailFramesTest, WithoutMonitorInformationOnlyTheCountersMove) {
  w.monitor.reset();
  frames.command(1);
  frames.command(3);
  EXPECT_TRUE(w.ops.empty());
  EXPECT_EQ(frames.mode(), 1);
  EXPECT_EQ(frames.depth(), 1u);
}

TEST_F(RetailFramesTest, MinimisedWindowIsRestoredFirst) {
  w.minimized = true;
  frames.command(0);
  EXPECT_EQ(w.ops.front(), "restore");
  EXPECT_EQ(w.rect, (Rect{710, 232, 500, 575}));
}

// ---------------------------------------------------------------------------

class RestaurantFramesTest : public ::testing::Test {
 protected:
  FakeWindow w;
  RestaurantFrames frames{w};
};

TEST_F(RestaurantFramesTest, StartsBorderlessAtTheCompactSizeCentred) {
  frames.start();
  EXPECT_EQ(frames.fullSize(), (Size{1280, 720}));
  EXPECT_EQ(frames.compactSize(), (Size{500, 575}));
  EXPECT_EQ(w.rect, (Rect{710, 232, 500, 575}));
  EXPECT_FALSE(w.hasFrame);
  EXPECT_TRUE(frames.compact());
  EXPECT_TRUE(frames.borderless());
}

// The DPI stays at 96 here; the scale comes from the created size alone. 575 x 900 / 720 is
// 718.75, rounded to 719, and the width grows in the same ratio from 500 to 625.
TEST_F(RestaurantFramesTest, CompactSizeFollowsTheCreatedSizeAt120Dpi) {
  w.rect = w.normal = {12, 12, 1600, 900};
  frames.start();
  EXPECT_EQ(frames.compactSize(), (Size{625, 719}));
  EXPECT_EQ(w.rect, (Rect{647, 160, 625, 719}));
}

// A borderless window ignores the maximise command, so restore has to come first.
TEST_F(RestaurantFramesTest, MaximiseOnlyOnceTheFrameIsBack) {
  frames.start();
  w.ops.clear();
  frames.command(kRestMaximize);
  EXPECT_TRUE(w.ops.empty());

  frames.command(kRestRestore);
  EXPECT_TRUE(w.hasFrame);
  EXPECT_FALSE(frames.compact());
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));

  frames.command(kRestMaximize);
  EXPECT_TRUE(w.maximized);
}

TEST_F(RestaurantFramesTest, RestoreTwiceChangesNothingTheSecondTime) {
  frames.start();
  frames.command(kRestRestore);
  w.ops.clear();
  frames.command(kRestRestore);
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RestaurantFramesTest, BorderlessAtFullSizeFromTheMaximisedFrame) {
  frames.start();
  frames.command(kRestRestore);
  frames.command(kRestMaximize);
  w.ops.clear();
  frames.command(kRestBorderless);
  EXPECT_EQ(w.ops, (std::vector<std::string>{"restore", "borderless", "place"}));
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));
  EXPECT_TRUE(frames.borderless());

  frames.command(kRestMaximize);  // borderless again: ignored
  EXPECT_FALSE(w.maximized);
}

TEST_F(RestaurantFramesTest, BorderlessFromCompactGoesToFullSizeAndStaysBorderless) {
  frames.start();
  w.ops.clear();
  frames.command(kRestBorderless);
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));
  // The window is already borderless, so the frame is not set again.
  EXPECT_EQ(w.ops, (std::vector<std::string>{"place"}));
}

TEST_F(RestaurantFramesTest, NestedFullScreenRestoresTheExactEarlierPlacementAndFrame) {
  frames.start();
  frames.command(kRestRestore);
  frames.command(kRestMaximize);
  // Taken while maximised: the normal rectangle is still 320, 160, 1280 x 720, and both it and the
  // flag must survive full screen.
  const Placement before = *w.placement();
  ASSERT_TRUE(before.maximized);

  frames.command(kRestEnterFullscreen);
  EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));
  EXPECT_TRUE(w.onTop);
  EXPECT_FALSE(w.hasFrame);
  EXPECT_FALSE(w.maximized);
  // The second enter must not save the full-screen placement over the earlier one, or the last
  // leave would return to full screen.
  frames.command(kRestEnterFullscreen);
  frames.command(kRestLeaveFullscreen);
  EXPECT_EQ(frames.depth(), 1u);
  EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));

  frames.command(kRestLeaveFullscreen);
  EXPECT_EQ(frames.depth(), 0u);
  EXPECT_EQ(*w.placement(), before);
  // Checked apart because a Placement does not carry the frame.
  EXPECT_TRUE(w.hasFrame);

  w.ops.clear();
  frames.command(kRestLeaveFullscreen);
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RestaurantFramesTest, BorderlessCommandLeavesEveryFullScreenLevel) {
  frames.start();
  frames.command(kRestRestore);
  const Placement framed = *w.placement();
  frames.command(kRestEnterFullscreen);
  frames.command(kRestEnterFullscreen);
  frames.command(kRestEnterFullscreen);
  frames.command(kRestBorderless);
  EXPECT_EQ(frames.depth(), 0u);
  EXPECT_FALSE(w.hasFrame);
  EXPECT_TRUE(frames.borderless());
  EXPECT_EQ(w.rect, framed.normal);  // centred keeping its size: where it was
}

// Unlike the retail frames, the depth stays at zero too, as there is no full screen to leave
// later.
TEST_F(RestaurantFramesTest, EnterWithoutMonitorInformationDoesNothing) {
  frames.start();
  w.monitor.reset();
  w.ops.clear();
  frames.command(kRestEnterFullscreen);
  EXPECT_EQ(frames.depth(), 0u);
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RestaurantFramesTest, FirstVisibilityCentresOnceAtTheCurrentFramesSize) {
  frames.start();
  frames.command(kRestRestore);
  // A stray size, to show that centring uses the full size of the current frame and not the
  // window's present one.
  w.rect = w.normal = {0, 0, 900, 600};
  w.visible = true;
  frames.afterMessage();
  EXPECT_EQ(w.rect, (Rect{320, 160, 1280, 720}));
  w.ops.clear();
  frames.afterMessage();
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RestaurantFramesTest, MaximiseCountsAsTheFirstVisibility) {
  frames.start();
  frames.command(kRestRestore);
  frames.command(kRestMaximize);
  w.ops.clear();
  // Maximising has already made the window visible; centring it now would take it out of the
  // maximised state.
  frames.afterMessage();
  EXPECT_TRUE(w.ops.empty());
}

TEST_F(RestaurantFramesTest, OtherMessageNumbersAreIgnored) {
  frames.start();
  w.ops.clear();
  frames.command(0x8390);
  frames.command(0x8396);
  EXPECT_TRUE(w.ops.empty());
}

}  // namespace
}  // namespace host::frames
