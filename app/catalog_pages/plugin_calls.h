#pragma once
// The file dialog as an awaitable task, for the catalogue's tools (other
// callback calls go through platform::awaitCallback).

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroTask>
#include <QString>

#include <optional>

namespace catalog_pages {

// The open or save dialog of the "file_selector" plug-in; none when the
// user cancelled. Throws std::runtime_error when the plug-in is missing.
QCoro::Task<std::optional<QString>> chooseFile(bool save, engine::FileDialogOptions options);

}  // namespace catalog_pages
