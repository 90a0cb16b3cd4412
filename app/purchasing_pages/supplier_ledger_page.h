#pragma once
// One supplier's ledger: the supplier, the purchases and payments of a
// period and its closing balance, the period's entries oldest first, the
// payment dialog, the PIN-checked deletion of a payment, and the statement
// PDF. The page keeps its copy of the record and takes the record as stored
// after each write it made.

#include <app/purchasing/supplier_record.h>
#include <app/store/record.h>
#include <app/ui/date_filter.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/page_scaffold.h>

#include <QAbstractListModel>
#include <QCoroTask>

#include <vector>

class QListView;
class QStackedWidget;
class QToolButton;

namespace ui {
class ElidedLabel;
class Text;
}  // namespace ui

namespace purchasing {

using SupplierLedgerModel = ui::LedgerLinesModel<SupplierLine>;

class SupplierLedgerPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit SupplierLedgerPage(store::Record supplier, QWidget* parent = nullptr);

  const store::Record& supplierData() const { return supplier_; }
  const ui::DateFilter& dateFilter() const { return filter_; }
  LedgerPeriod period() const;
  const SupplierView& shown() const { return view_; }
  const QString& currencySymbol() const { return symbol_; }
  // Whether the account's read has answered (the symbol is then the shop's).
  bool accountRead() const { return accountRead_; }
  bool isBusy() const { return busy_; }
  QListView* entries() const { return list_; }

  void setDateFilter(ui::DateFilter filter);
  QCoro::Task<> _makePayment();
  QCoro::Task<> _confirmAndDeleteTransaction(store::Record entry);
  QCoro::Task<> _selectSpecificDate();
  QCoro::Task<> _selectDateRange();
  void _clearDateFilter();
  QCoro::Task<> _shareLedgerPdf();

  // Whether a point of the list's viewport is a row's delete button.
  bool deleteAt(const QPoint& viewportPoint, int* row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _fetchAccountDetails();
  void adopt(store::Record stored);
  void redraw();
  void openFilterMenu();

  store::Record supplier_;
  std::vector<SupplierLine> sorted_;
  ui::DateFilter filter_;
  SupplierView view_;
  QString symbol_ = QStringLiteral("₹");
  bool accountRead_ = false;
  bool busy_ = false;

  ui::ElidedLabel* name_ = nullptr;
  ui::ElidedLabel* phone_ = nullptr;
  ui::ElidedLabel* address_ = nullptr;
  ui::ElidedLabel* state_ = nullptr;
  ui::Text* purchases_ = nullptr;
  ui::Text* payments_ = nullptr;
  ui::LedgerBalanceBar balance_;
  ui::LedgerHistoryHeading heading_;
  QStackedWidget* states_ = nullptr;
  QListView* list_ = nullptr;
  SupplierLedgerModel* model_ = nullptr;
  QToolButton* pdf_ = nullptr;
  QWidget* pdfBusy_ = nullptr;
};

}  // namespace purchasing
