#pragma once
// The summary sheet of the records page: a sheet from the bottom of the
// window with the figures of the rows the page lists, a Print button (the
// summary ticket on the receipt printer) and a Share PDF button (the
// summary as an A4 PDF through the "share" plug-in). In sales mode the
// device scope is asked first; the sheet's scope button asks again.
//
//   SummaryHost host{.page = this, .account = account, ...};
//   (void)chooseSummaryScope(host, currencySymbol, taxName);

#include <app/records/summary_overview.h>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace ui {
class PrimaryButton;
class Text;
}  // namespace ui

namespace records {

// What the records page lends the summary.
struct SummaryHost {
  QPointer<QWidget> page;
  store::Record account;
  std::optional<store::Record> company;
  bool creditNotes = false;
  std::function<bool()> isLoading;
  std::function<QString()> deviceScope;
  // Sets the page's scope (even to the one it has) and filters again.
  std::function<void(const QString&)> setDeviceScope;
  // The rows the filters pass, every page of them; or, where the page does
  // not hold them, the figures of those rows read when the sheet opens (none
  // when the read failed: no sheet opens).
  std::function<store::RecordList()> filteredRows;
  std::function<QCoro::Task<std::optional<SummaryFigures>>()> readFigures;
  std::function<SummaryFilters()> filters;
  RecordsText recordsText;
};

// The summary's input as the page stands now.
SummaryInput summaryInput(const SummaryHost& host, const QString& currencySymbol, const QString& taxName);

class SummarySheet : public QDialog {
  Q_OBJECT
 public:
  SummarySheet(SummaryInput input, QDateTime openedAt, QPointer<QWidget> page, QWidget* window);

  const SummaryInput& input() const { return input_; }
  const SummaryFacts& facts() const { return facts_; }
  bool isPrinting() const { return printing_; }
  bool isSharing() const { return sharing_; }
  // The scope button closes the sheet with this answer.
  bool askedForScope() const { return askedScope_; }

  QCoro::Task<> print();
  QCoro::Task<> sharePdf();
  // Writes the PDF and hands it to the share plug-in; throws on failure.
  QCoro::Task<> shareSummaryPdf();

  ui::PrimaryButton* printButton() const { return print_; }
  ui::PrimaryButton* shareButton() const { return share_; }
  ui::PrimaryButton* scopeButton() const { return scope_; }
  QWidget* panel() const { return panel_; }

  static constexpr qreal kHeightShare = 0.9;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build();
  void cover();
  void refreshButtons();

  SummaryInput input_;
  SummaryFacts facts_;
  QPointer<QWidget> page_;
  QPointer<QWidget> window_;
  QWidget* panel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ui::PrimaryButton* print_ = nullptr;
  ui::PrimaryButton* share_ = nullptr;
  ui::PrimaryButton* scope_ = nullptr;
  bool printing_ = false;
  bool sharing_ = false;
  bool askedScope_ = false;
};

// The device scope dialog: the chosen scope, none when cancelled.
QCoro::Task<std::optional<QString>> askDeviceScope(QWidget* context, QString current,
                                                   RecordsText recordsText);

// Asks the scope (sales mode), sets it and opens the sheet.
QCoro::Task<> chooseSummaryScope(SummaryHost host, QString currencySymbol, QString taxName);
// Opens the sheet on the rows as filtered now; its scope button leads back
// to chooseSummaryScope.
QCoro::Task<> showSummaryBottomSheet(SummaryHost host, QString currencySymbol, QString taxName);

// Tests only: called with every sheet as it opens.
void setSummarySheetObserverForTesting(std::function<void(SummarySheet*)> observer);

}  // namespace records
