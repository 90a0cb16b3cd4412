#pragma once

#include <app/store/record.h>

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace users {

class PinFormFrame;

// Forgot PIN: before anybody is logged in, the primary user proves who they
// are by the registered e-mail (any letter case) and phone (exactly as
// stored), then sets a new PIN. Leaving the screen changes nothing.
class ForgotPinPage : public QWidget {
  Q_OBJECT
 public:
  explicit ForgotPinPage(QWidget* parent = nullptr);

  QCoro::Task<> _verifyIdentity();
  QCoro::Task<> _resetPin();

  bool busy() const { return busy_; }
  bool verified() const { return verified_; }
  const std::optional<store::Record>& verifiedAccount() const { return account_; }

  ui::CustomTextFromField* emailField() const { return email_; }
  ui::CustomTextFromField* phoneField() const { return phone_; }
  ui::CustomTextFromField* newField() const { return new_; }
  ui::CustomTextFromField* confirmField() const { return confirm_; }

 Q_SIGNALS:
  void attemptFinished(bool succeeded);

 private:
  void showStep();
  void setBusy(bool busy);
  void close();

  PinFormFrame* frame_ = nullptr;
  QWidget* verifyStep_ = nullptr;
  QWidget* resetStep_ = nullptr;
  ui::CustomTextFromField* email_ = nullptr;
  ui::CustomTextFromField* phone_ = nullptr;
  ui::CustomTextFromField* new_ = nullptr;
  ui::CustomTextFromField* confirm_ = nullptr;
  bool busy_ = false;
  bool verified_ = false;
  std::optional<store::Record> account_;
};

}  // namespace users
