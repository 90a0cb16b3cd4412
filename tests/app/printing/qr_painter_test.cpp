// The QR symbol drawn as squares must scan, at a small size and a large one,
// and in a PDF page as a viewer rasterises it.

#include <app/printing/qr_symbol.h>

#include <tests/support/qr_reader.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

const QString kTlv = QStringLiteral(
    "AQRTaG9wAg8zMDAwMDAwMDAwMDAwMDMDGDIwMjMtMTEtMTRUMjI6MTM6MjAuMDAwWgQGMTE1LjAwBQUxNS4wMA==");

QImage painted(const QString& text, int side, int quiet) {
  QImage picture(side + 40, side + 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  printing::paintQrSymbol(painter, QRectF(20, 20, side, side), printing::makeQrSymbol(text), Qt::black, quiet);
  return picture;
}

TEST(QrPainter, ScansBackAtSmallAndLargeSizes) {
  for (int side : {90, 400})
    for (int quiet : {0, 4}) EXPECT_EQ(test_support::readQrCodes(painted(kTlv, side, quiet)), QStringList{kTlv});
}

TEST(QrPainter, StaysInsideTheBoxAndDrawsNothingForAnInvalidSymbol) {
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  const QRectF box(50, 0, 150, 100);  // wide: the square is its height, centred
  printing::paintQrSymbol(painter, box, printing::makeQrSymbol(QStringLiteral("x")), Qt::black);
  printing::paintQrSymbol(painter, QRectF(0, 0, 40, 40), printing::QrSymbol{}, Qt::black);
  painter.end();
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (qGray(picture.pixel(x, y)) >= 128) continue;
      ++dark;
      EXPECT_GE(x, 75);
      EXPECT_LT(x, 175);
    }
  EXPECT_GT(dark, 0);
}

TEST(QrPainter, APdfPageRenderedByAViewerScans) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    printing::paintQrSymbol(painter, QRectF(40, 40, 80, 80), printing::makeQrSymbol(kTlv), Qt::black, 2);
  }
  QPdfDocument pdf;
  QBuffer reading(&buffer.buffer());
  reading.open(QIODevice::ReadOnly);
  pdf.load(&reading);
  ASSERT_EQ(pdf.status(), QPdfDocument::Status::Ready);
  const QImage page = pdf.render(0, QSize(1240, 1754));  // 150 dpi
  QImage onWhite(page.size(), QImage::Format_RGB32);
  onWhite.fill(Qt::white);
  QPainter(&onWhite).drawImage(0, 0, page);
  EXPECT_EQ(test_support::readQrCodes(onWhite), QStringList{kTlv});
}

}  // namespace
