#pragma once
// The exported functions of data/host_printing.so (see printing_side.h).

#include <host/plugins/raw_printer.h>

#include <engine/plugins.h>

#include <string>
#include <vector>

namespace host::printing_module {

inline constexpr const char* kFile = "host_printing";
// engine::PdfRenderPlugin* and engine::PrintingPlugin*, each living as long
// as the process.
inline constexpr const char* kPdfRender = "orbay_printing_pdf_render";
inline constexpr const char* kPrinting = "orbay_printing_printing";
using PdfRenderEntry = engine::PdfRenderPlugin* (*)();
using PrintingEntry = engine::PrintingPlugin* (*)();
// raw_printer::listPrinters and raw_printer::open; the job is the caller's.
inline constexpr const char* kListPrinters = "orbay_printing_list_printers";
inline constexpr const char* kOpenRaw = "orbay_printing_open_raw";
using ListPrintersEntry = bool (*)(std::vector<std::string>& names, std::string& error);
using OpenRawEntry = raw_printer::Job* (*)(const std::string& printerName, const std::string& jobTitle,
                                           std::string& error);

}  // namespace host::printing_module
