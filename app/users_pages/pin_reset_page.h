#pragma once

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <optional>

namespace ui {
class CustomTextFromField;
class FormColumn;
}  // namespace ui

namespace users {

// Forgot PIN: before anybody is logged in, the primary user proves who they
// are by the registered e-mail (any letter case) and phone (exactly as
// stored), then sets a new PIN. Leaving the screen changes nothing.
class ForgotPinPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit ForgotPinPage(QWidget* parent = nullptr);

  QCoro::Task<> _verifyIdentity();
  QCoro::Task<> _resetPin();

  bool busy() const { return isBusy(); }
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
  void close();

  ui::FormColumn* verifyStep_ = nullptr;
  ui::FormColumn* resetStep_ = nullptr;
  ui::CustomTextFromField* email_ = nullptr;
  ui::CustomTextFromField* phone_ = nullptr;
  ui::CustomTextFromField* new_ = nullptr;
  ui::CustomTextFromField* confirm_ = nullptr;
  bool verified_ = false;
  std::optional<store::Record> account_;
};

}  // namespace users
