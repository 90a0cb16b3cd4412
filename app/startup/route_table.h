#pragma once

namespace startup {

// Registers the page of every named route (see ui/routes.h). Safe to call
// again: the same pages are registered.
void registerRoutes();

}  // namespace startup
