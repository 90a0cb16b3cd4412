#pragma once
// The product editor's barcode popup: a dialog at most 460 wide with a
// green header ("Scan Barcode", a close button), the camera's live picture
// under an aiming frame with the torch button in its corner, the hint and
// a wide "Cancel". It answers the first code the camera reads whose text,
// trimmed, is not blank, once; closing it any other way answers none.
// Without a camera the picture stays black (the capture layer's missing
// camera state) and the popup closes with "Close" or "Cancel".
//
//   auto asking = catalog::ProductBarcodeScannerPopup::scan(this);
//   if (const std::optional<QString> code = co_await asking) ...

#include <app/capture/camera.h>
#include <app/ui/camera_preview.h>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QToolButton;

namespace ui {
class Text;
}

namespace catalog {

class ProductBarcodeScannerPopup : public QDialog {
  Q_OBJECT
 public:
  explicit ProductBarcodeScannerPopup(QWidget* parent = nullptr);
  ~ProductBarcodeScannerPopup() override;

  // Opens the popup over the window of `from` and completes with the code.
  static QCoro::Task<std::optional<QString>> scan(QWidget* from);

  // One report of the camera: the codes of one picture, in order.
  void onDetection(const QStringList& codes);
  // The torch button: switches the torch, or tells that it cannot.
  void toggleFlash();

  const std::optional<QString>& code() const { return code_; }
  bool handled() const { return handled_; }
  bool torchShownOn() const { return torch_; }
  // The torch button's label as shown ("Flash On" / "Flash Off").
  QString torchLabel() const;
  // Sizes for a screen `screenWidth` wide: compact below 400.
  static bool compactFor(int screenWidth) { return screenWidth < 400; }
  QSize cameraAreaSize() const;
  QSize aimingFrameSize() const;
  QToolButton* closeButton() const { return close_; }
  QToolButton* torchButton() const { return torchButton_; }
  QWidget* cancelButton() const { return cancel_; }
  QWidget* cameraArea() const { return area_; }
  capture::BarcodeScanner* scanner() const { return scanner_; }

  static constexpr int kMaxWidth = 460;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> startCamera();
  void applyTorchLook();
  void retranslate();
  int screenWidth() const;

  QPointer<capture::BarcodeScanner> scanner_;
  std::optional<QString> code_;
  bool handled_ = false;
  bool torch_ = false;
  bool started_ = false;
  QWidget* area_ = nullptr;
  ui::CameraPreview* preview_ = nullptr;
  QWidget* frame_ = nullptr;
  QToolButton* close_ = nullptr;
  QToolButton* torchButton_ = nullptr;
  QWidget* cancel_ = nullptr;
  ui::Text* title_ = nullptr;
  ui::Text* hint_ = nullptr;
};

}  // namespace catalog
