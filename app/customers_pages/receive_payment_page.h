#pragma once
// The quickest way to take a customer's payment: find the customer by name
// or phone, or add one, and its ledger opens with the payment dialog.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <array>
#include <vector>

class QProgressBar;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace customers {

class CustomerReceivePaymentShortcutPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  static constexpr int kShownMatches = 40;
  explicit CustomerReceivePaymentShortcutPage(QWidget* parent = nullptr);

  ui::CustomTextFromField* search() const { return search_; }
  int shownMatches() const;
  bool isLoading() const { return loading_; }
  bool formShown() const { return formShown_; }
  ui::PrimaryButton* saveButton() const { return save_; }
  ui::CustomTextFromField* field(const char* key) const;

  QCoro::Task<> _reload();
  QCoro::Task<> _createAndSelect();
  QCoro::Task<> _openExistingLedger(store::Record customer);
  void toggleForm();

 private:
  void redraw();

  std::vector<store::Record> list_;
  bool loading_ = true;
  bool formShown_ = false;
  bool saving_ = false;
  ui::CustomTextFromField* search_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* matches_ = nullptr;
  QVBoxLayout* matchRows_ = nullptr;
  ui::PrimaryButton* toggle_ = nullptr;
  QWidget* form_ = nullptr;
  std::array<ui::CustomTextFromField*, 6> fields_{};
  ui::PrimaryButton* save_ = nullptr;
  ui::Text* help_ = nullptr;
};

}  // namespace customers
