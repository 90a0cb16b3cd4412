#pragma once
// Platform side of the instance lock. Plain C++ only: the Windows file that
// implements it includes no Qt header.

#include <cstdint>
#include <string>

namespace platform::os {

enum class LockStatus { Locked, Busy, Failed };

struct LockAttempt {
  LockStatus status = LockStatus::Failed;
  std::intptr_t handle = -1;  // valid only when Locked
  std::string error;          // the system's text when Failed
};

// Opens (creating when missing) the file at the UTF-8 path for appending and
// takes an exclusive, non-waiting lock over the whole file. On Busy or Failed
// the file handle is already closed.
LockAttempt lockWholeFile(const std::string& utf8Path);

// Closes a handle from lockWholeFile, which drops the lock.
void closeLockHandle(std::intptr_t handle);

}  // namespace platform::os
