/*
 * Turns typed or suggested product details into one purchase line and appends it to a list the
 * caller owns. fields_ is the one record of what was entered: signals from the controls write into
 * it, pushFields copies it back to the controls, and pushing_ keeps that copying from being taken
 * for typing. calculateItemMath derives amounts_ from fields_, and redraw then refreshes the
 * labels, the optional rows and the two texts, so the order is fields, amounts, redraw.
 * SuggestionModel offers the products that match the search text by holding positions in the
 * product list. addToList ends the flow by building the line, or by showing why it was refused.
 */
#include <app/purchasing_pages/purchase_line_dialog.h>

#include <app/core/number_text.h>
#include <app/platform/tasks.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui/users_widgets.h>
#include <app/ui_base/theme.h>
#include <app/ui_base/translate.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace purchasing {

using store::Record;

// ---------------------------------------------------------------- suggestions

void SuggestionModel::setItems(RetailItems items) {
  beginResetModel();
  items_ = std::move(items);
  // The matches are positions in the old list and would point at the wrong products in the new
  // one, so they go with it. The model has no rows until setMatches is called again.
  matches_.clear();
  endResetModel();
}

// Each number must be a valid position in the list given to setItems, as itemAt uses it without a
// check. The reset tells attached views to drop what they knew of the former rows.
void SuggestionModel::setMatches(std::vector<int> matches) {
  beginResetModel();
  matches_ = std::move(matches);
  endResetModel();
}

// Two lookups: the row picks a match, and the match picks the product. With matches 4 and 9, row 1
// gives the product at position 9. The row must lie between 0 and rowCount() - 1 and a list must
// be set; data and chooseSuggestion check the row before they call.
const RetailItem& SuggestionModel::itemAt(int row) const {
  return (*items_)[static_cast<std::size_t>(matches_[static_cast<std::size_t>(row)])];
}

// The list is flat, so a valid parent, which is itself a row, has no children.
int SuggestionModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(matches_.size());
}

// The row is tested against the current matches before itemAt is reached, which has no check of
// its own. Roles other than the display text get an empty value.
QVariant SuggestionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  return itemAt(index.row()).name;
}

// ---------------------------------------------------------------- the dialog

namespace {

// A field with its label above it; the label shown as written.
QWidget* labelledField(const QString& label, QWidget* field, ui::Text** labelOut = nullptr) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xs);
  auto* text = new ui::Text(label);
  text->setTextFormat(Qt::PlainText);
  text->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  column->addWidget(text);
  column->addWidget(field);
  // Hands the label back to callers that must reword it later, as redraw does for the rate and the
  // units-per labels when the unit changes.
  if (labelOut) *labelOut = text;
  return box;
}

ui::CustomTextFromField* numberField(const QString& hint = {}) {
  auto* f = new ui::CustomTextFromField(hint, false);
  f->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  return f;
}

// The shown text is translated while the item data keeps the original value. Signals and
// selectData work with the data, so fields_ holds the same values in every language.
ui::FormDropDown* dropDown(const QStringList& choices) {
  auto* d = new ui::FormDropDown;
  for (const QString& c : choices) d->addItem(ui::translate(c), c);
  return d;
}

// Selects the entry whose data equals the value, adding the entry if there is none. The new one
// goes in just before the last, which therefore stays last: with three entries it lands at index 2
// and the old last moves to 3. Changing the index can emit a signal, so pushFields calls this with
// pushing_ set.
void selectData(ui::FormDropDown* d, const QString& value) {
  int at = d->findData(value);
  if (at < 0) {
    d->insertItem(d->count() - 1, ui::translate(value), value);
    at = d->findData(value);
  }
  d->setCurrentIndex(at);
}

}  // namespace

// The lines pointer is not owned: it must be non-null and outlive the dialog, because
// chooseSuggestion reads the list and addToList appends to it. The added callback may be empty.
PurchaseLineDialog::PurchaseLineDialog(RetailItems items, store::RecordList* lines, QString currency,
                                       QString taxLabel, bool narrow, std::function<void()> added,
                                       QWidget* parent)
    : ui::DialogBox(
          ui::translate(QStringLiteral("Add Purchase Item")), QString(),
          {ui::DialogBox::textAction(ui::translate(QStringLiteral("Cancel")), 0, ui::ColorStyle::text200),
           ui::DialogBox::textAction(ui::translate(QStringLiteral("Add to List")), -1)},
          parent),
      items_(std::move(items)),
      lines_(lines),
      currency_(std::move(currency)),
      taxLabel_(std::move(taxLabel)),
      added_(std::move(added)) {
  setObjectName(QString::fromLatin1(kLineDialogName));
  setDismissible(false);
  const QWidget* window = parent ? parent->window() : nullptr;
  // Holds the width of the parent's window; the screen is measured only when there is no parent. A
  // window 1000 wide gives a card of 600, and a narrow one 500 wide gives 475.
  const int screenWidth =
      window ? window->width() : QGuiApplication::primaryScreen()->availableSize().width();
  setCardWidth(static_cast<int>(screenWidth * (narrow ? 0.95 : 0.6)));

  auto* content = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(ui::space::s);

  taxType_ = dropDown({QString::fromLatin1(kExclusive), QString::fromLatin1(kInclusive)});
  col->addWidget(labelledField(ui::translate(QStringLiteral("Tax Type")), taxType_));
  search_ = new ui::CustomTextFromField(QString(), false);
  search_->setObjectName(QStringLiteral("itemSearch"));
  col->addWidget(labelledField(QStringLiteral("Product name / Barcode / Product code"), search_));
  suggestionModel_ = new SuggestionModel(this);
  // The model and the dialog must work on the same list, since typeSearch computes the matches
  // from items_ and the model looks them up in its own copy of the handle.
  suggestionModel_->setItems(items_);
  suggestionList_ = new QListView;
  suggestionList_->setModel(suggestionModel_);
  suggestionList_->setUniformItemSizes(true);
  suggestionList_->setMaximumHeight(180);
  suggestionList_->setVisible(false);
  col->addWidget(suggestionList_);
  hsn_ = new ui::CustomTextFromField(QString(), false);
  col->addWidget(labelledField(QStringLiteral("HSN / Product code"), hsn_));
  barcode_ = new ui::CustomTextFromField(QString(), false);
  col->addWidget(labelledField(ui::translate(QStringLiteral("Unit barcode")), barcode_));
  boxBarcode_ = new ui::CustomTextFromField(QString(), false);
  boxBarcodeRow_ = labelledField(ui::translate(QStringLiteral("Box barcode")), boxBarcode_);
  col->addWidget(boxBarcodeRow_);

  auto* qtyRow = new QHBoxLayout;
  qtyRow->setSpacing(ui::space::s);
  qty_ = numberField();
  qtyRow->addWidget(labelledField(QStringLiteral("Purchase quantity"), qty_), 1);
  unit_ = dropDown(unitChoices(fields_.unit));
  qtyRow->addWidget(labelledField(QStringLiteral("Purchase unit"), unit_), 1);
  rate_ = numberField();
  qtyRow->addWidget(labelledField(rateLabel(fields_.unit), rate_, &rateLabel_), 1);
  col->addLayout(qtyRow);
  unitsPer_ = numberField();
  unitsPerRow_ = labelledField(unitsPerLabel(fields_.unit), unitsPer_, &unitsPerLabel_);
  col->addWidget(unitsPerRow_);
  boxPrice_ = numberField();
  boxPriceRow_ = labelledField(QStringLiteral("Retail selling price per box"), boxPrice_);
  col->addWidget(boxPriceRow_);

  auto* saveRow = new QHBoxLayout;
  save_ = new ui::SwitchButton;
  save_->setChecked(true);
  auto* saveText = new ui::Text(ui::translate(QStringLiteral("Save barcodes to product settings")));
  saveText->setWordWrap(true);
  saveRow->addWidget(saveText, 1);
  saveRow->addWidget(save_);
  col->addLayout(saveRow);

  auto* discBox = new QWidget;
  auto* discRow = new QHBoxLayout(discBox);
  discRow->setContentsMargins(0, 0, 0, 0);
  discKind_ = dropDown({QString::fromLatin1(kPercent), QString::fromLatin1(kAmount)});
  discValue_ = numberField(ui::translate(QStringLiteral("Discount")));
  discRow->addWidget(discKind_);
  discRow->addWidget(discValue_, 1);
  taxRate_ = numberField();
  // Side by side, the discount gets twice the stretch of the tax rate; stacked, neither is
  // stretched.
  QBoxLayout* discTax = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  discTax->setSpacing(ui::space::s);
  discTax->addWidget(discBox, narrow ? 0 : 2);
  discTax->addWidget(labelledField(taxLabel_ + QStringLiteral(" (%)"), taxRate_), narrow ? 0 : 1);
  col->addLayout(discTax);

  summary_ = new ui::Text;
  summary_->setTextFormat(Qt::PlainText);
  summary_->setWordWrap(true);
  col->addWidget(summary_);
  preview_ = new ui::Text;
  preview_->setTextFormat(Qt::PlainText);
  preview_->setWordWrap(true);
  preview_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
  col->addWidget(preview_);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  const int screenHeight =
      window ? window->height() : QGuiApplication::primaryScreen()->availableSize().height();
  // Sixty percent of the window height, but at most 520: a height of 700 gives 420, while 1000
  // would give 600 and is held to 520. The scroll area keeps the rest of the form reachable.
  scroll->setMinimumHeight(std::min(520, static_cast<int>(screenHeight * 0.6)));
  addBody(scroll);

  for (ui::CustomTextFromField* f :
       {search_, hsn_, barcode_, boxBarcode_, qty_, rate_, unitsPer_, boxPrice_, discValue_, taxRate_})
    if (QLineEdit* e = f->lineEdit()) ui::alignLineEdit(e);

  // textChanged also fires when pushFields sets the text. Without the pushing_ test here and in
  // the handlers below, filling the fields would run the setters again and, through them,
  // pushFields itself.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) typeSearch(t);
  });
  connect(suggestionList_, &QListView::clicked, this,
          [this](const QModelIndex& i) { chooseSuggestion(i.row()); });
  connect(hsn_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) fields_.hsnCode = t;
  });
  connect(barcode_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setUnitBarcode(t);
  });
  connect(boxBarcode_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setBoxBarcode(t);
  });
  connect(boxPrice_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setBoxRetailPrice(t);
  });
  connect(qty_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setQuantity(t);
  });
  connect(rate_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setRate(t);
  });
  connect(unitsPer_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setUnitsPer(t);
  });
  // Kind and value are stored together, so each of the two discount handlers passes on the other
  // half from fields_ unchanged.
  connect(discValue_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setDiscount(fields_.discKind, t);
  });
  connect(taxRate_, &ui::CustomTextFromField::textChanged, this, [this](const QString& t) {
    if (!pushing_) setTaxRate(t);
  });
  connect(discKind_, &QComboBox::currentIndexChanged, this, [this] {
    if (!pushing_) setDiscount(discKind_->currentData().toString(), fields_.discValue);
  });
  connect(taxType_, &QComboBox::currentIndexChanged, this, [this] {
    if (!pushing_) setTaxType(taxType_->currentData().toString());
  });
  connect(unit_, &QComboBox::currentIndexChanged, this, [this] {
    if (pushing_) return;
    QPointer<PurchaseLineDialog> self(this);
    // Read before the coroutine starts, because choosing the other-unit entry makes it set the box
    // back to the old unit at once.
    const QString chosen = unit_->currentData().toString();
    platform::fireAndForget(self->choosePurchaseUnit(chosen), QStringLiteral("Purchase unit"));
  });
  connect(save_, &QAbstractButton::toggled, this, [this](bool on) {
    if (!pushing_) setSaveBarcodes(on);
  });
  // Add to List is the second action, hence index 1. addToList closes the dialog itself, and only
  // once the line has been stored.
  if (auto* add = qobject_cast<QPushButton*>(actions().value(1))) {
    add->setObjectName(QStringLiteral("addToList"));
    connect(add, &QPushButton::clicked, this, [this] { addToList(); });
  }
  pushFields();
  // Gives amounts_, the row visibility and both texts their first values, so the dialog opens in a
  // consistent state.
  calculateItemMath();
}

// Every edit of the search box passes here. The name is recorded first, then the matches are
// replaced, and pushFields shows whatever typeItemName changed in the other fields. It ends in
// redraw, so amounts_ keeps the result of the last calculation.
void PurchaseLineDialog::typeSearch(const QString& text) {
  typeItemName(fields_, text);
  suggestionModel_->setMatches(suggestionsFor(*items_, text));
  suggestionList_->setVisible(suggestionModel_->rowCount() > 0);
  pushFields();
  redraw();
}

// Ignores a row outside the current matches. The existing lines are passed to chooseItem along
// with the product. The list stays closed afterwards, because the name that pushFields writes into
// the search box does not reach typeSearch.
void PurchaseLineDialog::chooseSuggestion(int row) {
  if (row < 0 || row >= suggestionModel_->rowCount()) return;
  const RetailItem item = suggestionModel_->itemAt(row);
  chooseItem(fields_, item, *lines_);
  suggestionModel_->setMatches({});
  suggestionList_->setVisible(false);
  pushFields();
  calculateItemMath();
}

// Like the setters after it, keeps the text as given and recalculates; nothing is parsed or
// rejected here, so half-typed or empty input reaches the calculation as it is.
void PurchaseLineDialog::setQuantity(const QString& text) {
  fields_.qty = text;
  calculateItemMath();
}
void PurchaseLineDialog::setRate(const QString& text) {
  fields_.rate = text;
  calculateItemMath();
}
void PurchaseLineDialog::setUnitsPer(const QString& text) {
  fields_.unitsPer = text;
  calculateItemMath();
}
void PurchaseLineDialog::setDiscount(const QString& kind, const QString& value) {
  fields_.discKind = kind;
  fields_.discValue = value;
  calculateItemMath();
}
void PurchaseLineDialog::setTaxRate(const QString& text) {
  fields_.taxRate = text;
  calculateItemMath();
}
void PurchaseLineDialog::setTaxType(const QString& type) {
  fields_.taxType = type;
  calculateItemMath();
}
// These four setters only store: no recalculation or redraw follows. A value set from code, not
// typed, shows in its control at the next pushFields.
void PurchaseLineDialog::setUnitBarcode(const QString& text) { fields_.barcode = text; }
void PurchaseLineDialog::setBoxBarcode(const QString& text) { fields_.boxBarcode = text; }
void PurchaseLineDialog::setBoxRetailPrice(const QString& text) { fields_.boxRetailPrice = text; }
void PurchaseLineDialog::setSaveBarcodes(bool on) { fields_.saveBarcodes = on; }

// The unit is taken by value, so the coroutine has its own copy across the wait. For the
// other-unit entry it first asks the dictionary page; any early return leaves fields_.unit as it
// was.
QCoro::Task<> PurchaseLineDialog::choosePurchaseUnit(QString unit) {
  QPointer<PurchaseLineDialog> self(this);
  if (unit == QString::fromUtf8(kOtherUnit)) {
    // The unit stays as it was until the dictionary answers with one.
    pushFields();
    ui::Navigator* nav = ui::Navigator::of(this);
    QWidget* page =
        ui::makeRouteOrPlaceholder(QString::fromLatin1(kUnitDictionaryRoute), QStringLiteral("Units"));
    if (!nav || !page) co_return;
    auto pushed = nav->push(page);
    const QVariant result = co_await pushed;
    // The dialog may have been destroyed while the page was open, so no member may be touched
    // before this test.
    if (!self) co_return;
    const QString symbol = result.toMap().value(QStringLiteral("symbol")).toString();
    // A page closed without a choice gives a result with no symbol, which ends here. A symbol such
    // as "bag" goes on to changeUnit, and pushFields then adds it to the drop-down if it is
    // missing there.
    if (symbol.isEmpty()) co_return;
    unit = symbol;
  }
  changeUnit(fields_, unit, *items_);
  pushFields();
  calculateItemMath();
}

void PurchaseLineDialog::calculateItemMath() {
  // A value set by the caller shows in its field too; a typed one is there.
  pushFields();
  // The qualified name picks the free function; unqualified, it would name this method. The result
  // must be stored before redraw, since previewText reads amounts_.
  amounts_ = purchasing::calculateItemMath(fields_);
  redraw();
}

// Copies fields_ to every control with the handlers muted. The flag is a plain switch, cleared on
// the last line, so an early return added in between would leave the dialog deaf to typing.
void PurchaseLineDialog::pushFields() {
  pushing_ = true;
  const auto set = [](ui::CustomTextFromField* f, const QString& t) {
    // Equal text is left alone, because setting it again on a line edit would throw the caret to
    // the end while the user types in the middle.
    if (f->text() != t) f->setText(t);
  };
  set(search_, fields_.name);
  set(hsn_, fields_.hsnCode);
  set(barcode_, fields_.barcode);
  set(boxBarcode_, fields_.boxBarcode);
  set(qty_, fields_.qty);
  set(rate_, fields_.rate);
  set(unitsPer_, fields_.unitsPer);
  set(boxPrice_, fields_.boxRetailPrice);
  set(discValue_, fields_.discValue);
  set(taxRate_, fields_.taxRate);
  selectData(unit_, fields_.unit);
  selectData(taxType_, fields_.taxType);
  selectData(discKind_, fields_.discKind);
  save_->setChecked(fields_.saveBarcodes);
  // Follows the unit on every push, so the count becomes editable again once a unit without a
  // fixed count is chosen.
  if (QLineEdit* e = unitsPer_->lineEdit()) e->setReadOnly(fixedUnitsPer(fields_.unit));
  pushing_ = false;
}

// Shows what fields_ and amounts_ hold and computes no amounts, so changed fields need
// calculateItemMath first for the preview to agree with them. The two box rows share one condition
// and appear together.
void PurchaseLineDialog::redraw() {
  rateLabel_->setText(rateLabel(fields_.unit));
  unitsPerLabel_->setText(unitsPerLabel(fields_.unit));
  unitsPerRow_->setVisible(showsUnitsPer(fields_.unit));
  boxBarcodeRow_->setVisible(isBoxUnit(fields_.unit));
  boxPriceRow_->setVisible(isBoxUnit(fields_.unit));
  summary_->setText(summaryText());
  preview_->setText(previewText());
}

QString PurchaseLineDialog::rateLabelText() const { return rateLabel_->shownText(); }
QString PurchaseLineDialog::unitsPerLabelText() const { return unitsPerLabel_->shownText(); }
// Asks for the row's own hidden flag, so the answer holds even before the dialog is on screen,
// when isVisible would be false for every row. boxFieldsShown tests one row for both.
bool PurchaseLineDialog::unitsPerShown() const { return !unitsPerRow_->isHidden(); }
bool PurchaseLineDialog::boxFieldsShown() const { return !boxBarcodeRow_->isHidden(); }

QString PurchaseLineDialog::summaryText() const {
  QStringList lines = {QStringLiteral("Purchase summary"), stockReceivedText(fields_)};
  // The cost line is left out altogether when there is no cost to state, so the total moves up and
  // no gap remains.
  if (const auto cost = costPerUnitText(fields_, currency_)) lines << *cost;
  lines << totalBeforeText(fields_, currency_);
  return lines.join(QLatin1Char('\n'));
}

// Built from amounts_ alone, not from the fields, so it is as current as the last
// calculateItemMath. Tax and taxable base share the first row, discount and net amount the second.
QString PurchaseLineDialog::previewText() const {
  const auto money = [&](double v) { return currency_ + core::fixed2(v); };
  return ui::translate(QStringLiteral("Taxable Base")) + QStringLiteral(": ") + money(amounts_.taxable) +
         QStringLiteral("   ") + taxLabel_ + QStringLiteral(" Amt: ") + money(amounts_.tax) +
         QStringLiteral("\n") + ui::translate(QStringLiteral("Discount")) + QStringLiteral(": ") +
         money(amounts_.discount) + QStringLiteral("   ") + ui::translate(QStringLiteral("Net Amount")) +
         QStringLiteral(": ") + money(amounts_.net);
}

// Returns true once the line is in the caller's list and the dialog is finished. On a refusal it
// shows the reason, leaves the list untouched and stays open with the input kept, so the user can
// correct it and try again.
bool PurchaseLineDialog::addToList() {
  const LineOutcome out = buildPurchaseLine(fields_, *items_, *lines_);
  if (out.refusal) {
    // A refusal marked as translated has its text looked up with the arguments filled in; any
    // other is shown word for word.
    const QString text = out.refusal->translated ? ui::translate(out.refusal->text,
                                                                 [&] {
                                                                   i18n::TranslationValues v;
                                                                   for (auto it = out.refusal->args.cbegin();
                                                                        it != out.refusal->args.cend(); ++it)
                                                                     v.push_back({it.key(), it.value()});
                                                                   return v;
                                                                 }())
                                                 : out.refusal->text;
    ui::Toast::show(this, text, true);
    return false;
  }
  lines_->push_back(out.line);
  // Runs after the append, so the callback already finds the new line in the list, and before
  // done, so the dialog has not yet been closed. The test matters because calling an empty
  // std::function throws.
  if (added_) added_();
  done(1);
  return true;
}

}  // namespace purchasing
