#pragma once

#include <engine/plugins.h>

class QPrinter;

namespace host {

// PDF documents on the system's printers through QtPrintSupport; the pages
// are drawn by the "pdf_render" plug-in at the printer's resolution.
class Printing : public engine::PrintingPlugin {
 public:
  bool canPrint() const override;
  void printPdf(const QByteArray& pdf, const QString& jobName, QWidget* parent, Callback done) override;

  // Prints without a dialog on `printer` (the dialog's answer, and tests
  // that print into a PDF file); an empty text on success, else the error.
  static QString printOn(QPrinter& printer, const QByteArray& pdf, const QString& jobName);
};

}  // namespace host
