#include <host/process_setup.h>

#include <engine/project.h>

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

std::vector<std::string> entryArguments(int argc, char** argv) {
  return engine::entryArgumentsFromArgv(argc, argv);
}

}  // namespace host
