#pragma once
// Parts of the program that only some screens use, each built as a module of
// its own in the data folder (data/<name>.so, <name>.dll on Windows), so the
// libraries behind them are loaded when such a screen first needs them and
// not at every start. A module is loaded at the first ask and stays loaded.

#include <QString>

// A module's exported entry, in the module's own source:
//   ORBAY_MODULE_EXPORT const void* orbay_zip_functions() { ... }
#if defined(_WIN32)
#define ORBAY_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define ORBAY_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace platform {

// The file of the module `name`: in the running engine's data folder, else
// in "data" beside the executable (tests and tools).
QString modulePath(const QString& name);

// The exported function `symbol` of the module `name`, or null with `error`
// set to the loader's reason (a missing module, a missing library under it,
// a missing symbol). Safe from any thread.
void* moduleFunction(const QString& name, const char* symbol, QString* error = nullptr);

// The table of functions that the module `name` hands out through its
// exported `const void* entry()`. A module or library that cannot be loaded
// throws core::Failure (Failed, kMissingModulePart), the loader's reason in
// its detail and in the log, so the caller's feature fails as it is, never
// passing for done. Asked again at each call: a module found later (or,
// in tests, a module folder changed) is seen at once.
const void* moduleTable(const QString& name, const char* entry);

// The sentence for a feature whose module is missing.
inline constexpr const char* kMissingModulePart =
    "A part of the program is missing: install the program again";

// Modules are looked for in `folder` instead; an empty text restores the
// data folder. Modules already loaded stay loaded.
void setModuleFolderForTesting(const QString& folder);

}  // namespace platform
