#pragma once
// One customer's ledger: the customer, the debit and credit of a period and
// its closing balance, the period's entries oldest first, the payment
// dialog, the PIN-checked deletion of a receipt, its printed receipt, and
// the statement PDF. The page keeps its copy of the record (customerData)
// and takes the record as stored after each write it made.

#include <app/customers/customer_record.h>
#include <app/store/record.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/page_scaffold.h>

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>

#include <optional>
#include <vector>

class QListView;
class QStackedWidget;
class QToolButton;

namespace ui {
class PrimaryButton;
class Text;
}  // namespace ui

namespace customers {

using LedgerListModel = ui::LedgerLinesModel<LedgerLine>;

class CustomerLedgerPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  CustomerLedgerPage(store::Record customer, bool openPayment, QWidget* parent = nullptr);

  const store::Record& customerData() const { return customer_; }
  const LedgerPeriod& period() const { return period_; }
  const LedgerView& shown() const { return view_; }
  const QString& currencySymbol() const { return symbol_; }
  bool isBusy() const { return busy_; }
  QListView* entries() const { return list_; }

  void setPeriod(LedgerPeriod period);
  QCoro::Task<> _receivePayment();
  QCoro::Task<> _confirmAndDeleteTransaction(store::Record entry);
  QCoro::Task<> _printReceipt(store::Record entry);
  QCoro::Task<> _selectSpecificDate();
  QCoro::Task<> _selectDateRange();
  void _clearDateFilter();
  QCoro::Task<> _shareLedgerPdf();

  // What the row's buttons do, for the list's clicks.
  enum class RowAction { none, print, remove };
  RowAction actionAt(const QPoint& viewportPoint, int* row) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _fetchAccountDetails();
  void adopt(store::Record stored);
  void redraw();
  void openFilterMenu();

  store::Record customer_;
  std::vector<LedgerLine> sorted_;
  LedgerPeriod period_;
  LedgerView view_;
  QString symbol_ = QStringLiteral("₹");
  bool busy_ = false;
  bool openPayment_ = false;

  ui::Text* name_ = nullptr;
  ui::Text* phone_ = nullptr;
  ui::Text* address_ = nullptr;
  ui::Text* debit_ = nullptr;
  ui::Text* credit_ = nullptr;
  ui::LedgerBalanceBar balance_;
  ui::LedgerHistoryHeading heading_;
  QStackedWidget* states_ = nullptr;
  QListView* list_ = nullptr;
  LedgerListModel* model_ = nullptr;
  QToolButton* pdf_ = nullptr;
  QWidget* pdfBusy_ = nullptr;
};

}  // namespace customers
