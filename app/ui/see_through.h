#pragma once
// Whether the see-through parts of a window (a dialog's shadow, its round
// corners) show what lies behind it. They do on Windows, macOS and Wayland;
// on X11 only while a compositing manager runs, and without one they show
// black, so a window there is cut to its shape instead.

#include <optional>

namespace ui {

bool seeThroughWindows();

// Tests answer for the screen; nullopt asks it again.
void setSeeThroughWindowsForTesting(std::optional<bool> answer);

}  // namespace ui
