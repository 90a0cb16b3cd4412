#pragma once

#include <QString>

namespace users {

// Starts the operating system's on-screen keyboard, detached. False (with
// the reason in `error`) when this machine has none or it cannot start.
bool startOnScreenKeyboard(QString* error);

}  // namespace users
