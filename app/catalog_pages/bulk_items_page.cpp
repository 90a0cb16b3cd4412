/*
 * Builds a page for editing dishes one at a time or many at once. A load reads products and
 * categories off the UI thread and fills per-id buffers for name, price and category; the cards
 * are throwaway views over those buffers and can be rebuilt at will. Filtering yields indexes into
 * the product list, and cards are made from them in batches as the user scrolls. Both ways of
 * saving check their input first, write in the background, then load again, so the screen shows
 * what the store holds. Work that resumes after a wait must first make sure the page still exists.
 */
#include <app/catalog_pages/bulk_items_page.h>

#include <app/catalog/bulk_update.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/store/catalog_models.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/theme.h>

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace catalog_pages {

namespace {

// Cards built in one go. With 100 matching items the list holds 40 cards, then 80, then 100 as the
// user nears the bottom.
constexpr int kCardBatch = 40;

// The screen's texts are fixed English: shown as they stand, never looked up.
QLabel* plain(const QString& text, const ui::TextStyle& style = ui::type::body,
              const QColor& color = ui::ColorStyle::text100) {
  auto* l = new QLabel(text);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

ui::CustomTextFromField* field(const QString& label, bool decimal = false) {
  auto* f = new ui::CustomTextFromField(label, false);
  if (decimal) f->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  return f;
}

// The returned box owns both the caption and the control, so hiding the box hides the pair. The
// category target in the bulk panel relies on this.
QWidget* labelled(const QString& label, QWidget* control) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xs);
  column->addWidget(plain(label, ui::type::caption, ui::ColorStyle::text200));
  column->addWidget(control);
  return box;
}

// Carries both lists from the background thread in one result, so a load brings both or neither.
struct Loaded {
  store::RecordList products, categories;
};

}  // namespace

BulkItemsUpdatePage::BulkItemsUpdatePage(QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Bulk Items Update"), parent) {
  setObjectName(QStringLiteral("BulkItemsUpdatePage"));
  addBackButton();
  setTone(Tone::colored);
  refresh_ = makeBarAction(QStringLiteral("assets/images/catalogue/refresh.png"), QStringLiteral("Refresh"),
                           [this] { load(); });
  refresh_->setObjectName(QStringLiteral("refresh"));
  addTrailing(refresh_);

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);

  search_ = makeSearchField(QString());
  search_->setHint(QString());
  column->addWidget(labelled(QStringLiteral("Search by item name or barcode"), search_));
  // Typing rebuilds the cards, which is harmless to unsaved edits because those live in the
  // buffers and not in the cards.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { showList(); });

  auto* filterRow = new QHBoxLayout;
  filter_ = new ui::FormDropDown;
  filter_->setObjectName(QStringLiteral("filter"));
  filterRow->addWidget(labelled(QStringLiteral("Filter category"), filter_), 1);
  selectVisible_ = ui::DialogBox::textAction(QString());
  selectVisible_->setObjectName(QStringLiteral("selectVisible"));
  connect(selectVisible_, &QPushButton::clicked, this, [this] { toggleVisible(); });
  filterRow->addWidget(selectVisible_, 0, Qt::AlignBottom);
  column->addLayout(filterRow);
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { showList(); });

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("items"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  cards_ = new QWidget;
  cardColumn_ = new QVBoxLayout(cards_);
  cardColumn_->setContentsMargins(0, 0, 0, 0);
  cardColumn_->setSpacing(ui::space::s);
  empty_ = plain(QStringLiteral("No items found."), ui::type::lead, ui::ColorStyle::text200);
  empty_->setAlignment(Qt::AlignCenter);
  // The empty line and the stretch must stay the last two items of this column: showList removes
  // everything before them and addMoreCards inserts just ahead of them.
  cardColumn_->addWidget(empty_);
  cardColumn_->addStretch(1);
  list_->setWidget(cards_);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    // The next batch is built 400 pixels before the end. With a maximum of 5000 that starts at
    // 4600; with a maximum below 400 any movement is enough.
    if (v >= list_->verticalScrollBar()->maximum() - 400) addMoreCards();
  });
  column->addWidget(list_, 1);

  // The bulk panel.
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("bulkPanel"));
  auto* p = new QVBoxLayout(panel);
  p->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  p->setSpacing(ui::space::s);
  heading_ = plain(QString(), ui::type::bodyLarge);
  heading_->setObjectName(QStringLiteral("bulkHeading"));
  p->addWidget(heading_);
  // The box is passed as a reference to the member pointer, so the call itself fills in applyName_
  // and its siblings. A follower is the input that belongs to the tick.
  auto addToggle = [&](QCheckBox*& box, const QString& text, QWidget* follower) {
    box = new QCheckBox(text);
    box->setFont(ui::type::body.font());
    p->addWidget(box);
    if (follower) {
      // Hidden explicitly, so that it stays hidden when the panel is shown; from then on the tick
      // decides.
      follower->setVisible(false);
      p->addWidget(follower);
      connect(box, &QCheckBox::toggled, follower, &QWidget::setVisible);
    }
  };
  newName_ = field(QStringLiteral("New item name"));
  newName_->setObjectName(QStringLiteral("newName"));
  newPrice_ = field(QStringLiteral("New price"), true);
  newPrice_->setObjectName(QStringLiteral("newPrice"));
  newVat_ = field(QStringLiteral("New VAT rate (%)"), true);
  newVat_->setObjectName(QStringLiteral("newVat"));
  auto* percent = plain(QStringLiteral("%"), ui::type::body, ui::ColorStyle::text200);
  newVat_->setSuffix(percent);
  target_ = new ui::FormDropDown;
  target_->setObjectName(QStringLiteral("targetCategory"));
  targetRow_ = labelled(QStringLiteral("New category"), target_);
  addToggle(applyName_, QStringLiteral("Apply same name to all selected"), newName_);
  addToggle(applyPrice_, QStringLiteral("Apply same price to all selected"), newPrice_);
  addToggle(applyTax_, QStringLiteral("Apply same tax to all selected items"), newVat_);
  addToggle(moveCategory_, QStringLiteral("Move selected items to one category"), targetRow_);
  const QString updateLabel = QStringLiteral("Update selected items");
  update_ = new ui::PrimaryButton(ui::ColorStyle::primary, 48, updateLabel, [this] { saveBulk(); });
  update_->setObjectName(QStringLiteral("updateSelected"));
  p->addWidget(update_);
  panelBox_ = new QScrollArea;
  panelBox_->setObjectName(QStringLiteral("bulkBox"));
  panelBox_->setWidgetResizable(true);
  panelBox_->setFrameShape(QFrame::StyledPanel);
  panelBox_->setWidget(panel);
  column->addWidget(panelBox_);

  setBody(content_);
  setBodyFillsPage(true);
  setBusy(true);
  // The heading and the select button were created with empty texts and get their first ones here.
  refreshPanel();
  // Queued, so the load starts from the event loop after the constructor has returned, and a
  // caller has time to connect to loaded().
  QMetaObject::invokeMethod(
      this, [this] { load(); }, Qt::QueuedConnection);
}

void BulkItemsUpdatePage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  // At most (height - 180) x 0.55, within 0 to 360.
  const int h = std::clamp(int((height() - 180) * 0.55), 0, 360);
  if (panelBox_) panelBox_->setMaximumHeight(h);
}

void BulkItemsUpdatePage::message(const QString& text, bool error) {
  ui::MessageBar::show(this, text, error ? ui::Palette::messageError : ui::Palette::messageSuccess);
}

// Reads everything anew and replaces the page's data in one step on the UI thread. When the read
// fails, the former products, edits and ticks stay as they were, and the list is still redrawn and
// loaded() still emitted.
QCoro::Task<> BulkItemsUpdatePage::load() {
  // Becomes null if the page is destroyed during the wait. Members may be touched after a co_await
  // only once this has been checked.
  QPointer<BulkItemsUpdatePage> self(this);
  // Set before refreshPanel, which reads it to disable the refresh button.
  loading_ = true;
  setBusy(true);
  refreshPanel();
  auto work = ui::runInBackground([] {
    auto products = store::Product::getAllChecked(std::nullopt, QStringLiteral("dish"));
    // Throwing ends the background work with the store's own error, which comes back below as
    // out.failed and is turned into the message.
    if (products.failed) throw store::DatabaseError(products.error.toStdString(), products.problem);
    auto categories = store::ProductCategory::getAllChecked();
    if (categories.failed) throw store::DatabaseError(categories.error.toStdString(), categories.problem);
    Loaded out{std::move(products.value), std::move(categories.value)};
    sortByLowerName(out.products);
    return out;
  });
  store::StoreResult<Loaded> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    message(QStringLiteral("Could not load items: ") + ui::failureText(out.error, out.problem), true);
  } else {
    products_ = std::move(out.value.products);
    categories_ = std::move(out.value.categories);
    choices_ = catalog::categoryChoices(categories_);
    // A successful load starts the buffers afresh from the records, so text typed on any card and
    // not saved is dropped here.
    names_.clear();
    prices_.clear();
    cats_.clear();
    QSet<QString> ids;
    for (const store::Record& p : products_) {
      const QString id = store::text(p, "id");
      ids.insert(id);
      names_[id] = store::text(p, "name");
      prices_[id] = catalog::startingPrice(p);
      // A category stored by its name (older bulk moves) is shown by it and
      // saved as its id.
      const QString category = store::text(p, "category");
      const std::optional<catalog::CategoryChoice> choice = catalog::choiceFor(choices_, category);
      // A value without a matching choice is kept as stored; makeCard then offers it as an extra
      // entry.
      cats_[id] = choice ? choice->id : category;
    }
    // Ticks of items that are gone are removed, otherwise the heading and the bulk check would
    // count them. The remaining ids keep their order.
    selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                   [&](const QString& id) { return !ids.contains(id); }),
                    selected_.end());
    fillCategoryPickers();
  }
  // Must come before showList, which keeps the empty line hidden while a load is under way.
  loading_ = false;
  setBusy(false);
  showList();
  Q_EMIT loaded();
}

// Refills both pickers from choices_ and restores the former choice by id, so it survives renamed
// or reordered categories.
void BulkItemsUpdatePage::fillCategoryPickers() {
  const QString chosen = filter_->currentData().toString();
  const QString target = target_->currentData().toString();
  // Clearing and filling change the current index, and the filter would answer by running showList
  // halfway through. The load calls it once afterwards.
  QSignalBlocker a(filter_), b(target_);
  filter_->clear();
  filter_->addItem(QStringLiteral("All categories"), QStringLiteral("All"));
  for (const catalog::CategoryChoice& c : choices_) filter_->addItem(c.name, c.id);
  // Nothing is chosen before the first fill, which counts as "All". A filter category that has
  // disappeared is not found and falls back to index 0, again all categories.
  const int keep = filter_->findData(chosen.isEmpty() ? QStringLiteral("All") : chosen);
  filter_->setCurrentIndex(keep < 0 ? 0 : keep);
  target_->clear();
  for (const catalog::CategoryChoice& c : choices_) target_->addItem(c.name, c.id);
  // A combo box selects its first entry by itself when it is filled. Setting -1 undoes that, so no
  // target is chosen until the user picks one; a target that has disappeared also ends at -1.
  target_->setCurrentIndex(target.isEmpty() ? -1 : target_->findData(target));
}

QStringList BulkItemsUpdatePage::visibleIds() const {
  QStringList out;
  // visible_ holds positions, not ids, so it is valid only for the products_ it was made from.
  // Whoever replaces products_ must run showList before this is used again.
  for (int i : visible_) out << store::text(products_[size_t(i)], "id");
  return out;
}

// Records the tick in selected_, which holds an id at most once, then brings the card's box and
// the panel in line. An item whose card is not built yet needs nothing more, since makeCard reads
// selected_.
void BulkItemsUpdatePage::setSelected(const QString& id, bool selected) {
  if (selected && !selected_.contains(id)) selected_ << id;
  if (!selected) selected_.removeAll(id);
  for (QCheckBox* box : cards_->findChildren<QCheckBox*>(QStringLiteral("tick_") + id)) {
    // Without the block a changed tick would come back into setSelected through toggled and
    // refresh the panel twice.
    QSignalBlocker block(box);
    box->setChecked(selected);
  }
  refreshPanel();
}

// Works on the whole filtered list, including items whose cards are not built yet. With two of
// three visible items ticked, the first press ticks the third and the next unticks all three.
// Items hidden by the filter keep their ticks.
void BulkItemsUpdatePage::toggleVisible() {
  const QStringList ids = visibleIds();
  // all_of is true for an empty range, hence the separate test for an empty list.
  const bool all = !ids.isEmpty() && std::all_of(ids.begin(), ids.end(),
                                                 [&](const QString& id) { return selected_.contains(id); });
  for (const QString& id : ids) setSelected(id, !all);
  refreshPanel();
}

// Writes to the buffers that saveOne reads, so the values can be saved without a card. A card
// already on screen shows them once showList has rebuilt it.
void BulkItemsUpdatePage::setItemTexts(const QString& id, const QString& name, const QString& price,
                                       const QString& category) {
  names_[id] = name;
  prices_[id] = price;
  cats_[id] = category;
}

// Works out the matching items, discards the cards and builds the first batch again. Anything that
// changes products_, the filter or the ticks wholesale ends here.
void BulkItemsUpdatePage::showList() {
  visible_.clear();
  const QString chosen = filter_->currentData().toString();
  std::optional<catalog::CategoryChoice> filter;
  // Before the first load the picker has no entries and its data is empty. That and "All" both
  // leave the filter unset.
  if (!chosen.isEmpty() && chosen != QStringLiteral("All"))
    for (const catalog::CategoryChoice& c : choices_)
      if (c.id == chosen) filter = c;
  for (int i = 0; i < int(products_.size()); ++i)
    if (catalog::visibleIn(products_[size_t(i)], search_->text(), filter)) visible_ << i;
  // Every card but the "No items found." line and the stretch goes.
  while (cardColumn_->count() > 2) {
    QLayoutItem* item = cardColumn_->takeAt(0);
    // takeAt gives up the layout item but not its widget. The item is deleted here, while the card
    // remains a child of cards_ until the event loop deletes it.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  made_ = 0;
  empty_->setVisible(visible_.isEmpty() && !loading_);
  addMoreCards();
  refreshPanel();
}

// Continues from made_, the number of cards already built from visible_. Once the two are equal,
// further calls do nothing, so scrolling may call this freely.
void BulkItemsUpdatePage::addMoreCards() {
  const int end = std::min<int>(int(visible_.size()), made_ + kCardBatch);
  // Inserting at count - 2 keeps list order: with five cards the column has seven items, and the
  // sixth card goes in at position 5.
  for (; made_ < end; ++made_)
    cardColumn_->insertWidget(cardColumn_->count() - 2, makeCard(products_[size_t(visible_[made_])]));
}

// Builds a card from the record and the edit buffers. The handlers capture the id and not the
// record, because a load replaces products_.
QWidget* BulkItemsUpdatePage::makeCard(const store::Record& product) {
  const QString id = store::text(product, "id");
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("card_") + id);
  card->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  column->setSpacing(ui::space::s);
  auto* top = new QHBoxLayout;
  auto* tick = new QCheckBox;
  tick->setObjectName(QStringLiteral("tick_") + id);
  // State is restored before the signal is connected, so building a card does not count as the
  // user ticking it. The text fields below follow the same order.
  tick->setChecked(selected_.contains(id));
  connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setSelected(id, on); });
  top->addWidget(tick);
  // The title is the stored name, so it stays put while the user types a new one and changes after
  // a reload.
  top->addWidget(plain(store::isNullOrMissing(product, "name") ? QStringLiteral("Unnamed item")
                                                               : store::text(product, "name"),
                       ui::type::bodyStrong),
                 1);
  column->addLayout(top);
  auto* name = field(QString());
  name->setText(names_.value(id));
  connect(name, &ui::CustomTextFromField::textChanged, this,
          [this, id](const QString& t) { names_[id] = t; });
  column->addWidget(labelled(QStringLiteral("Item name"), name));
  auto* row = new QHBoxLayout;
  auto* price = field(QString(), true);
  price->setText(prices_.value(id));
  connect(price, &ui::CustomTextFromField::textChanged, this,
          [this, id](const QString& t) { prices_[id] = t; });
  row->addWidget(labelled(QStringLiteral("Price"), price), 1);
  // Names shown, ids kept; a value that names no category stays offered as
  // it stands, last.
  auto* category = new ui::FormDropDown;
  category->setObjectName(QStringLiteral("category_") + id);
  for (const catalog::CategoryChoice& c : choices_) category->addItem(c.name, c.id);
  const QString current = cats_.value(id);
  if (!current.isEmpty() && category->findData(current) < 0) category->addItem(current, current);
  // As in the pickers, -1 clears the entry the box selected by itself, so an item without a
  // category does not appear to have the first one.
  category->setCurrentIndex(current.isEmpty() ? -1 : category->findData(current));
  // Connected last: while the box is being filled its index jumps to the first entry, and an item
  // without a category would get that one written into cats_.
  connect(category, &QComboBox::currentIndexChanged, this, [this, id, category](int index) {
    if (index >= 0) cats_[id] = category->itemData(index).toString();
  });
  row->addWidget(labelled(QStringLiteral("Category"), category), 1);
  column->addLayout(row);
  auto* save = ui::DialogBox::textAction(QString());
  const QString saveLabel = QStringLiteral("Save this item");
  save->setText(saveLabel);
  save->setObjectName(QStringLiteral("saveItem"));
  // Cards are also built while a save is running, during its reload, and must start disabled.
  // refreshPanel enables them later through the shared object name.
  save->setEnabled(!saving_);
  connect(save, &QPushButton::clicked, this, [this, id] { saveOne(id); });
  column->addWidget(save, 0, Qt::AlignRight);
  return card;
}

// Derives texts and enabled states from the current flags and ticks, so it can be called at any
// time and must be called after one of them changes.
void BulkItemsUpdatePage::refreshPanel() {
  heading_->setText(QStringLiteral("Bulk update selected items (%1)").arg(selected_.size()));
  const QStringList ids = visibleIds();
  // The same test as in toggleVisible, so the button's text names what a press will do.
  const bool all = !ids.isEmpty() && std::all_of(ids.begin(), ids.end(),
                                                 [&](const QString& id) { return selected_.contains(id); });
  selectVisible_->setText(all ? QStringLiteral("Unselect visible") : QStringLiteral("Select visible"));
  refresh_->setEnabled(!loading_ && !saving_);
  update_->setEnabled(!saving_);
  applyTax_->setEnabled(!saving_);
  newVat_->setEnabled(!saving_);
  for (QPushButton* b : cards_->findChildren<QPushButton*>(QStringLiteral("saveItem")))
    b->setEnabled(!saving_);
}

void BulkItemsUpdatePage::setSaving(bool saving) {
  // The flag goes first because refreshPanel reads it.
  saving_ = saving;
  const QString label = saving ? QStringLiteral("Updating…") : QStringLiteral("Update selected items");
  update_->setLabel(label);
  refreshPanel();
}

// Checks, asks, writes, reloads and reports, in that order. Apart from the return when a save is
// already running, each way out emits saveFinished as long as the page exists.
QCoro::Task<> BulkItemsUpdatePage::saveBulk() {
  if (saving_) co_return;
  QPointer<BulkItemsUpdatePage> self(this);
  // The inputs are copied before the question is asked, so what gets written is what was checked
  // and confirmed.
  catalog::BulkChange change;
  change.applyName = applyName_->isChecked();
  change.applyPrice = applyPrice_->isChecked();
  change.applyTax = applyTax_->isChecked();
  change.moveCategory = moveCategory_->isChecked();
  change.newName = newName_->text();
  change.newPrice = newPrice_->text();
  change.newVat = newVat_->text();
  // With nothing chosen targetCategory stays unset, and checkBulk decides whether that matters.
  if (target_->currentIndex() >= 0) change.targetCategory = target_->currentData().toString();
  const catalog::BulkCheck check = catalog::checkBulk(int(selected_.size()), change);
  if (check.message) {
    message(*check.message, true);
    Q_EMIT saveFinished();
    co_return;
  }
  const QString titleText = QStringLiteral("Confirm bulk update");
  const QString bodyText = catalog::confirmationText(int(selected_.size()), check.vat);
  auto* no = ui::DialogBox::textAction(QString(), QDialog::Rejected, ui::ColorStyle::text200);
  const QString noLabel = QStringLiteral("Cancel"), yesLabel = QStringLiteral("Update");
  no->setText(noLabel);
  auto* yes = ui::DialogBox::textAction(QString(), QDialog::Accepted);
  yes->setText(yesLabel);
  yes->setObjectName(QStringLiteral("confirm"));
  auto* box = new ui::DialogBox(titleText, bodyText, {no, yes}, this);
  box->setObjectName(QStringLiteral("confirmBulk"));
  box->setDismissible(true);
  auto asked = ui::Navigator::showDialog(box, this);
  const int answer = co_await asked;
  if (!self) co_return;
  if (answer != QDialog::Accepted) {
    Q_EMIT saveFinished();
    co_return;
  }
  setSaving(true);
  // In list order, visible or not.
  QStringList ids;
  // Items ticked in the order c, a from a list a, b, c are sent as a, c.
  for (const store::Record& p : products_)
    if (const QString id = store::text(p, "id"); selected_.contains(id)) ids << id;
  const store::Record keys = check.keys;
  // The ids and keys are captured by value, since the work runs on another thread and may outlast
  // the page.
  auto work = ui::runInBackground([ids, keys] { return catalog::applyBulk(ids, keys); });
  store::StoreResult<catalog::BulkOutcome> out = co_await work;
  if (!self) co_return;
  // After a failure the ticks stay, so the user can try again without selecting anew.
  if (out.failed) {
    message(QStringLiteral("Bulk update failed: ") + ui::failureText(out.error, out.problem), true);
  } else {
    auto again = load();
    co_await again;
    if (!self) co_return;
    // The reload has just drawn its cards with the old ticks, so the list is built once more after
    // clearing them. The summary comes last and is shown as an error if even one item failed.
    selected_.clear();
    showList();
    message(catalog::bulkSummary(out.value), out.value.failed > 0);
  }
  setSaving(false);
  Q_EMIT saveFinished();
}

// Saves the buffered values of one item. The id is taken by value because the card whose handler
// holds it may be deleted while this waits.
QCoro::Task<> BulkItemsUpdatePage::saveOne(QString id) {
  if (saving_) co_return;
  QPointer<BulkItemsUpdatePage> self(this);
  // No keys means the values were not accepted. Nothing is written then, and the edits stay on the
  // card.
  const std::optional<store::Record> keys =
      catalog::oneItemKeys(names_.value(id), prices_.value(id), cats_.value(id));
  if (!keys) {
    message(QString::fromUtf8(catalog::bulk_text::checkItem), true);
    Q_EMIT saveFinished();
    co_return;
  }
  setSaving(true);
  auto work = ui::runInBackground([id, k = *keys] { return catalog::saveOneItem(id, k); });
  store::StoreResult<bool> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    // Three outcomes: an error from the store, a completed write, and a write that reports no
    // update. Only the second reloads, so the others keep what was typed.
    message(QStringLiteral("Update failed: ") + ui::failureText(out.error, out.problem), true);
  } else if (out.value) {
    message(QString::fromUtf8(catalog::bulk_text::itemUpdated));
    auto again = load();
    co_await again;
    if (!self) co_return;
  } else {
    message(QString::fromUtf8(catalog::bulk_text::itemNotUpdated), true);
  }
  // Saving ends before the signal, so a listener finds the buttons enabled and may start the next
  // save.
  setSaving(false);
  Q_EMIT saveFinished();
}

}  // namespace catalog_pages
