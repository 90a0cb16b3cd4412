#pragma once
// The stock ledger screen: the journal's rows as a list of movements with
// their direction, searched by item name, filtered by one day or a range,
// sorted, totalled in three cards and shared as a PDF statement. The rows
// are read once per opening; the filter runs off the UI thread, the newest
// run winning.

#include <app/reports/stock_ledger.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <memory>

class QLineEdit;
class QListView;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace ui {
class Text;
}

namespace reports {

class StockLedgerListModel;

class StockLedgerPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit StockLedgerPage(store::Record account = store::Record::object(), QWidget* parent = nullptr);
  ~StockLedgerPage() override;

  bool isLoading() const { return loading_; }
  const StockLedgerData* data() const { return data_.get(); }
  const StockLedgerView* view() const { return view_.get(); }
  const StockLedgerFilter& filter() const { return filter_; }

  QLineEdit* searchField() const { return search_; }
  QToolButton* shareButton() const { return share_; }
  QToolButton* sortButton() const { return sort_; }
  QToolButton* resetButton() const { return reset_; }
  QListView* list() const { return list_; }
  ui::Text* filterLine() const { return filterLine_; }
  QStringList cardTexts() const;
  // The filter as the date menu would leave it.
  void setDateFilterForTesting(StockDateMode mode, std::optional<QDate> day,
                               std::optional<std::pair<QDate, QDate>> range);

 Q_SIGNALS:
  void redrawn();
  void shareEnded();

 protected:
  QCoro::Task<> _loadLedgerData();
  void _applyFilters();
  QCoro::Task<> _sharePdf();
  QCoro::Task<> _showCalendarMenu();

 private:
  void redraw();

  store::Record account_;
  std::shared_ptr<const StockLedgerData> data_;
  std::shared_ptr<const StockLedgerView> view_;
  StockLedgerFilter filter_;
  std::uint64_t generation_ = 0;
  bool loading_ = true;
  bool sharing_ = false;

  QToolButton* share_ = nullptr;
  QProgressBar* shareBusy_ = nullptr;
  QToolButton* sort_ = nullptr;
  QToolButton* reset_ = nullptr;
  QToolButton* calendar_ = nullptr;
  QLineEdit* search_ = nullptr;
  ui::Text* filterLine_ = nullptr;
  ui::Text* cards_[3] = {};
  QStackedWidget* stack_ = nullptr;
  QListView* list_ = nullptr;
  StockLedgerListModel* model_ = nullptr;
};

}  // namespace reports
