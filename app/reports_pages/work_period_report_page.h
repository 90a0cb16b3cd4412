#pragma once
// The work-period report: every work period with its figures, narrowed by
// one period, by live or closed, by a search over id and operator and by a
// range of start days, newest or oldest first, 20 rows a page, with a
// banner of the shown periods' count and sales. A tapped id opens that
// period's own report; the summary sheet gathers the shown periods'
// figures and paid product sales, prints them or shares them as a PDF; the
// menu shares the shown periods as a CSV file.
//
// Loads run off the UI thread and only the latest applies its result. While
// a loaded period is live a timer reloads every 15 s, one load at a time;
// closed periods' figures are summed once and kept.

#include <app/reports/work_period_report.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class PrimaryButton;
class Text;
}  // namespace ui

namespace reports {

class WorkPeriodSummarySheet;

class WorkPeriodsReportPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit WorkPeriodsReportPage(store::Record account, QWidget* parent = nullptr);
  ~WorkPeriodsReportPage() override;

  // ---- state
  const std::vector<WorkPeriodReportRow>& periods() const { return periods_; }
  std::vector<WorkPeriodReportRow> shownPeriods() const { return filteredWorkPeriods(periods_, filters_); }
  const WorkPeriodReportFilters& filters() const { return filters_; }
  bool isLoading() const { return loading_; }
  bool isExporting() const { return exporting_; }
  const std::optional<QString>& errorText() const { return error_; }
  int pageIndex() const { return pageIndex_; }
  WorkPeriodPageSpan pageSpan() const;
  int loadGeneration() const { return generation_; }
  int loadsRunning() const { return running_; }
  int closedFiguresKept() const;

  // ---- what the controls do
  QCoro::Task<> load();
  void setSearch(const QString& text);
  void setStatusChoice(const QString& choice);  // kWorkPeriodAll, kWorkPeriodLive, kWorkPeriodClosed
  void setSelectedPeriod(const std::optional<QString>& id);
  void setStartDays(const std::pair<QDate, QDate>& days);
  void toggleSort();
  void reset();
  void previousPage();
  void nextPage();
  QCoro::Task<> pickDates();
  // The summary sheet over the shown periods; nothing when none is shown.
  QCoro::Task<> summary();
  // The CSV of the shown periods to the share sheet.
  QCoro::Task<> share();
  // The period's own report; the list loads again once it is popped.
  QCoro::Task<> openPeriod(QString id);
  // The refresh timer's tick.
  void refreshTick();

  // ---- for tests
  QTimer* refreshTimer() const { return timer_; }
  void setRefreshIntervalForTesting(int ms);
  // Called on the worker with each load's generation before it reads (a
  // test holds one back).
  static void setLoadHookForTesting(std::function<void(int generation)> hook);
  ui::PrimaryButton* summaryButton() const { return bottomButton(); }
  QToolButton* sortButton() const { return sort_; }
  QComboBox* statusBox() const { return status_; }
  QComboBox* periodBox() const { return period_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QStackedWidget* bodyStates() const { return states_; }
  ui::Text* pageText() const { return pageText_; }
  ui::Text* bannerCount() const { return bannerCount_; }
  ui::Text* bannerTotal() const { return bannerTotal_; }
  ui::Text* rangeLine() const { return range_; }
  QWidget* table() const { return table_; }
  bool shareMenuEnabled() const;
  WorkPeriodSummarySheet* openSheet() const { return sheet_; }

 private:
  void build();
  void redraw();
  void fillPeriodChoice();
  void fillTable(const std::vector<WorkPeriodReportRow>& shown);
  void toFirstPage();

  store::Record account_;
  QString symbol_;
  std::vector<WorkPeriodReportRow> periods_;
  WorkPeriodReportFilters filters_;
  std::shared_ptr<WorkPeriodFigureCache> closed_;
  bool loading_ = true;
  bool exporting_ = false;
  std::optional<QString> error_;
  int pageIndex_ = 0;
  int generation_ = 0;
  int running_ = 0;
  bool filling_ = false;

  QTimer* timer_ = nullptr;
  QToolButton* sort_ = nullptr;
  QToolButton* menu_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QComboBox* status_ = nullptr;
  QComboBox* period_ = nullptr;
  ui::Text* range_ = nullptr;
  QStackedWidget* states_ = nullptr;
  ui::Text* errorLine_ = nullptr;
  ui::Text* bannerCount_ = nullptr;
  ui::Text* bannerTotal_ = nullptr;
  QWidget* table_ = nullptr;
  QScrollArea* tableScroll_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  ui::Text* pageText_ = nullptr;
  QPointer<WorkPeriodSummarySheet> sheet_;
};

// The summary sheet: the lines fixed when it opens, a Share PDF and a Print
// button, each disabled while either runs.
class WorkPeriodSummarySheet : public QDialog {
  Q_OBJECT
 public:
  WorkPeriodSummarySheet(printing::SummaryReceipt receipt, QPointer<QWidget> page, QWidget* window);

  const printing::SummaryReceipt& receipt() const { return receipt_; }
  bool isPrinting() const { return printing_; }
  bool isSharing() const { return sharing_; }
  ui::PrimaryButton* printButton() const { return print_; }
  ui::PrimaryButton* shareButton() const { return share_; }

  QCoro::Task<> print();
  QCoro::Task<> sharePdf();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build();
  void cover();
  void refreshButtons();
  QCoro::Task<> writeAndSharePdf();

  printing::SummaryReceipt receipt_;
  QPointer<QWidget> page_;
  QPointer<QWidget> window_;
  QWidget* panel_ = nullptr;
  ui::PrimaryButton* print_ = nullptr;
  ui::PrimaryButton* share_ = nullptr;
  bool printing_ = false;
  bool sharing_ = false;
};

}  // namespace reports
