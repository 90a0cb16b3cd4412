// No Qt here: this file is compiled only for Windows.
#include <app/platform/data_folder_rule.h>
#include <app/platform/utf16_win.h>

#include <windows.h>

#include <string>

namespace platform::os {

// Read from the process environment itself: the C runtime's copy misses what
// SetEnvironmentVariable changed, and its narrow form is in the ANSI code
// page, which cannot spell every user's folder name.
std::optional<std::string> localAppData() {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), DWORD(value.size()));
    if (n == 0) return std::nullopt;  // unset, or set to nothing
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);  // n counts the terminator when the buffer was short
  }
}

// "C:" (relative to that drive's current folder), "C:/" and "//server/" are
// roots besides "/", as the file system reads them.
std::size_t pathRootLength(std::string_view path) {
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    const std::size_t slash = path.find('/', 2);
    return slash == std::string_view::npos ? path.size() : slash + 1;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '/' ? 3 : 2;
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

// NTFS folds case for every script, not only for ASCII letters.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  const std::wstring x = widen(a), y = widen(b);
  return CompareStringOrdinal(x.data(), int(x.size()), y.data(), int(y.size()), TRUE) == CSTR_EQUAL;
}

// The rights of the folder decide it (a read-only attribute on a folder
// does not keep files out), so a file is really made: hidden, and gone with
// its handle.
bool canMakeFileIn(std::string_view folder) {
  const std::wstring base =
      widen(folder) + L"\\.orbay_write_check_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = base + std::to_wstring(attempt);
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace platform::os
