#pragma once
// Named points inside multi-step writes where a crash test stops the
// process, to prove that the steps before the point are rolled back (or
// kept) when the process dies there. A point does nothing unless a handler
// is installed, which only the crash tests' child process does
// (tests/support/crash_point.h).
//
//   store::Transaction tx;
//   insertCreditNote(...);
//   core::crashPoint(kBetweenCancelWrites);
//   markInvoice(...);
//   tx.commit();

namespace core {

using CrashPointHandler = void (*)(const char* name);

// Runs the installed handler with `name`; nothing when none is installed.
void crashPoint(const char* name);
// Installs `handler` (nullptr removes it). Safe from any thread.
void setCrashPointHandler(CrashPointHandler handler);

}  // namespace core
