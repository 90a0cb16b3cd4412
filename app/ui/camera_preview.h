#pragma once
// The widgets every camera screen shows: the live picture and the ring that
// turns while the camera is on its way.

#include <QImage>
#include <QWidget>

namespace ui {

// The live picture of a camera, scaled to fill the widget and cropped
// (`crop`) or fitted whole, on black. Shows the last picture handed to it.
class CameraPreview : public QWidget {
  Q_OBJECT
 public:
  explicit CameraPreview(QWidget* parent = nullptr);
  void setCrop(bool crop) { crop_ = crop; }
  void setCornerRadius(qreal radius) { radius_ = radius; }
  void showFrame(const QImage& picture);
  bool hasPicture() const { return !frame_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
  bool crop_ = true;
  qreal radius_ = 0;
};

// A turning white ring: the camera is on its way.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int angle_ = 0;
  int timer_ = 0;
  void timerEvent(QTimerEvent* event) override;
};

}  // namespace ui
