#include <host/plugins/pdf_render.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

namespace host {

namespace {

QString loadFailure(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
      return QStringLiteral("The PDF is protected by a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("The PDF uses an unsupported protection");
    case QPdfDocument::Error::InvalidFileFormat:
    case QPdfDocument::Error::DataNotYetAvailable:
      return QStringLiteral("The file is not a readable PDF");
    default:
      return QStringLiteral("The PDF could not be read");
  }
}

class QtRenderedPdf : public engine::RenderedPdf {
 public:
  explicit QtRenderedPdf(const QByteArray& pdf) : bytes_(pdf) {
    buffer_.setData(bytes_);
    buffer_.open(QIODevice::ReadOnly);
  }

  QString load() {
    document_.load(&buffer_);
    if (document_.status() != QPdfDocument::Status::Ready) return loadFailure(document_.error());
    if (document_.pageCount() <= 0) return QStringLiteral("The PDF has no pages");
    return {};
  }

  int pageCount() const override { return document_.pageCount(); }

  QSizeF pageSize(int page) const override {
    if (page < 0 || page >= pageCount()) return {};
    return document_.pagePointSize(page);
  }

  QImage render(int page, QSize pixels, const QColor& paper) override {
    if (page < 0 || page >= pageCount() || pixels.isEmpty()) return {};
    QImage drawn = document_.render(page, pixels);
    if (drawn.isNull()) return {};
    QImage page_(drawn.size(), QImage::Format_RGB32);
    page_.fill(paper);
    QPainter painter(&page_);
    painter.drawImage(0, 0, drawn);
    return page_;
  }

 private:
  QByteArray bytes_;
  QBuffer buffer_;
  mutable QPdfDocument document_;
};

}  // namespace

std::unique_ptr<engine::RenderedPdf> PdfRender::open(const QByteArray& pdf, QString* error) {
  auto document = std::make_unique<QtRenderedPdf>(pdf);
  const QString failure = document->load();
  if (!failure.isEmpty()) {
    if (error) *error = failure;
    return nullptr;
  }
  return document;
}

}  // namespace host
