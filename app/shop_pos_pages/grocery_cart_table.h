#pragma once
// The grocery screen's cart table: a model over the process-wide cart's
// lines (name, barcode, quantity, rate, total, delete), made afresh from the
// cart on every redraw, and the delegates that draw the two-line name, the
// minus - quantity - plus control and the delete picture and take their taps.

#include <app/shop_pos/grocery_sale.h>
#include <app/store/record.h>

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace shop_pos {

class GroceryCartModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column {
    nameColumn,
    barcodeColumn,
    quantityColumn,
    rateColumn,
    totalColumn,
    deleteColumn,
    columnCount_
  };
  enum Role { keyRole = Qt::UserRole + 1 };
  explicit GroceryCartModel(QObject* parent = nullptr);

  // Reads the lines of `cart` again; the barcode column prefers what
  // `results` lists.
  void refresh(const store::Record& cart, bool taxOn, const GroceryResults& results);
  // The header texts again, in the current language.
  void retranslate();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QString keyAt(int row) const;

 private:
  struct Row {
    QString key, name, barcode, quantity, rate, total;
  };
  std::vector<Row> rows_;
};

// The row actions, each taking the line key as it was drawn.
struct GroceryRowActions {
  std::function<void(const QString&)> minus, plus, editQuantity, remove;
};

// The name in at most two lines, cut with an ellipsis.
class GroceryNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Minus, the quantity (underlined) and plus; a tap on one of the three.
class GroceryQuantityDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  GroceryQuantityDelegate(GroceryRowActions actions, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Which part of a cell of `rect` the point falls in: -1 minus, 0 the
  // quantity, 1 plus.
  static int partAt(const QRect& rect, const QPoint& point);
  static constexpr int kSignSize = 26;

 private:
  GroceryRowActions actions_;
  QPixmap minus_, plus_;
};

// The delete picture; a tap removes the line.
class GroceryDeleteDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  GroceryDeleteDelegate(GroceryRowActions actions, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  GroceryRowActions actions_;
  QPixmap bin_;
};

}  // namespace shop_pos
