#pragma once
// The expense register: the expenses of a day or a period with their
// total, the "Record Expense" sheet that saves a numbered voucher, the
// PIN-checked deletion, and the voucher and report documents handed to the
// share sheet. Opened with the signed-in user's record (the company
// account of the primary user, or a staff record).

#include <app/expenses/expense_record.h>
#include <app/store/document_model.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFuture>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace ui {
class Text;
}  // namespace ui

namespace expenses {

class ExpenseListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setExpenses(store::RecordList expenses, QString symbol);
  const store::Record& expenseAt(int row) const { return expenses_[static_cast<std::size_t>(row)]; }
  const QString& symbol() const { return symbol_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  store::RecordList expenses_;
  QString symbol_;
};

// Object names of the parts tests and screenshots find.
inline constexpr const char* kAddSheetName = "addExpenseSheet";
inline constexpr const char* kPinDialogName = "deleteExpensePinDialog";
inline constexpr const char* kFilterMenuName = "expenseFilterMenu";

class ExpensesPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit ExpensesPage(store::Record user, QWidget* parent = nullptr);

  const ExpensePeriod& period() const { return period_; }
  const store::RecordList& shown() const { return view_.shown; }
  double total() const { return view_.total; }
  const QString& currencySymbol() const { return symbol_; }
  bool isLoading() const { return loading_; }
  bool isDocumentBusy() const { return documentBusy_; }
  bool oldestFirst() const { return oldestFirst_; }
  QListView* list() const { return list_; }
  QToolButton* sortButton() const { return sort_; }
  QString periodText() const;
  QString totalText() const;

  // The page's operations, also driven by tests.
  void setPeriod(ExpensePeriod period);
  void resetToToday();
  void toggleSort();
  QCoro::Task<> _fetchExpenses();
  QCoro::Task<> _showCalendarMenu();
  QCoro::Task<> _pickSingleDate();
  QCoro::Task<> _pickDateRange();
  QCoro::Task<> _showAddExpenseSheet();
  QCoro::Task<> _confirmAndDeleteExpense(store::Record expense);
  QCoro::Task<> _shareExpenseVoucherPdf(store::Record expense);
  QCoro::Task<> _shareExpensesReportPdf();

  // What a tap at a point of the list's viewport does.
  enum class RowAction { none, share, remove };
  RowAction actionAt(const QPoint& viewportPoint, int* row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _fetchAccountDetails();
  // A document written on a worker (its path and share text): once written,
  // handed to the share sheet, or its failure told; the busy flag goes off
  // either way. Nothing is shared once the page has closed.
  using WrittenDocument = store::StoreResult<std::pair<QString, QString>>;
  QCoro::Task<> shareDocument(QFuture<WrittenDocument> writing);
  void redraw();
  void setDocumentBusy(bool busy);

  store::Record user_;
  ExpenseView view_;
  ExpensePeriod period_;
  QString symbol_ = QString::fromUtf8(kDefaultSymbol);
  bool loading_ = true;
  bool documentBusy_ = false;
  bool oldestFirst_ = false;
  int loads_ = 0;  // the latest load; an older one's answer is dropped

  QToolButton* report_ = nullptr;
  QWidget* reportBusy_ = nullptr;
  QToolButton* sort_ = nullptr;
  ui::Text* period_text_ = nullptr;
  ui::Text* total_text_ = nullptr;
  QStackedWidget* states_ = nullptr;
  QListView* list_ = nullptr;
  ExpenseListModel* model_ = nullptr;
};

}  // namespace expenses
