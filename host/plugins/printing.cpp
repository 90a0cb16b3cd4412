#include <host/plugins/printing.h>

#include <engine/plugin_registry.h>

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <utility>

namespace host {

bool Printing::canPrint() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QString Printing::printOn(QPrinter& printer, const QByteArray& pdf, const QString& jobName) {
  auto* render = engine::plugins().get<engine::PdfRenderPlugin>("pdf_render");
  printer.setDocName(jobName);
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    // "Print to file" as PDF: the document itself, with its fonts and its
    // text, not pictures of its pages (which would be large and hold no
    // text a reader can find or copy).
    QString error;
    if (render && !render->open(pdf, &error)) return error;
    QSaveFile file(printer.outputFileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
      return QStringLiteral("The file could not be written");
    return {};
  }
  if (!render) return QStringLiteral("PDF pages cannot be drawn on this computer");
  QString error;
  std::unique_ptr<engine::RenderedPdf> doc = render->open(pdf, &error);
  if (!doc) return error;
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) return QStringLiteral("The printer could not start the job");
  const int dpi = printer.resolution();
  for (int page = 0; page < doc->pageCount(); ++page) {
    if (page > 0 && !printer.newPage()) {
      painter.end();
      return QStringLiteral("The printer refused a new page");
    }
    const QSizeF points = doc->pageSize(page);
    const QSize pixels(int(std::lround(points.width() / 72.0 * dpi)),
                       int(std::lround(points.height() / 72.0 * dpi)));
    // The printer's own paper shows through: nothing is drawn under the page.
    const QImage image = doc->render(page, pixels, Qt::transparent);
    if (image.isNull()) {
      painter.end();
      return QStringLiteral("A page could not be drawn");
    }
    // The page at its own size from the paper's corner, shrunk only when
    // the paper is smaller.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    QSizeF target = QSizeF(pixels);
    if (target.width() > paper.width() || target.height() > paper.height())
      target = target.scaled(paper.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), target), image);
  }
  painter.end();
  return {};
}

void Printing::printPdf(const QByteArray& pdf, const QString& jobName, QWidget* parent, Callback done) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(jobName);
  auto* dialog = new QPrintDialog(printer.get(), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(jobName);
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, jobName, done, answered](int result) {
    if (std::exchange(*answered, true)) return;
    Outcome out;
    if (result != QDialog::Accepted) {
      out.cancelled = true;
    } else {
      out.error = printOn(*printer, pdf, jobName);
      out.printed = out.error.isEmpty();
    }
    done(out);
  });
  dialog->open();
}

}  // namespace host
