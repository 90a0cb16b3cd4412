/*
 * Finds names in the running program through the dynamic loader. A resource lookup is a symbol
 * lookup as well: it calls the function it finds to learn where the bytes lie.
 */
#include <engine/executable_symbols.h>

#include <dlfcn.h>

#include <string>

namespace engine {

void* findExecutableSymbol(const char* name, std::string* error) {
  void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  if (!self) self = dlopen(nullptr, RTLD_NOW);
  if (!self) {
    if (error) *error = dlerror();
    return nullptr;
  }
  // Clears any older error, so the dlerror() after dlsym can only describe this lookup.
  dlerror();
  void* sym = dlsym(self, name);
  if (!sym && error) {
    const char* why = dlerror();
    *error = why ? why : std::string("undefined symbol: ") + name;
  }
  return sym;
}

// The host links each resource in and exports a function
// `orbay_resource_<id>` that answers its address and size.
std::optional<std::span<const std::byte>> findExecutableResource(int id, std::string* error) {
  using Getter = const unsigned char* (*)(std::size_t*);
  const std::string name = "orbay_resource_" + std::to_string(id);
  // No getter means no such resource, which is not an error: the reason is dropped and the
  // caller's *error stays untouched.
  std::string ignored;
  auto getter = reinterpret_cast<Getter>(findExecutableSymbol(name.c_str(), &ignored));
  if (!getter) return std::nullopt;
  std::size_t size = 0;
  const unsigned char* data = getter(&size);
  if (!data) {
    if (error) *error = "resource not loadable";
    return std::nullopt;
  }
  return std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size);
}

}  // namespace engine
