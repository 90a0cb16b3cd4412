#include <tests/support/qr_reader.h>

// The reader's texts as UTF-8 (its newer form).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace test_support {

QStringList readQrCodes(const QImage& picture) {
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  auto results = ZXing::ReadBarcodes(view, hints);
  std::sort(results.begin(), results.end(), [](const ZXing::Result& a, const ZXing::Result& b) {
    return a.position().topLeft().y < b.position().topLeft().y;
  });
  QStringList out;
  for (const auto& r : results)
    if (r.isValid()) out << QString::fromStdString(r.text());
  return out;
}

}  // namespace test_support
