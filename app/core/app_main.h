#pragma once

#include <QString>

#include <functional>

namespace core {

// The application's start: prepares the process-wide services in order and
// runs the root screen. Returns 0 when the root screen runs; non-zero when
// start-up stopped early (the user has been told why).
int main();

// Ends the application with `code`: the message loop stops and the host
// returns the code from the process.
void endProcess(int code);
// Tests replace the ending (an empty handler restores it).
void setEndProcessHandlerForTesting(std::function<void(int)> handler);

// Tells the user why start-up stopped: one line on stderr and, where there is
// a screen to show it on, a plain message box.
void reportStartupFailure(const QString& sentence);

}  // namespace core
