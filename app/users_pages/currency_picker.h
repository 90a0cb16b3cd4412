#pragma once
// The company profile's searchable currency picker: a sheet from the bottom
// of the window over 88 % of its height, the window behind dimmed. A tap on a
// row closes it with that row's code; the close button, Escape, a tap on the
// dimmed window or dragging the sheet down close it with nothing.
//
//   auto picking = showCurrencyPicker(this, currencies_, selectedCode_);
//   std::optional<QString> code = co_await picking;

#include <app/users/currency_table.h>

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace users {

// The rows a query lists, in table order: all of them for a blank query,
// else those whose code, symbol or name, lower-cased, contains the query
// trimmed and lower-cased.
std::vector<CurrencyRow> filterCurrencies(const std::vector<CurrencyRow>& table, const QString& query);

class CurrencyEntry;

class CurrencyPickerSheet : public QDialog {
  Q_OBJECT
 public:
  // `say` gives a text of the picker's table in the interface language.
  CurrencyPickerSheet(std::vector<CurrencyRow> table, QString selectedCode,
                      std::function<QString(const QString&)> say, QWidget* window);

  QString query() const { return query_; }
  // Counts the search fields the sheet has had: clearing starts a new one.
  int fieldNumber() const { return fieldNumber_; }
  void setQuery(const QString& text);
  void clearSearch();
  // The codes listed now, in order.
  QStringList listedCodes() const;
  // Closes the sheet with `code` as its answer.
  void choose(const QString& code);
  const std::optional<QString>& chosen() const { return chosen_; }

  ui::CustomTextFromField* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  QToolButton* closeButton() const { return close_; }
  ui::Text* countLine() const { return count_; }
  QWidget* emptyView() const { return empty_; }
  QWidget* panel() const { return panel_; }

  static constexpr qreal kHeightShare = 0.88;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void cover();
  void refilter();

  std::vector<CurrencyRow> table_;
  QString selected_;
  std::function<QString(const QString&)> say_;
  QString query_;
  int fieldNumber_ = 0;
  std::optional<QString> chosen_;
  QPointer<QWidget> window_;
  QWidget* panel_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  QToolButton* close_ = nullptr;
  ui::Text* count_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* empty_ = nullptr;
  std::vector<CurrencyEntry*> entries_;
  QPoint dragFrom_;
  bool dragging_ = false;
  bool pressedOutside_ = false;
};

// Opens the picker over the window of `context`; the chosen code, or
// nothing when it was closed without a choice.
QCoro::Task<std::optional<QString>> showCurrencyPicker(QWidget* context, std::vector<CurrencyRow> table,
                                                       QString selectedCode,
                                                       std::function<QString(const QString&)> say);

}  // namespace users
