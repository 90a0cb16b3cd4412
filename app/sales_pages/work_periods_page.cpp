/*
 * Shows the shop's work periods, starts and ends them, and reports the invoices of the selected
 * one. Store work runs off the UI thread: load() brings back periods, selection and orders
 * together, and rebuild() writes that state into the widgets made once by build(). changePeriod()
 * asks, sets busy_, runs the change on a worker and reloads; an end then leads to the closing
 * report or to the list of orders that block it. Coroutines guard the page with a QPointer and
 * test it after a wait before touching members, because the page may be closed meanwhile.
 * ensureActiveWorkPeriod() stands apart from the page and lets other screens demand an open
 * period.
 */
#include <app/sales_pages/work_periods_page.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/i18n/app_locale.h>
#include <app/platform/tasks.h>
#include <app/printing/print_invoice.h>
#include <app/printing/summary_receipt.h>
#include <app/sales/work_periods.h>
#include <app/store/order.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_column.h>
#include <app/ui/layout_util.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QCoroFuture>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <exception>

namespace sales {

namespace {

namespace f = store::order_fields;
namespace w = work_period_fields;
using store::Record;
using store::RecordList;

const QColor& readyColor() { return ui::ColorStyle::primary; }
const QColor& activeColor() { return ui::ColorStyle::information; }

QString dateText(std::int64_t micros) {
  return core::formatMicros(micros, QStringLiteral("dd MMM yyyy \u2022 HH:mm:ss"),
                            i18n::AppLocale::languageCode());
}

// A missing or non-numeric column gives no time. A number stored as floating point is accepted too
// and loses its fraction.
std::optional<std::int64_t> timeOf(const Record& period, const char* column) {
  const Record* v = store::find(period, column);
  if (!v || !v->is_number()) return std::nullopt;
  return v->is_number_integer() ? v->get<std::int64_t>() : std::int64_t(v->get<double>());
}

ui::Text* styledText(const QString& key, const ui::TextStyle& style, const QColor& color, QWidget* parent) {
  auto* t = new ui::Text(key, parent);
  t->setTextStyle(style.font(), color);
  t->setWordWrap(true);
  return t;
}

// The shop's own data (ids, names): shown as it is, never looked
// up, on one line read in the language's direction.
ui::ElidedLabel* dataLabel(const QString& text, const ui::TextStyle& style, const QColor& color,
                           QWidget* parent) {
  auto* l = new ui::ElidedLabel(ui::inParagraphDirection(text, QGuiApplication::layoutDirection()), parent);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

// An amount at the end of a row: never cut, so a plain label of its own
// width.
QLabel* amountLabel(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps Qt from reading markup into the string, and the Minimum policy below stops a
  // layout from shrinking the label under its text's width.
  l->setTextFormat(Qt::PlainText);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ui::ColorStyle::text100);
  l->setPalette(p);
  l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return l;
}

// An id as one left-to-right piece ("#INV-W1-7"), whatever the paragraph's
// direction.
QString isolatedId(const QString& id) { return QChar(0x2066) + QStringLiteral("#") + id + QChar(0x2069); }

// The label of a period in the drop-down: its start and whether it is open.
QString periodItem(const Record& period) {
  const auto started = timeOf(period, w::startedAt);
  return (started ? dateText(*started) : QString()) + QStringLiteral(" \u00b7 ") +
         ui::translate(WorkPeriod::isOpen(period) ? QStringLiteral("wp_live") : QStringLiteral("wp_closed"));
}

// Takes the first open period in list order. No result means that all are closed or there are
// none, which rebuild() and changePeriod() both read as ready to start.
std::optional<Record> firstOpen(const RecordList& periods) {
  for (const Record& p : periods)
    if (WorkPeriod::isOpen(p)) return p;
  return std::nullopt;
}

QString openerNameOf(const Record& account) {
  // A name of blanks alone counts as missing and gives "Admin". Any other name is returned as
  // stored, with its outer spaces.
  const QString name = store::text(account, "name");
  return name.trimmed().isEmpty() ? QStringLiteral("Admin") : name;
}

// A small filled button for a dialog's row of actions.
ActionButton* dialogAction(const QString& label, std::optional<Sign> sign, const QColor& color, int result,
                           QDialog** dialog) {
  // The button is made before the dialog it closes, so it gets the address of the caller's pointer
  // and reads it on the tap. The caller must fill that pointer before showing the dialog and keep
  // the variable alive while the dialog is open; here it lives in the waiting coroutine.
  auto* b = new ActionButton(ActionButton::Style::filled, color, label, sign,
                             [dialog, result] { (*dialog)->done(result); });
  b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  b->setFixedHeight(40);
  return b;
}

// What one background read brings back. `selected` is empty only when `periods` is, and `orders`
// belong to `selected`.
struct Loaded {
  RecordList periods;
  std::optional<Record> selected;
  RecordList orders;
};

// The outcome of an end, run off the UI thread: a refusal carries its
// orders, which a plain failure text would lose.
struct EndOutcome {
  // `closed` is set only when the end went through, so it is never filled together with `blocked`
  // or `error`. `reportError` can accompany `closed` alone: the period is ended, but its orders
  // could not be read.
  std::optional<Record> closed;
  RecordList closedOrders;  // its report, read on the worker too
  QString reportError;
  std::optional<RecordList> blocked;
  QString error;
};

// Prints the closing receipt from its dialog: the print button turns while
// it prints and the dialog's buttons wait; the result goes to the bottom
// of the screen.
QCoro::Task<> printClosingReport(QPointer<ui::DialogBox> dialog, ActionButton* printButton,
                                 QList<QWidget*> others, printing::SummaryReceipt receipt,
                                 QPointer<QWidget> page) {
  // The raw button pointers belong to the dialog, so they are touched only after its guard has
  // been tested.
  auto setPrinting = [&](bool on) {
    if (!dialog) return;
    printButton->setBusy(on);
    printButton->setEnabled(!on);
    for (QWidget* b : others) b->setEnabled(!on);
  };
  setPrinting(true);
  QString result;
  try {
    auto sending = printing::PrintInvoice::printSummaryOverview(std::move(receipt));
    result = co_await sending;
  } catch (const std::exception& e) {
    // The exception's text takes the place of the printer's answer. Anything but the success text
    // is handled as a failure below, so both kinds end in the same message.
    result = QString::fromUtf8(e.what());
  }
  // The dialog may have gone while the printer worked; then there are no buttons to restore and no
  // message is shown.
  if (!dialog) co_return;
  QWidget* bottomOf = page ? page.data() : static_cast<QWidget*>(dialog.data());
  if (result == QLatin1String(printing::kPrintedSuccessfully)) {
    ui::MessageBar::show(bottomOf, ui::translate(result));
  } else {
    qWarning().noquote() << "Work period closing print: " + result;
    ui::MessageBar::show(bottomOf, ui::translate(QStringLiteral("wp_print_error")));
  }
  setPrinting(false);
}

}  // namespace

const std::vector<std::string>& WorkPeriodsPage::shownKeys() {
  // The columns load() asks the store for. The invoice cards and the figures read from these
  // orders, so showing another column on the page means adding it here as well. The list is static
  // because a reference to it is returned.
  static const std::vector<std::string> keys{
      f::id,       f::customerName, f::tableName,  f::paymentStatus, f::finalTotal,
      f::taxTotal, f::cashAmount,   f::cardAmount, f::upiAmount,
  };
  return keys;
}

// Builds the widgets empty, then lets the timer and the first load fill them. build() must come
// before anything that can reach rebuild(), which uses the widgets without testing them.
WorkPeriodsPage::WorkPeriodsPage(Record account, bool reportOnly, std::optional<QString> periodId,
                                 QWidget* parent)
    : ui::PageScaffold(reportOnly ? QStringLiteral("wp_report") : QStringLiteral("wp_title"), parent),
      account_(std::move(account)),
      reportOnly_(reportOnly),
      firstPeriod_(std::move(periodId)) {
  setObjectName(QStringLiteral("WorkPeriodsPage"));
  addBackButton();
  setBodyColor(ui::ColorStyle::background200);
  build();
  setBusy(true);  // only the progress indicator until the first load

  // A new language is applied by writing the records already held into the widgets again; the
  // store is not read.
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { rebuild(); });
  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_->start();
  // The first load starts from the event loop, after the constructor has returned, so the creator
  // can still connect to loaded().
  QTimer::singleShot(
      0, this, [this] { platform::fireAndForget(load(firstPeriod_), QStringLiteral("Work period load")); });
}

// Runs once, from the constructor. A second call would append nine more tiles to tiles_, and
// rebuild() would then index past its nine values.
void WorkPeriodsPage::build() {
  refresh_ = new QToolButton;
  refresh_->setObjectName(QStringLiteral("refresh"));
  refresh_->setAutoRaise(true);
  refresh_->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  refresh_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  refresh_->setIcon(signIcon(Sign::refresh, ui::ColorStyle::text100));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setToolTip(ui::translate(QStringLiteral("Refresh")));
  ui::setVariant(refresh_, "barButton", "onLight");
  // A manual refresh is ignored while a period is being started or ended, since the change reloads
  // by itself.
  connect(refresh_, &QToolButton::clicked, this, [this] {
    if (!busy_) platform::fireAndForget(load(), QStringLiteral("Work period load"));
  });
  addTrailing(refresh_);

  auto* column = new ui::FormColumn(nullptr, ui::metrics::listColumn);
  column->setObjectName(QStringLiteral("workPeriodsColumn"));
  QVBoxLayout* c = column->columnLayout();
  c->setSpacing(ui::space::l);

  errorLine_ = styledText(QString(), ui::type::bodyStrong, ui::ColorStyle::error, column);
  errorLine_->setObjectName(QStringLiteral("loadError"));
  c->addWidget(errorLine_);

  statusCard_ = new TintedCard(readyColor(), column);
  statusCard_->setObjectName(QStringLiteral("statusCard"));
  auto* s = new QVBoxLayout(statusCard_);
  s->setContentsMargins(ui::space::xl, ui::space::xl, ui::space::xl, ui::space::xl);
  s->setSpacing(ui::space::s);
  statusHeading_ = styledText(QString(), ui::type::title, ui::ColorStyle::text100, statusCard_);
  statusHeading_->setObjectName(QStringLiteral("statusHeading"));
  statusLine_ = styledText(QString(), ui::type::body, ui::ColorStyle::text200, statusCard_);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  s->addWidget(statusHeading_);
  s->addWidget(statusLine_);
  s->addSpacing(ui::space::s);
  change_ = new ActionButton(
      ActionButton::Style::filled, readyColor(), QStringLiteral("wp_start"), Sign::start,
      [this] { platform::fireAndForget(changePeriod(), QStringLiteral("Work period change")); }, statusCard_);
  change_->setObjectName(QStringLiteral("changePeriod"));
  s->addWidget(change_);
  c->addWidget(statusCard_);

  report_ = new QWidget(column);
  report_->setObjectName(QStringLiteral("periodReport"));
  auto* r = new QVBoxLayout(report_);
  r->setContentsMargins(0, ui::space::s, 0, 0);
  r->setSpacing(ui::space::s);
  r->addWidget(styledText(QStringLiteral("wp_report"), ui::type::title, ui::ColorStyle::text100, report_));
  periodList_ = new PeriodDropDown(report_);
  // `activated` comes only from the user's choice, not from the index rebuild() sets, so refilling
  // the list does not start another load. Item i stands for periods_[i], because rebuild() adds
  // one item for each period in the same order.
  connect(periodList_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (busy_ || index < 0 || index >= int(periods_.size())) return;
    platform::fireAndForget(load(store::text(periods_[size_t(index)], w::id)),
                            QStringLiteral("Work period load"));
  });
  r->addWidget(periodList_);
  startedLine_ = styledText(QString(), ui::type::body, ui::ColorStyle::text100, report_);
  startedLine_->setObjectName(QStringLiteral("startedLine"));
  endedLine_ = styledText(QString(), ui::type::body, ui::ColorStyle::text100, report_);
  endedLine_->setObjectName(QStringLiteral("endedLine"));
  hintLine_ = styledText(QString(), ui::type::caption, ui::ColorStyle::text200, report_);
  hintLine_->setObjectName(QStringLiteral("reportHint"));
  r->addWidget(startedLine_);
  r->addWidget(endedLine_);
  r->addWidget(hintLine_);
  r->addSpacing(ui::space::s);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(ui::space::m);
  grid->setVerticalSpacing(ui::space::m);
  // The order must match the `values` array in rebuild(), which fills the tiles by index.
  const char* labels[] = {"wp_sales", "wp_invoices", "wp_paid", "wp_unpaid", "wp_credit",
                          "wp_tax",   "Cash",        "Card",    "Transfer"};
  for (int i = 0; i < 9; ++i) {
    auto* tile = new FigureTile(QString::fromLatin1(labels[i]), report_);
    tile->setObjectName(QStringLiteral("tile_%1").arg(QString::fromLatin1(labels[i])));
    // Two tiles to a row: tile 3 goes to row 1, column 1, and the ninth stands alone in row 4.
    grid->addWidget(tile, i / 2, i % 2);
    tiles_.push_back(tile);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  r->addLayout(grid);
  r->addSpacing(ui::space::s);

  r->addWidget(styledText(QStringLiteral("wp_invoices"), ui::type::title, ui::ColorStyle::text100, report_));
  emptyLine_ = styledText(QStringLiteral("wp_empty"), ui::type::body, ui::ColorStyle::text200, report_);
  emptyLine_->setObjectName(QStringLiteral("emptyInvoices"));
  r->addWidget(emptyLine_);
  invoices_ = new QWidget(report_);
  invoices_->setObjectName(QStringLiteral("invoiceList"));
  invoiceRows_ = new QVBoxLayout(invoices_);
  invoiceRows_->setContentsMargins(0, 0, 0, 0);
  invoiceRows_->setSpacing(ui::space::s);
  r->addWidget(invoices_);
  c->addWidget(report_);

  setBody(column);
  rebuild();
}

QList<QWidget*> WorkPeriodsPage::invoiceCards() const {
  QList<QWidget*> out;
  for (int i = 0; i < invoiceRows_->count(); ++i)
    if (QWidget* w = invoiceRows_->itemAt(i)->widget()) out << w;
  return out;
}

QString WorkPeriodsPage::money(double amount) const {
  return store::text(account_, "currencySymbol") + QLatin1Char(' ') + core::fixed2(amount);
}

// A column without a number reads as the wp_live text, which is how a period with no end time gets
// its ended line.
QString WorkPeriodsPage::when(const Record& period, const char* column) const {
  const auto t = timeOf(period, column);
  return t ? dateText(*t) : ui::translate(QStringLiteral("wp_live"));
}

QString WorkPeriodsPage::openerName() const { return openerNameOf(account_); }

// The one place that turns the page's state into what is shown. Callers change periods_,
// selected_, orders_, error_, loading_ or busy_ first and call it afterwards; it reads no store,
// so it can run at any moment.
void WorkPeriodsPage::rebuild() {
  // Two separate states: loading_ drives the page's progress indicator, while busy_ marks a
  // running start or end and locks the controls below.
  setBusy(loading_);
  refresh_->setEnabled(!busy_);
  refresh_->setToolTip(ui::translate(QStringLiteral("Refresh")));

  errorLine_->setVisible(!error_.isEmpty());
  errorLine_->setText(error_);

  // Searched in the whole list, not in the selection, so the card still speaks of the open period
  // while an older one is being viewed.
  const std::optional<Record> open = firstOpen(periods_);
  statusCard_->setVisible(!reportOnly_);
  statusCard_->setColor(open ? activeColor() : readyColor());
  statusHeading_->setText(open ? QStringLiteral("wp_active") : QStringLiteral("wp_ready"));
  if (open)
    statusLine_->setText(ui::translate(QStringLiteral("wp_started")) + QStringLiteral(": ") +
                         when(*open, w::startedAt));
  else
    statusLine_->setText(QStringLiteral("wp_start_hint"));
  change_->setLabel(open ? QStringLiteral("wp_end") : QStringLiteral("wp_start"));
  change_->setSign(open ? Sign::stop : Sign::start);
  change_->setColor(open ? activeColor() : readyColor());
  change_->setBusy(busy_);
  // After a failed load the page cannot tell whether a period is open, so no change is offered.
  // changePeriod() tests the same two conditions.
  change_->setEnabled(!busy_ && error_.isEmpty());

  // Without periods the whole report is hidden, so the lines below may keep old text.
  report_->setVisible(!periods_.empty());
  {
    // Clearing and refilling moves the current index about; the blocker keeps listeners from
    // hearing those steps.
    const QSignalBlocker quiet(periodList_);
    periodList_->clear();
    // Records are matched by id, since a reload brings new copies. If the selected one is not in
    // the list, -1 leaves the drop-down without a choice.
    int current = -1;
    for (size_t i = 0; i < periods_.size(); ++i) {
      periodList_->addItem(periodItem(periods_[i]));
      if (selected_ && store::text(periods_[i], w::id) == store::text(*selected_, w::id)) current = int(i);
    }
    periodList_->setCurrentIndex(current);
  }
  periodList_->setEnabled(!busy_);
  if (selected_) {
    startedLine_->setText(ui::translate(QStringLiteral("wp_started")) + QStringLiteral(": ") +
                          when(*selected_, w::startedAt));
    endedLine_->setText(ui::translate(QStringLiteral("wp_ended")) + QStringLiteral(": ") +
                        when(*selected_, w::endedAt));
    hintLine_->setText(WorkPeriod::isOpen(*selected_) ? QStringLiteral("wp_live_hint")
                                                      : QStringLiteral("wp_closed_hint"));
  }

  // The same figures as the closing receipt: one helper counts both.
  const printing::WorkPeriodFigures fig = printing::workPeriodFigures(orders_);
  // Same order as the labels in build(): tile i shows values[i].
  const QString values[] = {money(fig.sales),   QString::number(fig.invoices),
                            money(fig.paid),    money(fig.unpaid),
                            money(fig.credit),  money(fig.tax),
                            money(fig.cash),    money(fig.card),
                            money(fig.transfer)};
  for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setValue(values[i]);
  rebuildInvoices();
}

void WorkPeriodsPage::rebuildInvoices() {
  // The cards are made anew on each rebuild, so no pointer to one should be kept across it.
  ui::clearLayout(invoiceRows_);
  emptyLine_->setVisible(orders_.empty());
  invoices_->setVisible(!orders_.empty());
  for (const Record& order : orders_) {
    auto* card = new WhiteCard(invoices_);
    card->setObjectName(QStringLiteral("invoiceCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
    row->setSpacing(ui::space::m);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(ui::space::xxs);
    // Ids and names are the shop's data: shown as they are, never looked up.
    lines->addWidget(dataLabel(isolatedId(store::text(order, f::id)), ui::type::bodyStrong,
                               ui::ColorStyle::text100, card));
    lines->addWidget(dataLabel(store::text(order, f::customerName) + QStringLiteral(" \u00b7 ") +
                                   ui::translate(store::paymentStatusOf(order)),
                               ui::type::caption, ui::ColorStyle::text200, card));
    // The texts take the spare width and the amount keeps its own, so a long customer name is cut
    // before a total is.
    row->addLayout(lines, 1);
    auto* total = amountLabel(money(store::num(order, f::finalTotal)), ui::type::bodyStrong, card);
    total->setObjectName(QStringLiteral("invoiceTotal"));
    row->addWidget(total, 0, Qt::AlignVCenter);
    invoiceRows_->addWidget(card);
  }
}

void WorkPeriodsPage::tick() {
  // A closed period never changes: only an open or absent selection refreshes.
  if (busy_ || (selected_ && !WorkPeriod::isOpen(*selected_))) return;
  // This also retries after a failed load: with no selection or an open one the next tick reads
  // again, and a success clears error_ and frees the change button.
  platform::fireAndForget(load(), QStringLiteral("Work period load"));
}

// Reads the periods and one report, then swaps them in. With an id that period is selected;
// without one the current selection stays; with neither, or with an id no longer in the list, the
// first period is taken.
QCoro::Task<> WorkPeriodsPage::load(std::optional<QString> periodId) {
  QPointer<WorkPeriodsPage> self(this);
  // Each load takes the next number and compares it when its result arrives. If load 4 is still
  // reading when load 5 starts, 4 finds 5 in generation_ and drops its result, without emitting
  // loaded().
  const int generation = ++generation_;
  std::optional<QString> wanted = periodId;
  if (!wanted && selected_) wanted = store::text(*selected_, w::id);
  // The worker gets `wanted` by value and fills its own Loaded, so it never touches the page's
  // members from another thread.
  auto work = ui::runInBackground([wanted] {
    Loaded out;
    out.periods = WorkPeriod::list();
    if (!out.periods.empty()) {
      // The first period is the default, and the loop replaces it when the wanted id is found.
      out.selected = out.periods.front();
      for (const Record& p : out.periods)
        if (wanted && store::text(p, w::id) == *wanted) out.selected = p;
      out.orders = WorkPeriod::report(*out.selected, WorkPeriodsPage::shownKeys());
    }
    return out;
  });
  store::StoreResult<Loaded> out = co_await work;
  // A later load started meanwhile: its result is the one to show.
  if (!self || generation != generation_) co_return;
  // A failure keeps the former periods, selection and orders and just puts the error line above
  // them. loading_ is cleared here too, or a failed first load would leave the progress indicator
  // up for good.
  if (out.failed) {
    qWarning().noquote() << "Work period report load failed: " + out.error;
    error_ = QStringLiteral("wp_load_error");
    loading_ = false;
    rebuild();
    Q_EMIT loaded();
    co_return;
  }
  // The three are replaced together with no wait in between, so the list, the selection and the
  // invoices shown come from the same read.
  periods_ = std::move(out.value.periods);
  selected_ = std::move(out.value.selected);
  orders_ = std::move(out.value.orders);
  loading_ = false;
  error_.clear();
  rebuild();
  Q_EMIT loaded();
}

// Starts a period when none is open, or ends the open one after a confirmation. From the moment
// busy_ is set, each path that still has a page must reach finish(), or the page's controls stay
// locked.
QCoro::Task<> WorkPeriodsPage::changePeriod() {
  if (busy_ || !error_.isEmpty()) co_return;
  QPointer<WorkPeriodsPage> self(this);
  // A copy, because timer loads may replace periods_ while the question is on screen. The period
  // that is ended is the one the user was asked about.
  const std::optional<Record> open = firstOpen(periods_);
  if (open) {
    QDialog* dialog = nullptr;
    auto* cancel = ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* yes =
        dialogAction(QStringLiteral("wp_end"), Sign::stop, ui::ColorStyle::error, QDialog::Accepted, &dialog);
    yes->setObjectName(QStringLiteral("confirmEnd"));
    dialog =
        new ui::DialogBox(QStringLiteral("wp_end"), QStringLiteral("wp_confirm_end"), {cancel, yes}, this);
    dialog->setObjectName(QStringLiteral("confirmEndDialog"));
    auto asking = ui::Navigator::showDialog(dialog, this);
    const int answer = co_await asking;
    // The page is tested first: if it went away with the dialog open, nothing of it may be used.
    if (!self || answer != QDialog::Accepted) co_return;
  }
  // Set only after the answer, so a cancelled question leaves the page as it was. From here
  // tick(), the refresh button and the drop-down start no load of their own.
  busy_ = true;
  rebuild();
  // Unlocks the page, redraws it and reports the end of the change. It tests its own guard, so it
  // can be called straight after a wait.
  auto finish = [self] {
    if (!self) return;
    self->busy_ = false;
    self->rebuild();
    Q_EMIT self->changeFinished();
  };

  if (!open) {
    // Read on the UI thread, so that the worker needs nothing from the page.
    const QString name = openerName();
    auto work = ui::runInBackground([name] {
      WorkPeriod::start(name);
      return true;
    });
    store::StoreResult<bool> started = co_await work;
    if (!self) co_return;
    if (started.failed) {
      qWarning().noquote() << "Work period change failed: " + started.error;
      ui::MessageBar::show(this, ui::translate(QStringLiteral("wp_save_error")));
      // On a failure the page is unlocked before the reload; on success it is unlocked after it,
      // so changeFinished() then finds the new period already loaded.
      finish();
      auto reloading = load();
      co_await reloading;
      co_return;
    }
    selected_.reset();  // the newest period, the new one, is shown
    // With the selection cleared and no id given, load() takes the first period of the list.
    auto reloading = load();
    co_await reloading;
    finish();
    co_return;
  }

  const QString id = store::text(*open, w::id);
  // The exceptions are caught inside the worker and returned as data. Handlers are tried in order,
  // so the one for blocked orders must stay ahead of the general one to keep its order list.
  auto ending = QtConcurrent::run([id] {
    EndOutcome out;
    try {
      out.closed = WorkPeriod::end(id);
    } catch (const WorkPeriodCloseBlocked& refused) {
      out.blocked = refused.orders();
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    if (out.closed) {
      // The period is closed whatever happens to its report from here.
      try {
        // Read without shownKeys(), unlike the page's own load, because the closing receipt is
        // built from these orders.
        out.closedOrders = WorkPeriod::report(*out.closed);
      } catch (const std::exception& e) {
        out.reportError = QString::fromUtf8(e.what());
      }
    }
    return out;
  });
  EndOutcome outcome = co_await ending;
  if (!self) co_return;
  if (outcome.closed) {
    // Selects the period just ended by its id. A load begun before the end and still running is
    // dropped by the generation check, so it cannot bring the period back as open.
    auto reloading = load(id);
    co_await reloading;
    if (!self) co_return;
    finish();
    // The end itself succeeded and is already on screen, so a report that could not be read is
    // logged and just the closing dialog is left out.
    if (!outcome.reportError.isEmpty()) {
      qWarning().noquote() << "Work period closing report: " + outcome.reportError;
      co_return;
    }
    auto report = showClosingReport(*outcome.closed, std::move(outcome.closedOrders));
    co_await report;
    co_return;
  }
  if (outcome.blocked) {
    // The page is unlocked before the dialog opens, because nothing is running any more. The
    // reload waits until the user has closed the list.
    finish();
    auto showing = showBlockedOrders(std::move(*outcome.blocked));
    co_await showing;
    if (!self) co_return;
    auto reloading = load();
    co_await reloading;
    co_return;
  }
  qWarning().noquote() << "Work period change failed: " + outcome.error;
  ui::MessageBar::show(this, ui::translate(QStringLiteral("wp_save_error")));
  finish();
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<> WorkPeriodsPage::showBlockedOrders(RecordList orders) {
  QPointer<WorkPeriodsPage> self(this);
  auto* list = new QScrollArea;
  list->setObjectName(QStringLiteral("blockedOrders"));
  list->setFrameShape(QFrame::NoFrame);
  // The rows follow the width of the area and sideways scrolling is off, so long ids and table
  // names are elided instead of widening the dialog.
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui::setVariant(list->verticalScrollBar(), "thin");
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (size_t i = 0; i < orders.size(); ++i) {
    const Record& order = orders[i];
    // A divider goes before each row but the first, so three orders get two.
    if (i > 0) {
      auto* rule = new QFrame(rows);
      ui::setVariant(rule, "divider");
      column->addWidget(rule);
    }
    auto* row = new QWidget(rows);
    row->setObjectName(QStringLiteral("blockedOrder"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, ui::space::s, 0, ui::space::s);
    line->setSpacing(ui::space::m);
    // An order whose table name is empty or blank gets the receipt sign and no second line; one
    // with a table gets the table sign and its name.
    const QString table = store::text(order, f::tableName).trimmed();
    auto* mark = new QLabel(row);
    mark->setObjectName(table.isEmpty() ? QStringLiteral("receiptSign") : QStringLiteral("tableSign"));
    mark->setPixmap(signPixmap(table.isEmpty() ? Sign::receipt : Sign::table, ui::ColorStyle::text200, 22));
    line->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(
        dataLabel(isolatedId(store::text(order, f::id)), ui::type::bodyStrong, ui::ColorStyle::text100, row));
    if (!table.isEmpty()) texts->addWidget(dataLabel(table, ui::type::caption, ui::ColorStyle::text200, row));
    line->addLayout(texts, 1);
    line->addWidget(amountLabel(money(store::num(order, f::finalTotal)), ui::type::bodyStrong, row), 0,
                    Qt::AlignVCenter);
    column->addWidget(row);
  }
  list->setWidget(rows);
  list->setMaximumHeight(240);
  // The hint is taken once the rows are in. Rows 130 high set the minimum to 130, so a short list
  // shows without scrolling; rows 600 high give 240 for both limits, and the rest scrolls.
  list->setMinimumHeight(std::min(240, rows->sizeHint().height()));

  QDialog* dialog = nullptr;
  auto* keep = dialogAction(QStringLiteral("wp_keep_open"), std::nullopt, ui::ColorStyle::primary,
                            QDialog::Accepted, &dialog);
  keep->setObjectName(QStringLiteral("keepOpen"));
  auto* box = signedDialog(Sign::pendingActions, ui::ColorStyle::error, QStringLiteral("wp_close_blocked"),
                           QString(), {keep}, this, {list});
  box->setObjectName(QStringLiteral("blockedDialog"));
  // The text is set after construction because it needs the number of orders as an argument.
  box->contentText()->setText(QStringLiteral("wp_settle_hint"),
                              {{QStringLiteral("count"), QString::number(orders.size())}});
  // The button reads this pointer on a tap, so it has to be set before the dialog is shown.
  dialog = box;
  auto showing = ui::Navigator::showDialog(box, this);
  co_await showing;
  (void)self;
}

// Shows the totals of the period just ended and offers its receipt and its report. The orders come
// from the worker that ended the period, so the store is not read again here.
QCoro::Task<> WorkPeriodsPage::showClosingReport(Record closed, RecordList orders) {
  QPointer<WorkPeriodsPage> self(this);
  // A period that cannot be reported shows none.
  std::optional<printing::SummaryReceipt> receipt;
  // The receipt is built before any widget is, so a failure leaves nothing half made to clean up.
  try {
    receipt = printing::buildWorkPeriodReceipt(account_, orders, closed);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Work period closing report: " + QString::fromUtf8(e.what());
    co_return;
  }
  // The same helper feeds the page's tiles, so the dialog and the report count sales and invoices
  // by the same rules.
  const printing::WorkPeriodFigures fig = printing::workPeriodFigures(orders);

  QDialog* dialog = nullptr;
  auto* total = dataLabel(money(fig.sales), ui::type::display, ui::ColorStyle::text100, nullptr);
  total->setObjectName(QStringLiteral("closingTotal"));
  total->setAlignment(Qt::AlignCenter);
  auto* count = dataLabel(
      QString::number(fig.invoices) + QLatin1Char(' ') + ui::translate(QStringLiteral("wp_invoices")),
      ui::type::body, ui::ColorStyle::text200, nullptr);
  count->setObjectName(QStringLiteral("closingCount"));
  count->setAlignment(Qt::AlignCenter);
  auto* ended =
      dataLabel(ui::translate(QStringLiteral("wp_ended")) + QStringLiteral(": ") + when(closed, w::endedAt),
                ui::type::body, ui::ColorStyle::text200, nullptr);
  ended->setObjectName(QStringLiteral("closingEnded"));
  ended->setAlignment(Qt::AlignCenter);
  // The lambda refers to the local `dialog`, which is filled further down and lives on in this
  // coroutine while the dialog is awaited. kViewReport is the answer that tells this button from
  // closing.
  auto* view =
      new ActionButton(ActionButton::Style::filled, ui::ColorStyle::primary, QStringLiteral("wp_view_report"),
                       std::nullopt, [&dialog] { dialog->done(kViewReport); });
  view->setObjectName(QStringLiteral("viewReport"));
  // Made without an action: printing needs the dialog's guard and the other buttons, which are not
  // all there yet.
  auto* print = new ActionButton(ActionButton::Style::outlined, ui::ColorStyle::primary,
                                 QStringLiteral("wp_print_report"), Sign::printer);
  print->setObjectName(QStringLiteral("printReport"));
  auto* close = ui::DialogBox::textAction(QStringLiteral("Close"), QDialog::Rejected);
  close->setObjectName(QStringLiteral("close"));
  auto* box =
      signedDialog(Sign::check, ui::ColorStyle::information, QStringLiteral("wp_closed_success"),
                   QStringLiteral("wp_closing_hint"), {close}, this, {total, count, ended, view, print});
  box->setObjectName(QStringLiteral("closingDialog"));
  box->contentText()->setAlignment(Qt::AlignHCenter);
  dialog = box;

  QPointer<ui::DialogBox> guard(box);
  // The action keeps its own copy and hands a fresh one to each print, so the receipt can be
  // printed again while the dialog is open.
  const printing::SummaryReceipt shown = *receipt;
  QPointer<QWidget> pageGuard(this);
  // Printing leaves the dialog open. The guard is tested before `print`, since the button goes
  // with its dialog, and a tap during a running print does nothing.
  print->setAction([guard, print, view, close, shown, pageGuard] {
    if (guard && !print->isBusy())
      platform::fireAndForget(printClosingReport(guard, print, {view, close}, shown, pageGuard),
                              QStringLiteral("Work period closing print"));
  });

  auto showing = ui::Navigator::showDialog(box, this);
  const int answer = co_await showing;
  if (!self || answer != kViewReport) co_return;
  // Without a navigator the report is simply not opened. Otherwise a second page comes up with its
  // status card hidden and the closed period selected by id.
  if (auto* nav = ui::Navigator::of(this)) {
    auto* page = new WorkPeriodsPage(account_, /*reportOnly=*/true, store::text(closed, w::id));
    (void)nav->push(page);
  }
}

// ------------------------------------------------------------------ the gate

QCoro::Task<bool> ensureActiveWorkPeriod(QWidget* context, Record account) {
  // Answers true when a period is open, or when the user agrees to start one and the store then
  // confirms it. A refusal, a failure or a closed screen gives false, except that an already open
  // period counts even if the screen has gone.
  QPointer<QWidget> screen(context);
  try {
    auto checking = ui::runInBackground([] { return WorkPeriod::active().has_value(); });
    store::StoreResult<bool> open = co_await checking;
    // A failed read becomes an exception, so that this failure and a failed start share the one
    // handler below.
    if (open.failed) throw std::runtime_error(open.error.toStdString());
    if (open.value) co_return true;
    if (!screen) co_return false;

    QDialog* dialog = nullptr;
    auto* cancel = ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected);
    cancel->setObjectName(QStringLiteral("cancel"));
    // `dialog` is still null here and is filled before the dialog is shown; the button reads it on
    // the tap.
    auto* yes = dialogAction(QStringLiteral("wp_start"), Sign::start, ui::ColorStyle::primary,
                             QDialog::Accepted, &dialog);
    yes->setObjectName(QStringLiteral("startPeriod"));
    auto* box = signedDialog(Sign::workHistory, ui::ColorStyle::primary, QStringLiteral("wp_required_title"),
                             QStringLiteral("wp_required_hint"), {cancel, yes}, screen);
    box->setObjectName(QStringLiteral("workPeriodRequired"));
    dialog = box;
    auto asking = ui::Navigator::showDialog(box, screen);
    const int answer = co_await asking;
    if (answer != QDialog::Accepted || !screen) co_return false;

    const QString name = openerNameOf(account);
    auto starting = ui::runInBackground([name] {
      WorkPeriod::start(name);
      // The store is asked again after the start, so the answer rests on what it holds now and not
      // on the call having returned.
      return WorkPeriod::active().has_value();
    });
    store::StoreResult<bool> started = co_await starting;
    if (started.failed) throw std::runtime_error(started.error.toStdString());
    co_return started.value;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Work period access: " + QString::fromUtf8(e.what());
    if (screen) ui::MessageBar::show(screen, ui::translate(QStringLiteral("wp_save_error")));
  }
  // Reached after an exception: when the state could not be read or saved, the caller is told that
  // no period is open.
  co_return false;
}

}  // namespace sales
