#include <engine/project.h>

#include <QDir>

#include <atomic>

namespace engine {

Project Project::forExecutable(const QString& executableDir, const QString& dataFolder) {
  Project p;
  p.executableDir = QDir::cleanPath(executableDir);
  p.dataDir = QDir(p.executableDir).filePath(dataFolder);
  p.appLibraryPath = QDir(p.dataDir).filePath("app.so");
  p.icuDataPath = QDir(p.dataDir).filePath("icudtl.dat");
  p.assetsDir = QDir(p.dataDir).filePath("app_assets");
  return p;
}

namespace {
bool validUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = s[i];
    int extra;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else
      return false;
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += extra + 1;
  }
  return true;
}
}  // namespace

std::vector<std::string> entryArgumentsFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    args.push_back(validUtf8(a) ? a : std::string());
  }
  return args;
}

namespace {
std::atomic<const Project*> g_running{nullptr};
}

const Project* runningProject() { return g_running.load(std::memory_order_acquire); }

void setRunningProject(const Project* project) { g_running.store(project, std::memory_order_release); }

}  // namespace engine
