// The camera engine of data/camera.so (see camera_engine.h), on Qt
// Multimedia.

#include <app/capture/camera_engine.h>
#include <app/platform/modules.h>

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstdlib>
#include <limits>

namespace capture {
namespace {

LensFacing facingOf(const QCameraDevice& device) {
  switch (device.position()) {
    case QCameraDevice::BackFace:
      return LensFacing::back;
    case QCameraDevice::FrontFace:
      return LensFacing::front;
    default:
      return LensFacing::external;
  }
}

QCameraDevice deviceOf(const QByteArray& id) {
  const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
  for (const QCameraDevice& d : devices)
    if (d.id() == id) return d;
  return {};
}

// The format nearest 640 x 480 in pixel count.
QCameraFormat mediumFormat(const QCameraDevice& device) {
  QCameraFormat best;
  long long bestDistance = std::numeric_limits<long long>::max();
  const QList<QCameraFormat> formats = device.videoFormats();
  for (const QCameraFormat& f : formats) {
    const long long pixels = static_cast<long long>(f.resolution().width()) * f.resolution().height();
    const long long distance = std::llabs(pixels - 640LL * 480LL);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = f;
    }
  }
  return best;
}

QCamera::FlashMode qtFlash(FlashMode mode) {
  switch (mode) {
    case FlashMode::automatic:
      return QCamera::FlashAuto;
    case FlashMode::always:
      return QCamera::FlashOn;
    case FlashMode::off:
      break;
  }
  return QCamera::FlashOff;
}

class QtCameraDevice : public CameraDevice {
 public:
  explicit QtCameraDevice(const QByteArray& cameraId) {
    const QCameraDevice device = deviceOf(cameraId);
    camera_ = new QCamera(device, &owner_);
    if (const QCameraFormat format = mediumFormat(device); !format.isNull()) camera_->setCameraFormat(format);
    session_ = new QMediaCaptureSession(&owner_);
    sink_ = new QVideoSink(&owner_);
    still_ = new QImageCapture(&owner_);
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    session_->setImageCapture(still_);
    // Converted once here, for the preview and the barcode reader alike.
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, &owner_, [this](const QVideoFrame& frame) {
      if (listeners_.frame) listeners_.frame(frame.toImage());
    });
    QObject::connect(camera_, &QCamera::torchModeChanged, &owner_, [this] {
      if (listeners_.torchChanged) listeners_.torchChanged(torchOn());
    });
    QObject::connect(camera_, &QCamera::activeChanged, &owner_, [this](bool active) {
      if (listeners_.activeChanged) listeners_.activeChanged(active);
    });
    QObject::connect(still_, &QImageCapture::imageSaved, &owner_, [this](int id, const QString& file) {
      if (listeners_.pictureSaved) listeners_.pictureSaved(id, file);
    });
    QObject::connect(still_, &QImageCapture::errorOccurred, &owner_,
                     [this](int id, QImageCapture::Error, const QString& text) {
                       if (listeners_.pictureFailed) listeners_.pictureFailed(id, text);
                     });
    QObject::connect(camera_, &QCamera::errorOccurred, &owner_, [this](QCamera::Error, const QString& text) {
      if (listeners_.failed) listeners_.failed(text);
    });
  }
  ~QtCameraDevice() override {
    QObject::disconnect(&owner_, nullptr, nullptr, nullptr);
    listeners_ = {};
    camera_->stop();
  }

  void setListeners(Listeners listeners) override { listeners_ = std::move(listeners); }
  void start() override { camera_->start(); }
  void stop() override { camera_->stop(); }
  bool isActive() const override { return camera_->isActive(); }
  QString error() const override {
    return camera_->error() == QCamera::NoError ? QString() : camera_->errorString();
  }
  bool isFlashModeSupported(FlashMode mode) const override {
    return camera_->isFlashModeSupported(qtFlash(mode));
  }
  void setFlashMode(FlashMode mode) override { camera_->setFlashMode(qtFlash(mode)); }
  bool hasTorch() const override { return camera_->isTorchModeSupported(QCamera::TorchOn); }
  bool torchOn() const override { return camera_->torchMode() == QCamera::TorchOn; }
  void setTorch(bool on) override { camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff); }
  bool readyForPicture() const override { return still_->isReadyForCapture(); }
  int captureToFile(const QString& path) override { return still_->captureToFile(path); }

 private:
  // Parent of the Qt objects, and the context of their connections.
  QObject owner_;
  QCamera* camera_ = nullptr;
  QMediaCaptureSession* session_ = nullptr;
  QVideoSink* sink_ = nullptr;
  QImageCapture* still_ = nullptr;
  Listeners listeners_;
};

class QtCameraEngine : public CameraEngine {
 public:
  QList<CameraInfo> cameras() override {
    QList<CameraInfo> out;
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    for (const QCameraDevice& d : devices) out.append({d.id(), d.description(), facingOf(d)});
    return out;
  }
  std::unique_ptr<CameraDevice> make(const QByteArray& id) override {
    return std::make_unique<QtCameraDevice>(id);
  }
};

}  // namespace
}  // namespace capture

ORBAY_MODULE_EXPORT capture::CameraEngine* orbay_camera_engine() {
  static capture::QtCameraEngine* engine = new capture::QtCameraEngine;
  return engine;
}
