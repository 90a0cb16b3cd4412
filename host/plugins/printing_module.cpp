// The entry points of data/host_printing.so over the plug-ins and the raw
// printer calls it holds.

#include <host/plugins/pdf_render.h>
#include <host/plugins/printing.h>
#include <host/plugins/printing_module.h>

#if defined(_WIN32)
#define ORBAY_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define ORBAY_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ORBAY_MODULE_EXPORT engine::PdfRenderPlugin* orbay_printing_pdf_render() {
  static host::PdfRender* plugin = new host::PdfRender;
  return plugin;
}

ORBAY_MODULE_EXPORT engine::PrintingPlugin* orbay_printing_printing() {
  static host::Printing* plugin = new host::Printing;
  return plugin;
}

ORBAY_MODULE_EXPORT bool orbay_printing_list_printers(std::vector<std::string>& names, std::string& error) {
  return host::raw_printer::listPrinters(names, error);
}

ORBAY_MODULE_EXPORT host::raw_printer::Job* orbay_printing_open_raw(const std::string& printerName,
                                                                    const std::string& jobTitle,
                                                                    std::string& error) {
  return host::raw_printer::open(printerName, jobTitle, error).release();
}
