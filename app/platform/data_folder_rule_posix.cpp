#include <app/platform/data_folder_rule.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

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

bool canMakeFileIn(std::string_view folder) {
  // A name of this process's own, made afresh (never an existing file
  // opened): another name when one is left behind by a process of the same
  // id that died before removing it.
  const std::string base = std::string(folder) + "/.orbay_write_check_" + std::to_string(::getpid()) + "_";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = base + std::to_string(attempt);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace platform::os
