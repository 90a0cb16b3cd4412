#include <app/capture/camera.h>

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QDebug>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QUuid>
#include <QVideoSink>

#include <QCoroSignal>

#include <cstdlib>
#include <limits>
#include <tuple>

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

}  // namespace

QList<CameraInfo> availableCameras() {
  QList<CameraInfo> out;
  const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
  for (const QCameraDevice& d : devices) out.append({d.id(), d.description(), facingOf(d)});
  return out;
}

// ---- Camera

Camera::Camera(const CameraInfo& info, QObject* parent) : QObject(parent), info_(info) {
  const QCameraDevice device = deviceOf(info.id);
  camera_ = new QCamera(device, this);
  if (const QCameraFormat format = mediumFormat(device); !format.isNull()) camera_->setCameraFormat(format);
  session_ = new QMediaCaptureSession(this);
  sink_ = new QVideoSink(this);
  still_ = new QImageCapture(this);
  session_->setCamera(camera_);
  session_->setVideoSink(sink_);
  session_->setImageCapture(still_);
  connect(sink_, &QVideoSink::videoFrameChanged, this, &Camera::frame);
  connect(camera_, &QCamera::torchModeChanged, this,
          [this] { Q_EMIT torchChanged(camera_->torchMode() == QCamera::TorchOn); });
  connect(camera_, &QCamera::activeChanged, this, [this](bool active) {
    if (active) Q_EMIT opened(QString());
  });
  // Either answer ends a picture's wait: its file saved, or an error for it.
  connect(still_, &QImageCapture::imageSaved, this, [this](int id, const QString& file) {
    if (id == pictureId_) Q_EMIT pictureDone(file, QString());
  });
  connect(still_, &QImageCapture::errorOccurred, this,
          [this](int id, QImageCapture::Error, const QString& text) {
            if (id == pictureId_ || id == -1)
              Q_EMIT pictureDone(QString(), text.isEmpty() ? QStringLiteral("capture failed") : text);
          });
  connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
    const QString error = text.isEmpty() ? QStringLiteral("camera error") : text;
    Q_EMIT opened(error);
    Q_EMIT failed(error);
  });
}

Camera::~Camera() {
  if (camera_) camera_->stop();
}

QCoro::Task<> Camera::open() {
  if (camera_->isActive()) co_return;
  if (camera_->error() != QCamera::NoError) throw CameraError(camera_->errorString().toStdString());
  QPointer<Camera> self(this);
  auto finished = qCoro(this, &Camera::opened);
  camera_->start();
  const QString error = co_await finished;
  if (!self) throw CameraError("camera released while opening");
  if (!error.isEmpty()) throw CameraError(error.toStdString());
}

void Camera::start() { camera_->start(); }
void Camera::stop() { camera_->stop(); }
bool Camera::isActive() const { return camera_->isActive(); }

void Camera::setFlashMode(FlashMode mode) {
  const QCamera::FlashMode wanted = qtFlash(mode);
  if (!camera_->isFlashModeSupported(wanted)) throw CameraError("flash mode not supported by this camera");
  camera_->setFlashMode(wanted);
  flash_ = mode;
}

bool Camera::hasTorch() const { return camera_->isTorchModeSupported(QCamera::TorchOn); }
bool Camera::torchOn() const { return camera_->torchMode() == QCamera::TorchOn; }

void Camera::setTorch(bool on) {
  if (!camera_->isActive() || !hasTorch()) return;
  camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

QCoro::Task<QString> Camera::takePicture() {
  if (!still_->isReadyForCapture()) throw CameraError("camera not ready for a picture");
  const QString target = QDir::temp().filePath(
      QStringLiteral("orbay_camera_") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"));
  QPointer<Camera> self(this);
  pictureId_ = still_->captureToFile(target);
  auto answered = qCoro(this, &Camera::pictureDone);
  const auto [path, error] = co_await answered;
  if (!self) throw CameraError("camera released while taking a picture");
  if (!error.isEmpty()) throw CameraError(error.toStdString());
  co_return path;
}

// ---- BarcodeScanner

BarcodeScanner::BarcodeScanner(QObject* parent) : QObject(parent), decoder_(new FrameDecoder(this)) {
  connect(decoder_, &FrameDecoder::decoded, this, &BarcodeScanner::takeCodes);
}

BarcodeScanner::~BarcodeScanner() = default;

bool BarcodeScanner::hasCameraService() { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<> BarcodeScanner::start() {
  if (!camera_) {
    const QList<CameraInfo> cameras = availableCameras();
    if (cameras.isEmpty()) throw CameraError("no camera service");
    CameraInfo chosen = cameras.first();
    for (const CameraInfo& c : cameras)
      if (c.facing == LensFacing::back) {
        chosen = c;
        break;
      }
    camera_ = std::make_unique<Camera>(chosen);
    connect(camera_.get(), &Camera::frame, this, [this](const QVideoFrame& f) {
      Q_EMIT frame(f);
      decoder_->offer(f);
    });
    connect(camera_.get(), &Camera::torchChanged, this, &BarcodeScanner::torchChanged);
    connect(camera_.get(), &Camera::failed, this, &BarcodeScanner::failed);
  }
  inView_.clear();
  auto opening = camera_->open();
  co_await opening;
}

QCoro::Task<> BarcodeScanner::stop() {
  if (camera_) camera_->stop();
  co_return;
}

bool BarcodeScanner::running() const { return camera_ && camera_->isActive(); }
bool BarcodeScanner::torchOn() const { return camera_ && camera_->torchOn(); }

void BarcodeScanner::toggleTorch() {
  if (camera_) camera_->setTorch(!camera_->torchOn());
}

void BarcodeScanner::takeCodes(const QStringList& codes) {
  // A code that stays in view is reported once: only texts that were not in
  // the previous picture's answer are new.
  QStringList fresh;
  for (const QString& code : codes)
    if (!inView_.contains(code)) fresh << code;
  inView_ = codes;
  if (!fresh.isEmpty()) Q_EMIT detected(fresh);
}

}  // namespace capture
