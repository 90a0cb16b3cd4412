#pragma once
// One ledger statement for a chosen period, with its print, PDF and CSV
// outputs and the older book of the same name behind its "Legacy report"
// action; and the six entry screens that open it with their title.

#include <app/finance/finance_reports.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QToolButton;

namespace finance {

class StatementModel;

class FinanceReportPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  using LegacyBuilder = std::function<QWidget*()>;
  FinanceReportPage(QString title, LegacyBuilder legacyBuilder, QWidget* parent = nullptr);

  // ---- state, for tests
  bool isLoading() const { return loading_; }
  bool isBusy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  const Statement& statement() const { return statement_; }
  const QString& from() const { return from_; }
  const QString& to() const { return to_; }
  const QString& code() const { return code_; }
  QTableView* table() const { return table_; }
  QLabel* summary() const { return summary_; }
  bool arabic() const;

  QCoro::Task<> load();
  // A chosen day (what the picker gives): `first` for `from`.
  QCoro::Task<> chooseDay(bool first, QDate date);
  QCoro::Task<> chooseAccount(QString code);
  // "print", "pdf" or anything else for the CSV.
  QCoro::Task<> exportAs(QString kind);

 private:
  QString tr(const QString& text) const;
  void redraw();
  QCoro::Task<> pick(bool first);
  void message(const QString& text);

  const QString title_;
  const LegacyBuilder legacyBuilder_;
  QString from_;
  QString to_;
  QString code_ = QStringLiteral("1000");
  std::optional<QString> error_;
  bool loading_ = true;
  bool busy_ = false;
  Statement statement_;

  QToolButton* refresh_ = nullptr;
  QPushButton* fromButton_ = nullptr;
  QPushButton* toButton_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* pdf_ = nullptr;
  QPushButton* csv_ = nullptr;
  QComboBox* account_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* accountLine_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* errorText_ = nullptr;
  QTableView* table_ = nullptr;
  StatementModel* model_ = nullptr;
  QWidget* summaryBox_ = nullptr;
  QLabel* summary_ = nullptr;
};

// The entry screens: the statement of their title, the legacy book of the
// same name behind it (opened by route, the plain page until it is built).
class TrialBalancePage : public FinanceReportPage {
 public:
  TrialBalancePage();
};
class ProfitAndLossPage : public FinanceReportPage {
 public:
  ProfitAndLossPage();
};
class BalanceSheetPage : public FinanceReportPage {
 public:
  BalanceSheetPage();
};
class GeneralLedgerPage : public FinanceReportPage {
 public:
  GeneralLedgerPage();
};
class DayBookPage : public FinanceReportPage {
 public:
  DayBookPage();
};
class CashBookPage : public FinanceReportPage {
 public:
  CashBookPage();
};

}  // namespace finance
