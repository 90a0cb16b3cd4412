#pragma once

#include <engine/plugins.h>

namespace host {

// Opens addresses with the desktop's handler (browser, mail program, ...).
class UrlLauncher : public engine::UrlLauncherPlugin {
 public:
  // True for a valid address with a scheme; whether a handler exists is only
  // known once launch() has tried.
  bool canLaunch(const QUrl& url) const override;
  bool launch(const QUrl& url) override;
};

}  // namespace host
