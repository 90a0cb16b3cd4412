#pragma once
// A module of the program's own, loaded at its first call: the sides that
// pull in heavy libraries (printing, sounds and ports) stay out of the start.
// A module that cannot be loaded answers null from then on, and its reason
// goes to the log once.

#include <QLibrary>
#include <QMutex>
#include <QString>

namespace host {

class LoadedModule {
 public:
  // `what` names the module in the log ("Printing module").
  LoadedModule(const QString& path, const char* what);
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // data/<file>.so (<file>.dll) in the running engine's data folder, else in
  // "data" beside the executable.
  static QString pathOf(const char* file);

  // An exported function of the module, or null once it cannot be loaded.
  void* function(const char* symbol);

 private:
  QMutex mutex_;
  QLibrary library_;
  const char* what_;
  bool failed_ = false;
};

}  // namespace host
