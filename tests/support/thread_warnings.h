#pragma once
// Qt's complaints about an object used from a thread it does not live on
// ("Socket notifiers cannot be enabled or disabled from another thread",
// "Cannot create children for a parent that is in a different thread") are
// warnings, and the program goes on until the object's event loop trips
// over it later, often in another test. Each mains' handler records them
// (from any thread) and fails the test that was running.

#include <QStringList>

namespace test_support {

// Installs the message handler (messages still reach the one before it) and
// the listener that fails a test which logged such a message. Call once,
// after GoogleTest is initialised.
void failTestsOnWrongThreadWarnings();

// The wrong-thread messages recorded since the last call, taken away (a
// test that provokes one on purpose takes it before its end).
QStringList takeWrongThreadWarnings();

}  // namespace test_support
