#pragma once
// The program's printing side (see printing_side.h): the printing module at
// a path, loaded at its first call. Its plug-ins hand every call on to the
// ones the module holds. A module that cannot be loaded (or a library under
// it that is missing) answers as a machine that cannot draw or print would,
// and its reason goes to the log once.

#include <host/plugins/loaded_module.h>
#include <host/plugins/raw_printer.h>

#include <engine/plugins.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace host {

class PrintingModule {
 public:
  explicit PrintingModule(const QString& path);
  PrintingModule(const PrintingModule&) = delete;
  PrintingModule& operator=(const PrintingModule&) = delete;

  // data/host_printing.so (host_printing.dll) in the running engine's data
  // folder, else in "data" beside the executable.
  static QString programPath();

  // Each plug-in keeps the module in use: it lives at least as long.
  std::shared_ptr<engine::PdfRenderPlugin> pdfRender();
  std::shared_ptr<engine::PrintingPlugin> printing();
  bool listPrinters(std::vector<std::string>& names, std::string& error);
  std::unique_ptr<raw_printer::Job> open(const std::string& printerName, const std::string& jobTitle,
                                         std::string& error);

  // An exported function of the module, or null once it cannot be loaded.
  void* function(const char* symbol);

 private:
  LoadedModule module_;
};

}  // namespace host
