/*
 * Runs a selling screen for narrow and wide windows: products are found by category chip, typed
 * text or scan, added to the cart shared through store::Cart, edited line by line and handed to
 * the checkout. Reads of the store run in background work and come back through coroutines, which
 * test a QPointer to the page after waiting before they touch it again. The methods change the
 * cart or the page's state first and then call redraw(), which derives the rows, sums, buttons,
 * chips and product area from that state. Loads carry a sequence number so that a late result
 * cannot replace a newer one.
 */
#include <app/shop_pos_pages/mobile_pos_page.h>

#include <app/core/number_text.h>
#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/pos/quotation_intake.h>
#include <app/pos/retail_pack_sales.h>
#include <app/pos/search_lookup.h>
#include <app/pos/sell_catalog.h>
#include <app/shop_pos/shop_texts.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/database.h>
#include <app/store/quotation.h>
#include <app/ui/camera_preview.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/device_routes.h>
#include <app/ui/message_bar.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/theme.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/failure_text.h>
#include <app/users/user_rights.h>

#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>

namespace shop_pos {

namespace {

using store::Record;
using store::RecordList;

Q_LOGGING_CATEGORY(lcCompact, "orbay.shop_pos")

// Shown in English in every language.
const QString kScanTip = QStringLiteral("Scan barcode");
// The test is width() < 700, so a page 699 wide is stacked and one 700 wide shows products and
// invoice side by side.
constexpr int kTwoPanesFrom = 700;
constexpr int kNarrowSteps = 370;
constexpr int kTile = 39;
constexpr int kChipHeight = 44;
constexpr int kPaymentHeight = 76;

// Returns a reference, so assigning to cart() replaces the shared cart itself. Pointers and
// references into it should not be kept across a co_await, because other code may change the cart
// meanwhile; the dialogs below look the line up again by its key.
Record& cart() { return store::Cart::cart(); }

// Turns a failed read into an exception, so the background lambdas need no error result of their
// own. The waiting methods then look at failed, error and problem on what the background work
// gives back.
[[noreturn]] void raiseStoreFailure(const QString& error, store::StorageProblem problem) {
  throw store::DatabaseError(error.toStdString(), problem);
}

// Every product, or a category's, or a search's matches, by name.
Listing listingFor(const QString& query, const std::optional<QString>& category, SearchKeys keys) {
  Listing out;
  // A typed query wins over the category: "tea" with a category given still searches the whole
  // index. The category read further down is reached only with an empty query and a category.
  if (!query.isEmpty() || !category) {
    auto index = pos::SellCatalog::searchIndex();
    if (index.failed) raiseStoreFailure(index.error, index.problem);
    const pos::SearchIndex& ix = *index.value;
    out.list = ix.products;
    if (query.isEmpty()) {
      // The index already holds the order by name, so the full list needs no sorting here. Rows
      // are positions in out.list, which is why list and rows have to come from the same read.
      out.rows = ix.byName;
      return out;
    }
    const QString needle = searchNeedle(query);
    // Walking byName instead of the products keeps the matches sorted. With byName 2, 0, 1 and
    // matches at 0 and 2, the rows become 2, 0.
    for (std::uint32_t i : ix.byName) {
      const pos::SearchKey& k = ix.keys[i];
      // A product matches when the needle occurs anywhere in one of its keys, not just at the
      // start. The box barcode counts only when the caller asked for it through keys.
      if (k.name.contains(needle) || k.secondName.contains(needle) || k.barcode.contains(needle) ||
          (keys == SearchKeys::withBoxBarcode && k.boxBarcode.contains(needle)))
        out.rows.push_back(i);
    }
    return out;
  }
  auto read = pos::SellCatalog::products(category);
  if (read.failed) raiseStoreFailure(read.error, read.problem);
  out.list = read.value;
  const RecordList& list = *read.value;
  // Pairs each lower-cased name with its position, so a name is converted once and not at each
  // comparison, and the products themselves stay where they are. For "tea", "Apple", "bread" the
  // sorted pairs give the rows 1, 2, 0.
  std::vector<std::pair<QString, std::uint32_t>> named;
  named.reserve(list.size());
  for (std::uint32_t i = 0; i < list.size(); ++i)
    named.emplace_back(store::text(list[i], "name").toLower(), i);
  // The sort is stable and compares names alone, so products with equal names keep the order in
  // which they were read.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
  out.rows.reserve(named.size());
  for (const auto& [name, i] : named) out.rows.push_back(i);
  return out;
}

QToolButton* headerTile(Sign sign, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(kTile, kTile);
  b->setIconSize({22, 22});
  b->setIcon(signIcon(sign, ui::ColorStyle::text100, 22));
  ui::setVariant(b, "barButton");
  return b;
}

QToolButton* headerPicture(const QString& asset, Sign fallback, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize({44, 48});
  b->setIcon(pictureOr(asset, signIcon(fallback, ui::ColorStyle::text100, 28), {44, 48}));
  return b;
}

}  // namespace

// ---------------------------------------------------------------- building

MobilePosPage::MobilePosPage(Record account, QWidget* parent)
    : PageScaffold(QString(), parent), account_(std::move(account)), currency_(currencyOf(account_)) {
  // The parts must exist before retranslate() and redraw(), which write to the widgets without
  // testing them for null. For the same reason a new label has to be created in one of the build
  // methods called here.
  setObjectName(QStringLiteral("compactPosPage"));
  setTopBarVisible(false);
  setBodyFillsPage(true);
  auto* root = new QWidget;
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildHeader();
  column->addWidget(header_);
  auto* middle = new QWidget(root);
  body_ = new QBoxLayout(QBoxLayout::LeftToRight, middle);
  body_->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
  body_->setSpacing(14);
  productSide_ = buildProductSide();
  buildInvoice();
  column->addWidget(middle, 1);
  column->addWidget(buildBottomBar());
  setBody(root);
  retranslate();
  // Until this call the product side and the invoice are in no layout; applyWidth() places them in
  // body_ for the first time.
  applyWidth();
  showProductArea();
  redraw();
  (void)_load();
}

// Nothing is cleared here: this destructor leaves the lines in the shared cart when the page goes.
MobilePosPage::~MobilePosPage() = default;

void MobilePosPage::buildHeader() {
  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("compactHeader"));
  ui::setVariant(header_, "topBar");
  // The header keeps its order in every language.
  header_->setLayoutDirection(Qt::LeftToRight);
  header_->setFixedHeight(ui::sell::headerHeight);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(ui::space::s, 0, ui::space::s, 0);
  row->setSpacing(ui::space::s);
  QToolButton* reset = headerPicture(pictures::kReset, Sign::restart, header_);
  reset->setObjectName(QStringLiteral("compactReset"));
  // A QCoro task starts running when it is called and goes on without being awaited, so the click
  // handlers can drop the returned task.
  connect(reset, &QToolButton::clicked, this, [this] { (void)_reset(); });
  row->addWidget(reset);
  title_ = plainLabel(QString(), header_);
  title_->setFont(ui::type::title.font());
  title_->setObjectName(QStringLiteral("compactTitle"));
  // AlignAbsolute keeps Qt from mirroring AlignLeft to the right side under a right-to-left layout
  // direction.
  title_->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(title_, 1);

  QToolButton* customer = headerTile(Sign::personAdd, header_);
  customer->setObjectName(QStringLiteral("compactAddCustomer"));
  connect(customer, &QToolButton::clicked, this, [this] { (void)_addCustomerForInvoice(); });
  QToolButton* items = headerTile(Sign::boxAdd, header_);
  items->setObjectName(QStringLiteral("compactAddItems"));
  connect(items, &QToolButton::clicked, this, [this] { (void)_openProductsForMobilePos(); });
  quotations_ = headerTile(Sign::document, header_);
  quotations_->setObjectName(QStringLiteral("compactQuotations"));
  connect(quotations_, &QToolButton::clicked, this, [this] { (void)_chooseQuotationForPos(); });
  QToolButton* records = headerTile(Sign::history, header_);
  records->setObjectName(QStringLiteral("compactRecords"));
  connect(records, &QToolButton::clicked, this, [this] { (void)_openRecords(); });
  // The order matters: retranslate() gives the tooltips to these buttons by position, so a button
  // added or moved here needs the same change in its list of tips.
  headerTiles_ = {customer, items, quotations_, records};
  for (QToolButton* b : headerTiles_) row->addWidget(b);
  // The badge is optional. It is built only when its route is registered, and the header goes
  // without it when the route yields no widget.
  if (QWidget* badge = ui::Routes::has(ui::routes::kCloudBadge)
                           ? ui::Routes::make(ui::routes::kCloudBadge, account_)
                           : nullptr) {
    badge->setParent(header_);
    row->addWidget(badge);
  }
  QToolButton* back = headerPicture(pictures::kBack, Sign::back, header_);
  back->setObjectName(QStringLiteral("compactBack"));
  connect(back, &QToolButton::clicked, this, [this] {
    // Leaving goes through the navigator that holds the page; a page outside a navigator ignores
    // the tap.
    if (ui::Navigator* nav = ui::Navigator::of(this)) nav->remove(this);
  });
  row->addWidget(back);
}

QWidget* MobilePosPage::buildProductSide() {
  auto* side = new QWidget;
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);

  const SearchBox box = makeSearchBox(side);
  search_ = box.field;
  search_->setObjectName(QStringLiteral("compactSearch"));
  scan_ = box.scan;
  scan_->setToolTip(kScanTip);
  scan_->setObjectName(QStringLiteral("compactScan"));
  column->addWidget(box.frame);
  // Text set by code is reported here as well as typed text, so code that changes the field and
  // starts its own load blocks the field's signals first.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { searchChanged(); });
  connect(scan_, &QToolButton::clicked, this, [this] { (void)_scan(); });

  auto* strip = new QScrollArea(side);
  strip->setFixedHeight(kChipHeight + ui::space::xs);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setWidgetResizable(true);
  chips_ = new QWidget;
  auto* chipRow = new QHBoxLayout(chips_);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(ui::space::s);
  strip->setWidget(chips_);
  column->addWidget(strip);

  // The pages are addressed by index in showProductArea(), so the order of the addWidget() calls
  // below is fixed: loading, blank, rows, no matches.
  products_ = new QStackedWidget(side);
  products_->addWidget(new ui::ProgressRing);  // 0: loading
  products_->addWidget(new QWidget);           // 1: nothing open
  // The model asks rowLabel() for a row's price text through this lambda, so the page decides what
  // is shown. The model is owned by the page and therefore does not outlive the captured this.
  model_ = new ProductListModel([this](const Record& p) { return rowLabel(p); }, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("compactProducts"));
  list_->setModel(model_);
  list_->setItemDelegate(new ProductRowDelegate(list_));
  // Lets the view take one row's size for all rows and skip measuring each of them, which holds
  // only while the delegate gives every row the same size.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // A tap passes true so that a product sold in packs asks for box or piece; a scan that found a
    // piece passes false.
    if (index.isValid()) (void)_add(model_->product(index.row()), true);
  });
  products_->addWidget(list_);  // 2: rows
  noMatches_ = plainLabel(QString(), side);
  noMatches_->setAlignment(Qt::AlignCenter);
  noMatches_->setFont(ui::type::lead.font());
  products_->addWidget(noMatches_);  // 3: no rows
  column->addWidget(products_, 1);
  return side;
}

void MobilePosPage::buildInvoice() {
  fold_ = new QPushButton;
  fold_->setObjectName(QStringLiteral("compactInvoiceFold"));
  ui::setVariant(fold_, "textAction");
  fold_->setCursor(Qt::PointingHandCursor);
  // Flips the flag and leaves the hiding to redraw(), which also changes the arrow and combines
  // the flag with the width.
  connect(fold_, &QPushButton::clicked, this, [this] {
    invoiceExpanded_ = !invoiceExpanded_;
    redraw();
  });
  invoiceScroll_ = new QScrollArea;
  invoiceScroll_->setFrameShape(QFrame::NoFrame);
  invoiceScroll_->setWidgetResizable(true);
  invoice_ = new QWidget;
  invoice_->setObjectName(QStringLiteral("compactInvoice"));
  auto* column = new QVBoxLayout(invoice_);
  column->setContentsMargins(0, 0, ui::space::xs, 0);
  column->setSpacing(ui::space::s);
  auto* head = new QHBoxLayout;
  auto* receipt = new QLabel(invoice_);
  receipt->setPixmap(signIcon(Sign::receipt, ui::ColorStyle::primary, 22).pixmap(22, 22));
  invoiceTitle_ = plainLabel(QString(), invoice_);
  invoiceTitle_->setFont(ui::type::bodyLarge.font());
  invoiceCount_ = plainLabel(QString(), invoice_);
  head->addWidget(receipt);
  head->addWidget(invoiceTitle_, 1);
  head->addWidget(invoiceCount_);
  column->addLayout(head);
  invoiceEmpty_ = plainLabel(QString(), invoice_);
  invoiceEmpty_->setAlignment(Qt::AlignCenter);
  invoiceEmpty_->setObjectName(QStringLiteral("compactInvoiceEmpty"));
  column->addWidget(invoiceEmpty_);
  // Starts empty; redraw() adds row views as the cart grows and reuses them afterwards.
  rows_ = new QVBoxLayout;
  rows_->setSpacing(ui::space::s);
  column->addLayout(rows_);
  auto* summary = new QFrame(invoice_);
  ui::setVariant(summary, "card");
  auto* sum = new QVBoxLayout(summary);
  auto* taxRow = new QHBoxLayout;
  taxLabel_ = plainLabel(QString(), summary);
  taxValue_ = plainLabel(QString(), summary);
  taxRow->addWidget(taxLabel_, 1);
  taxRow->addWidget(taxValue_);
  auto* rule = new QFrame(summary);
  ui::setVariant(rule, "divider");
  rule->setFixedHeight(1);
  auto* totalRow = new QHBoxLayout;
  totalLabel_ = plainLabel(QString(), summary);
  totalLabel_->setFont(ui::type::title.font());
  totalValue_ = plainLabel(QString(), summary);
  totalValue_->setFont(ui::type::title.font());
  totalValue_->setObjectName(QStringLiteral("compactInvoiceTotal"));
  totalRow->addWidget(totalLabel_, 1);
  totalRow->addWidget(totalValue_);
  sum->addLayout(taxRow);
  sum->addWidget(rule);
  sum->addLayout(totalRow);
  column->addWidget(summary);
  // Takes up the spare height so that a short invoice stays at the top of the scroll area.
  column->addStretch(1);
  invoiceScroll_->setWidget(invoice_);
}

QWidget* MobilePosPage::buildBottomBar() {
  auto* bar = new QWidget;
  ui::setVariant(bar, "bottomBar");
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(ui::space::m, ui::space::s, ui::space::m, ui::space::s);
  auto* line = new QHBoxLayout;
  bottomTotal_ = plainLabel(QString(), bar);
  bottomTotal_->setFont(ui::type::title.font());
  bottomTotal_->setObjectName(QStringLiteral("compactBottomTotal"));
  bottomCount_ = plainLabel(QString(), bar);
  line->addWidget(bottomTotal_, 1);
  line->addWidget(bottomCount_);
  column->addLayout(line);
  auto* buttons = new QHBoxLayout;
  // Builds one payment button. The picture decides its style: with a picture the button shows that
  // alone, without one it shows a sign with the text below. The text itself is set in
  // retranslate() in both cases.
  const auto payment = [&](const QString& asset, Sign fallback, const char* name, QSize picture,
                           std::function<void()> action) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedHeight(kPaymentHeight);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    // Asks for the picture at twice the size it is drawn at, so it stays sharp on dense displays;
    // a 160 by 42 button picture is requested as 320 by 84.
    const QImage image = platform::assetImage(asset, picture * 2);
    if (image.isNull()) {
      b->setIcon(signIcon(fallback, ui::ColorStyle::primary, 28));
      b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    } else {
      b->setIcon(QIcon(QPixmap::fromImage(image)));
      b->setIconSize(picture);
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    connect(b, &QToolButton::clicked, this, std::move(action));
    buttons->addWidget(b, 1);
    return b;
  };
  // The two flags are cash and card. The third button passes false for both, so the checkout is
  // told of no automatic payment.
  cash_ = payment(pictures::kCash, Sign::receipt, "compactCash", {160, 42},
                  [this] { (void)_checkout(true, false); });
  card_ = payment(pictures::kCard, Sign::receipt, "compactCard", {160, 42},
                  [this] { (void)_checkout(false, true); });
  pay_ = payment(pictures::kPay, Sign::receipt, "compactPay", {100, 48},
                 [this] { (void)_checkout(false, false); });
  column->addLayout(buttons);
  return bar;
}

// ---------------------------------------------------------------- hooks

QString MobilePosPage::titleText() const { return t(QStringLiteral("Mobile POS")); }

QString MobilePosPage::rowLabel(const Record& product) const { return money(currency_, unitPrice(product)); }

// Answering true for a line makes plus(), minus() and _editQuantity() leave it alone, and redraw()
// passes the answer to the row view. Here no line is fixed.
bool MobilePosPage::quantityFixed(const Record&) const { return false; }

// The answer is the retention that _checkout() passes on. A number, 0 included, lets the checkout
// go ahead, while an empty optional stops it and frees the buttons.
QCoro::Task<std::optional<double>> MobilePosPage::beforeCheckout() { co_return 0.0; }

// ---------------------------------------------------------------- drawing

void MobilePosPage::retranslate() {
  title_->setText(titleText());
  search_->setHint(t(QStringLiteral("Search item or barcode")));
  const QStringList tips = {t(QStringLiteral("Add Customer")), t(QStringLiteral("Add Items")),
                            t(QStringLiteral("Quotation List")), t(QStringLiteral("Records"))};
  // Pairs by index with the order set in buildHeader(); more tiles than tips would read past the
  // end of the list.
  for (int i = 0; i < headerTiles_.size(); ++i) headerTiles_[i]->setToolTip(tips[i]);
  quotations_->setVisible(offersQuotations());
  invoiceTitle_->setText(t(QStringLiteral("Invoice")));
  invoiceEmpty_->setText(t(QStringLiteral("No items in invoice")));
  noMatches_->setText(t(QStringLiteral("No matching products")));
  taxLabel_->setText(t(QStringLiteral("Tax")));
  totalLabel_->setText(t(QStringLiteral("Total")));
  const QList<std::pair<QAbstractButton*, QString>> pays = {{cash_, t(QStringLiteral("Cash"))},
                                                            {card_, t(QStringLiteral("Card"))},
                                                            {pay_, t(QStringLiteral("Pay"))}};
  for (const auto& [b, text] : pays) {
    b->setToolTip(text);
    b->setAccessibleName(text);
    // Set even on buttons that show only their picture, where the tooltip and accessible name
    // carry the word.
    b->setText(text);
  }
  for (CartRowView* row : rowViews_) row->retranslate();
  // The "All" chip is translated, so the chips are made anew. New chips start unchecked, so a
  // redraw() has to follow to mark the open category; the callers of retranslate() do that.
  rebuildChips();
}

void MobilePosPage::changeEvent(QEvent* event) {
  PageScaffold::changeEvent(event);
  // A language event can arrive while the page is still being put together; title_ is null until
  // buildHeader() has made it.
  if (event->type() == QEvent::LanguageChange && title_) {
    retranslate();
    redraw();
  }
}

void MobilePosPage::rebuildChips() {
  // The cast relies on buildProductSide() having given chips_ a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(chips_->layout());
  // Never rebuilt from a chip's own tap, so the chips can go at once (a
  // later deletion would leave the old ones on show until the loop turns).
  qDeleteAll(chipButtons_);
  // redraw() walks this list, so the deleted buttons must be out of it before anything draws
  // again.
  chipButtons_.clear();
  while (QLayoutItem* item = row->takeAt(0)) delete item;
  const auto chip = [&](const QString& text, std::optional<QString> id) {
    auto* b = new QPushButton(text, chips_);
    b->setCheckable(true);
    b->setFixedHeight(kChipHeight);
    b->setCursor(Qt::PointingHandCursor);
    // The "All" chip carries an invalid QVariant instead of an id. redraw() tells it by that, so a
    // category whose id is an empty string is still not taken for "All".
    b->setProperty("categoryId", id ? QVariant(*id) : QVariant());
    // The id is captured by value because categories_ may be replaced by a later _load() while the
    // chip is still there.
    connect(b, &QPushButton::clicked, this, [this, id] { (void)_selectCategory(id); });
    row->addWidget(b);
    chipButtons_.push_back(b);
  };
  chip(t(QStringLiteral("All")), std::nullopt);
  for (const Record& c : categories_) chip(store::text(c, "name"), store::text(c, "id"));
  row->addStretch(1);
}

QList<QAbstractButton*> MobilePosPage::categoryChips() const { return chipButtons_; }

void MobilePosPage::resizeEvent(QResizeEvent* event) {
  PageScaffold::resizeEvent(event);
  applyWidth();
}

// Moves the same widgets between two arrangements instead of building them twice, so the search
// text, the scroll position and the rows survive a resize.
void MobilePosPage::applyWidth() {
  const bool narrow = width() < kTwoPanesFrom;
  // Most resizes stay on one side of the limit and end here. The count test lets the first call
  // through, when narrow_ may already match but body_ is still empty.
  if (narrow == narrow_ && body_->count() > 0) return;
  narrow_ = narrow;
  while (body_->count() > 0) body_->takeAt(0);
  if (narrow_) {
    body_->setDirection(QBoxLayout::TopToBottom);
    body_->setSpacing(ui::space::s);
    // Stacked, products and invoice share the height 3 to 2 after the fold button has taken its
    // own height. Side by side they share the width 5 to 4, so 900 free pixels become 500 and 400.
    body_->addWidget(productSide_, 3);
    body_->addWidget(fold_);
    body_->addWidget(invoiceScroll_, 2);
  } else {
    body_->setDirection(QBoxLayout::LeftToRight);
    body_->setSpacing(14);
    body_->addWidget(productSide_, 5);
    body_->addWidget(invoiceScroll_, 4);
  }
  // Needed because the fold button and the invoice are shown or hidden by narrow_, which has just
  // changed.
  redraw();
}

void MobilePosPage::showProductArea() {
  // Loading comes first, so rows of an earlier listing are not shown during a new read. The blank
  // page needs both no open category and an empty search; otherwise an empty model means no
  // matches.
  if (loading_) {
    products_->setCurrentIndex(0);
  } else if (!categoryOpen_ && search_->text().trimmed().isEmpty()) {
    products_->setCurrentIndex(1);
  } else {
    products_->setCurrentIndex(model_->rowCount() > 0 ? 2 : 3);
  }
}

CartRowView* MobilePosPage::cartRow(const QString& key) const {
  // Hidden spare rows still carry the key they were last bound to, so visibility is tested too.
  // isVisibleTo() asks relative to the invoice and therefore works while the page itself is not on
  // screen.
  for (CartRowView* row : rowViews_)
    if (row->isVisibleTo(invoice_) && row->key() == key) return row;
  return nullptr;
}

QWidget* MobilePosPage::productArea() const { return products_->currentWidget(); }

Totals MobilePosPage::totals() const { return totalsOf(cart()); }

// The one place where state becomes display. It may be called at any time after building, and code
// that changes the cart, busy_, categoryOpen_, loading_ or the fold calls it afterwards.
void MobilePosPage::redraw() {
  ++redraws_;
  const Record& lines = cart();
  const Totals sums = totalsOf(lines);
  const QString items = t(QStringLiteral("Items"));
  const QString count = QString::number(sums.lines);
  invoiceCount_->setText(count + QLatin1Char(' ') + items);
  invoiceEmpty_->setVisible(lines.empty());
  std::size_t i = 0;
  const bool smallSteps = width() < kNarrowSteps;
  // Row views are matched to cart lines by position, not by key, and bound again on each pass. A
  // view is created only when the cart has more lines than there are views.
  for (const auto& [key, line] : lines.items()) {
    if (i == rowViews_.size()) {
      // The actions receive the key from the view when they run, so the same view can serve
      // another line after the next bind().
      CartRowView::Actions actions{
          .editPrice = [this](const QString& k) { (void)_editMobileUnitPrice(k); },
          .remove = [this](const QString& k) { remove(k); },
          .editNote = [this](const QString& k) { (void)_editItemNote(k); },
          .minus = [this](const QString& k) { minus(k); },
          .plus = [this](const QString& k) { plus(k); },
          .editQuantity = [this](const QString& k) { (void)_editQuantity(k); },
      };
      auto* view = new CartRowView(std::move(actions), invoice_);
      rows_->addWidget(view);
      rowViews_.push_back(view);
    }
    rowViews_[i]->bind(store::toQString(key), line, money(currency_, lineTotal(line)), quantityFixed(line),
                       smallSteps);
    rowViews_[i]->setVisible(true);
    ++i;
  }
  // With five views and three lines, views 0 to 2 are bound and 3 and 4 are hidden. They must not
  // be deleted here: a tap on a row's own button leads to this method while that button is still
  // handling the click.
  for (std::size_t j = i; j < rowViews_.size(); ++j) rowViews_[j]->setVisible(false);
  taxValue_->setText(money(currency_, sums.tax));
  totalValue_->setText(money(currency_, sums.total));
  bottomTotal_->setText(t(QStringLiteral("Total")) + QStringLiteral(": ") + money(currency_, sums.total));
  bottomCount_->setText(count + QLatin1Char(' ') + items);
  fold_->setText(t(QStringLiteral("Invoice")) + QStringLiteral(" (") + count + QLatin1Char(')'));
  fold_->setIcon(ui::makeIcon(invoiceExpanded_ ? ui::IconKind::expandLess : ui::IconKind::expandMore,
                              ui::ColorStyle::primary));
  fold_->setVisible(narrow_);
  // Side by side the invoice is always open; the fold flag counts only in the stacked arrangement.
  invoiceScroll_->setVisible(!narrow_ || invoiceExpanded_);
  // The decision rests on the cart and on busy_, so the three payment buttons go dead together
  // while a checkout is under way.
  const bool enabled = paymentEnabled(lines, busy_);
  for (QAbstractButton* b : {cash_, card_, pay_}) b->setEnabled(enabled);
  for (QAbstractButton* b : chipButtons_) {
    const QVariant id = b->property("categoryId");
    // A chip is marked only while a category is open. A chip with an id needs the same id
    // selected; "All" needs no id selected. Setting the state here also undoes the toggle that Qt
    // does on a checkable button when it is tapped.
    const bool on = categoryOpen_ && (id.isValid() ? selectedCategory_ && *selectedCategory_ == id.toString()
                                                   : !selectedCategory_.has_value());
    b->setChecked(on);
  }
  showProductArea();
  Record amount = Record::object();
  // The total goes to the pole display at each redraw, so the customer's figure follows the cart
  // without separate calls.
  amount["amount"] = sums.total;
  (void)ui::Routes::run(QString::fromLatin1(ui::flows::kPoleDisplay), this, amount);
}

void MobilePosPage::refreshTexts() {
  retranslate();
  redraw();
}

void MobilePosPage::lineAdded() {
  // Opens the fold so that on a stacked page the new line can be seen.
  invoiceExpanded_ = true;
  redraw();
}

void MobilePosPage::message(const QString& text, int durationMs) {
  ui::MessageBarOptions options;
  options.durationMs = durationMs;
  ui::MessageBar::show(this, text, options);
}

// ---------------------------------------------------------------- products

store::RecordList MobilePosPage::shownProducts() const {
  RecordList out;
  for (int i = 0; i < model_->rowCount(); ++i) out.push_back(model_->product(i));
  return out;
}

int MobilePosPage::shownCount() const { return model_->rowCount(); }

void MobilePosPage::setListing(Listing listing) {
  // The rows are positions in the list, so the two are handed over together and must stay a pair.
  model_->setRows(std::move(listing.list), std::move(listing.rows));
}

void MobilePosPage::clearListing() { model_->clear(); }

// Reads the categories and rebuilds the chips. Runs once from the constructor and again after the
// items screen was opened from here.
QCoro::Task<> MobilePosPage::_load() {
  QPointer<MobilePosPage> self(this);
  auto work = ui::runInBackground([] {
    auto read = store::ProductCategory::getAllChecked();
    if (read.failed) raiseStoreFailure(read.error, read.problem);
    return read.value;
  });
  auto out = co_await work;
  // The page may have been closed during the read; from here on members may be used only if it
  // still exists.
  if (!self) co_return;
  // A failed read is only logged, and the chips from an earlier read stay in use.
  if (out.failed) {
    qCDebug(lcCompact) << "Mobile POS category load failed: " << out.error;
  } else {
    categories_ = std::move(out.value);
    rebuildChips();
  }
  loading_ = false;
  redraw();
}

// Each change of the text starts its own load without waiting for the one before; the sequence
// number in _loadProducts() settles which result counts.
void MobilePosPage::searchChanged() {
  redraw();
  (void)_loadProducts();
}

// Opens a category, "All" when id is empty. Tapping the open one again closes it and goes back to
// the blank product page.
QCoro::Task<> MobilePosPage::_selectCategory(std::optional<QString> id) {
  {
    // Without the block, clearing the field would run searchChanged() and start a second load, and
    // that one would still see the old category.
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  if (categoryOpen_ && selectedCategory_ == id) {
    // Makes a read still under way outdated, so that it cannot fill the list again after the
    // category was closed.
    ++loadSeq_;
    categoryOpen_ = false;
    selectedCategory_.reset();
    clearListing();
    loading_ = false;
    redraw();
    co_return;
  }
  selectedCategory_ = id;
  categoryOpen_ = true;
  auto load = _loadProducts();
  co_await load;
}

QCoro::Task<> MobilePosPage::_loadProducts() {
  QPointer<MobilePosPage> self(this);
  // Numbers this call. If "mi" gets 1 and "mil" gets 2, and the read for 1 ends last, 1 no longer
  // equals loadSeq_ and its result is dropped.
  const int n = ++loadSeq_;
  const QString query = search_->text().trimmed();
  // Nothing to show. The number was raised before this return, so an earlier read that is still
  // running cannot bring its rows back.
  if (!categoryOpen_ && query.isEmpty()) {
    clearListing();
    loading_ = false;
    redraw();
    co_return;
  }
  loading_ = true;
  redraw();
  // A typed query searches all products, so the category is left out. selectedCategory_ keeps its
  // value, and emptying the field shows that category again.
  const std::optional<QString> category = query.isEmpty() ? selectedCategory_ : std::nullopt;
  const SearchKeys keys = searchKeys();
  // The work gets copies of the three values and does not reach into the page, which may change or
  // close while it runs.
  auto work = ui::runInBackground([query, category, keys] { return listingFor(query, category, keys); });
  auto out = co_await work;
  // An outdated call leaves without touching loading_, because the newer call has set it and will
  // clear it.
  if (!self || n != loadSeq_) co_return;
  // On failure the model keeps its previous rows, and they appear again once loading_ is cleared
  // below.
  if (out.failed) {
    qCDebug(lcCompact) << "Mobile POS product load failed: " << out.error;
    message(QStringLiteral("Could not load products: ") + ui::failureText(out.error, out.problem));
  } else {
    setListing(std::move(out.value));
  }
  loading_ = false;
  redraw();
}

// ---------------------------------------------------------------- adding

bool MobilePosPage::_addCatalogProduct(const Record& product) {
  // Returns false without redrawing when addUnit() does not add the product.
  if (!addUnit(cart(), product)) return false;
  invoiceExpanded_ = true;
  redraw();
  return true;
}

// Adds one product. With askUnit and a product sold in packs, the cashier chooses first: box is
// added here, piece falls through to the normal adding, and closing the dialog any other way adds
// nothing.
QCoro::Task<> MobilePosPage::_add(Record product, bool askUnit) {
  QPointer<MobilePosPage> self(this);
  if (askUnit && pos::RetailPackSales::enabled(product)) {
    auto* dialog = ui::Routes::make(ui::routes::kRetailPackChoice, product);
    auto* box = qobject_cast<QDialog*>(dialog);
    // The route may yield nothing or a widget that is no dialog. Nothing is added then, and the
    // widget is deleted because no one else has taken it.
    if (!box) {
      delete dialog;
      co_return;
    }
    auto asking = ui::Navigator::showDialog(box, this);
    const int answer = co_await asking;
    if (!self) co_return;
    if (answer == ui::routes::kPackBox) {
      invoiceExpanded_ = true;
      pos::RetailPackSales::addBox(product, true);
      redraw();
      co_return;
    }
    if (answer != ui::routes::kPackPiece) co_return;
  }
  _addCatalogProduct(product);
}

QCoro::Task<> MobilePosPage::_scan() {
  QPointer<MobilePosPage> self(this);
  auto scanning = ui::scanBarcode(this, false);
  const std::optional<QString> code = co_await scanning;
  // No code means the scan ended without a result, so search and cart stay as they were.
  if (!self || !code) co_return;
  auto handling = _scanned(*code);
  co_await handling;
}

QCoro::Task<> MobilePosPage::_scanned(QString code) {
  QPointer<MobilePosPage> self(this);
  {
    // Sets the code quietly because the load is started below; otherwise searchChanged() would
    // start the same load a second time.
    const QSignalBlocker quiet(search_);
    search_->setText(code);
  }
  // Keeps the product area open when the cashier later empties the field: it then lists the
  // selected category, or all products if none is selected, and not the blank page.
  categoryOpen_ = true;
  auto load = _loadProducts();
  // The matches are loaded first, then the product is added. If a newer load overtakes this one,
  // the await still returns and the scanned product is still looked up.
  co_await load;
  if (!self) co_return;
  auto after = afterScanLoad(code);
  co_await after;
}

// Decides from a fresh lookup of the code, not from the rows on screen. A box goes in as a box, a
// piece as a unit, and with another outcome the cart is unchanged and the list just shows the
// matches.
QCoro::Task<> MobilePosPage::afterScanLoad(QString code) {
  QPointer<MobilePosPage> self(this);
  auto work =
      ui::runInBackground([code] { return classicScanPick(pos::SearchLookup::codeCandidates(code), code); });
  auto out = co_await work;
  // A failed lookup ends quietly with nothing added.
  if (!self || out.failed) co_return;
  const ScanPick& pick = out.value;
  if (pick.kind == ScanPick::Kind::box) {
    invoiceExpanded_ = true;
    pos::RetailPackSales::addBox(pick.product, true);
    redraw();
  } else if (pick.kind == ScanPick::Kind::piece) {
    // The scan has already settled on the piece, so the pack question is skipped.
    auto adding = _add(pick.product, false);
    co_await adding;
  }
}

// ---------------------------------------------------------------- row actions

void MobilePosPage::plus(const QString& key) {
  const Record* line = store::find(cart(), store::toStd(key));
  // The key comes from a row view and may be out of date, so a missing line is ignored, as is one
  // whose quantity is fixed.
  if (!line || quantityFixed(*line)) return;
  plusOne(cart(), store::toStd(key));
  redraw();
}

void MobilePosPage::minus(const QString& key) {
  const Record* line = store::find(cart(), store::toStd(key));
  if (!line || quantityFixed(*line)) return;
  minusOne(cart(), store::toStd(key));
  redraw();
}

void MobilePosPage::remove(const QString& key) {
  cart().erase(store::toStd(key));
  redraw();
}

QCoro::Task<> MobilePosPage::_editQuantity(QString key) {
  QPointer<MobilePosPage> self(this);
  // This pointer is good only up to the co_await below, since the cart can change while the dialog
  // is open.
  const Record* line = store::find(cart(), store::toStd(key));
  if (!line || quantityFixed(*line)) co_return;
  FieldDialog d = makeFieldDialog(t(QStringLiteral("Quantity")), t(QStringLiteral("Cancel")),
                                  t(QStringLiteral("Save")), this);
  ui::CustomTextFromField* field =
      addField(d.dialog, QString(), quantityEditText(numAt(*line, "quantity")), true);
  // Shared between the lambda and this coroutine, so the number can still be read after the dialog
  // and its field are gone.
  auto value = std::make_shared<std::optional<double>>();
  QObject::connect(d.confirm, &QPushButton::clicked, d.dialog, [dialog = d.dialog, field, value] {
    *value = typedQuantity(field->text());
    // Closes even when typedQuantity() gives no number; the empty value then stops the method
    // below and the quantity stays as it was.
    dialog->accept();
  });
  // Focus is set from the event loop, after showDialog() has been called. With the field as
  // context the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  auto asking = ui::Navigator::showDialog(d.dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted || !*value) co_return;
  Record& lines = cart();
  // Writing through operator[] would create the key, so a line removed in the meantime would
  // return with nothing but a quantity.
  if (!lines.contains(store::toStd(key))) co_return;
  lines[store::toStd(key)]["quantity"] = **value;
  redraw();
}

QCoro::Task<> MobilePosPage::_editItemNote(QString key) {
  QPointer<MobilePosPage> self(this);
  const Record* line = store::find(cart(), store::toStd(key));
  if (!line) co_return;
  auto* removeNote = ui::DialogBox::textAction(t(QStringLiteral("Remove note")));
  FieldDialog d = makeFieldDialog(t(QStringLiteral("Special Instruction")), t(QStringLiteral("Cancel")),
                                  t(QStringLiteral("Save")), this);
  auto* field = new ui::CustomTextFromField(t(QStringLiteral("Enter item note")), false);
  field->setMinLines(2);
  field->setMaxLines(3);
  field->setText(store::text(*line, "note"));
  auto* icon = new QLabel;
  icon->setPixmap(signIcon(Sign::note, ui::ColorStyle::primary, 32).pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  d.dialog->setLeading(icon);
  d.dialog->addBody(field);
  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->addStretch(1);
  actionRow->addWidget(removeNote);
  d.dialog->addBody(actions);
  auto note = std::make_shared<QString>();
  // A third dialog result beside QDialog::Rejected, which is 0, and QDialog::Accepted, which is 1;
  // it must differ from both.
  constexpr int kRemoved = 2;
  QObject::connect(removeNote, &QPushButton::clicked, d.dialog,
                   [dialog = d.dialog] { dialog->done(kRemoved); });
  QObject::connect(d.confirm, &QPushButton::clicked, d.dialog, [dialog = d.dialog, field, note] {
    *note = field->text().trimmed();
    dialog->accept();
  });
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  auto asking = ui::Navigator::showDialog(d.dialog, this);
  const int answer = co_await asking;
  // Cancel and closing the dialog give neither value, so the note stays unchanged.
  if (!self || (answer != QDialog::Accepted && answer != kRemoved)) co_return;
  Record& lines = cart();
  if (!lines.contains(store::toStd(key))) co_return;
  // Removing the note stores an empty text and keeps the field in the line, the same as saving a
  // blank note.
  lines[store::toStd(key)]["note"] = answer == kRemoved ? std::string() : store::toStd(*note);
  redraw();
}

QCoro::Task<> MobilePosPage::_editMobileUnitPrice(QString key) {
  QPointer<MobilePosPage> self(this);
  const Record* line = store::find(cart(), store::toStd(key));
  // No price change while a checkout is under way, since that works on the same cart.
  if (!line || busy_) co_return;
  const Record opened = *line;  // the line as it stood when the dialog opened
  FieldDialog d = makeFieldDialog(t(QStringLiteral("Change item price")), t(QStringLiteral("Cancel")),
                                  t(QStringLiteral("Save")), this);
  ui::CustomTextFromField* field =
      addField(d.dialog, t(QStringLiteral("Unit price")), core::fixed2(numAt(opened, "price")), true);
  QLabel* error = plainLabel(QString());
  error->setObjectName(QStringLiteral("priceError"));
  QPalette red = error->palette();
  red.setColor(QPalette::WindowText, ui::ColorStyle::error);
  error->setPalette(red);
  error->setVisible(false);
  d.dialog->addBody(error);
  auto value = std::make_shared<std::optional<double>>();
  QObject::connect(d.confirm, &QPushButton::clicked, d.dialog, [dialog = d.dialog, field, error, value] {
    *value = typedUnitPrice(field->text());
    // An unusable price keeps the dialog open with a message, unlike the quantity dialog, which
    // closes and changes nothing.
    if (!*value) {
      error->setText(t(QStringLiteral("Enter a valid non-negative price")));
      error->setVisible(true);
      return;
    }
    dialog->accept();
  });
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  auto asking = ui::Navigator::showDialog(d.dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted || !*value) co_return;
  Record& lines = cart();
  const Record* now = store::find(lines, store::toStd(key));
  // Compares the whole line, not just its price. If its quantity went from 1 to 2 while the dialog
  // was open, the records differ and the typed price is dropped.
  if (!now || *now != opened) co_return;
  Record& target = lines[store::toStd(key)];
  // All five fields get the same number. After typing 4.50, the line gives 4.50 whichever of its
  // stored prices it is later priced from.
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalTakeaway", "originalDelivery"})
    target[k] = **value;
  redraw();
}

QCoro::Task<> MobilePosPage::_reset() {
  QPointer<MobilePosPage> self(this);
  // There is nothing to confirm for an empty cart, so no dialog opens.
  if (cart().empty()) co_return;
  auto* cancel = ui::DialogBox::textAction(t(QStringLiteral("Cancel")), QDialog::Rejected);
  auto* reset =
      ui::DialogBox::textAction(t(QStringLiteral("Reset")), QDialog::Accepted, ui::ColorStyle::error);
  auto* dialog =
      new ui::DialogBox(t(QStringLiteral("Clear current invoice?")), QString(), {cancel, reset}, this);
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  if (!self || answer != QDialog::Accepted) co_return;
  // Lines and customer details are cleared together so that the next invoice does not carry the
  // last customer's name. onInvoiceCleared() runs afterwards and finds both already empty;
  // _checkout() keeps the same order.
  cart() = Record::object();
  customerName_.reset();
  customerPhone_.reset();
  customerAddress_.reset();
  onInvoiceCleared();
  redraw();
}

// ---------------------------------------------------------------- other screens

QCoro::Task<> MobilePosPage::_openRecords() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kRecords, QStringLiteral("Sales Records"), account_));
  // No QPointer is needed here, as nothing of the page is used after the wait.
  co_await pushed;
}

QCoro::Task<> MobilePosPage::_openProductsForMobilePos() {
  QPointer<MobilePosPage> self(this);
  if (busy_) co_return;
  // The worker gets its own copy, so it never reads account_ from the page.
  const Record account = account_;
  auto check = ui::runInBackground([account] {
    return users::RetailQuickAddAccess::allows(account,
                                               {QStringLiteral("home_2"), QStringLiteral("master_4")});
  });
  auto allowed = co_await check;
  if (!self) co_return;
  // A check that could not be carried out counts as a refusal.
  if (allowed.failed || !allowed.value) {
    message(t(QStringLiteral("Access denied")));
    co_return;
  }
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed = nav->push(ui::makeRouteOrPlaceholder(ui::routes::kItems, QStringLiteral("Items"), account_));
  co_await pushed;
  if (!self) co_return;
  // Products and categories may have changed on the items screen, so the chips are read again
  // first and the listing after them. The page is tested between the two because it can close
  // during either wait.
  auto load = _load();
  co_await load;
  if (!self) co_return;
  auto products = _loadProducts();
  co_await products;
}

QCoro::Task<> MobilePosPage::_addCustomerForInvoice() {
  QPointer<MobilePosPage> self(this);
  FieldDialog d = makeFieldDialog(t(QStringLiteral("Add Customer")), t(QStringLiteral("Cancel")),
                                  t(QStringLiteral("Save")), this);
  ui::CustomTextFromField* name =
      addField(d.dialog, t(QStringLiteral("Customer Name")), customerName_.value_or(""));
  ui::CustomTextFromField* phone =
      addField(d.dialog, t(QStringLiteral("Phone Number")), customerPhone_.value_or(""));
  phone->setKeyboardType(ui::CustomTextFromField::KeyboardType::phone);
  ui::CustomTextFromField* address =
      addField(d.dialog, t(QStringLiteral("Customer Address")), customerAddress_.value_or(""));
  address->setMinLines(2);
  address->setMaxLines(2);
  QObject::connect(d.confirm, &QPushButton::clicked, d.dialog, [dialog = d.dialog, name] {
    // Only the name is required; phone and address may stay blank. An empty name leaves the dialog
    // open with what was typed.
    if (name->text().trimmed().isEmpty()) {
      ui::MessageBar::show(dialog, t(QStringLiteral("Customer name is required")));
      return;
    }
    dialog->accept();
  });
  // The texts are read when the dialog closes, before it goes away.
  auto typed = std::make_shared<std::array<QString, 3>>();
  QObject::connect(d.dialog, &QDialog::accepted, d.dialog, [name, phone, address, typed] {
    *typed = {name->text().trimmed(), phone->text().trimmed(), address->text().trimmed()};
  });
  auto asking = ui::Navigator::showDialog(d.dialog, this);
  const int answer = co_await asking;
  // Cancelling keeps the details entered earlier, which were also what the fields started with.
  if (!self || answer != QDialog::Accepted) co_return;
  customerName_ = (*typed)[0];
  customerPhone_ = (*typed)[1];
  customerAddress_ = (*typed)[2];
  message(t(QStringLiteral("Customer added")));
  redraw();
}

QCoro::Task<> MobilePosPage::_chooseQuotationForPos() {
  QPointer<MobilePosPage> self(this);
  // Quotations replace the cart, so none may be loaded during a checkout, nor on a page that does
  // not offer them.
  if (busy_ || !offersQuotations()) co_return;
  const QString failedLead = t(QStringLiteral("Could not load quotations")) + QStringLiteral(": ");
  auto reading = ui::runInBackground([] { return store::Quotation::getAll(); });
  auto read = co_await reading;
  if (!self) co_return;
  if (read.failed) {
    qCWarning(lcCompact) << "Quotation read failed:" << read.error;
    message(failedLead + ui::failureText(read.error, read.problem));
    co_return;
  }
  Record argument = Record::object();
  // The array is created first so that the picker gets an empty list, not a missing entry, when
  // there are no quotations.
  argument["quotations"] = Record::array();
  for (Record& q : read.value) argument["quotations"].push_back(std::move(q));
  argument["currency"] = store::toStd(currency_);
  QWidget* made = ui::Routes::make(ui::routes::kQuotationPicker, argument);
  auto* picker = qobject_cast<QDialog*>(made);
  if (!picker) {
    delete made;
    co_return;
  }
  auto chosen = std::make_shared<std::optional<Record>>();
  // The choice travels as a property of the picker and is copied out when it finishes, while the
  // picker still exists. Closing it without a choice leaves no convertible property, so chosen
  // stays empty and the method ends.
  QObject::connect(picker, &QDialog::finished, picker, [picker, chosen] {
    const QVariant v = picker->property(ui::routes::kChosenQuotation);
    if (v.canConvert<Record>()) *chosen = v.value<Record>();
  });
  auto picking = ui::Navigator::showDialog(picker, this);
  co_await picking;
  if (!self || !*chosen) co_return;
  // A copy held by this coroutine, so the items pointer below and the later reads of the customer
  // stay valid across the waits.
  const Record quotation = **chosen;
  const Record* items = store::find(quotation, "items");
  if (!items || !items->is_array() || items->empty()) {
    message(t(QStringLiteral("Quotation has no products")));
    co_return;
  }
  // Asks only when there are lines to lose; an empty cart is filled directly.
  if (!cart().empty()) {
    auto* cancel = ui::DialogBox::textAction(t(QStringLiteral("Cancel")), QDialog::Rejected);
    auto* load = ui::DialogBox::textAction(t(QStringLiteral("Load Quotation")), QDialog::Accepted);
    auto* confirm = new ui::DialogBox(
        t(QStringLiteral("Replace current cart?")),
        t(QStringLiteral("Loading this quotation will replace the items currently in your cart.")),
        {cancel, load}, this);
    auto asking = ui::Navigator::showDialog(confirm, this);
    const int answer = co_await asking;
    if (!self || answer != QDialog::Accepted) co_return;
  }
  // The new cart is built apart from the current one. Until every check below has passed, the
  // current cart and customer stay untouched, so a failure or a missing product leaves the invoice
  // as it was.
  auto building =
      ui::runInBackground([quotation] { return quotationIntake(quotation, pos::quotationProduct); });
  auto built = co_await building;
  if (!self) co_return;
  if (built.failed) {
    qCWarning(lcCompact) << "Quotation load failed:" << built.error;
    message(failedLead + ui::failureText(built.error, built.problem));
    co_return;
  }
  const QuotationIntake& intake = built.value;
  if (intake.outcome == QuotationIntake::Outcome::missingProduct) {
    message(t(QStringLiteral("Product missing from catalogue")) + QStringLiteral(": ") + intake.missingName);
    co_return;
  }
  if (intake.outcome == QuotationIntake::Outcome::nothingToLoad) {
    message(t(QStringLiteral("No valid products to load")));
    co_return;
  }
  // Replaces the lines instead of adding to them.
  cart() = intake.cart;
  const auto textOrNone = [&quotation](const char* k) -> std::optional<QString> {
    if (store::isNullOrMissing(quotation, k)) return std::nullopt;
    return store::text(quotation, k);
  };
  // All three are overwritten even when the quotation lacks them, so an earlier customer does not
  // stay on the new invoice.
  customerName_ = textOrNone("customerName");
  customerPhone_ = textOrNone("customerPhone");
  customerAddress_ = textOrNone("customerAddress");
  invoiceExpanded_ = true;
  redraw();
  message(t(QStringLiteral("Quotation loaded")));
}

// ---------------------------------------------------------------- checkout

QCoro::Task<> MobilePosPage::_checkout(bool cash, bool card) {
  QPointer<MobilePosPage> self(this);
  // A second tap on a payment button while the first is being handled ends here, and so does one
  // with nothing to sell.
  if (busy_ || cart().empty()) co_return;
  // Must be set before the first co_await, because other taps can be handled while this method
  // waits. Each way out that leaves the page alive has to clear it again.
  busy_ = true;
  redraw();
  auto asking = beforeCheckout();
  const std::optional<double> retention = co_await asking;
  if (!self) co_return;
  ui::Navigator* nav = ui::Navigator::of(this);
  QWidget* page = nullptr;
  // An empty retention means beforeCheckout() called the sale off. Without a navigator the page
  // could not be shown, so it is not made.
  if (retention && nav) {
    Record a = Record::object();
    a["orderType"] = "takeAway";
    a["account"] = account_;
    a["isTaxEnabled"] = true;
    a["customerName"] = store::toStd(customerName_.value_or(QString()));
    a["customerPhone"] = store::toStd(customerPhone_.value_or(QString()));
    a["customerAddress"] = store::toStd(customerAddress_.value_or(QString()));
    a["retention"] = *retention;
    // Automatic cash or card is passed on only with no retention. Cash with a retention of 5 gives
    // autoCash false, and autoCard is false as well.
    a["autoCash"] = cash && *retention == 0;
    a["autoCard"] = card && *retention == 0;
    page = ui::Routes::make(ui::routes::kCheckout, a);
  }
  // Reached when the sale was called off, when there is no navigator or when the route gave no
  // page. The cart is kept and the buttons are freed.
  if (!page) {
    busy_ = false;
    redraw();
    co_return;
  }
  auto pushed = nav->push(page);
  const QVariant result = co_await pushed;
  if (!self) co_return;
  // A result that is no Record becomes a null one, which is not an object and so counts as "not
  // cleared".
  const Record answer = result.canConvert<Record>() ? result.value<Record>() : Record();
  // Only the status "clear" empties the invoice. Coming back in another way keeps lines and
  // customer, so the cashier can go on with the sale.
  if (answer.is_object() && store::text(answer, "status") == QLatin1String("clear")) {
    cart() = Record::object();
    customerName_.reset();
    customerPhone_.reset();
    customerAddress_.reset();
    onInvoiceCleared();
  }
  busy_ = false;
  redraw();
}

}  // namespace shop_pos
