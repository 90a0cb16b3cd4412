/*
 * Answers both lookups from the module that started the process: functions from its exports, bytes
 * from its resources.
 */
#include <engine/executable_symbols.h>

#include <windows.h>

#include <string>

namespace engine {

void* findExecutableSymbol(const char* name, std::string* error) {
  HMODULE self = GetModuleHandleW(nullptr);
  FARPROC proc = self ? GetProcAddress(self, name) : nullptr;
  if (!proc && error)
    *error =
        "GetProcAddress failed for " + std::string(name) + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(proc);
}

std::optional<std::span<const std::byte>> findExecutableResource(int id, std::string* error) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  // An absent id leaves *error untouched; only a resource that was found but fails to load or lock
  // sets it.
  if (!info) return std::nullopt;
  const DWORD size = SizeofResource(self, info);
  HGLOBAL handle = LoadResource(self, info);
  if (!handle) {
    if (error) *error = "resource not loadable";
    return std::nullopt;
  }
  // The pointer leads into the loaded module itself, so there is nothing to free and the span
  // lasts as long as the process.
  const void* data = LockResource(handle);
  if (!data) {
    if (error) *error = "resource not lockable";
    return std::nullopt;
  }
  return std::span<const std::byte>(static_cast<const std::byte*>(data), size);
}

}  // namespace engine
