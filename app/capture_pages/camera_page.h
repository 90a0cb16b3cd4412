#pragma once
// Takes one picture with the camera and closes with the path of its file
// (in the temporary folder; the form that asked copies it where it keeps
// pictures), or with nothing when the user leaves.
//
//   auto taking = capture::CameraPage::open(this);
//   const std::optional<QString> path = co_await taking;
//
// A black page: a white ring while the camera is on its way, then the live
// picture with the close control, the flash control (back cameras), the
// shutter and the switch control (two or more cameras). Without a camera
// the page stays on its waiting screen, which has the close control too,
// and Escape leaves it as well.

#include <app/capture/camera.h>
#include <app/ui/page_scaffold.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace ui {
class TapSurface;
}

namespace capture {

class CameraStage;

class CameraPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CameraPage(QWidget* parent = nullptr);
  ~CameraPage() override;

  // Pushes the page on the navigator of `from` (the main one when null) and
  // completes with the picture's path, or nothing.
  static QCoro::Task<std::optional<QString>> open(QWidget* from = nullptr);

  bool ready() const { return ready_; }
  const QList<CameraInfo>& cameras() const { return cameras_; }
  int currentCamera() const { return current_; }
  FlashMode flashMode() const { return flash_; }
  bool isBackCamera() const;

  ui::TapSurface* closeButton() const;
  ui::TapSurface* flashButton() const;
  ui::TapSurface* shutterButton() const;
  ui::TapSurface* switchButton() const;
  QWidget* waitingRing() const;

  // The controls' work, as a tap runs it.
  void closePage();
  QCoro::Task<> switchCamera();
  QCoro::Task<> toggleFlash();
  QCoro::Task<> takePicture();

 Q_SIGNALS:
  // The page is done: the picture's path, or a null QVariant.
  void finished(const QVariant& result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> listCameras();
  QCoro::Task<> openCamera(int n);
  void setReady(bool ready);
  void leave(const QVariant& result);
  void onApplicationState(Qt::ApplicationState state);

  QList<CameraInfo> cameras_;
  std::unique_ptr<Camera> camera_;
  bool ready_ = false;
  bool left_ = false;
  bool listed_ = false;
  int current_ = 0;
  FlashMode flash_ = FlashMode::off;
  CameraStage* stage_ = nullptr;
};

}  // namespace capture
