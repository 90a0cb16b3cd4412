#include <app/catalog_pages/barcode_printer_page.h>

#include <app/catalog/image_fetcher.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/catalogue_pdf.h>
#include <app/catalog_pages/plugin_calls.h>
#include <app/platform/private_files.h>
#include <app/platform/tasks.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/elided_label.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>

#include <QCheckBox>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace catalog_pages {

namespace {

constexpr int kLabelCardBatch = 40;
constexpr int kLabelPicture = 55;

QString tr_(const QString& key, const i18n::TranslationValues& values = {}) {
  return ui::translate(key, values);
}

QLabel* plainLabel(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(style.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A small rounded tag: the category and the price of a card.
class Tag : public QLabel {
 public:
  explicit Tag(const QString& text) : QLabel(text) {
    setFont(ui::type::caption.font());
    setContentsMargins(ui::space::s, ui::space::xxs, ui::space::s, ui::space::xxs);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), ui::radius::s, ui::radius::s);
      p.fillPath(shape, ui::Palette::chipFill);
    }
    QLabel::paintEvent(e);
  }
};

// The picture of a card: the file at `image`, a box sign without one, a
// broken-picture sign when the file does not decode.
QLabel* productPicture(const store::Record& product) {
  auto* l = new QLabel;
  l->setFixedSize(kLabelPicture, kLabelPicture);
  l->setAlignment(Qt::AlignCenter);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  const QString path = store::text(product, "image");
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    l->setObjectName(QStringLiteral("noPicture"));
    l->setPixmap(ui::iconPixmap(ui::IconKind::inventory, ui::Palette::textMuted, 32));
    return l;
  }
  QImageReader reader(path);
  reader.setAutoTransform(true);
  reader.setScaledSize(
      reader.size().scaled(kLabelPicture * 2, kLabelPicture * 2, Qt::KeepAspectRatioByExpanding));
  const QImage image = reader.read();
  if (image.isNull()) {
    l->setObjectName(QStringLiteral("brokenPicture"));
    l->setPixmap(ui::iconPixmap(ui::IconKind::image, ui::ColorStyle::error, 32));
    return l;
  }
  l->setObjectName(QStringLiteral("picture"));
  QPixmap pm = QPixmap::fromImage(image).scaled(kLabelPicture * 2, kLabelPicture * 2,
                                                Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  pm = pm.copy((pm.width() - kLabelPicture * 2) / 2, (pm.height() - kLabelPicture * 2) / 2, kLabelPicture * 2,
               kLabelPicture * 2);
  pm.setDevicePixelRatio(2.0);
  l->setPixmap(pm);
  return l;
}

}  // namespace

// One part of the mode selector.
class ModeSegment : public ui::TapSurface {
 public:
  ModeSegment(const QString& mode, ui::Action action)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)), mode_(mode) {
    setAction(std::move(action));
    setObjectName(QStringLiteral("mode_") + mode);
    setFixedHeight(ui::metrics::icon + 2 * ui::space::s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    update();
  }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    p.fillPath(shape, selected_ ? ui::ColorStyle::primary : ui::Palette::chipFill);
    p.setFont((selected_ ? ui::type::bodyStrong : ui::type::body).font());
    p.setPen(selected_ ? ui::ColorStyle::background100 : ui::ColorStyle::text100);
    p.drawText(rect(), Qt::AlignCenter, ui::translate(mode_));
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }

 private:
  QString mode_;
  bool selected_ = false;
};

// A product's card: tapping it picks or unpicks the product; a picked card
// shows its copies between a minus and a plus.
class ItemCard : public ui::TapSurface {
 public:
  ItemCard(const store::Record& product, ui::Action tap, std::function<void(int)> step)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)) {
    setAction(std::move(tap));
    setObjectName(QStringLiteral("card_") + store::text(product, "id"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
    row->setSpacing(ui::space::m);
    tick_ = new QCheckBox;
    tick_->setObjectName(QStringLiteral("tick"));
    tick_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tick_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(tick_);
    row->addWidget(productPicture(product));
    auto* column = new QVBoxLayout;
    column->setSpacing(ui::space::xxs);
    auto* name = new ui::ElidedLabel;
    // The face first: the label measures its text in it.
    name->setFont(ui::type::bodyStrong.font());
    name->setFullText(store::isNullOrMissing(product, "name") ? tr_(QStringLiteral("Unknown"))
                                                              : store::text(product, "name"));
    name->setObjectName(QStringLiteral("name"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The name stands at the start of its line in either direction, as the
    // lines under it do, whatever script it is written in (a label would
    // follow the text's own direction).
    name->setAlignment(
        Qt::AlignAbsolute | Qt::AlignVCenter |
        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    column->addWidget(name);
    const QString barcode = store::text(product, "barcode");
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(ui::space::xs);
    if (barcode.isEmpty()) {
      auto* none =
          plainLabel(tr_(QStringLiteral("No Barcode Assigned")), ui::type::caption, ui::ColorStyle::error);
      none->setObjectName(QStringLiteral("barcode"));
      codeRow->addWidget(none);
    } else {
      auto* icon = new QLabel;
      icon->setPixmap(ui::iconPixmap(ui::IconKind::qrCode, ui::ColorStyle::text200, 14));
      codeRow->addWidget(icon);
      auto* code = plainLabel(barcode, ui::type::caption, ui::ColorStyle::text200);
      code->setObjectName(QStringLiteral("barcode"));
      codeRow->addWidget(code);
    }
    codeRow->addStretch(1);
    column->addLayout(codeRow);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(ui::space::xs);
    auto* category =
        new Tag(store::isNullOrMissing(product, "categoryName") ? tr_(QStringLiteral("Uncategorized"))
                                                                : store::text(product, "categoryName"));
    category->setObjectName(QStringLiteral("category"));
    tags->addWidget(category);
    auto* price = new Tag(catalogPriceText(product));
    price->setObjectName(QStringLiteral("price"));
    tags->addWidget(price);
    tags->addStretch(1);
    column->addLayout(tags);
    row->addLayout(column, 1);

    stepper_ = new QWidget;
    auto* s = new QHBoxLayout(stepper_);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(ui::space::xs);
    auto button = [&](const QString& objectName, const QString& sign, int by) {
      auto* b = new QToolButton;
      b->setObjectName(objectName);
      b->setText(sign);
      b->setFont(ui::type::bodyLarge.font());
      b->setAutoRaise(true);
      b->setCursor(Qt::PointingHandCursor);
      b->setFixedSize(ui::metrics::icon + ui::space::m, ui::metrics::icon + ui::space::m);
      QObject::connect(b, &QToolButton::clicked, b, [step, by] { step(by); });
      return b;
    };
    s->addWidget(button(QStringLiteral("minus"), QStringLiteral("−"), -1));
    copies_ = plainLabel(QString(), ui::type::bodyStrong, ui::ColorStyle::text100);
    copies_->setObjectName(QStringLiteral("copies"));
    copies_->setAlignment(Qt::AlignCenter);
    copies_->setMinimumWidth(ui::space::xxl);
    s->addWidget(copies_);
    s->addWidget(button(QStringLiteral("plus"), QStringLiteral("+"), 1));
    stepper_->setVisible(false);
    row->addWidget(stepper_);
  }

  void setPicked(bool picked, int copies) {
    picked_ = picked;
    tick_->setChecked(picked);
    stepper_->setVisible(picked);
    copies_->setText(QString::number(copies));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
    p.fillPath(shape, picked_ ? ui::Palette::checkoutSelectedWash : ui::ColorStyle::background100);
    p.setPen(picked_ ? ui::ColorStyle::primary : ui::Palette::cardBorder);
    p.drawPath(shape);
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }

 private:
  QCheckBox* tick_ = nullptr;
  QWidget* stepper_ = nullptr;
  QLabel* copies_ = nullptr;
  bool picked_ = false;
};

BarcodePrinterPage::BarcodePrinterPage(QWidget* parent)
    : ui::PageScaffold(QStringLiteral("Item Menu"), parent) {
  setObjectName(QStringLiteral("BarcodePrinterPage"));
  addBackButton();
  setTitleCentred(true);
  setTone(Tone::colored);
  auto barAction = [this](ui::IconKind kind, const QString& tip, const QString& name,
                          std::function<void()> run) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
    b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
    b->setIcon(ui::makeIcon(kind, ui::ColorStyle::background100));
    b->setToolTip(tr_(tip));
    connect(b, &QToolButton::clicked, this, std::move(run));
    addTrailing(b);
    return b;
  };
  gallery_ = barAction(ui::IconKind::image, QStringLiteral("Bulk Image Update from Gallery"),
                       QStringLiteral("galleryUpdate"), [this] { handleBulkImageUpdate(); });
  web_ = barAction(ui::IconKind::globe, QStringLiteral("Bulk AI Image Fetch for Selected"),
                   QStringLiteral("webFetch"), [this] { handleBulkAiImageUpdate(); });

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(ui::space::xs);
  progress_->setVisible(false);
  column->addWidget(progress_);

  auto* panel = new QWidget;
  auto* p = new QVBoxLayout(panel);
  p->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::s);
  p->setSpacing(ui::space::s);
  auto* modeRow = new QHBoxLayout;
  modeRow->setSpacing(ui::space::xs);
  for (const QString& m : {QStringLiteral("Item"), QStringLiteral("Barcode"), QStringLiteral("Category")}) {
    auto* segment = new ModeSegment(m, [this, m] { setMode(m); });
    modes_ << segment;
    modeRow->addWidget(segment, 1);
  }
  p->addLayout(modeRow);
  search_ = makeSearchField(QString());
  connect(search_, &ui::CustomTextFromField::textChanged, this,
          [this](const QString& t) { filterProducts(t); });
  p->addWidget(search_);
  auto* line = new QHBoxLayout;
  found_ = new ui::Text;
  found_->setObjectName(QStringLiteral("found"));
  found_->setFont(ui::type::bodyStrong.font());
  line->addWidget(found_);
  line->addStretch(1);
  auto* allText = new ui::Text(QStringLiteral("Select All"));
  allText->setFont(ui::type::body.font());
  line->addWidget(allText);
  selectAllBox_ = new QCheckBox;
  selectAllBox_->setObjectName(QStringLiteral("selectAll"));
  connect(selectAllBox_, &QCheckBox::toggled, this, [this](bool on) { toggleSelectAll(on); });
  line->addWidget(selectAllBox_);
  p->addLayout(line);
  column->addWidget(panel);

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("items"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  cards_ = new QWidget;
  cardColumn_ = new QVBoxLayout(cards_);
  cardColumn_->setContentsMargins(ui::space::l, 0, ui::space::l, ui::space::m);
  cardColumn_->setSpacing(ui::space::s);
  cardColumn_->addStretch(1);
  list_->setWidget(cards_);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v >= list_->verticalScrollBar()->maximum() - 400) addMoreCards();
  });
  column->addWidget(list_, 1);
  setBody(content);
  setBodyFillsPage(true);
  ui::PrimaryButton* exportButton = setBottomButton(QStringLiteral("Export PDF"), [this] { handleShare(); });
  exportButton->setObjectName(QStringLiteral("exportPdf"));
  exportButton->setButtonIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::background100));
  setMode(mode_);
  refreshHeader();
  QMetaObject::invokeMethod(
      this, [this] { loadData(); }, Qt::QueuedConnection);
}

const store::Record* BarcodePrinterPage::productOf(const QString& id) const {
  for (const store::Record& p : products_)
    if (store::text(p, "id") == id) return &p;
  return nullptr;
}

int BarcodePrinterPage::copiesOf(const QString& id) const {
  for (const auto& [picked, copies] : selection_)
    if (picked == id) return copies;
  return 0;
}

QStringList BarcodePrinterPage::shownIds() const {
  QStringList out;
  for (int i : shown_) out << store::text(products_[size_t(i)], "id");
  return out;
}

namespace {

struct LoadedProducts {
  store::RecordList products;
};

}  // namespace

QCoro::Task<> BarcodePrinterPage::loadData() {
  QPointer<BarcodePrinterPage> self(this);
  auto work = ui::runInBackground([] {
    auto products = store::Product::getAllChecked();
    if (products.failed) throw store::DatabaseError(products.error.toStdString(), products.problem);
    auto categories = store::ProductCategory::getAllChecked();
    if (categories.failed) throw store::DatabaseError(categories.error.toStdString(), categories.problem);
    QHash<QString, QString> names;
    for (const store::Record& c : categories.value)
      if (!store::isNullOrMissing(c, "id") && !store::isNullOrMissing(c, "name"))
        names.insert(store::text(c, "id"), store::text(c, "name"));
    for (store::Record& p : products.value) {
      const auto found = names.constFind(store::text(p, "category"));
      p["categoryName"] = store::toStd(found == names.constEnd() ? QStringLiteral("Uncategorized") : *found);
    }
    std::stable_sort(products.value.begin(), products.value.end(),
                     [](const store::Record& a, const store::Record& b) {
                       return store::text(a, "name").toLower() < store::text(b, "name").toLower();
                     });
    return LoadedProducts{std::move(products.value)};
  });
  store::StoreResult<LoadedProducts> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    qWarning().noquote() << QStringLiteral("Item menu load failed: ") + out.error;
  } else {
    products_ = std::move(out.value.products);
    // The search stays in its box but is not applied again: every product shows.
    shown_.clear();
    for (int i = 0; i < int(products_.size()); ++i) shown_ << i;
    showList();
  }
  Q_EMIT loaded();
}

void BarcodePrinterPage::setMode(const QString& mode) {
  mode_ = mode;
  for (ModeSegment* s : modes_) s->setSelected(s->objectName() == QStringLiteral("mode_") + mode);
  search_->setHint(
      tr_(QStringLiteral("Search by @arg0..."), {{QStringLiteral("arg0"), tr_(mode).toLower()}}));
  if (!products_.empty() || !shown_.isEmpty()) filterProducts(search_->text());
}

void BarcodePrinterPage::filterProducts(const QString& text) {
  const QString query = text.toLower().trimmed();
  const char* key = mode_ == QLatin1String("Barcode")    ? "barcode"
                    : mode_ == QLatin1String("Category") ? "categoryName"
                                                         : "name";
  shown_.clear();
  for (int i = 0; i < int(products_.size()); ++i) {
    const store::Record& p = products_[size_t(i)];
    if (query.isEmpty() || (store::find(p, key) && store::text(p, key).toLower().contains(query)))
      shown_ << i;
  }
  showList();
}

void BarcodePrinterPage::checkSelectAllState() {
  const QStringList ids = shownIds();
  selectAll_ = !ids.isEmpty() &&
               std::all_of(ids.begin(), ids.end(), [this](const QString& id) { return copiesOf(id) > 0; });
  QSignalBlocker block(selectAllBox_);
  selectAllBox_->setChecked(selectAll_);
}

void BarcodePrinterPage::toggleSelectAll(bool value) {
  selectAll_ = value;
  if (value) {
    for (const QString& id : shownIds())
      if (copiesOf(id) == 0) selection_.append({id, 1});
  } else {
    selection_.clear();
  }
  {
    QSignalBlocker block(selectAllBox_);
    selectAllBox_->setChecked(value);
  }
  for (const store::Record& p : products_) refreshCard(store::text(p, "id"));
}

void BarcodePrinterPage::toggle(const QString& id) {
  const auto at =
      std::find_if(selection_.begin(), selection_.end(), [&](const auto& e) { return e.first == id; });
  if (at != selection_.end())
    selection_.erase(at);
  else
    selection_.append({id, 1});
  refreshCard(id);
  checkSelectAllState();
}

void BarcodePrinterPage::changeCopies(const QString& id, int by) {
  for (auto& entry : selection_) {
    if (entry.first != id) continue;
    entry.second = std::max(1, entry.second + by);
    refreshCard(id);
    return;
  }
}

void BarcodePrinterPage::refreshCard(const QString& id) {
  // The cards are this page's own kind: the name finds the one.
  if (auto* card = static_cast<ItemCard*>(
          cards_->findChild<QWidget*>(QStringLiteral("card_") + id, Qt::FindDirectChildrenOnly))) {
    const int copies = copiesOf(id);
    card->setPicked(copies > 0, std::max(copies, 1));
  }
}

void BarcodePrinterPage::refreshHeader() {
  found_->setText(QStringLiteral("@arg0 Items Found"),
                  {{QStringLiteral("arg0"), QString::number(shown_.size())}});
}

void BarcodePrinterPage::showList() {
  while (cardColumn_->count() > 1) {
    QLayoutItem* item = cardColumn_->takeAt(0);
    if (item->widget()) {
      item->widget()->setParent(nullptr);
      item->widget()->deleteLater();
    }
    delete item;
  }
  made_ = 0;
  addMoreCards();
  refreshHeader();
  checkSelectAllState();
}

void BarcodePrinterPage::addMoreCards() {
  const int end = std::min<int>(int(shown_.size()), made_ + kLabelCardBatch);
  for (; made_ < end; ++made_)
    cardColumn_->insertWidget(cardColumn_->count() - 1, makeCard(products_[size_t(shown_[made_])]));
}

QWidget* BarcodePrinterPage::makeCard(const store::Record& product) {
  const QString id = store::text(product, "id");
  auto* card = new ItemCard(
      product, [this, id] { toggle(id); }, [this, id](int by) { changeCopies(id, by); });
  const int copies = copiesOf(id);
  card->setPicked(copies > 0, std::max(copies, 1));
  return card;
}

void BarcodePrinterPage::setBusyState(bool busy) {
  busy_ = busy;
  progress_->setVisible(busy);
  gallery_->setEnabled(!busy);
  web_->setEnabled(!busy);
}

QCoro::Task<> BarcodePrinterPage::handleShare() {
  QPointer<BarcodePrinterPage> self(this);
  if (selection_.isEmpty()) {
    ui::Toast::show(this, tr_(QStringLiteral("Select items first")));
    Q_EMIT shareFinished();
    co_return;
  }
  const store::RecordList items = expandSelection(products_, selection_);
  const printing::PdfFontPair fonts = cataloguePdfFonts();
  const CatalogueTexts texts = CatalogueTexts::translated();
  QString failure;
  std::shared_ptr<QTemporaryDir> folder;
  try {
    folder =
        std::make_shared<QTemporaryDir>(platform::privateTempFolder() + QStringLiteral("/catalogue_XXXXXX"));
    if (!folder->isValid()) throw std::runtime_error("no temporary folder for the document");
    const QString path = folder->filePath(QString::fromLatin1(kCataloguePdfName));
    auto work = ui::runInBackground([items, fonts, texts, path] {
      platform::writePrivateFile(path, cataloguePdf(items, fonts, texts));
      return true;
    });
    store::StoreResult<bool> built = co_await work;
    if (!self) co_return;
    if (built.failed) throw std::runtime_error(built.error.toStdString());
    auto* share = engine::plugins().get<engine::SharePlugin>("share");
    if (!share)
      throw std::runtime_error(
          tr_(QStringLiteral("Sharing is not available on this computer")).toStdString());
    const QString title = QString::fromLatin1(kCataloguePdfName);
    auto sharing = platform::awaitCallback<engine::SharePlugin::Outcome>(
        [share, path, title](auto done) { share->shareFile(path, title, std::move(done)); });
    const engine::SharePlugin::Outcome outcome = co_await sharing;
    if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    qWarning().noquote() << QStringLiteral("Catalogue PDF failed: ") + failure;
    ui::Toast::show(
        this,
        tr_(QStringLiteral("Could not create the catalogue PDF: @arg0"), {{QStringLiteral("arg0"), failure}}),
        true);
  }
  Q_EMIT shareFinished();
}

namespace {

// One picture write: only the keys the run changes, over the stored record.
bool writePicture(const QString& id, const QString& image, const QString& categoryName) {
  store::Record keys = store::Record::object();
  keys["image"] = store::toStd(image);
  keys["categoryName"] = store::toStd(categoryName);
  auto out = store::Product::patchChecked(id, keys);
  return !out.failed && out.value.has_value();
}

struct PictureRun {
  int written = 0, failed = 0;
};

}  // namespace

QCoro::Task<> BarcodePrinterPage::handleBulkImageUpdate() {
  QPointer<BarcodePrinterPage> self(this);
  if (selection_.isEmpty()) {
    ui::Toast::show(this, tr_(QStringLiteral("Please select items first to update images")));
    Q_EMIT galleryFinished();
    co_return;
  }
  QString failure;
  try {
    engine::FileDialogOptions options;
    options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)")};
    auto asking = chooseFile(false, options);
    std::optional<QString> picked = co_await asking;
    if (!self) co_return;
    if (!picked) {
      Q_EMIT galleryFinished();
      co_return;
    }
    ui::Toast::show(this, tr_(QStringLiteral("Updating images for selected items...")));
    // Each pick with its loaded category name, in pick order.
    QList<QPair<QString, QString>> targets;
    for (const auto& [id, copies] : selection_) {
      const store::Record* p = productOf(id);
      if (!p) throw std::runtime_error("No loaded product has the id " + id.toStdString());
      targets.append({id, store::text(*p, "categoryName")});
    }
    const QString image = *picked;
    auto work = ui::runInBackground([targets, image] {
      PictureRun run;
      for (const auto& [id, categoryName] : targets)
        (writePicture(id, image, categoryName) ? run.written : run.failed)++;
      return run;
    });
    store::StoreResult<PictureRun> out = co_await work;
    if (!self) co_return;
    if (out.failed) throw std::runtime_error(out.error.toStdString());
    auto again = loadData();
    co_await again;
    if (!self) co_return;
    if (out.value.failed > 0)
      failure = tr_(QStringLiteral("@arg0 of @arg1 items could not be saved"),
                    {{QStringLiteral("arg0"), QString::number(out.value.failed)},
                     {QStringLiteral("arg1"), QString::number(targets.size())}});
    else
      ui::Toast::show(this, tr_(QStringLiteral("Successfully updated images from gallery!")));
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!failure.isEmpty())
    ui::Toast::show(
        this, tr_(QStringLiteral("Error updating images: @arg0"), {{QStringLiteral("arg0"), failure}}), true);
  Q_EMIT galleryFinished();
}

QCoro::Task<> BarcodePrinterPage::handleBulkAiImageUpdate() {
  QPointer<BarcodePrinterPage> self(this);
  if (selection_.isEmpty()) {
    ui::Toast::show(this, tr_(QStringLiteral("* Please select items first for AI image fetch")));
    Q_EMIT webFinished();
    co_return;
  }
  setBusyState(true);
  // The run keeps its own copies: once started it completes its writes,
  // also when the screen is closed meanwhile.
  const QList<QPair<QString, int>> picks = selection_;
  const store::RecordList products = products_;
  int updated = 0, failed = 0;
  QString failure;
  try {
    for (const auto& [id, copies] : picks) {
      const auto found = std::find_if(products.begin(), products.end(),
                                      [&](const store::Record& p) { return store::text(p, "id") == id; });
      if (found == products.end())
        throw std::runtime_error("No loaded product has the id " + id.toStdString());
      const QString name = store::text(*found, "name").trimmed();
      if (name.isEmpty()) continue;
      auto fetching = catalog::ImageFetcherService::fetchAndSaveImage(name);
      const std::optional<QString> path = co_await fetching;
      if (!path) {
        ++failed;
        continue;
      }
      const QString productId = id, image = *path, categoryName = store::text(*found, "categoryName");
      auto writing = ui::runInBackground(
          [productId, image, categoryName] { return writePicture(productId, image, categoryName); });
      store::StoreResult<bool> wrote = co_await writing;
      if (wrote.failed || !wrote.value)
        ++failed;
      else
        ++updated;
    }
    if (self) {
      auto again = loadData();
      co_await again;
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (failure.isEmpty())
    ui::Toast::show(this, tr_(QStringLiteral("AI Fetch Complete: @arg0 updated, @arg1 failed count."),
                              {{QStringLiteral("arg0"), QString::number(updated)},
                               {QStringLiteral("arg1"), QString::number(failed)}}));
  else
    ui::Toast::show(
        this,
        tr_(QStringLiteral("Error during AI image fetching: @arg0"), {{QStringLiteral("arg0"), failure}}),
        true);
  setBusyState(false);
  Q_EMIT webFinished();
}

}  // namespace catalog_pages
