#pragma once

#include <engine/plugins.h>

namespace host {

// PDF pages through QtPdf.
class PdfRender : public engine::PdfRenderPlugin {
 public:
  std::unique_ptr<engine::RenderedPdf> open(const QByteArray& pdf, QString* error) override;
};

}  // namespace host
