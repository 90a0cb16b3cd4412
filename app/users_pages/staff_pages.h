#pragma once
// Adding and editing a staff user: one form (picture, name with the picture
// search, address, e-mail, phone, PIN, the active switch and, on the edit
// page, the session reset) and its two saves.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <optional>

class QToolButton;

namespace ui {
class CustomTextFromField;
class UploadButton;
}  // namespace ui

namespace ui {
class SwitchButton;
}

namespace users {

struct StaffForm;

class StaffFormPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* addressField() const { return address_; }
  ui::CustomTextFromField* emailField() const { return email_; }
  ui::CustomTextFromField* phoneField() const { return phone_; }
  ui::CustomTextFromField* pinField() const { return pin_; }
  ui::SwitchButton* activeSwitch() const { return active_; }
  ui::UploadButton* uploadRow() const { return upload_; }
  QToolButton* searchButton() const { return search_; }
  const std::optional<QString>& picture() const { return picture_; }
  void setPicture(std::optional<QString> path);
  bool fetching() const { return fetching_; }

  // The upload row's sheet: "Photo Library" or "Camera".
  QCoro::Task<> choosePictureSource();
  QCoro::Task<> searchPicture();
  virtual QCoro::Task<> save() = 0;

 Q_SIGNALS:
  // A save or a picture step has ended (for tests and the opener).
  void attemptFinished(bool done);

 protected:
  StaffFormPage(const QString& title, bool editing, QWidget* parent);
  // A text of this page in the interface language.
  virtual QString say(const QString& english) const = 0;
  void build();
  StaffForm formValues() const;
  // A refusal or failure is drawn as one whatever the language's words.
  void tell(const QString& message, std::optional<bool> error = std::nullopt);
  void close();

  bool editing_ = false;
  std::optional<QString> picture_;
  bool fetching_ = false;
  bool busy_ = false;
  ui::UploadButton* upload_ = nullptr;
  ui::CustomTextFromField* name_ = nullptr;
  ui::CustomTextFromField* address_ = nullptr;
  ui::CustomTextFromField* email_ = nullptr;
  ui::CustomTextFromField* phone_ = nullptr;
  ui::CustomTextFromField* pin_ = nullptr;
  QToolButton* search_ = nullptr;
  QToolButton* eye_ = nullptr;
  ui::SwitchButton* active_ = nullptr;
};

// Creates a staff user; closes itself after a successful save.
class AddWaiterPage : public StaffFormPage {
  Q_OBJECT
 public:
  explicit AddWaiterPage(QWidget* parent = nullptr);
  QCoro::Task<> save() override;

 protected:
  QString say(const QString& english) const override;
};

// Changes a staff user, resets its login session, or deletes it; closes
// itself after a successful update or deletion.
class EditWaiterPage : public StaffFormPage {
  Q_OBJECT
 public:
  explicit EditWaiterPage(QString staffId, QWidget* parent = nullptr);
  QCoro::Task<> load();
  QCoro::Task<> save() override;
  // The dialog "Delete" / "Are you sure?", then the guarded deletion.
  QCoro::Task<> askDelete();
  QCoro::Task<> deleteConfirmed();

  ui::SwitchButton* sessionSwitch() const { return reset_; }
  QWidget* sessionRow() const { return resetRow_; }
  const std::optional<store::Record>& loaded() const { return loaded_; }

 Q_SIGNALS:
  void loadFinished();

 protected:
  QString say(const QString& english) const override;

 private:
  QString id_;
  std::optional<store::Record> loaded_;
  ui::SwitchButton* reset_ = nullptr;
  QWidget* resetRow_ = nullptr;
};

// The add page's own table of texts.
QString addUserText(const QString& english);

}  // namespace users
