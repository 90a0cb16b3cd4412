#pragma once

#include <app/core/record.h>

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace core {
class CustomTextFromField;
class Text;
}  // namespace core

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
  const std::optional<core::Record>& verifiedAccount() const { return account_; }

  core::CustomTextFromField* emailField() const { return email_; }
  core::CustomTextFromField* phoneField() const { return phone_; }
  core::CustomTextFromField* newField() const { return new_; }
  core::CustomTextFromField* confirmField() const { return confirm_; }

 Q_SIGNALS:
  void attemptFinished(bool succeeded);

 private:
  void showStep();
  void setBusy(bool busy);
  void close();

  PinFormFrame* frame_ = nullptr;
  QWidget* verifyStep_ = nullptr;
  QWidget* resetStep_ = nullptr;
  core::CustomTextFromField* email_ = nullptr;
  core::CustomTextFromField* phone_ = nullptr;
  core::CustomTextFromField* new_ = nullptr;
  core::CustomTextFromField* confirm_ = nullptr;
  bool busy_ = false;
  bool verified_ = false;
  std::optional<core::Record> account_;
};

}  // namespace users
