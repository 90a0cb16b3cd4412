// Title-bar theme and non-client DPI scaling on Windows. Windows API only: this
// file is compiled without Qt.
#include <host/native_window.h>

#include <windows.h>

// The other Windows headers build on windows.h.
#include <dwmapi.h>

namespace host {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE, under its number: older SDK headers lack it.
constexpr DWORD kImmersiveDarkMode = 20;
}  // namespace

void applyTitleBarTheme(void* nativeWindow) {
  HWND window = static_cast<HWND>(nativeWindow);
  if (!window) return;
  DWORD lightTheme = 1;
  DWORD size = sizeof(lightTheme);
  const LSTATUS rc =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  if (rc != ERROR_SUCCESS) return;  // the system default stays
  // DwmSetWindowAttribute is looked up so the program also starts where the
  // desktop window manager is missing.
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (!dwm) return;
  auto set =
      reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (set) {
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    set(window, kImmersiveDarkMode, &dark, sizeof(dark));
  }
  FreeLibrary(dwm);
}

bool enableNonClientDpiScaling(void* nativeWindow) {
  HMODULE user32 = GetModuleHandleW(L"User32.dll");
  if (!user32) return false;
  using EnableScaling = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableScaling>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (!enable) return false;
  return enable(static_cast<HWND>(nativeWindow)) != FALSE;
}

}  // namespace host
