#pragma once
// Setting the online reports' PIN: the signed-in primary user confirms their
// own account PIN (checked on this device only), chooses the new reports PIN
// twice, and only the new one goes to the gateway with the store token. The
// three PIN fields are emptied after every attempt and when the screen goes.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace cloud {

class RetailReportLoginLinkPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit RetailReportLoginLinkPage(store::Record user, QWidget* parent = nullptr);
  ~RetailReportLoginLinkPage() override;

  QCoro::Task<> link();

  // ---- state, for tests
  bool isLoading() const { return false; }
  bool isBusy() const { return busy_; }
  bool isLinked() const { return linked_; }
  ui::CustomTextFromField* currentPinField() const { return current_; }
  ui::CustomTextFromField* newPinField() const { return fresh_; }
  ui::CustomTextFromField* confirmPinField() const { return confirm_; }
  ui::PrimaryButton* linkButton() const { return button_; }
  QString statusText() const;
  QString storeText() const;
  QString reportsLinkText() const;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();
  void clearPins();

  store::Record user_;
  bool busy_ = false;
  bool linked_ = false;
  QString slug_;
  ui::Text* store_ = nullptr;
  ui::CustomTextFromField* current_ = nullptr;
  ui::CustomTextFromField* fresh_ = nullptr;
  ui::CustomTextFromField* confirm_ = nullptr;
  ui::PrimaryButton* button_ = nullptr;
  ui::Text* status_ = nullptr;
  ui::Text* link_ = nullptr;
};

}  // namespace cloud
