#pragma once
// What the ledger pages of parties (customers, suppliers) share: the card
// of one ledger entry, painted by a delegate from the texts its page makes,
// the places of the card's buttons, and the period's summary card.

#include <app/ui_base/controls_icons.h>

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QListView;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui {

class Text;
struct TextStyle;

// One entry as its card shows it. Every text is shown as given, except the
// date, which is isolated so that a right-to-left line keeps it as written.
struct LedgerEntryCard {
  struct Button {
    IconKind icon;
    QColor color;
  };
  QString date;
  QString voucher;
  QColor badge;
  QStringList details;
  QString debit;                // empty: not shown
  QString credit;               // empty: not shown
  std::vector<Button> buttons;  // from the card's end inward
};

// The entries of a ledger for its list: the lines, oldest first, and the
// currency symbol their amounts are shown with. A line has its `ref`.
template <class Line>
class LedgerLinesModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void setLines(std::vector<Line> lines, QString symbol) {
    beginResetModel();
    lines_ = std::move(lines);
    symbol_ = std::move(symbol);
    endResetModel();
  }
  const Line& lineAt(int row) const { return lines_[static_cast<std::size_t>(row)]; }
  const QString& symbol() const { return symbol_; }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return lineAt(index.row()).ref;
    return {};
  }

 private:
  std::vector<Line> lines_;
  QString symbol_;
};

inline constexpr int kLedgerEntryHeight = 118;

// Where the card's button n (0 at the end) lies in the row's rectangle.
QRect ledgerEntryButton(const QRect& rowRect, bool rtl, int n);

class LedgerEntryDelegate : public QStyledItemDelegate {
 public:
  using Describe = std::function<LedgerEntryCard(int row)>;
  LedgerEntryDelegate(Describe describe, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Describe describe_;
};

// A text in a style and colour.
Text* styledText(const QString& text, const TextStyle& style, const QColor& color);

// A period's total on a tinted card: the title over the amount, both in
// the colour. With nameAmount the amount is named after the card too.
QWidget* ledgerPeriodCard(const QString& title, Text** amount, const QColor& color, const char* name,
                          bool nameAmount);

// The bar's running ring while a statement is made; hidden at first.
QProgressBar* makeLedgerBusyRing();

// The closing balance: its text and amount on a bar coloured by whether
// the balance is due. With nameTexts the text and the amount are named.
struct LedgerBalanceBar {
  QWidget* bar = nullptr;
  Text* label = nullptr;
  Text* amount = nullptr;
};
LedgerBalanceBar makeLedgerBalanceBar(bool nameTexts);
void showLedgerBalance(const LedgerBalanceBar& balance, const QString& label, const QString& amount,
                       bool due);

// The history's heading: the title, the filter chip and the button that
// clears the filter, over the line that tells the filter.
struct LedgerHistoryHeading {
  QToolButton* filter = nullptr;
  QToolButton* clear = nullptr;
  Text* filterLine = nullptr;
};
struct LedgerHistoryTexts {
  QString title, filter, clearFilter;
};
LedgerHistoryHeading addLedgerHistoryHeading(QVBoxLayout* column, const LedgerHistoryTexts& texts,
                                             QObject* context, std::function<void()> onFilter,
                                             std::function<void()> onClear);
// The chip's look, the clear button and the line, for a filter on or off.
void showLedgerFilter(const LedgerHistoryHeading& heading, bool on, const QString& line);

// The entries' list, or the text that says there are none.
QStackedWidget* makeLedgerEntryStates(QListView* list, const QString& noneText);
void showLedgerEntries(QStackedWidget* states, bool any);

}  // namespace ui
