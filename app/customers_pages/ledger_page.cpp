/*
 * Shows one customer's ledger with period totals, closing balance and entries, and lets the user
 * filter by date, receive a payment, delete or print a receipt and share a statement. A stored
 * record enters through adopt, which sorts its lines; redraw then derives the view from those
 * lines and the period and writes it to the widgets. Payments and deletions run on a worker and
 * come back with the updated customer, which is adopted without another read. Coroutines hold a
 * QPointer where they use the page after a wait, since it can be closed meanwhile.
 */
#include <app/customers_pages/ledger_page.h>

#include <app/core/time_util.h>
#include <app/customers/customer_texts.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customer_page_parts.h>
#include <app/customers_pages/statement_share.h>
#include <app/platform/tasks.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/ledger_payment.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace customers {

using store::Record;

// ---------------------------------------------------------------- the entries

namespace {

// The card of an entry: a receipt can be printed again or deleted.
ui::LedgerEntryCard entryCard(const LedgerLine& line, const QString& symbol) {
  ui::LedgerEntryCard card;
  card.date = entryDateText(line);
  card.voucher = ledgerText(line.voucher);
  card.badge = line.isReceipt() ? ui::Palette::ledgerCredit : ui::Palette::ledgerFilter;
  // Reference, mode and who received it.
  const LedgerRef shown = splitLedgerRef(line.ref);
  // The reference is shown as stored, while the mode and the receiver go through ledgerText for
  // translation.
  card.details = {ledgerText(QStringLiteral("Ref:")) + QLatin1Char(' ') + shown.reference};
  if (!shown.mode.isEmpty())
    card.details << ledgerText(QStringLiteral("Mode:")) + QLatin1Char(' ') + ledgerText(shown.mode);
  if (!line.receivedBy.isEmpty())
    card.details << ledgerText(QStringLiteral("Received By")) + QStringLiteral(": ") +
                        ledgerText(line.receivedBy);
  // A side that is zero gets no text: an entry with debit 0 and credit 500 shows just its Cr line.
  if (line.debit > 0)
    card.debit = ledgerText(QStringLiteral("Dr:")) + QLatin1Char(' ') + symbol + money(line.debit);
  if (line.credit > 0)
    card.credit = ledgerText(QStringLiteral("Cr:")) + QLatin1Char(' ') + symbol + money(line.credit);
  // The order is fixed by kRemoveButton (0) and kPrintButton (1), which actionAt uses to find the
  // button under a tap. The voucher test is also the one actionAt makes, so cards without buttons
  // do not react as if they had them.
  if (line.voucher == QLatin1String(kReceipt))
    card.buttons = {{ui::IconKind::close, ui::Palette::ledgerDebit},
                    {ui::IconKind::printer, ui::Palette::ledgerFilter}};
  return card;
}

// The places of a receipt's buttons on its card.
constexpr int kRemoveButton = 0;
constexpr int kPrintButton = 1;

}  // namespace

// ---------------------------------------------------------------- the page

CustomerLedgerPage::CustomerLedgerPage(Record customer, bool openPayment, QWidget* parent)
    : ui::PageScaffold(ledgerText(QStringLiteral("Customer Ledger")), parent),
      customer_(std::move(customer)),
      openPayment_(openPayment) {
  setObjectName(QStringLiteral("CustomerLedgerPage"));
  addBackButton();
  // From here on the customer is an object with a transactions value that is not null. A null
  // record, for example, turns into an object holding an empty transactions array, and the page
  // opens with no entries.
  if (!customer_.is_object()) customer_ = Record::object();
  if (store::isNullOrMissing(customer_, "transactions")) customer_["transactions"] = Record::array();

  pdf_ = makeBarIconButton(QStringLiteral("assets/images/catalogue/receipt.png"),
                           ledgerText(QStringLiteral("Share Ledger as PDF")), [this] {
                             platform::fireAndForget(_shareLedgerPdf(), QStringLiteral("Ledger statement"));
                           });
  pdf_->setObjectName(QStringLiteral("sharePdf"));
  addTrailing(pdf_);
  // The ring and the PDF button share a place in the bar: redraw shows one or the other, depending
  // on busy_.
  auto* ring = ui::makeLedgerBusyRing();
  pdfBusy_ = ring;
  addTrailing(ring);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::m);

  auto* who = new QWidget;
  auto* whoColumn = new QVBoxLayout(who);
  whoColumn->setContentsMargins(0, 0, 0, 0);
  name_ = ui::styledText(QString(), ui::type::headline, ui::ColorStyle::text100);
  name_->setObjectName(QStringLiteral("customerName"));
  phone_ = ui::styledText(QString(), ui::type::body, ui::ColorStyle::text200);
  address_ = ui::styledText(QString(), ui::type::body, ui::ColorStyle::text200);
  whoColumn->addWidget(name_);
  whoColumn->addWidget(phone_);
  whoColumn->addWidget(address_);
  column->addWidget(who);

  auto* cards = new QHBoxLayout;
  // The helper gets the address of debit_ and credit_ to hand back the amount labels, which redraw
  // fills later.
  cards->addWidget(ui::ledgerPeriodCard(ledgerText(QStringLiteral("Period Debit\n(Purchases)")), &debit_,
                                        ui::Palette::ledgerDebit, "periodDebit", false));
  cards->addWidget(ui::ledgerPeriodCard(ledgerText(QStringLiteral("Period Credit\n(Payments)")), &credit_,
                                        ui::Palette::ledgerCredit, "periodCredit", false));
  column->addLayout(cards);

  balance_ = ui::makeLedgerBalanceBar(false);
  column->addWidget(balance_.bar);

  heading_ = ui::addLedgerHistoryHeading(
      column,
      {ledgerText(QStringLiteral("Transaction History")), ledgerText(QStringLiteral("Filter")),
       ledgerText(QStringLiteral("Clear Filter"))},
      this, [this] { openFilterMenu(); }, [this] { _clearDateFilter(); });

  model_ = new LedgerListModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("ledgerEntries"));
  // The delegate builds a card from the model's current line and symbol when asked, so new lines
  // from redraw need no new delegate. The flag set through the model pointer stays valid because
  // model and list both belong to the page.
  ui::setUpCardListView(
      list_, model_,
      new ui::LedgerEntryDelegate(
          [model = model_](int row) { return entryCard(model->lineAt(row), model->symbol()); }, list_),
      false);
  // An item view gets its mouse events on the viewport, so the filter for the card buttons has to
  // sit there and not on the list itself.
  list_->viewport()->installEventFilter(this);
  states_ = ui::makeLedgerEntryStates(list_, ledgerText(QStringLiteral("No transactions found.")));
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  ui::PrimaryButton* receive = setBottomButton(
      ledgerText(QStringLiteral("Receive Payment (Add to Credit)")),
      [this] { platform::fireAndForget(_receivePayment(), QStringLiteral("Receive payment")); });
  receive->setBackgroundColor(ui::Palette::ledgerCredit);
  receive->setObjectName(QStringLiteral("receivePayment"));

  // Comes after the widgets are built, because adopt ends in redraw, which writes to the labels,
  // the balance bar, the heading, the model and both bar icons.
  adopt(customer_);
  // The first drawing does not wait for the currency symbol; _fetchAccountDetails draws again once
  // it is known.
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Ledger account"));
}

void CustomerLedgerPage::showEvent(QShowEvent* event) {
  ui::PageScaffold::showEvent(event);
  // The request to open the payment dialog counts once. The flag is cleared at the first show, so
  // coming back to the page later does not open the dialog again.
  if (!openPayment_) return;
  openPayment_ = false;
  // After the first frame, and only when the page is still shown then.
  QPointer<CustomerLedgerPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible())
      platform::fireAndForget(self->_receivePayment(), QStringLiteral("Receive payment"));
  });
}

// Buttons on a card are painted, not widgets, so a release on the viewport is matched to them by
// position. A release that hits one is consumed here, and other events take the base class's way.
bool CustomerLedgerPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    int row = -1;
    const RowAction action = actionAt(mouse->position().toPoint(), &row);
    if (action != RowAction::none) {
      // The entry is copied out, since the model's lines may be replaced by adopt or a new period
      // while the action is still waiting.
      const Record entry = model_->lineAt(row).entry;
      if (action == RowAction::print)
        platform::fireAndForget(_printReceipt(entry), QStringLiteral("Print receipt"));
      else
        platform::fireAndForget(_confirmAndDeleteTransaction(entry), QStringLiteral("Delete entry"));
      return true;
    }
  }
  return ui::PageScaffold::eventFilter(watched, event);
}

// Takes a point in viewport coordinates, as indexAt and visualRect do. `row` is set as soon as the
// point lies on an entry, even when the answer is none, so it must be read together with the
// action.
CustomerLedgerPage::RowAction CustomerLedgerPage::actionAt(const QPoint& point, int* row) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid()) return RowAction::none;
  if (row) *row = index.row();
  // Other vouchers have no buttons, so a tap where a receipt would have them does nothing.
  if (model_->lineAt(index.row()).voucher != QLatin1String(kReceipt)) return RowAction::none;
  const QRect rect = list_->visualRect(index);
  // The direction is passed on because the places of the buttons depend on it.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (ui::ledgerEntryButton(rect, rtl, kPrintButton).contains(point)) return RowAction::print;
  if (ui::ledgerEntryButton(rect, rtl, kRemoveButton).contains(point)) return RowAction::remove;
  return RowAction::none;
}

// The single way for a new stored record to reach the screen. Sorting happens here and not in
// redraw, so a change of period reuses the sorted lines. period_ is left alone, so a filter stays
// on after a payment or a deletion.
void CustomerLedgerPage::adopt(Record stored) {
  customer_ = std::move(stored);
  sorted_ = sortedLines(customer_);
  redraw();
}

void CustomerLedgerPage::setPeriod(LedgerPeriod period) {
  period_ = period;
  redraw();
}

void CustomerLedgerPage::redraw() {
  // Totals and entries come from the same view, so the cards agree with the rows below them for
  // the chosen period.
  view_ = viewOf(sorted_, period_);
  name_->setText(store::text(customer_, "name"));
  phone_->setText(QStringLiteral("☎ ") + store::text(customer_, "phone"));
  const QString address = store::text(customer_, "address");
  address_->setText(QStringLiteral("⌖ ") + address);
  // An empty address hides its line, which would otherwise show the pin sign alone.
  address_->setVisible(!address.isEmpty());
  debit_->setText(symbol_ + money(view_.debit));
  credit_->setText(symbol_ + money(view_.credit));
  // The sign moves into the wording and the amount is shown without it: 500 reads as 500 under
  // DUE, -200 as 200 under ADVANCE. Zero is not above zero and so takes the ADVANCE wording.
  const double balance = view_.balance();
  ui::showLedgerBalance(balance_,
                        ledgerText(balance > 0 ? QStringLiteral("CLOSING BALANCE (DUE)")
                                               : QStringLiteral("CLOSING BALANCE (ADVANCE)")),
                        symbol_ + money(std::abs(balance)), balance > 0);

  // filtered() guards the two bounds, which are dereferenced just below.
  const bool on = period_.filtered();
  QString filterLine;
  if (on) {
    const QDate first = QDateTime::fromMSecsSinceEpoch(*period_.startMillis).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(*period_.endMillis).date();
    const QString f = first.toString(QStringLiteral("dd/MM/yyyy")),
                  l = last.toString(QStringLiteral("dd/MM/yyyy"));
    // A period that starts and ends on the same day is shown as one date, otherwise as first and
    // last day. Comparing days and not milliseconds is what makes this work, as the two bounds of
    // one day can differ in time.
    filterLine = first == last
                     ? ledgerText(QStringLiteral("Filtered by Date:")) + QLatin1Char(' ') + f
                     : ledgerText(QStringLiteral("Filtered Range:")) + QLatin1Char(' ') + f +
                           QLatin1Char(' ') + ledgerText(QStringLiteral("To")) + QLatin1Char(' ') + l;
  }
  ui::showLedgerFilter(heading_, on, filterLine);
  model_->setLines(view_.lines, symbol_);
  ui::showLedgerEntries(states_, !view_.lines.empty());
  // Exactly one of the two is visible, so changing busy_ takes effect on screen with the next
  // redraw.
  pdf_->setVisible(!busy_);
  pdfBusy_->setVisible(busy_);
}

QCoro::Task<> CustomerLedgerPage::_fetchAccountDetails() {
  QPointer<CustomerLedgerPage> self(this);
  auto work = ui::runInBackground([] { return companyProfile(); });
  auto out = co_await work;
  if (!self || out.failed || !out.value) co_return;
  symbol_ = pageCurrencySymbol(out.value);
  // The symbol is part of the texts already written, so they have to be made again.
  redraw();
}

void CustomerLedgerPage::openFilterMenu() {
  auto* menu = new QMenu(this);
  // A new menu is made at each opening and deletes itself once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* day = menu->addAction(ledgerText(QStringLiteral("By Specific Date")));
  QAction* range = menu->addAction(ledgerText(QStringLiteral("By Date Range")));
  connect(day, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectSpecificDate(), QStringLiteral("Ledger day")); });
  connect(range, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectDateRange(), QStringLiteral("Ledger range")); });
  // Opens the menu at the lower left corner of the filter button, turned into screen coordinates.
  menu->popup(heading_.filter->mapToGlobal(QPoint(0, heading_.filter->height())));
}

namespace {
const ui::DayBounds kPeriodDays{QDate(2000, 1, 1), QDate(2100, 1, 1)};
// The conversion uses local time, so an instant falls on the day the user's clock showed.
QDate dayOf(std::int64_t millis) { return QDateTime::fromMSecsSinceEpoch(millis).date(); }
}  // namespace

QCoro::Task<> CustomerLedgerPage::_selectSpecificDate() {
  QPointer<CustomerLedgerPage> self(this);
  // The picker opens on the first day of the current filter, or on today when there is none.
  const QDate start = period_.filtered() ? dayOf(*period_.startMillis) : QDate::currentDate();
  auto picking = ui::pickDay(this, ledgerText(QStringLiteral("By Specific Date")), start, kPeriodDays);
  const std::optional<QDate> day = co_await picking;
  if (!self || !day) co_return;
  // A single day is a range with equal ends, which redraw recognises and shows as one date.
  setPeriod(LedgerPeriod::days(*day, *day));
}

QCoro::Task<> CustomerLedgerPage::_selectDateRange() {
  QPointer<CustomerLedgerPage> self(this);
  const bool on = period_.filtered();
  auto picking = ui::pickDayRange(this, ledgerText(QStringLiteral("By Date Range")),
                                  on ? dayOf(*period_.startMillis) : QDate::currentDate(),
                                  on ? dayOf(*period_.endMillis) : QDate::currentDate(), kPeriodDays);
  const auto days = co_await picking;
  // Leaving the picker without a choice keeps the period as it was.
  if (!self || !days) co_return;
  setPeriod(LedgerPeriod::days(days->first, days->second));
}

// Goes through setPeriod like the pickers do, so totals, entries and the filter line change
// together.
void CustomerLedgerPage::_clearDateFilter() { setPeriod({}); }

// ---------------------------------------------------------------- receive payment

namespace {}  // namespace

// Shows the payment dialog and waits until it closes. The save is a separate coroutine started by
// the confirm button, so it can outlast the dialog; both share the dialog's state through `st`.
QCoro::Task<> CustomerLedgerPage::_receivePayment() {
  QPointer<CustomerLedgerPage> self(this);
  ui::LedgerPaymentTexts texts{ledgerText(QStringLiteral("Receive Payment")),
                               ledgerText(QStringLiteral("Enter amount received from customer:")),
                               ledgerText(QStringLiteral("Amount")),
                               ledgerText(QStringLiteral("Payment Method")),
                               ledgerText(QStringLiteral("Payment Date:")),
                               ledgerText(QStringLiteral("Received By:")),
                               ledgerText(QStringLiteral("Admin")),
                               ledgerText(QStringLiteral("Cancel")),
                               ledgerText(QStringLiteral("Confirm Payment")),
                               {}};
  // Pairs the translated label with the plain name. The plain name comes back as the combo box's
  // data and is what gets saved, so the stored method does not depend on the language.
  for (const char* m : kPaymentMethods)
    texts.methods.emplace_back(ledgerText(QString::fromLatin1(m)), QString::fromLatin1(m));
  auto st = ui::makeLedgerPaymentDialog(this, texts,
                                        {"receivePaymentDialog", "receivedBy", ui::Palette::ledgerCredit,
                                         ui::DayBounds{}, QStringLiteral("Payment date")});
  ui::DialogBox* dialog = st->dialog;
  QPushButton* confirm = st->confirm;

  connect(confirm, &QPushButton::clicked, dialog, [this, self, st] {
    // A second click during a write is ignored, so one confirmation cannot record the payment
    // twice.
    if (st->writing || !st->amount) return;
    // An amount that does not parse leaves the dialog open and starts no write.
    const std::optional<double> amount = parsePaymentAmount(st->amount->text());
    if (!amount) {
      ui::Toast::show(st->dialog, ledgerText(QStringLiteral("Enter a valid amount")), true);
      return;
    }
    st->writing = true;
    st->confirm->setEnabled(false);
    // The inputs are read here, on the UI thread; the worker gets copies and touches no widget.
    const QString id = store::text(customer_, "id");
    const QString method = st->method->currentData().toString();
    const std::int64_t date = st->paymentDate.toMSecsSinceEpoch();
    const double paid = *amount;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would live in the lambda object, a temporary that
    // is gone before the work ends.
    platform::fireAndForget(
        [](QPointer<CustomerLedgerPage> page, std::shared_ptr<ui::LedgerPaymentDialog> s, QString customerId,
           double value, QString how, std::int64_t when) -> QCoro::Task<> {
          auto work = ui::runInBackground(
              [customerId, value, how, when] { return receivePayment(customerId, value, how, when); });
          auto out = co_await work;
          // Cleared before the tests below, so the flag does not stay set on any way out.
          s->writing = false;
          if (!page) co_return;
          // Covers a worker that failed as well as a save that was not done. The dialog stays open
          // with its inputs and the button works again, so the user can retry.
          if (out.failed || !out.value.done()) {
            if (s->confirm) s->confirm->setEnabled(true);
            ui::Toast::show(page, ledgerText(QStringLiteral("Payment could not be saved. Please try again.")),
                            true);
            co_return;
          }
          // The save returns the customer as updated, so totals and entries are current before the
          // receipt opens.
          page->adopt(out.value.customer);
          // The user may have closed the dialog during the write. The payment still counts then:
          // the page is updated and the receipt opens all the same.
          if (s->dialog) s->dialog->done(1);
          ui::Toast::show(page, ledgerText(QStringLiteral("Payment added")) + QStringLiteral(": ") +
                                    page->currencySymbol() + shortAmount(value));
          if (ui::Navigator* nav = ui::Navigator::of(page)) {
            // The receipt gets the customer and the entry the save returned, not the values typed
            // into the dialog.
            const Record argument = {{"customer", out.value.customer}, {"entry", out.value.entry}};
            auto pushed = nav->push(ui::makeRouteOrPlaceholder(
                ui::routes::kPaymentReceiptA4, QStringLiteral("A4 Payment Receipt"), argument));
            co_await pushed;
          }
        }(self, st, id, paid, method, date),
        QStringLiteral("Payment save"));
  });

  auto shown = ui::Navigator::showDialog(dialog, this);
  co_await shown;
}

// ---------------------------------------------------------------- delete and print

QCoro::Task<> CustomerLedgerPage::_confirmAndDeleteTransaction(Record entry) {
  // Two stages: the PIN is checked while the dialog is open, and the deletion runs after it has
  // closed and only if the check passed.
  QPointer<CustomerLedgerPage> self(this);
  auto* pin = new ui::CustomTextFromField(ledgerText(QStringLiteral("PIN Code")), true);
  pin->setObjectName(QStringLiteral("pin"));
  pin->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  QPushButton* cancel =
      ui::DialogBox::textAction(ledgerText(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* remove =
      ui::DialogBox::textAction(ledgerText(QStringLiteral("Delete")), -1, ui::Palette::ledgerDebit);
  remove->setObjectName(QStringLiteral("delete"));
  auto* dialog = new ui::DialogBox(
      ledgerText(QStringLiteral("Enter PIN to Delete")),
      ledgerText(QStringLiteral("Please enter your security PIN to delete this transaction:")),
      {cancel, remove}, this);
  dialog->setObjectName(QStringLiteral("deletePinDialog"));
  dialog->addBody(pin);
  // The dialog and its children can go away while the check runs, hence guarded pointers for the
  // click handler and the coroutine it starts.
  QPointer<ui::DialogBox> box(dialog);
  QPointer<ui::CustomTextFromField> field(pin);
  QPointer<QPushButton> button(remove);
  // The flags are shared, because the check may still be running when this coroutine has already
  // ended.
  auto checking = std::make_shared<bool>(false);
  auto passed = std::make_shared<bool>(false);
  connect(remove, &QPushButton::clicked, dialog, [self, box, field, button, checking, passed] {
    // One check at a time: further clicks are ignored until the running one has answered.
    if (*checking || !field) return;
    *checking = true;
    button->setEnabled(false);
    const QString entered = field->text();
    // Passed as parameters and not captured, for the same reason as in the payment save.
    platform::fireAndForget(
        [](QPointer<CustomerLedgerPage> page, QPointer<ui::DialogBox> d, QPointer<QPushButton> b,
           std::shared_ptr<bool> busy, std::shared_ptr<bool> ok, QString typed) -> QCoro::Task<> {
          auto work = ui::runInBackground([typed] { return checkDeletePin(typed); });
          auto out = co_await work;
          *busy = false;
          // The button comes back whatever the answer, so a wrong PIN can be corrected in the same
          // dialog.
          if (b) b->setEnabled(true);
          // If the dialog was closed during the check, `passed` stays false and nothing is
          // deleted, even if the PIN was right.
          if (!page || !d) co_return;
          // A check that failed to run is treated as unreadable and not as a wrong PIN, so the
          // user is not told to doubt a correct one.
          const PinCheck check = out.failed ? PinCheck::Unreadable : out.value;
          if (check == PinCheck::Unreadable) {
            ui::Toast::show(page, QStringLiteral("Could not check the PIN. Nothing was deleted."), true);
            co_return;
          }
          if (check == PinCheck::Wrong) {
            ui::Toast::show(page, ledgerText(QStringLiteral("Invalid PIN code")), true);
            co_return;
          }
          *ok = true;
          // The flag is set before the dialog closes, because closing lets the outer coroutine go
          // on, and it reads the flag next.
          d->done(1);
        }(self, box, button, checking, passed, entered),
        QStringLiteral("Deletion PIN"));
  });
  auto shown = ui::Navigator::showDialog(dialog, this);
  co_await shown;
  // The dialog's result is not looked at: `passed` alone decides, so cancelling or closing the
  // dialog deletes nothing.
  if (!self || !*passed) co_return;
  const QString id = store::text(customer_, "id");
  auto work = ui::runInBackground([id, entry] { return deleteEntry(id, entry); });
  auto out = co_await work;
  if (!self) co_return;
  // The page keeps showing the entry, as the customer is not adopted on this path.
  if (out.failed || out.value.kind == WriteOutcome::Kind::Failed) {
    ui::Toast::show(this, QStringLiteral("Transaction could not be deleted. Please try again."), true);
    co_return;
  }
  // The entry is no longer in the store, so the page is out of date. The customer is read again to
  // drop it from the list; if that read fails or finds nothing, the old view stays.
  if (out.value.kind == WriteOutcome::Kind::Gone) {
    ui::Toast::show(this, QStringLiteral("This transaction no longer exists."), true);
    auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
    auto read = co_await reading;
    if (self && !read.failed && !read.value.failed && read.value.value) adopt(*read.value.value);
    co_return;
  }
  // Uses the customer the deletion returned, so the balance and the entries change in one step.
  adopt(out.value.customer);
  ui::Toast::show(this, ledgerText(QStringLiteral("Transaction deleted successfully")));
}

QCoro::Task<> CustomerLedgerPage::_printReceipt(Record entry) {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // The preview gets the customer as this page holds it. Nothing of the page is used after the
  // wait, so no guarded pointer is kept here.
  const Record argument = {{"customer", customer_}, {"entry", std::move(entry)}};
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kReceiptPreview, QStringLiteral("Receipt"), argument));
  co_await pushed;
}

QCoro::Task<> CustomerLedgerPage::_shareLedgerPdf() {
  // A statement already in the making blocks a second one. busy_ is set before the wait and
  // followed by redraw, which swaps the PDF button for the ring.
  if (busy_) co_return;
  QPointer<CustomerLedgerPage> self(this);
  busy_ = true;
  redraw();
  // The current period goes along, so the statement is asked for with the filter that is on
  // screen.
  auto sharing = shareLedgerStatement(this, customer_, period_);
  co_await sharing;
  // The flag and the widgets belong to the page, so they are reset only if it still exists.
  if (!self) co_return;
  busy_ = false;
  redraw();
}

}  // namespace customers
