/*
 * Lists the products with their translation into a chosen language and translates the ticked ones
 * through a service. Loading, searching, changing the language and resizing all lead to a rebuild
 * of the rows, made in batches while scrolling, and one method derives the state of the controls
 * from the flags. A run works through copies of the ticked records one after another, stores each
 * answer in the background and puts the returned record back into the list. While it lasts,
 * reloading, changing the language and ticking are shut off.
 */
#include <app/catalog_pages/bulk_translation_page.h>

#include <app/catalog/item_translation.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/store/catalog_models.h>
#include <app/ui_base/background_work.h>
#include <app/ui/controls_buttons.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui_base/failure_text.h>
#include <app/ui/form_drop_down.h>
#include <app/ui/message_bar.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QCheckBox>
#include <QCoroFuture>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace catalog_pages {

namespace {

// Rows built in one go: 150 matching products give 60, then 120, then 150.
constexpr int kRowBatch = 60;

// The values fill the placeholders of the text in order, the first for @arg0 and the second for
// @arg1.
QString t(const QString& english, const QStringList& values = {}) {
  return catalog::translationText(english, values);
}

QString languageName(const QString& code) { return t(catalog::targetLanguageName(code)); }

QLabel* label(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

// At most two lines, the rest cut with "…".
void setTwoLines(QLabel* l, const QString& text, int width) {
  // Measured in the label's own font, so the font must be set before this is called.
  const QFontMetrics fm(l->font());
  QString shown = text;
  // For a width of 200 the text may take 400 pixels. A longer one is cut to 400 less four average
  // characters, 372 if those are 7 wide, because word wrap leaves some of the first line unused. A
  // width of 0 or less cuts nothing.
  if (width > 0 && fm.horizontalAdvance(text) > 2 * width)
    shown = fm.elidedText(text, l->layoutDirection() == Qt::RightToLeft ? Qt::ElideLeft : Qt::ElideRight,
                          2 * width - fm.averageCharWidth() * 4);
  // A Latin name still stands at the start side of a right to left line.
  l->setText(ui::inParagraphDirection(shown, l->layoutDirection()));
  // Caps the label even if wrapping needs a third line: a line spacing of 18 gives 38.
  l->setMaximumHeight(2 * fm.lineSpacing() + 2);
}

QString idOf(const store::Record& product) { return store::text(product, "id"); }

QWidget* divider() {
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Plain);
  QPalette p = rule->palette();
  p.setColor(QPalette::WindowText, ui::Palette::divider);
  rule->setPalette(p);
  return rule;
}

}  // namespace

BulkItemsTranslationPage::BulkItemsTranslationPage(QWidget* parent)
    : ui::PageScaffold(t(QStringLiteral("Bulk Item Translation")), parent) {
  setObjectName(QStringLiteral("BulkItemsTranslationPage"));
  addBackButton();
  setTone(Tone::colored);
  refresh_ = makeBarAction(QStringLiteral("assets/images/catalogue/refresh.png"),
                           t(QStringLiteral("Refresh items")), [this] { loadProducts(); });
  refresh_->setObjectName(QStringLiteral("refresh"));
  addTrailing(refresh_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::s);

  auto* languageRow = new QHBoxLayout;
  languageRow->setSpacing(ui::space::m);
  languageRow->addWidget(
      label(t(QStringLiteral("Target language:")), ui::type::bodyStrong, ui::ColorStyle::text100));
  picker_ = new ui::FormDropDown;
  picker_->setObjectName(QStringLiteral("language"));
  for (const char* code : catalog::kTargetCodes)
    picker_->addItem(languageName(QString::fromLatin1(code)), QString::fromLatin1(code));
  // The picker is filled and set before its signal is connected. Otherwise the first entry would
  // be reported as a choice and could replace target_ and start showList before the list is built.
  picker_->setCurrentIndex(picker_->findData(target_));
  connect(picker_, &QComboBox::currentIndexChanged, this,
          [this] { setTarget(picker_->currentData().toString()); });
  languageRow->addWidget(picker_, 1);
  column->addLayout(languageRow);

  search_ = makeSearchField(t(QStringLiteral("Search items")));
  search_->setObjectName(QStringLiteral("search"));
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { showList(); });
  column->addWidget(search_);

  auto* selectRow = new QHBoxLayout;
  selectAll_ = new QCheckBox(t(QStringLiteral("Select all visible items")));
  selectAll_->setObjectName(QStringLiteral("selectAll"));
  selectAll_->setFont(ui::type::body.font());
  // Uses clicked, which setChecked does not emit, so refreshControls can update this box without
  // changing the selection.
  connect(selectAll_, &QCheckBox::clicked, this, [this](bool on) {
    // Covers every product that matches the search, including those whose rows are not built yet.
    // Products without an id cannot be ticked and are passed over.
    for (int i : visibleProducts()) {
      const QString id = idOf(products_[size_t(i)]);
      if (!id.isEmpty()) setSelected(id, on);
    }
    showList();
  });
  selectRow->addWidget(selectAll_, 1);
  count_ = label(QString(), ui::type::caption, ui::ColorStyle::text200);
  count_->setObjectName(QStringLiteral("selectedCount"));
  count_->setWordWrap(false);
  selectRow->addWidget(count_);
  column->addLayout(selectRow);
  column->addWidget(divider());

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("items"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  rowsBox_ = new QWidget;
  rowColumn_ = new QVBoxLayout(rowsBox_);
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowColumn_->setSpacing(0);
  empty_ = label(t(QStringLiteral("No items found.")), ui::type::lead, ui::ColorStyle::text200);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignCenter);
  // The empty line stays first and the stretch last. Rows go in between, just before the stretch.
  rowColumn_->addWidget(empty_);
  rowColumn_->addStretch(1);
  list_->setWidget(rowsBox_);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    // Starts the next batch 400 pixels before the end of what is built.
    if (v >= list_->verticalScrollBar()->maximum() - 400) addMoreRows();
  });
  column->addWidget(list_, 1);

  progressBox_ = new QWidget;
  auto* progressColumn = new QVBoxLayout(progressBox_);
  progressColumn->setContentsMargins(0, 0, 0, 0);
  progressColumn->setSpacing(ui::space::xs);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(6);
  progressColumn->addWidget(progress_);
  statusLabel_ = label(QString(), ui::type::body, ui::ColorStyle::text200);
  statusLabel_->setObjectName(QStringLiteral("status"));
  progressColumn->addWidget(statusLabel_);
  column->addWidget(progressBox_);

  start_ = new ui::PrimaryButton(ui::ColorStyle::primary, 48, QString(), [this] { translateSelected(); });
  start_->setObjectName(QStringLiteral("start"));
  start_->setButtonHeight(64);
  start_->setButtonIcon(QIcon(ui::iconPixmap(ui::IconKind::translate, ui::ColorStyle::background100, 20)),
                        20);
  column->addWidget(start_);

  setBody(content);
  setBodyFillsPage(true);
  setBusy(true);
  // Gives the start button and the counter their first texts, as both were created empty.
  refreshControls();
  // Queued, so loading begins after the constructor has returned and a caller can connect to
  // loaded() first.
  QMetaObject::invokeMethod(
      this, [this] { loadProducts(); }, Qt::QueuedConnection);
}

void BulkItemsTranslationPage::resizeEvent(QResizeEvent* event) {
  ui::PageScaffold::resizeEvent(event);
  // Row texts are cut to the width of the list, so a new width needs new rows. The list then
  // starts again with its first batch.
  showList();
}

void BulkItemsTranslationPage::message(const QString& text) {
  lastMessage_ = text;
  ui::MessageBar::show(this, text);
}

QCoro::Task<> BulkItemsTranslationPage::loadProducts() {
  // A run writes its results into products_ as it goes, so the list must not be replaced during
  // one.
  if (running_) co_return;
  // Null once the page is destroyed; checked after the wait before any member is used.
  QPointer<BulkItemsTranslationPage> self(this);
  loading_ = true;
  setBusy(true);
  refreshControls();
  auto work = ui::runInBackground([] {
    auto all = store::Product::getAllChecked();
    // The error leaves the background work as an exception and arrives below as out.failed.
    if (all.failed) throw store::DatabaseError(all.error.toStdString(), all.problem);
    return std::move(all.value);
  });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  // Cleared before showList, which shows no rows while loading.
  loading_ = false;
  setBusy(false);
  if (out.failed) {
    message(t(QStringLiteral("Could not load items: @arg0"), {ui::failureText(out.error, out.problem)}));
  } else {
    // Reached only on success; after a failure the former list and ticks remain. Ticks of products
    // that no longer exist are dropped, so the counter matches what can be translated.
    products_ = std::move(out.value);
    QSet<QString> ids;
    for (const store::Record& p : products_) ids.insert(idOf(p));
    selected_.removeIf([&](const QString& id) { return !ids.contains(id); });
  }
  showList();
  Q_EMIT loaded();
}

// Finds the products whose name or second name contains the search text, ignoring case and outer
// spaces: " TEA " finds "Green Tea", and an empty search matches everything. The result holds
// positions in products_ and is out of date once that list is replaced.
QList<int> BulkItemsTranslationPage::visibleProducts() const {
  const QString query = search_->text().trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < int(products_.size()); ++i) {
    const store::Record& p = products_[size_t(i)];
    if (query.isEmpty() || store::text(p, "name").toLower().contains(query) ||
        store::text(p, "secondName").toLower().contains(query))
      out << i;
  }
  return out;
}

// Keeps an id in selected_ at most once and updates its row if there is one. A row built later
// takes its tick from selected_.
void BulkItemsTranslationPage::setSelected(const QString& id, bool selected) {
  if (id.isEmpty()) return;
  if (selected && !selected_.contains(id)) selected_ << id;
  if (!selected) selected_.removeAll(id);
  if (QCheckBox* tick = rowBox(id)) {
    // Keeps the change from coming back here through the tick's toggled signal.
    const QSignalBlocker quiet(tick);
    tick->setChecked(selected);
  }
  refreshControls();
}

// Does nothing during a run, for the current language, or for a code the picker does not offer.
void BulkItemsTranslationPage::setTarget(const QString& code) {
  if (running_ || code == target_ || picker_->findData(code) < 0) return;
  target_ = code;
  {
    const QSignalBlocker quiet(picker_);
    // Brings the picker along when the call came from elsewhere; blocked, so it does not report
    // the change back.
    picker_->setCurrentIndex(picker_->findData(code));
  }
  // The subtitles show the translation into target_, so the rows must be made again.
  showList();
}

void BulkItemsTranslationPage::showList() {
  // Goes backwards because taking an item out shifts those after it. The stretch has no widget and
  // the empty line is spared by its pointer, so rows and dividers go and both fixed items stay.
  for (int i = rowColumn_->count() - 1; i >= 0; --i) {
    QWidget* w = rowColumn_->itemAt(i)->widget();
    if (w && w != empty_) {
      rowColumn_->takeAt(i);
      w->deleteLater();
    }
  }
  visible_ = loading_ ? QList<int>() : visibleProducts();
  made_ = 0;
  empty_->setVisible(!loading_ && visible_.isEmpty());
  addMoreRows();
  refreshControls();
}

void BulkItemsTranslationPage::addMoreRows() {
  const int end = std::min<int>(int(visible_.size()), made_ + kRowBatch);
  for (; made_ < end; ++made_) {
    // A divider stands before each row except the first of the whole list. Testing made_ and not
    // the position in the batch also puts one between row 60 and row 61.
    if (made_ > 0) rowColumn_->insertWidget(rowColumn_->count() - 1, divider());
    rowColumn_->insertWidget(rowColumn_->count() - 1, makeRow(products_[size_t(visible_[made_])]));
  }
}

// Builds a row from the record, the selection and the target language, cutting both texts to the
// present width. Its object name carries the id, which is how rowBox and rowSubtitle find it
// again.
QWidget* BulkItemsTranslationPage::makeRow(const store::Record& product) {
  const QString id = idOf(product);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("row_") + id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  line->setSpacing(ui::space::m);
  auto* tick = new QCheckBox;
  tick->setObjectName(QStringLiteral("tick"));
  tick->setChecked(!id.isEmpty() && selected_.contains(id));
  tick->setEnabled(!running_ && !id.isEmpty());
  // Connected after the tick is set, so rebuilding a row does not pass for a choice by the user.
  connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setSelected(id, on); });
  line->addWidget(tick, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(ui::space::xs);
  // A viewport 700 wide gives 620, and one 250 wide gives 200 and not 170.
  const int width = std::max(200, list_->viewport()->width() - 80);
  auto* title = label(QString(), ui::type::bodyStrong, ui::ColorStyle::text100);
  title->setObjectName(QStringLiteral("title"));
  setTwoLines(title,
              store::find(product, "name") ? store::text(product, "name") : t(QStringLiteral("Unnamed item")),
              width);
  texts->addWidget(title);
  QString translated;
  // A record without a translations object, or without an entry for the target language, leaves
  // the text empty, and the subtitle then says there is no translation yet.
  if (const store::Record* map = store::find(product, "translations"); map && map->is_object())
    if (const store::Record* entry = store::find(*map, target_.toStdString()))
      translated = QString::fromStdString(store::textOf(*entry));
  auto* subtitle = label(QString(), ui::type::caption, ui::ColorStyle::text200);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  setTwoLines(subtitle,
              translated.isEmpty() ? t(QStringLiteral("No @arg0 translation yet"), {languageName(target_)})
                                   : languageName(target_) + QStringLiteral(": ") + translated,
              width);
  texts->addWidget(subtitle);
  line->addLayout(texts, 1);
  return row;
}

// Null when the product has no row at the moment, because the search hides it or scrolling has not
// reached it. Callers must allow for that.
QCheckBox* BulkItemsTranslationPage::rowBox(const QString& id) const {
  auto* row = rowsBox_->findChild<QWidget*>(QStringLiteral("row_") + id);
  return row ? row->findChild<QCheckBox*>(QStringLiteral("tick")) : nullptr;
}

QLabel* BulkItemsTranslationPage::rowSubtitle(const QString& id) const {
  auto* row = rowsBox_->findChild<QWidget*>(QStringLiteral("row_") + id);
  return row ? row->findChild<QLabel*>(QStringLiteral("subtitle")) : nullptr;
}

// Sets the controls from the flags, the counters and the selection. It leaves the row texts alone,
// which change only through showList.
void BulkItemsTranslationPage::refreshControls() {
  refresh_->setEnabled(!running_);
  picker_->setEnabled(!running_);
  selectAll_->setEnabled(!running_);
  bool all = false;
  if (!loading_) {
    const QList<int> shown = visibleProducts();
    // An empty list leaves the box unticked, and one unticked product is enough to do the same.
    all = !shown.isEmpty();
    for (int i : shown)
      if (!selected_.contains(idOf(products_[size_t(i)]))) all = false;
  }
  {
    const QSignalBlocker quiet(selectAll_);
    selectAll_->setChecked(all);
  }
  count_->setText(t(QStringLiteral("@arg0 selected"), {QString::number(selected_.size())}));
  for (QCheckBox* tick : rowsBox_->findChildren<QCheckBox*>(QStringLiteral("tick")))
    tick->setEnabled(!running_ && tick->parentWidget()->objectName() != QLatin1String("row_"));
  // The status text outlives the run, so the box stays visible with the closing summary while the
  // bar itself disappears.
  progressBox_->setVisible(running_ || !status_.isEmpty());
  progress_->setVisible(running_);
  if (total_ > 0) {
    progress_->setRange(0, total_);
    progress_->setValue(done_);
  } else {
    // A range from 0 to 0 makes Qt show a busy bar without a value.
    progress_->setRange(0, 0);
  }
  statusLabel_->setText(status_);
  statusLabel_->setVisible(!status_.isEmpty());
  start_->setLabel(running_
                       ? t(QStringLiteral("Translating…"))
                       : t(QStringLiteral("Translate selected items to @arg0"), {languageName(target_)}));
  start_->setEnabled(!running_);
}

// Translates the ticked products one by one and goes on after a failure. Each product adds one to
// either updated or failed, so for a finished run the two add up to total_. The early returns for
// a running run, an empty selection or no service do not emit runFinished.
QCoro::Task<> BulkItemsTranslationPage::translateSelected() {
  if (running_) co_return;
  if (selected_.isEmpty()) {
    message(t(QStringLiteral("Select at least one item first.")));
    co_return;
  }
  // Nothing is sent without a service: there is no built-in one.
  if (catalog::translationService().isEmpty()) {
    message(t(QStringLiteral("Translation service is not configured.")));
    co_return;
  }
  QPointer<BulkItemsTranslationPage> self(this);
  // Copies of the records and of the language keep the run independent of products_, whose entries
  // are replaced along the way.
  store::RecordList run;
  for (const store::Record& p : products_)
    if (selected_.contains(idOf(p))) run.push_back(p);
  const QString target = target_;
  // The flag and counters are set before showList, so the rows are rebuilt with their ticks
  // disabled and the bar starts at 0 of total_.
  running_ = true;
  done_ = 0;
  total_ = int(run.size());
  status_ = t(QStringLiteral("Starting translation…"));
  showList();
  int updated = 0, failed = 0;
  for (const store::Record& product : run) {
    if (!self) co_return;
    const QString id = idOf(product);
    const catalog::TranslationSource source = catalog::translationSourceOf(product, target);
    // Without an id there is nowhere to store the result, and without text nothing to translate.
    // Both count as failed and the service is not asked.
    if (id.isEmpty() || source.text.trimmed().isEmpty()) {
      ++failed;
    } else {
      auto asking = catalog::translateText(source.text, source.language, target);
      const std::optional<QString> answer = co_await asking;
      // No answer from the service counts against this product alone.
      if (!answer) {
        ++failed;
      } else {
        // Only the translation's keys: whatever a sale or an edit wrote into
        // the record meanwhile stays. A product gone meanwhile is a failure.
        const store::Record keys = catalog::translationKeys(product, target, *answer);
        auto writing = ui::runInBackground([id, keys] { return store::Product::patch(id, keys); });
        store::StoreResult<std::optional<store::Record>> written = co_await writing;
        if (!written.failed && written.value) {
          ++updated;
          // The write has succeeded and counts even if the page has gone, but products_ belongs to
          // the page and needs the check. The row on screen shows the new text after the rebuild
          // at the end of the run.
          if (self)
            for (store::Record& p : products_)
              if (idOf(p) == id) p = *written.value;
        } else {
          ++failed;
        }
      }
    }
    if (!self) co_return;
    // Counted once the product is done, failed or not: after the first of three the status reads 1
    // of 3 and the bar stands at 1.
    ++done_;
    status_ =
        t(QStringLiteral("Processing @arg0 of @arg1"), {QString::number(done_), QString::number(total_)});
    refreshControls();
  }
  if (!self) co_return;
  // Cleared before showList, which would otherwise rebuild the rows with their ticks still
  // disabled.
  running_ = false;
  status_ = t(QStringLiteral("Finished: @arg0 updated, @arg1 failed."),
              {QString::number(updated), QString::number(failed)});
  selected_.clear();
  showList();
  message(t(QStringLiteral("Translation complete: @arg0 updated, @arg1 failed."),
            {QString::number(updated), QString::number(failed)}));
  Q_EMIT runFinished();
}

}  // namespace catalog_pages
