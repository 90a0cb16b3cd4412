#include <app/capture/camera.h>

#include <app/platform/modules.h>
#include <app/platform/private_files.h>

#include <QDebug>
#include <QDir>
#include <QUuid>

#include <QCoroSignal>

#include <tuple>

namespace capture {

CameraEngine* cameraEngine() {
  static CameraEngine* engine = [] {
    QString why;
    auto entry = reinterpret_cast<CameraEntry>(platform::moduleFunction(kCameraModule, kCameraEntry, &why));
    if (!entry) {
      qWarning().noquote() << QStringLiteral("Camera module not loaded: ") + why;
      return static_cast<CameraEngine*>(nullptr);
    }
    return entry();
  }();
  return engine;
}

QList<CameraInfo> availableCameras() {
  CameraEngine* engine = cameraEngine();
  return engine ? engine->cameras() : QList<CameraInfo>{};
}

// ---- Camera

Camera::Camera(const CameraInfo& info, QObject* parent) : QObject(parent), info_(info) {
  CameraEngine* engine = cameraEngine();
  if (!engine) return;
  device_ = engine->make(info.id);
  CameraDevice::Listeners listeners;
  listeners.frame = [this](const QImage& picture) { Q_EMIT frame(picture); };
  listeners.torchChanged = [this](bool on) { Q_EMIT torchChanged(on); };
  listeners.activeChanged = [this](bool active) {
    if (active) Q_EMIT opened(QString());
  };
  // Either answer ends a picture's wait: its file saved, or an error for it.
  listeners.pictureSaved = [this](int id, const QString& file) {
    if (id == pictureId_) Q_EMIT pictureDone(file, QString());
  };
  listeners.pictureFailed = [this](int id, const QString& text) {
    if (id == pictureId_ || id == -1)
      Q_EMIT pictureDone(QString(), text.isEmpty() ? QStringLiteral("capture failed") : text);
  };
  listeners.failed = [this](const QString& text) {
    const QString error = text.isEmpty() ? QStringLiteral("camera error") : text;
    Q_EMIT opened(error);
    Q_EMIT failed(error);
  };
  device_->setListeners(std::move(listeners));
}

Camera::~Camera() {
  if (device_) device_->stop();
}

QCoro::Task<> Camera::open() {
  if (!device_) throw CameraError("no camera service");
  if (device_->isActive()) co_return;
  if (const QString error = device_->error(); !error.isEmpty()) throw CameraError(error.toStdString());
  QPointer<Camera> self(this);
  auto finished = qCoro(this, &Camera::opened);
  device_->start();
  const QString error = co_await finished;
  if (!self) throw CameraError("camera released while opening");
  if (!error.isEmpty()) throw CameraError(error.toStdString());
}

void Camera::start() {
  if (device_) device_->start();
}
void Camera::stop() {
  if (device_) device_->stop();
}
bool Camera::isActive() const { return device_ && device_->isActive(); }

void Camera::setFlashMode(FlashMode mode) {
  if (!device_ || !device_->isFlashModeSupported(mode))
    throw CameraError("flash mode not supported by this camera");
  device_->setFlashMode(mode);
  flash_ = mode;
}

bool Camera::hasTorch() const { return device_ && device_->hasTorch(); }
bool Camera::torchOn() const { return device_ && device_->torchOn(); }

void Camera::setTorch(bool on) {
  if (!isActive() || !hasTorch()) return;
  device_->setTorch(on);
}

QCoro::Task<QString> Camera::takePicture() {
  if (!device_ || !device_->readyForPicture()) throw CameraError("camera not ready for a picture");
  // The program's own work folder, never the system's shared one; the page
  // that takes the picture in removes it once it has its copy.
  QString folder;
  try {
    folder = platform::privateTempFolder();
  } catch (const std::exception& e) {
    throw CameraError(e.what());
  }
  const QString target = QDir(folder).filePath(
      QStringLiteral("camera_") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"));
  QPointer<Camera> self(this);
  pictureId_ = device_->captureToFile(target);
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

bool BarcodeScanner::hasCameraService() { return !availableCameras().isEmpty(); }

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
    connect(camera_.get(), &Camera::frame, this, [this](const QImage& picture) {
      Q_EMIT frame(picture);
      decoder_->offer(picture);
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
