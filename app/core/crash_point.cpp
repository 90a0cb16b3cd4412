/*
 * Keeps one process-wide handler in an atomic pointer; crashPoint() loads it once, so test and
 * call agree.
 */
#include <app/core/crash_point.h>

#include <atomic>

namespace core {

namespace {
std::atomic<CrashPointHandler> installed{nullptr};
}  // namespace

void crashPoint(const char* name) {
  if (CrashPointHandler handler = installed.load()) handler(name);
}

void setCrashPointHandler(CrashPointHandler handler) { installed.store(handler); }

}  // namespace core
