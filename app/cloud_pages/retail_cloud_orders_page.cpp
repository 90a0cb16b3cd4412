/*
 * Lists the cloud inbox's orders as cards and lets the user open one in the checkout or mark it
 * reviewed. _refresh() polls, reads the inbox into entries_ and calls rebuild(), which collects
 * the wanted kind in shown_ and lets showMore() make cards in batches as the list scrolls.
 * _openCheckout() has buildCheckout() check the order on a worker, pushes the checkout route and
 * afterwards marks the order reviewed if an invoice exists. busy_ keeps refreshes from
 * overlapping, and the coroutines test a QPointer to the page before they touch its members after
 * a wait.
 */
#include <app/cloud_pages/retail_cloud_orders_page.h>

#include <app/cloud/cloud_worker.h>
#include <app/cloud/retail_cloud_sync.h>
#include <app/core/failure.h>
#include <app/platform/tasks.h>
#include <app/store/account.h>
#include <app/store/models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/controls_icons.h>

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace cloud {

namespace {

// Read once by each page as it is constructed, so a change does not reach the timer of a page
// already open.
int g_periodMs = 15'000;
// Cards made at a time, as the list scrolls to them.
constexpr int kCardBatch = 12;
// What one card shows of a cloud order that is larger than a counter needs.
constexpr int kLinesShown = 40;
// Counted in UTF-16 units: a text of 161 is shown as its first 160 and an ellipsis.
constexpr int kTextShown = 160;

// The cards' and messages' texts are shown as written (the dialogs, as every
// dialog, look theirs up).
const QString kNotFound =
    QStringLiteral("Cash order not found in cloud inbox yet. Check internet and tap Refresh.");
// _openCheckout() recognises this refusal and kInvoiced by comparing the whole text, so both must
// be thrown exactly as they stand here.
const QString kUnverified =
    QStringLiteral("Moyasar verification is missing. Order cannot be accepted as paid.");
const QString kInvoiced = QStringLiteral("This online order already has an invoice.");
// Also serves as a mark: _openCheckout() looks for it at the start of a failure's text so as not
// to put it there twice.
const QString kCannotOpen = QStringLiteral("Cannot open Retail checkout: ");
const QString kBadState = QStringLiteral("Bad state: ");

// A missing key, a JSON null and a document that is no object all read as nullptr, so callers need
// one test only. The pointer leads into doc and is good only while doc lives unchanged.
const store::Record* orderAt(const store::Record& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it == doc.end() || it->is_null() ? nullptr : &*it;
}

// Strings come without their quotes and other values as their JSON text: the number 2 gives "2". A
// null pointer gives an empty text.
QString entryText(const store::Record* value) {
  if (!value) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

// A text from the cloud as a card holds it: one paragraph, cut.
QString cutShown(const QString& text) {
  return text.size() > kTextShown ? text.left(kTextShown) + QStringLiteral("…") : text;
}

// A number as the screen reads one: a number itself, else its text read
// as a decimal number.
std::optional<double> numberOf(const store::Record* value) {
  // The text " 2.50 " reads as 2.5, while "two" gives no number. Text such as "inf" or "nan" can
  // be read as a number, which is why the callers test std::isfinite() themselves.
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  bool ok = false;
  const double d = entryText(value).trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

// Only the JSON boolean counts; the text "true" or the number 1 does not.
bool isTrue(const store::Record* value) { return value && value->is_boolean() && value->get<bool>(); }

bool isPaidId(const QString& id) { return id.startsWith(QLatin1String("cloud-pay-")); }
bool isReviewed(const CloudInboxEntry& e) { return e.reviewStatus == QLatin1String("reviewed"); }
// Decides only what a card shows. buildCheckout() makes its own, stricter check before an order is
// treated as paid.
bool isVerifiedPaid(const CloudInboxEntry& e) {
  return isPaidId(e.id) && isTrue(orderAt(e.order, "cloudMoyasarVerified"));
}

QLabel* plainText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  // Never rich text: every text here may come from the cloud.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// How far the list is pulled down past its top before letting go refreshes
// it: a deliberate pull, longer than a finger's wobble on a tap.
constexpr int kPullToRefresh = 2 * ui::space::huge;

// The list's pull-down: a press while the list is at its top, dragged down
// past kPullToRefresh and let go, calls `pulled`. The list follows the pull
// (up to that distance) with the refresh sign in the gap, grey until a
// release would refresh, so the user sees it give. Touch reaches it as the
// mouse events Qt makes of an unhandled touch. It watches the events of the
// whole application, since the press lands on whatever card is under it,
// and only reads them: taps, long presses and scrolling go on as before.
class PullToRefresh : public QObject {
 public:
  PullToRefresh(QScrollArea* list, QVBoxLayout* column, std::function<void()> pulled, QObject* parent)
      : QObject(parent), list_(list), column_(column), pulled_(std::move(pulled)) {
    // The pull overwrites the column's top margin, so the resting value is kept here to measure
    // from and to return to.
    top_ = column_->contentsMargins().top();
    // A child of the viewport and not of the scrolled content, so the sign stays in place while
    // the cards move down.
    sign_ = new QLabel(list_->viewport());
    sign_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sign_->setFixedSize(ui::metrics::icon, ui::metrics::icon);
    sign_->hide();
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
      return false;
    auto* w = qobject_cast<QWidget*>(watched);
    QWidget* viewport = list_->viewport();
    // The filter sees the whole application's events; only those of the viewport itself or of a
    // widget inside it count, and only while the list is visible.
    if (!w || !list_->isVisible() || (w != viewport && !viewport->isAncestorOf(w))) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Global, because the event passes through several widgets and the cards themselves move
    // during the pull; a local position would shift with them.
    const qreal y = mouse->globalPosition().y();
    // A press or release goes up from the card to the list, and each step
    // passes here: a press arms again at the same place, a release finds
    // the pull disarmed by its first step.
    if (type == QEvent::MouseButtonPress) {
      if (mouse->button() != Qt::LeftButton) return false;
      // Only a press made with the list at its very top can become a pull. A drag that scrolls up
      // to the top midway does not turn into one.
      armed_ = list_->verticalScrollBar()->value() == list_->verticalScrollBar()->minimum();
      startY_ = y;
      pull_ = 0;
    } else if (type == QEvent::MouseMove) {
      if (!armed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // An upward drag gives 0, and past the threshold the gap stops growing.
      const int pull = std::clamp(int(y - startY_), 0, kPullToRefresh);
      // Setting the margin lays the column out anew, so moves that leave the pull unchanged are
      // passed over.
      if (pull != pull_) {
        pull_ = pull;
        QMargins m = column_->contentsMargins();
        m.setTop(top_ + pull_);
        column_->setContentsMargins(m);
        showSign();
      }
    } else if (armed_ && mouse->button() == Qt::LeftButton) {
      armed_ = false;
      // Measured at the release itself, which may lie elsewhere than the last move event.
      const bool far = y - startY_ >= kPullToRefresh;
      QMargins m = column_->contentsMargins();
      m.setTop(top_);
      column_->setContentsMargins(m);
      pull_ = 0;
      showSign();
      // Called last, after the margin, the sign and the pull state are back at rest, so the
      // callback finds the list in its normal place.
      if (far) pulled_();
    }
    return false;
  }

 private:
  void showSign() {
    // While the gap is lower than the sign there is no room for it, which also covers the pull of
    // 0 after a release.
    if (pull_ < ui::metrics::icon) {
      sign_->hide();
      return;
    }
    const bool ready = pull_ >= kPullToRefresh;
    // The pixmap is made again only when the colour changes or the sign comes back, not at every
    // step of the drag.
    if (ready != ready_ || !sign_->isVisible()) {
      ready_ = ready;
      sign_->setPixmap(ui::usersIcon(ui::UsersSign::refresh,
                                     ready ? ui::ColorStyle::primary : ui::ColorStyle::text400,
                                     ui::metrics::icon)
                           .pixmap(ui::metrics::icon, ui::metrics::icon));
    }
    // Centred across the viewport and in the middle of the opened gap, which begins at top_ and is
    // pull_ high.
    sign_->move((list_->viewport()->width() - sign_->width()) / 2, top_ + (pull_ - sign_->height()) / 2);
    sign_->show();
    sign_->raise();
  }

  QScrollArea* list_;
  QVBoxLayout* column_;
  QLabel* sign_ = nullptr;
  bool ready_ = false;
  std::function<void()> pulled_;
  int top_ = 0;
  bool armed_ = false;
  qreal startY_ = 0;
  int pull_ = 0;
};

// A rounded chip of a fill and ink.
class Chip : public QLabel {
 public:
  Chip(const QString& text, const QColor& fill, const QColor& ink) : fill_(fill) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(ui::type::caption.weighted(QFont::DemiBold).font());
    setContentsMargins(ui::space::s, ui::space::xxs, ui::space::s, ui::space::xxs);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    setPalette(pal);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // This painter must end before QLabel draws the text: a widget can have only one active
      // painter at a time. The inner block ends it, and the fill lies under the text.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(fill_);
      p.drawRoundedRect(QRectF(rect()), ui::radius::m, ui::radius::m);
    }
    QLabel::paintEvent(event);
  }

 private:
  QColor fill_;
};

// The order card: white, rounded, a long press opens the details.
class OrderCard : public QWidget {
 public:
  // The callback runs when the press has lasted 500 ms, while the button is still down. A release
  // before that stops the timer, so a short tap opens nothing.
  explicit OrderCard(std::function<void()> onLongPress) : onLongPress_(std::move(onLongPress)) {
    press_.setSingleShot(true);
    press_.setInterval(500);
    QObject::connect(&press_, &QTimer::timeout, this, [this] {
      if (onLongPress_) onLongPress_();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ui::Palette::cardBorder);
    p.setBrush(ui::ColorStyle::background100);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) press_.start();
    // The plain QWidget handler leaves the event ignored, so it travels on to the parent widgets,
    // up to the list.
    QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    press_.stop();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onLongPress_;
  QTimer press_;
};

// A picture of an existing file, 40 by 40; none when it is missing or
// cannot be decoded.
QPixmap linePicture(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  QImageReader reader(path);
  const QSize size = reader.size();
  // Scaling inside the reader avoids holding a large photo at full size. With the pixel ratio of 2
  // set below, a 1600 x 1200 file is read as 80 x 60 and appears as 40 x 30.
  if (size.isValid()) reader.setScaledSize(size.scaled(80, 80, Qt::KeepAspectRatio));
  const QImage image = reader.read();
  if (image.isNull()) return {};
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(2);
  return pixmap;
}

// For display only: a line with neither key shows 1 here, while buildCheckout() refuses it for
// want of a quantity.
QString quantityShown(const store::Record& line) {
  if (const store::Record* q = orderAt(line, "quantity")) return entryText(q);
  if (const store::Record* q = orderAt(line, "qty")) return entryText(q);
  return QStringLiteral("1");
}

// Takes whole numbers only, from a number or a text: 1500 and "1500" pass, while 1500.0 and "15.5"
// give nothing.
std::optional<std::int64_t> wholeNumber(const store::Record* value) {
  if (!value) return std::nullopt;
  bool ok = false;
  const qlonglong n = entryText(value).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

[[noreturn]] void refuse(const QString& text) { throw core::Failure(core::FailureKind::Refused, text); }

// Tells whether a live invoice already carries this cloud order id. A failed read throws and does
// not answer false, since false would let a second invoice be made for the same order. It reads
// the store directly, so the page calls it on a worker.
bool hasInvoice(const QString& cloudOrderId) {
  const store::StoreResult<store::RecordList> found =
      store::Order::findByChecked("cloudOrderId", cloudOrderId.toStdString());
  if (found.failed) throw std::runtime_error(found.error.toStdString());
  for (const store::Record& doc : found.value) {
    // The default read: credit notes and cancelled invoices do not count.
    if (entryText(orderAt(doc, "documentType")) == QLatin1String("creditNote")) continue;
    if (isTrue(orderAt(doc, "isDeleted"))) continue;
    return true;
  }
  return false;
}

}  // namespace

void RetailCloudOrdersPage::setPeriodForTesting(int ms) { g_periodMs = ms; }

// A missing, unreadable or infinite amount shows as "SAR 0.00"; 12.5 shows as "SAR 12.50".
QString RetailCloudOrdersPage::_money(const store::Record* value) {
  std::optional<double> n = numberOf(value);
  const double amount = n && std::isfinite(*n) ? *n : 0;
  return QStringLiteral("SAR ") + QString::number(amount, 'f', 2);
}

// Gives the local time of day, or nothing when the value cannot be a time. Zero, negative and
// small numbers up to 1,000,000,000 are turned away here, so shownTime() can try its next source.
std::optional<QString> RetailCloudOrdersPage::timeText(const store::Record* value) {
  const std::optional<double> n = numberOf(value);
  if (!n || !std::isfinite(*n) || *n <= 1'000'000'000.0) return std::nullopt;
  // The size of the number tells its unit. 1,700,000,000 is taken as seconds and multiplied by
  // 1000; 1,700,000,000,000 is taken as milliseconds already; 1,700,000,000,000,000 is taken as
  // microseconds and divided by 1000. All three give the same moment.
  double ms = *n;
  if (ms > 100'000'000'000'000.0)
    ms = std::round(ms / 1000);
  else if (ms < 100'000'000'000.0)
    ms = ms * 1000;
  else
    ms = std::round(ms);
  // Reached only by inputs above 9.0e18, and keeps the conversion to qint64 below within its
  // range.
  if (ms > 9.0e15) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(qint64(ms)).toString(QStringLiteral("HH:mm"));
}

// The time of receipt goes before the order's own timestamp; when neither can be read, words take
// the place of the time.
QString RetailCloudOrdersPage::shownTime(const CloudInboxEntry& entry) {
  const store::Record received = entry.receivedAt;
  if (auto t = timeText(&received)) return *t;
  if (auto t = timeText(orderAt(entry.order, "timestamp"))) return *t;
  return QStringLiteral("Online Order");
}

// ---- the screen

RetailCloudOrdersPage::RetailCloudOrdersPage(std::optional<QString> openOrderId, QWidget* parent)
    : PageScaffold(QStringLiteral("Live Cloud Orders"), parent), openOrderId_(std::move(openOrderId)) {
  setObjectName(QStringLiteral("RetailCloudOrdersPage"));
  setTitleCentred(true);
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  count_ = plainText(QString(), ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  count_->setObjectName(QStringLiteral("pendingCount"));
  addTrailing(count_);
  toggle_ = new QToolButton;
  toggle_->setObjectName(QStringLiteral("reviewedToggle"));
  toggle_->setAutoRaise(true);
  toggle_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  connect(toggle_, &QToolButton::clicked, this, [this] { setShowReviewed(!showReviewed_); });
  addTrailing(toggle_);
  refresh_ = ui::barButton(ui::UsersSign::refresh, QStringLiteral("Refresh online orders"));
  refresh_->setObjectName(QStringLiteral("refreshOrders"));
  connect(refresh_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_refresh(false), QStringLiteral("Cloud orders refresh")); });
  addTrailing(refresh_);

  // rebuild() picks these panes by number, so they must be added in this order: message, cards,
  // empty.
  states_ = new QStackedWidget;
  // 0: the message with "Retry".
  auto* messagePane = new QWidget;
  auto* mc = new QVBoxLayout(messagePane);
  mc->addStretch(1);
  messageText_ = plainText(QString(), ui::type::body.font(), ui::ColorStyle::text200);
  messageText_->setObjectName(QStringLiteral("ordersMessage"));
  messageText_->setWordWrap(true);
  messageText_->setAlignment(Qt::AlignCenter);
  mc->addWidget(messageText_);
  const QString retryText = QStringLiteral("Retry");
  auto* retry = new QPushButton(retryText);
  retry->setObjectName(QStringLiteral("retryOrders"));
  ui::setVariant(retry, "textAction");
  connect(retry, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_refresh(false), QStringLiteral("Cloud orders refresh")); });
  mc->addWidget(retry, 0, Qt::AlignHCenter);
  mc->addStretch(1);
  states_->addWidget(messagePane);
  // 1: the cards.
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("ordersList"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  cardHolder_ = new QWidget;
  cardColumn_ = new QVBoxLayout(cardHolder_);
  cardColumn_->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  cardColumn_->setSpacing(ui::space::m);
  // The closing stretch keeps a short list at the top. It must stay the last item, because
  // showMore() inserts each card just before it.
  cardColumn_->addStretch(1);
  scroll_->setWidget(cardHolder_);
  // More cards are made once the view is within one viewport height of the end: with a maximum of
  // 3000 and a viewport of 800, from 2200 on.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= scroll_->verticalScrollBar()->maximum() - scroll_->viewport()->height()) showMore();
  });
  new PullToRefresh(
      scroll_, cardColumn_,
      [this] { platform::fireAndForget(_refresh(false), QStringLiteral("Cloud orders refresh")); }, this);
  states_->addWidget(scroll_);
  // 2: none of the shown kind.
  auto* emptyPane = new QWidget;
  auto* ec = new QVBoxLayout(emptyPane);
  ec->addStretch(1);
  auto* sign = new QLabel;
  sign->setPixmap(ui::iconPixmap(ui::IconKind::document, ui::ColorStyle::text400, 64));
  sign->setAlignment(Qt::AlignCenter);
  ec->addWidget(sign);
  emptyTitle_ = plainText(QString(), ui::type::title.font(), ui::ColorStyle::text100);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  ec->addWidget(emptyTitle_);
  emptyText_ = plainText(QString(), ui::type::body.font(), ui::ColorStyle::text200);
  emptyText_->setAlignment(Qt::AlignCenter);
  ec->addWidget(emptyText_);
  ec->addStretch(1);
  states_->addWidget(emptyPane);
  // A paid order that could not be settled says so above the list: the
  // cash orders stay in reach meanwhile.
  auto* body = new QWidget;
  auto* bc = new QVBoxLayout(body);
  bc->setContentsMargins(0, 0, 0, 0);
  bc->setSpacing(0);
  noticeText_ = plainText(QString(), ui::type::body.font(), ui::ColorStyle::error);
  noticeText_->setObjectName(QStringLiteral("ordersNotice"));
  noticeText_->setWordWrap(true);
  noticeText_->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, 0);
  noticeText_->hide();
  bc->addWidget(noticeText_);
  bc->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);

  // Needs all the widgets made above, since it writes to the counter, the toggle, the notice and
  // the panes.
  rebuild();
  RetailCloudSync::startOrderReceiver();
  platform::fireAndForget(_refresh(false), QStringLiteral("Cloud orders refresh"));
  timer_ = new QTimer(this);
  timer_->setInterval(g_periodMs);
  // The timed refresh is silent: the present cards stay up while it runs, and a tick that falls
  // into a running refresh is dropped.
  connect(timer_, &QTimer::timeout, this, [this] {
    if (!busy_) platform::fireAndForget(_refresh(true), QStringLiteral("Cloud orders refresh"));
  });
  timer_->start();
}

RetailCloudOrdersPage::~RetailCloudOrdersPage() = default;

void RetailCloudOrdersPage::showBar(const QString& text, int ms) {
  ui::MessageBarOptions options;
  options.durationMs = ms;
  ui::MessageBar::show(this, text, options);
}

// The column's closing stretch has no widget and is left out.
QList<QWidget*> RetailCloudOrdersPage::cards() const {
  QList<QWidget*> out;
  for (int i = 0; i < cardColumn_->count(); ++i)
    if (QWidget* w = cardColumn_->itemAt(i)->widget()) out << w;
  return out;
}

// Filters the entries already held; nothing is fetched.
void RetailCloudOrdersPage::setShowReviewed(bool reviewed) {
  showReviewed_ = reviewed;
  rebuild();
}

// Brings the whole screen in line with the members. A message outranks the cards, and the empty
// pane shows only when there is neither. The notice stands apart from these three and can appear
// above any of them.
void RetailCloudOrdersPage::rebuild() {
  count_->setText(QStringLiteral("%1 Pending").arg(pending_));
  toggle_->setIcon(ui::makeIcon(showReviewed_ ? ui::IconKind::inventory : ui::IconKind::document,
                                ui::ColorStyle::text100));
  toggle_->setToolTip(showReviewed_ ? QStringLiteral("Show pending orders")
                                    : QStringLiteral("Show reviewed orders"));
  setBusy(loading_);
  // Holds positions in entries_, not copies, so it is valid only until entries_ is replaced;
  // _refresh() calls rebuild() after each swap for that reason.
  shown_.clear();
  for (int i = 0; i < int(entries_.size()); ++i)
    if (isReviewed(entries_[size_t(i)]) == showReviewed_) shown_.push_back(i);
  // The cards of the former list go; the first screenful of the new one comes.
  for (QWidget* card : cards()) {
    // cards() returned a list of its own, so taking cards out of the column does not disturb this
    // loop.
    cardColumn_->removeWidget(card);
    card->hide();
    // Deletion waits for the event loop, so a handler of the card that is still running does not
    // lose its widget.
    card->deleteLater();
  }
  // The count of entries in shown_ that have a card; it must be back at 0 before showMore() starts
  // on the new list.
  made_ = 0;
  noticeText_->setText(notice_);
  noticeText_->setVisible(!notice_.isEmpty());
  if (!message_.isEmpty()) {
    messageText_->setText(message_);
    states_->setCurrentIndex(0);
  } else if (!shown_.empty()) {
    states_->setCurrentIndex(1);
    scroll_->verticalScrollBar()->setValue(0);
    showMore();
  } else {
    emptyTitle_->setText(showReviewed_ ? QStringLiteral("No Reviewed Orders")
                                       : QStringLiteral("No Pending Orders"));
    emptyText_->setText(showReviewed_ ? QStringLiteral("Reviewed orders will appear here.")
                                      : QStringLiteral("New cloud orders will appear here."));
    states_->setCurrentIndex(2);
  }
}

// Makes the next batch and does nothing once all are made. With 30 orders shown, successive calls
// bring the number of cards to 12, 24 and 30.
void RetailCloudOrdersPage::showMore() {
  const int end = std::min<int>(int(shown_.size()), made_ + kCardBatch);
  for (; made_ < end; ++made_)
    cardColumn_->insertWidget(cardColumn_->count() - 1, makeCard(entries_[size_t(shown_[size_t(made_)])]));
}

// The handlers below hold their own copy of the entry, because a refresh replaces entries_ while a
// dialog or checkout begun from the card may still be open. They reach the page through self,
// which becomes null when the page goes.
QWidget* RetailCloudOrdersPage::makeCard(const CloudInboxEntry& entry) {
  QPointer<RetailCloudOrdersPage> self(this);
  auto* card = new OrderCard([self, entry] {
    if (self) platform::fireAndForget(self->_details(entry), QStringLiteral("Cloud order details"));
  });
  card->setObjectName(QStringLiteral("orderCard"));
  // Its texts are the cloud's and this screen's own, shown as written, in
  // English: the card reads left to right in every language.
  card->setLayoutDirection(Qt::LeftToRight);
  card->setProperty("orderId", entry.id);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);
  const store::Record& order = entry.order;
  const bool reviewed = isReviewed(entry);
  const bool verified = isVerifiedPaid(entry);

  // 1. The chips.
  auto* chips = new QHBoxLayout;
  chips->addWidget(
      new Chip(QStringLiteral("Table: Take Away"), ui::Palette::cloudTableChip, ui::ColorStyle::text100));
  chips->addStretch(1);
  // Reviewed outranks paid: a verified order that has been reviewed shows REVIEWED, not PAID.
  auto* status = reviewed   ? new Chip(QStringLiteral("REVIEWED"), ui::Palette::cloudReviewedChip,
                                       ui::ColorStyle::background100)
                 : verified ? new Chip(QStringLiteral("PAID · VERIFY"), ui::Palette::cloudPaidChip,
                                       ui::ColorStyle::background100)
                            : new Chip(QStringLiteral("PENDING"), ui::Palette::cloudPendingChip,
                                       ui::ColorStyle::background100);
  status->setObjectName(QStringLiteral("statusChip"));
  chips->addWidget(status);
  column->addLayout(chips);

  // 2. The customer and the time.
  auto* who = new QHBoxLayout;
  auto* customer = new QVBoxLayout;
  // A name of blanks alone counts as none, so the card never has an empty heading.
  QString name = entryText(orderAt(order, "customerName")).trimmed();
  if (name.isEmpty()) name = QStringLiteral("Walk In Customer");
  auto* nameLabel = plainText(cutShown(name), ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  nameLabel->setObjectName(QStringLiteral("customerName"));
  customer->addWidget(nameLabel);
  const QString phone = entryText(orderAt(order, "customerPhone")).trimmed();
  if (!phone.isEmpty())
    customer->addWidget(
        plainText(QStringLiteral("📞 ") + cutShown(phone), ui::type::body.font(), ui::ColorStyle::text200));
  const QString address = entryText(orderAt(order, "customerAddress")).trimmed();
  if (!address.isEmpty()) {
    auto* a =
        plainText(QStringLiteral("📍 ") + cutShown(address), ui::type::body.font(), ui::ColorStyle::text200);
    a->setWordWrap(true);
    customer->addWidget(a);
  }
  who->addLayout(customer, 1);
  auto* time = plainText(shownTime(entry), ui::type::bodyStrong.font(), ui::ColorStyle::text200);
  time->setObjectName(QStringLiteral("orderTime"));
  who->addWidget(time, 0, Qt::AlignTop);
  column->addLayout(who);

  // 3. The lines.
  column->addWidget(
      plainText(QStringLiteral("Order Details:"), ui::type::label.font(), ui::ColorStyle::text100));
  const store::Record* cart = orderAt(order, "cart");
  int lines = 0, more = 0;
  if (cart && cart->is_object()) {
    for (const auto& [key, line] : cart->items()) {
      (void)key;
      // A cart value that is no object is neither shown nor counted. With 43 proper lines the card
      // shows 40 and then "+ 3 more".
      if (!line.is_object()) continue;
      if (lines == kLinesShown) {
        ++more;
        continue;
      }
      ++lines;
      auto* row = new QHBoxLayout;
      auto* picture = new QLabel;
      picture->setFixedSize(40, 40);
      picture->setAlignment(Qt::AlignCenter);
      const QPixmap pixmap = linePicture(entryText(orderAt(line, "image")));
      picture->setPixmap(
          pixmap.isNull() ? ui::iconPixmap(ui::IconKind::inventory, ui::ColorStyle::text400, 28) : pixmap);
      row->addWidget(picture);
      auto* text = new QVBoxLayout;
      const QString itemName =
          orderAt(line, "name") ? entryText(orderAt(line, "name")) : QStringLiteral("Item");
      // For a quantity of 2 and the name Tea the row reads "• 2x Tea". Both parts are cut, since
      // the quantity too may be a long text.
      auto* item = plainText(
          QStringLiteral("• ") + cutShown(quantityShown(line)) + QStringLiteral("x ") + cutShown(itemName),
          ui::type::body.font(), ui::ColorStyle::text100);
      item->setObjectName(QStringLiteral("lineText"));
      text->addWidget(item);
      QString note = entryText(orderAt(line, "itemNote"));
      if (note.trimmed().isEmpty()) note = entryText(orderAt(line, "note"));
      if (!note.trimmed().isEmpty())
        text->addWidget(plainText(cutShown(note), ui::type::caption.font(), ui::Palette::textMuted));
      row->addLayout(text, 1);
      // The price as the cloud order states it. The checkout takes its prices from the local
      // product instead, so the two can differ.
      row->addWidget(
          plainText(_money(orderAt(line, "price")), ui::type::body.font(), ui::ColorStyle::text100));
      column->addLayout(row);
    }
  }
  if (more > 0)
    column->addWidget(
        plainText(QStringLiteral("+ %1 more").arg(more), ui::type::caption.font(), ui::Palette::textMuted));

  // 4. The total.
  auto* totals = new QHBoxLayout;
  auto* totalColumn = new QVBoxLayout;
  totalColumn->addWidget(
      plainText(QStringLiteral("Estimated Total"), ui::type::caption.font(), ui::ColorStyle::text200));
  auto* total =
      plainText(_money(orderAt(order, "finalTotal")), ui::type::title.font(), ui::Palette::cloudMoney);
  total->setObjectName(QStringLiteral("orderTotal"));
  totalColumn->addWidget(total);
  auto* payment = plainText(
      verified ? QStringLiteral("Moyasar paid · create POS invoice") : QStringLiteral("Cash not collected"),
      ui::type::caption.font(), ui::ColorStyle::text200);
  payment->setObjectName(QStringLiteral("paymentLine"));
  totalColumn->addWidget(payment);
  totals->addLayout(totalColumn, 1);

  // 5. The actions.
  auto* dismiss = new QToolButton;
  dismiss->setObjectName(QStringLiteral("dismissOrder"));
  dismiss->setAutoRaise(true);
  dismiss->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::error));
  dismiss->setToolTip(QStringLiteral("Dismiss from pending (does not cancel order)"));
  // Only dismissing is switched off for a reviewed order. ACCEPT stays on, and buildCheckout()
  // turns the order away if it has an invoice.
  dismiss->setEnabled(!reviewed);
  connect(dismiss, &QToolButton::clicked, this, [self, entry] {
    if (self) platform::fireAndForget(self->_confirmReview(entry), QStringLiteral("Cloud order review"));
  });
  totals->addWidget(dismiss, 0, Qt::AlignBottom);
  const QString acceptText = QStringLiteral("ACCEPT");
  auto* accept =
      new QPushButton(ui::makeIcon(ui::IconKind::checkCircleRounded, ui::Palette::cloudPaidChip), acceptText);
  accept->setObjectName(QStringLiteral("acceptOrder"));
  ui::setVariant(accept, "textAction");
  connect(accept, &QPushButton::clicked, this, [self, entry] {
    if (self) platform::fireAndForget(self->_openCheckout(entry), QStringLiteral("Cloud order checkout"));
  });
  totals->addWidget(accept, 0, Qt::AlignBottom);
  column->addLayout(totals);
  return card;
}

// Polls the cloud, reads the inbox and redraws the screen. A call made while another runs returns
// at once without queuing. A silent run shows no progress and does not report that the order to
// open is missing.
QCoro::Task<> RetailCloudOrdersPage::_refresh(bool silent) {
  if (busy_) co_return;
  // Set before the first wait, so that no second call can slip in between the test above and this
  // line.
  busy_ = true;
  QPointer<RetailCloudOrdersPage> self(this);
  if (!silent) {
    // Only the progress shows while the run goes: the cards wait for it.
    loading_ = true;
    message_.clear();
    setBusy(true);
  }
  try {
    auto polling = RetailCloudSync::pollCloudOrders();
    (void)co_await polling;
    // Read after the poll has finished, so that what the poll brought in is part of this list.
    auto reading = RetailCloudSync::getCloudInbox();
    std::vector<CloudInboxEntry> entries = co_await reading;
    if (self) {
      std::swap(entries_, entries);
      // The former entries (every payload decoded) are freed on a worker.
      (void)QtConcurrent::run([old = std::move(entries)]() mutable { old.clear(); });
      // Counted over all entries, whichever kind is being shown, since the counter in the bar
      // always tells the pending ones.
      pending_ = 0;
      for (const CloudInboxEntry& e : entries_)
        if (!isReviewed(e)) ++pending_;
      message_ = RetailCloudSync::lastOrderError();
      notice_.clear();
      // A settlement notice must not hide the list. notice_ has just been emptied, so the swap
      // moves the text there and leaves message_ empty, and rebuild() goes on to the cards.
      if (message_.startsWith(RetailCloudSync::kSettlementNotice)) std::swap(notice_, message_);
      // The order the page was opened for is sought at every refresh until it is found; opened_
      // then keeps later refreshes from opening its checkout again.
      if (openOrderId_ && !opened_) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [this](const CloudInboxEntry& e) { return e.id == *openOrderId_; });
        if (found != entries_.end()) {
          opened_ = true;
          // A copy, because entries_ may have been replaced by the time the timer fires.
          CloudInboxEntry entry = *found;
          // After the current frame, so the list is drawn under the checkout.
          QTimer::singleShot(0, this, [self, entry] {
            if (self)
              platform::fireAndForget(self->_openCheckout(entry), QStringLiteral("Cloud order checkout"));
          });
        } else if (!silent) {
          message_ = kNotFound;
        }
      }
    }
  } catch (const std::exception& e) {
    if (self) {
      // A Failure carries its message as a QString; other exceptions offer only the bytes of
      // what().
      const auto* f = dynamic_cast<const core::Failure*>(&e);
      message_ = f ? f->message() : QString::fromUtf8(e.what());
    }
  }
  // Reached after success and after an exception alike. If busy_ stayed set after a failure, no
  // later refresh would run.
  if (self) {
    busy_ = false;
    loading_ = false;
    rebuild();
  }
}

// Turns an inbox entry into what the checkout needs, or throws. It works from the entry and the
// store alone and touches no widget, so it can run on a worker. Refusals meant for the user are
// thrown as core::Failure, failed store reads as std::runtime_error. The payment is checked first,
// then an existing invoice, then the cart, the account and the products.
CloudCheckout RetailCloudOrdersPage::buildCheckout(const CloudInboxEntry& entry) {
  CloudCheckout out;
  const QString id = entry.id;
  const store::Record order = entry.order;
  const bool paid = isPaidId(id);
  out.cloudOrderId = id;
  if (paid) {
    out.gatewayInvoiceId = entryText(orderAt(order, "moyasarInvoiceId"));
    const std::optional<std::int64_t> amount = wholeNumber(orderAt(order, "verifiedAmountHalalas"));
    // A paid order must pass every one of these tests: the verified flag, the status "paid" in any
    // letter case, a gateway invoice id and a whole amount above zero. One missing piece refuses
    // the order, so it does not fall back to being a cash order.
    if (!isTrue(orderAt(order, "cloudMoyasarVerified")) ||
        entryText(orderAt(order, "paymentStatus")).toLower() != QLatin1String("paid") ||
        out.gatewayInvoiceId.isEmpty() || !amount || *amount <= 0)
      refuse(kUnverified);
    out.verifiedAmountHalalas = *amount;
  }
  // Asked for cash and paid orders alike, before any product is read.
  if (hasInvoice(id)) refuse(kInvoiced);
  // The code after each call relies on this never returning: the product lookup below, for
  // instance, is dereferenced with no further test. The text reads "Cannot open Retail checkout:
  // Bad state: " and then the reason.
  const auto bad = [](const QString& text) { refuse(kCannotOpen + kBadState + text); };
  const store::Record* cart = orderAt(order, "cart");
  if (!cart || !cart->is_object() || cart->empty()) bad(QStringLiteral("The online order has no products."));
  const store::StoreResult<store::RecordList> accounts = store::Account::getAllChecked();
  if (accounts.failed) throw std::runtime_error(accounts.error.toStdString());
  if (accounts.value.empty()) bad(QStringLiteral("Complete Retail company setup first."));
  // With several accounts the first one returned is used.
  out.account = accounts.value.front();
  const store::StoreResult<store::RecordList> products = store::Product::getAllChecked();
  if (products.failed) throw std::runtime_error(products.error.toStdString());
  // Points into products.value, which must stay alive and unchanged while the cart is walked. If
  // two products share an id, the later one is found.
  std::unordered_map<std::string, const store::Record*> index;
  for (const store::Record& p : products.value) index[entryText(orderAt(p, "id")).toStdString()] = &p;
  for (const auto& [key, line] : cart->items()) {
    if (!line.is_object()) bad(QStringLiteral("Invalid product."));
    // The product is named by baseProductId, else by the line's id, else by the key of the line in
    // the cart.
    QString base = entryText(orderAt(line, "baseProductId"));
    if (base.isEmpty()) base = entryText(orderAt(line, "id"));
    if (base.isEmpty()) base = QString::fromStdString(key);
    const auto found = index.find(base.toStdString());
    if (found == index.end())
      bad(QStringLiteral("Product %1 is missing in Tillwise POS. Sync products first.").arg(base));
    const store::Record& product = *found->second;
    const store::Record* q = orderAt(line, "quantity");
    if (!q) q = orderAt(line, "qty");
    const std::optional<double> quantity = numberOf(q);
    // A missing quantity is refused as well, as numberOf() then gives nothing. Fractions such as
    // 0.5 pass.
    if (!quantity || !std::isfinite(*quantity) || *quantity <= 0)
      bad(QStringLiteral("Invalid quantity for product %1.").arg(base));
    std::optional<double> price;
    for (const char* k : {"retailPrice", "retail_price", "price", "takeawayPrice"})
      if (const store::Record* v = orderAt(product, k)) {
        // The first of these keys that is present and not null decides, and later ones are not
        // tried: a retailPrice of 0 beside a price of 5 is refused.
        price = numberOf(v);
        break;
      }
    if (!price || !std::isfinite(*price) || *price <= 0)
      bad(QStringLiteral("Set Retail price for %1.").arg(entryText(orderAt(product, "name"))));
    QString note = entryText(orderAt(line, "itemNote"));
    // The line's "note" is read only when itemNote is missing or null; an itemNote that is present
    // but empty stays empty.
    if (!orderAt(line, "itemNote")) note = entryText(orderAt(line, "note"));
    const std::string slot = base.toStdString();
    if (out.cart.contains(slot)) {
      // Two lines of one product are one line of both quantities, in the
      // first one's place: the later line must not replace the earlier.
      store::Record& first = out.cart[slot];
      // The quantity was stored as a double when the first line was added, so it can be read back
      // as one: 2 and 1.5 become 3.5. Notes are joined in the same way, "no ice" and "hot" giving
      // "no ice / hot".
      first["quantity"] = first["quantity"].get<double>() + *quantity;
      const QString before = entryText(orderAt(first, "itemNote"));
      if (!note.isEmpty())
        first["itemNote"] = (before.isEmpty() ? note : before + QStringLiteral(" / ") + note).toStdString();
      continue;
    }
    // Begins as a full copy of the local product; only the fields set below are replaced, and the
    // cloud line supplies just the quantity and the note.
    store::Record checkoutLine = product;
    checkoutLine["id"] = slot;
    checkoutLine["baseProductId"] = slot;
    checkoutLine["quantity"] = *quantity;
    // All four price fields get the one price found above, so the checkout meets the same amount
    // whichever of them it reads.
    for (const char* k : {"price", "originalPrice", "takeawayPrice", "originalTakeaway"})
      checkoutLine[k] = *price;
    checkoutLine["itemNote"] = note.toStdString();
    out.cart[slot] = std::move(checkoutLine);
  }
  const QString name = entryText(orderAt(order, "customerName"));
  // The default stands in for a missing or null name; a name sent as an empty text is passed on
  // empty.
  out.customerName = orderAt(order, "customerName") ? name : QStringLiteral("Walk In Customer");
  out.customerPhone = entryText(orderAt(order, "customerPhone"));
  out.customerAddress = entryText(orderAt(order, "customerAddress"));
  out.note = paid ? QStringLiteral("Moyasar paid: %1 | Cloud order: %2").arg(out.gatewayInvoiceId, id)
                  : QStringLiteral("Online cash order: ") + id;
  return out;
}

// Takes the entry by value, because the coroutine outlives the call that started it. It prepares
// the order on a worker, shows the checkout and then settles whether the order is done. Errors end
// in a message bar and are not passed to the caller.
QCoro::Task<> RetailCloudOrdersPage::_openCheckout(CloudInboxEntry entry) {
  QPointer<RetailCloudOrdersPage> self(this);
  // Taken before the entry is moved into the worker's lambda; it is needed again after the
  // checkout.
  const QString id = entry.id;
  try {
    auto building = detail::onWorker([entry = std::move(entry)] { return buildCheckout(entry); });
    CloudCheckout checkout = co_await building;
    // Tested before "this" is used again: the page may have been closed while the worker ran.
    if (!self) co_return;
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) co_return;
    store::Record argument = {{"orderType", "takeAway"},
                              {"cart", checkout.cart},
                              {"account", checkout.account},
                              {"isTaxEnabled", true},
                              {"customerName", checkout.customerName.toStdString()},
                              {"customerPhone", checkout.customerPhone.toStdString()},
                              {"customerAddress", checkout.customerAddress.toStdString()},
                              {"note", checkout.note.toStdString()},
                              {"cloudOrderId", checkout.cloudOrderId.toStdString()}};
    // Only a paid order fills gatewayInvoiceId, so a cash checkout receives neither of the two
    // payment fields.
    if (!checkout.gatewayInvoiceId.isEmpty()) {
      argument["moyasarInvoiceId"] = checkout.gatewayInvoiceId.toStdString();
      argument["verifiedAmountHalalas"] = checkout.verifiedAmountHalalas;
    }
    ++checkouts_;
    QPointer<ui::Navigator> navigator(nav);
    auto pushing = navigator->push(
        ui::makeRouteOrPlaceholder(ui::routes::kCheckout, QStringLiteral("Checkout"), argument));
    (void)co_await pushing;
    // The result of the push is dropped and the store is asked instead: the order counts as
    // handled only if an invoice with its id is really there. Leaving the checkout without one
    // keeps the order pending.
    auto checking = detail::onWorker([id] { return hasInvoice(id); });
    const bool invoiced = co_await checking;
    if (invoiced) {
      // Done without asking whether the page still exists, since the order has its invoice either
      // way. Only the refresh below needs the page.
      auto marking = RetailCloudSync::markReviewed(id);
      co_await marking;
    }
    if (self) {
      auto refreshing = _refresh(false);
      co_await refreshing;
    }
  } catch (const core::Failure& f) {
    if (self) {
      const QString text = f.message();
      const bool shortRefusal = text == kUnverified || text == kInvoiced;
      // The two known refusals stand alone and stay for 4 seconds. Other texts last 2 seconds and
      // get the prefix unless they already begin with it.
      showBar(text.startsWith(kCannotOpen) || shortRefusal ? text : kCannotOpen + text,
              shortRefusal ? 4000 : 2000);
    }
  } catch (const std::exception& e) {
    if (self) showBar(kCannotOpen + QString::fromUtf8(e.what()), 2000);
  }
}

// Shows one order in a dialog and then acts on the answer. The entry is a copy held by the
// coroutine, so the reference to its order stays good while the dialog is open, even if a refresh
// replaces the list.
QCoro::Task<> RetailCloudOrdersPage::_details(CloudInboxEntry entry) {
  QPointer<RetailCloudOrdersPage> self(this);
  const bool paid = isPaidId(entry.id);
  const store::Record& order = entry.order;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* reference =
      plainText(QStringLiteral("Reference: ") + entry.id, ui::type::body.font(), ui::ColorStyle::text100);
  reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(reference);
  column->addWidget(
      plainText(QStringLiteral("Customer: ") + cutShown(entryText(orderAt(order, "customerName"))),
                ui::type::body.font(), ui::ColorStyle::text100));
  column->addWidget(
      plainText(QStringLiteral("Phone: ") + cutShown(entryText(orderAt(order, "customerPhone"))),
                ui::type::body.font(), ui::ColorStyle::text100));
  column->addWidget(
      plainText(QStringLiteral("Address: ") + cutShown(entryText(orderAt(order, "customerAddress"))),
                ui::type::body.font(), ui::ColorStyle::text100));
  auto divider = [column] {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
  };
  divider();
  auto* lines = new QWidget;
  auto* linesColumn = new QVBoxLayout(lines);
  linesColumn->setContentsMargins(0, 0, 0, 0);
  const store::Record* cart = orderAt(order, "cart");
  int count = 0, more = 0;
  if (cart && cart->is_object())
    for (const auto& [key, line] : cart->items()) {
      (void)key;
      if (!line.is_object()) continue;
      if (count == kLinesShown) {
        ++more;
        continue;
      }
      ++count;
      const store::Record* q = orderAt(line, "quantity");
      // Two text lines for each product, such as "Tea  × 2  — SAR 5.00" with the note below it;
      // without a note the second line is blank.
      auto* text = plainText(cutShown(entryText(orderAt(line, "name"))) + QStringLiteral("  × ") +
                                 (q ? cutShown(entryText(q)) : QStringLiteral("1")) + QStringLiteral("  — ") +
                                 _money(orderAt(line, "price")) + QLatin1Char('\n') +
                                 cutShown(entryText(orderAt(line, "itemNote"))),
                             ui::type::body.font(), ui::ColorStyle::text100);
      text->setObjectName(QStringLiteral("detailLine"));
      linesColumn->addWidget(text);
    }
  if (more > 0)
    linesColumn->addWidget(
        plainText(QStringLiteral("+ %1 more").arg(more), ui::type::caption.font(), ui::Palette::textMuted));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(lines);
  // Only the product lines scroll, so a long order does not push the total and the buttons off the
  // card.
  scroll->setMaximumHeight(260);
  column->addWidget(scroll);
  divider();
  column->addWidget(plainText(QStringLiteral("Estimated total: ") + _money(orderAt(order, "finalTotal")),
                              ui::type::bodyStrong.font(), ui::ColorStyle::text100));
  auto* info = plainText(
      paid ? QStringLiteral("Moyasar payment verified by gateway. ACCEPT opens checkout to create the POS "
                            "invoice without another payment. The POS total must match the paid amount.")
           : QStringLiteral("Cash has NOT been collected. Confirm price, stock and customer before "
                            "creating an invoice."),
      ui::type::body.font(), ui::ColorStyle::text200);
  info->setWordWrap(true);
  column->addWidget(info);

  // These start at 10 to stay clear of QDialog's own results, 0 for rejected and 1 for accepted. A
  // dialog dismissed in another way matches neither branch below and changes nothing.
  enum { kClose = 10, kAccept = 11, kReview = 12 };
  // The dialog gets no text or actions of its own; the button row is built below as part of the
  // body.
  auto* dialog = new ui::DialogBox(
      paid ? QStringLiteral("Retail Online Paid Order") : QStringLiteral("Retail Online Cash Order"),
      QString(), {});
  dialog->setObjectName(QStringLiteral("cloudOrderDetails"));
  const QString closeText = QStringLiteral("Close");
  const QString acceptText =
      paid ? QStringLiteral("ACCEPT · Create Paid Invoice") : QStringLiteral("Open POS Checkout");
  const QString reviewText = QStringLiteral("Mark Reviewed");
  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->addStretch(1);
  row->addWidget(ui::DialogBox::textAction(closeText, kClose, ui::ColorStyle::text200, dialog));
  row->addWidget(ui::DialogBox::textAction(reviewText, kReview, ui::ColorStyle::primary, dialog));
  auto* accept =
      new ui::PrimaryButton(ui::Palette::cloudPaidChip, 40, acceptText, [dialog] { dialog->done(kAccept); });
  accept->setObjectName(QStringLiteral("detailsAccept"));
  accept->setMinimumWidth(200);
  row->addWidget(accept);
  column->addWidget(actions);
  dialog->addBody(body);
  dialog->setCardWidth(520);
  auto showing = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await showing;
  // The page may have gone while the dialog was open, and both follow-up steps are its members.
  if (!self) co_return;
  if (answer == kAccept) {
    auto opening = _openCheckout(entry);
    co_await opening;
  } else if (answer == kReview) {
    auto confirming = _confirmReview(entry);
    co_await confirming;
  }
}

// Asks first, then marks the order reviewed and refreshes so that its card leaves the pending
// list. Both the card's dismiss button and the details dialog come here.
QCoro::Task<> RetailCloudOrdersPage::_confirmReview(CloudInboxEntry entry) {
  QPointer<RetailCloudOrdersPage> self(this);
  const QString cancelText = QStringLiteral("Cancel");
  const QString markText = QStringLiteral("Mark Reviewed");
  const QString title = QStringLiteral("Mark Order Reviewed?");
  const QString text = QStringLiteral(
      "This hides the order from pending notifications. It does not create an invoice or collect payment.");
  auto* dialog = new ui::DialogBox(title, text, {});
  dialog->setObjectName(QStringLiteral("confirmReview"));
  auto* actions = new QWidget;
  auto* row = new QHBoxLayout(actions);
  row->addStretch(1);
  row->addWidget(ui::DialogBox::textAction(cancelText, QDialog::Rejected, ui::ColorStyle::text200, dialog));
  row->addWidget(ui::DialogBox::textAction(markText, QDialog::Accepted, ui::ColorStyle::primary, dialog));
  dialog->addBody(actions);
  auto showing = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await showing;
  // Anything but an explicit acceptance leaves the order pending, and so does a page closed in the
  // meantime.
  if (!self || answer != QDialog::Accepted) co_return;
  try {
    // An exception here skips the refresh and goes to the message below. _refresh() handles its
    // own exceptions, so its errors do not appear as a failed update.
    auto marking = RetailCloudSync::markReviewed(entry.id);
    co_await marking;
    if (self) {
      auto refreshing = _refresh(false);
      co_await refreshing;
    }
  } catch (const std::exception& e) {
    if (self) showBar(QStringLiteral("Could not update order: ") + QString::fromUtf8(e.what()), 2000);
  }
}

}  // namespace cloud
