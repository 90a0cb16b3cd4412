#pragma once
// The work periods screen: starts and ends the work period, shows the open
// period's live totals and invoices (refreshed every 15 s), lists every
// period for choice, shows the closing report once a period has ended and
// prints it, and names the unpaid invoices that keep a period open. The
// dashboard opens it in full mode; the report screen and the closing dialog
// open it in report-only mode on one period.
//
// Store work runs off the UI thread (ending a period decodes its orders);
// a load that a later one overtook is dropped, and the busy flag keeps the
// timer, the refresh, the drop-down and the big button from running while a
// start or end is under way.

#include <app/sales_pages/work_period_widgets.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace ui {
class DialogBox;
class FormColumn;
class Text;
}  // namespace ui

namespace sales {

class WorkPeriodsPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  // `account`: the signed-in user's record (its name and currencySymbol).
  // `periodId`: the period to show first (report-only mode).
  explicit WorkPeriodsPage(store::Record account, bool reportOnly = false,
                           std::optional<QString> periodId = std::nullopt, QWidget* parent = nullptr);

  // ---- state
  bool reportOnly() const { return reportOnly_; }
  const store::RecordList& periods() const { return periods_; }
  const std::optional<store::Record>& selectedPeriod() const { return selected_; }
  const store::RecordList& orders() const { return orders_; }
  bool isLoading() const { return loading_; }
  bool isChanging() const { return busy_; }
  // The key of the error on show (wp_load_error), empty when none.
  const QString& errorText() const { return error_; }
  int loadGeneration() const { return generation_; }
  QTimer* refreshTimer() const { return timer_; }

  // ---- what it shows
  QToolButton* refreshButton() const { return refresh_; }
  TintedCard* statusCard() const { return statusCard_; }
  ActionButton* changeButton() const { return change_; }
  PeriodDropDown* periodList() const { return periodList_; }
  // The nine tiles in order: sales, invoices, paid, unpaid, credit, tax,
  // cash, card, transfer.
  const std::vector<FigureTile*>& tiles() const { return tiles_; }
  // One card per shown order, in report order.
  QList<QWidget*> invoiceCards() const;

  // Loads the periods and the selected one's orders (`periodId`, else the
  // period selected now, else the newest).
  QCoro::Task<> load(std::optional<QString> periodId = std::nullopt);
  // The big button: starts a period, or asks and ends the open one.
  QCoro::Task<> changePeriod();
  // What the refresh timer does: loads again unless busy or the selected
  // period is closed.
  void tick();

  // The keys of an order the screen shows: a live report reads only these.
  static const std::vector<std::string>& shownKeys();
  static constexpr int kRefreshMs = 15000;
  // The closing dialog's answer that opens the closed period's report.
  static constexpr int kViewReport = 2;

 Q_SIGNALS:
  // A load was shown, or its failure was.
  void loaded();
  // A start or end has finished (whatever its outcome), busy is off again.
  void changeFinished();

 private:
  void build();
  void rebuild();
  void rebuildInvoices();
  // The closing dialog of `closed`, whose report (its snapshot) is `orders`.
  QCoro::Task<> showClosingReport(store::Record closed, store::RecordList orders);
  QCoro::Task<> showBlockedOrders(store::RecordList orders);
  QString money(double amount) const;
  QString when(const store::Record& period, const char* column) const;
  QString openerName() const;

  store::Record account_;
  bool reportOnly_;
  std::optional<QString> firstPeriod_;

  store::RecordList periods_;
  std::optional<store::Record> selected_;
  store::RecordList orders_;
  bool loading_ = true;
  bool busy_ = false;
  QString error_;
  int generation_ = 0;
  QTimer* timer_ = nullptr;

  QToolButton* refresh_ = nullptr;
  ui::Text* errorLine_ = nullptr;
  TintedCard* statusCard_ = nullptr;
  ui::Text* statusHeading_ = nullptr;
  ui::Text* statusLine_ = nullptr;
  ActionButton* change_ = nullptr;
  QWidget* report_ = nullptr;
  PeriodDropDown* periodList_ = nullptr;
  ui::Text* startedLine_ = nullptr;
  ui::Text* endedLine_ = nullptr;
  ui::Text* hintLine_ = nullptr;
  std::vector<FigureTile*> tiles_;
  ui::Text* emptyLine_ = nullptr;
  QWidget* invoices_ = nullptr;
  QVBoxLayout* invoiceRows_ = nullptr;
};

// Before selling and before saving a sale: true when a work period is open
// at the end. When none is, asks to start one (for `account`'s name, "Admin"
// without one) and starts it on yes. Never raises: a failure is logged
// ("Work period access: ..."), shown as wp_save_error at the bottom of
// `context` and answers false.
QCoro::Task<bool> ensureActiveWorkPeriod(QWidget* context, store::Record account);

}  // namespace sales
