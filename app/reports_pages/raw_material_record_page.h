#pragma once
// The raw-material ledger screen: the window's inward and outward rows in a
// table, the item and particular choices, the totals bar, and the PDF
// export. Every change of the window reloads the rows off the UI thread; the
// last window chosen is the one shown, whatever order the loads end in.

#include <app/reports/raw_material.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>

#include <memory>

class QProgressBar;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace ui {
class FormDropDown;
class Text;
}  // namespace ui

namespace reports {

class RawMaterialTableModel;

class RawMaterialRecordPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit RawMaterialRecordPage(QWidget* parent = nullptr);
  ~RawMaterialRecordPage() override;

  bool isLoading() const { return loading_; }
  const RawMaterialWindow& window() const { return window_; }
  const RawMaterialData* data() const { return data_.get(); }
  const RawMaterialView& view() const { return view_; }
  QString itemChoice() const { return item_; }
  ui::Text* periodText() const { return period_; }
  ui::FormDropDown* itemDropDown() const { return items_; }
  ui::FormDropDown* particularDropDown() const { return particulars_; }
  QToolButton* exportButton() const { return export_; }
  QToolButton* resetButton() const { return reset_; }
  QTableView* table() const { return table_; }
  QStringList summaryTexts() const;
  // The window as the date menu would leave it (then the reload runs).
  void setWindowForTesting(const RawMaterialWindow& window);

 Q_SIGNALS:
  void redrawn();
  void exportEnded();

 protected:
  QCoro::Task<> _fetchAccountDetails();
  QCoro::Task<> _fetchRawMaterialData();
  void _applyFilters();
  void _resetFilters();
  QCoro::Task<> _exportPdf();
  QCoro::Task<> _showCalendarMenu();

 private:
  void redraw();
  void fillChoices();

  RawMaterialWindow window_;
  std::shared_ptr<const RawMaterialData> data_;
  RawMaterialView view_;
  QString item_ = QStringLiteral("All");
  QString particular_ = QStringLiteral("All");
  QString currency_ = QStringLiteral("₹");
  RawMaterialCompany company_;
  std::uint64_t generation_ = 0;
  bool loading_ = true;
  bool exporting_ = false;

  QToolButton* export_ = nullptr;
  QProgressBar* exportBusy_ = nullptr;
  QToolButton* calendar_ = nullptr;
  QToolButton* reset_ = nullptr;
  ui::Text* period_ = nullptr;
  QWidget* choices_ = nullptr;
  ui::FormDropDown* items_ = nullptr;
  ui::FormDropDown* particulars_ = nullptr;
  ui::Text* summary_[4] = {};
  ui::Text* totals_[5] = {};
  QStackedWidget* stack_ = nullptr;
  QTableView* table_ = nullptr;
  RawMaterialTableModel* model_ = nullptr;
};

}  // namespace reports
