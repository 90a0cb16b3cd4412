#include <app/catalog_pages/kitchen_page.h>

#include <app/catalog_pages/bulk_items_page.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/catalog_pages/menu_scanner_page.h>
#include <app/catalog_pages/product_editor_pages.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/preferences.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/product_cards.h>
#include <app/ui/routes.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui_base/background_work.h>
#include <app/users/account_record.h>

#include <QCoroFuture>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace catalog_pages {

namespace {

constexpr int kTileBatch = 48;

// The screens the page opens that other parts of the program provide.
constexpr const char* kImportExportRoute = "catalogImportExport";

QWidget* centredIn(QWidget* w) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(w, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

bool knownLayout(const std::optional<QString>& v) {
  return v && (*v == QLatin1String("pos1") || *v == QLatin1String("pos2") || *v == QLatin1String("pos3"));
}

}  // namespace

std::optional<QString> itemsLayout(const store::Record& account) {
  std::optional<QString> value =
      platform::Preferences::getString(QString::fromLatin1(users::kLayoutActivePref));
  if (auto e = platform::Preferences::lastError()) qDebug().noquote() << "Items layout lookup: " + *e;
  const QString id = store::text(account, "id");
  if (!knownLayout(value) && !id.isEmpty()) {
    value = platform::Preferences::getString(users::layoutPrefKey(id));
    if (auto e = platform::Preferences::lastError()) qDebug().noquote() << "Items layout lookup: " + *e;
  }
  if (!value && !store::isNullOrMissing(account, "posScreen")) value = store::text(account, "posScreen");
  return value;
}

QString KitchenPage::kitchenText(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("kitchen_texts.json")).text(english);
}

KitchenPage::KitchenPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(kitchenText(QStringLiteral("Items")), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("KitchenPage"));
  addBackButton();
  setTone(Tone::colored, ui::Palette::messageSuccess);
  setTitleCentred(true);
  auto* bulk = makeBarAction(QStringLiteral("assets/images/catalogue/edit_list.png"),
                             QStringLiteral("Bulk Items Update"), [this] { openBulkUpdate(); });
  bulk->setObjectName(QStringLiteral("bulkUpdate"));
  auto* scanner = makeBarAction(QStringLiteral("assets/images/catalogue/document_scanner.png"),
                                QStringLiteral("Bulk Menu Scanner"), [this] { openMenuScanner(); });
  scanner->setObjectName(QStringLiteral("menuScanner"));
  auto* sheets =
      makeBarAction(QStringLiteral("assets/images/catalogue/grid.png"),
                    QStringLiteral("Import / Export Categories & Items"), [this] { openImportExport(); });
  sheets->setObjectName(QStringLiteral("importExport"));
  addTrailing(bulk);
  addTrailing(scanner);
  addTrailing(sheets);

  search_ = makeSearchField(kitchenText(QStringLiteral("Search by Dish or Barcode...")));
  setBarExtension(search_);
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { redraw(); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  chips_ = new CategoryChipRow(kitchenText(QStringLiteral("All")));
  chips_->setLoading();
  connect(chips_, &CategoryChipRow::chosen, this, [this] {
    chipChosen_ = true;
    redraw();
  });
  column->addWidget(chips_);
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setObjectName(QStringLiteral("divider"));
  column->addWidget(rule);
  area_ = new QWidget;
  auto* areaColumn = new QVBoxLayout(area_);
  areaColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area_, 1);
  setBody(body);
  setBodyColor(ui::ColorStyle::background200);
  connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= scrollArea()->verticalScrollBar()->maximum() - 600) addMoreTiles();
  });

  add_ = makeFloatingAdd(this, ui::Palette::messageSuccess, {}, [this] { openAdd(); });
  add_->setObjectName(QStringLiteral("addProduct"));

  auto* busy = new QProgressBar;
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(160, 4);
  show(centredIn(busy), QStringLiteral("loading"));
  QMetaObject::invokeMethod(
      this,
      [this] {
        readItemsLayout();
        loadCategories();
      },
      Qt::QueuedConnection);
}

QCoro::Task<> KitchenPage::readItemsLayout() {
  QPointer<KitchenPage> self(this);
  const store::Record account = account_;
  auto work = ui::runInBackground([account] { return itemsLayout(account); });
  store::StoreResult<std::optional<QString>> out = co_await work;
  if (!self) co_return;
  pos2_ = out.value && *out.value == QLatin1String("pos2");
  layoutKnown_ = true;
  auto shown = redraw();
  co_await shown;
}

QCoro::Task<> KitchenPage::loadCategories() {
  QPointer<KitchenPage> self(this);
  auto work = ui::runInBackground([] { return categoriesByName(); });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  chips_->setCategories(out.failed ? store::RecordList{} : std::move(out.value));
  Q_EMIT categoriesLoaded();
}

QCoro::Task<> KitchenPage::reload() {
  QPointer<KitchenPage> self(this);
  auto categories = loadCategories();
  co_await categories;
  if (!self) co_return;
  auto shown = redraw();
  co_await shown;
}

void KitchenPage::show(QWidget* content, const QString& state) {
  if (content_) content_->deleteLater();
  content_ = content;
  areaState_ = state;
  area_->layout()->addWidget(content_);
}

QCoro::Task<> KitchenPage::redraw() {
  QPointer<KitchenPage> self(this);
  const int mine = ++redraws_;
  if (!layoutKnown_) co_return;
  if (pos2_ && !chipChosen_ && search_->text().trimmed().isEmpty()) {
    auto* hint = new ui::Text(kitchenText(QStringLiteral("Search by Dish or Barcode...")));
    hint->setTextStyle(ui::type::lead.font(), ui::ColorStyle::text200);
    flow_ = nullptr;
    listed_.clear();
    show(centredIn(hint), QStringLiteral("hint"));
    Q_EMIT redrawn();
    co_return;
  }
  const std::optional<QString> chip = chips_->selected();
  if (!read_ || readFor_ != chip || readCount_ != store::Product::writeCount()) {
    auto work = ui::runInBackground([chip] {
      std::pair<std::uint64_t, store::RecordList> out;
      out.first = store::Product::writeCount();
      if (chip) {
        // Through the category index: only the chip's products are decoded.
        for (store::Record& p : store::Product::findBy("category", store::toStd(*chip)))
          if (store::text(p, "as") == QLatin1String("dish") && store::text(p, "category") == *chip)
            out.second.push_back(std::move(p));
      } else {
        out.second = store::Product::getAll(std::nullopt, QStringLiteral("dish"));
      }
      return out;
    });
    auto out = co_await work;
    if (!self || mine != redraws_) co_return;
    products_ = out.failed ? store::RecordList{} : std::move(out.value.second);
    readCount_ = out.failed ? 0 : out.value.first;
    readFor_ = chip;
    read_ = !out.failed;
    ++productReads_;
  }
  const QString query = search_->text().trimmed().toLower();
  listed_.clear();
  for (const store::Record& p : products_)
    if (query.isEmpty() || store::text(p, "name").toLower().contains(query) ||
        store::text(p, "barcode").toLower().contains(query))
      listed_.push_back(p);
  sortByLowerName(listed_);
  made_ = 0;
  if (listed_.empty()) {
    flow_ = nullptr;
    show(makeEmptyListPicture(windowSizeOf(this)), QStringLiteral("empty"));
  } else {
    flow_ = new TileFlow;
    show(flow_, QStringLiteral("list"));
    addMoreTiles();
  }
  Q_EMIT redrawn();
}

void KitchenPage::addMoreTiles() {
  if (!flow_) return;
  const int end = std::min<int>(int(listed_.size()), made_ + kTileBatch);
  const QSizeF window(windowSizeOf(this));
  const QString currency = store::text(account_, "currencySymbol");
  for (; made_ < end; ++made_) {
    const store::Record& p = listed_[size_t(made_)];
    const QString id = store::text(p, "id");
    auto number = [&](const char* key) {
      return store::parseNumber(store::toStd(store::text(p, key).trimmed()));
    };
    ui::ProductCardData values;
    values.name = store::text(p, "name");
    values.price = number("price");
    values.stock = number("quantity");
    values.stockWarningLevel = number("warningQuantity");
    if (const QString image = store::text(p, "image"); !image.isEmpty()) values.picturePath = image;
    if (const QString food = store::text(p, "foodType"); !food.isEmpty()) values.foodType = food;
    values.currencySymbol = currency;
    values.showPicture = true;
    values.onTap = [this, id] { openEdit(id); };
    auto* card = new ui::ProductCard(std::move(values));
    card->setObjectName(QStringLiteral("tile_") + id);
    card->setWindowSize(window);
    flow_->add(card);
  }
  flow_->updateGeometry();
}

QStringList KitchenPage::shownIds() const {
  QStringList out;
  for (const store::Record& p : listed_) out << store::text(p, "id");
  return out;
}

QStringList KitchenPage::shownNames() const {
  QStringList out;
  for (const store::Record& p : listed_) out << store::text(p, "name");
  return out;
}

QCoro::Task<> KitchenPage::openAndReload(QWidget* page) {
  QPointer<KitchenPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) {
    delete page;
    co_return;
  }
  auto shown = nav->push(page);
  co_await shown;
  if (!self) co_return;
  auto again = reload();
  co_await again;
}

QCoro::Task<> KitchenPage::openAdd() { return openAndReload(new AddKitchenDish(account_)); }

QCoro::Task<> KitchenPage::openEdit(QString productId) {
  return openAndReload(new EditKitchenDish(std::move(productId), account_));
}

QCoro::Task<> KitchenPage::openBulkUpdate() { return openAndReload(new BulkItemsUpdatePage); }

QCoro::Task<> KitchenPage::openMenuScanner() { return openAndReload(new BulkMenuScannerPage(account_)); }

QCoro::Task<> KitchenPage::openImportExport() {
  return openAndReload(ui::makeRouteOrPlaceholder(QString::fromLatin1(kImportExportRoute),
                                                  QStringLiteral("Import / Export Categories & Items")));
}

}  // namespace catalog_pages
