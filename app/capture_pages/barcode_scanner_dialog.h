#pragma once
// Reads one barcode or QR code with the camera and hands its text on once
// the dialog has closed, so a caller that opens another screen from the
// answer opens it over its own screen, not over the dialog.
//
//   auto scanning = capture::BarcodeScannerDialog::scan(this);
//   const std::optional<QString> code = co_await scanning;
//
// Without a camera the box stays black under its guide frame, no code ever
// comes, and "Cancel" closes the dialog.

#include <app/capture/camera.h>
#include <app/capture/capture_signs.h>
#include <app/ui/tap_surface.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace ui {
class Text;
}

namespace capture {

class CameraBox;
class PillButton;

class BarcodeScannerDialog : public QDialog {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QString& text)>;

  // `onScanned` runs with the accepted code after the dialog has closed;
  // never when it closes without one.
  explicit BarcodeScannerDialog(Callback onScanned = {}, QWidget* parent = nullptr);
  ~BarcodeScannerDialog() override;

  // Opens the dialog over the window of `from` (the main one when null) and
  // completes with the code, or nothing. `dismissible`: a tap outside the
  // card closes it too.
  static QCoro::Task<std::optional<QString>> scan(QWidget* from = nullptr, bool dismissible = false);

  void setDismissible(bool dismissible) { dismissible_ = dismissible; }
  bool handled() const { return handled_; }
  BarcodeScanner* scanner() const { return scanner_; }
  // The camera box, its "Requesting camera permission..." display, the two
  // buttons.
  QWidget* cameraBox() const;
  bool showsPermissionWait() const;
  PillButton* flashButton() const { return flash_; }
  PillButton* cancelButton() const { return cancel_; }

  // A detection: the codes of one picture, as the scanner reports them.
  QCoro::Task<> onDetection(QStringList codes);
  // "Cancel": stops and releases the scanner and closes without a code.
  QCoro::Task<> cancel();

  void done(int result) override;

 Q_SIGNALS:
  // The accepted code, after the dialog has closed (as the callback runs).
  void scanned(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> startScanner();
  void enterErrorState();
  void retryLater(int ms);
  void releaseScanner();
  void onApplicationState(Qt::ApplicationState state);
  void showTorch(bool on);
  bool stillShown() const { return !closed_ && isVisible(); }
  bool landscape() const;
  QRect cardRect() const;
  void placeCard();

  Callback onScanned_;
  QPointer<BarcodeScanner> scanner_;
  bool handled_ = false;
  bool closed_ = false;
  bool started_ = false;
  bool errorState_ = false;
  bool dismissible_ = false;
  QWidget* card_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  CameraBox* box_ = nullptr;
  PillButton* flash_ = nullptr;
  PillButton* cancel_ = nullptr;
  QMetaObject::Connection appState_;
};

// A rounded button of the scanner: a sign and a label on a coloured ground.
class PillButton : public ui::TapSurface {
  Q_OBJECT
 public:
  PillButton(const QString& label, ui::Action action, QWidget* parent = nullptr);
  void setLook(const QString& label, std::optional<Sign> sign, const QColor& fill, const QColor& ink,
               bool raised);
  ui::Text* label() const { return label_; }
  QColor fill() const { return fill_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::Text* label_ = nullptr;
  QLabel* sign_ = nullptr;
  QColor fill_;
  QColor ink_;
  bool raised_ = false;
};

}  // namespace capture
