#pragma once

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

namespace ui {
class CustomTextFromField;
}  // namespace ui

namespace users {

// The signed-in primary user proves the current PIN and sets a new one. On
// success the page pops with the updated account record (a store::Record in
// the QVariant); the back arrow pops with nothing.
class ChangePinPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit ChangePinPage(store::Record account, QWidget* parent = nullptr);

  QCoro::Task<> _updatePin();
  bool busy() const { return isBusy(); }

  ui::CustomTextFromField* currentField() const { return current_; }
  ui::CustomTextFromField* newField() const { return new_; }
  ui::CustomTextFromField* confirmField() const { return confirm_; }

 Q_SIGNALS:
  void attemptFinished(bool changed);

 private:
  void close(const QVariant& result);

  store::Record account_;
  ui::CustomTextFromField* current_ = nullptr;
  ui::CustomTextFromField* new_ = nullptr;
  ui::CustomTextFromField* confirm_ = nullptr;
};

}  // namespace users
