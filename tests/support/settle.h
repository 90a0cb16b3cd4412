#pragma once
// Lets posted events and queued calls run: a few turns of the event loop,
// without waiting on a clock.

#include <QCoreApplication>

namespace test_support {

inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace test_support
