#pragma once

#include <QString>

#include <string>
#include <vector>

namespace engine {

// What the engine is started with; fixed for the life of the process.
struct Project {
  QString executableDir;   // folder of the running executable
  QString dataDir;         // "data" beside the executable
  QString appLibraryPath;  // data/app.so
  QString icuDataPath;     // data/icudtl.dat (Qt uses the system ICU; kept for the description)
  QString assetsDir;       // data/app_assets: asset keys resolve below it
  std::vector<std::string> entryArguments;  // command line after the program name, UTF-8

  static Project forExecutable(const QString& executableDir, const QString& dataFolder = "data");
};

// Command-line arguments after the program name, each as UTF-8. Arguments
// that are not valid UTF-8 become empty texts, as a strict conversion would.
std::vector<std::string> entryArgumentsFromArgv(int argc, const char* const* argv);

// The project of the engine running in this process, or null when none runs
// (tests, tools). The engine records itself here, so the floors without the
// widget kit read its folders through this library alone.
const Project* runningProject();
void setRunningProject(const Project* project);

}  // namespace engine
