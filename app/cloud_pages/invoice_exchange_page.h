#pragma once
// The invoice exchange's own screen: the automatic exchange switched on or
// off, the exchange's status, the peer's invoices received on demand and
// listed read-only, and one local paid invoice sent by hand after a
// confirmation. The outcome of every run is the exchange's own status text.

#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QListView;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ui {
class SwitchButton;
class Text;
}  // namespace ui

namespace cloud {

class LocalRowsColumn;
class ReceivedRowsModel;

class InvoiceExchangePage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit InvoiceExchangePage(QWidget* parent = nullptr);
  ~InvoiceExchangePage() override;

  // Reads the lists again; `keepLocalRows` leaves the local rows as they
  // are on screen (after a send: the next tap must land where it aims).
  QCoro::Task<> load(bool keepLocalRows = false);
  QCoro::Task<> run(std::optional<store::Record> send = std::nullopt);
  QCoro::Task<> confirm(store::Record invoice);

  // ---- state, for tests
  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  int localCount() const { return localCount_; }
  const store::RecordList& localShown() const { return local_; }
  const store::RecordList& receivedEntries() const;
  QString statusText() const;
  QString localHeading() const;
  QString receivedHeading() const;
  ui::SwitchButton* autoSwitch() const { return switch_; }
  QPushButton* receiveButton() const { return receive_; }
  QList<QPushButton*> sendButtons() const { return sends_; }
  QListView* receivedList() const { return receivedList_; }
  QProgressBar* progress() const { return progress_; }
  // Rows still being put on screen.
  bool buildingRows() const { return building_; }
  QTimer* timer() const { return timer_; }
  // Tests only: the timer's period (30 s).
  void setTimerIntervalForTesting(int ms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> toggle(bool on);
  QCoro::Task<> timerTick();
  QCoro::Task<> openReceived(store::Record entry);
  void setStatus(const QString& key, const QStringList& values = {});
  void takeServiceStatus();
  void redraw();
  void rebuildLists();
  void buildRows(int generation, int from);
  void measureBody();
  void showBody();
  void fitReceivedList();
  // One local invoice's line: its number, its payment and total, and its
  // send button, which sends the invoice it shows.
  struct LocalRow {
    QWidget* line = nullptr;
    ui::Text* id = nullptr;
    ui::Text* sub = nullptr;
    store::Record order;
  };
  void showLocalRow(LocalRow& row, const store::Record& order);
  void addLocalRow(const store::Record& order);

  bool loading_ = true;
  bool busy_ = false;
  bool automatic_ = false;
  bool timerRunning_ = false;
  int localCount_ = 0;
  store::RecordList local_;
  ReceivedRowsModel* receivedRows_ = nullptr;
  ui::SwitchButton* switch_ = nullptr;
  ui::Text* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* receive_ = nullptr;
  ui::Text* receivedHeading_ = nullptr;
  QListView* receivedList_ = nullptr;
  ui::Text* localHeading_ = nullptr;
  LocalRowsColumn* localList_ = nullptr;
  std::vector<LocalRow> localRows_;
  QList<QPushButton*> sends_;
  // Invoices sent from their rows since the local list was last read.
  QStringList sentIds_;
  // After a send the local rows stay still on screen while the lists
  // above them grow.
  bool keepLocalPlace_ = false;
  QTimer* timer_ = nullptr;
  int rowsGeneration_ = 0;
  bool building_ = false;
  // What is still to be measured before the title and the body show.
  std::vector<std::function<void()>> bodySteps_;
  bool bodyShown_ = false;
};

}  // namespace cloud
