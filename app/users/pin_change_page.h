#pragma once

#include <app/core/record.h>

#include <QCoroTask>
#include <QWidget>

namespace core {
class CustomTextFromField;
}

namespace users {

class PinFormFrame;

// The signed-in primary user proves the current PIN and sets a new one. On
// success the page pops with the updated account record (a core::Record in
// the QVariant); the back arrow pops with nothing.
class ChangePinPage : public QWidget {
  Q_OBJECT
 public:
  explicit ChangePinPage(core::Record account, QWidget* parent = nullptr);

  QCoro::Task<> _updatePin();
  bool busy() const { return busy_; }

  core::CustomTextFromField* currentField() const { return current_; }
  core::CustomTextFromField* newField() const { return new_; }
  core::CustomTextFromField* confirmField() const { return confirm_; }

 Q_SIGNALS:
  void attemptFinished(bool changed);

 private:
  void setBusy(bool busy);
  void close(const QVariant& result);

  core::Record account_;
  PinFormFrame* frame_ = nullptr;
  core::CustomTextFromField* current_ = nullptr;
  core::CustomTextFromField* new_ = nullptr;
  core::CustomTextFromField* confirm_ = nullptr;
  bool busy_ = false;
};

}  // namespace users
