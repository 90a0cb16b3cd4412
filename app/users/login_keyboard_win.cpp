#include <app/users/login_keyboard.h>

#include <windows.h>

#include <string>

namespace users {

bool startOnScreenKeyboard(std::string* error) {
  wchar_t root[MAX_PATH] = L"";
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  std::wstring program = (n > 0 && n < MAX_PATH) ? std::wstring(root) : std::wstring(L"C:\\Windows");
  program += L"\\System32\\osk.exe";
  // ShellExecute rather than CreateProcess: osk.exe asks for elevation
  // handling that only the shell provides.
  const auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc > 32) return true;
  if (error) *error = "could not start osk.exe (error " + std::to_string(rc) + ")";
  return false;
}

}  // namespace users
