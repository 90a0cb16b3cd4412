#include <app/ui/see_through.h>

namespace ui {

namespace {
std::optional<bool> gAnswerForTesting;
}  // namespace

void setSeeThroughWindowsForTesting(std::optional<bool> answer) { gAnswerForTesting = answer; }

// The desktop composites every window.
bool seeThroughWindows() { return gAnswerForTesting.value_or(true); }

}  // namespace ui
