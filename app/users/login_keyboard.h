#pragma once
// Plain C++ so the Windows implementation needs no Qt header.

#include <string>

namespace users {

// Starts the operating system's on-screen keyboard, detached. False (with
// the reason in `error`, UTF-8) when this machine has none or it cannot start.
bool startOnScreenKeyboard(std::string* error);

}  // namespace users
