#pragma once

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <optional>

namespace ui {
class CustomTextFromField;
class FormField;
class Text;
}  // namespace ui

namespace users {

// The person part of the account record: name, e-mail, phone and,
// optionally, the app PIN. Pops with true after a save; the back arrow pops
// with nothing.
class EditPrimaryUserPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit EditPrimaryUserPage(QString accountId, QWidget* parent = nullptr);

  QCoro::Task<> _load();
  QCoro::Task<> _save();

  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const std::optional<store::Record>& record() const { return record_; }
  QString errorText() const { return error_; }

  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* emailField() const { return email_; }
  ui::CustomTextFromField* phoneField() const { return phone_; }
  ui::CustomTextFromField* currentPinField() const { return currentPin_; }
  ui::CustomTextFromField* newPinField() const { return newPin_; }
  // The message under a field (empty when none).
  QString fieldError(const ui::CustomTextFromField* field) const;

 Q_SIGNALS:
  void loaded();
  void saveFinished(bool saved);

 private:
  bool checkFields();
  void showError(const QString& text);

  QString id_;
  bool loading_ = true;
  bool saving_ = false;
  std::optional<store::Record> record_;
  QString error_;
  ui::CustomTextFromField* name_ = nullptr;
  ui::CustomTextFromField* email_ = nullptr;
  ui::CustomTextFromField* phone_ = nullptr;
  ui::CustomTextFromField* currentPin_ = nullptr;
  ui::CustomTextFromField* newPin_ = nullptr;
  ui::Text* errorLine_ = nullptr;
};

}  // namespace users
