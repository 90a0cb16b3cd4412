#include <app/pos_pages/card_flow.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace pos {

CardFlow::CardFlow(QScrollArea* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
  setObjectName(QStringLiteral("productFlow"));
  if (scroll_)
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { materialize(); });
}

void CardFlow::setCards(int count, Look look, Factory factory) {
  for (auto it = made_.begin(); it != made_.end(); ++it) {
    it.value()->hide();
    it.value()->deleteLater();
  }
  made_.clear();
  count_ = std::max(0, count);
  look_ = look;
  factory_ = std::move(factory);
  setMinimumHeight(heightForWidth(width()));
  updateGeometry();
  materialize();
  update();
}

int CardFlow::columns() const {
  const int w = std::max(1, look_.card.width());
  return std::max(1, (width() + look_.gap) / (w + look_.gap));
}

QRect CardFlow::slot(int index) const {
  const int cols = columns();
  const int row = index / cols;
  const int col = index % cols;
  int x = col * (look_.card.width() + look_.gap);
  if (layoutDirection() == Qt::RightToLeft) x = width() - x - look_.card.width();
  return {x, row * (look_.card.height() + look_.rowGap), look_.card.width(), look_.card.height()};
}

int CardFlow::heightForWidth(int width) const {
  if (count_ == 0) return 0;
  const int w = std::max(1, look_.card.width());
  const int cols = std::max(1, (width + look_.gap) / (w + look_.gap));
  const int rows = (count_ + cols - 1) / cols;
  return rows * look_.card.height() + (rows - 1) * look_.rowGap;
}

QSize CardFlow::sizeHint() const { return {look_.card.width(), heightForWidth(width())}; }

void CardFlow::drop(int index) {
  auto it = made_.find(index);
  if (it == made_.end()) return;
  // A card may be taking the tap that led here: it goes after the event.
  it.value()->hide();
  it.value()->deleteLater();
  made_.erase(it);
}

void CardFlow::materialize() {
  if (!factory_ || count_ == 0) return;
  int top = 0, bottom = height();
  if (scroll_ && scroll_->viewport()) {
    const QPoint at = mapFrom(scroll_->viewport(), QPoint(0, 0));
    top = at.y();
    bottom = top + scroll_->viewport()->height();
  }
  const int rowHeight = look_.card.height() + look_.rowGap;
  const int cols = columns();
  const int firstRow = std::max(0, top / std::max(1, rowHeight) - 1);
  const int lastRow = bottom / std::max(1, rowHeight) + 1;
  const int first = firstRow * cols;
  const int last = std::min(count_ - 1, (lastRow + 1) * cols - 1);
  for (const int index : made_.keys())
    if (index < first || index > last) drop(index);
  for (int i = first; i <= last; ++i) {
    QWidget* card = made_.value(i);
    if (!card) {
      card = factory_(i);
      if (!card) continue;
      card->setParent(this);
      made_.insert(i, card);
    }
    card->setGeometry(slot(i).adjusted(1, 1, -1, -1));
    card->show();
  }
}

void CardFlow::refresh(int index) {
  if (!made_.contains(index)) return;
  drop(index);
  materialize();
}

QWidget* CardFlow::cardAt(int index) {
  if (index < 0 || index >= count_) return nullptr;
  if (scroll_) {
    const QRect r = slot(index);
    scroll_->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 1);
  }
  materialize();
  return made_.value(index);
}

QList<QWidget*> CardFlow::madeCards() const {
  QList<int> keys = made_.keys();
  std::sort(keys.begin(), keys.end());
  QList<QWidget*> out;
  for (int k : keys) out << made_.value(k);
  return out;
}

void CardFlow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = heightForWidth(width());
  if (minimumHeight() != h) setMinimumHeight(h);
  materialize();
}

void CardFlow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) materialize();
}

void CardFlow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(look_.frame, 1.0));
  p.setBrush(Qt::NoBrush);
  for (auto it = made_.cbegin(); it != made_.cend(); ++it) {
    if (!it.value()->isVisible()) continue;
    const QRectF r = QRectF(slot(it.key())).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, look_.radius, look_.radius);
  }
}

}  // namespace pos
