#pragma once
// The sundry debtors and creditors: the parties that still hold an open
// balance or an advance, their totals, a search over them, a date filter
// that keeps the parties active in a period, the A4 report of the rows
// shown and, per party, the way into its ledger.
//
// A load runs on the thread pool, and only the newest one shows: a slow
// load for a filter since changed is dropped. The search narrows the rows
// and totals in memory on every keystroke; it never reloads.

#include <app/accounting/sundry_balances.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QListView;
class QToolButton;
class QStackedWidget;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace accounting {

class SundryModel;

class SundryBalancesPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  SundrySide side() const { return side_; }
  bool isLoading() const { return loading_; }
  const std::vector<SundryParty>& parties() const { return parties_; }
  // The rows the search shows, in order, and their totals.
  std::vector<SundryParty> visibleRows() const;
  SundryTotals totals() const;
  const SundryFilter& filter() const { return filter_; }
  const QString& searchText() const { return searchText_; }
  const QString& currencySymbol() const { return currency_; }
  // What the panel, the banner and the empty list show.
  QStringList shownTotals() const;
  QString bannerText() const;  // "" while no filter is set
  bool showsEmptyList() const;
  bool filterMarkOn() const;
  QListView* list() const { return list_; }

  void setFilter(const SundryFilter& filter);
  void setSearch(const QString& text);
  // The refresh action: no search, no filter, a reload.
  void refresh();
  QCoro::Task<> openDateFilterMenu();
  QCoro::Task<> shareReport();
  QCoro::Task<> showActionSheet(int visibleRow);
  // Reloads the list with the filter it has.
  void reload();

 protected:
  SundryBalancesPage(SundrySide side, QWidget* parent);

 private:
  QCoro::Task<> fetchAccountDetails();
  QCoro::Task<> load();
  void showState();
  void redrawTotals();

  SundrySide side_;
  std::vector<SundryParty> parties_;
  std::vector<int> visible_;
  bool loading_ = true;
  QString searchText_;
  QString currency_ = QStringLiteral("\u20B9");
  std::optional<BookCompany> company_;
  SundryFilter filter_;
  quint64 generation_ = 0;

  ui::CustomTextFromField* search_ = nullptr;
  QToolButton* filterButton_ = nullptr;
  QStackedWidget* stage_ = nullptr;
  QWidget* banner_ = nullptr;
  ui::Text* bannerText_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* empty_ = nullptr;
  QStackedWidget* rows_ = nullptr;
  SundryModel* model_ = nullptr;
  std::vector<ui::Text*> totals_;
};

class SundryDebtorsPage : public SundryBalancesPage {
  Q_OBJECT
 public:
  explicit SundryDebtorsPage(QWidget* parent = nullptr);
};

class SundryCreditorsPage : public SundryBalancesPage {
  Q_OBJECT
 public:
  explicit SundryCreditorsPage(QWidget* parent = nullptr);
};

}  // namespace accounting
