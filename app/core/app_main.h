#pragma once

namespace core {

// The application's start: prepares the process-wide services in order and
// runs the root screen. Returns 0 when the root screen runs; non-zero when
// start-up stopped early (the user has been told why).
int main();

}  // namespace core
