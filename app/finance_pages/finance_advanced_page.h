#pragma once
// The accountant tools: one of the monthly views of the tools service for a
// chosen month as a table, with the view's explanation, its actions (each a
// form whose fields go to one operation of the service), its summary lines,
// and a copy of the rows for a spreadsheet made safe against formulas. Every
// text is plain English as written.

#include <app/finance/finance_advanced.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace finance {

class AdvancedRowsModel;

class FinanceAdvancedPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  // `allowed` false (a staff user, or a caller that did not say): the page
  // shows only its refusal and loads nothing.
  FinanceAdvancedPage(QString actor, bool allowed, QWidget* parent = nullptr);

  // ---- state, for tests
  const QString& actor() const { return actor_; }
  const QString& view() const { return view_; }
  const QString& month() const { return month_; }
  bool isBusy() const { return busy_; }
  const std::optional<QString>& message() const { return message_; }
  const std::vector<ViewRow>& rows() const { return rows_; }
  // The rows with the screen's computed column.
  std::vector<ViewRow> displayRows() const;
  QTableView* table() const { return table_; }

  static const QStringList& chipLabels();
  // One cell's text; a cell made safe for a spreadsheet.
  static QString cell(const QString& column, const QVariant& value);
  static QString safe(const QString& text);
  // The tab-separated copy of the rows as shown; empty without rows.
  QString exportText() const;
  QString agingSummary() const;
  QStringList cashSummary() const;

  QCoro::Task<> refresh();
  void chooseView(const QString& key);
  void exportRows();
  QCoro::Task<> pasteBankCsv();
  QCoro::Task<> importCosts();
  QCoro::Task<> postConfirmedRefunds();

  // A form: its fields' texts, trimmed, go to `work`, which runs on a worker
  // (or on the UI thread with `onUiThread`); a failure stays in the dialog.
  struct Form {
    QString title;
    QStringList labels;
    QStringList defaults;
    std::function<void(const QStringList&)> work;
    bool onUiThread = false;
  };
  QCoro::Task<> form(Form asked);
  // The form behind an action button of the views, by its label.
  std::optional<Form> formOf(const QString& button);

 private:
  void redraw();
  void rebuildBlock();
  QPushButton* actionButton(const QString& label, std::function<void()> run);
  void note(const QString& text);

  const QString actor_;
  const bool allowed_;
  QString view_ = QStringLiteral("Statement Check");
  QString month_;
  bool busy_ = false;
  std::optional<QString> message_;
  std::vector<ViewRow> rows_;

  QToolButton* refreshAction_ = nullptr;
  std::vector<QPushButton*> chips_;
  QPushButton* monthButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QVBoxLayout* blockColumn_ = nullptr;
  std::vector<QPushButton*> actions_;
  QLabel* summary_ = nullptr;
  QStackedWidget* bodyStack_ = nullptr;  // progress, message, no records, table
  QLabel* messageText_ = nullptr;
  QTableView* table_ = nullptr;
  AdvancedRowsModel* model_ = nullptr;
};

}  // namespace finance
