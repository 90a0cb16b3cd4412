#pragma once
// The invoice preview: one stored invoice or credit note shown as a receipt
// with its e-invoice state, a manual send to the tax authority, the print
// on the receipt printer and the 80 mm PDF shared as a file or summarised
// to the customer through a chat link. The page re-reads the order when it
// opens and at every raise of the submission queue's change counter, and
// never writes it.

#include <app/store/record.h>
#include <app/ui/navigator.h>
#include <app/ui/page_scaffold.h>

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <functional>

class QVBoxLayout;

namespace ui {
class PrimaryButton;
class Text;
}  // namespace ui

namespace records {

// The e-invoice state of a document as the card and the badge show it.
struct ZatcaPresentation {
  QString title;
  QString detail;
  QColor color;
  bool operator==(const ZatcaPresentation&) const = default;
};
ZatcaPresentation zatcaPresentation(const store::Record& order);

class OrderConfirmation : public ui::PageScaffold, public ui::PopGuard {
  Q_OBJECT
 public:
  OrderConfirmation(store::Record order, store::Record account, QWidget* parent = nullptr);
  ~OrderConfirmation() override;

  const store::Record& order() const { return order_; }
  const store::Record& account() const { return account_; }
  bool _isCreditNote() const;
  QString _documentTitle() const;
  QString _zatcaStatus() const;
  bool _isZatcaReported() const;
  bool _hasCompliantZatcaQr() const;
  QString _zatcaQrData() const;
  bool isSending() const { return isSending_; }
  bool isLeaving() const { return isLeaving_; }

  QCoro::Task<> _refreshZatcaState();
  QCoro::Task<> _sendToZatca();
  void _handleBack();
  QCoro::Task<> printOrder();
  QCoro::Task<> shareOrder();
  QCoro::Task<> openChat();
  // The last PDF written.
  const QString& savedPdf() const { return savedPdf_; }

  ui::PrimaryButton* printButton() const { return print_; }
  ui::PrimaryButton* shareButton() const { return share_; }
  ui::PrimaryButton* sendButton() const { return send_; }
  QWidget* receipt() const { return receipt_; }
  QWidget* zatcaCard() const { return card_; }

  // PopGuard: a pop from outside is refused and starts the page's own one.
  bool canPopNow() const override { return false; }
  void onPopRefused() override { _handleBack(); }

 private:
  void rebuild();
  // The parts of the page, top to bottom; the receipt's parts go into `r`.
  void addZatcaCard(const ZatcaPresentation& state);
  void addReceiptHead(QVBoxLayout* r, const ZatcaPresentation& state, bool cn);
  void addCompanyAndBill(QVBoxLayout* r, bool cn, const QString& language);
  void addItems(QVBoxLayout* r);
  void addTotals(QVBoxLayout* r, bool cn, const QString& language);
  void addQrCard(QVBoxLayout* r, const QString& language);
  void replaceOrder(const store::Record& fresh);

  store::Record order_;
  store::Record account_;
  bool isSending_ = false;
  bool isLeaving_ = false;
  int readTicket_ = 0;
  QString savedPdf_;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QWidget* card_ = nullptr;
  QWidget* receipt_ = nullptr;
  ui::PrimaryButton* send_ = nullptr;
  ui::PrimaryButton* print_ = nullptr;
  ui::PrimaryButton* share_ = nullptr;
};

}  // namespace records
