#pragma once
// The older books' screens behind the ledger statements' "Legacy report":
// the balance sheet, the trial balance and the profit and loss account,
// each on the book page, each computed afresh for its period.

#include <app/accounting/book_figures.h>
#include <app/accounting/cash_book.h>
#include <app/accounting_pages/book_page.h>
#include <app/accounting_pages/book_table.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace accounting {

class BookTable;

class LegacyBalanceSheetPage : public BookPage {
  Q_OBJECT
 public:
  explicit LegacyBalanceSheetPage(QWidget* parent = nullptr);
  const BalanceSheet& sheet() const { return sheet_; }
  BookTable* table() const { return table_; }

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  bool hasRows() const override { return !sheet_.empty(); }
  void clearFigures() override { sheet_ = {}; }
  void redraw() override;

 private:
  BalanceSheet sheet_;
  BookTable* table_ = nullptr;
};

class LegacyTrialBalancePage : public BookPage {
  Q_OBJECT
 public:
  explicit LegacyTrialBalancePage(QWidget* parent = nullptr);
  const TrialBalance& trial() const { return trial_; }
  BookTable* table() const { return table_; }

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  bool hasRows() const override { return !trial_.entries.empty(); }
  void clearFigures() override { trial_ = {}; }
  void redraw() override;

 private:
  TrialBalance trial_;
  BookTable* table_ = nullptr;
};

class LegacyProfitAndLossPage : public BookPage {
  Q_OBJECT
 public:
  explicit LegacyProfitAndLossPage(QWidget* parent = nullptr);
  const ProfitAndLoss& account() const { return account_; }
  BookTable* table() const { return table_; }

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  bool hasRows() const override { return !account_.empty(); }
  void clearFigures() override { account_ = {}; }
  void redraw() override;

 private:
  ProfitAndLoss account_;
  BookTable* table_ = nullptr;
};

// What the two running books keep alike: the book's rows and figures, the
// choice in the period bar and what it chose, the band of four figures.
class RunningBookPage : public BookPage {
  Q_OBJECT
 public:
  BookTable* table() const { return table_; }
  // The summary band's four figures as shown.
  QStringList figures() const;

 protected:
  RunningBookPage(Settings settings, QString selected, QWidget* parent);
  ~RunningBookPage() override;
  bool hasRows() const override { return !book_->rows.empty(); }
  void clearFigures() override;
  // Computes the book of the period by `work`, its table's rows with it.
  void computeBook(std::function<CashBook(const BookPeriod&)> work);
  // Shows the book: the rows made with it, or only its figures and opening
  // line in a currency that arrived since.
  void showBook(const QString& inHead, const QString& outHead);

  std::shared_ptr<const CashBook> book_;  // the table's rows are made from it
  QString selected_;
  BookTable* table_ = nullptr;
  QComboBox* choice_ = nullptr;
  std::vector<ui::Text*> figures_;

 private:
  std::optional<QString> shown_;  // the currency the table shows book_ in
};

// The cash and bank book: the book chosen in the period bar, the four
// figures above the rows, the running balance.
class LegacyCashBookPage : public RunningBookPage {
  Q_OBJECT
 public:
  explicit LegacyCashBookPage(QWidget* parent = nullptr);
  const CashBook& book() const { return *book_; }
  const QString& selectedBook() const { return selected_; }
  void selectBook(const QString& book);
  void resetToToday() override;

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  void redraw() override;
};

// The general ledger: the voucher type chosen in the period bar, debits
// and credits with their running balance.
class LegacyGeneralLedgerPage : public RunningBookPage {
  Q_OBJECT
 public:
  explicit LegacyGeneralLedgerPage(QWidget* parent = nullptr);
  const CashBook& ledger() const { return *book_; }
  const QString& selectedType() const { return selected_; }
  void selectType(const QString& type);
  void resetToToday() override;

 protected:
  void recompute() override;
  PdfJob makePdf() const override;
  void redraw() override;
};

}  // namespace accounting
