#include <host/plugins/pdf_render.h>
#include <host/plugins/printing.h>
#include <host/plugins/printing_side.h>

namespace host {

std::shared_ptr<engine::PdfRenderPlugin> makePdfRender() { return std::make_shared<PdfRender>(); }
std::shared_ptr<engine::PrintingPlugin> makePrinting() { return std::make_shared<Printing>(); }

}  // namespace host
