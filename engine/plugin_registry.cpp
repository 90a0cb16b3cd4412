/*
 * Keeps one shared plug-in per known name in a fixed array, where a name's position in
 * kPluginNames is its slot. The mutex guards the slots; finding a slot needs no lock because the
 * names are constant.
 */
#include <engine/plugin_registry.h>

#include <algorithm>

namespace engine {

namespace {
// "audio" gives 0 and "window_manager" 13; an unknown name gives -1, which callers must check
// before indexing.
int slotOf(std::string_view name) {
  auto it = std::find(kPluginNames.begin(), kPluginNames.end(), name);
  return it == kPluginNames.end() ? -1 : int(it - kPluginNames.begin());
}
}  // namespace

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry registry;
  return registry;
}

bool PluginRegistry::registerPlugin(std::string_view name, std::shared_ptr<Plugin> plugin) {
  const int slot = slotOf(name);
  if (slot < 0 || !plugin) return false;
  std::lock_guard lock(mutex_);
  // Registering a name again replaces its plug-in.
  slots_[slot] = std::move(plugin);
  return true;
}

void PluginRegistry::unregisterPlugin(std::string_view name) {
  const int slot = slotOf(name);
  if (slot < 0) return;
  std::lock_guard lock(mutex_);
  slots_[slot].reset();
}

void PluginRegistry::clear() {
  std::lock_guard lock(mutex_);
  for (auto& s : slots_) s.reset();
}

Plugin* PluginRegistry::find(std::string_view name) const {
  const int slot = slotOf(name);
  if (slot < 0) return nullptr;
  std::lock_guard lock(mutex_);
  // The pointer carries no ownership, so it is good only while the plug-in stays registered or has
  // another owner.
  return slots_[slot].get();
}

std::vector<std::string> PluginRegistry::registeredNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) names.emplace_back(kPluginNames[i]);
  return names;
}

}  // namespace engine
