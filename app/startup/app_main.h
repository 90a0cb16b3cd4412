#pragma once

#include <QString>

namespace startup {

// The application's start: prepares the process-wide services in order and
// runs the root screen. Returns 0 when the root screen runs; non-zero when
// start-up stopped early (the user has been told why).
int main();

// Tells the user why start-up stopped: one line on stderr and, where there is
// a screen to show it on, a plain message box.
void reportStartupFailure(const QString& sentence);

}  // namespace startup
