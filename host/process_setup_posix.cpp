#include <host/process_setup.h>

#include <engine/project.h>

#include <QFile>

#include <filesystem>
#include <system_error>
#include <thread>

#include <dlfcn.h>

namespace host {

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

void startFontConfiguration() {
  // The toolkit links fontconfig already; it is reached by name so the host
  // builds without its headers. Fontconfig takes its configuration once,
  // whichever thread asks first; a second asker meanwhile only waits or
  // reads it again.
  std::thread([] {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!fontconfig) return;
    if (auto init = reinterpret_cast<int (*)()>(dlsym(fontconfig, "FcInit"))) init();
    dlclose(fontconfig);
  }).detach();
}

void startLoadingApplicationLibrary() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;  // the engine loads it when the window is made, as before
  const QByteArray path = QFile::encodeName(
      engine::Project::forExecutable(QFile::decodeName(exe.parent_path().c_str())).appLibraryPath);
  std::thread([path] {
    // The flags of the engine's load (lazy binding, its symbols its own):
    // that load is then only a second count on this one. The library stays
    // loaded for the life of the process, as it would anyway.
    dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
  }).detach();
}

std::vector<std::string> entryArguments(int argc, char** argv) {
  return engine::entryArgumentsFromArgv(argc, argv);
}

}  // namespace host
