#pragma once
// The sales records screen: this device's sales (with the paid invoices the
// store's other devices sent, read-only) or, in its second mode, the credit
// notes; filtered by device, date, text, payment status and method, staff
// user and tax series, 100 rows a page, exported as CSV.
//
// The list is read a page at a time in SQL with the filters (records_query.h),
// off the UI thread: the first rows of a range of months come at once, and
// the count, the total bar and the summary are summed where the rows are
// stored. Only the other devices' rows, made from the exchange, are held
// whole; they are merged into each page.

#include <app/records/records_query.h>
#include <app/records/records_rows.h>
#include <app/records_pages/summary_sheet.h>
#include <app/store/document_model.h>
#include <app/store/record.h>
#include <app/ui/date_filter.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDate>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class QLabel;

namespace ui {
class FormDropDown;
class PrimaryButton;
class Text;
class TapSurface;
}  // namespace ui

namespace records {

class ActionsDelegate;
class RecordsTableModel;

class RecordsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  RecordsPage(store::Record account, bool isCreditNotes, QWidget* parent = nullptr);
  ~RecordsPage() override;
  void setVisible(bool visible) override;

  // Set by the opener, never changed.
  const store::Record& account() const { return account_; }
  bool isCreditNotes() const { return isCreditNotes_; }

  // ---- the state the screen, the CSV and the summary share
  QString _deviceScope = scope::kThis;
  bool _exchangeBusy = false;
  QString _lastExchangeJson;
  bool _remoteUnavailable = false;
  store::RecordList _filteredOrders;  // the rows of the page on screen, in display order
  std::int64_t _filteredCount = 0;    // the rows that pass the filters, every page
  double _filteredTotal = 0;          // their final totals
  bool _isLoading = true;
  QSet<QString> _sendingIds;       // invoice ids whose manual send runs
  std::optional<QDate> _fromDate;  // none: no date filter
  std::optional<QDate> _toDate;    // none: the single day _fromDate
  QString _statusFilter = QStringLiteral("All");
  QString _methodFilter = QStringLiteral("All");
  QString _waiterFilter = QStringLiteral("All");
  QString _taxFilter = QStringLiteral("All");
  bool _oldestFirst = false;
  QStringList _waiterOptions{QStringLiteral("All")};
  int _currentPage = 1;
  static constexpr int _pageSize = kPageSize;

  // Reads the remote rows and the staff names, then lists page 1. A load
  // that finishes after a newer one started is dropped, so it never brings
  // back older rows.
  QCoro::Task<> _fetchOrders();
  // Reads page 1 of the rows that pass (then their count and total) and
  // redraws; the rows on show stay until the new ones are read.
  void _applyFilters();
  // A read of a page or of the totals is under way.
  bool isReading() const { return readsRunning_ > 0; }
  // Sets the device filter and applies the filters.
  void setDeviceScope(const QString& scope);
  // The search text; every change applies the filters.
  QString searchText() const;
  void setSearchText(const QString& text);
  void setDateFilter(std::optional<QDate> from, std::optional<QDate> to);
  void _resetFilters();
  void goToPage(int page);
  int pageCount() const;

  // The screen's own words (Arabic, Urdu, French, Bengali, Turkish).
  QString _recordsText(const QString& key) const;
  // From the company profile, whoever is signed in.
  QString currencySymbol() const { return currency_; }
  QString taxName() const;

  QCoro::Task<> _refreshExchange();
  void _refreshZatca();
  QCoro::Task<store::RecordList> _remoteForReport();
  QCoro::Task<> _shareExcel();
  // The written file, or none when nothing is listed.
  QCoro::Task<std::optional<QString>> _generateCsvFile();
  QCoro::Task<> _openWorkPeriodsReport();
  QCoro::Task<> _deleteOrder(store::Record row);

  // Reading the screen (tests).
  QTableView* table() const;
  RecordsTableModel* tableModel() const;
  QString pagerText() const;
  bool isWide() const;
  QWidget* devicePanel() const { return deviceBar_; }

 Q_SIGNALS:
  // A load ended (applied or dropped).
  void loaded();
  // A page of rows was drawn (before its count and total, which follow).
  void pageShown();
  // A read of the list (a page, the count and total) ended.
  void listed();
  void csvFinished();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The summary asks the device scope first; the total bar opens the sheet
  // on the rows as they are filtered now.
  void _openSummary();
  void _openSummarySheet();
  SummaryHost summaryHost();
  void _reprintOrder(const store::Record& row);
  void _sendToZatca(const store::Record& row);

  void buildBar();
  void buildBody();
  bool buildTable();  // whether it was made now
  QWidget* buildDeviceBar(QWidget* parent);
  QWidget* buildFilterPanel(QWidget* parent);
  QWidget* buildPager(QWidget* parent);
  void redraw();
  void retranslate();
  void fillDropDown(ui::FormDropDown* box, const QStringList& values, const QString& current);
  void onRowAction(int filteredRow, int action);
  QCoro::Task<> showCalendarMenu();
  ui::DateFilter dateFilter() const;
  void adoptDateFilter(const ui::DateFilter& filter);
  QCoro::Task<> pickSingleDate();
  QCoro::Task<> pickDateRange();
  QCoro::Task<> refreshByHand();
  void openBarcodeScanner();
  void openCreditNotes();
  void showMoreMenu();

  store::Record account_;
  bool isCreditNotes_;
  QString currency_;
  QString companyTaxName_;
  Filters currentFilters() const;

  QCoro::Task<> relist(int loadSeq);
  // The first load's reads, begun as the page is built so that they run on
  // the read pool while the page is laid out and shown: the company profile,
  // then the first page of the list and its count and total, one after the
  // other on one connection (a fresh process opens one for them, not two,
  // and none of them waits for the UI thread to be free in between). The
  // first list takes the page and the count when its filters are still
  // those they were read with and no remote row passes them.
  struct FirstReads {
    store::StoreResult<store::StoreResult<std::optional<store::Record>>> profile;
    store::StoreResult<std::shared_ptr<ListPage>> page;
    store::StoreResult<ListTotals> totals;
  };
  void startFirstReads();
  Filters firstFilters_;
  QFuture<store::StoreResult<std::shared_ptr<FirstReads>>> firstReads_;
  std::shared_ptr<FirstReads> firstList_;  // the page and count not yet taken
  QCoro::Task<> showPage(int page);
  QCoro::Task<std::optional<SummaryFigures>> readFigures();
  Filters listFilters_;              // the filters of the list on screen
  store::RecordList remoteRows_;     // the other devices' rows of the last load, newest first
  std::vector<RowKeys> remoteKeys_;  // what the filters compare of each of them
  std::shared_ptr<const store::RecordList> shownRemote_;  // those that pass, in display order
  std::vector<ListPosition> pageStarts_;                  // where each page read so far starts
  bool totalsKnown_ = false;
  int loadSeq_ = 0;
  int listGeneration_ = 0;
  int readsRunning_ = 0;
  QTimer* exchangeTimer_ = nullptr;
  QPixmap emptyPicture_;
  int emptyShownSide_ = 0;  // the side the picture on show was scaled to
  int rowsVersion_ = 0;     // raised at each new list of rows
  int shownRowsVersion_ = -1;
  bool profileRead_ = false;

  // bar
  QToolButton* summaryButton_ = nullptr;
  QToolButton* workPeriodButton_ = nullptr;
  QToolButton* moreButton_ = nullptr;
  QList<QToolButton*> wideButtons_;
  QToolButton* creditButton_ = nullptr;
  QToolButton* sortButton_ = nullptr;
  QToolButton* shareButton_ = nullptr;
  QToolButton* calendarButton_ = nullptr;
  QToolButton* resetButton_ = nullptr;
  // device bar
  QWidget* deviceBar_ = nullptr;
  QList<QToolButton*> chips_;
  ui::PrimaryButton* summaryOverview_ = nullptr;
  QToolButton* refreshExchange_ = nullptr;
  ui::Text* remoteNote_ = nullptr;
  ui::Text* remoteUnavailable_ = nullptr;
  // filter panel
  ui::Text* dateLine_ = nullptr;
  QLineEdit* search_ = nullptr;
  QAction* clearAction_ = nullptr;
  ui::FormDropDown* statusBox_ = nullptr;
  ui::FormDropDown* methodBox_ = nullptr;
  ui::FormDropDown* waiterBox_ = nullptr;
  ui::FormDropDown* taxBox_ = nullptr;
  bool filling_ = false;
  // content
  QStackedWidget* content_ = nullptr;
  ui::Text* loadingText_ = nullptr;
  QLabel* emptyImage_ = nullptr;
  QTableView* table_ = nullptr;
  RecordsTableModel* model_ = nullptr;
  ActionsDelegate* actions_ = nullptr;
  // pager and total bar
  QWidget* pager_ = nullptr;
  QToolButton* prev_ = nullptr;
  QToolButton* next_ = nullptr;
  ui::Text* pageText_ = nullptr;
  ui::TapSurface* totalBar_ = nullptr;
  ui::Text* totalText_ = nullptr;
  ui::Text* previewText_ = nullptr;
};

}  // namespace records
