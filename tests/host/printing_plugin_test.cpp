// The "printing" plug-in: the job takes the given name and every page of
// the document (on a printer drawn at its resolution, into a PDF file the
// document itself); the dialog opens without blocking and a closed dialog
// answers "cancelled".

#include <host/plugins/pdf_render.h>
#include <host/plugins/printing.h>

#include <engine/plugin_registry.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Three pages of one inch square: each is drawn as an image at the
// printer's resolution, and an A4 page at 1200 dpi is half a gigabyte of
// pixels to draw and compress.
QByteArray threePages() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QSizeF(72, 72), QPageSize::Point));
  writer.setPageMargins({});
  writer.setResolution(72);
  {
    QPainter painter(&writer);
    for (int page = 0; page < 3; ++page) {
      if (page > 0) writer.newPage();
      painter.fillRect(QRectF(0, 0, 20 * (page + 1), 20), Qt::black);
    }
  }
  return buffer.data();
}

QString pdfinfo(const QString& path) {
  QProcess p;
  p.start("pdfinfo", {path});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintingPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::plugins().unregisterPlugin("pdf_render");
    engine::plugins().registerPlugin("pdf_render", std::make_shared<host::PdfRender>());
  }
  void TearDown() override { engine::plugins().unregisterPlugin("pdf_render"); }
};

// "Print to file" as PDF writes the document itself: its pages, its text
// and its fonts, as small as it was, not a picture of each page.
TEST_F(PrintingPlugin, PrintingToAPdfFileKeepsTheDocumentItself) {
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("printed.pdf"));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    painter.drawText(QPointF(72, 72), QStringLiteral("INV-LW0123456789abcdef0123456789abcdef-0042"));
  }
  const QByteArray pdf = buffer.data();
  EXPECT_EQ(host::Printing::printOn(printer, pdf, "Quotation_Q-1.pdf"), "");
  EXPECT_EQ(printer.docName(), "Quotation_Q-1.pdf");
  QFile printed(dir.filePath("printed.pdf"));
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_EQ(printed.readAll(), pdf) << "the document as it was, fonts and text included";
  const QString info = pdfinfo(dir.filePath("printed.pdf"));
  EXPECT_TRUE(QRegularExpression("Pages:\\s+1\\b").match(info).hasMatch()) << info.toStdString();
  // Every page of a longer one.
  EXPECT_EQ(host::Printing::printOn(printer, threePages(), "Invoice_INV-1.pdf"), "");
  EXPECT_EQ(printer.docName(), "Invoice_INV-1.pdf");
  const QString three = pdfinfo(dir.filePath("printed.pdf"));
  EXPECT_TRUE(QRegularExpression("Pages:\\s+3\\b").match(three).hasMatch()) << three.toStdString();
}

TEST_F(PrintingPlugin, TellsWhatKeepsAJobFromPrinting) {
  QTemporaryDir dir;
  QPrinter toFile(QPrinter::HighResolution);
  toFile.setOutputFormat(QPrinter::PdfFormat);
  toFile.setOutputFileName(dir.filePath("printed.pdf"));
  EXPECT_FALSE(host::Printing::printOn(toFile, "no pdf", "x").isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("printed.pdf"))) << "nothing is written for what is no PDF";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  EXPECT_FALSE(host::Printing::printOn(printer, "no pdf", "x").isEmpty());
  engine::plugins().unregisterPlugin("pdf_render");
  EXPECT_EQ(host::Printing::printOn(printer, threePages(), "x"),
            "PDF pages cannot be drawn on this computer");
}

TEST_F(PrintingPlugin, TheDialogOpensWithoutWaitingAndACloseIsACancel) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  host::Printing printing;
  std::optional<engine::PrintingPlugin::Outcome> outcome;
  printing.printPdf(threePages(), "Invoice_INV-1.pdf", &parent,
                    [&](engine::PrintingPlugin::Outcome o) { outcome = o; });
  EXPECT_FALSE(outcome) << "the call returns while the dialog is open";
  QPrintDialog* dialog = parent.findChild<QPrintDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  dialog->reject();
  QElapsedTimer t;
  t.start();
  while (!outcome && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->cancelled);
  EXPECT_FALSE(outcome->printed);
}

}  // namespace
