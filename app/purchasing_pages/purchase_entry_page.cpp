/*
 * Builds the purchase entry form and carries a bill from typing to a stored purchase. The state is
 * held in the lines, the supplier, the dates, the payment choice and the text fields; the show
 * methods draw it, and entry() gathers it for both the totals and the save. A changed line or
 * charge recalculates the totals, which also refreshes the split indicator. Slow work runs in the
 * background, and the page's coroutines check a QPointer after waiting, because the page may be
 * closed meanwhile. A successful save puts the voucher screen in the page's place.
 */
#include <app/purchasing_pages/purchase_entry_page.h>

#include <app/core/number_text.h>
#include <app/core/time_util.h>
#include <app/platform/tasks.h>
#include <app/purchasing_pages/purchase_line_dialog.h>
#include <app/purchasing_pages/purchase_voucher_screen.h>
#include <app/purchasing_pages/suppliers_page.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/date_pickers.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

using store::Record;

namespace {

// The fallback covers a missing key and a blank one alike, since the text is trimmed before the
// test. It is read as UTF-8 because the default currency sign is not ASCII.
QString accountText(const Record& account, const char* key, const char* fallback) {
  const QString v = store::text(account, key).trimmed();
  return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}

// Returns the frame without a parent; the layout it is added to takes it over. `body` receives the
// frame's own column, which callers fill. An empty heading adds no title, for cards that start
// with their own first row.
QFrame* card(const QString& heading, QVBoxLayout** body) {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  col->setSpacing(ui::space::s);
  if (!heading.isEmpty()) {
    auto* title = new ui::Text(heading);
    title->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
    col->addWidget(title);
  }
  *body = col;
  return frame;
}

// The label is shown as given, so callers translate it first where it should be translated. The
// returned box takes over the field, so hiding the box hides both.
QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(ui::space::xs);
  auto* text = new ui::Text(label);
  text->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  col->addWidget(text);
  col->addWidget(field);
  return box;
}

// `number` only selects the decimal keyboard. The field still holds text, which is converted where
// it is used, as showSplit() does with fieldValue().
ui::CustomTextFromField* textField(const QString& hint = {}, bool number = false) {
  auto* f = new ui::CustomTextFromField(hint, false);
  if (number) f->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  if (QLineEdit* e = f->lineEdit()) ui::alignLineEdit(e);
  return f;
}

// Each item shows the translated word but carries the untranslated value as its data. The page
// compares and saves that data, so the display language does not reach the record or the tests
// against kPaid and kSplit.
ui::FormDropDown* choices(const QStringList& values) {
  auto* d = new ui::FormDropDown;
  for (const QString& v : values) d->addItem(ui::translate(v), v);
  return d;
}

// A value keeps the order it was typed in ("17 Dec 2026", "10 Box × 12.0")
// on a right-to-left screen.
QString kept(const QString& value) { return value.isEmpty() ? value : QChar(0x2068) + value + QChar(0x2069); }

QString dateShown(const QDateTime& t) { return kept(core::formatDate(t, QStringLiteral("dd MMM yyyy"))); }

}  // namespace

// The order in here matters: the build methods create the widgets, then the signals are connected,
// then the state is drawn. The show methods and field() use pointers that the build methods set,
// so none of them may run earlier.
PurchaseEntryPage::PurchaseEntryPage(Record account, Clock clock, QWidget* parent)
    : ui::PageScaffold(ui::translate(QStringLiteral("Purchase Entry")), parent),
      account_(std::move(account)),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("purchaseEntryPage"));
  addBackButton();
  currency_ = accountText(account_, "currencySymbol", "\u20B9");
  taxLabel_ = accountText(account_, "taxName", "Tax");
  // Both dates start at the same clock reading, time of day included. A date picked later is set
  // to midnight instead.
  billDate_ = invoiceDate_ = clock_();

  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  col->setSpacing(ui::space::m);
  col->addWidget(buildDetails());
  col->addWidget(buildLines());
  // The empty widget and the sums share the row 4 to 5, which keeps the sums in the right part of
  // a wide page. arrange() hides the empty widget on a narrow one, and the sums then take the full
  // width.
  sundryRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  sundrySpace_ = new QWidget;
  sundryRow_->addWidget(sundrySpace_, 4);
  sundryRow_->addWidget(buildSundry(), 5);
  col->addLayout(sundryRow_);
  col->addWidget(buildPayment());
  col->addWidget(buildNarration());

  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, ui::space::s, 0, 0);
  auto* cancel = new ui::PrimaryButton(ui::ColorStyle::text200, ui::metrics::formButton,
                                       ui::translate(QStringLiteral("Cancel")), [this] {
                                         if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this);
                                       });
  cancel->setObjectName(QStringLiteral("cancel"));
  // save() is a coroutine, so the press returns at once; a second press is stopped inside save()
  // and not by the button.
  auto* saveButton = new ui::PrimaryButton(
      ui::ColorStyle::primary, ui::metrics::formButton, ui::translate(QStringLiteral("SAVE PURCHASE")),
      [this] { platform::fireAndForget(save(), QStringLiteral("Purchase save")); });
  saveButton->setObjectName(QStringLiteral("savePurchase"));
  barRow->addWidget(cancel, 1);
  barRow->addWidget(saveButton, 2);
  col->addWidget(bar);
  setBody(content);

  // Charges change the grand total, so they recalculate everything. The three split amounts below
  // only change how the total is paid, so they refresh just the indicator.
  for (Field f : {Field::labour, Field::transport, Field::freight, Field::service, Field::writeOff})
    connect(field(f), &ui::CustomTextFromField::textChanged, this, [this] { _calculateGrandTotals(); });
  for (Field f : {Field::cash, Field::upi, Field::card})
    connect(field(f), &ui::CustomTextFromField::textChanged, this, [this] { showSplit(); });

  showDates();
  showSupplier();
  showLines();
  showTotals();
  showPayment();
  // Sets the direction of the rows for the present width without waiting for a resize event.
  arrange();
  // Started last, because its result is written into the bill number field and a failure is shown
  // on the page.
  platform::fireAndForget(_generateAndSetBillNumber(), QStringLiteral("Purchase bill number"));
}

// Valid only after the build method that fills this slot has run; the enum value is the index.
ui::CustomTextFromField* PurchaseEntryPage::field(Field f) const { return fields_[static_cast<int>(f)]; }

QString PurchaseEntryPage::billNumber() const { return billNo_->text(); }

QWidget* PurchaseEntryPage::buildDetails() {
  QVBoxLayout* body = nullptr;
  QFrame* frame = card(ui::translate(QStringLiteral("Purchase Details")), &body);
  billNo_ = textField();
  billNo_->setObjectName(QStringLiteral("billNo"));
  // The number comes from _generateAndSetBillNumber() and cannot be typed, so the field stays
  // empty when the numbering fails.
  if (QLineEdit* e = billNo_->lineEdit()) e->setReadOnly(true);
  auto* billDate = ui::DialogBox::textAction(QString(), -1, ui::ColorStyle::text100);
  billDate->setObjectName(QStringLiteral("billDate"));
  // One coroutine serves both dates: true changes the bill date, false the invoice date.
  connect(billDate, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_selectDate(true), QStringLiteral("Bill date")); });
  billDateText_ = new ui::Text;
  auto* billDateBox = new QWidget;
  auto* bd = new QHBoxLayout(billDateBox);
  bd->setContentsMargins(0, 0, 0, 0);
  bd->addWidget(billDateText_, 1);
  bd->addWidget(billDate);
  billDate->setIcon(ui::makeIcon(ui::IconKind::expandMore, ui::ColorStyle::text200));
  // Held in pairs_ so that arrange() can turn the two fields from side by side to one above the
  // other.
  pairs_[0] = new QBoxLayout(QBoxLayout::LeftToRight);
  pairs_[0]->addWidget(labelled(QStringLiteral("Internal Bill No."), billNo_), 1);
  pairs_[0]->addWidget(labelled(ui::translate(QStringLiteral("Bill Date")), billDateBox), 1);
  body->addLayout(pairs_[0]);

  supplierPick_ = ui::DialogBox::textAction(QString(), -1, ui::ColorStyle::error);
  supplierPick_->setObjectName(QStringLiteral("selectSupplier"));
  // A long name is elided to the selector's width, never widening the page.
  supplierPick_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The name must be elided again whenever the button's width changes, and eventFilter() learns of
  // that through this filter.
  supplierPick_->installEventFilter(this);
  connect(supplierPick_, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_selectSupplier(), QStringLiteral("Supplier choice")); });
  body->addWidget(supplierPick_);
  supplierName_ = new ui::Text;
  // Plain text keeps a name that contains markup characters from being rendered as rich text.
  supplierName_->setTextFormat(Qt::PlainText);
  supplierName_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  body->addWidget(supplierName_);
  supplierInfo_ = new ui::Text;
  supplierInfo_->setTextFormat(Qt::PlainText);
  supplierInfo_->setWordWrap(true);
  body->addWidget(supplierInfo_);

  fields_[static_cast<int>(Field::invoiceNo)] = textField();
  auto* invDate = ui::DialogBox::textAction(QString(), -1, ui::ColorStyle::text100);
  invDate->setObjectName(QStringLiteral("invoiceDate"));
  invDate->setIcon(ui::makeIcon(ui::IconKind::expandMore, ui::ColorStyle::text200));
  connect(invDate, &QPushButton::clicked, this,
          [this] { platform::fireAndForget(_selectDate(false), QStringLiteral("Invoice date")); });
  invoiceDateText_ = new ui::Text;
  auto* invBox = new QWidget;
  auto* ib = new QHBoxLayout(invBox);
  ib->setContentsMargins(0, 0, 0, 0);
  ib->addWidget(invoiceDateText_, 1);
  ib->addWidget(invDate);
  pairs_[1] = new QBoxLayout(QBoxLayout::LeftToRight);
  pairs_[1]->addWidget(labelled(QStringLiteral("Supplier Inv No."), field(Field::invoiceNo)), 1);
  pairs_[1]->addWidget(labelled(ui::translate(QStringLiteral("Invoice Date")), invBox), 1);
  body->addLayout(pairs_[1]);
  return frame;
}

QWidget* PurchaseEntryPage::buildLines() {
  QVBoxLayout* body = nullptr;
  QFrame* frame = card(QString(), &body);
  auto* head = new QHBoxLayout;
  auto* title = new ui::Text(ui::translate(QStringLiteral("Itemized List")));
  title->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  head->addWidget(title, 1);
  auto* add = ui::DialogBox::textAction(ui::translate(QStringLiteral("Add Item")), -1);
  add->setObjectName(QStringLiteral("addItem"));
  connect(add, &QPushButton::clicked, this, [this] {
    platform::fireAndForget(_showAddItemDialog(width() < kNarrowBelow), QStringLiteral("Purchase line"));
  });
  head->addWidget(add);
  body->addLayout(head);
  // The order of the two pages is relied on: index 0 is the empty message and index 1 the table.
  // showLines() selects by these numbers and showsEmptyLines() tests for 0.
  lineStates_ = new QStackedWidget;
  auto* empty = new ui::Text(ui::translate(QStringLiteral("No items added yet.")));
  empty->setAlignment(Qt::AlignCenter);
  empty->setColor(ui::ColorStyle::text200);
  lineStates_->addWidget(empty);
  table_ = new QTableWidget;
  table_->setObjectName(QStringLiteral("lineTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->setVisible(false);
  // The thirteen columns can be wider than the page; scrolling by pixel avoids jumping a whole
  // column at a time.
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setMinimumHeight(160);
  lineStates_->addWidget(table_);
  body->addWidget(lineStates_);
  return frame;
}

QWidget* PurchaseEntryPage::buildSundry() {
  QVBoxLayout* body = nullptr;
  QFrame* frame = card(QString(), &body);
  taxableText_ = new ui::Text;
  body->addWidget(taxableText_);
  taxRows_ = new ui::Text;
  body->addWidget(taxRows_);
  // The order here is only the order of the rows. Each input is stored under its own Field value,
  // so rows can be moved without touching entry() or the signal connections.
  const std::pair<Field, const char*> inputs[] = {{Field::labour, "Labour Charges (+)"},
                                                  {Field::transport, "Transport Charges (+)"},
                                                  {Field::freight, "Other Freight (+)"},
                                                  {Field::service, "Service Charge (+)"},
                                                  {Field::writeOff, "Write-Off / Discount (-)"}};
  for (const auto& [f, label] : inputs) {
    auto* input = textField(QStringLiteral("0.00"), true);
    if (QLineEdit* e = input->lineEdit()) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields_[static_cast<int>(f)] = input;
    auto* row = new QHBoxLayout;
    auto* text = new ui::Text(ui::translate(QString::fromUtf8(label)));
    if (f == Field::writeOff) text->setColor(ui::ColorStyle::error);
    row->addWidget(text, 1);
    row->addWidget(input, 1);
    body->addLayout(row);
  }
  // This text and the others without content here are filled by showTotals(), which the
  // constructor calls once all cards exist.
  roundOff_ = new ui::Text;
  body->addWidget(roundOff_);
  grand_ = new ui::Text;
  grand_->setObjectName(QStringLiteral("grandTotal"));
  grand_->setTextStyle(ui::type::title.font(), ui::ColorStyle::primary);
  body->addWidget(grand_);
  return frame;
}

QWidget* PurchaseEntryPage::buildPayment() {
  QVBoxLayout* body = nullptr;
  QFrame* frame = card(ui::translate(QStringLiteral("Payment Information")), &body);
  auto* row = new QHBoxLayout;
  statusChoice_ = choices({QString::fromLatin1(kCredit), QString::fromLatin1(kPaid)});
  statusChoice_->setObjectName(QStringLiteral("paymentStatus"));
  row->addWidget(labelled(ui::translate(QStringLiteral("Payment Status")), statusChoice_), 1);
  // The values are the plain method names; kSplit is the one that makes showPayment() open the
  // three amount fields.
  methodChoice_ = choices(
      {QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Card"), QString::fromLatin1(kSplit)});
  methodChoice_->setObjectName(QStringLiteral("paymentMethod"));
  // The box is kept, not just the drop-down, so that the label disappears together with it when
  // the bill is not paid.
  methodBox_ = labelled(ui::translate(QStringLiteral("Payment Method")), methodChoice_);
  row->addWidget(methodBox_, 1);
  body->addLayout(row);
  splitBox_ = new QWidget;
  auto* split = new QVBoxLayout(splitBox_);
  split->setContentsMargins(0, 0, 0, 0);
  auto* parts = new QHBoxLayout;
  const std::pair<Field, const char*> inputs[] = {
      {Field::cash, "Cash Amt"}, {Field::upi, "UPI Amt"}, {Field::card, "Card Amt"}};
  for (const auto& [f, label] : inputs) {
    fields_[static_cast<int>(f)] = textField(QString(), true);
    parts->addWidget(labelled(QString::fromUtf8(label), field(f)), 1);
  }
  split->addLayout(parts);
  split_ = new ui::Text;
  split_->setObjectName(QStringLiteral("splitIndicator"));
  split->addWidget(split_);
  body->addWidget(splitBox_);
  // Connected only after the items were added and the split widgets were made. Adding the first
  // item already changes the current index, and the handlers use methodBox_, splitBox_ and the
  // three amount fields.
  connect(statusChoice_, &QComboBox::currentIndexChanged, this,
          [this] { setPaymentStatus(statusChoice_->currentData().toString()); });
  connect(methodChoice_, &QComboBox::currentIndexChanged, this,
          [this] { setPaymentMethod(methodChoice_->currentData().toString()); });
  return frame;
}

QWidget* PurchaseEntryPage::buildNarration() {
  QVBoxLayout* body = nullptr;
  QFrame* frame = card(ui::translate(QStringLiteral("Narration / Remarks")), &body);
  auto* f =
      new ui::CustomTextFromField(ui::translate(QStringLiteral("Add remarks for this purchase...")), false);
  // Equal minimum and maximum fix the height at four lines, so longer remarks do not push the form
  // down.
  f->setMinLines(4);
  f->setMaxLines(4);
  fields_[static_cast<int>(Field::narration)] = f;
  body->addWidget(f);
  return frame;
}

void PurchaseEntryPage::resizeEvent(QResizeEvent* event) {
  PageScaffold::resizeEvent(event);
  arrange();
}

// Without a supplier the button holds a fixed text that needs no eliding, so nothing is redrawn.
// The event is passed on in either case, so the button still handles its own resize. The new text
// cannot change the width again, because the button's horizontal size policy is Ignored.
bool PurchaseEntryPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == supplierPick_ && event->type() == QEvent::Resize && supplier_) showSupplier();
  return PageScaffold::eventFilter(watched, event);
}

// Runs at construction and after each resize. A width equal to kNarrowBelow still counts as wide.
void PurchaseEntryPage::arrange() {
  narrow_ = width() < kNarrowBelow;
  const auto direction = narrow_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  for (QBoxLayout* pair : pairs_) pair->setDirection(direction);
  sundrySpace_->setVisible(!narrow_);
}

// ---------------------------------------------------------------- showing the state

void PurchaseEntryPage::showDates() {
  billDateText_->setText(dateShown(billDate_));
  invoiceDateText_->setText(dateShown(invoiceDate_));
}

// Draws the selector in one of two states. Every property set in one branch is set in the other
// too, or hidden, so the method can be called again after any change.
void PurchaseEntryPage::showSupplier() {
  if (!supplier_) {
    supplierPick_->setText(ui::buttonText(QStringLiteral("Select Supplier")));
    supplierPick_->setToolTip(QString());
    ui::setVariant(supplierPick_, "textAction", ui::toneOf(ui::ColorStyle::error));
    supplierName_->setVisible(false);
    supplierInfo_->setVisible(false);
    return;
  }
  // The selector names the chosen supplier; a tap on it chooses again.
  const QString name = kept(store::text(*supplier_, "name"));
  // The padding of both sides is taken off the width. The lower bound covers a call before the
  // layout has given the button its size, when the difference could be too small or negative.
  const int room = std::max(ui::space::huge, supplierPick_->width() - 2 * ui::space::l);
  const QString shown = supplierPick_->fontMetrics().elidedText(name, Qt::ElideRight, room);
  // Qt reads an "&" in a button's text as a shortcut mark, so a name such as "A & B" must be made
  // literal. This comes after the eliding, so that the width is measured on the name as it is
  // seen.
  supplierPick_->setText(ui::literalMnemonic(shown));
  // The full name is offered as a tooltip only when the button could not show all of it.
  supplierPick_->setToolTip(shown == name ? QString() : name);
  ui::setVariant(supplierPick_, "textAction", ui::toneOf(ui::ColorStyle::text100));
  supplierName_->setVisible(false);
  const QString gst = store::text(*supplier_, "gstNo");
  supplierInfo_->setVisible(true);
  // The address with the state and the tax number are isolated separately, so each keeps its own
  // direction next to the translated or right-to-left text around it.
  supplierInfo_->setText(
      QString::fromUtf8("📍 ") +
      kept(store::text(*supplier_, "address") + QStringLiteral(", ") + store::text(*supplier_, "state")) +
      QLatin1Char('\n') + QString::fromUtf8("🧾 ") + taxLabel_ + QStringLiteral(": ") +
      kept(gst.isEmpty() ? QStringLiteral("N/A") : gst));
}

// Rebuilds the whole table from lines_, so row numbers, colours and remove buttons always match
// the current list. It does not touch the totals; callers that changed a line run
// _calculateGrandTotals() as well.
void PurchaseEntryPage::showLines() {
  lineStates_->setCurrentIndex(lines_.empty() ? 0 : 1);
  const QStringList headings = {
      ui::translate(QStringLiteral("Sl No")),   ui::translate(QStringLiteral("Item Name")),
      ui::translate(QStringLiteral("Type")),    ui::translate(QStringLiteral("Tax Type")),
      ui::translate(QStringLiteral("Qty")),     ui::translate(QStringLiteral("Rate")),
      ui::translate(QStringLiteral("Disc")),    ui::translate(QStringLiteral("Total Disc")),
      ui::translate(QStringLiteral("Taxable")), taxLabel_ + QStringLiteral(" %"),
      taxLabel_ + QStringLiteral(" Amt"),       ui::translate(QStringLiteral("Net Amount")),
      ui::translate(QStringLiteral("Action"))};
  // Clearing drops the headings along with the cells, which is why they are set again on every
  // call.
  table_->clear();
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setHorizontalHeaderLabels(headings);
  table_->setRowCount(static_cast<int>(lines_.size()));
  for (int r = 0; r < static_cast<int>(lines_.size()); ++r) {
    const Record& l = lines_[static_cast<std::size_t>(r)];
    // Twelve texts in the order of the first twelve headings; the thirteenth column holds the
    // remove button. A column added or moved must change the headings, this array, the loop bound
    // and the column numbers tested below together.
    const QString cells[] = {QString::number(r + 1),
                             store::text(l, "name"),
                             store::text(l, "itemType"),
                             store::text(l, "taxType"),
                             lineQtyText(l),
                             core::fixed2(store::num(l, "rate")),
                             store::text(l, "discValue") + QLatin1Char(' ') + store::text(l, "discType"),
                             core::fixed2(store::num(l, "totalDiscAmt")),
                             core::fixed2(store::num(l, "taxableAmount")),
                             store::text(l, "taxPct") + QLatin1Char('%'),
                             core::fixed2(store::num(l, "taxAmount")),
                             currency_ + core::fixed2(store::num(l, "netAmount"))};
    for (int c = 0; c < 12; ++c) {
      auto* item = new QTableWidgetItem(kept(cells[c]));
      if (c == 3)
        item->setForeground(store::text(l, "taxType") == QLatin1String(kExclusive) ? ui::Palette::ledgerDue
                                                                                   : ui::Palette::tertiary);
      if (c == 7) item->setForeground(ui::ColorStyle::error);
      table_->setItem(r, c, item);
    }
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeLine"));
    remove->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::error));
    remove->setAutoRaise(true);
    // The row is captured as a number, which is valid only as long as the table matches lines_.
    // removeLine() and the dialog's callback both redraw the table, which gives the buttons fresh
    // numbers.
    connect(remove, &QToolButton::clicked, this, [this, r] { removeLine(r); });
    table_->setCellWidget(r, 12, remove);
  }
  table_->resizeColumnsToContents();
}

void PurchaseEntryPage::showTotals() {
  taxableText_->setText(ui::translate(QStringLiteral("Total Taxable Amount")) + QStringLiteral(": ") +
                        kept(core::fixed2(totals_.taxable)));
  taxRows_->setText(taxRowsShown());
  roundOff_->setText(ui::translate(QStringLiteral("Auto Round Off")) + QStringLiteral(": ") +
                     roundOffShown());
  grand_->setText(ui::translate(QStringLiteral("GRAND TOTAL")) + QStringLiteral("  ") + grandTotalShown());
  // The split indicator compares against the grand total, so a new total must refresh it too.
  showSplit();
}

// Under a GST label the tax is shown as two equal halves: a tax of 180 prints as CGST 90.00 and
// SGST 90.00. The halving is for display only, and totals_.tax stays whole. Other taxes get one
// row named after the label.
QString PurchaseEntryPage::taxRowsShown() const {
  if (isGstLabel(taxLabel_))
    return ui::translate(QStringLiteral("CGST Amount")) + QStringLiteral(": ") +
           core::fixed2(totals_.tax / 2) + QLatin1Char('\n') + ui::translate(QStringLiteral("SGST Amount")) +
           QStringLiteral(": ") + core::fixed2(totals_.tax / 2);
  return ui::translate(QStringLiteral("@arg0 Amount"), {{QStringLiteral("arg0"), taxLabel_}}) +
         QStringLiteral(": ") + core::fixed2(totals_.tax);
}

QString PurchaseEntryPage::roundOffShown() const { return roundOffText(totals_.roundOff); }

// The screen's own symbol: a bill in riyals reads in riyals.
QString PurchaseEntryPage::grandTotalShown() const {
  // Printed without decimals, unlike the sums above it, which have two.
  return kept(currency_ + QLatin1Char(' ') + core::fixed(totals_.grand, 0));
}

// The method shows only for a paid bill, and the split amounts only for a paid bill with the
// method kSplit. Hiding does not empty the fields: their texts remain and entry() still passes
// them on with the status and method.
void PurchaseEntryPage::showPayment() {
  const bool paid = status_ == QLatin1String(kPaid);
  methodBox_->setVisible(paid);
  splitBox_->setVisible(paid && method_ == QLatin1String(kSplit));
  showSplit();
}

QString PurchaseEntryPage::splitIndicatorShown() const { return split_->shownText(); }

void PurchaseEntryPage::showSplit() {
  // split_ is made in buildPayment(), so a call before that has nothing to draw.
  if (!split_) return;
  const SplitIndicator s =
      splitIndicator(totals_.grand, fieldValue(field(Field::cash)->text()),
                     fieldValue(field(Field::upi)->text()), fieldValue(field(Field::card)->text()));
  // Both messages with an amount use the same two values, the symbol and the amount with two
  // decimals; the matched message needs neither.
  const i18n::TranslationValues values = {{QStringLiteral("arg0"), currency_},
                                          {QStringLiteral("arg1"), core::fixed2(s.amount)}};
  switch (s.state) {
    case SplitState::pending:
      split_->setText(QStringLiteral("Pending (Underpaid): @arg0@arg1"), values);
      split_->setColor(ui::ColorStyle::error);
      break;
    case SplitState::matched:
      split_->setText(QStringLiteral("Amounts perfectly matched!"));
      split_->setColor(ui::Palette::ledgerCredit);
      break;
    case SplitState::excess:
      split_->setText(QStringLiteral("Excess (Overpaid): @arg0@arg1"), values);
      split_->setColor(ui::Palette::ledgerDue);
      break;
  }
}

bool PurchaseEntryPage::showsEmptyLines() const { return lineStates_->currentIndex() == 0; }

// ---------------------------------------------------------------- operations

QCoro::Task<> PurchaseEntryPage::_generateAndSetBillNumber() {
  QPointer<PurchaseEntryPage> self(this);
  numbering_ = true;
  // The clock is copied so that the background work uses nothing of the page, which may be gone by
  // then.
  const Clock clock = clock_;
  auto work = ui::runInBackground([clock] { return nextBillNumber(clock); });
  auto out = co_await work;
  // Must come before the first use of a member after the wait, since `this` may no longer exist.
  if (!self) co_return;
  numbering_ = false;
  // Two cases end here: the background work itself failed, or it ran and returned no number.
  if (out.failed || !out.value.number) {
    // Nothing is numbered on a guess: the field stays empty and the save
    // says so.
    ui::Toast::show(
        this, ui::translate(QStringLiteral("Failed to number the bill: could not read purchases.")), true);
    co_return;
  }
  billNo_->setText(*out.value.number);
}

void PurchaseEntryPage::_calculateGrandTotals() {
  // The namespace is needed: the plain name would find this method instead of the free function
  // that does the sums. The charges are read afresh from the fields on each call.
  totals_ = purchasing::_calculateGrandTotals(lines_, entry().charges());
  showTotals();
}

// A copy of everything on the page, taken at the moment of the call. The amounts stay as typed
// text and the dates become milliseconds since the epoch. Because it holds values and no widgets,
// save() can hand it to the background work.
BillEntry PurchaseEntryPage::entry() const {
  BillEntry e;
  e.billNo = billNo_->text();
  e.invoiceNo = field(Field::invoiceNo)->text();
  e.narration = field(Field::narration)->text();
  e.billDate = billDate_.toMSecsSinceEpoch();
  e.invoiceDate = invoiceDate_.toMSecsSinceEpoch();
  e.supplier = supplier_;
  e.lines = lines_;
  e.labour = field(Field::labour)->text();
  e.transport = field(Field::transport)->text();
  e.freight = field(Field::freight)->text();
  e.service = field(Field::service)->text();
  e.writeOff = field(Field::writeOff)->text();
  e.status = status_;
  e.method = method_;
  e.cash = field(Field::cash)->text();
  e.upi = field(Field::upi)->text();
  e.card = field(Field::card)->text();
  e.currency = currency_;
  return e;
}

PurchaseLineDialog* PurchaseEntryPage::lineDialog() const { return dialog_; }

QCoro::Task<> PurchaseEntryPage::_showAddItemDialog(bool narrow) {
  QPointer<PurchaseEntryPage> self(this);
  // Tested here and again after the wait: two quick presses can both pass this first test while
  // the items are still loading, and only the second test keeps the later one from opening another
  // dialog.
  if (dialog_) co_return;
  auto work = ui::runInBackground([] { return _fetchRetailItems(); });
  auto out = co_await work;
  if (!self || dialog_) co_return;
  // A failed read still opens the dialog, with an empty list of items.
  RetailItems items =
      out.failed || !out.value ? std::make_shared<const std::vector<RetailItem>>() : out.value;
  // The dialog gets the address of the page's own lines_ and a callback to run after changing
  // them, so lines_ must stay at this place while the dialog is open.
  auto* dialog = new PurchaseLineDialog(
      std::move(items), &lines_, currency_, taxLabel_, narrow,
      [self] {
        // The callback holds the page weakly and does nothing once the page is gone. The table and
        // the totals are refreshed separately, since neither method calls the other.
        if (self) {
          self->showLines();
          self->_calculateGrandTotals();
        }
      },
      this);
  dialog_ = dialog;
  // Returns without waiting for the dialog to close.
  platform::fireAndForget(
      [](QPointer<PurchaseLineDialog> d, QWidget* context) -> QCoro::Task<> {
        // The dialog is held weakly too, in case it was destroyed before this runs.
        if (!d) co_return;
        auto shown = ui::Navigator::showDialog(d, context);
        co_await shown;
      }(dialog, this),
      QStringLiteral("Purchase line dialog"));
}

QCoro::Task<> PurchaseEntryPage::_selectSupplier() {
  QPointer<PurchaseEntryPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(new SuppliersPage(true));
  const QVariant chosen = co_await pushed;
  // Leaving the suppliers page without a choice gives a value that is not a record, and the
  // supplier chosen earlier then stays.
  if (!self || !chosen.canConvert<Record>()) co_return;
  const Record supplier = chosen.value<Record>();
  if (!supplier.is_object()) co_return;
  setSupplier(supplier);
}

void PurchaseEntryPage::setSupplier(Record supplier) {
  // Replaces the whole record; the selector text, the address and the tax number are then all
  // redrawn from it.
  supplier_ = std::move(supplier);
  showSupplier();
}

QCoro::Task<> PurchaseEntryPage::_selectDate(bool billDate) {
  QPointer<PurchaseEntryPage> self(this);
  // The picker opens on the date now shown. The field itself is changed only after a day was
  // picked, so a cancelled picker leaves it as it was.
  const QDateTime current = billDate ? billDate_ : invoiceDate_;
  auto picking = ui::pickDay(
      this, ui::translate(billDate ? QStringLiteral("Bill Date") : QStringLiteral("Invoice Date")),
      current.date());
  const std::optional<QDate> day = co_await picking;
  if (!self || !day) co_return;
  (billDate ? billDate_ : invoiceDate_) = QDateTime(*day, QTime(0, 0));
  showDates();
}

// Called both by the drop-down and directly. In the first case the drop-down already holds the
// value and is left alone; in the second it is brought in line with its signals blocked, as it
// would otherwise call this method again. A value that is not in the list leaves the drop-down
// without a selection.
void PurchaseEntryPage::setPaymentStatus(const QString& status) {
  status_ = status;
  if (statusChoice_->currentData().toString() != status) {
    const QSignalBlocker block(statusChoice_);
    statusChoice_->setCurrentIndex(statusChoice_->findData(status));
  }
  showPayment();
}

void PurchaseEntryPage::setPaymentMethod(const QString& method) {
  method_ = method;
  if (methodChoice_->currentData().toString() != method) {
    const QSignalBlocker block(methodChoice_);
    methodChoice_->setCurrentIndex(methodChoice_->findData(method));
  }
  // Amounts typed for an earlier split are dropped on a change of method, so choosing Split again
  // starts from empty fields. setPaymentStatus() does not clear them.
  for (Field f : {Field::cash, Field::upi, Field::card}) field(f)->clear();
  showPayment();
}

void PurchaseEntryPage::removeLine(int row) {
  // Rows outside the list are ignored, which also covers an empty list.
  if (row < 0 || row >= static_cast<int>(lines_.size())) return;
  lines_.erase(lines_.begin() + row);
  // The table is redrawn before the totals, and the later lines move up: removing row 1 of 0 to 3
  // makes the old row 2 the new row 1.
  showLines();
  _calculateGrandTotals();
}

QCoro::Task<> PurchaseEntryPage::save() {
  // A second press while the first save runs records nothing.
  if (saving_) co_return;
  QPointer<PurchaseEntryPage> self(this);
  // Taken once, so the check and the save see the same bill even if a field is changed while the
  // save runs.
  const BillEntry e = entry();
  // A refused entry returns before saving_ and the busy state are set, so nothing has to be reset
  // and the user can correct the form at once.
  if (const auto refusal = checkEntry(e)) {
    i18n::TranslationValues values;
    for (auto it = refusal->args.cbegin(); it != refusal->args.cend(); ++it)
      values.push_back({it.key(), it.value()});
    ui::Toast::show(this, ui::translate(refusal->text, values), true);
    co_return;
  }
  // Set before the wait, since a second press can arrive only while this coroutine is suspended.
  // Both this flag and the busy state are taken back right after the wait, before the result is
  // looked at, so a failed save can be tried again.
  saving_ = true;
  setBusy(true);
  const Clock clock = clock_;
  // The entry and the clock are captured by value, so the save runs to its end even if the page is
  // closed; only the message and the voucher are then left out.
  auto work = ui::runInBackground([e, clock] { return savePurchase(e, clock); });
  auto out = co_await work;
  if (!self) co_return;
  saving_ = false;
  setBusy(false);
  if (out.failed || !out.value.saved()) {
    QString message;
    // A refusal brings its own finished message and is shown as it is. Other failures are wrapped
    // in the general text with a reason.
    if (!out.failed && out.value.kind == SaveOutcome::Kind::Refused) {
      message = out.value.message;
    } else {
      // The reason is chosen in this order: the failure of the background work, then the outcome's
      // stored error when it gives no reason of its own, and last its own reason, translated.
      const QString reason = out.failed ? ui::failureText(out.error, out.problem)
                             : out.value.reason.isEmpty()
                                 ? ui::failureText(out.value.error, out.value.problem)
                                 : ui::translate(out.value.reason);
      message =
          ui::translate(QStringLiteral("Failed to save purchase: @arg0"), {{QStringLiteral("arg0"), reason}});
    }
    ui::Toast::show(this, message, true);
    co_return;
  }
  ui::Toast::show(this, ui::translate(QStringLiteral("Purchase & Stock Saved Successfully!")));
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  // The voucher takes the entry's place: going back returns to what opened it.
  auto* voucher = new PurchasePrintPreviewScreen(out.value.purchase, account_);
  // The voucher is pushed while the entry page is still in the navigator, and the page removes
  // itself only as the last step, since nothing of it should be used after that.
  nav->push(voucher);
  nav->remove(this);
}

}  // namespace purchasing
