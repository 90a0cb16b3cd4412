// The single-instance lock: LockFileEx over the whole file, seen from a
// second process, and the file it creates.

#include <tests/windows/harness.h>

#include <app/platform/data_paths_lock.h>

#include <string>

namespace {

using platform::os::LockStatus;

// Exit codes of the child that tries the lock: its status.
int statusCode(LockStatus s) { return int(s); }

const char* statusName(int code) {
  switch (code) {
    case int(LockStatus::Locked):
      return "Locked";
    case int(LockStatus::Busy):
      return "Busy";
    case int(LockStatus::Failed):
      return "Failed";
    default:
      return "no answer";
  }
}

// Takes the lock on the file named by args[0], answers how it went and ends,
// which drops the lock with the process.
WIN_CHILD(try_lock) {
  if (args.size() != 1) return 100;
  return statusCode(platform::os::lockWholeFile(wintest::utf8(args[0])).status);
}

// Takes the lock, tells the parent through the event named args[1], then
// holds it until it is killed.
WIN_CHILD(hold_lock) {
  if (args.size() != 2) return 100;
  const auto attempt = platform::os::lockWholeFile(wintest::utf8(args[0]));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, args[1].c_str());
  if (!ready) return 101;
  if (attempt.status != LockStatus::Locked) return statusCode(attempt.status);
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}

std::string otherProcessTakes(const std::wstring& file) {
  return statusName(wintest::runChild(L"try_lock", {file}));
}

WIN_TEST(lock_held_here_is_refused_to_another_process_until_released) {
  wintest::TempFolder dir;
  const std::wstring file = dir / L".pos_instance.lock";
  CHECK_EQ(otherProcessTakes(file), std::string("Locked"));  // free before

  const auto held = platform::os::lockWholeFile(wintest::utf8(file));
  REQUIRE(held.status == LockStatus::Locked);
  CHECK_EQ(otherProcessTakes(file), std::string("Busy"));
  platform::os::closeLockHandle(held.handle);
  CHECK_EQ(otherProcessTakes(file), std::string("Locked"));

  // The child's lock ended with the child.
  const auto again = platform::os::lockWholeFile(wintest::utf8(file));
  CHECK(again.status == LockStatus::Locked);
  platform::os::closeLockHandle(again.handle);
}

WIN_TEST(lock_of_a_killed_process_is_gone_with_it) {
  wintest::TempFolder dir;
  const std::wstring file = dir / L".pos_instance.lock";
  const std::wstring eventName = L"orbay-wintest-lock-" + std::to_wstring(GetCurrentProcessId());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  REQUIRE(ready);
  wintest::Child holder;
  std::string error;
  if (!wintest::startChild(holder, L"hold_lock", {file, eventName}, wintest::ChildConsole::Inherit, &error)) {
    CloseHandle(ready);
    wintest::fail(__FILE__, __LINE__, error);
    return;
  }
  HANDLE waits[] = {ready, holder.process.hProcess};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
  CloseHandle(ready);
  REQUIRE(woke == WAIT_OBJECT_0);  // else the holder ended or never got the lock

  const auto refused = platform::os::lockWholeFile(wintest::utf8(file));
  CHECK(refused.status == LockStatus::Busy);
  CHECK_EQ(refused.handle, std::intptr_t(-1));
  holder.kill();
  const auto granted = platform::os::lockWholeFile(wintest::utf8(file));
  CHECK(granted.status == LockStatus::Locked);
  platform::os::closeLockHandle(granted.handle);
}

WIN_TEST(lock_file_is_created_empty_under_any_folder_name) {
  wintest::TempFolder dir;
  // Arabic and an emoji: the path must reach the file system as UTF-16, not
  // through the ANSI code page.
  const std::wstring folder = dir / L"\u0628\u064A\u0627\u0646\u0627\u062A \U0001F6D2";
  REQUIRE(wintest::makeFolders(folder));
  const std::wstring file = folder + L"\\.pos_instance.lock";
  const auto held = platform::os::lockWholeFile(wintest::utf8(file));
  REQUIRE(held.status == LockStatus::Locked);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  CHECK(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &info));
  CHECK_EQ(info.nFileSizeLow, DWORD(0));
  CHECK_EQ(otherProcessTakes(file), std::string("Busy"));
  platform::os::closeLockHandle(held.handle);
}

WIN_TEST(lock_in_a_missing_folder_fails_with_the_system_text) {
  wintest::TempFolder dir;
  const auto attempt = platform::os::lockWholeFile(wintest::utf8(dir / L"missing\\.pos_instance.lock"));
  CHECK(attempt.status == LockStatus::Failed);
  CHECK_EQ(attempt.handle, std::intptr_t(-1));
  CHECK(!attempt.error.empty());
  CHECK(attempt.error.find_first_of("\r\n") == std::string::npos);
}

}  // namespace
