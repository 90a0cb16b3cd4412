#pragma once
// The rule that the UI thread never commits to the database file. The writer
// runs synchronous=FULL, so a commit waits for the disk (a few ms on a quiet
// disk, tens of ms on a busy one), and on the UI thread every frame, tap and
// timer waits with it. A page hands its write to ui::runInBackground and
// awaits the result; a service writes on a worker.
//
// In a build with assertions (every build we test and ship) the store
// watches every commit of its writer: one made on the application's thread
// while the rule is on stops the program (platform::threadRuleBroken, so a
// test can catch it instead). A read-only statement, a rollback and a commit
// on any other thread pass.
//
//   store::setUiCommitRule(store::UiCommitRule::Always);   // the program
//   store::setUiCommitAnswer(store::UiCommitAnswer::Log);  // ... in a shop

namespace store {

enum class UiCommitRule {
  Off,
  // Only commits made while the thread runs an event loop: the pages' work,
  // as a test drives it through a loop, and not the test's own set-up.
  InsideEventLoop,
  // Every commit on the application's thread.
  Always,
};

void setUiCommitRule(UiCommitRule rule);
UiCommitRule uiCommitRule();

// InsideEventLoop also counts a commit made while the application's thread
// delivers an event outside any loop (a test's click, a timer that fires
// in a test's QTest::qWait): `delivering` answers whether that is so. The
// tests' main, which owns the application object, gives it.
void setEventDeliveryProbe(bool (*delivering)());

// What a commit against the rule does: stop the program (the default), or
// leave a warning in the log ("UI-thread commit: ...") and go on, for a
// program a shop runs, which a stall of a few milliseconds must not stop.
enum class UiCommitAnswer { Stop, Log };

void setUiCommitAnswer(UiCommitAnswer answer);

}  // namespace store
