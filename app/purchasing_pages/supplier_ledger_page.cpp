/*
 * Shows a supplier's account as a ledger with period totals and a closing balance, takes and
 * deletes payments, and shares the statement as a PDF. The page holds the supplier record, its
 * sorted lines, and the view of those lines inside the date filter; adopt() replaces the first
 * two, and redraw() derives the view and refreshes the widgets from it. Saving and deleting run on
 * a worker, and the supplier record that comes back goes through adopt() instead of being patched
 * in place. Since the page can be closed during any wait, its coroutines check a QPointer before
 * using it again.
 */
#include <app/purchasing_pages/supplier_ledger_page.h>

#include <app/core/number_text.h>
#include <app/customers/customer_writes.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/platform/work_file.h>
#include <app/purchasing/supplier_statement.h>
#include <app/purchasing/supplier_writes.h>
#include <app/store/party_models.h>
#include <app/ui/card_list.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/ledger_entries.h>
#include <app/ui/ledger_payment.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <engine/plugin_registry.h>
#include <engine/plugins.h>

#include <QCoroFuture>
#include <QDebug>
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
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace purchasing {

using store::Record;

// ---------------------------------------------------------------- the entries

namespace {

// The card of an entry: a payment can be deleted.
ui::LedgerEntryCard entryCard(const SupplierLine& line, const QString& symbol) {
  ui::LedgerEntryCard card;
  card.date = entryDateText(line);
  card.voucher = ui::translate(line.voucher);
  // The badge has the debit colour for both kinds of payment voucher and the credit colour for
  // everything else.
  const bool paid =
      line.voucher == QLatin1String(kPayment) || line.voucher == QLatin1String(kPaymentOnPurchase);
  card.badge = paid ? ui::Palette::ledgerDebit : ui::Palette::ledgerCredit;
  // The stored reference carries the payment mode in the same string, so it is split first; the
  // mode gets a line of its own only when there is one.
  const LedgerRef shown = splitLedgerRef(line.ref);
  card.details = {ui::translate(QStringLiteral("Ref: @arg0"),
                                {{QStringLiteral("arg0"), core::leftToRight(shown.reference)}})};
  if (!shown.mode.isEmpty())
    card.details << ui::translate(QStringLiteral("Mode: @arg0"),
                                  {{QStringLiteral("arg0"), ui::translate(shown.mode)}});
  if (!line.paidBy.isEmpty())
    card.details << ui::translate(QStringLiteral("Paid By: @arg0"),
                                  {{QStringLiteral("arg0"), ui::translate(line.paidBy)}});
  // Symbol and amount go in as separate arguments, so that a translation can decide their order.
  auto money = [&](const char* key, double v) {
    return ui::translate(QString::fromLatin1(key),
                         {{QStringLiteral("arg0"), symbol}, {QStringLiteral("arg1"), customers::money(v)}});
  };
  // A side that is zero gets no text, so the card shows an amount only on the side that was
  // booked.
  if (line.debit > 0) card.debit = core::leftToRight(money("Dr: @arg0@arg1", line.debit));
  if (line.credit > 0) card.credit = core::leftToRight(money("Cr: @arg0@arg1", line.credit));
  // Button 0 of the card. deleteAt() applies the same isPayment() test and asks for the same
  // button number, so change them together, or clicks will no longer match what is drawn.
  if (line.isPayment()) card.buttons = {{ui::IconKind::close, ui::Palette::ledgerDebit}};
  return card;
}

// The limits for both the day picker and the range picker, kept in one place so that the two
// cannot differ.
const ui::DateFilterSettings& ledgerFilterRules() {
  return ui::dateFilterSettings(ui::DateFilterScreen::supplierLedger);
}

}  // namespace

// ---------------------------------------------------------------- the page

SupplierLedgerPage::SupplierLedgerPage(Record supplier, QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Supplier Ledger")), parent),
      supplier_(std::move(supplier)) {
  setObjectName(QStringLiteral("SupplierLedgerPage"));
  addBackButton();
  // A record that is not an object becomes an empty one, and a null or missing transaction list
  // becomes an empty array, so adopt() has a list to sort even for a supplier without entries. The
  // object comes first because the key is then set on it.
  if (!supplier_.is_object()) supplier_ = Record::object();
  if (store::isNullOrMissing(supplier_, "transactions")) supplier_["transactions"] = Record::array();

  pdf_ = new QToolButton;
  pdf_->setObjectName(QStringLiteral("sharePdf"));
  pdf_->setAutoRaise(true);
  pdf_->setCursor(Qt::PointingHandCursor);
  pdf_->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  pdf_->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text100));
  pdf_->setToolTip(ui::translate(QStringLiteral("Share Ledger as PDF")));
  connect(pdf_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_shareLedgerPdf(), QStringLiteral("Supplier statement")); });
  addTrailing(pdf_);
  // The ring shares the bar with the PDF button; redraw() shows one or the other according to
  // busy_.
  auto* ring = ui::makeLedgerBusyRing();
  pdfBusy_ = ring;
  addTrailing(ring);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::m);

  // The supplier's own texts, shown as they are: never looked up, never rich text.
  name_ = new ui::ElidedLabel;
  name_->setObjectName(QStringLiteral("supplierName"));
  name_->setFont(ui::type::headline.font());
  phone_ = new ui::ElidedLabel;
  address_ = new ui::ElidedLabel;
  state_ = new ui::ElidedLabel;
  for (ui::ElidedLabel* t : {phone_, address_, state_}) t->setFont(ui::type::body.font());
  for (ui::ElidedLabel* t : {name_, phone_, address_, state_}) column->addWidget(t);

  auto* cards = new QHBoxLayout;
  cards->addWidget(ui::ledgerPeriodCard(ui::translate(QStringLiteral("Period Purchases\n(Credit)")),
                                        &purchases_, ui::Palette::ledgerCredit, "periodPurchases", true),
                   1);
  cards->addWidget(ui::ledgerPeriodCard(ui::translate(QStringLiteral("Period Payments\n(Debit)")), &payments_,
                                        ui::Palette::ledgerDebit, "periodPayments", true),
                   1);
  column->addLayout(cards);

  balance_ = ui::makeLedgerBalanceBar(true);
  column->addWidget(balance_.bar);

  heading_ = ui::addLedgerHistoryHeading(
      column,
      {ui::translate(QStringLiteral("Transaction History")), ui::translate(QStringLiteral("Filter")),
       ui::translate(QStringLiteral("Clear Filter"))},
      this, [this] { openFilterMenu(); }, [this] { _clearDateFilter(); });

  model_ = new SupplierLedgerModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("ledgerEntries"));
  // The delegate asks the model for the line and the currency symbol each time it needs a card, so
  // setLines() is enough to change what the cards show. The model therefore has to exist before
  // this call.
  ui::setUpCardListView(
      list_, model_,
      new ui::LedgerEntryDelegate(
          [model = model_](int row) { return entryCard(model->lineAt(row), model->symbol()); }, list_),
      false);
  // A list view receives its mouse events on the viewport, so the filter sits there and not on the
  // list. The delete buttons are drawn by the delegate and are not widgets that could emit a
  // click.
  list_->viewport()->installEventFilter(this);
  states_ = ui::makeLedgerEntryStates(list_, ui::translate(QStringLiteral("No transactions found.")));
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  ui::PrimaryButton* pay = setBottomButton(
      ui::translate(QStringLiteral("Make Payment (Add to Debit)")),
      [this] { platform::fireAndForget(_makePayment(), QStringLiteral("Supplier payment")); });
  pay->setBackgroundColor(ui::Palette::ledgerDebit);
  pay->setObjectName(QStringLiteral("makePayment"));

  // Only now, because redraw() writes to nearly every widget built above. The parameter is taken
  // by value, so passing the member itself hands over a copy. Amounts appear with the initial
  // symbol until the account has been read.
  adopt(supplier_);
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Supplier ledger account"));
}

// A release on a card's delete button starts the PIN dialog and is consumed here; every other
// event goes on to the base class. The entry itself is handed over, not its row, because rows can
// shift while the dialog is open.
bool SupplierLedgerPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    int row = -1;
    if (deleteAt(static_cast<QMouseEvent*>(event)->position().toPoint(), &row)) {
      platform::fireAndForget(_confirmAndDeleteTransaction(model_->lineAt(row).entry),
                              QStringLiteral("Delete supplier payment"));
      return true;
    }
  }
  return ui::PageScaffold::eventFilter(watched, event);
}

// Expects the point in viewport coordinates, like indexAt() and visualRect(). The row is already
// filled in when a payment's card is hit beside its button, so use it only when the result is
// true. The button's rectangle depends on the layout direction, as the card is mirrored for
// right-to-left languages.
bool SupplierLedgerPage::deleteAt(const QPoint& point, int* row) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid() || !model_->lineAt(index.row()).isPayment()) return false;
  if (row) *row = index.row();
  return ui::ledgerEntryButton(list_->visualRect(index), layoutDirection() == Qt::RightToLeft, 0)
      .contains(point);
}

// The way in for a new supplier record. Sorting happens here and not in redraw(), so a filter
// change or the busy ring reuses the sorted lines. Setting supplier_ without going through here
// would leave the list showing old entries.
void SupplierLedgerPage::adopt(Record stored) {
  supplier_ = std::move(stored);
  sorted_ = sortedLines(supplier_);
  redraw();
}

// The filter as milliseconds since the epoch, or a default period when no filter is set. Both the
// list and the shared statement use it, so the PDF covers the period on screen.
LedgerPeriod SupplierLedgerPage::period() const {
  LedgerPeriod p;
  if (!filter_.isSet()) return p;
  p.startMillis = filter_.startDate.toMSecsSinceEpoch();
  p.endMillis = filter_.endDate.toMSecsSinceEpoch();
  return p;
}

void SupplierLedgerPage::setDateFilter(ui::DateFilter filter) {
  filter_ = std::move(filter);
  redraw();
}

// Refreshes the page from its state: the record, the sorted lines, the filter, the symbol and
// busy_. It changes only view_ and the widgets, so callers set their state first and call it
// afterwards.
void SupplierLedgerPage::redraw() {
  view_ = viewOf(sorted_, period());
  name_->setFullText(store::text(supplier_, "name"));
  const QString phone = store::text(supplier_, "phone"), address = store::text(supplier_, "address"),
                state = store::text(supplier_, "state");
  phone_->setFullText(QStringLiteral("☎ ") + core::leftToRight(phone));
  // The text always starts with its sign, so an empty phone would leave a lone sign on the page;
  // the whole line is hidden instead. Address and state work the same way.
  phone_->setVisible(!phone.isEmpty());
  address_->setFullText(QStringLiteral("⌖ ") + address);
  address_->setVisible(!address.isEmpty());
  state_->setFullText(QStringLiteral("▣ ") + state);
  state_->setVisible(!state.isEmpty());
  purchases_->setText(core::leftToRight(symbol_ + customers::money(view_.purchases)));
  payments_->setText(core::leftToRight(symbol_ + customers::money(view_.payments)));
  // The sign picks the label and the amount is shown without it: 200 reads as payable 200, -200 as
  // an advance of 200. Zero falls on the advance side.
  const double closing = view_.closing();
  ui::showLedgerBalance(balance_,
                        ui::translate(closing > 0 ? QStringLiteral("CLOSING BALANCE (PAYABLE)")
                                                  : QStringLiteral("CLOSING BALANCE (ADVANCE)")),
                        core::leftToRight(symbol_ + customers::money(std::abs(closing))), closing > 0);

  const bool on = filter_.isSet();
  QString filterLine;
  if (on) {
    const QString f = filter_.firstDay().toString(QStringLiteral("dd/MM/yyyy")),
                  l = filter_.lastDay().toString(QStringLiteral("dd/MM/yyyy"));
    // A filter that starts and ends on the same day names that day once; a longer one names both
    // ends.
    filterLine = filter_.firstDay() == filter_.lastDay()
                     ? ui::translate(QStringLiteral("Filtered by Date: @arg0"),
                                     {{QStringLiteral("arg0"), core::leftToRight(f)}})
                     : ui::translate(QStringLiteral("Filtered Range: @arg0 to @arg1"),
                                     {{QStringLiteral("arg0"), core::leftToRight(f)},
                                      {QStringLiteral("arg1"), core::leftToRight(l)}});
  }
  ui::showLedgerFilter(heading_, on, filterLine);
  // The symbol travels with the lines because the cards put their amounts together from the model.
  model_->setLines(view_.lines, symbol_);
  // Decided on the filtered lines, so a filter that matches nothing also shows the empty text,
  // even if the supplier has entries.
  ui::showLedgerEntries(states_, !view_.lines.empty());
  pdf_->setVisible(!busy_);
  pdfBusy_->setVisible(busy_);
}

QCoro::Task<> SupplierLedgerPage::_fetchAccountDetails() {
  QPointer<SupplierLedgerPage> self(this);
  auto work = ui::runInBackground([] { return customers::companyProfile(); });
  auto out = co_await work;
  if (!self) co_return;
  // Set whether or not the read succeeded: it says that the attempt is over. On failure or without
  // a profile the page keeps the symbol it had.
  accountRead_ = true;
  if (out.failed || !out.value) co_return;
  symbol_ = customers::pageCurrencySymbol(out.value);
  // The symbol is part of the totals, the balance and the cards, so all of them are made again.
  redraw();
}

void SupplierLedgerPage::openFilterMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("filterMenu"));
  // popup() returns at once, so the menu has to outlive this function; it deletes itself when
  // closed. The actions start coroutines that belong to the page and do not need the menu any
  // more.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* day = menu->addAction(ui::translate(QStringLiteral("By Specific Date")));
  day->setData(QStringLiteral("specific"));
  QAction* range = menu->addAction(ui::translate(QStringLiteral("By Date Range")));
  range->setData(QStringLiteral("range"));
  connect(day, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectSpecificDate(), QStringLiteral("Supplier ledger day")); });
  connect(range, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectDateRange(), QStringLiteral("Supplier ledger range")); });
  // Opens the menu below the filter button, with its corner at the button's lower left in screen
  // coordinates.
  menu->popup(heading_.filter->mapToGlobal(QPoint(0, heading_.filter->height())));
}

QCoro::Task<> SupplierLedgerPage::_selectSpecificDate() {
  QPointer<SupplierLedgerPage> self(this);
  auto picking = ui::pickFilterDay(this, ledgerFilterRules(), filter_,
                                   ui::translate(QStringLiteral("By Specific Date")));
  const std::optional<ui::DateFilter> chosen = co_await picking;
  // A picker closed without a choice gives no value, and the filter in force stays.
  if (!self || !chosen) co_return;
  setDateFilter(*chosen);
}

QCoro::Task<> SupplierLedgerPage::_selectDateRange() {
  QPointer<SupplierLedgerPage> self(this);
  auto picking =
      ui::pickFilterRange(this, ledgerFilterRules(), filter_, ui::translate(QStringLiteral("By Date Range")));
  const std::optional<ui::DateFilter> chosen = co_await picking;
  // As with the single day, no choice leaves the current filter alone.
  if (!self || !chosen) co_return;
  setDateFilter(*chosen);
}

void SupplierLedgerPage::_clearDateFilter() { setDateFilter({}); }

// ---------------------------------------------------------------- the payment

namespace {

// A supplier that is gone is an outcome of its own with its own sentence; other failures are put
// into words from the error and the problem.
QString failureReason(const WriteOutcome& out) {
  if (out.kind == WriteOutcome::Kind::Gone)
    return ui::translate(QStringLiteral("The supplier is no longer stored."));
  return ui::failureText(out.error, out.problem);
}

}  // namespace

QCoro::Task<> SupplierLedgerPage::_makePayment() {
  // This coroutine builds the dialog and waits until it closes. Saving runs in a separate
  // coroutine started by the confirm button, so a failed save can leave the dialog open with what
  // was entered.
  QPointer<SupplierLedgerPage> self(this);
  ui::LedgerPaymentTexts texts{ui::translate(QStringLiteral("Make Payment")),
                               ui::translate(QStringLiteral("Enter amount paid to supplier:")),
                               ui::translate(QStringLiteral("Amount")),
                               ui::translate(QStringLiteral("Payment Method")),
                               ui::translate(QStringLiteral("Payment Date:")),
                               ui::translate(QStringLiteral("Paid By:")),
                               ui::translate(QString::fromLatin1(kPaidBy)),
                               ui::translate(QStringLiteral("Cancel")),
                               ui::translate(QStringLiteral("Confirm Payment")),
                               {}};
  // The translated word is for display and the untranslated one is the item's data. The click
  // handler reads the data, so the recorded method does not depend on the language.
  for (const char* m : kPaymentMethods)
    texts.methods.emplace_back(ui::translate(QString::fromLatin1(m)), QString::fromLatin1(m));
  auto st = ui::makeLedgerPaymentDialog(
      this, texts,
      {"makePaymentDialog", "paidBy", ui::Palette::ledgerDebit,
       ui::DayBounds{QDate(2000, 1, 1), QDate(2101, 1, 1), false}, QStringLiteral("Supplier payment date")});
  ui::DialogBox* dialog = st->dialog;
  QPushButton* confirm = st->confirm;

  // The dialog is the connection's context, so the handler goes away with it. The shared state
  // lives on in the save coroutine for as long as that needs it.
  connect(confirm, &QPushButton::clicked, dialog, [this, self, st] {
    // A click during a running save must not record the payment a second time, and without the
    // amount field there is nothing to read.
    if (st->writing || !st->amount) return;
    const std::optional<double> amount = customers::parsePaymentAmount(st->amount->text());
    if (!amount) {
      ui::Toast::show(st->dialog, ui::translate(QStringLiteral("* Enter a valid amount")), true);
      return;
    }
    // Set before the worker starts, so no further click gets through while the save runs.
    st->writing = true;
    st->confirm->setEnabled(false);
    // The widgets are read here on the interface thread; the worker receives plain values.
    const QString id = store::text(supplier_, "id");
    const QString method = st->method->currentData().toString();
    const std::int64_t date = st->paymentDate.toMSecsSinceEpoch();
    const double paid = *amount;
    // The lambda captures nothing and takes everything as parameters. A coroutine copies its
    // parameters into its frame, but captures would stay in this temporary lambda, which is
    // destroyed while the coroutine still waits.
    platform::fireAndForget(
        [](QPointer<SupplierLedgerPage> page, std::shared_ptr<ui::LedgerPaymentDialog> s, QString supplierId,
           double value, QString how, std::int64_t when) -> QCoro::Task<> {
          auto work = ui::runInBackground(
              [supplierId, value, how, when] { return recordPayment(supplierId, value, how, when); });
          auto out = co_await work;
          s->writing = false;
          // The worker has finished by now, whether or not the page is still open; a closed page
          // only loses the display of the result.
          if (!page) co_return;
          // A worker that threw is turned into an outcome with its error filled in, so the single
          // done() test covers both kinds of failure. This relies on a default WriteOutcome not
          // counting as done.
          WriteOutcome result = out.failed ? WriteOutcome{} : out.value;
          if (out.failed) result.error = out.error;
          if (!result.done()) {
            // The button comes back for another try. The user may have closed the dialog during
            // the save, in which case the message appears on the page.
            if (s->confirm) s->confirm->setEnabled(true);
            ui::Toast::show(s->dialog ? static_cast<QWidget*>(s->dialog) : page.data(),
                            ui::translate(QStringLiteral("Failed to record payment: @arg0"),
                                          {{QStringLiteral("arg0"), failureReason(result)}}),
                            true);
            co_return;
          }
          page->adopt(result.supplier);
          if (s->dialog) s->dialog->done(1);
          ui::Toast::show(page, ui::translate(QStringLiteral("payment_added"),
                                              {{QStringLiteral("currency"), page->currencySymbol()},
                                               {QStringLiteral("amount"), customers::shortAmount(value)}}));
        }(self, st, id, paid, method, date),
        QStringLiteral("Supplier payment save"));
  });

  auto shown = ui::Navigator::showDialog(dialog, this);
  co_await shown;
}

// ---------------------------------------------------------------- the deletion

QCoro::Task<> SupplierLedgerPage::_confirmAndDeleteTransaction(Record entry) {
  // Deletion takes two steps. The dialog's button checks the PIN and closes the dialog only when
  // it is right; the code after the dialog then deletes the payment.
  QPointer<SupplierLedgerPage> self(this);
  auto* pin = new ui::CustomTextFromField(ui::translate(QStringLiteral("PIN Code")), true);
  pin->setObjectName(QStringLiteral("pin"));
  pin->setKeyboardType(ui::CustomTextFromField::KeyboardType::number);
  QPushButton* cancel =
      ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* remove =
      ui::DialogBox::textAction(ui::translate(QStringLiteral("Delete")), -1, ui::Palette::ledgerDebit);
  remove->setObjectName(QStringLiteral("delete"));
  auto* dialog = new ui::DialogBox(
      ui::translate(QStringLiteral("Enter PIN to Delete")),
      ui::translate(QStringLiteral("Please enter your security PIN to delete this transaction:")),
      {cancel, remove}, this);
  dialog->setObjectName(QStringLiteral("deletePinDialog"));
  dialog->addBody(pin);
  // The PIN check can finish after the dialog and its children are destroyed, so the handler holds
  // guarded pointers to them.
  QPointer<ui::DialogBox> box(dialog);
  QPointer<ui::CustomTextFromField> field(pin);
  QPointer<QPushButton> button(remove);
  // Shared between the click handler, the coroutine it starts and this function. The first flag
  // blocks a second click during a check; the second tells the code after the dialog whether a
  // correct PIN closed it.
  auto checking = std::make_shared<bool>(false);
  auto passed = std::make_shared<bool>(false);
  connect(remove, &QPushButton::clicked, dialog, [self, box, field, button, checking, passed] {
    if (*checking || !field) return;
    *checking = true;
    button->setEnabled(false);
    const QString entered = field->text();
    platform::fireAndForget(
        [](QPointer<SupplierLedgerPage> page, QPointer<ui::DialogBox> d, QPointer<QPushButton> b,
           std::shared_ptr<bool> busy, std::shared_ptr<bool> ok, QString typed) -> QCoro::Task<> {
          auto work = ui::runInBackground([typed] { return customers::checkDeletePin(typed); });
          auto out = co_await work;
          *busy = false;
          if (b) b->setEnabled(true);
          // If the dialog is gone before the answer arrives, a correct PIN no longer counts: the
          // flag stays false and nothing is deleted.
          if (!page || !d) co_return;
          // A check that threw counts as unreadable, so a failure can never pass for a correct
          // PIN. An unreadable or wrong PIN leaves the dialog open for another try.
          const customers::PinCheck check = out.failed ? customers::PinCheck::Unreadable : out.value;
          if (check == customers::PinCheck::Unreadable) {
            ui::Toast::show(
                page, ui::translate(QStringLiteral("Could not check the PIN. Nothing was deleted.")), true);
            co_return;
          }
          if (check == customers::PinCheck::Wrong) {
            ui::Toast::show(page, ui::translate(QStringLiteral("* Invalid PIN code")), true);
            co_return;
          }
          *ok = true;
          // The flag has to be true before the dialog closes, because closing it lets the waiting
          // code below go on and read the flag.
          d->done(1);
        }(self, box, button, checking, passed, entered),
        QStringLiteral("Supplier deletion PIN"));
  });
  auto shown = ui::Navigator::showDialog(dialog, this);
  co_await shown;
  // Cancelling or closing the dialog leaves the flag false, and the function ends here.
  if (!self || !*passed) co_return;
  const QString id = store::text(supplier_, "id");
  // The entry goes along as the record it was when clicked, together with the supplier's id. A row
  // number would mean something else once the filter or the list had changed.
  auto work = ui::runInBackground([id, entry] { return deletePayment(id, entry); });
  auto out = co_await work;
  if (!self) co_return;
  // As with saving, a thrown error is folded into the outcome. Here the default kind has to be
  // Failed, or the error would pass the next test unseen.
  WriteOutcome result = out.failed ? WriteOutcome{} : out.value;
  if (out.failed) result.error = out.error;
  if (result.kind == WriteOutcome::Kind::Failed) {
    ui::Toast::show(this,
                    ui::translate(QStringLiteral("Failed to delete transaction: @arg0"),
                                  {{QStringLiteral("arg0"), failureReason(result)}}),
                    true);
    co_return;
  }
  // What the page shows is out of date, so the supplier is read again. The record is adopted only
  // if the worker did not throw, the read did not fail and a supplier was found; otherwise the old
  // view stays.
  if (result.kind == WriteOutcome::Kind::Gone) {
    ui::Toast::show(this, ui::translate(QStringLiteral("This transaction no longer exists.")), true);
    auto reading = ui::runInBackground([id] { return store::Supplier::getChecked(id); });
    auto read = co_await reading;
    if (self && !read.failed && !read.value.failed && read.value.value) adopt(*read.value.value);
    co_return;
  }
  adopt(result.supplier);
  ui::Toast::show(this, ui::translate(QStringLiteral("Transaction deleted successfully")));
}

// ---------------------------------------------------------------- the statement

QCoro::Task<> SupplierLedgerPage::_shareLedgerPdf() {
  // One statement at a time. The redraw() below swaps the button for the ring.
  if (busy_) co_return;
  QPointer<SupplierLedgerPage> self(this);
  busy_ = true;
  redraw();
  // Copies taken now, so the statement matches the page at the moment of the tap, even if a
  // payment is added or the filter changes while it is being built.
  const Record supplier = supplier_;
  const LedgerPeriod shownPeriod = period();
  // Built and written on a worker: a long ledger takes a while to lay out.
  auto work = ui::runInBackground([supplier, shownPeriod] {
    const customers::StatementFacts facts =
        supplierStatementFacts(supplier, shownPeriod, customers::companyProfile());
    const QString path = customers::writeStatement(facts, platform::privateTempFolder());
    return std::make_pair(path, facts.shareText);
  });
  auto built = co_await work;
  // Held before the check on the page, so that closing the page does not leave the written file
  // without its holder. It lasts until the share plug-in has answered.
  const platform::WorkFile workFile(built.value.first);  // shared or not
  if (!self) co_return;
  // Uses the page directly, so it may be called only after a check that the page still exists;
  // each call below follows one.
  auto failed = [this](const QString& why) {
    ui::Toast::show(
        this, ui::translate(QStringLiteral("pdf_generation_failed"), {{QStringLiteral("error"), why}}), true);
  };
  if (built.failed) {
    qWarning().noquote() << "Supplier statement failed: " + built.error;
    failed(ui::failureText(built.error));
  } else if (auto* share = engine::plugins().get<engine::SharePlugin>("share")) {
    const QString path = built.value.first, text = built.value.second;
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, text](auto done) { share->shareFile(path, text, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    if (!self) co_return;
    if (!outcome.error.isEmpty()) failed(ui::failureText(outcome.error));
  } else {
    failed(ui::translate(QStringLiteral("sharing is not available on this computer")));
  }
  // Success and failure both end up here, which brings the button back. The early returns above
  // skip it only when the page no longer exists.
  busy_ = false;
  redraw();
}

}  // namespace purchasing
