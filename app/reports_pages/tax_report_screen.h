#pragma once
// The sale and the purchase tax report screens: the filter panel, the table
// of the current page (100 rows, built lazily as they scroll into view),
// the pager, the summary bar and sheet, and the CSV share. The two screens
// are one screen over different data (app/reports/tax_report.h).
//
// The load, every filter and the CSV run off the UI thread; each carries a
// generation number and only the newest one's answer is shown.

#include <app/reports/tax_report.h>
#include <app/ui/date_filter.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace ui {
class FormDropDown;
class Text;
}  // namespace ui

namespace reports {

class TaxReportTableModel;

class TaxReportScreen : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit TaxReportScreen(TaxReportKind kind, QWidget* parent = nullptr);
  ~TaxReportScreen() override;

  TaxReportKind kind() const { return kind_; }
  bool isLoading() const { return loading_; }
  const TaxReportData* data() const { return data_.get(); }
  const TaxReportView* view() const { return view_.get(); }
  int currentPage() const { return page_; }
  const TaxReportFilter& filter() const { return filter_; }

  // Test hooks: the controls as a user reaches them.
  QLineEdit* codeSearch() const { return code_; }
  QLineEdit* rateSearch() const { return rate_; }
  ui::FormDropDown* seriesChoice() const { return series_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* prevButton() const { return prev_; }
  QToolButton* shareButton() const { return share_; }
  QToolButton* sortButton() const { return sort_; }
  QToolButton* resetButton() const { return reset_; }
  QTableView* table() const { return table_; }
  ui::Text* pagerText() const { return pagerText_; }
  ui::Text* summaryText() const { return summary_; }
  ui::Text* dateLine() const { return dateLine_; }
  void setDateFilterForTesting(const ui::DateFilter& filter) { adoptDateFilter(filter); }
  // The summary sheet's lines (label, value), as it shows them.
  QList<QPair<QString, QString>> summaryLines() const;

 Q_SIGNALS:
  // A load or a filter was applied and the screen redrawn.
  void redrawn();
  // A CSV share ended (shared, refused or failed).
  void shareEnded();

 protected:
  QCoro::Task<> _fetchDataAndProcess();
  void _applyFilters();
  // The filter again over the data held, or the sales of the filter's period
  // loaded first when the data held lacks some.
  void _applyFiltersOrLoad();
  bool needsLoad() const;
  void _resetFilters();
  QCoro::Task<> _showCalendarMenu();
  QCoro::Task<> _shareCsv();
  void _showSummaryBottomSheet();

 private:
  void adoptDateFilter(const ui::DateFilter& filter);
  ui::DateFilter dateFilter() const;
  void redraw();
  void showPage(int page);

  TaxReportKind kind_;
  std::shared_ptr<const TaxReportData> data_;
  std::shared_ptr<const TaxReportView> view_;
  TaxReportFilter filter_;
  std::uint64_t generation_ = 0;
  bool loading_ = true;
  bool fetching_ = false;
  bool sharing_ = false;
  int page_ = 1;

  QToolButton* share_ = nullptr;
  QToolButton* sort_ = nullptr;
  QToolButton* calendar_ = nullptr;
  QToolButton* reset_ = nullptr;
  ui::Text* dateLine_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* rate_ = nullptr;
  ui::FormDropDown* series_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTableView* table_ = nullptr;
  TaxReportTableModel* model_ = nullptr;
  QWidget* pager_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  ui::Text* pagerText_ = nullptr;
  QWidget* summaryBar_ = nullptr;
  ui::Text* summary_ = nullptr;
};

// The sale tax report: every line of every live sale.
class BillItemsReportScreen : public TaxReportScreen {
  Q_OBJECT
 public:
  explicit BillItemsReportScreen(QWidget* parent = nullptr);
};

// The purchase tax report: every item line of every stored purchase bill.
class PurchaseTaxReportScreen : public TaxReportScreen {
  Q_OBJECT
 public:
  explicit PurchaseTaxReportScreen(QWidget* parent = nullptr);
};

}  // namespace reports
