/*
 * Builds the page where a quotation is written or reopened, and runs its product search, customer
 * choice, saving and printing. Store reads and writes run in the background and are awaited in
 * coroutines, which check a QPointer before they touch the page again, since it may have closed
 * meanwhile. The items live in items_ and their cards are redrawn from it after a change, so edits
 * go to the records and not to the cards. linkedId_ ties the typed name and phone to a stored
 * customer until the user edits either. Completing resolves the customer, saves, prints and then
 * removes the page, in that order.
 */
#include <app/quotations_pages/quotation_editor_page.h>

#include <app/core/failure.h>
#include <app/core/time_util.h>
#include <app/customers/customer_writes.h>
#include <app/platform/tasks.h>
#include <app/pos/pos_icons.h>
#include <app/quotations/quotation_texts.h>
#include <app/quotations_pages/quotation_print.h>
#include <app/store/quotation.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quotations {

using store::Record;
using store::RecordList;

namespace {

// Wraps the text in Unicode's first strong isolate and its closing mark. A barcode, number or
// amount then keeps its own order inside a right-to-left line, and the label around it cannot move
// its signs or digits.
QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

// Adding the caption and the field to the layout makes both children of the returned box. The box
// itself has no parent yet, so the caller must put it in a layout or a dialog.
QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xs);
  auto* text = new ui::Text(label);
  text->setTextStyle(ui::type::label.font(), ui::ColorStyle::text100);
  column->addWidget(text);
  column->addWidget(field);
  return box;
}

QPushButton* flatButton(const QString& text, const QString& name) {
  QPushButton* b = ui::DialogBox::textAction(text);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// What a customer resolution ended with: the link, or our own failure told
// whole (a store failure comes back as the work's failure).
struct Resolution {
  // Empty when the quotation is linked to no customer, and also when the resolution ended in a
  // failure, so failure has to be looked at first.
  std::optional<QString> customerId;
  // Carried as a value out of the background work, so that the page can translate its message and
  // show it without further wording.
  std::optional<core::Failure> failure;
};

}  // namespace

// Without a quotation the page starts a new one; with one it takes over that record's id,
// customer, inputs and items. The order counts: the widgets are made first, then filled, then
// connected, and the two background loads start last because their results are written into those
// widgets.
QuotationEditorPage::QuotationEditorPage(Record account, std::optional<Record> quotation, QWidget* parent)
    : ui::PageScaffold(QString(), parent), account_(std::move(account)), opened_(std::move(quotation)) {
  setObjectName(QStringLiteral("QuotationEditorPage"));
  // The direction comes from the quotation language, so it is set on the page here, and again on
  // each dialog the page opens.
  setLayoutDirection(_qtDirection());
  addBackButton();
  setTitle(opened_ ? _qt(QStringLiteral("Quotation")) + QLatin1Char(' ') + store::text(*opened_, "number")
                   : _qt(QStringLiteral("New Quotation")));
  print_ = new QToolButton;
  print_->setObjectName(QStringLiteral("printPdf"));
  print_->setAutoRaise(true);
  print_->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  print_->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  print_->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text100));
  print_->setCursor(Qt::PointingHandCursor);
  print_->setToolTip(_qt(QStringLiteral("Print / Share PDF")));
  ui::setVariant(print_, "barButton", "onLight");
  // A click handler cannot await, so the coroutine is started here and left to run to its end by
  // itself. The other buttons start their work in the same way.
  connect(print_, &QToolButton::clicked, this,
          [this] { platform::fireAndForget(_printOrShare(), QStringLiteral("Quotation print")); });
  addTrailing(print_);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(ui::space::l, ui::space::l, ui::space::l, ui::space::l);
  column->setSpacing(ui::space::m);

  // The customer.
  auto* customerRow = new QHBoxLayout;
  auto* select = new QPushButton(_qt(QStringLiteral("Select POS Customer")));
  select->setObjectName(QStringLiteral("selectCustomer"));
  select->setIcon(ui::usersIcon(ui::UsersSign::person, ui::ColorStyle::primary));
  select->setCursor(Qt::PointingHandCursor);
  select->setMinimumHeight(ui::metrics::fieldHeight);
  ui::setVariant(select, "loginOutline", "primary");
  connect(select, &QPushButton::clicked, this, [this] {
    platform::fireAndForget(_selectCustomer(), QStringLiteral("Select quotation customer"));
  });
  auto* add = new QToolButton;
  add->setObjectName(QStringLiteral("addCustomer"));
  add->setAutoRaise(true);
  add->setFixedSize(ui::metrics::fieldHeight, ui::metrics::fieldHeight);
  add->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  add->setIcon(
      QIcon(pos::posIconPixmap(pos::PosIcon::personAdd, ui::ColorStyle::primary, ui::metrics::icon)));
  add->setToolTip(_qt(QStringLiteral("Add Customer to POS")));
  add->setCursor(Qt::PointingHandCursor);
  ui::setVariant(add, "barButton", "onLight");
  connect(add, &QToolButton::clicked, this, [this] {
    platform::fireAndForget(_createPosCustomer(), QStringLiteral("Add quotation customer"));
  });
  // Icon and label kept together, in either direction.
  customerRow->addWidget(select);
  customerRow->addWidget(add);
  customerRow->addStretch(1);
  column->addLayout(customerRow);

  name_ = new ui::CustomTextFromField(_qt(QStringLiteral("Type a new name or select a POS customer above")),
                                      false);
  name_->setObjectName(QStringLiteral("customerName"));
  column->addWidget(labelled(_qt(QStringLiteral("Customer name")), name_));
  phone_ = new ui::CustomTextFromField(_qt(QStringLiteral("Enter customer phone number")), false);
  phone_->setObjectName(QStringLiteral("customerPhone"));
  phone_->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  column->addWidget(labelled(_qt(QStringLiteral("Customer phone")), phone_));

  // The products.
  search_ = ui::makeSearchField(_qt(QStringLiteral("Search products or scan barcode")));
  search_->setObjectName(QStringLiteral("productSearch"));
  column->addWidget(search_);
  results_ = new QWidget;
  results_->setObjectName(QStringLiteral("searchResults"));
  resultRows_ = new QVBoxLayout(results_);
  resultRows_->setContentsMargins(0, 0, 0, 0);
  resultRows_->setSpacing(0);
  // Stays hidden until rebuildSearch has a match to show.
  results_->hide();
  column->addWidget(results_);

  auto* heading = new ui::Text(_qt(QStringLiteral("Quotation Items")));
  heading->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  column->addWidget(heading);
  noItems_ = new ui::Text(_qt(QStringLiteral("Search and add a product to begin.")));
  noItems_->setObjectName(QStringLiteral("noItems"));
  noItems_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  column->addWidget(noItems_);
  // Filled by rebuildItems, one card for each entry of items_.
  itemRows_ = new QVBoxLayout;
  itemRows_->setSpacing(ui::space::s);
  column->addLayout(itemRows_);

  // The amounts.
  discount_ = new ui::CustomTextFromField(QString(), false);
  discount_->setObjectName(QStringLiteral("discount"));
  discount_->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  column->addWidget(labelled(_qt(QStringLiteral("Discount amount")), discount_));
  note_ = new ui::CustomTextFromField(QString(), false);
  note_->setObjectName(QStringLiteral("note"));
  // The same minimum and maximum keep the input at two lines, whatever is typed.
  note_->setMinLines(2);
  note_->setMaxLines(2);
  column->addWidget(labelled(_qt(QStringLiteral("Quotation note (optional)")), note_));
  subtotal_ = new ui::Text;
  subtotal_->setObjectName(QStringLiteral("subtotal"));
  subtotal_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text100);
  total_ = new ui::Text;
  total_->setObjectName(QStringLiteral("total"));
  total_->setTextStyle(ui::type::title.font(), ui::ColorStyle::text100);
  auto* notice = new ui::Text(
      _qt(QStringLiteral("A completed quotation does not charge the customer or change inventory.")));
  notice->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  notice->setSoftWrap(true);
  column->addWidget(subtotal_);
  column->addWidget(total_);
  column->addWidget(notice);
  column->addStretch();
  setBody(body);
  setBodyColor(ui::ColorStyle::background100);

  // setSaving later changes this button's label and enabled state, so the label here and the one
  // it restores have to stay the same text.
  ui::PrimaryButton* complete = setBottomButton(_qt(QStringLiteral("Complete Quotation")), [this] {
    platform::fireAndForget(_complete(), QStringLiteral("Quotation completion"));
  });
  complete->setObjectName(QStringLiteral("completeQuotation"));
  complete->setButtonIcon(ui::makeIcon(ui::IconKind::checkCircleRounded, ui::ColorStyle::background100));

  // An opened quotation's inputs and items.
  const QuotationDraft draft = opened_ ? QuotationDraft::of(*opened_) : QuotationDraft{};
  // For a new quotation the id comes from the first successful save, and the link from choosing,
  // adding or resolving a customer.
  if (opened_) {
    quotationId_ = draft.id;
    linkedId_ = draft.customerId;
  }
  applying_ = true;
  name_->setText(draft.customerName);
  phone_->setText(draft.customerPhone);
  note_->setText(draft.note);
  discount_->setText(draft.discountText);
  applying_ = false;
  items_ = draft.items;

  // Connected only after the inputs hold the draft, so filling them is not taken for an edit by
  // the user, which would drop the customer link.
  connect(name_, &ui::CustomTextFromField::textChanged, this, [this] { _onCustomerDetailsEdited(); });
  connect(phone_, &ui::CustomTextFromField::textChanged, this, [this] { _onCustomerDetailsEdited(); });
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { rebuildSearch(); });
  connect(search_, &ui::CustomTextFromField::submitted, this,
          [this] { platform::fireAndForget(submitSearch(), QStringLiteral("Quotation barcode")); });
  connect(discount_, &ui::CustomTextFromField::textChanged, this, [this] { refreshTotals(); });

  // Draws the cards and the first totals at once, without waiting for the two loads below.
  rebuildItems();
  platform::fireAndForget(_loadProducts(), QStringLiteral("Quotation products"));
  platform::fireAndForget(_loadCustomers(), QStringLiteral("Quotation customers"));
}

QString QuotationEditorPage::currency() const { return pageCurrency(account_); }

// Worked out afresh at each call from the items and the discount as it is typed at that moment; no
// amount is stored on the page.
Amounts QuotationEditorPage::amounts() const { return amountsOf(items_, discount_->text(), productOf()); }

// The items' products among those the page has loaded, found as the selling
// screen finds them: by id, then by barcode.
pos::QuotationProductLookup QuotationEditorPage::productOf() const {
  // Until the products have loaded, the caller gets an empty lookup rather than one that searches
  // and finds nothing.
  if (!index_) return {};
  // The returned function holds its own share of the list, so it stays usable after index_ is
  // replaced or the page is gone.
  std::shared_ptr<const store::RecordList> products = index_->products;
  // An id that matches nothing does not end the search: with an unknown id and a known barcode,
  // the first loop runs through and the second one returns the product.
  return [products](const QString& id, const QString& barcode) -> std::optional<Record> {
    if (!id.isEmpty())
      for (const Record& p : *products)
        if (store::text(p, "id") == id) return p;
    // A blank barcode is skipped, because it would otherwise match the first product whose own
    // barcode is blank.
    if (!barcode.trimmed().isEmpty())
      for (const Record& p : *products)
        if (store::text(p, "barcode").trimmed() == barcode.trimmed()) return p;
    return std::nullopt;
  };
}

// matches_ holds positions in the product list, not products. They are valid only for the index
// they were computed from, which is why _loadProducts searches again as soon as it has replaced
// index_.
std::vector<Record> QuotationEditorPage::shownMatches() const {
  std::vector<Record> out;
  if (!index_) return out;
  for (std::size_t i : matches_) out.push_back((*index_->products)[i]);
  return out;
}

void QuotationEditorPage::say(const QString& text) { ui::MessageBar::show(this, text); }

// ---------------------------------------------------------------- products

QCoro::Task<> QuotationEditorPage::_loadProducts() {
  // Becomes null if the page is destroyed during the read. The coroutine then ends without using a
  // member.
  QPointer<QuotationEditorPage> self(this);
  auto reading = ui::runInBackground([] {
    auto index = pos::SellCatalog::searchIndex();
    // The catalog reports trouble inside its result. Thrown here, it comes back in the failed,
    // error and problem fields of the background work, and one check after the await covers both
    // kinds of failure.
    if (index.failed) throw store::DatabaseError(index.error.toStdString(), index.problem);
    return index.value;
  });
  auto read = co_await reading;
  if (!self) co_return;
  if (read.failed) {
    qWarning().noquote() << QStringLiteral("Product lookup failed: ") + read.error;
    say(_qt(QStringLiteral("Product lookup failed")) + QStringLiteral(": ") +
        ui::failureText(read.error, read.problem));
    co_return;
  }
  // The old matches_ belong to the former list, so the search must follow at once. It also brings
  // up the matches for a text that was typed while the products were still loading.
  index_ = std::move(read.value);
  rebuildSearch();
}

// Runs when the search text changes and when the products arrive. It throws away the old rows,
// fills matches_ again and draws one row for each position in it, in the same order.
void QuotationEditorPage::rebuildSearch() {
  while (QLayoutItem* item = resultRows_->takeAt(0)) {
    // Later: the row may hold the button whose tap is running this.
    if (QWidget* w = item->widget()) {
      // Hidden right away, as the deletion waits for the event loop and the old row would still be
      // seen until then.
      w->hide();
      w->deleteLater();
    }
    // takeAt passes the layout item to the caller, who has to delete it. That does not delete the
    // widget, which is handled above.
    delete item;
  }
  // Before the products are loaded there is nothing to match, so the list is empty and the result
  // box is hidden.
  matches_ = index_ ? searchProducts(*index_, search_->text(), kSearchLimit) : std::vector<std::size_t>{};
  results_->setVisible(!matches_.empty());
  for (std::size_t i : matches_) {
    const Record product = (*index_->products)[i];
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("match"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(ui::space::s, ui::space::xs, ui::space::s, ui::space::xs);
    auto* texts = new QVBoxLayout;
    auto* name = new ui::Text(store::text(product, "name"));
    name->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    auto* code = new ui::Text(_qt(QStringLiteral("Barcode")) + QStringLiteral(": ") +
                              isolated(store::text(product, "barcode")));
    code->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
    texts->addWidget(name);
    texts->addWidget(code);
    line->addLayout(texts, 1);
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("addMatch"));
    add->setAutoRaise(true);
    add->setIcon(ui::usersIcon(ui::UsersSign::add, ui::ColorStyle::primary));
    add->setCursor(Qt::PointingHandCursor);
    ui::setVariant(add, "barButton", "onLight");
    // The product is captured by value. The handler needs neither index_ nor a position in it, and
    // so adds the product this row shows even if the index has been replaced since.
    connect(add, &QToolButton::clicked, this, [this, product] { _addProduct(product); });
    line->addWidget(add);
    resultRows_->addWidget(row);
  }
}

// Handles a submitted search text as a complete barcode. It asks productWithBarcode rather than
// index_, so it does not have to wait for _loadProducts, and a match is added without a tap on a
// result row.
QCoro::Task<> QuotationEditorPage::submitSearch() {
  QPointer<QuotationEditorPage> self(this);
  const QString code = search_->text();
  if (code.trimmed().isEmpty()) co_return;
  // The work gets its own copy of the code, since the input may change or the page may close while
  // it runs.
  auto looking = ui::runInBackground([code] { return productWithBarcode(code); });
  auto found = co_await looking;
  if (!self) co_return;
  if (found.failed) {
    qWarning().noquote() << QStringLiteral("Product lookup failed: ") + found.error;
    say(_qt(QStringLiteral("Product lookup failed")) + QStringLiteral(": ") +
        ui::failureText(found.error, found.problem));
    co_return;
  }
  // No match: the code stays in the input.
  if (found.value) _addProduct(*found.value);
}

void QuotationEditorPage::_addProduct(const Record& product) {
  // The qualifier selects the free function, which changes items_. Without it the name would mean
  // this method, which takes only the product.
  quotations::_addProduct(items_, product);
  // Leaves the input empty for the next product.
  search_->clear();
  rebuildItems();
}

// Takes a position in items_ and ignores one that is out of range. The cards after the removed one
// move up, so they must be redrawn: with three items, removing row 0 turns the former row 2 into
// row 1, while its buttons still carry 2.
void QuotationEditorPage::removeItem(int row) {
  if (row < 0 || row >= int(items_.size())) return;
  items_.erase(items_.begin() + row);
  rebuildItems();
}

// ---------------------------------------------------------------- items

void QuotationEditorPage::rebuildItems() {
  // All cards are redrawn rather than one patched, because their buttons hold a row number that
  // has to agree with items_ after items are added or removed.
  while (QLayoutItem* item = itemRows_->takeAt(0)) {
    // Later: the row may hold the button whose tap is running this.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  noItems_->setVisible(items_.empty());
  const QString symbol = currency();
  for (int i = 0; i < int(items_.size()); ++i) {
    const Record& item = items_[std::size_t(i)];
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("item_%1").arg(i));
    ui::setVariant(card, "card");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    auto* name = new ui::Text(store::text(item, "name"));
    name->setObjectName(QStringLiteral("itemName"));
    name->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    name->setSoftWrap(true);
    // Room for two lines and two pixels more: a line spacing of 20 gives a height of 42. A longer
    // name wraps once and is cut off after that.
    name->setMaximumHeight(QFontMetrics(ui::type::bodyStrong.font()).lineSpacing() * 2 + 2);
    column->addWidget(name);
    auto* row = new QHBoxLayout;
    const QString note = store::text(item, "note").trimmed();
    // The button doubles as the display of the note: it shows the note itself when there is one,
    // and the invitation to add one otherwise.
    QPushButton* noteButton =
        flatButton(note.isEmpty() ? _qt(QStringLiteral("Add Item Note")) : note, QStringLiteral("note"));
    noteButton->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::primary, 16));
    // Captures the row number, not the record, so the coroutine reads and changes the entry in
    // items_ itself.
    connect(noteButton, &QPushButton::clicked, this,
            [this, i] { platform::fireAndForget(_editItemNote(i), QStringLiteral("Quotation item note")); });
    // The quantity goes through the same number format as the price, only without the currency
    // symbol.
    QPushButton* qty =
        flatButton(_qt(QStringLiteral("Qty")) + QLatin1Char(' ') + isolated(money(_number(item, "quantity"))),
                   QStringLiteral("quantity"));
    connect(qty, &QPushButton::clicked, this, [this, i] {
      platform::fireAndForget(_changeNumber(i, ItemNumber::quantity), QStringLiteral("Quotation quantity"));
    });
    QPushButton* price =
        flatButton(isolated(symbol + money(_number(item, "price"))), QStringLiteral("price"));
    connect(price, &QPushButton::clicked, this, [this, i] {
      platform::fireAndForget(_changeNumber(i, ItemNumber::price), QStringLiteral("Quotation price"));
    });
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoRaise(true);
    remove->setIcon(ui::usersIcon(ui::UsersSign::remove, ui::ColorStyle::error));
    remove->setCursor(Qt::PointingHandCursor);
    ui::setVariant(remove, "barButton", "onLight");
    connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
    row->addWidget(noteButton);
    row->addStretch(1);
    row->addWidget(qty);
    row->addWidget(price);
    row->addWidget(remove);
    column->addLayout(row);
    itemRows_->addWidget(card);
  }
  // Ends each redraw, so code that changes items_ only has to call rebuildItems to bring the
  // totals up to date too.
  refreshTotals();
}

// Called at the end of rebuildItems and when the discount text changes. The symbol and the amount
// are isolated together, so they stay side by side in a right-to-left line.
void QuotationEditorPage::refreshTotals() {
  const Amounts a = amounts();
  subtotal_->setText(_qt(QStringLiteral("Subtotal")) + QStringLiteral(": ") +
                     isolated(currency() + money(a.subtotal)));
  total_->setText(_qt(QStringLiteral("Total")) + QStringLiteral(": ") +
                  isolated(currency() + money(a.total)));
}

// Asks for a price or a quantity in one dialog, with the kind choosing the title, the starting
// text and the value to set. Nothing in items_ changes before the dialog has been accepted.
QCoro::Task<> QuotationEditorPage::_changeNumber(int row, ItemNumber which) {
  QPointer<QuotationEditorPage> self(this);
  // Checked before the dialog is built, as its starting text is read from this row.
  if (row < 0 || row >= int(items_.size())) co_return;
  auto* field = new ui::CustomTextFromField(QString(), false);
  field->setObjectName(QStringLiteral("numberInput"));
  field->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  field->setText(editText(items_[std::size_t(row)], which));
  auto* cancel =
      ui::DialogBox::textAction(_qt(QStringLiteral("Cancel")), QDialog::Rejected, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* apply = ui::DialogBox::textAction(_qt(QStringLiteral("Apply")), QDialog::Accepted);
  apply->setObjectName(QStringLiteral("apply"));
  auto* dialog = new ui::DialogBox(
      _qt(which == ItemNumber::price ? QStringLiteral("Change Price") : QStringLiteral("Change Quantity")),
      QString(), {cancel, apply}, this);
  dialog->setObjectName(QStringLiteral("numberDialog"));
  dialog->setLayoutDirection(_qtDirection());
  dialog->addBody(field);
  // The dialog and its field may be gone when the await below returns. The text is therefore
  // copied on acceptance into a string that the handler and the coroutine both hold.
  auto typed = std::make_shared<QString>();
  connect(dialog, &QDialog::accepted, dialog, [field, typed] { *typed = field->text(); });
  // The zero delay puts the focus off until control is back in the event loop, after the dialog
  // has been opened below. With the field as context, the call is dropped if the field is deleted
  // first.
  QTimer::singleShot(0, field, [field] { field->editor()->setFocus(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  // The row is tested a second time, because items_ may have become shorter while the dialog was
  // waiting for its answer.
  if (!self || answer != QDialog::Accepted || row >= int(items_.size())) co_return;
  // The cards and totals are redrawn only when setItemNumber reports true for the typed text.
  if (setItemNumber(items_[std::size_t(row)], which, *typed)) rebuildItems();
}

// Works like _changeNumber: the row is checked before and after the dialog, and the text is copied
// when the dialog is accepted. Cancelling leaves the item's note as it was.
QCoro::Task<> QuotationEditorPage::_editItemNote(int row) {
  QPointer<QuotationEditorPage> self(this);
  if (row < 0 || row >= int(items_.size())) co_return;
  auto* field =
      new ui::CustomTextFromField(_qt(QStringLiteral("Note to show under the item on the invoice")), false);
  field->setObjectName(QStringLiteral("noteInput"));
  field->setMinLines(3);
  field->setMaxLines(3);
  field->setText(store::text(items_[std::size_t(row)], "note"));
  auto* cancel =
      ui::DialogBox::textAction(_qt(QStringLiteral("Cancel")), QDialog::Rejected, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* save = ui::DialogBox::textAction(_qt(QStringLiteral("Save Note")), QDialog::Accepted);
  save->setObjectName(QStringLiteral("saveNote"));
  auto* dialog = new ui::DialogBox(
      _qt(QStringLiteral("Item Note")) + QStringLiteral(": ") + store::text(items_[std::size_t(row)], "name"),
      QString(), {cancel, save}, this);
  dialog->setObjectName(QStringLiteral("noteDialog"));
  dialog->setLayoutDirection(_qtDirection());
  dialog->addBody(labelled(_qt(QStringLiteral("Item note (optional)")), field));
  auto typed = std::make_shared<QString>();
  connect(dialog, &QDialog::accepted, dialog, [field, typed] { *typed = field->text(); });
  QTimer::singleShot(0, field, [field] { field->editor()->setFocus(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted || row >= int(items_.size())) co_return;
  // An empty text is accepted too and clears the note; the card then shows "Add Item Note" again.
  items_[std::size_t(row)]["note"] = store::toStd(typed->trimmed());
  rebuildItems();
}

// ---------------------------------------------------------------- customers

QCoro::Task<> QuotationEditorPage::_loadCustomers() {
  // This load runs when the page opens, before the customer dialog is shown and after a customer
  // has been added.
  QPointer<QuotationEditorPage> self(this);
  auto reading = ui::runInBackground([] { return loadSortedCustomers(); });
  auto read = co_await reading;
  if (!self) co_return;
  if (read.failed) {
    qWarning().noquote() << QStringLiteral("Unable to load POS customers: ") + read.error;
    say(_qt(QStringLiteral("Unable to load POS customers")) + QStringLiteral(": ") +
        ui::failureText(read.error, read.problem));
    // customers_ keeps what it had. _selectCustomer goes on after a failed load and shows the
    // earlier list, or an empty one if none was ever read.
    co_return;
  }
  customers_ = std::move(read.value);
  customersLoaded_ = true;
  // A linked customer is applied again from the fresh list, so a changed name or phone reaches the
  // inputs. Typed text is not overwritten by this, since an edit has already dropped the link. If
  // the linked id is not in the list, the link and the inputs stay as they are.
  if (!linkedId_) co_return;
  for (const Record& c : customers_)
    if (store::text(c, "id") == *linkedId_) {
      _applyCustomer(c);
      break;
    }
}

// Links the customer and shows its details. applying_ has to be set around both setText calls,
// because the change they signal would otherwise reach _onCustomerDetailsEdited and drop the link
// just made.
void QuotationEditorPage::_applyCustomer(const Record& customer) {
  linkedId_ = store::text(customer, "id");
  applying_ = true;
  name_->setText(store::text(customer, "name"));
  phone_->setText(store::text(customer, "phone"));
  applying_ = false;
}

// Once the user types in the name or phone, the inputs no longer stand for the linked customer.
// The id is dropped, and _complete then passes the name and phone on without a link.
void QuotationEditorPage::_onCustomerDetailsEdited() {
  if (!applying_) linkedId_.reset();
}

QCoro::Task<> QuotationEditorPage::_selectCustomer() {
  QPointer<QuotationEditorPage> self(this);
  // Read again each time, so customers stored since the page opened are offered as well.
  auto loading = _loadCustomers();
  co_await loading;
  if (!self) co_return;
  // The dialog works on its own copy. customers_ may be replaced by another load while the dialog
  // is open, and the row numbers must keep matching this list.
  const RecordList list = customers_;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* search = ui::makeSearchField(_qt(QStringLiteral("Search by name or phone")));
  search->setObjectName(QStringLiteral("customerSearch"));
  auto* rows = new QListWidget;
  rows->setObjectName(QStringLiteral("customerRows"));
  rows->setFrameShape(QFrame::NoFrame);
  rows->setMinimumHeight(280);
  for (const Record& c : list)
    rows->addItem(store::text(c, "name") + QLatin1Char('\n') + store::text(c, "phone"));
  auto* none = new ui::Text(_qt(QStringLiteral("No matching POS customers")));
  none->setObjectName(QStringLiteral("noCustomers"));
  none->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  none->setVisible(list.empty());
  column->addWidget(search);
  column->addWidget(rows, 1);
  column->addWidget(none);
  auto* cancel =
      ui::DialogBox::textAction(_qt(QStringLiteral("Cancel")), QDialog::Rejected, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* dialog = new ui::DialogBox(_qt(QStringLiteral("Select POS Customer")), QString(), {cancel}, this);
  dialog->setObjectName(QStringLiteral("selectCustomerDialog"));
  dialog->setCardWidth(420);
  dialog->setLayoutDirection(_qtDirection());
  dialog->setDismissible(true);
  dialog->addBody(box);
  // Rows are hidden rather than removed, so row i stays list[i]. If only the third of three
  // customers matches, a click on the single visible row still gives 2, the right position.
  connect(search, &ui::CustomTextFromField::textChanged, rows, [rows, none, list](const QString& text) {
    int shown = 0;
    for (int i = 0; i < rows->count(); ++i) {
      const bool hit = customerMatches(list[std::size_t(i)], text);
      rows->setRowHidden(i, !hit);
      shown += hit ? 1 : 0;
    }
    none->setVisible(shown == 0);
  });
  // -1 stands for no row clicked. The number is shared with the coroutine, which reads it after
  // the dialog has closed.
  auto chosen = std::make_shared<int>(-1);
  connect(rows, &QListWidget::itemClicked, dialog, [rows, dialog, chosen](QListWidgetItem* item) {
    *chosen = rows->row(item);
    dialog->done(QDialog::Accepted);
  });
  QTimer::singleShot(0, search, [search] { search->editor()->setFocus(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted || *chosen < 0 || *chosen >= int(list.size())) co_return;
  _applyCustomer(list[std::size_t(*chosen)]);
}

// Asks for a name and phone, then either links the customer already known by that name or stores a
// new one and links that. The quotation's own inputs change only at the end, through
// _applyCustomer.
QCoro::Task<> QuotationEditorPage::_createPosCustomer() {
  QPointer<QuotationEditorPage> self(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* name = new ui::CustomTextFromField(QString(), false);
  name->setObjectName(QStringLiteral("newName"));
  auto* phone = new ui::CustomTextFromField(QString(), false);
  phone->setObjectName(QStringLiteral("newPhone"));
  phone->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  column->addWidget(labelled(_qt(QStringLiteral("Customer name")), name));
  column->addWidget(labelled(_qt(QStringLiteral("Phone")), phone));
  auto* cancel =
      ui::DialogBox::textAction(_qt(QStringLiteral("Cancel")), QDialog::Rejected, ui::ColorStyle::text200);
  cancel->setObjectName(QStringLiteral("cancel"));
  // Made without a result code, unlike Cancel: the click handler below decides whether the dialog
  // may close.
  auto* save = ui::DialogBox::textAction(_qt(QStringLiteral("Save Customer")));
  save->setObjectName(QStringLiteral("saveCustomer"));
  auto* dialog = new ui::DialogBox(_qt(QStringLiteral("Add POS Customer")), QString(), {cancel, save}, this);
  dialog->setObjectName(QStringLiteral("addCustomerDialog"));
  dialog->setLayoutDirection(_qtDirection());
  dialog->setCardWidth(420);
  dialog->addBody(box);
  auto entered = std::make_shared<std::pair<QString, QString>>();
  connect(save, &QPushButton::clicked, dialog, [dialog, name, phone, entered] {
    // Only a name closes the dialog.
    if (name->text().trimmed().isEmpty()) return;
    *entered = {name->text().trimmed(), phone->text().trimmed()};
    dialog->done(QDialog::Accepted);
  });
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted) co_return;
  // A name already in the list is that customer, with its own phone.
  if (const std::optional<Record> known = customerNamed(customers_, entered->first)) {
    _applyCustomer(*known);
    co_return;
  }
  Record fresh = Record::object();
  fresh["name"] = store::toStd(entered->first);
  fresh["phone"] = store::toStd(entered->second);
  fresh["address"] = "";
  auto adding = ui::runInBackground([fresh] { return customers::addCustomer(fresh); });
  auto added = co_await adding;
  if (!self) co_return;
  // Two ways to fail: the background work itself failed, or it ran and addCustomer returned a
  // result that is not done. Each keeps its error text in a different place, and the log takes the
  // one that applies.
  if (added.failed || !added.value.done()) {
    qWarning().noquote() << QStringLiteral("Unable to save POS customer: ") +
                                (added.failed ? added.error : added.value.error);
    say(_qt(QStringLiteral("Unable to save POS customer")));
    co_return;
  }
  // The record that came back is used instead of fresh, which has no id to link to.
  const Record stored = added.value.customer;
  // The reload puts the new customer into customers_ for later name checks. It has to come before
  // _applyCustomer: with an older link still set, the reload applies that customer again, and the
  // new one must win.
  auto reloading = _loadCustomers();
  co_await reloading;
  if (!self) co_return;
  _applyCustomer(stored);
}

// ---------------------------------------------------------------- completion

Record QuotationEditorPage::_data() const {
  // Gathers the page's present state into a draft, which the free function of the same name turns
  // into the record. Saving and printing both use it, so they see the same contents.
  QuotationDraft d;
  // The creation time and the number have no input on the page. They are carried over from the
  // opened record, or a saved edit would lose them.
  if (opened_) {
    const QuotationDraft was = QuotationDraft::of(*opened_);
    d.createdAt = was.createdAt;
    d.number = was.number;
  }
  // Taken from the page and not from the opened record, since a save sets quotationId_ for a new
  // quotation as well.
  d.id = quotationId_;
  d.customerId = linkedId_;
  d.customerName = name_->text();
  d.customerPhone = phone_->text();
  d.note = note_->text();
  d.discountText = discount_->text();
  d.items = items_;
  d.productOf = productOf();
  return quotations::_data(d, QDateTime::currentDateTime());
}

// Keeps the flag and the button in step: the flag stops a second _complete, and the button shows
// that one is running.
void QuotationEditorPage::setSaving(bool saving) {
  saving_ = saving;
  ui::PrimaryButton* button = bottomButton();
  button->setLabel(_qt(saving ? QStringLiteral("Saving...") : QStringLiteral("Complete Quotation")));
  button->setEnabled(!saving);
}

// Runs in a fixed order: resolve the customer, save, print, close. A failure in the first two
// steps keeps the page open with its inputs for another try; a failed print does not, because the
// quotation is stored by then.
QCoro::Task<> QuotationEditorPage::_complete() {
  QPointer<QuotationEditorPage> self(this);
  if (items_.empty()) {
    say(_qt(QStringLiteral("Add at least one product.")));
    co_return;
  }
  // A second start during the awaits below would save the quotation again.
  if (saving_) co_return;
  setSaving(true);
  // The common ending for failures up to the save: it tells the reason and enables the button
  // again. It holds the QPointer instead of this, so calling it after the page has closed does
  // nothing.
  const auto failed = [self](const QString& shown) {
    if (!self) return;
    self->say(_qt(QStringLiteral("Unable to save quotation")) + QStringLiteral(": ") + shown);
    self->setSaving(false);
  };
  // Read here because widgets may be used only on the GUI thread; the background work gets plain
  // copies.
  const QString name = name_->text();
  const QString phone = phone_->text();
  const std::optional<QString> linked = linkedId_;
  auto resolving = ui::runInBackground([name, phone, linked] {
    Resolution r;
    try {
      r.customerId = _resolveCustomerForQuotation(name, phone, linked);
    } catch (const core::Failure& f) {
      r.failure = f;
    }
    return r;
  });
  auto resolved = co_await resolving;
  if (!self) co_return;
  if (resolved.failed) {
    qWarning().noquote() << QStringLiteral("Unable to save quotation: ") + resolved.error;
    failed(ui::failureText(resolved.error, resolved.problem));
    co_return;
  }
  if (resolved.value.failure) {
    // The sentence alone: "Unable to save quotation: " already says it failed.
    failed(ui::translate(resolved.value.failure->message()));
    co_return;
  }
  // Must be set before _data is called, which copies the link into the record. If the save fails,
  // the next try starts from this customer.
  linkedId_ = resolved.value.customerId;
  Record record = _data();
  auto saving = ui::runInBackground([record] { return store::Quotation::save(record); });
  auto saved = co_await saving;
  if (!self) co_return;
  if (saved.failed) {
    qWarning().noquote() << QStringLiteral("Unable to save quotation: ") + saved.error;
    failed(ui::failureText(saved.error, saved.problem));
    co_return;
  }
  // The quotation is stored from here on. The page remembers its id, so a record built later
  // refers to the same quotation.
  quotationId_ = saved.value;
  // This record was built before the save, so the id it was given has to be added for the print.
  record["id"] = store::toStd(saved.value);
  // Gives the print a creation time when the record has none; an existing one is kept.
  if (store::isNullOrMissing(record, "createdAt")) record["createdAt"] = store::toStd(core::isoLocalNow());
  QString printFailure;
  try {
    auto printing = _printQuotation(record, _pdfInArabic(), account_, QPointer<QWidget>(this));
    co_await printing;
  } catch (const std::exception& e) {
    // Only the text leaves the handler, because the page must be checked before a message can be
    // shown on it.
    printFailure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!printFailure.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Quotation saved, but PDF preview failed: ") + printFailure;
    say(_qt(QStringLiteral("Quotation saved, but PDF preview failed")) + QStringLiteral(": ") +
        ui::translate(printFailure));
  }
  // Only the flag is reset, not the button, since the page is removed next.
  saving_ = false;
  // The last statement on purpose: the page may not outlive its removal, so no member may be used
  // after it. Without a navigator the page simply stays.
  if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this, true);
}

// Prints what the page holds at this moment, edits not yet saved included, and stores nothing.
// Without items it does nothing.
QCoro::Task<> QuotationEditorPage::_printOrShare() {
  QPointer<QuotationEditorPage> self(this);
  if (items_.empty()) co_return;
  // Built before the await, so later edits do not reach a print that is already running.
  const Record record = _data();
  try {
    auto printing = _printQuotation(record, _pdfInArabic(), account_, QPointer<QWidget>(this));
    co_await printing;
  } catch (const std::exception& e) {
    // The button's own print reports nothing; the log keeps why.
    qWarning().noquote() << QStringLiteral("Quotation print failed: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace quotations
