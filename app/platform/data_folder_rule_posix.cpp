#include <app/platform/data_folder_rule.h>

#include <cstdlib>

namespace platform::os {

std::optional<std::string> localAppData() {
  const char* value = std::getenv("LOCALAPPDATA");
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::size_t pathRootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

// The file systems here tell case apart, but a folder recorded in Windows
// spelling must still be recognised, so ASCII letters compare as on Windows.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace platform::os
