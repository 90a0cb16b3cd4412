#pragma once
// Parts of the program that only some screens use, each built as a module of
// its own in the data folder (data/<name>.so, <name>.dll on Windows), so the
// libraries behind them are loaded when such a screen first needs them and
// not at every start. A module is loaded at the first ask and stays loaded.

#include <QString>

namespace platform {

// The file of the module `name`: in the running engine's data folder, else
// in "data" beside the executable (tests and tools).
QString modulePath(const QString& name);

// The exported function `symbol` of the module `name`, or null with `error`
// set to the loader's reason (a missing module, a missing library under it,
// a missing symbol). Safe from any thread.
void* moduleFunction(const QString& name, const char* symbol, QString* error = nullptr);

// Modules are looked for in `folder` instead; an empty text restores the
// data folder. Modules already loaded stay loaded.
void setModuleFolderForTesting(const QString& folder);

}  // namespace platform
