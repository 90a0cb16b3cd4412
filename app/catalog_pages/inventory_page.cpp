/*
 * Shows the products in a grid of cells, each with its stock and buttons to change it. redraw() is
 * the central path: it reads products and stock in the background if the kept copies are out of
 * date or a fresh read is asked for, filters them into listed_ by search text and category, and
 * lets showProducts() build the cells in batches that scrolling extends. adjustStock() asks for a
 * quantity, writes it in the background and redraws. redraws_ numbers the redraws so that an
 * overtaken one drops its result, and adjusting_ admits one stock write at a time.
 */
#include <app/catalog_pages/inventory_page.h>

#include <app/catalog/stock_adjustment.h>
#include <app/catalog_pages/catalog_page_parts.h>
#include <app/core/time_util.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/asset_bundle.h>
#include <app/store/catalog_models.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/product_cards.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>

#include <QCoroFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace catalog_pages {

namespace {

// Cells are made this many at a time, and more as the list is scrolled
// towards its end: a catalogue of thousands opens at once.
constexpr int kCellBatch = 48;

// Filled by the worker and moved into the page's members afterwards. An empty optional means that
// this part was not asked for, and productsCount has a meaning only together with products.
struct InventoryRead {
  std::optional<store::RecordList> products;  // none: the kept copy is current
  std::uint64_t productsCount = 0;
  std::optional<store::StockLevels> stock;
};

// The equal stretches above and below keep the widget in the middle of whatever height the box
// gets.
QWidget* centred(QWidget* w) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(w, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

QWidget* spinner() {
  auto* busy = new QProgressBar;
  // A range from 0 to 0 makes the bar show endless activity in place of a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(160, 4);
  return centred(busy);
}

// The round minus and plus under a cell: red and green.
QToolButton* stepButton(bool increase, const QString& tooltip) {
  auto* b = new QToolButton;
  // setAdjusting() finds the buttons of all cells by these two names, so they have to change
  // together.
  b->setObjectName(increase ? QStringLiteral("increase") : QStringLiteral("decrease"));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(36, 36);
  b->setIconSize(QSize(28, 28));
  // The picture is drawn at twice the 28-pixel icon size, which keeps it sharp on a screen scaled
  // by two.
  b->setIcon(QIcon(
      platform::assetPixmap(QString::fromUtf8(increase ? ui::kPlusAsset : ui::kMinusAsset), QSize(56, 56))));
  b->setToolTip(tooltip);
  return b;
}

}  // namespace

QString InventoryPage::inventoryText(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("inventory_texts.json")).text(english);
}

InventoryPage::InventoryPage(store::Record account, QWidget* parent)
    : ui::PageScaffold(inventoryText(QStringLiteral("Inventory")), parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("InventoryPage"));
  addBackButton();
  setTone(Tone::colored);
  setTitleCentred(true);
  refresh_ = makeBarAction(QStringLiteral("assets/images/catalogue/refresh.png"),
                           ui::translate(QStringLiteral("Refresh Stock")), [this] { reloadInventory(); });
  refresh_->setObjectName(QStringLiteral("refresh"));
  ledger_ = makeBarAction(QStringLiteral("assets/images/catalogue/receipt.png"),
                          inventoryText(QStringLiteral("Stock Ledger History")), [this] { openLedger(); });
  ledger_->setObjectName(QStringLiteral("stockLedger"));
  addTrailing(refresh_);
  addTrailing(ledger_);

  search_ = makeSearchField(inventoryText(QStringLiteral("Search by item name or barcode...")));
  setBarExtension(search_);
  // Typing redraws from the kept copies and goes back to the database only when they are out of
  // date.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { redraw(false); });

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  chips_ = new CategoryChipRow(inventoryText(QStringLiteral("All")));
  chips_->setLoading();
  connect(chips_, &CategoryChipRow::chosen, this, [this] { redraw(false); });
  column->addWidget(chips_);
  area_ = new QWidget;
  auto* areaColumn = new QVBoxLayout(area_);
  areaColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area_, 1);
  setBody(body);
  setBodyColor(ui::ColorStyle::background200);
  // Makes the next batch before the end comes into view: with a maximum of 5000, positions from
  // 4400 on ask for more cells. Once all are made, the call adds nothing.
  connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= scrollArea()->verticalScrollBar()->maximum() - 600) addMoreCells();
  });

  stateHook_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                       [this](Qt::ApplicationState state) { onApplicationState(state); });
  // Queued, so the first reads start from the event loop after the constructor has returned. The
  // creator can connect to categoriesLoaded() and redrawn() before either is sent, and a page
  // destroyed earlier drops the call.
  QMetaObject::invokeMethod(
      this,
      [this] {
        loadCategories();
        redraw(false);
      },
      Qt::QueuedConnection);
}

// QObject would cut this connection only in its own destructor, after the members of this class
// are gone; here they still exist.
InventoryPage::~InventoryPage() { QObject::disconnect(stateHook_); }

// Coming back to the application forces both reads, whatever the kept copies say.
void InventoryPage::onApplicationState(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) reloadInventory();
}

QCoro::Task<> InventoryPage::loadCategories() {
  QPointer<InventoryPage> self(this);
  auto work = ui::runInBackground([] { return categoriesByName(); });
  store::StoreResult<store::RecordList> out = co_await work;
  if (!self) co_return;
  // A failed read gives an empty list, so the row leaves its loading state in either case and
  // categoriesLoaded() is still sent.
  chips_->setCategories(out.failed ? store::RecordList{} : std::move(out.value));
  Q_EMIT categoriesLoaded();
}

QCoro::Task<> InventoryPage::reloadInventory() { return redraw(true); }

// Opens the ledger page, waits for the navigator to report its end and then reads products and
// stock anew. Without a navigator above this page nothing is opened.
QCoro::Task<> InventoryPage::openLedger() {
  QPointer<InventoryPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  QWidget* page = ui::makeRouteOrPlaceholder(ui::routes::kStockLedger,
                                             inventoryText(QStringLiteral("Stock Ledger History")));
  auto shown = nav->push(page);
  co_await shown;
  if (self) self->reloadInventory();
}

// With `fresh` set, both tables are read whatever their state; otherwise only what is missing or
// out of date. When nothing has to be read it runs through without waiting. redrawn() is sent by a
// redraw that reached the screen, not by one that was overtaken.
QCoro::Task<> InventoryPage::redraw(bool fresh) {
  QPointer<InventoryPage> self(this);
  // Taken before the wait to recognise an overtaken redraw: if number 4 is still reading when
  // number 5 starts, number 4 finds redraws_ at 5 afterwards and leaves without touching the page.
  const int mine = ++redraws_;
  // What is kept is used while its table has not been written since.
  const bool needProducts = fresh || !productsRead_ || productsCount_ != store::Product::writeCount();
  const bool needStock = fresh || !stockRead_ || !stock_.isCurrent();
  if (needProducts || needStock) {
    // The spinner appears only when no products are listed; otherwise the old cells stay in view
    // until the new ones replace them.
    if (!content_ || listed_.empty()) {
      if (content_) content_->deleteLater();
      content_ = spinner();
      // addMoreCells() can be called by the scroll bar at any time and must not find a grid that
      // is about to be deleted.
      flow_ = nullptr;
      area_->layout()->addWidget(content_);
    }
    auto work = ui::runInBackground([needProducts, needStock] {
      InventoryRead read;
      if (needProducts) {
        // The count first: a write made during the read moves it again.
        read.productsCount = store::Product::writeCount();
        read.products = store::Product::getAll();
      }
      if (needStock) read.stock = store::StockLevels::load();
      return read;
    });
    store::StoreResult<InventoryRead> out = co_await work;
    if (!self) co_return;
    if (mine != redraws_) co_return;  // a newer redraw shows the page
    if (!out.failed) {
      // Only the parts that were read replace the kept ones; an empty optional leaves the copy in
      // use.
      if (out.value.products) {
        products_ = std::move(*out.value.products);
        // This is the count from before the read: if it was 7 and a write during the read made it
        // 8, the next redraw sees the difference and reads again.
        productsCount_ = out.value.productsCount;
        productsRead_ = true;
        ++productReads_;
      }
      if (out.value.stock) {
        stock_ = std::move(*out.value.stock);
        stockRead_ = true;
        ++stockReads_;
      }
    } else {
      products_.clear();
      stock_ = {};
    }
  }
  // The search text and the category are taken after the wait, so the list matches what the fields
  // hold now and not what they held when the read began.
  listed_ = catalog::listedProducts(products_, search_->text(), chips_->selected());
  showProducts();
  Q_EMIT redrawn();
}

// Builds the content anew from listed_, either the empty picture or a grid. The scroll position is
// noted first and set again at the end, because replacing the content can move the bar.
void InventoryPage::showProducts() {
  const int scrolled = scrollArea()->verticalScrollBar()->value();
  if (content_) content_->deleteLater();
  flow_ = nullptr;
  made_ = 0;
  if (listed_.empty()) {
    content_ = makeEmptyListPicture(windowSizeOf(this));
  } else {
    flow_ = new TileFlow;
    content_ = flow_;
    // Enough batches are made to reach the old scroll position again. At 650 pixels, 650 / 300
    // gives 2, so the loop goes on until 48 * 3 = 144 cells exist or the list ends.
    addMoreCells();
    while (made_ < int(listed_.size()) && made_ < kCellBatch * ((scrolled / 300) + 1)) addMoreCells();
  }
  area_->layout()->addWidget(content_);
  scrollArea()->verticalScrollBar()->setValue(scrolled);
}

// Continues from made_, the number of cells already in the grid: 100 products come as 48, 48 and
// 4, and a further call adds none. While the spinner or the empty picture shows, flow_ is null and
// nothing happens.
void InventoryPage::addMoreCells() {
  if (!flow_) return;
  const int end = std::min<int>(int(listed_.size()), made_ + kCellBatch);
  for (; made_ < end; ++made_) flow_->add(makeCell(listed_[size_t(made_)]));
  // Tells the surrounding layout that the grid's size has changed, so the scroll range can follow.
  flow_->updateGeometry();
}

// Builds one cell from a record and the kept stock levels. The cell holds no reference to the
// record: its buttons capture the id, which stays usable after listed_ has been replaced.
QWidget* InventoryPage::makeCell(const store::Record& product) {
  const QString id = store::text(product, "id");
  const double stock = stock_.of(id);
  ui::ProductCardData values;
  values.name = store::text(product, "name");
  values.price = store::numberOf(product.value("price", store::Record()));
  // The low-stock tag once the item's stock was ever recorded: a new item,
  // with no stock rows yet, wears no "Only 0 left".
  if (stock_.has(id)) values.stock = stock;
  values.stockWarningLevel = store::num(product, "warningQuantity");
  const QString image = store::text(product, "image");
  if (!image.isEmpty()) values.picturePath = image;
  if (const QString food = store::text(product, "foodType"); !food.isEmpty()) values.foodType = food;
  values.currencySymbol = store::text(account_, "currencySymbol");
  values.showPicture = true;

  auto* cell = new QWidget;
  cell->setObjectName(QStringLiteral("cell_") + id);
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::xs);
  auto* card = new ui::ProductCard(std::move(values));
  card->setWindowSize(QSizeF(windowSizeOf(this)));
  column->addWidget(card, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->setSpacing(ui::space::s);
  auto* minus = stepButton(false, ui::translate(QStringLiteral("Decrease Stock")));
  auto* plus = stepButton(true, ui::translate(QStringLiteral("Increase Stock")));
  // A cell can be made by scrolling while an adjustment is being written, and setAdjusting()
  // reached only the cells that existed then; new ones therefore take the current state here.
  minus->setEnabled(!adjusting_);
  plus->setEnabled(!adjusting_);
  auto* figure = new ui::Text(catalog::stockFigure(stock));
  figure->setObjectName(QStringLiteral("stock"));
  figure->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  row->addStretch(1);
  row->addWidget(minus);
  row->addWidget(figure);
  row->addWidget(plus);
  row->addStretch(1);
  column->addLayout(row);
  connect(minus, &QToolButton::clicked, this, [this, id] { adjustStock(id, false); });
  connect(plus, &QToolButton::clicked, this, [this, id] { adjustStock(id, true); });
  // Fixed at no less than the card plus 44 pixels of height, which leaves room for the row with
  // the 36-pixel buttons.
  cell->setFixedSize(cell->sizeHint().expandedTo(card->sizeHint() + QSize(0, 44)));
  return cell;
}

// The flag goes first, so cells made later start in the same state as those changed here.
void InventoryPage::setAdjusting(bool adjusting) {
  adjusting_ = adjusting;
  for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("increase"))) b->setEnabled(!adjusting);
  for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("decrease"))) b->setEnabled(!adjusting);
}

// Covers the whole filtered list, including products whose cells have not been made yet.
QStringList InventoryPage::shownIds() const {
  QStringList out;
  for (const store::Record& p : listed_) out << store::text(p, "id");
  return out;
}

QStringList InventoryPage::shownNames() const {
  QStringList out;
  for (const store::Record& p : listed_) out << store::text(p, "name");
  return out;
}

// Asks for a quantity and an optional reason. The result is empty when the dialog ends in any way
// but Accepted or when the page is gone; the name is only shown as the dialog's text.
QCoro::Task<std::optional<InventoryPage::Adjustment>> InventoryPage::askAdjustment(QString name,
                                                                                   bool increase) {
  QPointer<InventoryPage> self(this);
  const QString title = increase ? QStringLiteral("Increase Stock") : QStringLiteral("Decrease Stock");
  auto* cancel =
      ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected, ui::ColorStyle::text200);
  auto* save = ui::DialogBox::textAction(QStringLiteral("Save"));
  save->setObjectName(QStringLiteral("save"));
  auto* box = new ui::DialogBox(title, name, {cancel, save}, this);
  box->setObjectName(QStringLiteral("adjustStock"));
  box->setDismissible(true);
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);
  auto* quantityLabel = new ui::Text(QStringLiteral("Quantity"));
  auto* quantity = new ui::CustomTextFromField(QString(), false);
  quantity->setObjectName(QStringLiteral("quantity"));
  quantity->setKeyboardType(ui::CustomTextFromField::KeyboardType::decimal);
  quantity->setText(QStringLiteral("1"));
  auto* reasonLabel = new ui::Text(QStringLiteral("Reason (Optional)"));
  auto* reason = new ui::CustomTextFromField(QString(), false);
  reason->setObjectName(QStringLiteral("reason"));
  column->addWidget(quantityLabel);
  column->addWidget(quantity);
  column->addWidget(reasonLabel);
  column->addWidget(reason);
  box->addBody(fields);
  // Shared between the click handler and this coroutine, so the answer can be read after the
  // dialog and its fields are gone. It starts empty, and an acceptance without a stored answer
  // would still return nothing.
  auto result = std::make_shared<std::optional<Adjustment>>();
  connect(save, &QPushButton::clicked, box, [box, quantity, reason, result] {
    const std::optional<double> q = catalog::adjustmentQuantity(quantity->text());
    if (!q) return;  // stays open: nothing is said about a wrong quantity
    *result = Adjustment{*q, reason->text().trimmed()};
    // The answer has to be stored before this, because closing the dialog is what lets the wait
    // below go on.
    box->done(QDialog::Accepted);
  });
  auto shown = ui::Navigator::showDialog(box, this);
  const int code = co_await shown;
  if (!self || code != QDialog::Accepted) co_return std::nullopt;
  co_return *result;
}

// The buttons are locked only after the question is answered, so cancelling has nothing to unlock.
// Each later way out with the page still alive unlocks them and ends with adjustmentFinished(); a
// cancelled question sends no signal.
QCoro::Task<> InventoryPage::adjustStock(QString productId, bool increase) {
  if (adjusting_) co_return;
  QPointer<InventoryPage> self(this);
  // The name is looked up before the wait, since listed_ may be replaced while the dialog is open.
  // It stays empty if the product is not in the list.
  QString listedName;
  for (const store::Record& p : listed_)
    if (store::text(p, "id") == productId) listedName = store::text(p, "name");
  auto asked = askAdjustment(listedName, increase);
  const std::optional<Adjustment> answer = co_await asked;
  if (!self || !answer) co_return;
  setAdjusting(true);
  // The time is taken when the answer arrives, not when the worker gets to the write.
  const QString date = core::isoLocalNow();
  auto work = ui::runInBackground([productId, listedName, a = *answer, increase, date] {
    return catalog::adjustStock(productId, listedName, a.quantity, increase, a.reason, date);
  });
  store::StoreResult<catalog::AdjustmentOutcome> out = co_await work;
  if (!self) co_return;
  if (out.failed) {
    // A call that failed as a whole is turned into the same outcome as a refused adjustment, so
    // one branch below words both.
    out.value.result = catalog::AdjustmentOutcome::Result::Failed;
    out.value.error = out.error;
    out.value.problem = out.problem;
  }
  const catalog::AdjustmentOutcome& o = out.value;
  if (o.result == catalog::AdjustmentOutcome::Result::Insufficient) {
    // The available amount is written with two decimals: a stock of 3 appears as 3.00.
    ui::showSnackBar(this, ui::translate(QString::fromUtf8(catalog::stock_text::insufficient),
                                         {{QStringLiteral("available"), QString::number(o.stock, 'f', 2)}}));
  } else if (o.result == catalog::AdjustmentOutcome::Result::Failed) {
    // The text for a product that is gone can be translated as it stands; other errors go through
    // failureText() with their problem.
    const QString reason = o.error == QString::fromUtf8(catalog::stock_text::productGone)
                               ? ui::translate(o.error)
                               : ui::failureText(o.error, o.problem);
    ui::showSnackBar(this,
                     ui::translate(QString::fromUtf8(catalog::stock_text::adjustFailed),
                                   {{QStringLiteral("reason"), reason}}),
                     true);
  }
  // Unlocked before the redraw, because makeCell() copies this state into the buttons of the new
  // cells.
  setAdjusting(false);
  if (o.ok()) {
    // Awaited, so that adjustmentFinished() follows the redraw. The new figure shows because the
    // stock is read again once isCurrent() no longer holds.
    auto again = redraw(false);
    co_await again;
    if (!self) co_return;
  }
  Q_EMIT adjustmentFinished();
}

}  // namespace catalog_pages
