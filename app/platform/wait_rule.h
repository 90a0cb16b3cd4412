#pragma once
// The rule that nothing waits while the store's writer is held: a wait there
// (a secret service's unlock prompt, a network call) holds every other write
// of the program behind it. The store marks the threads that hold its
// writer; a call that may wait asks first, and in a build with assertions
// (every build we test and ship) a call inside a marked region stops the
// program.
//
//   platform::checkMayWait("a secure-store call");

#include <functional>

namespace platform {

// Marks the calling thread from enter to the matching leave; regions nest.
void enterNoWaitRegion();
void leaveNoWaitRegion();

// Whether the calling thread is inside a region.
bool insideNoWaitRegion();

// Stops the program (qFatal, or the handler below) when the calling thread
// is inside a region; `what` names the wait in the message.
void checkMayWait(const char* what);

// Reports a broken thread rule of the store or of the wait rule: qFatal
// with the text, or the handler below.
void threadRuleBroken(const char* what);

// Tests only: called instead of qFatal; nullptr restores qFatal.
void setThreadRuleHandlerForTesting(std::function<void(const char*)> handler);

}  // namespace platform
