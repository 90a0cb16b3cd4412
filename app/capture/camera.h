#pragma once
// The camera under the capture screens, in the few operations they use:
// list the cameras, open one, show its pictures, take a still, flash and
// torch; and the barcode scanner, a camera whose pictures go to the barcode
// reader. Everything Qt Multimedia stays in the camera module behind it
// (camera_engine.h), so a screen (the scanner dialog, the camera page, a
// barcode field elsewhere) reuses it as is.
//
// No camera service (no camera, a platform without one, or no camera
// module) is an empty availableCameras(): nothing is ever opened and nothing
// fails loudly.

#include <app/capture/barcode_decoder.h>
#include <app/capture/camera_engine.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <stdexcept>

namespace capture {

// A camera operation failed; the message says why (for the log).
class CameraError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cameras the platform reports, in its order; empty without a camera
// service.
QList<CameraInfo> availableCameras();

// One opened camera: a live picture stream, stills to a temporary file, the
// flash of stills and the torch. Created closed; open() starts it.
class Camera : public QObject {
  Q_OBJECT
 public:
  // Pictures at about 640 x 480 when the camera offers it (enough to read
  // a code or fill a profile picture, light on the decoder), no sound.
  explicit Camera(const CameraInfo& info, QObject* parent = nullptr);
  ~Camera() override;

  const CameraInfo& info() const { return info_; }
  // Starts the camera and completes once it delivers pictures. Throws
  // CameraError when it reports an error first.
  QCoro::Task<> open();
  void start();
  void stop();
  bool isActive() const;

  // Throws CameraError when the camera has no such mode.
  void setFlashMode(FlashMode mode);
  FlashMode flashMode() const { return flash_; }
  bool hasTorch() const;
  bool torchOn() const;
  // Ignored while the camera does not run or has no torch.
  void setTorch(bool on);

  // Takes a still into a new file of the program's own temporary folder
  // (platform::privateTempFolder) and completes with its path; whoever takes
  // the picture in removes the file. Throws CameraError when it fails.
  QCoro::Task<QString> takePicture();

 Q_SIGNALS:
  void frame(const QImage& picture);
  void torchChanged(bool on);
  void failed(const QString& error);
  // open() is over: an empty error when the camera runs.
  void opened(const QString& error);
  // takePicture() is over: the file, or an error.
  void pictureDone(const QString& path, const QString& error);

 private:
  CameraInfo info_;
  FlashMode flash_ = FlashMode::off;
  // Null without a camera engine.
  std::unique_ptr<CameraDevice> device_;
  int pictureId_ = -2;
};

// Reads codes from the first back camera (else the first camera): each
// picture goes to a FrameDecoder, and a code that stays in view is reported
// once, when it comes into view.
class BarcodeScanner : public QObject {
  Q_OBJECT
 public:
  explicit BarcodeScanner(QObject* parent = nullptr);
  ~BarcodeScanner() override;

  // Opens and starts the camera. Throws CameraError when there is no
  // camera (hasCameraService() false) or it fails to start.
  QCoro::Task<> start();
  // Stops the camera; it stays opened for a later start().
  QCoro::Task<> stop();
  bool running() const;
  static bool hasCameraService();

  bool torchOn() const;
  void toggleTorch();

  FrameDecoder* decoder() const { return decoder_; }
  // Hands a decoder's answer through the duplicate filter, as a camera
  // picture's answer goes (for the screens' tests).
  void takeCodes(const QStringList& codes);

 Q_SIGNALS:
  // The texts newly in view, in the reader's order (some may be empty).
  void detected(const QStringList& codes);
  void frame(const QImage& picture);
  void torchChanged(bool on);
  // The camera reported an error while opening or running.
  void failed(const QString& error);

 private:
  std::unique_ptr<Camera> camera_;
  FrameDecoder* decoder_ = nullptr;
  QStringList inView_;
};

}  // namespace capture
