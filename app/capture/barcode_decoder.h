#pragma once
// Reading barcodes out of camera pictures. A camera delivers thirty pictures
// a second and a decode can take longer than that, so pictures are decoded
// one at a time on a worker thread, and a picture that arrives while one is
// being decoded is dropped rather than queued: a queue would only ever show
// the user an older and older picture's code.
//
//   auto* decoder = new capture::FrameDecoder(this);
//   connect(camera, &capture::Camera::frame, decoder, [decoder](const QImage& picture) {
//     decoder->offer(picture);
//   });
//   connect(decoder, &capture::FrameDecoder::decoded, this, &Scanner::onCodes);

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace capture {

// The texts of every barcode or QR code found anywhere in `image`, in the
// order the reader finds them; a code without text (binary content) gives an
// empty text. Blocking: seconds on a large picture, so keep it off the UI
// thread.
QStringList readBarcodes(const QImage& image);

class FrameDecoder : public QObject {
  Q_OBJECT
 public:
  using Decode = std::function<QStringList(const QImage&)>;

  // `decode` runs on the worker (readBarcodes unless told).
  explicit FrameDecoder(QObject* parent = nullptr, Decode decode = readBarcodes);
  ~FrameDecoder() override;

  // Hands a picture to the worker. False, and the picture dropped, while
  // the previous one's answer has not been delivered yet. UI thread.
  bool offer(const QImage& image);

  bool busy() const;
  // Pictures dropped so far.
  int dropped() const;

 Q_SIGNALS:
  // On the UI thread, once per picture taken, with what decode answered
  // (possibly nothing).
  void decoded(const QStringList& codes);

 private:
  bool take(std::function<QImage()> picture);

  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace capture
