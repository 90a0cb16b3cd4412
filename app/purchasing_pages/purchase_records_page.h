#pragma once
// The purchase records: every stored bill newest first, 100 rows a page in
// one wide table, narrowed by a search, the payment status and method and
// the date filter; the listed bills' total and their summary sheet; their
// CSV through the share sheet; and on each row the voucher and the
// PIN-checked deletion that reverses the bill in one transaction.

#include <app/purchasing/purchase_records.h>
#include <app/store/record.h>
#include <app/ui/date_filter.h>
#include <app/ui/page_scaffold.h>

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QSet>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace ui {
class CustomTextFromField;
class DialogBox;
class FormDropDown;
class Text;
}  // namespace ui

namespace purchasing {

// The rows of the shown page; each cell's text made when it is drawn.
class PurchaseTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setPage(const std::vector<PurchaseRow>* rows, std::vector<int> positions, int firstNumber,
               QString currency, QStringList headings);
  const PurchaseRow& rowAt(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<PurchaseRow>* rows_ = nullptr;
  std::vector<int> positions_;
  int first_ = 1;
  QString currency_;
  QStringList headings_;
};

inline constexpr const char* kDeletePinDialogName = "deletePurchasePinDialog";
inline constexpr const char* kSummarySheetName = "purchaseSummarySheet";
inline constexpr int kActionsColumn = 21;

class PurchaseRecordsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit PurchaseRecordsPage(store::Record account, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  const std::vector<PurchaseRow>& allPurchases() const { return rows_; }
  const RecordsView& view() const { return view_; }
  const RecordFilters& filters() const { return filters_; }
  int currentPage() const { return page_; }
  QString pageText() const;
  QString totalText() const;
  bool prevEnabled() const;
  bool nextEnabled() const;
  bool showsEmpty() const;
  QTableView* table() const { return table_; }
  PurchaseTableModel* model() const { return model_; }
  ui::CustomTextFromField* search() const { return search_; }

  // The page's operations, also driven by tests.
  QCoro::Task<> _fetchPurchases();
  void _applyFilters();
  void _resetFilters();
  void setSearch(const QString& text);
  void setStatusFilter(const QString& status);
  void setMethodFilter(const QString& method);
  void setDates(const ui::DateFilter& dates);
  void toggleSort();
  void nextPage();
  void prevPage();
  QCoro::Task<> _showCalendarMenu();
  QCoro::Task<> _showSummaryBottomSheet();
  QCoro::Task<> _shareExcel();
  QCoro::Task<> _deletePurchase(store::Record purchase);
  void openVoucher(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> openVoucherTask(QString id);
  void showPage();

  store::Record account_;
  QString currency_, taxName_;
  std::vector<PurchaseRow> rows_;
  RecordsView view_;
  RecordFilters filters_;
  ui::DateFilter dates_;
  int page_ = 1;
  bool loading_ = true;
  int loads_ = 0;
  QSet<QString> deleting_;

  ui::CustomTextFromField* search_ = nullptr;
  ui::FormDropDown *status_ = nullptr, *method_ = nullptr;
  QToolButton* sort_ = nullptr;
  QStackedWidget* states_ = nullptr;
  QTableView* table_ = nullptr;
  PurchaseTableModel* model_ = nullptr;
  QWidget *pager_ = nullptr, *totals_ = nullptr;
  QPushButton *prev_ = nullptr, *next_ = nullptr;
  ui::Text *pageText_ = nullptr, *totalText_ = nullptr;
};

}  // namespace purchasing
