#pragma once

#include <engine/plugins.h>

namespace host {

// The monitors as Qt sees them, in logical pixels.
class Screens : public engine::ScreensPlugin {
 public:
  std::vector<engine::DisplayInfo> displays() const override;
  std::optional<engine::DisplayInfo> primaryDisplay() const override;
};

}  // namespace host
