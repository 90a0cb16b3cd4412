#include <app/customers_pages/ledger_page.h>

#include <app/core/time_util.h>
#include <app/customers/customer_texts.h>
#include <app/customers/customer_writes.h>
#include <app/customers_pages/customer_page_parts.h>
#include <app/customers_pages/statement_share.h>
#include <app/platform/tasks.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/form_drop_down.h>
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

void LedgerListModel::setLines(std::vector<LedgerLine> lines, QString symbol) {
  beginResetModel();
  lines_ = std::move(lines);
  symbol_ = std::move(symbol);
  endResetModel();
}

int LedgerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LedgerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return lineAt(index.row()).ref;
  return {};
}

namespace {

constexpr int kEntryHeight = 118;
constexpr int kRowButton = 32;

struct EntryGeometry {
  QRect card, print, remove;
};

EntryGeometry entryGeometry(const QRect& rect, bool rtl) {
  EntryGeometry g;
  g.card = rect.adjusted(ui::space::m, ui::space::xs, -ui::space::m, -ui::space::xs);
  const int y = g.card.bottom() - ui::space::s - kRowButton;
  const int right = rtl ? g.card.left() + ui::space::m : g.card.right() - ui::space::m - kRowButton;
  const int step = rtl ? kRowButton + ui::space::s : -(kRowButton + ui::space::s);
  g.remove = QRect(right, y, kRowButton, kRowButton);
  g.print = QRect(right + step, y, kRowButton, kRowButton);
  return g;
}

class EntryDelegate : public QStyledItemDelegate {
 public:
  EntryDelegate(LedgerListModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {320, kEntryHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const LedgerLine& line = model_->lineAt(index.row());
    const bool rtl = option.direction == Qt::RightToLeft;
    const EntryGeometry g = entryGeometry(option.rect, rtl);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(g.card, ui::radius::xl, ui::radius::xl);
    p->fillPath(shape, ui::ColorStyle::background100);
    p->setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
    p->drawPath(shape);

    const QRect inner = g.card.adjusted(ui::space::l, ui::space::s, -ui::space::l, -ui::space::s);
    const QFont strong = ui::type::bodyStrong.font();
    const QFont small = ui::type::caption.font();

    // Laid out from the left, then mirrored as a whole in right to left.
    auto place = [&](const QRect& r) {
      return rtl ? QRect(inner.left() + inner.right() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    const Qt::Alignment startSide =
        (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;

    // The date, then the voucher's badge.
    p->setFont(strong);
    p->setPen(ui::ColorStyle::text100);
    const QRect row(inner.left(), inner.top(), inner.width() / 2, 20);
    // Isolated, so that a right-to-left line keeps "10/03/2024 12:00 AM" in
    // the order it was written.
    p->drawText(place(row), startSide, QChar(0x2066) + entryDateText(line) + QChar(0x2069));
    const QString voucher = ledgerText(line.voucher);
    const QColor badge = line.isReceipt() ? ui::Palette::ledgerCredit : ui::Palette::ledgerFilter;
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(voucher) + 2 * ui::space::s;
    const QRect badgeBox = place(QRect(inner.left(), row.bottom() + ui::space::xs, badgeWidth, 18));
    QPainterPath pill;
    pill.addRoundedRect(badgeBox, 9, 9);
    p->fillPath(pill, ui::withOpacity(badge, 0.12));
    p->setFont(small);
    p->setPen(badge);
    p->drawText(badgeBox, Qt::AlignCenter, voucher);

    // Reference, mode and who received it.
    const LedgerRef shown = splitLedgerRef(line.ref);
    QStringList lines = {ledgerText(QStringLiteral("Ref:")) + QLatin1Char(' ') + shown.reference};
    if (!shown.mode.isEmpty())
      lines << ledgerText(QStringLiteral("Mode:")) + QLatin1Char(' ') + ledgerText(shown.mode);
    if (!line.receivedBy.isEmpty())
      lines << ledgerText(QStringLiteral("Received By")) + QStringLiteral(": ") + ledgerText(line.receivedBy);
    p->setPen(ui::ColorStyle::text200);
    QRect text(inner.left(), badgeBox.bottom() + ui::space::xs, inner.width() * 3 / 5, 17);
    for (const QString& l : lines) {
      p->drawText(place(text), startSide, QFontMetrics(small).elidedText(l, Qt::ElideRight, text.width()));
      text.translate(0, 17);
    }

    // The amounts at the end.
    QRect amount(inner.left() + inner.width() / 2, inner.top(), inner.width() / 2, 20);
    const Qt::Alignment endSide =
        (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute;
    p->setFont(strong);
    if (line.debit > 0) {
      p->setPen(ui::Palette::ledgerDebit);
      p->drawText(
          place(amount), endSide,
          ledgerText(QStringLiteral("Dr:")) + QLatin1Char(' ') + model_->symbol() + money(line.debit));
      amount.translate(0, 20);
    }
    if (line.credit > 0) {
      p->setPen(ui::Palette::ledgerCredit);
      p->drawText(
          place(amount), endSide,
          ledgerText(QStringLiteral("Cr:")) + QLatin1Char(' ') + model_->symbol() + money(line.credit));
    }
    if (line.voucher == QLatin1String(kReceipt)) {
      ui::paintIcon(*p, ui::IconKind::printer, QRectF(g.print).adjusted(4, 4, -4, -4),
                    ui::Palette::ledgerFilter);
      ui::paintIcon(*p, ui::IconKind::close, QRectF(g.remove).adjusted(4, 4, -4, -4),
                    ui::Palette::ledgerDebit);
    }
    p->restore();
  }

 private:
  LedgerListModel* model_;
};

ui::Text* styledText(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* t = new ui::Text(text);
  t->setTextStyle(style.font(), color);
  return t;
}

QWidget* summaryCard(const QString& title, ui::Text** amount, const QColor& color, const char* name) {
  auto* card = new QWidget;
  card->setObjectName(QString::fromLatin1(name));
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, ui::withOpacity(color, 0.1));
  card->setPalette(pal);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  auto* t = styledText(title, ui::type::label, color);
  t->setSoftWrap(true);
  t->setTextAlign(Qt::AlignCenter);
  column->addWidget(t);
  *amount = styledText(QString(), ui::type::title, color);
  (*amount)->setTextAlign(Qt::AlignCenter);
  column->addWidget(*amount);
  return card;
}

}  // namespace

// ---------------------------------------------------------------- the page

CustomerLedgerPage::CustomerLedgerPage(Record customer, bool openPayment, QWidget* parent)
    : ui::PageScaffold(ledgerText(QStringLiteral("Customer Ledger")), parent),
      customer_(std::move(customer)),
      openPayment_(openPayment) {
  setObjectName(QStringLiteral("CustomerLedgerPage"));
  addBackButton();
  if (!customer_.is_object()) customer_ = Record::object();
  if (store::isNullOrMissing(customer_, "transactions")) customer_["transactions"] = Record::array();

  pdf_ = makeBarIconButton(QStringLiteral("assets/images/catalogue/receipt.png"),
                           ledgerText(QStringLiteral("Share Ledger as PDF")), [this] {
                             platform::fireAndForget(_shareLedgerPdf(), QStringLiteral("Ledger statement"));
                           });
  pdf_->setObjectName(QStringLiteral("sharePdf"));
  addTrailing(pdf_);
  auto* ring = new QProgressBar;
  ring->setObjectName(QStringLiteral("pdfBusy"));
  ring->setRange(0, 0);
  ring->setTextVisible(false);
  ring->setFixedSize(ui::metrics::barButton, 6);
  ring->setVisible(false);
  pdfBusy_ = ring;
  addTrailing(ring);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::m);

  auto* who = new QWidget;
  auto* whoColumn = new QVBoxLayout(who);
  whoColumn->setContentsMargins(0, 0, 0, 0);
  name_ = styledText(QString(), ui::type::headline, ui::ColorStyle::text100);
  name_->setObjectName(QStringLiteral("customerName"));
  phone_ = styledText(QString(), ui::type::body, ui::ColorStyle::text200);
  address_ = styledText(QString(), ui::type::body, ui::ColorStyle::text200);
  whoColumn->addWidget(name_);
  whoColumn->addWidget(phone_);
  whoColumn->addWidget(address_);
  column->addWidget(who);

  auto* cards = new QHBoxLayout;
  cards->addWidget(summaryCard(ledgerText(QStringLiteral("Period Debit\n(Purchases)")), &debit_,
                               ui::Palette::ledgerDebit, "periodDebit"));
  cards->addWidget(summaryCard(ledgerText(QStringLiteral("Period Credit\n(Payments)")), &credit_,
                               ui::Palette::ledgerCredit, "periodCredit"));
  column->addLayout(cards);

  balanceBar_ = new QWidget;
  balanceBar_->setObjectName(QStringLiteral("closingBalance"));
  balanceBar_->setAutoFillBackground(true);
  auto* bar = new QHBoxLayout(balanceBar_);
  bar->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  balanceLabel_ = styledText(QString(), ui::type::bodyStrong, ui::ColorStyle::background100);
  balance_ = styledText(QString(), ui::type::title, ui::ColorStyle::background100);
  bar->addWidget(balanceLabel_, 1);
  bar->addWidget(balance_);
  column->addWidget(balanceBar_);

  auto* heading = new QHBoxLayout;
  heading->addWidget(styledText(ledgerText(QStringLiteral("Transaction History")), ui::type::bodyLarge,
                                ui::ColorStyle::text100),
                     1);
  filter_ = new QToolButton;
  filter_->setObjectName(QStringLiteral("filter"));
  filter_->setText(ledgerText(QStringLiteral("Filter")));
  filter_->setAutoRaise(true);
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  filter_->setCursor(Qt::PointingHandCursor);
  connect(filter_, &QToolButton::clicked, this, [this] { openFilterMenu(); });
  heading->addWidget(filter_);
  clear_ = new QToolButton;
  clear_->setObjectName(QStringLiteral("clearFilter"));
  clear_->setAutoRaise(true);
  clear_->setIcon(ui::makeIcon(ui::IconKind::close, ui::Palette::ledgerDebit));
  clear_->setToolTip(ledgerText(QStringLiteral("Clear Filter")));
  connect(clear_, &QToolButton::clicked, this, [this] { _clearDateFilter(); });
  heading->addWidget(clear_);
  column->addLayout(heading);
  filterLine_ = styledText(QString(), ui::type::body, ui::Palette::ledgerFilter);
  filterLine_->setObjectName(QStringLiteral("filterLine"));
  column->addWidget(filterLine_);

  model_ = new LedgerListModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("ledgerEntries"));
  list_->setModel(model_);
  list_->setItemDelegate(new EntryDelegate(model_, list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->viewport()->installEventFilter(this);
  auto* none = styledText(ledgerText(QStringLiteral("No transactions found.")), ui::type::body,
                          ui::Palette::textDisabled);
  none->setObjectName(QStringLiteral("noEntries"));
  none->setTextAlign(Qt::AlignCenter);
  states_ = new QStackedWidget;
  states_->addWidget(list_);
  states_->addWidget(none);
  states_->setMinimumHeight(240);
  column->addWidget(states_, 1);
  setBody(body);
  setBodyFillsPage(true);
  setBodyColor(ui::ColorStyle::background200);

  ui::PrimaryButton* receive = setBottomButton(
      ledgerText(QStringLiteral("Receive Payment (Add to Credit)")),
      [this] { platform::fireAndForget(_receivePayment(), QStringLiteral("Receive payment")); });
  receive->setBackgroundColor(ui::Palette::ledgerCredit);
  receive->setObjectName(QStringLiteral("receivePayment"));

  adopt(customer_);
  platform::fireAndForget(_fetchAccountDetails(), QStringLiteral("Ledger account"));
}

void CustomerLedgerPage::showEvent(QShowEvent* event) {
  ui::PageScaffold::showEvent(event);
  if (!openPayment_) return;
  openPayment_ = false;
  // After the first frame, and only when the page is still shown then.
  QPointer<CustomerLedgerPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible())
      platform::fireAndForget(self->_receivePayment(), QStringLiteral("Receive payment"));
  });
}

bool CustomerLedgerPage::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    int row = -1;
    const RowAction action = actionAt(mouse->position().toPoint(), &row);
    if (action != RowAction::none) {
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

CustomerLedgerPage::RowAction CustomerLedgerPage::actionAt(const QPoint& point, int* row) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid()) return RowAction::none;
  if (row) *row = index.row();
  if (model_->lineAt(index.row()).voucher != QLatin1String(kReceipt)) return RowAction::none;
  const EntryGeometry g = entryGeometry(list_->visualRect(index), layoutDirection() == Qt::RightToLeft);
  if (g.print.contains(point)) return RowAction::print;
  if (g.remove.contains(point)) return RowAction::remove;
  return RowAction::none;
}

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
  view_ = viewOf(sorted_, period_);
  name_->setText(store::text(customer_, "name"));
  phone_->setText(QStringLiteral("☎ ") + store::text(customer_, "phone"));
  const QString address = store::text(customer_, "address");
  address_->setText(QStringLiteral("⌖ ") + address);
  address_->setVisible(!address.isEmpty());
  debit_->setText(symbol_ + money(view_.debit));
  credit_->setText(symbol_ + money(view_.credit));
  const double balance = view_.balance();
  balanceLabel_->setText(ledgerText(balance > 0 ? QStringLiteral("CLOSING BALANCE (DUE)")
                                                : QStringLiteral("CLOSING BALANCE (ADVANCE)")));
  balance_->setText(symbol_ + money(std::abs(balance)));
  QPalette pal = balanceBar_->palette();
  pal.setColor(QPalette::Window, balance > 0 ? ui::Palette::ledgerDue : ui::Palette::ledgerCredit);
  balanceBar_->setPalette(pal);

  const bool on = period_.filtered();
  ui::setVariant(filter_, "ledgerFilter", on ? "on" : "off");
  filter_->setIcon(
      ui::makeIcon(ui::IconKind::search, on ? ui::Palette::ledgerFilter : ui::Palette::textMuted));
  clear_->setVisible(on);
  filterLine_->setVisible(on);
  if (on) {
    const QDate first = QDateTime::fromMSecsSinceEpoch(*period_.startMillis).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(*period_.endMillis).date();
    const QString f = first.toString(QStringLiteral("dd/MM/yyyy")),
                  l = last.toString(QStringLiteral("dd/MM/yyyy"));
    filterLine_->setText(
        first == last ? ledgerText(QStringLiteral("Filtered by Date:")) + QLatin1Char(' ') + f
                      : ledgerText(QStringLiteral("Filtered Range:")) + QLatin1Char(' ') + f +
                            QLatin1Char(' ') + ledgerText(QStringLiteral("To")) + QLatin1Char(' ') + l);
  }
  model_->setLines(view_.lines, symbol_);
  states_->setCurrentIndex(view_.lines.empty() ? 1 : 0);
  pdf_->setVisible(!busy_);
  pdfBusy_->setVisible(busy_);
}

QCoro::Task<> CustomerLedgerPage::_fetchAccountDetails() {
  QPointer<CustomerLedgerPage> self(this);
  auto work = ui::runInBackground([] { return companyProfile(); });
  auto out = co_await work;
  if (!self || out.failed || !out.value) co_return;
  symbol_ = pageCurrencySymbol(out.value);
  redraw();
}

void CustomerLedgerPage::openFilterMenu() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* day = menu->addAction(ledgerText(QStringLiteral("By Specific Date")));
  QAction* range = menu->addAction(ledgerText(QStringLiteral("By Date Range")));
  connect(day, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectSpecificDate(), QStringLiteral("Ledger day")); });
  connect(range, &QAction::triggered, this,
          [this] { platform::fireAndForget(_selectDateRange(), QStringLiteral("Ledger range")); });
  menu->popup(filter_->mapToGlobal(QPoint(0, filter_->height())));
}

namespace {
const ui::DayBounds kPeriodDays{QDate(2000, 1, 1), QDate(2100, 1, 1)};
QDate dayOf(std::int64_t millis) { return QDateTime::fromMSecsSinceEpoch(millis).date(); }
}  // namespace

QCoro::Task<> CustomerLedgerPage::_selectSpecificDate() {
  QPointer<CustomerLedgerPage> self(this);
  const QDate start = period_.filtered() ? dayOf(*period_.startMillis) : QDate::currentDate();
  auto picking = ui::pickDay(this, ledgerText(QStringLiteral("By Specific Date")), start, kPeriodDays);
  const std::optional<QDate> day = co_await picking;
  if (!self || !day) co_return;
  setPeriod(LedgerPeriod::days(*day, *day));
}

QCoro::Task<> CustomerLedgerPage::_selectDateRange() {
  QPointer<CustomerLedgerPage> self(this);
  const bool on = period_.filtered();
  auto picking = ui::pickDayRange(this, ledgerText(QStringLiteral("By Date Range")),
                                  on ? dayOf(*period_.startMillis) : QDate::currentDate(),
                                  on ? dayOf(*period_.endMillis) : QDate::currentDate(), kPeriodDays);
  const auto days = co_await picking;
  if (!self || !days) co_return;
  setPeriod(LedgerPeriod::days(days->first, days->second));
}

void CustomerLedgerPage::_clearDateFilter() { setPeriod({}); }

// ---------------------------------------------------------------- receive payment

namespace {

struct PaymentDialogState {
  QPointer<ui::DialogBox> dialog;
  QPointer<ui::CustomTextFromField> amount;
  QPointer<ui::FormDropDown> method;
  QPointer<QPushButton> confirm;
  QPointer<QPushButton> date;
  QDateTime paymentDate = QDateTime::currentDateTime();
  bool writing = false;
};

}  // namespace

QCoro::Task<> CustomerLedgerPage::_receivePayment() {
  QPointer<CustomerLedgerPage> self(this);
  auto st = std::make_shared<PaymentDialogState>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(styledText(ledgerText(QStringLiteral("Enter amount received from customer:")),
                               ui::type::body, ui::ColorStyle::text200));
  st->amount = new ui::CustomTextFromField(ledgerText(QStringLiteral("Amount")), false);
  st->amount->setObjectName(QStringLiteral("amount"));
  st->amount->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  column->addWidget(st->amount);
  column->addWidget(
      styledText(ledgerText(QStringLiteral("Payment Method")), ui::type::label, ui::ColorStyle::text100));
  st->method = new ui::FormDropDown;
  st->method->setObjectName(QStringLiteral("method"));
  for (const char* m : kPaymentMethods)
    st->method->addItem(ledgerText(QString::fromLatin1(m)), QString::fromLatin1(m));
  column->addWidget(st->method);
  column->addWidget(
      styledText(ledgerText(QStringLiteral("Payment Date:")), ui::type::label, ui::ColorStyle::text100));
  // A flat button in the dialog's own look: the day, and a tap picks another.
  st->date = ui::DialogBox::textAction(st->paymentDate.toString(QStringLiteral("dd/MM/yyyy")), -1,
                                       ui::ColorStyle::text100);
  st->date->setObjectName(QStringLiteral("paymentDate"));
  st->date->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text200));
  column->addWidget(st->date);
  column->addWidget(
      styledText(ledgerText(QStringLiteral("Received By:")), ui::type::label, ui::ColorStyle::text100));
  auto* by = new ui::CustomTextFromField(QString(), false);
  by->setObjectName(QStringLiteral("receivedBy"));
  by->setText(ledgerText(QStringLiteral("Admin")));
  by->lineEdit()->setReadOnly(true);
  column->addWidget(by);

  QPushButton* cancel =
      ui::DialogBox::textAction(ledgerText(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  QPushButton* confirm =
      ui::DialogBox::textAction(ledgerText(QStringLiteral("Confirm Payment")), -1, ui::Palette::ledgerCredit);
  confirm->setObjectName(QStringLiteral("confirmPayment"));
  st->confirm = confirm;
  auto* dialog =
      new ui::DialogBox(ledgerText(QStringLiteral("Receive Payment")), QString(), {cancel, confirm}, this);
  dialog->setObjectName(QStringLiteral("receivePaymentDialog"));
  dialog->addBody(body);
  st->dialog = dialog;

  connect(st->date, &QPushButton::clicked, dialog, [st] {
    platform::fireAndForget(
        [](std::shared_ptr<PaymentDialogState> s) -> QCoro::Task<> {
          auto picking =
              ui::pickDay(s->dialog, ledgerText(QStringLiteral("Payment Date:")), s->paymentDate.date());
          const std::optional<QDate> day = co_await picking;
          if (!day || !s->dialog) co_return;
          // The picked day at the time of picking.
          s->paymentDate = QDateTime(*day, QTime::currentTime());
          if (s->date) s->date->setText(s->paymentDate.toString(QStringLiteral("dd/MM/yyyy")));
        }(st),
        QStringLiteral("Payment date"));
  });

  connect(confirm, &QPushButton::clicked, dialog, [this, self, st] {
    if (st->writing || !st->amount) return;
    const std::optional<double> amount = parsePaymentAmount(st->amount->text());
    if (!amount) {
      ui::Toast::show(st->dialog, ledgerText(QStringLiteral("Enter a valid amount")), true);
      return;
    }
    st->writing = true;
    st->confirm->setEnabled(false);
    const QString id = store::text(customer_, "id");
    const QString method = st->method->currentData().toString();
    const std::int64_t date = st->paymentDate.toMSecsSinceEpoch();
    const double paid = *amount;
    platform::fireAndForget(
        [](QPointer<CustomerLedgerPage> page, std::shared_ptr<PaymentDialogState> s, QString customerId,
           double value, QString how, std::int64_t when) -> QCoro::Task<> {
          auto work = ui::runInBackground(
              [customerId, value, how, when] { return receivePayment(customerId, value, how, when); });
          auto out = co_await work;
          s->writing = false;
          if (!page) co_return;
          if (out.failed || !out.value.done()) {
            if (s->confirm) s->confirm->setEnabled(true);
            ui::Toast::show(page, ledgerText(QStringLiteral("Payment could not be saved. Please try again.")),
                            true);
            co_return;
          }
          page->adopt(out.value.customer);
          if (s->dialog) s->dialog->done(1);
          ui::Toast::show(page, ledgerText(QStringLiteral("Payment added")) + QStringLiteral(": ") +
                                    page->currencySymbol() + shortAmount(value));
          if (ui::Navigator* nav = ui::Navigator::of(page)) {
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
  QPointer<ui::DialogBox> box(dialog);
  QPointer<ui::CustomTextFromField> field(pin);
  QPointer<QPushButton> button(remove);
  auto checking = std::make_shared<bool>(false);
  auto passed = std::make_shared<bool>(false);
  connect(remove, &QPushButton::clicked, dialog, [self, box, field, button, checking, passed] {
    if (*checking || !field) return;
    *checking = true;
    button->setEnabled(false);
    const QString entered = field->text();
    platform::fireAndForget(
        [](QPointer<CustomerLedgerPage> page, QPointer<ui::DialogBox> d, QPointer<QPushButton> b,
           std::shared_ptr<bool> busy, std::shared_ptr<bool> ok, QString typed) -> QCoro::Task<> {
          auto work = ui::runInBackground([typed] { return checkDeletePin(typed); });
          auto out = co_await work;
          *busy = false;
          if (b) b->setEnabled(true);
          if (!page || !d) co_return;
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
          d->done(1);
        }(self, box, button, checking, passed, entered),
        QStringLiteral("Deletion PIN"));
  });
  auto shown = ui::Navigator::showDialog(dialog, this);
  co_await shown;
  if (!self || !*passed) co_return;
  const QString id = store::text(customer_, "id");
  auto work = ui::runInBackground([id, entry] { return deleteEntry(id, entry); });
  auto out = co_await work;
  if (!self) co_return;
  if (out.failed || out.value.kind == WriteOutcome::Kind::Failed) {
    ui::Toast::show(this, QStringLiteral("Transaction could not be deleted. Please try again."), true);
    co_return;
  }
  if (out.value.kind == WriteOutcome::Kind::Gone) {
    ui::Toast::show(this, QStringLiteral("This transaction no longer exists."), true);
    auto reading = ui::runInBackground([id] { return store::Customer::getChecked(id); });
    auto read = co_await reading;
    if (self && !read.failed && !read.value.failed && read.value.value) adopt(*read.value.value);
    co_return;
  }
  adopt(out.value.customer);
  ui::Toast::show(this, ledgerText(QStringLiteral("Transaction deleted successfully")));
}

QCoro::Task<> CustomerLedgerPage::_printReceipt(Record entry) {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  const Record argument = {{"customer", customer_}, {"entry", std::move(entry)}};
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kReceiptPreview, QStringLiteral("Receipt"), argument));
  co_await pushed;
}

QCoro::Task<> CustomerLedgerPage::_shareLedgerPdf() {
  if (busy_) co_return;
  QPointer<CustomerLedgerPage> self(this);
  busy_ = true;
  redraw();
  auto sharing = shareLedgerStatement(this, customer_, period_);
  co_await sharing;
  if (!self) co_return;
  busy_ = false;
  redraw();
}

}  // namespace customers
