// The program's printing side: everything through the printing module in its
// data folder (see printing_side.h and printing_loaded.h).

#include <host/plugins/printing_loaded.h>
#include <host/plugins/printing_side.h>

namespace host {

namespace {

// Stays for the life of the process: jobs and plug-ins use it to the end.
PrintingModule& programModule() {
  static PrintingModule* module = new PrintingModule(PrintingModule::programPath());
  return *module;
}

}  // namespace

std::shared_ptr<engine::PdfRenderPlugin> makePdfRender() { return programModule().pdfRender(); }
std::shared_ptr<engine::PrintingPlugin> makePrinting() { return programModule().printing(); }

namespace raw_printer {

bool listPrinters(std::vector<std::string>& names, std::string& error) {
  return programModule().listPrinters(names, error);
}

std::unique_ptr<Job> open(const std::string& printerName, const std::string& jobTitle, std::string& error) {
  return programModule().open(printerName, jobTitle, error);
}

}  // namespace raw_printer

}  // namespace host
