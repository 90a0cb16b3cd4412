#include <app/lan_server_pages/qr_orders_page.h>

#include <app/platform/tasks.h>
#include <app/store/dining_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLayoutItem>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lan_server {

using store::Record;
using store::RecordList;

namespace {

std::atomic<int> g_refreshMs = 5000;

QString textIn(const Record& r, const char* key) {
  const Record* v = store::find(r, key);
  if (!v || v->is_null()) return {};
  return store::toQString(store::textOf(*v));
}

// User data is shown as it is, never looked up as a translation key.
QLabel* dataLabel(const QString& text, const ui::TextStyle& style, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(style.font());
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  // One line that starts on the language's side, whatever the letters'
  // own direction; a long one is cut.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                      (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
  return label;
}

ui::Text* keyText(const QString& key, const i18n::TranslationValues& values, const ui::TextStyle& style,
                  const QColor& color, QWidget* parent) {
  auto* t = new ui::Text(key, values, parent);
  // A guest's name or table may be markup: it is shown as the letters it is.
  t->setTextFormat(Qt::PlainText);
  t->setTextStyle(style.font(), color);
  t->setSoftWrap(true);
  return t;
}

QString orderTime(const Record& order) {
  bool ok = false;
  const qint64 ms = textIn(order, "timestamp").toLongLong(&ok);
  if (!ok || ms < 1) return {};
  return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("hh:mm AP"));
}

QString totalText(const Record& order) {
  bool ok = false;
  double total = textIn(order, "finalTotal").trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(total)) total = 0;
  return QString::number(total, 'f', 2);
}

// A line's picture: the file when it is one we can read, else the grey
// food sign.
QLabel* linePicture(const QString& path, QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setFixedSize(40, 40);
  picture->setAlignment(Qt::AlignCenter);
  QImage image;
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    QImageReader reader(path);
    reader.setScaledSize(QSize(40, 40));
    image = reader.read();
  }
  if (!image.isNull())
    picture->setPixmap(QPixmap::fromImage(image));
  else
    picture->setPixmap(ui::iconPixmap(ui::IconKind::image, ui::ColorStyle::text400, 32));
  return picture;
}

// A card's column that knows its height at the last few widths. The list
// asks each card's height at the list's width and then lays the card out at
// its own narrower one; a box knows one width only, so each layout of the
// list (every new card shown, every card moved) shaped the texts of every
// card made so far again.
//
// Asked at a width wider than the card grows, it answers its height at its
// widest, where it is laid out. Otherwise a text that wraps at the card's
// width but not at the list's made the list too short for its cards, and the
// list squeezed one of them, cutting its text.
class CardColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  int heightForWidth(int width) const override {
    return measuring_ ? QVBoxLayout::heightForWidth(width) : at(laidOut(width)).height;
  }
  int minimumHeightForWidth(int width) const override {
    return measuring_ ? QVBoxLayout::minimumHeightForWidth(width) : at(laidOut(width)).least;
  }
  void invalidate() override {
    known_.clear();
    row_.reset();
    rowHeightsKnown_ = 0;
    QVBoxLayout::invalidate();
  }

  // The card as a row of the list sees it (a QWidgetItem's answers), kept
  // until the card changes: the list's room for the cards off show asks
  // this of every card made, at every poll.
  struct Row {
    QSize hint, least, most;
    Qt::Orientations expanding;
    bool hfw = false;
  };
  struct RowHeight {
    int width, height, least;
  };
  const Row& row() const {
    if (!row_) {
      const QWidgetItem item(parentWidget());
      row_ = Row{item.sizeHint(), item.minimumSize(), item.maximumSize(), item.expandingDirections(),
                 item.hasHeightForWidth()};
    }
    return *row_;
  }
  const RowHeight& rowAt(int width) const {
    for (std::size_t i = 0; i < rowHeightsKnown_; ++i)
      if (rowHeights_[i].width == width) return rowHeights_[i];
    const QWidgetItem item(parentWidget());
    const bool hfw = item.hasHeightForWidth();
    RowHeight& h = rowHeights_[rowHeightsKnown_ < kWidths ? rowHeightsKnown_++ : nextRowHeight_++ % kWidths];
    h = RowHeight{width, hfw ? item.heightForWidth(width) : item.sizeHint().height(),
                  hfw ? item.minimumHeightForWidth(width) : item.minimumSize().height()};
    return h;
  }

 private:
  struct Known {
    int width, height, least;
  };
  const Known& at(int width) const {
    for (const Known& k : known_)
      if (k.width == width) return k;
    if (known_.size() == kWidths) known_.erase(known_.begin());
    // The box's least height asks its height again, which must be the
    // box's own answer here.
    measuring_ = true;
    const int height = QVBoxLayout::heightForWidth(width);
    const int least = QVBoxLayout::minimumHeightForWidth(width);
    measuring_ = false;
    return known_.emplace_back(Known{width, height, least});
  }
  // The width inside the card at its widest, from one inside the card.
  int laidOut(int width) const {
    const QWidget* card = parentWidget();
    if (!card || card->maximumWidth() >= QWIDGETSIZE_MAX) return width;
    const QMargins margins = card->contentsMargins();
    return std::min(width, card->maximumWidth() - margins.left() - margins.right());
  }
  static constexpr std::size_t kWidths = 4;
  mutable std::vector<Known> known_;
  mutable bool measuring_ = false;
  // Kept in the layout itself: the list reads them of every card made.
  mutable std::optional<Row> row_;
  mutable std::array<RowHeight, kWidths> rowHeights_{};
  mutable std::size_t rowHeightsKnown_ = 0, nextRowHeight_ = 0;
};

// Every card's layout is a CardColumn.
const CardColumn& asColumn(const QLayout* layout) { return *static_cast<const CardColumn*>(layout); }

// A card. One off show is hidden, and a hidden widget tells its parent's
// layout nothing when its size changes (a change of language writes its
// texts again): `resized` tells the page instead, so the room kept for the
// card follows.
class CardFrame : public QFrame {
 public:
  std::function<void()> resized;

 protected:
  bool event(QEvent* event) override {
    const bool done = QFrame::event(event);
    if (event->type() == QEvent::LayoutRequest && isHidden() && layout()) {
      // Laid out again, so its next change is told too.
      layout()->activate();
      if (resized) resized();
    }
    return done;
  }
};

// A card's height as a row of the column: at the column's width within the
// card's own bounds, as the box lays its rows out.
int rowHeight(const QLayout* layout, int width) {
  const CardColumn& column = asColumn(layout);
  const CardColumn::Row& row = column.row();
  if (!row.hfw) return row.hint.height();
  return column.rowAt(qBound(row.least.width(), width, row.most.width())).height;
}

// What the preparation of a checkout ends with.
struct Prepared {
  std::optional<QrCheckout> checkout;
  QString goneProduct;
};

}  // namespace

// The room of a run of made cards that are off show. With every card made
// on show, each relayout of the column placed every card and each new order
// on top moved them all, so a poll cost more the further the cashier had
// scrolled. The column now holds the cards near the view between two runs,
// and a run answers what the column would have summed for its cards as rows
// of their own: the heights and the spacing between them, the widest hints.
// So the cards on show stand where they stood among all the others. A card
// keeps its size while hidden, so that the run can ask for it as the column
// asks a row.
class QrCardRun : public QLayoutItem {
 public:
  explicit QrCardRun(int spacing) : spacing_(spacing) {}

  // The cards by their layouts; answers whether the run changed.
  bool setCards(std::vector<const QLayout*> cards) {
    if (cards == cards_) return false;
    cards_ = std::move(cards);
    forget();
    return true;
  }
  // A card's size changed while it was off show.
  void forget() {
    sizes_.reset();
    heights_.clear();
  }

  bool isEmpty() const override { return cards_.empty(); }
  QSize sizeHint() const override { return sizes().hint; }
  QSize minimumSize() const override { return sizes().least; }
  QSize maximumSize() const override { return sizes().most; }
  Qt::Orientations expandingDirections() const override { return sizes().expanding; }
  bool hasHeightForWidth() const override { return sizes().hfw; }
  // A card answers at any width past its widest as at its widest (see
  // CardColumn), and every card is as wide at most: one sum serves both.
  int heightForWidth(int width) const override { return at(std::min(width, sizes().most.width())).height; }
  int minimumHeightForWidth(int width) const override {
    return at(std::min(width, sizes().most.width())).least;
  }
  void setGeometry(const QRect& rect) override { rect_ = rect; }
  QRect geometry() const override { return rect_; }
  // The column asks this at every layout; what the cards' sizes were is
  // still right then, and a change of one is told through forget().
  void invalidate() override {}

 private:
  struct Sizes {
    QSize hint{0, 0}, least{0, 0}, most{0, 0};
    Qt::Orientations expanding;
    bool hfw = false;
  };
  struct Heights {
    int width, height, least;
  };

  int spacings() const { return spacing_ * (int(cards_.size()) - 1); }

  const Sizes& sizes() const {
    if (sizes_) return *sizes_;
    Sizes s;
    if (cards_.empty()) {
      // As nothing: it neither narrows nor lengthens the column.
      s.most = QSize(QLAYOUTSIZE_MAX, 0);
      return sizes_.emplace(s);
    }
    qint64 hint = spacings(), least = hint, most = hint;
    for (const QLayout* card : cards_) {
      const CardColumn::Row& row = asColumn(card).row();
      s.hint.setWidth(std::max(s.hint.width(), row.hint.width()));
      s.least.setWidth(std::max(s.least.width(), row.least.width()));
      // A column's widest is that of its last row that does not grow
      // sideways, which no card does.
      s.most.setWidth(row.most.width());
      hint += row.hint.height();
      least += row.least.height();
      most += row.most.height();
      s.expanding |= row.expanding;
      s.hfw = s.hfw || row.hfw;
    }
    const auto cap = [](qint64 v) { return int(std::min<qint64>(v, QLAYOUTSIZE_MAX)); };
    s.hint.setHeight(cap(hint));
    s.least.setHeight(cap(least));
    s.most.setHeight(cap(most));
    return sizes_.emplace(s);
  }

  const Heights& at(int width) const {
    for (const Heights& h : heights_)
      if (h.width == width) return h;
    if (heights_.size() == kWidths) heights_.erase(heights_.begin());
    qint64 height = spacings(), least = height;
    for (const QLayout* card : cards_) {
      const CardColumn::RowHeight& row = asColumn(card).rowAt(width);
      height += row.height;
      least += row.least;
    }
    if (cards_.empty()) height = least = 0;
    return heights_.emplace_back(Heights{width, int(std::min<qint64>(height, QLAYOUTSIZE_MAX)),
                                         int(std::min<qint64>(least, QLAYOUTSIZE_MAX))});
  }

  static constexpr std::size_t kWidths = 4;
  const int spacing_;
  std::vector<const QLayout*> cards_;
  QRect rect_;
  mutable std::optional<Sizes> sizes_;
  mutable std::vector<Heights> heights_;
};

QROrdersPage::QROrdersPage(Record account, QWidget* parent)
    : PageScaffold(QStringLiteral("Live QR Orders"), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("qrOrdersPage"));
  addBackButton();
  setTitleCentred(true);
  count_ = addTrailingText(QStringLiteral("@arg0 Pending"));
  count_->setText(QStringLiteral("@arg0 Pending"), {{QStringLiteral("arg0"), QStringLiteral("0")}});
  count_->setObjectName(QStringLiteral("pendingCount"));

  states_ = new QStackedWidget;
  auto* loadingBox = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loadingBox);
  auto* running = new QProgressBar(loadingBox);
  running->setRange(0, 0);
  running->setTextVisible(false);
  running->setObjectName(QStringLiteral("qrOrdersLoading"));
  loadingColumn->addStretch();
  loadingColumn->addWidget(running);
  loadingColumn->addStretch();
  states_->addWidget(loadingBox);

  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("qrOrdersEmpty"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(ui::space::s);
  auto* sign = new QLabel(empty);
  sign->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::text400, 72));
  sign->setAlignment(Qt::AlignCenter);
  auto* none =
      keyText(QStringLiteral("No Orders Found"), {}, ui::type::title, ui::ColorStyle::text200, empty);
  auto* hint = keyText(QStringLiteral("Orders will appear here once placed."), {}, ui::type::body,
                       ui::Palette::textMuted, empty);
  none->setAlignment(Qt::AlignCenter);
  hint->setAlignment(Qt::AlignCenter);
  emptyColumn->addStretch();
  emptyColumn->addWidget(sign);
  emptyColumn->addWidget(none);
  emptyColumn->addWidget(hint);
  emptyColumn->addStretch();
  states_->addWidget(empty);

  listHost_ = new QWidget;
  listHost_->setObjectName(QStringLiteral("qrOrdersList"));
  column_ = new QVBoxLayout(listHost_);
  column_->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column_->setSpacing(ui::space::m);
  before_ = new QrCardRun(ui::space::m);
  after_ = new QrCardRun(ui::space::m);
  column_->addItem(before_);
  column_->addItem(after_);
  column_->addStretch();
  states_->addWidget(listHost_);
  setBody(states_);
  setBodyColor(ui::ColorStyle::background200);

  // The cards below the fold are made when the list comes near them, and
  // the cards on show follow the view.
  connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    placeCards();
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    if (value + scrollArea()->viewport()->height() >= bar->maximum() - 200) makeMoreCards();
  });
  listHost_->installEventFilter(this);
  scrollArea()->viewport()->installEventFilter(this);

  timer_ = new QTimer(this);
  timer_->setInterval(g_refreshMs);
  connect(timer_, &QTimer::timeout, this,
          [this] { platform::fireAndForget(_fetchAllOrders(), "QR orders read"); });
  timer_->start();
  platform::fireAndForget(_fetchAllOrders(), QStringLiteral("QR orders read"));
}

QROrdersPage::~QROrdersPage() = default;

void QROrdersPage::setRefreshIntervalForTesting(int ms) { g_refreshMs = ms; }

void QROrdersPage::setWholeColumnForTesting(bool whole) {
  wholeColumn_ = whole;
  placeCards();
}

bool QROrdersPage::eventFilter(QObject* watched, QEvent* event) {
  // A new width of the list changes the cards' heights; a new height of
  // the view, how many are near it. The list growing longer moves no card.
  if (event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if ((watched == listHost_ && resize->size().width() != resize->oldSize().width()) ||
        (watched == scrollArea()->viewport() && resize->size().height() != resize->oldSize().height()))
      placeCards();
  }
  return PageScaffold::eventFilter(watched, event);
}

int QROrdersPage::cardsMade() const {
  return int(
      std::count_if(cards_.begin(), cards_.end(), [](const MadeCard& c) { return c.card != nullptr; }));
}

QCoro::Task<> QROrdersPage::_fetchAllOrders() {
  QPointer<QROrdersPage> self(this);
  const std::uint64_t sequence = ++readsStarted_;
  // Each order's text is printed on the worker: the UI thread compares the
  // prints and places the cards of what changed. The read travels behind a
  // pointer: an answer is copied on its way out of the future, and a
  // thousand orders copied and freed would hold the UI thread.
  struct Read {
    RecordList orders;
    std::vector<std::size_t> prints;
    std::vector<QString> ids;
  };
  auto reading = ui::runInBackground([] {
    auto out = std::make_shared<Read>();
    out->orders = waitingQrOrders();
    out->prints.reserve(out->orders.size());
    out->ids.reserve(out->orders.size());
    for (const Record& o : out->orders) {
      out->prints.push_back(std::hash<std::string>{}(o.dump()));
      out->ids.push_back(textIn(o, "id"));
    }
    return out;
  });
  auto answer = co_await reading;
  if (!self) co_return;
  if (answer.failed) {
    qDebug().noquote() << "Error fetching orders: " + answer.error;
    co_return;
  }
  Read& read = *answer.value;
  // A list is let go of on a worker, for the same reason.
  const auto letGo = [](RecordList list) {
    (void)QtConcurrent::run([old = std::make_shared<RecordList>(std::move(list))] { old->clear(); });
  };
  if (sequence <= readShown_) {
    letGo(std::move(read.orders));
    co_return;
  }
  readShown_ = sequence;
  // The same list again keeps the cards as they are (and where the
  // cashier scrolled to).
  if (!loading_ && read.prints == prints_) {
    letGo(std::move(read.orders));
    co_return;
  }
  letGo(std::exchange(orders_, {}));
  orders_ = std::move(read.orders);
  prints_ = std::move(read.prints);
  ids_ = std::move(read.ids);
  loading_ = false;
  redraw();
}

void QROrdersPage::redraw() {
  count_->setText(QStringLiteral("@arg0 Pending"),
                  {{QStringLiteral("arg0"), QString::number(loading_ ? 0 : orders_.size())}});
  const bool listed = !loading_ && !orders_.empty();
  if (!listed) {
    for (const MadeCard& c : cards_) dropCard(c.card);
    cards_.clear();
    placeCards();
    states_->setCurrentIndex(loading_ ? 0 : 1);
    return;
  }
  states_->setCurrentIndex(2);
  const std::size_t keep = std::min(orders_.size(), std::max(cards_.size(), std::size_t(kCardBatch)));
  // A card stays when its order is the same text and as busy as when it
  // was made; only new and changed orders get a card made. The made cards
  // by their ids' hashes: a poll at a thousand cards must not allocate for
  // each.
  std::vector<std::pair<std::size_t, std::size_t>> made;
  made.reserve(cards_.size());
  for (std::size_t i = 0; i < cards_.size(); ++i)
    if (cards_[i].card) made.emplace_back(qHash(cards_[i].id), i);
  std::sort(made.begin(), made.end());
  std::vector<char> kept(cards_.size(), false);
  std::vector<MadeCard> next;
  next.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) {
    MadeCard want;
    want.id = ids_[i];
    want.print = prints_[i];
    want.busy = !inProgress_.isEmpty() && inProgress_.contains(want.id);
    // The card of the same order as it was, else the order's old card to
    // stand in until its own is made, else none yet.
    std::optional<std::size_t> same, old;
    const std::size_t hash = qHash(want.id);
    for (auto it = std::lower_bound(made.begin(), made.end(), std::pair{hash, std::size_t(0)});
         it != made.end() && it->first == hash; ++it) {
      const MadeCard& c = cards_[it->second];
      if (kept[it->second] || c.id != want.id) continue;
      if (!c.stale && c.print == want.print && c.busy == want.busy) {
        same = it->second;
        break;
      }
      if (!old) old = it->second;
    }
    if (same) {
      kept[*same] = true;
      next.push_back(cards_[*same]);
      continue;
    }
    want.stale = true;
    if (old) {
      kept[*old] = true;
      want.card = cards_[*old].card;
      want.column = cards_[*old].column;
      want.shownBusy = cards_[*old].shownBusy;
    }
    next.push_back(std::move(want));
  }
  for (std::size_t i = 0; i < cards_.size(); ++i)
    if (!kept[i]) dropCard(cards_[i].card);
  cards_ = std::move(next);
  makeStaleCards(kCardBatch);
}

void QROrdersPage::dropCard(QWidget* card) {
  if (!card) return;
  column_->removeWidget(card);
  card->hide();
  card->deleteLater();
}

void QROrdersPage::makeStaleCards(int perTurn) {
  perTurn_ = perTurn;
  makeStaleCards();
}

void QROrdersPage::makeStaleCards() {
  // A few cards a turn, in the list's order: a card costs its widgets, their
  // style and text layout, and a poll that finds many new or changed orders
  // must not hold the UI thread while it makes them all. A card whose order
  // was taken up or let go of here comes first: its buttons must not stay
  // live or dead for turns.
  const int perTurn = perTurn_;
  int madeNow = 0;
  for (const bool busyChanged : {true, false}) {
    for (std::size_t i = 0; i < cards_.size() && madeNow < perTurn; ++i) {
      MadeCard& c = cards_[i];
      if (!c.stale || (busyChanged && (!c.card || c.shownBusy == c.busy))) continue;
      QWidget* old = c.card;
      c.card = makeCard(orders_[i]);
      c.column = c.card->layout();
      // Styled and laid out before it joins the column: its show then lays
      // the column out once, and not again for its own style and size.
      c.card->setParent(listHost_);
      c.card->ensurePolished();
      c.card->layout()->activate();
      c.stale = false;
      c.shownBusy = c.busy;
      ++built_;
      ++madeNow;
      dropCard(old);
    }
  }
  placeCards();
  const bool more = std::any_of(cards_.begin(), cards_.end(), [](const MadeCard& c) { return c.stale; });
  if (more && !makingMore_) {
    makingMore_ = true;
    QTimer::singleShot(0, this, [this] {
      makingMore_ = false;
      makeStaleCards();
    });
  }
}

void QROrdersPage::placeCards() {
  // The made cards that come within half a view of the view are on show;
  // the others are room in the runs.
  std::size_t first = 0, end = cards_.size();
  if (!wholeColumn_) {
    const QMargins margins = column_->contentsMargins();
    const int width = listHost_->width() - margins.left() - margins.right();
    const QWidget* view = scrollArea()->viewport();
    const int top = -listHost_->mapTo(view, QPoint(0, 0)).y();
    const int from = top - view->height() / 2, to = top + view->height() * 3 / 2;
    first = cards_.size();
    end = 0;
    int y = margins.top();
    for (std::size_t i = 0; i < cards_.size() && y <= to; ++i) {
      if (!cards_[i].card) continue;
      const int height = rowHeight(cards_[i].column, width);
      if (y + height >= from) {
        first = std::min(first, i);
        end = i + 1;
      }
      y += height + column_->spacing();
    }
    if (first > end) first = end = cards_.size();
  }
  std::vector<const QLayout*> before, after;
  std::vector<QWidget*> shown;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    if (!cards_[i].card) continue;
    if (i < first)
      before.push_back(cards_[i].column);
    else if (i < end)
      shown.push_back(cards_[i].card);
    else
      after.push_back(cards_[i].column);
  }
  const bool runsChanged = before_->setCards(std::move(before)) | after_->setCards(std::move(after));

  // Only the cards out of place move: a card taken out of the column and
  // put back is shown again, and each show lays the column out.
  for (int at = column_->count() - 3; at >= 1; --at) {
    QWidget* card = column_->itemAt(at)->widget();
    if (std::find(shown.begin(), shown.end(), card) != shown.end()) continue;
    delete column_->takeAt(at);
    card->hide();
  }
  int at = 1;
  for (QWidget* card : shown) {
    if (column_->itemAt(at)->widget() != card) {
      column_->removeWidget(card);
      column_->insertWidget(at, card);
    }
    ++at;
  }
  for (QWidget* card : shown)
    if (card->isHidden()) card->show();
  if (runsChanged) column_->invalidate();
}

void QROrdersPage::roomChanged() {
  before_->forget();
  after_->forget();
  column_->invalidate();
  placeCards();
}

void QROrdersPage::makeMoreCards() {
  if (loading_ || states_->currentIndex() != 2) return;
  const bool pollDue = std::any_of(cards_.begin(), cards_.end(), [](const MadeCard& c) { return c.stale; });
  const std::size_t until = std::min(orders_.size(), cards_.size() + std::size_t(kCardBatch));
  while (cards_.size() < until) {
    MadeCard c;
    c.id = ids_[cards_.size()];
    c.print = prints_[cards_.size()];
    c.busy = !inProgress_.isEmpty() && inProgress_.contains(c.id);
    c.stale = true;
    cards_.push_back(std::move(c));
  }
  // Once the list shows cards, those the scrolling asks for come one a
  // turn: four made in the turn the view reached the list's end was the
  // longest turn a poll had. A poll's own cards still due keep their pace.
  const bool showing = std::any_of(cards_.begin(), cards_.end(), [](const MadeCard& c) { return c.card; });
  makeStaleCards(showing && !pollDue ? 1 : kCardBatch);
}

QWidget* QROrdersPage::makeCard(const Record& order) {
  auto* card = new CardFrame;
  card->setObjectName(QStringLiteral("qrOrderCard"));
  ui::setVariant(card, "card");
  card->setMaximumWidth(ui::metrics::listColumn);
  // Measured off show as on it (see QrCardRun).
  QSizePolicy policy = card->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  card->setSizePolicy(policy);
  card->resized = [this] { roomChanged(); };
  auto* column = new CardColumn(card);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::s);

  const QString id = textIn(order, "id");
  QString table = textIn(order, "tableName").replace('_', ' ');
  auto* head = new QHBoxLayout;
  auto* tableText = store::find(order, "tableName") && !order["tableName"].is_null()
                        ? keyText(QStringLiteral("Table: @arg0"), {{QStringLiteral("arg0"), table}},
                                  ui::type::bodyLarge, ui::ColorStyle::text100, card)
                        : keyText(QStringLiteral("Table: @arg0"),
                                  {{QStringLiteral("arg0"), ui::translate(QStringLiteral("Unknown"))}},
                                  ui::type::bodyLarge, ui::ColorStyle::text100, card);
  tableText->setObjectName(QStringLiteral("qrOrderTable"));
  auto* badge = keyText(QStringLiteral("PENDING"), {}, ui::type::caption, ui::Palette::chipText, card);
  head->addWidget(tableText, 1);
  head->addWidget(badge);
  column->addLayout(head);

  auto* who = new QHBoxLayout;
  auto* people = new QVBoxLayout;
  people->setSpacing(ui::space::xxs);
  QString customer = textIn(order, "customerName").trimmed();
  if (customer.isEmpty() || customer == "QR Order" || customer == "Self Order")
    customer = ui::translate(QStringLiteral("Walk In Customer"));
  auto* customerText = keyText(QStringLiteral("Customer: @arg0"), {{QStringLiteral("arg0"), customer}},
                               ui::type::body, ui::ColorStyle::text200, card);
  customerText->setObjectName(QStringLiteral("qrOrderCustomer"));
  people->addWidget(customerText);
  if (const QString phone = textIn(order, "customerPhone").trimmed(); !phone.isEmpty())
    people->addWidget(dataLabel(QStringLiteral("📞 ") + phone, ui::type::body, ui::ColorStyle::text200, card));
  if (const QString address = textIn(order, "customerAddress").trimmed(); !address.isEmpty())
    people->addWidget(
        dataLabel(QStringLiteral("📍 ") + address, ui::type::body, ui::ColorStyle::text200, card));
  const QString device = store::find(order, "deviceId") && !order["deviceId"].is_null()
                             ? textIn(order, "deviceId")
                             : ui::translate(QStringLiteral("Unknown Device"));
  people->addWidget(keyText(QStringLiteral("Device: @arg0"), {{QStringLiteral("arg0"), device}},
                            ui::type::caption, ui::Palette::textMuted, card));
  who->addLayout(people, 1);
  const QString time = orderTime(order);
  if (time.isEmpty())
    who->addWidget(keyText(QStringLiteral("Just now"), {}, ui::type::caption, ui::Palette::textMuted, card),
                   0, Qt::AlignTop);
  else {
    QLabel* clock = dataLabel(time, ui::type::caption, ui::Palette::textMuted, card);
    clock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    who->addWidget(clock, 0, Qt::AlignTop);
  }
  column->addLayout(who);

  column->addWidget(
      keyText(QStringLiteral("Order Details:"), {}, ui::type::label, ui::ColorStyle::text100, card));
  const Record* cart = store::find(order, "cart");
  if (cart && cart->is_object()) {
    for (auto it = cart->begin(); it != cart->end(); ++it) {
      const Record line = it.value().is_object() ? it.value() : Record::object();
      auto* row = new QHBoxLayout;
      row->addWidget(linePicture(textIn(line, "image"), card));
      const QString quantity = store::find(line, "quantity") && !line["quantity"].is_null()
                                   ? textIn(line, "quantity")
                                   : QStringLiteral("1");
      const QString name = store::find(line, "name") && !line["name"].is_null()
                               ? textIn(line, "name")
                               : ui::translate(QStringLiteral("Item"));
      auto* what = dataLabel(QStringLiteral("• ") + quantity + QStringLiteral("x ") + name, ui::type::body,
                             ui::ColorStyle::text100, card);
      what->setObjectName(QStringLiteral("qrOrderLine"));
      row->addWidget(what, 1);
      column->addLayout(row);
    }
  }

  auto* foot = new QHBoxLayout;
  auto* totals = new QVBoxLayout;
  totals->setSpacing(ui::space::xxs);
  totals->addWidget(
      keyText(QStringLiteral("Total Amount"), {}, ui::type::caption, ui::Palette::textMuted, card));
  auto* amount = dataLabel(textIn(account_, "currencySymbol") + totalText(order), ui::type::bodyLarge,
                           ui::ColorStyle::text100, card);
  amount->setObjectName(QStringLiteral("qrOrderTotal"));
  totals->addWidget(amount);
  foot->addLayout(totals, 1);

  const bool busy = inProgress_.contains(id);
  QPointer<QROrdersPage> self(this);
  auto* reject = new ui::PrimaryButton(ui::ColorStyle::error, 44, card);
  reject->setObjectName(QStringLiteral("rejectButton"));
  reject->setButtonIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::background100, 20), 20);
  reject->setFixedWidth(56);
  reject->setEnabled(!busy);
  reject->setAction([self, order] {
    if (self) platform::fireAndForget(self->_deleteOrder(order), QStringLiteral("QR order reject"));
  });
  auto* accept = new ui::PrimaryButton(ui::ColorStyle::information, 44, card);
  accept->setObjectName(QStringLiteral("acceptButton"));
  accept->setLabel(busy ? QStringLiteral("LOADING...") : QStringLiteral("ACCEPT"));
  if (!busy)
    accept->setButtonIcon(ui::makeIcon(ui::IconKind::checkCircleRounded, ui::ColorStyle::background100, 20),
                          20);
  accept->setMinimumWidth(140);
  accept->setEnabled(!busy);
  accept->setAction([self, order] {
    if (self) platform::fireAndForget(self->_acceptOrder(order), QStringLiteral("QR order acceptance"));
  });
  foot->addWidget(reject);
  foot->addWidget(accept);
  column->addLayout(foot);
  return card;
}

QCoro::Task<> QROrdersPage::_deleteOrder(Record order) {
  QPointer<QROrdersPage> self(this);
  auto* warning = new QLabel;
  warning->setPixmap(ui::iconPixmap(ui::IconKind::warningRounded, ui::ColorStyle::error, 40));
  auto* cancel = ui::DialogBox::textAction(QStringLiteral("CANCEL"), 1, ui::ColorStyle::text200);
  auto* yes = ui::DialogBox::textAction(QStringLiteral("REJECT"), 2, ui::ColorStyle::error);
  cancel->setObjectName(QStringLiteral("cancelReject"));
  yes->setObjectName(QStringLiteral("confirmReject"));
  auto* ask = new ui::DialogBox(
      QStringLiteral("Reject Order?"),
      QStringLiteral(
          "Are you sure you want to reject this incoming order?\nThis will cancel the items requested."),
      {cancel, yes}, this);
  ask->setObjectName(QStringLiteral("rejectDialog"));
  ask->setLeading(warning);
  auto asking = ui::Navigator::showDialog(ask, this);
  const int answer = co_await asking;
  if (!self || answer != 2) co_return;
  const QString id = textIn(order, "id");
  auto removing = ui::runInBackground([id] { return store::QrOrder::removeChecked(id); });
  auto removed = co_await removing;
  if (!self) co_return;
  platform::fireAndForget(_fetchAllOrders(), QStringLiteral("QR orders read"));
  // A reject that did not happen says so: the order is still there.
  const bool failed = removed.failed || removed.value.failed;
  if (failed) {
    const QString reason = removed.failed ? removed.error : removed.value.error;
    qDebug().noquote() << "QR order reject failed: " + reason;
    ui::showSnackBar(
        this,
        ui::translate(QStringLiteral("The order was not rejected: @arg0"),
                      {{QStringLiteral("arg0"), ui::failureText(reason, removed.value.problem)}}),
        true);
    co_return;
  }
  ui::showSnackBar(this, QStringLiteral("Order Rejected."));
}

QCoro::Task<> QROrdersPage::_acceptOrder(Record order) {
  QPointer<QROrdersPage> self(this);
  const QString id = textIn(order, "id");
  if (inProgress_.contains(id)) co_return;
  inProgress_.insert(id);
  redraw();
  auto endAttempt = [self, id] {
    if (!self) return;
    self->inProgress_.remove(id);
    self->redraw();
    platform::fireAndForget(self->_fetchAllOrders(), QStringLiteral("QR orders read"));
  };
  auto toast = [self](const QString& text, bool error, const i18n::TranslationValues& values = {}) {
    if (self) ui::showSnackBar(self, values.isEmpty() ? text : ui::translate(text, values), error);
  };

  // The claim: its re-read, its test and its write in one transaction.
  auto claiming = ui::runInBackground([id] { return claimQrOrder(id); });
  auto claimed = co_await claiming;
  if (claimed.failed) {
    qDebug().noquote() << "Concurrency check failed: " + claimed.error;
    toast(QStringLiteral("Error accepting order: @arg0"), true,
          {{QStringLiteral("arg0"), ui::failureText(claimed.error, claimed.problem)}});
    endAttempt();
    co_return;
  }
  if (claimed.value.outcome == ClaimOutcome::Missing) {
    toast(QStringLiteral("⚠️ Too late! Order no longer exists."), true);
    endAttempt();
    co_return;
  }
  if (claimed.value.outcome == ClaimOutcome::Taken) {
    toast(QStringLiteral("⚠️ Too late! Another device is already processing this order."), true);
    endAttempt();
    co_return;
  }

  // From the record the claim wrote: a line the guest removed before it is
  // not sold.
  const Record claimedOrder = claimed.value.order;
  auto preparing = ui::runInBackground([claimedOrder] {
    Prepared out;
    try {
      out.checkout = prepareQrCheckout(claimedOrder, qrTaxSwitch());
    } catch (const ProductGone& gone) {
      out.goneProduct = gone.name();
    }
    return out;
  });
  auto prepared = co_await preparing;
  if (prepared.failed || !prepared.value.checkout) {
    if (prepared.failed) {
      qDebug().noquote() << "Error accepting order: " + prepared.error;
      toast(QStringLiteral("Error accepting order: @arg0"), true,
            {{QStringLiteral("arg0"), ui::failureText(prepared.error, prepared.problem)}});
    } else {
      toast(QStringLiteral("Product @arg0 is no longer on the menu."), true,
            {{QStringLiteral("arg0"), prepared.value.goneProduct}});
    }
    auto releasing = ui::runInBackground([id] {
      revertOrderLock(id);
      return true;
    });
    co_await releasing;
    endAttempt();
    co_return;
  }
  const QrCheckout checkout = *prepared.value.checkout;
  ui::Navigator* nav = self ? ui::Navigator::of(self) : nullptr;
  QWidget* page = nullptr;
  if (nav) {
    Record a = Record::object();
    a["orderType"] = "dineIn";
    a["cart"] = checkout.cart;
    a["tableName"] = checkout.tableName.toStdString();
    a["account"] = account_;
    if (checkout.openBillId) a["id"] = checkout.openBillId->toStdString();
    a["isTaxEnabled"] = checkout.taxEnabled;
    a["customerName"] = checkout.customerName.toStdString();
    a["customerPhone"] = checkout.customerPhone.toStdString();
    a["customerAddress"] = checkout.customerAddress.toStdString();
    a["retention"] = 0;
    a["autoCash"] = false;
    a["autoCard"] = false;
    page = ui::Routes::make(ui::routes::kCheckout, a);
  }
  if (!page) {
    toast(QStringLiteral("Error accepting order: @arg0"), true,
          {{QStringLiteral("arg0"), ui::translate(QStringLiteral("The checkout could not be opened."))}});
    auto releasing = ui::runInBackground([id] {
      revertOrderLock(id);
      return true;
    });
    co_await releasing;
    endAttempt();
    co_return;
  }
  toast(QStringLiteral("✅ Flowing to Checkout..."), false);
  // The mark covers the claim and the preparation; the order stays claimed
  // while the checkout is open.
  endAttempt();
  auto pushed = nav->push(page);
  const QVariant result = co_await pushed;

  // This runs even when the screen was closed meanwhile.
  QString savedId;
  if (result.canConvert<Record>()) {
    const Record r = result.value<Record>();
    const QString status = textIn(r, "status");
    if ((status == "clear" || status == "order_placed") && store::find(r, "order"))
      savedId = textIn(r["order"], "id");
  }
  if (!savedId.isEmpty()) {
    auto completing = ui::runInBackground([savedId, checkout] {
      completeQrCheckout(savedId, checkout);
      return true;
    });
    auto completed = co_await completing;
    if (completed.failed)
      qDebug().noquote() << "QR order: the accepted order was not removed: " + completed.error;
  } else {
    auto releasing = ui::runInBackground([id] {
      revertOrderLock(id);
      return true;
    });
    co_await releasing;
  }
  if (self) platform::fireAndForget(self->_fetchAllOrders(), QStringLiteral("QR orders read"));
}

}  // namespace lan_server
