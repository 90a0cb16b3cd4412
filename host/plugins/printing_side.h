#pragma once
// The "pdf_render" and "printing" plug-ins and the raw printer calls: their
// libraries (QtPdf, QtPrintSupport, CUPS and the forty or so libraries under
// it) are used only by screens that draw or print a document. The program
// has them in the module data/host_printing.so (printing_program.cpp), loaded
// at the first call; tests and tools link them directly
// (printing_direct.cpp).

#include <engine/plugins.h>

#include <memory>

namespace host {

std::shared_ptr<engine::PdfRenderPlugin> makePdfRender();
std::shared_ptr<engine::PrintingPlugin> makePrinting();

}  // namespace host
