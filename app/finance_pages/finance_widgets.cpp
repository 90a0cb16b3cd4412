/*
 * Builds the labels, buttons, wrapping row and two-line list that the finance screens are put
 * together from. The buttons are made without a parent, so whatever holds them has to take them
 * over. WrapRow measures and places its items through one shared routine, which keeps the height
 * it promises equal to the lines it lays out. The list model hands out a title and a subtitle
 * under two roles, and the delegate paints both itself.
 */
#include <app/finance_pages/finance_widgets.h>

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace finance {

QLabel* plainText(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(style.font());
  l->setWordWrap(true);
  // Left to itself, QLabel guesses the format, and a text that looks like HTML would be rendered
  // as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* outlinedButton(const QString& text, bool filled) {
  // "&" is shown as written, never taken as a shortcut mark.
  auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::type::label.font());
  b->setMinimumHeight(36);
  setFilled(b, filled);
  return b;
}

void setFilled(QPushButton* button, bool filled) {
  ui::setVariant(button, filled ? "loginFilled" : "loginOutline", "primary");
}

QPushButton* dialogButton(const QString& text, int result) {
  auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setFont(ui::type::bodyStrong.font());
  b->setMinimumHeight(40);
  ui::setVariant(b, "textAction", "primary");
  // With the default of -1 nothing is connected, and the caller decides what a click does.
  if (result >= 0) {
    QObject::connect(b, &QPushButton::clicked, b, [b, result] {
      // The button has no parent when it is made, so its dialog is looked up at click time: the
      // nearest QDialog above it is closed, and without one the click does nothing.
      for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
        if (auto* d = qobject_cast<QDialog*>(w)) {
          d->done(result);
          return;
        }
    });
  }
  return b;
}

QToolButton* barAction(const QString& glyph, const QString& tip) {
  auto* b = new QToolButton;
  b->setText(glyph);
  b->setToolTip(tip);
  b->setFont(ui::type::title.font());
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  ui::setVariant(b, "barButton");
  return b;
}

// ---------------------------------------------------------------- WrapRow

WrapRow::WrapRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass. Deleting an item does not delete the widget it holds;
// that belongs to its parent widget.
WrapRow::~WrapRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapRow::addItem(QLayoutItem* item) { items_.append(item); }

// Qt walks a layout by raising the index until it gets null, so an index past the end must give
// null and not assert.
QLayoutItem* WrapRow::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapRow::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The widest and tallest single minimum, so the row may shrink until each item stands on a line of
// its own.
QSize WrapRow::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

QSize WrapRow::sizeHint() const {
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    width += item->sizeHint().width() + gap_;
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

void WrapRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Places the items line by line and returns the total height; with apply false it only measures.
// With a gap of 8 and a width of 200, items 90, 90 and 60 wide and 36 high give two lines: the
// third would end at 196 + 60 = 256, so it moves down by 44 and the height is 80.
int WrapRow::arrange(const QRect& rect, bool apply) const {
  const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = 0, y = rect.y(), lineHeight = 0;
  for (QLayoutItem* item : items_) {
    const QSize hint = item->sizeHint();
    // The test on x keeps an item wider than the whole row on its current line instead of leaving
    // an empty line above it.
    if (x > 0 && x + hint.width() > rect.width()) {
      x = 0;
      y += lineHeight + gap_;
      lineHeight = 0;
    }
    if (apply) {
      // x counts from the reading start. QRect::right() is one less than the true edge, hence the
      // + 1: in a rect from 0 to 200 a first item 90 wide starts at 110 in right-to-left.
      const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.x() + x;
      item->setGeometry(QRect(QPoint(left, y), hint));
    }
    x += hint.width() + gap_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y();
}

// ---------------------------------------------------------------- lists

void TwoLineModel::setRows(std::vector<Row> rows) {
  // The rows must change between the two reset calls, so that views drop their old indexes.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int TwoLineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TwoLineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return r.title;
  if (role == SubtitleRole) return r.subtitle;
  return {};
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  painter->save();
  if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, ui::Palette::hover);
  const QRect box = option.rect.adjusted(ui::space::m, ui::space::s, -ui::space::m, -ui::space::s);
  const Qt::Alignment start = Qt::AlignLeft | Qt::AlignVCenter;  // the start side in either direction
  const QFont titleFont = ui::type::bodyStrong.font(), subFont = ui::type::caption.font();
  // An odd height gives its spare pixel to the subtitle: 41 splits into 20 and 21.
  const int half = box.height() / 2;
  painter->setFont(titleFont);
  painter->setPen(ui::ColorStyle::text100);
  const QRect top(box.x(), box.y(), box.width(), half);
  painter->drawText(top, start,
                    QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, box.width()));
  painter->setFont(subFont);
  painter->setPen(ui::ColorStyle::text200);
  painter->drawText(QRect(box.x(), box.y() + half, box.width(), box.height() - half), start,
                    index.data(TwoLineModel::SubtitleRole).toString());
  painter->setPen(ui::Palette::divider);
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->restore();
}

QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, 56}; }

}  // namespace finance
