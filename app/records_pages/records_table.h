#pragma once
// The records table: a model over the 100 rows of the page on show, the
// header band, and the delegates that draw a row's action buttons and its
// bill cell with the e-invoice state.

#include <app/records/records_icons.h>
#include <app/store/record.h>

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace records {

enum class RowAction { sendNow, print, cancel };

// The e-invoice state of a row's bill cell.
struct BillState {
  Glyph glyph;
  QColor color;
  QString tip;
};
BillState billState(const store::Record& row);

// The widths of the 18 columns (2140 in all).
const std::vector<int>& columnWidths();

class RecordsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kRowRole = Qt::UserRole + 1;  // the row's position in the filtered list
  static constexpr int kColumns = 18;

  struct Setup {
    const store::RecordList* rows = nullptr;  // the rows read for the page on screen
    int first = 0, last = 0;                  // the page slice of them
    int numberFrom = 0;                       // the running number before the first row
    bool creditNotes = false;
    QString currency;
    QStringList headers;
    QString referenceText;  // "Ref: @value" in the interface language
    QString unknownText;    // what a remote row's missing tax series reads
  };
  using QAbstractTableModel::QAbstractTableModel;
  void reset(Setup setup);
  const Setup& setup() const { return s_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const store::Record* rowAt(int viewRow) const;
  // The text of a cell.
  QString cellText(int viewRow, int column) const;
  // The text of a cell as drawn: phone numbers and codes in left-to-right
  // isolates, the number of an amount and the date after a left-to-right
  // mark.
  QString shownText(int viewRow, int column) const;
  // `marked`: the bill and reference numbers in left-to-right isolates.
  QString billText(const store::Record& row, bool marked = false) const;

 private:
  Setup s_;
};

// White bold headers on the dark band.
class RecordsHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit RecordsHeader(QWidget* parent = nullptr);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int section) const override;
  QSize sizeHint() const override;
};

// The action buttons of column 2.
class ActionsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ActionsDelegate(bool creditNotes, const QSet<QString>* sending, QObject* parent = nullptr);
  struct Button {
    Glyph glyph;
    QColor color;
    QString tip;
    std::optional<RowAction> action;  // none: the lock, which is no button
  };
  std::vector<Button> buttons(const store::Record& row) const;
  // Where each button sits in a cell.
  static QRect buttonRect(const QRect& cell, int index, int count);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 Q_SIGNALS:
  void triggered(int filteredRow, records::RowAction action);

 private:
  bool creditNotes_;
  const QSet<QString>* sending_;
};

// The bill cell: the bill text and the e-invoice state's sign.
class BillDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace records
