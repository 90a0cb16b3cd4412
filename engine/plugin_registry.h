#pragma once

#include <engine/plugins.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The plug-in names in the order the host registers them.
inline constexpr std::array<std::string_view, 14> kPluginNames = {
    "audio",          "connectivity",    "file_selector", "serial_port",   "secure_storage",
    "text_to_speech", "pdf_render",      "device_info",   "printing",      "screens",
    "share",          "esc_pos_printer", "url_launcher",  "window_manager"};

// Process-wide registry. A name missing from it means the app takes its
// "no native side" path for that plug-in.
class PluginRegistry {
 public:
  static PluginRegistry& instance();

  // Only names from kPluginNames are accepted; returns false otherwise.
  bool registerPlugin(std::string_view name, std::shared_ptr<Plugin> plugin);
  void unregisterPlugin(std::string_view name);
  void clear();

  Plugin* find(std::string_view name) const;
  template <class T>
  T* get(std::string_view name) const {
    return dynamic_cast<T*>(find(name));
  }
  // Registered names, in the fixed order of kPluginNames.
  std::vector<std::string> registeredNames() const;

 private:
  mutable std::mutex mutex_;
  std::array<std::shared_ptr<Plugin>, kPluginNames.size()> slots_{};
};

inline PluginRegistry& plugins() { return PluginRegistry::instance(); }

}  // namespace engine
