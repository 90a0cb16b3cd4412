#pragma once

#include <app/store/record.h>
#include <app/ui/navigator.h>

#include <QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace users {

class DesignBoard;
class PinDots;
class _LoginGreenFramePainter;

// The gate of the system: a four-digit PIN on a large keypad, or, for the
// shop layouts pos3 to pos6, a user name and a four-digit password. The
// person found (the primary user or an active staff user) gets the
// dashboard, which replaces every route. The screen also keeps the window
// compact while nobody is logged in and owns the exit of the program.
// It refuses to be popped: Back starts the exit flow instead.
class LoginPage : public QWidget, public ui::PopGuard {
  Q_OBJECT
 public:
  explicit LoginPage(QWidget* parent = nullptr);
  ~LoginPage() override;

  bool canPopNow() const override { return false; }
  void onPopRefused() override;

  // State, as the screen shows it.
  bool loaded() const { return loaded_; }
  bool loadFailed() const { return loadFailed_; }
  // The start data is in and waits for the page's first frame to be shown.
  bool startDataWaiting() const { return bool(afterFirstFrame_); }
  bool credentialMode() const { return credentialMode_; }
  bool passwordShown() const { return passwordShown_; }
  bool busy() const { return busy_; }
  bool exiting() const { return exiting_; }
  const QString& pinText() const { return pin_; }
  const QString& primaryEmail() const { return primaryEmail_; }
  // The credential form's fields; null until that form is first shown.
  QLineEdit* userNameField() const { return userName_; }
  QLineEdit* passwordField() const { return password_; }
  std::optional<QRectF> savedBounds() const { return savedBounds_; }

  // Operations of the screen (the keys and buttons call them).
  QCoro::Task<> loadCompanies();
  void _onNumPress(int digit);
  void _onBackspace();
  QCoro::Task<> _login();
  void _submitCredentials();
  void _openWindowsLoginKeyboard();
  QCoro::Task<> _exitApp();
  void openForgotPin();
  void togglePasswordShown();

  // The login window: 920 x 517.5 logical pixels, scaled down to fit inside
  // the compact frame when that is smaller.
  static constexpr qreal kCompactWidth = 920, kCompactHeight = 517.5;

  // Resumes once the compaction has ended (done, failed, or the screen is
  // gone). The root keeps its splash in view until then, so the screen is
  // first drawn at its login size.
  QCoro::Task<> windowSettled();

 Q_SIGNALS:
  void loadFinished();
  // One attempt of _login ended; `success` when the dashboard was opened.
  void loginFinished(bool success);
  void exitFlowFinished();
  void compactionFinished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Completion;
  struct Awaiter;

  void rebuild();
  QWidget* buildLoading();
  QWidget* buildKeypad();
  QWidget* buildCredentialForm();
  void makeCredentialFields();
  void refreshBusy();
  void toast(const QString& key, const QString& error = {});
  bool isCurrentRoute() const;

  QCoro::Task<> _compactWindowsLogin();
  // The keypad's pictures, decoded on workers for the keypad to take.
  static void decodeKeypadPictures();
  QCoro::Task<> _restoreCompactLogin();
  QCoro::Task<std::optional<bool>> _confirmExit();

  bool loaded_ = false;
  bool loadFailed_ = false;
  bool drawn_ = false;
  // The start data, applied once the page's first frame is out.
  std::function<void()> afterFirstFrame_;
  bool credentialMode_ = false;
  bool passwordShown_ = false;
  bool busy_ = false;
  bool exiting_ = false;
  QString primaryEmail_;
  QString pin_;

  QStackedLayout* stack_ = nullptr;
  QWidget* view_ = nullptr;
  PinDots* dots_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QLineEdit* password_ = nullptr;
  QAction* eye_ = nullptr;
  QList<QWidget*> busyControls_;
  _LoginGreenFramePainter* frame_ = nullptr;

  std::shared_ptr<Completion> compaction_;
  std::optional<QRectF> savedBounds_;
};

}  // namespace users
