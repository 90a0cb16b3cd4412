#pragma once
// The accountant's home in the ledger: the import's status and review, the
// period totals, the chart with its new-account dialog, the journal with
// each voucher's details and reversal, manual vouchers, the period lock, and
// the doors to the statements, the balance lists, the year close and the
// accountant tools. It keeps nothing of its own: every load runs the
// import and reads the ledger again.

#include <app/finance/finance_engine.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui {
class DialogBox;
}

namespace finance {

class TwoLineModel;

class OrbayFinancePage : public ui::PageScaffold {
  Q_OBJECT
 public:
  OrbayFinancePage(QString actor, bool allowed, QWidget* parent = nullptr);

  // ---- state, for tests
  const QString& section() const { return section_; }
  const QString& from() const { return from_; }
  const QString& to() const { return to_; }
  bool isLoading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  const std::vector<JournalRow>& journal() const { return journal_; }
  const QString& report() const { return report_; }
  const QString& partyReport() const { return partyReport_; }
  // The journal rows the journal section lists.
  TwoLineModel* journalModel() const { return journalModel_; }
  QListView* journalList() const { return journalList_; }
  // The four overview values as shown.
  QStringList tileValues() const;

  QCoro::Task<> refresh();
  // A chosen period day (what the picker gives): `start` for `from`.
  QCoro::Task<> chooseDay(bool start, QDate date);
  void showSection(const QString& label);
  QCoro::Task<> voucher(QString kind);
  QCoro::Task<> details(JournalRow row);
  QCoro::Task<> addAccount();
  QCoro::Task<> lockPeriod();
  // Enabling from a chosen day (what the picker gives).
  QCoro::Task<> enableFrom(QDate date);
  void copyReview();

  // Tests: awaited by every load once it has read everything and before it
  // shows it, with the load's number (1 for the first).
  using LoadGate = std::function<QCoro::Task<>(int load)>;
  static void setLoadGateForTesting(LoadGate gate);

  static const QStringList& sectionLabels();

 private:
  void message(const QString& text);
  void redraw();
  void buildBody();
  QWidget* overviewSection();
  QWidget* chartSection();
  QWidget* journalSection();
  QWidget* lockSection();
  void openScreen(const QString& label);
  QCoro::Task<> pickDate(bool start);
  QCoro::Task<> enableSync();
  QCoro::Task<> openAndReload(QString route, QString title);
  std::int64_t total(const QString& kind, const std::vector<BalanceRow>& rows) const;

  const QString actor_;
  const bool allowed_;
  QString section_ = QStringLiteral("Overview");
  QString to_;
  QString from_;
  std::vector<LedgerAccount> accounts_;
  std::vector<JournalRow> journal_;
  std::vector<BalanceRow> endBalances_;
  std::vector<BalanceRow> periodBalances_;
  bool loading_ = true;
  QString report_;
  QString partyReport_;
  std::optional<QString> startDay_;
  std::optional<QString> error_;
  int loadsStarted_ = 0;

  QToolButton* refreshAction_ = nullptr;
  QStackedWidget* stack_ = nullptr;  // progress, error, content
  QLabel* errorText_ = nullptr;
  QLabel* postingLine_ = nullptr;
  QPushButton* enableButton_ = nullptr;
  QToolButton* reviewToggle_ = nullptr;
  QWidget* reviewBox_ = nullptr;
  QLabel* reportText_ = nullptr;
  QLabel* partyText_ = nullptr;
  std::vector<QPushButton*> selectors_;
  QPushButton* fromButton_ = nullptr;
  QPushButton* toButton_ = nullptr;
  QStackedWidget* sections_ = nullptr;
  std::vector<QLabel*> tiles_;
  TwoLineModel* chartModel_ = nullptr;
  TwoLineModel* journalModel_ = nullptr;
  QListView* journalList_ = nullptr;
  std::vector<std::size_t> journalShown_;  // index into journal_ per listed row
  QLabel* lockText_ = nullptr;
};

}  // namespace finance
