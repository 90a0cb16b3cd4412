#pragma once
// Lookups in the running executable: its exported functions and the binary
// resources linked into it (on Windows, RCDATA resources).

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace engine {

// Address of an exported function of the running executable, or null with
// the reason in *error.
void* findExecutableSymbol(const char* name, std::string* error);

// Bytes of a resource of the running executable, in place (no copy); nullopt
// when the executable has none with that id. A resource that exists but
// cannot be used sets *error.
std::optional<std::span<const std::byte>> findExecutableResource(int id, std::string* error);

}  // namespace engine
