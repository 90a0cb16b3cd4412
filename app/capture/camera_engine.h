#pragma once
// The camera engine under capture::Camera. Qt Multimedia and the libraries
// under it (the sound server's client, the codecs) would be loaded and bound
// at every start of a program that links them, and only the capture screens
// use a camera, so the engine lives in a module of its own (data/camera.so,
// app/capture/camera_module/), loaded through platform::moduleFunction at
// the first use. Pictures cross it as images. A module that cannot be loaded
// is a machine without cameras.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace capture {

enum class LensFacing { back, front, external };
enum class FlashMode { off, automatic, always };

struct CameraInfo {
  QByteArray id;
  QString name;
  LensFacing facing = LensFacing::external;
};

// One camera of the engine, made closed. Used on the UI thread, where its
// listeners are called.
class CameraDevice {
 public:
  struct Listeners {
    std::function<void(const QImage& picture)> frame;
    std::function<void(bool on)> torchChanged;
    std::function<void(bool active)> activeChanged;
    std::function<void(const QString& error)> failed;
    // A still of captureToFile: its file, or why there is none (`id` -1
    // for a failure of no particular still).
    std::function<void(int id, const QString& file)> pictureSaved;
    std::function<void(int id, const QString& error)> pictureFailed;
  };

  virtual ~CameraDevice() = default;
  virtual void setListeners(Listeners listeners) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // Empty while the camera has no error.
  virtual QString error() const = 0;
  virtual bool isFlashModeSupported(FlashMode mode) const = 0;
  virtual void setFlashMode(FlashMode mode) = 0;
  virtual bool hasTorch() const = 0;
  virtual bool torchOn() const = 0;
  virtual void setTorch(bool on) = 0;
  virtual bool readyForPicture() const = 0;
  // Starts a still into `path`; its answer comes to the listeners by the
  // returned id.
  virtual int captureToFile(const QString& path) = 0;
};

class CameraEngine {
 public:
  virtual ~CameraEngine() = default;
  // The cameras the platform reports, in its order.
  virtual QList<CameraInfo> cameras() = 0;
  // The camera of `id` (the platform's default for an unknown id), with
  // pictures at about 640 x 480 when it offers that, and no sound.
  virtual std::unique_ptr<CameraDevice> make(const QByteArray& id) = 0;
};

inline constexpr const char* kCameraModule = "camera";
// CameraEngine*, living as long as the process.
inline constexpr const char* kCameraEntry = "orbay_camera_engine";
using CameraEntry = CameraEngine* (*)();

// The module's engine, or null (its reason logged once) when it cannot be
// loaded.
CameraEngine* cameraEngine();

}  // namespace capture
