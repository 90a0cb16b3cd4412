#include <app/cloud_pages/invoice_exchange_page.h>

#include <app/cloud/cloud_worker.h>
#include <app/cloud/invoice_exchange.h>
#include <app/core/failure.h>
#include <app/platform/preferences.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/translate.h>

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMoveEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace cloud {

namespace {

constexpr int kLocalRowsShown = 100;
// The time a turn of the event loop spends putting local rows on screen: the
// layout of the whole column and its paint follow in the same turn, several
// milliseconds more. A new row is a few widgets with a styled button, over
// a millisecond to make, polish and show, so a turn makes one; a row shown
// before takes its new texts in far less, so many change in one turn.
constexpr qint64 kRowsMsPerTurn = 1;
// The time a turn spends measuring the body's texts before it shows. The
// first text of a style in a language not drawn before loads its fonts,
// several milliseconds; a later one takes far less, so many share a turn.
constexpr qint64 kMeasureMsPerTurn = 2;

const QString kExchangeTitle = QStringLiteral("Invoice Exchange (Stage 5 pilot)");

QString valueText(const store::Record& doc, const char* key) {
  if (!doc.is_object()) return {};
  const auto it = doc.find(key);
  return it == doc.end() || it->is_null() ? QString() : QString::fromStdString(store::textOf(*it));
}

const store::Record& invoiceOf(const store::Record& entry) {
  static const store::Record none = store::Record::object();
  if (!entry.is_object()) return none;
  const auto it = entry.find("invoice");
  return it == entry.end() || !it->is_object() ? none : *it;
}

QString receivedRowText(const store::Record& entry) {
  const store::Record& invoice = invoiceOf(entry);
  return QStringLiteral("%1 • %2\n%3 • SAR %4")
      .arg(valueText(invoice, "id"), valueText(entry, "origin"), valueText(invoice, "paymentMethod"),
           valueText(invoice, "finalTotal"));
}

// Thousands of decoded records take milliseconds to free: on a worker.
void freeOnWorker(store::RecordList rows) {
  if (rows.empty()) return;
  (void)QtConcurrent::run([rows = std::move(rows)]() mutable { store::RecordList().swap(rows); });
}

}  // namespace

// The local rows, one under another as a column laid out by a box layout
// would have them, each as tall as it asks, in a height held for all the
// rows to come. A row put in changes no size outside it, so neither the
// page is laid out again nor its visible part painted again for each row:
// only the row itself is, and only where it is in sight.
class LocalRowsColumn : public QWidget {
 public:
  using QWidget::QWidget;
  int count() const { return int(rows_.size()); }
  // Holds the height of `rows` rows as tall as the first one; the column
  // takes its true height once they are all in (finish()).
  void hold(int rows) {
    if (rows_.empty() || rows <= 0) return;
    holding_ = true;
    setFixedHeight(rows * heightOf(rows_.front()) + (rows - 1) * ui::space::xs);
  }
  void append(QWidget* row) {
    row->setParent(this);
    rows_.push_back(row);
    place(int(rows_.size()) - 1);
    row->show();
  }
  // The last row, out of the column, for deletion.
  QWidget* takeLast() {
    QWidget* row = rows_.back();
    rows_.pop_back();
    row->hide();
    return row;
  }
  void finish() {
    holding_ = false;
    const int h = rows_.empty() ? 0 : bottomOf(int(rows_.size()) - 1);
    if (h != height() || minimumHeight() != h) setFixedHeight(h);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    placeAll();
  }
  // A row whose size hint changes (a new text, another language) asks the
  // widget it stands in, which has no layout, to lay out again: the rows
  // below it move, and the column follows unless it is holding its height.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      placeAll();
      if (!holding_) finish();
    }
    return QWidget::event(event);
  }

 private:
  // The height a box layout gives the row: its hint within its limits (a
  // layout item would count a row not yet shown as empty).
  static int heightOf(const QWidget* row) {
    const int hint = std::max(row->sizeHint().height(), row->minimumSizeHint().height());
    return std::max(std::min(hint, row->maximumHeight()), row->minimumHeight());
  }
  int bottomOf(int i) const { return rows_[size_t(i)]->geometry().bottom() + 1; }
  void place(int i) {
    const int top = i == 0 ? 0 : bottomOf(i - 1) + ui::space::xs;
    rows_[size_t(i)]->setGeometry(0, top, width(), heightOf(rows_[size_t(i)]));
  }
  void placeAll() {
    for (int i = 0; i < int(rows_.size()); ++i) place(i);
  }
  std::vector<QWidget*> rows_;
  bool holding_ = false;
};

// The received rows, each row's text made when the view asks for it: the
// view asks only for the rows in sight, so a cache of thousands goes on
// screen in one reset instead of an item each.
class ReceivedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  const store::RecordList& rows() const { return rows_; }
  // Gives back the rows it showed before.
  store::RecordList replace(store::RecordList rows) {
    beginResetModel();
    std::swap(rows_, rows);
    endResetModel();
    return rows;
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.parent().isValid() || index.row() < 0 ||
        index.row() >= int(rows_.size()))
      return {};
    return receivedRowText(rows_[size_t(index.row())]);
  }

 private:
  store::RecordList rows_;
};

InvoiceExchangePage::InvoiceExchangePage(QWidget* parent) : PageScaffold(QString(), parent) {
  setObjectName(QStringLiteral("InvoiceExchangePage"));
  addBackButton();
  ui::FormColumn* f = form();

  switch_ = new ui::SwitchButton;
  switch_->setObjectName(QStringLiteral("exchangeAuto"));
  switch_->setCheckable(true);
  f->addRow(QStringLiteral("Automatic invoice exchange"), switch_);
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { (void)toggle(on); });
  auto* subtitle =
      new ui::Text(QStringLiteral("New numbered paid invoices and customer/cashier details; snapshots "
                                  "exclude returns and online orders."));
  subtitle->setSoftWrap(true);
  subtitle->setColor(ui::Palette::textMuted);
  f->addWidget(subtitle);

  status_ = new ui::Text;
  status_->setObjectName(QStringLiteral("exchangeStatus"));
  status_->setSoftWrap(true);
  // Selectable once the body shows (showBody): a selectable text lays
  // itself out at every change, the first time loading its fonts.
  f->addWidget(status_);
  setStatus(QStringLiteral("Read-only pilot. Select a paid local invoice to send."));

  progress_ = new QProgressBar;
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  f->addWidget(progress_);

  receive_ = new QPushButton(ui::translate(QStringLiteral("Receive invoices")));
  receive_->setObjectName(QStringLiteral("receiveInvoices"));
  ui::setVariant(receive_, "loginOutline", "primary");
  receive_->setMinimumHeight(ui::metrics::barButton);
  f->addSpacing(ui::space::s);
  connect(receive_, &QPushButton::clicked, this, [this] { (void)run(); });
  f->addWidget(receive_);

  receivedHeading_ = f->addHeading(QString());
  // The received invoices may run to thousands: a view that draws only the
  // rows in sight over a model that makes only their texts.
  receivedRows_ = new ReceivedRowsModel(this);
  receivedList_ = new QListView;
  receivedList_->setObjectName(QStringLiteral("receivedInvoices"));
  receivedList_->setUniformItemSizes(true);
  receivedList_->setModel(receivedRows_);
  connect(receivedList_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    const store::RecordList& rows = receivedRows_->rows();
    if (index.isValid() && index.row() < int(rows.size())) (void)openReceived(rows[size_t(index.row())]);
  });
  f->addWidget(receivedList_);
  f->addDivider();
  localHeading_ = f->addHeading(QString());
  localList_ = new LocalRowsColumn;
  localList_->installEventFilter(this);
  f->addWidget(localList_);

  // The form lays its wrapped texts out many times over in a turn that
  // shows or fills a list: they keep their measured heights.
  for (ui::Text* text : findChildren<ui::Text*>()) text->keepMeasuredHeights();

  timer_ = new QTimer(this);
  timer_->setInterval(30'000);
  connect(timer_, &QTimer::timeout, this, [this] { (void)timerTick(); });
  timer_->start();
  rebuildLists();
  redraw();
  // The page goes on screen with its bar alone; its title and body follow
  // a few turns later, their texts measured first a little per turn. The
  // first text of a style in a language the process has not drawn yet
  // loads the fonts behind it and prepares their shaping, several
  // milliseconds a style (the very first text of the process also looks up
  // the faces that fall back for the others), which with the page's layout
  // and paint in one turn held a frame past its time. The first step
  // measures Latin text alone, so that the fallback lookup and the Arabic
  // face of the title load in turns of their own.
  f->hide();
  bodySteps_.push_back([this] { fitReceivedList(); });
  bodySteps_.push_back([this] {
    title()->setText(kExchangeTitle);
    (void)title()->sizeHint();
  });
  // One by one: a box's measure would take all its texts in one turn.
  for (QWidget* w : f->findChildren<QWidget*>()) {
    if (w->layout()) continue;
    bodySteps_.push_back([w = QPointer<QWidget>(w)] {
      if (!w) return;
      w->ensurePolished();
      (void)w->sizeHint();
    });
  }
  QTimer::singleShot(1, this, [this] { measureBody(); });
  (void)load();
}

InvoiceExchangePage::~InvoiceExchangePage() {
  timer_->stop();
  freeOnWorker(receivedRows_->replace({}));
}

void InvoiceExchangePage::measureBody() {
  if (bodyShown_) return;
  QElapsedTimer turn;
  turn.start();
  size_t done = 0;
  while (done < bodySteps_.size() && (done == 0 || turn.elapsed() < kMeasureMsPerTurn)) bodySteps_[done++]();
  bodySteps_.erase(bodySteps_.begin(), bodySteps_.begin() + std::ptrdiff_t(done));
  if (!bodySteps_.empty()) {
    QTimer::singleShot(1, this, [this] { measureBody(); });
    return;
  }
  showBody();
}

// Also when the first rows come before the measuring is through.
void InvoiceExchangePage::showBody() {
  if (bodyShown_) return;
  for (const auto& step : bodySteps_) step();
  bodySteps_.clear();
  bodyShown_ = true;
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form()->show();
}

bool InvoiceExchangePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == localList_ && event->type() == QEvent::Move && keepLocalPlace_ && scrollArea()) {
    // The received list above grew or shrank: the view follows the rows,
    // so the button under the finger is still the one it was.
    const auto* move = static_cast<QMoveEvent*>(event);
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    bar->setValue(bar->value() + move->pos().y() - move->oldPos().y());
  }
  return PageScaffold::eventFilter(watched, event);
}

// As tall as its rows, up to eight of them; it scrolls beyond.
void InvoiceExchangePage::fitReceivedList() {
  const int shownRows = std::clamp(receivedRows_->rowCount(), 1, 8);
  receivedList_->setFixedHeight(shownRows * (2 * receivedList_->fontMetrics().lineSpacing() + ui::space::xs) +
                                2 * receivedList_->frameWidth());
}

void InvoiceExchangePage::setTimerIntervalForTesting(int ms) { timer_->setInterval(ms); }

const store::RecordList& InvoiceExchangePage::receivedEntries() const { return receivedRows_->rows(); }

QString InvoiceExchangePage::statusText() const { return status_->shownText(); }
QString InvoiceExchangePage::localHeading() const { return localHeading_->shownText(); }
QString InvoiceExchangePage::receivedHeading() const { return receivedHeading_->shownText(); }

void InvoiceExchangePage::setStatus(const QString& key, const QStringList& values) {
  i18n::TranslationValues filled;
  for (int i = 0; i < values.size(); ++i)
    filled.append({QStringLiteral("arg%1").arg(i), ui::translate(values[i])});
  status_->setText(key, filled);
}

void InvoiceExchangePage::takeServiceStatus() {
  const InvoiceExchangeService::Status s = InvoiceExchangeService::statusParts();
  setStatus(s.key, s.values);
}

void InvoiceExchangePage::redraw() {
  switch_->setChecked(automatic_);
  switch_->setEnabled(!busy_);
  receive_->setEnabled(!busy_);
  for (qsizetype i = 0; i < sends_.size(); ++i) {
    const bool sent =
        size_t(i) < localRows_.size() && sentIds_.contains(valueText(localRows_[size_t(i)].order, "id"));
    sends_[i]->setEnabled(!busy_ && !sent);
  }
  progress_->setVisible(busy_);
}

void InvoiceExchangePage::rebuildLists() {
  const int generation = ++rowsGeneration_;
  const int received = receivedRows_->rowCount();
  receivedHeading_->setText(QStringLiteral("Received read-only (@arg0)"),
                            {{QStringLiteral("arg0"), QString::number(received)}});
  localHeading_->setText(QStringLiteral("Local paid invoices (@arg0)"),
                         {{QStringLiteral("arg0"), QString::number(localCount_)}});
  if (bodyShown_) fitReceivedList();
  if (received == 0) {
    receivedList_->hide();
  } else if (receivedList_->isHidden()) {
    // Shown a turn later: showing it lays the whole form out at once and
    // lays its own rows out, which with this turn's layout and paint would
    // hold one frame for both.
    QTimer::singleShot(1, this, [this, generation] {
      if (generation == rowsGeneration_ && receivedRows_->rowCount() > 0) receivedList_->show();
    });
  }
  building_ = true;
  // The rows from the next turn on: this one lays out and paints the page
  // with its new lists and headings.
  QTimer::singleShot(1, this, [this, generation] { buildRows(generation, 0); });
}

// The local rows go on screen a little per turn of the event loop
// (kRowsMsPerTurn), so a frame never waits for a hundred of them. A row already
// on screen takes the new invoice in place; only missing rows are made,
// and rows no longer needed go. A later rebuild stops an earlier one.
void InvoiceExchangePage::buildRows(int generation, int from) {
  if (generation != rowsGeneration_) return;
  const int locals = int(local_.size());
  QElapsedTimer turn;
  turn.start();
  int i = from;
  while (i < locals && (i == from || turn.elapsed() < kRowsMsPerTurn)) {
    if (i < int(localRows_.size()))
      showLocalRow(localRows_[size_t(i)], local_[size_t(i)]);
    else
      addLocalRow(local_[size_t(i)]);
    // The first row tells how tall the rest will be.
    if (i == 0) localList_->hold(locals);
    ++i;
  }
  if (i < locals) {
    // A timer, not a posted call: the event loop takes a posted call again
    // in the same pass, before the layout and the paint, and so two rounds
    // of rows would meet in one turn.
    QTimer::singleShot(1, this, [this, generation, i] { buildRows(generation, i); });
    return;
  }
  while (int(localRows_.size()) > locals) {
    localList_->takeLast()->deleteLater();
    localRows_.pop_back();
    sends_.removeLast();
  }
  localList_->finish();
  building_ = false;
}

void InvoiceExchangePage::showLocalRow(LocalRow& row, const store::Record& order) {
  row.order = order;
  row.id->setText(QStringLiteral("@arg0"), {{QStringLiteral("arg0"), valueText(order, "id")}});
  row.sub->setText(QStringLiteral("@arg0 • SAR @arg1"),
                   {{QStringLiteral("arg0"), valueText(order, "paymentMethod")},
                    {QStringLiteral("arg1"), valueText(order, "finalTotal")}});
}

void InvoiceExchangePage::addLocalRow(const store::Record& order) {
  LocalRow row;
  row.line = new QWidget;
  auto* h = new QHBoxLayout(row.line);
  h->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  row.id = new ui::Text;
  row.sub = new ui::Text;
  row.sub->setColor(ui::Palette::textMuted);
  texts->addWidget(row.id);
  texts->addWidget(row.sub);
  h->addLayout(texts, 1);
  auto* send = new QPushButton(ui::buttonText(QStringLiteral("Send")));
  send->setObjectName(QStringLiteral("sendInvoice"));
  ui::setVariant(send, "loginOutline", "primary");
  send->setEnabled(!busy_);
  // The invoice the row shows when it is pressed.
  const size_t at = localRows_.size();
  connect(send, &QPushButton::clicked, this, [this, at] {
    if (at < localRows_.size()) (void)confirm(localRows_[at].order);
  });
  h->addWidget(send);
  sends_.append(send);
  showLocalRow(row, order);
  // Shown now, in this turn's time, not later in one queued show per row:
  // showing a row polishes its widgets, the larger part of its cost.
  localList_->append(row.line);
  localRows_.push_back(std::move(row));
}

QCoro::Task<> InvoiceExchangePage::load(bool keepLocalRows) {
  QPointer<InvoiceExchangePage> self(this);
  QString failure;
  try {
    // The first rows come first; the count of all follows.
    store::RecordList local;
    if (!keepLocalRows) {
      auto listing = detail::onWorker([] { return InvoiceExchangeService::newestEligible(kLocalRowsShown); });
      local = co_await listing;
      if (!self) co_return;
    }
    auto receiving = InvoiceExchangeService::received();
    store::RecordList received = co_await receiving;
    if (!self) co_return;
    if (!keepLocalRows) {
      freeOnWorker(std::exchange(local_, std::move(local)));
      sentIds_.clear();
      localCount_ = int(local_.size());
    }
    freeOnWorker(receivedRows_->replace(std::move(received)));
    automatic_ = platform::Preferences::getBool(InvoiceExchangeService::kAutoPreference, false);
    showBody();
    rebuildLists();
    redraw();
    if (!keepLocalRows && int(local_.size()) >= kLocalRowsShown) {
      auto counting = detail::onWorker([] { return InvoiceExchangeService::eligibleCount(); });
      const int count = co_await counting;
      if (!self) co_return;
      localCount_ = count;
      localHeading_->setText(QStringLiteral("Local paid invoices (@arg0)"),
                             {{QStringLiteral("arg0"), QString::number(localCount_)}});
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
    if (const auto* f = dynamic_cast<const core::Failure*>(&e)) failure = f->message();
  }
  if (!self) co_return;
  if (!failure.isEmpty()) setStatus(QStringLiteral("Local read failed: @arg0"), {failure});
  loading_ = false;
  redraw();
}

QCoro::Task<> InvoiceExchangePage::run(std::optional<store::Record> send) {
  if (busy_) co_return;
  QPointer<InvoiceExchangePage> self(this);
  busy_ = true;
  redraw();
  const bool sending = send.has_value();
  const QString sentId = sending ? valueText(*send, "id") : QString();
  auto syncing = InvoiceExchangeService::sync(false, std::move(send));
  co_await syncing;
  if (!self) co_return;
  takeServiceStatus();
  if (sending) {
    sentIds_ << sentId;
    keepLocalPlace_ = true;
  }
  auto loading = load(sending);
  co_await loading;
  if (!self) co_return;
  busy_ = false;
  redraw();
}

QCoro::Task<> InvoiceExchangePage::confirm(store::Record invoice) {
  QPointer<InvoiceExchangePage> self(this);
  auto* cancel = ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0);
  auto* sendButton = ui::DialogBox::textAction(ui::translate(QStringLiteral("Send")), 1);
  auto* box = new ui::DialogBox(QStringLiteral("Send paid invoice snapshot?"), QString(),
                                {cancel, sendButton}, window());
  box->setObjectName(QStringLiteral("sendInvoiceDialog"));
  box->contentText()->setText(
      QStringLiteral(
          "@arg0 — SAR @arg1\nInvoice items, totals, payment amounts, customer name/contact, tax series and "
          "cashier name are shared with the registered store devices. No fiscal documents. No stock or "
          "payment action."),
      {{QStringLiteral("arg0"), valueText(invoice, "id")},
       {QStringLiteral("arg1"), valueText(invoice, "finalTotal")}});
  connect(cancel, &QPushButton::clicked, box, [box] { box->done(0); });
  connect(sendButton, &QPushButton::clicked, box, [box] { box->done(1); });
  auto asking = ui::Navigator::showDialog(box, this);
  const int answer = co_await asking;
  if (!self || answer != 1) co_return;
  auto running = run(std::move(invoice));
  co_await running;
}

QCoro::Task<> InvoiceExchangePage::openReceived(store::Record entry) {
  const store::Record& invoice = invoiceOf(entry);
  auto* close = ui::DialogBox::textAction(ui::translate(QStringLiteral("Close")), 0);
  auto* box = new ui::DialogBox(QString(), QString(), {close}, window());
  box->setObjectName(QStringLiteral("receivedInvoiceDialog"));
  box->titleText()->setText(QStringLiteral("@arg0 — read-only"),
                            {{QStringLiteral("arg0"), valueText(invoice, "id")}});
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* json = new ui::Text(QStringLiteral("@arg0"),
                            {{QStringLiteral("arg0"), QString::fromStdString(invoice.dump(2))}});
  json->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scroll->setWidget(json);
  box->addBody(scroll);
  connect(close, &QPushButton::clicked, box, [box] { box->done(0); });
  auto showing = ui::Navigator::showDialog(box, this);
  (void)co_await showing;
}

QCoro::Task<> InvoiceExchangePage::toggle(bool on) {
  QPointer<InvoiceExchangePage> self(this);
  if (busy_) {
    redraw();
    co_return;
  }
  platform::Preferences::setBool(InvoiceExchangeService::kAutoPreference, on);
  automatic_ = on;
  redraw();
  if (!on) co_return;
  auto ticking = InvoiceExchangeService::tickAwaited();
  co_await ticking;
  if (!self) co_return;
  auto loading = load();
  co_await loading;
}

QCoro::Task<> InvoiceExchangePage::timerTick() {
  if (!isVisible() || busy_) co_return;
  QPointer<InvoiceExchangePage> self(this);
  auto ticking = InvoiceExchangeService::tickAwaited();
  co_await ticking;
  if (!self || !isVisible() || busy_) co_return;
  takeServiceStatus();
  auto loading = load();
  co_await loading;
}

}  // namespace cloud
