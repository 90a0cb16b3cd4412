#pragma once
// A customer's payment against credit shown as a small receipt, printed on
// the saved Bluetooth printer or shared as an 80 mm roll PDF. The screen,
// the print and the PDF carry the same facts (PaymentReceiptFacts); nothing
// is written to any record.

#include <app/printing/payment_receipt.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace ui {
class PrimaryButton;
}

namespace printing {

class Spinner;

class ReceiptPreviewScreen : public ui::PageScaffold {
  Q_OBJECT
 public:
  ReceiptPreviewScreen(store::Record customer, store::Record entry, QWidget* parent = nullptr);
  ~ReceiptPreviewScreen() override;

  // ---- the state's operations
  QCoro::Task<> _fetchCompanyDetails();
  QCoro::Task<> _printReceipt();
  QCoro::Task<> _shareReceipt();
  QByteArray _generateReceiptPdf() const;
  // Where the shared PDF goes: the stem of PaymentReceiptFacts::fileStem in
  // the private temporary folder (platform::privateTempFolder); none when it
  // would resolve outside it.
  static std::optional<QString> _sharePath(const store::Record& entry);

  // ---- for tests
  const PaymentReceiptFacts& facts() const { return facts_; }
  bool isBusy() const { return busy_; }
  ui::PrimaryButton* shareButton() const { return share_; }
  ui::PrimaryButton* printButton() const { return print_; }
  // The last shared file.
  const QString& lastSharedFile() const { return sharedFile_; }
  // The wait after a connect attempt (1 s); tests shorten it.
  static void setConnectWaitForTesting(int ms);

 private:
  void rebuildCard();
  void setBusyState(bool busy);

  store::Record customer_;
  store::Record entry_;
  PaymentReceiptFacts facts_;
  bool busy_ = false;
  QString sharedFile_;
  QWidget* card_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  QWidget* scrim_ = nullptr;
  Spinner* spinner_ = nullptr;
  ui::PrimaryButton* share_ = nullptr;
  ui::PrimaryButton* print_ = nullptr;
};

}  // namespace printing
