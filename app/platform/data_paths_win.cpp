// No Qt here: this file is compiled only for Windows.
#include <app/platform/data_paths_lock.h>
#include <app/platform/utf16_win.h>

#include <windows.h>

#include <string>

namespace platform::os {

namespace {

// The system allocates the buffer and stores its address in buf, which is why &buf is cast and
// LocalFree must release it. A code without a system text gives "error " and the number, such as
// "error 5", so the result is not empty.
std::string systemMessage(DWORD code) {
  char* buf = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&buf), 0, nullptr);
  std::string text = n && buf ? std::string(buf, n) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

LockAttempt lockWholeFile(const std::string& utf8Path) {
  LockAttempt out;
  const std::wstring path = widen(utf8Path);
  // Sharing stays fully open so a second instance can open the file as well and meets the lock in
  // LockFileEx instead. OPEN_ALWAYS keeps the content of an existing file.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    out.error = systemMessage(GetLastError());
    return out;
  }
  // The zeroed offset and the two MAXDWORD lengths make the range start at byte 0 and reach past
  // any real end, so an empty file can be locked too.
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) {
    // Read before CloseHandle, which may replace the thread's last error.
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING) {
      out.status = LockStatus::Busy;
    } else {
      out.error = systemMessage(err);
    }
    return out;
  }
  out.status = LockStatus::Locked;
  out.handle = reinterpret_cast<std::intptr_t>(h);
  return out;
}

void closeLockHandle(std::intptr_t handle) {
  // -1 is the handle a Busy or Failed attempt carries, so passing such a result here does nothing.
  if (handle != -1 && handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform::os
