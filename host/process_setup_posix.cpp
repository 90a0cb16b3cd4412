#include <host/process_setup.h>

#include <engine/project.h>

namespace host {

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

std::vector<std::string> entryArguments(int argc, char** argv) {
  return engine::entryArgumentsFromArgv(argc, argv);
}

}  // namespace host
