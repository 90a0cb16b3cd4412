#pragma once
// The close of a finished fiscal period: the accountant previews the
// period's balances, copies them for a spreadsheet, ticks that the year's
// work has been reviewed and confirms; the close then posts the closing
// voucher and locks the period, or refuses when the ledger moved since the
// preview. Earlier closes are listed with their own copies.

#include <app/finance/finance_year.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace finance {

class FinanceYearPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit FinanceYearPage(QString actor, QWidget* parent = nullptr);

  // ---- state, for tests
  const QString& actor() const { return actor_; }
  const std::optional<YearSnapshot>& previewed() const { return previewed_; }
  const std::vector<YearCloseRecord>& history() const { return history_; }
  bool isBusy() const { return busy_; }
  bool isReviewed() const { return reviewed_; }
  const QString& message() const { return message_; }
  QLineEdit* startField() const { return startField_; }
  QLineEdit* endField() const { return endField_; }

  QCoro::Task<> loadHistory();
  QCoro::Task<> preview();
  QCoro::Task<> close();
  void copy(const YearSnapshot& snapshot);

 private:
  void clearPreview();
  void redraw();
  void redrawHistory();

  const QString actor_;
  std::optional<YearSnapshot> previewed_;
  std::string previewedJson_;
  std::vector<YearCloseRecord> history_;
  bool busy_ = false;
  bool reviewed_ = false;
  QString message_;

  QLineEdit* startField_ = nullptr;
  QLineEdit* endField_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QLabel* messageText_ = nullptr;
  QWidget* previewBox_ = nullptr;
  QLabel* debitText_ = nullptr;
  QLabel* creditText_ = nullptr;
  QLabel* profitText_ = nullptr;
  QLabel* checkText_ = nullptr;
  QLabel* lockText_ = nullptr;
  QCheckBox* reviewTick_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QVBoxLayout* historyColumn_ = nullptr;
};

}  // namespace finance
