#include <app/capture/barcode_decoder.h>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThreadPool>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <atomic>
#include <exception>

namespace capture {

QStringList readBarcodes(const QImage& image) {
  if (image.isNull()) return {};
  // One byte of grey per pixel is all the reader looks at.
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              static_cast<int>(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  QStringList texts;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
    if (result.isValid()) texts << QString::fromStdString(result.text());
  return texts;
}

struct FrameDecoder::Shared {
  Decode decode;
  std::atomic<bool> busy{false};
  std::atomic<int> dropped{0};
};

FrameDecoder::FrameDecoder(QObject* parent, Decode decode)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->decode = std::move(decode);
}

// A decode still running keeps the shared state alive and delivers to
// nobody: its answer is posted to the application and finds the decoder gone.
FrameDecoder::~FrameDecoder() = default;

bool FrameDecoder::offer(const QImage& image) {
  return take([image] { return image; });
}

bool FrameDecoder::take(std::function<QImage()> picture) {
  if (shared_->busy.exchange(true)) {
    ++shared_->dropped;
    return false;
  }
  QPointer<FrameDecoder> self(this);
  auto shared = shared_;
  QThreadPool::globalInstance()->start([shared, self, picture = std::move(picture)] {
    QStringList codes;
    try {
      codes = shared->decode(picture());
    } catch (const std::exception& e) {
      qWarning().noquote() << "Barcode decode error: " + QString::fromUtf8(e.what());
    }
    // Busy until the answer is on the UI thread, so answers arrive in order
    // and one at a time.
    QMetaObject::invokeMethod(
        qApp,
        [shared, self, codes] {
          shared->busy = false;
          if (self) Q_EMIT self->decoded(codes);
        },
        Qt::QueuedConnection);
  });
  return true;
}

bool FrameDecoder::busy() const { return shared_->busy.load(); }
int FrameDecoder::dropped() const { return shared_->dropped.load(); }

}  // namespace capture
