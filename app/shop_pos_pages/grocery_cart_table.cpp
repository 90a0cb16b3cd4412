/*
 * Turns the lines of a cart record into table rows of ready-made text, draws those rows and turns
 * mouse releases on them into actions. The model formats each value once in refresh(), so painting
 * only reads stored strings. The delegates paint whole cells themselves from the model's roles.
 * When a cell is tapped, they take the line's key from keyRole and queue the matching callback
 * with it. Nothing here changes the cart: new figures appear only when refresh() is called again.
 */
#include <app/shop_pos_pages/grocery_cart_table.h>

#include <app/core/number_text.h>
#include <app/platform/asset_bundle.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/ui/theme.h>
#include <app/ui_base/translate.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace shop_pos {

namespace {

using store::Record;

QPixmap groceryPicture(const QString& asset, Sign fallback, const QColor& color, int size) {
  // The picture is asked for at twice the size and then marked with a pixel ratio of 2, so a size
  // of 26 asks for 52 pixels a side yet draws as 26, which keeps it sharp on dense screens.
  const QImage image = platform::assetImage(asset, QSize(size, size) * 2);
  if (image.isNull()) return signIcon(fallback, color, size).pixmap(size, size);
  QPixmap pm = QPixmap::fromImage(image);
  pm.setDevicePixelRatio(2.0);
  return pm;
}

// A tap is a release inside the cell after a press inside it.
bool isTap(QEvent* event) { return event->type() == QEvent::MouseButtonRelease; }

// The delegates never call the base paint, so the row stripe shows only because each of them calls
// this before drawing its own content.
void paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QVariant fill = index.data(Qt::BackgroundRole);
  if (fill.canConvert<QBrush>()) painter->fillRect(option.rect, fill.value<QBrush>());
}

}  // namespace

// ---------------------------------------------------------------- model

GroceryCartModel::GroceryCartModel(QObject* parent) : QAbstractTableModel(parent) {}

void GroceryCartModel::refresh(const Record& cart, bool taxOn, const GroceryResults& results) {
  std::vector<Row> rows;
  // A cart that is not an object gives no rows, which empties the table.
  if (cart.is_object()) {
    rows.reserve(cart.size());
    for (const auto& [key, line] : cart.items()) {
      const QString k = QString::fromStdString(key);
      rows.push_back(
          {k, store::text(line, "name"), groceryBarcodeShown(line, k, results), groceryQuantityText(line),
           core::fixed2(store::parseNumber(store::textOf(line.value("price", Record(nullptr)))).value_or(0)),
           core::fixed2(groceryLineTotal(line, taxOn))});
    }
  }
  // With an unchanged number of lines the view is only told that the cells changed, so it keeps
  // its selection and scroll position: a quantity going from 2 to 3 in a cart of four lines takes
  // this path. It also holds when one line has replaced another, as the key is stored in the row.
  // Removing a line makes it 3 against 4 and needs the full reset below.
  if (rows.size() == rows_.size()) {
    rows_ = std::move(rows);
    // An empty table has no valid corner indexes to report, so nothing is emitted.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount_ - 1));
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Header texts are not stored; headerData() translates them on each request, so asking the view to
// read them again is enough.
void GroceryCartModel::retranslate() { emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1); }

int GroceryCartModel::rowCount(const QModelIndex& parent) const {
  // In a flat table a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

int GroceryCartModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columnCount_;
}

QVariant GroceryCartModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[std::size_t(index.row())];
  if (role == keyRole) return r.key;
  if (role == Qt::BackgroundRole)
    return QBrush(index.row() % 2 == 0 ? ui::ColorStyle::background100 : ui::ColorStyle::background200);
  if (role == Qt::TextAlignmentRole && index.column() != nameColumn) return int(Qt::AlignCenter);
  // Name cells asked for their alignment also end here and get the default.
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case nameColumn:
      return r.name;
    case barcodeColumn:
      return r.barcode;
    case quantityColumn:
      return r.quantity;
    case rateColumn:
      return r.rate;
    case totalColumn:
      return r.total;
    default:
      return {};
  }
}

QVariant GroceryCartModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  // The order must follow the Column enum, since the section number is the index.
  static const char* const heads[] = {"Item Name", "Barcode", "Qty.", "Rate", "Total"};
  // The delete column has no heading, and stopping at it also keeps the index within the five
  // texts.
  if (section < 0 || section >= deleteColumn) return QString();
  return ui::translate(groceryLabel(QString::fromLatin1(heads[section])));
}

// A row outside the table gives an empty string, so callers need not check the range first.
QString GroceryCartModel::keyAt(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)].key : QString();
}

// ---------------------------------------------------------------- delegates

void GroceryNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  paintRowBackground(painter, option, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  const QRect box = option.rect.adjusted(ui::space::s, ui::space::xxs, -ui::space::s, -ui::space::xxs);
  const QFontMetrics fm(option.font);
  QTextLayout layout(text, option.font);
  QTextOption to;
  to.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  to.setTextDirection(option.direction);
  layout.setTextOption(to);
  QStringList lines;
  layout.beginLayout();
  for (int i = 0; i < 2; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width has to be set before the line's start and length are read, because setting it is
    // what breaks the text.
    line.setLineWidth(box.width());
    // When the second line stops short of the end, all the remaining text is elided, not just what
    // fitted. If line one takes characters 0 to 19 of 60 and line two ends at 38, the text from 20
    // onwards is cut to the box width with an ellipsis.
    if (i == 1 && line.textStart() + line.textLength() < text.size())
      lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
    else
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  painter->setPen(ui::ColorStyle::text100);
  painter->setFont(option.font);
  const int lineHeight = fm.height();
  // Centres the block by the lines really produced: in a box 48 high with lines of 16, two lines
  // start 8 down and a single one 16 down.
  int y = box.top() + (box.height() - lineHeight * int(lines.size())) / 2;
  const Qt::Alignment side = option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  for (const QString& l : lines) {
    painter->drawText(QRect(box.left(), y, box.width(), lineHeight), int(side | Qt::AlignVCenter), l);
    y += lineHeight;
  }
  painter->restore();
}

GroceryQuantityDelegate::GroceryQuantityDelegate(GroceryRowActions actions, QObject* parent)
    : QStyledItemDelegate(parent),
      actions_(std::move(actions)),
      minus_(groceryPicture(pictures::kMinus, Sign::minusCircle, ui::ColorStyle::text200, kSignSize)),
      plus_(groceryPicture(pictures::kPlus, Sign::plusCircle, ui::ColorStyle::text200, kSignSize)) {}

// The zones span the full cell height and reach the cell's edges, so a tap beside a sign still
// counts. For a cell 120 wide starting at 0, right() is 119, and x beyond 93 less the xs space is
// plus.
int GroceryQuantityDelegate::partAt(const QRect& rect, const QPoint& point) {
  if (point.x() < rect.left() + kSignSize + ui::space::xs) return -1;
  if (point.x() > rect.right() - kSignSize - ui::space::xs) return 1;
  return 0;
}

void GroceryQuantityDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  painter->save();
  paintRowBackground(painter, option, index);
  const QRect r = option.rect;
  const int top = r.top() + (r.height() - kSignSize) / 2;
  painter->drawPixmap(QRect(r.left() + ui::space::xxs, top, kSignSize, kSignSize), minus_);
  painter->drawPixmap(QRect(r.right() - ui::space::xxs - kSignSize, top, kSignSize, kSignSize), plus_);
  QFont f = option.font;
  f.setUnderline(true);
  painter->setFont(f);
  painter->setPen(ui::ColorStyle::text100);
  // The text is inset by the same sign size plus xs that partAt() uses; change both together, or
  // taps will stop matching what is drawn.
  painter->drawText(r.adjusted(kSignSize + ui::space::xs, 0, -kSignSize - ui::space::xs, 0), Qt::AlignCenter,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

bool GroceryQuantityDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!isTap(event)) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (!option.rect.contains(mouse->position().toPoint())) return false;
  // The key is read now because the queued call runs later, when this index may no longer point to
  // the same line.
  const QString key = index.data(GroceryCartModel::keyRole).toString();
  const int part = partAt(option.rect, mouse->position().toPoint());
  // The action may redraw the table; it runs once this event is done.
  const std::function<void(const QString&)>& act = part < 0   ? actions_.minus
                                                   : part > 0 ? actions_.plus
                                                              : actions_.editQuantity;
  // The callback and key are captured by copy, and having this delegate as context drops the call
  // if the delegate is destroyed first.
  if (act)
    QMetaObject::invokeMethod(
        this, [act, key] { act(key); }, Qt::QueuedConnection);
  // The release counts as handled even when no callback is set.
  return true;
}

GroceryDeleteDelegate::GroceryDeleteDelegate(GroceryRowActions actions, QObject* parent)
    : QStyledItemDelegate(parent),
      actions_(std::move(actions)),
      bin_(groceryPicture(pictures::kDelete, Sign::bin, ui::ColorStyle::error, 26)) {}

void GroceryDeleteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  painter->save();
  paintRowBackground(painter, option, index);
  const QRect r = option.rect;
  // Matches the size the constructor asked for; a different value would scale the picture.
  const int s = 26;
  painter->drawPixmap(QRect(r.center().x() - s / 2, r.center().y() - s / 2, s, s), bin_);
  painter->restore();
}

bool GroceryDeleteDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!isTap(event)) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // The whole cell is the target, not just the picture.
  if (!option.rect.contains(mouse->position().toPoint())) return false;
  const QString key = index.data(GroceryCartModel::keyRole).toString();
  if (actions_.remove) {
    // Queued with copies, as for the quantity cell, since removing a line resets the model once
    // the table is refreshed.
    auto act = actions_.remove;
    QMetaObject::invokeMethod(
        this, [act, key] { act(key); }, Qt::QueuedConnection);
  }
  return true;
}

}  // namespace shop_pos
