#pragma once
// The one payment screen of the system. Every selling screen opens it with a
// cart and what it knows of the bill and waits for its result. It shows the
// bill's totals (not its lines), lets the cashier choose the payment status
// and method, split a payment, add a service charge and a write-off, pick or
// enter the customer and write a note, then starts the sale's completion.
//
// The screen keeps no arithmetic and writes nothing itself: its widgets are
// bound to the sale engine's CheckoutState, every rebuild asks
// computeTotals, and the tile starts completeCheckout, whose busy flag the
// spinner follows.

#include <app/core/order_type.h>
#include <app/pos/checkout_totals.h>
#include <app/pos_pages/checkout.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QTimer;
class QToolButton;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace pos {

class Card;
class MethodButton;
class SaveTile;
class ToggleOption;

// What an opener hands over; fixed for the life of the screen.
struct CheckoutInputs {
  core::OrderType orderType = core::OrderType::dineIn;
  store::Record cart = store::Record::object();
  // The cart is the opener's own (a guest's QR order, a cloud order), not
  // the selling screen's: a sale then leaves the selling screen's cart be.
  bool ownCart = false;
  std::optional<QString> tableName;
  store::Record account = store::Record::object();  // the signed-in user
  QString id;                                       // a saved bill to update
  bool isTaxEnabled = true;
  QString customerName, customerPhone, customerAddress;
  double writeOff = 0;
  QString note;
  double retention = 0;
  QString sourceQuotationId;
  QString cloudOrderId;
  QString moyasarInvoiceId;
  std::int64_t verifiedAmountHalalas = 0;
  bool autoCompleteCloudPaid = false;
  bool autoCash = false;
  bool autoCard = false;
};

class CheckoutPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit CheckoutPage(CheckoutInputs inputs, QWidget* parent = nullptr);
  ~CheckoutPage() override;

  const CheckoutInputs& inputs() const { return inputs_; }
  const std::shared_ptr<CheckoutState>& state() const { return state_; }
  // The totals of the latest rebuild.
  const CheckoutTotals& totals() const { return totals_; }
  // The company profile's currency symbol (empty when none is stored) and
  // tax name ("TAX" when blank).
  QString currencySymbol() const;
  QString taxName() const;
  bool companyLoaded() const { return companyLoaded_; }
  bool creditEligible() const;

  bool opened() const { return opened_; }
  bool enteredFullScreen() const { return entered_; }
  bool autoCompletionDone() const { return autoDone_; }
  bool secondScreenOpen() const { return secondScreenOpen_; }
  const QString& secondDisplayId() const { return secondDisplayId_; }
  int completionRuns() const { return completionRuns_; }

  // The controls' actions.
  void _selectStatus(const QString& status);
  void _selectMethod(const QString& method);
  QCoro::Task<> _pickCustomer();
  QCoro::Task<> _addNewCheckoutCustomer();
  QCoro::Task<> _openCustomerDisplay();
  QCoro::Task<> _complete();

  // Recomputes the totals and refreshes every widget from the state.
  void rebuild();

  static inline const QString kWalkIn = QStringLiteral("Walk In Customer");

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void open();
  QCoro::Task<> loadCompany();
  QCoro::Task<> loadBill();
  QCoro::Task<> checkSecondScreen();
  void buildBar();
  QWidget* buildBody();
  QWidget* buildPaymentPanel();
  QWidget* buildTotalsPanel();
  QWidget* buildCustomerPanel();
  QWidget* buildNotePanel();
  QWidget* buildBillPanel();
  QWidget* buildBottomBar();
  ui::Text* checkoutLabel(const QString& english, QWidget* parent = nullptr);
  ui::CustomTextFromField* amountField(const QString& hint, const char* name);
  void bindField(ui::CustomTextFromField* field, QString CheckoutState::*slot,
                 std::optional<WriteOffMode> mode);
  void refreshBottom();
  void retranslate();
  void applyCustomer(const QString& name, const QString& phone, const QString& address);
  QString money(double value) const;

  CheckoutInputs inputs_;
  std::shared_ptr<CheckoutState> state_;
  CheckoutTotals totals_;
  store::Record company_ = store::Record::object();
  bool companyLoaded_ = false;
  bool opened_ = false;
  bool entered_ = false;
  bool autoDone_ = false;
  bool secondScreenOpen_ = false;
  QString secondDisplayId_;
  bool completing_ = false;
  int completionRuns_ = 0;

  QList<std::pair<QPointer<ui::Text>, QString>> checkoutLabels_;

  // App bar.
  QToolButton* back_ = nullptr;
  QToolButton* cloud_ = nullptr;
  QToolButton* cds_ = nullptr;
  QToolButton* addNew_ = nullptr;
  QIcon backIcon_;
  // Payment details.
  ToggleOption* paid_ = nullptr;
  ToggleOption* credit_ = nullptr;
  QWidget* methods_ = nullptr;
  QList<MethodButton*> methodButtons_;
  QWidget* splitBox_ = nullptr;
  ui::CustomTextFromField* splitCash_ = nullptr;
  ui::CustomTextFromField* splitCard_ = nullptr;
  ui::CustomTextFromField* splitCredit_ = nullptr;
  ui::Text* splitLine_ = nullptr;
  Card* creditNotice_ = nullptr;
  ui::Text* creditNoticeText_ = nullptr;
  // Totals.
  QLabel* taxable_ = nullptr;
  QWidget* taxRow_ = nullptr;
  ui::Text* taxLabel_ = nullptr;
  QLabel* tax_ = nullptr;
  ui::CustomTextFromField* serviceCharge_ = nullptr;
  ui::CustomTextFromField* writeOffAmount_ = nullptr;
  ui::CustomTextFromField* writeOffPercent_ = nullptr;
  QWidget* roundRow_ = nullptr;
  QLabel* roundOff_ = nullptr;
  QLabel* finalTotal_ = nullptr;
  // Customer.
  QLabel* customerName_ = nullptr;
  QWidget* phoneRow_ = nullptr;
  QLabel* phone_ = nullptr;
  QWidget* addressRow_ = nullptr;
  QLabel* address_ = nullptr;
  QWidget* tableRow_ = nullptr;
  // Note and bill.
  ui::CustomTextFromField* note_ = nullptr;
  ui::Text* billNo_ = nullptr;
  // Bottom bar.
  SaveTile* tile_ = nullptr;
  QWidget* spinner_ = nullptr;
  QTimer* busyWatch_ = nullptr;
};

}  // namespace pos
