#pragma once
// Ending the application from any screen: the message loop stops and the
// host returns the code from the process. Below every screen so that the
// login (and anything else that may end the program) needs no start-up
// header.

#include <functional>

namespace platform {

// Ends the application with `code`.
void endProcess(int code);
// Tests replace the ending (an empty handler restores it).
void setEndProcessHandlerForTesting(std::function<void(int)> handler);

}  // namespace platform
