/*
 * Runs the selling screen: a header with search and actions, a category strip, a product grid and
 * the cart, either as a side panel or as a dialog on smaller windows. The cart is the shared
 * store::Cart::cart(), not a member, so code that changes it must call redrawCart() afterwards to
 * bring sheets, card quantities, cart button and pole display up to date. Catalog, stock, category
 * and quotation reads run in the background as coroutines; after a wait they check a QPointer to
 * the page before touching it, because the page may have closed meanwhile. Width decides the
 * layout through applyWidthClass(), and redraw() refreshes everything in the order the parts
 * depend on each other. The cart's tax state, taxOn_, starts from the stored global switch and is
 * passed to each function that adds or prices lines.
 */
#include <app/pos_pages/point_of_sale_page.h>

#include <app/core/calculations.h>
#include <app/i18n/app_locale.h>
#include <app/i18n/screen_texts.h>
#include <app/platform/asset_bundle.h>
#include <app/platform/preferences.h>
#include <app/platform/retail_window.h>
#include <app/pos/cart_lines.h>
#include <app/pos/pos_icons.h>
#include <app/pos/retail_pack_sales.h>
#include <app/pos/search_lookup.h>
#include <app/pos/tax_switch.h>
#include <app/pos_pages/card_flow.h>
#include <app/pos_pages/cart_sheet.h>
#include <app/pos_pages/checkout_page.h>
#include <app/pos_pages/cloud_badge.h>
#include <app/pos_pages/pos_widgets.h>
#include <app/pos_pages/quotation_picker.h>
#include <app/pos_pages/retail_pack_dialog.h>
#include <app/pos_pages/serial_customer_display.h>
#include <app/pos_pages/variant_dialogs.h>
#include <app/store/cart.h>
#include <app/store/catalog_models.h>
#include <app/store/quotation.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/device_routes.h>
#include <app/ui/layout_util.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/product_cards.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/failure_text.h>
#include <app/users/account_record.h>
#include <app/users/user_rights.h>

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace pos {

namespace {

using store::Record;
using store::RecordList;

// The toggles are read and written under these keys, so changing a key's text would lose the
// choice already stored on a till.
const char* const kProductImagesKey = "pos_show_product_images";
const char* const kCategoryImagesKey = "pos_show_category_images";
const char* const kResetAsset = "assets/images/pos/reset2.png";
const char* const kBackAsset = "assets/images/pos/back2.png";
const char* const kCartAsset = "assets/images/pos/cart.jpg";
const char* const kAllAsset = "assets/images/all4.png";
const char* const kEmptyAsset = "assets/images/2748558.png";

// A missing, non-array or empty list makes an ordinary product, which a tap adds without asking
// for a variant.
bool hasVariants(const Record& p) {
  const Record* v = store::find(p, "variants");
  return v && v->is_array() && !v->empty();
}

QString lowerName(const Record& p) { return store::text(p, "name").toLower(); }

// The records a load shows: sorted by name, then filtered by the query.
RecordList shownProducts(const RecordList& all, const QString& query) {
  // Each lowercased name is computed once and kept with its record, so sorting does not convert it
  // again. The pointers refer into all, which must stay unchanged until the copies are made at the
  // end.
  std::vector<std::pair<QString, const Record*>> keyed;
  keyed.reserve(all.size());
  for (const Record& p : all) {
    // The query must arrive trimmed and in lower case, as loadProducts() prepares it, since only
    // the record's side is converted here. Matching is by part: "12" finds the barcode 8812.
    if (!query.isEmpty()) {
      const QString barcode = store::text(p, "barcode").trimmed().toLower();
      const bool hit = lowerName(p).contains(query) ||
                       store::text(p, "secondName").toLower().contains(query) ||
                       (!barcode.isEmpty() && barcode.contains(query)) ||
                       RetailPackSales::code(p).toLower().contains(query);
      if (!hit) continue;
    }
    keyed.emplace_back(lowerName(p), &p);
  }
  // A stable sort keeps products of equal name in the order they were read, so they do not swap
  // places between loads. The comparison goes by character code, which puts "é" after "z".
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  RecordList out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(*k.second);
  return out;
}

QToolButton* headerButton(const char* name) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setFixedSize(ui::metrics::barButton + ui::space::xs, ui::metrics::barButton + ui::space::xs);
  ui::setVariant(b, "barButton");
  return b;
}

// The asset is requested at twice the logical size to stay sharp on dense screens, and the drawn
// fallback is used when it cannot be loaded.
QIcon pictureOr(const char* asset, const QIcon& fallback, int size) {
  const QImage image = platform::assetImage(QString::fromLatin1(asset), QSize(size, size) * 2);
  if (image.isNull()) return fallback;
  return QIcon(QPixmap::fromImage(image));
}

// The crossed-out picture and grid signs of the two picture toggles.
QIcon crossedPicture(const QColor& color, int size) {
  QPixmap pm = ui::iconPixmap(ui::IconKind::image, color, size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(2, 2), QPointF(size - 2, size - 2));
  return QIcon(pm);
}

// A sign drawn on a transparent square of `size` logical pixels, at twice
// the resolution.
template <class Draw>
QIcon drawnSign(int size, Draw draw) {
  // The device pixel ratio lets draw work in logical coordinates: for size 24 it paints on a 24 x
  // 24 area backed by 48 x 48 pixels.
  QPixmap pm(QSize(size, size) * 2);
  pm.setDevicePixelRatio(2.0);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // Painting has to end before the pixmap is handed on, since the painter is still active on it
  // until then.
  p.end();
  return QIcon(pm);
}

QIcon gridSign(const QColor& color, int size) {
  return drawnSign(size, [&](QPainter& p) {
    // For size 24 a cell is 9 wide, so the cells run from 2 to 11 and from 13 to 22, with equal
    // margins and a gap of 2.
    const qreal cell = size / 2.0 - 3;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        QPainterPath path;
        path.addRoundedRect(QRectF(2 + c * (cell + 2), 2 + r * (cell + 2), cell, cell), 2, 2);
        p.fillPath(path, color);
      }
  });
}

QIcon plusSign(const QColor& color, int size) {
  return drawnSign(size, [&](QPainter& p) {
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size / 2.0, 4), QPointF(size / 2.0, size - 4));
    p.drawLine(QPointF(4, size / 2.0), QPointF(size - 4, size / 2.0));
  });
}

QIcon refreshSign(const QColor& color, int size) {
  return drawnSign(size, [&](QPainter& p) {
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc(4, 4, size - 8, size - 8);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // starts at 60 degrees and spans 280, leaving an opening of 80 for the arrow head.
    p.drawArc(arc, 60 * 16, 280 * 16);
    // The tip sits at the arc's start: the cosine of 60 degrees is 0.5, and (1 - sin 60) / 2 is
    // about 0.07 of the height. For size 24 that is near (16, 5.1).
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + arc.height() * 0.07);
    p.drawLine(tip, tip + QPointF(-5, -1));
    p.drawLine(tip, tip + QPointF(-1, 5));
  });
}

QIcon scanSign(const QColor& color, int size) {
  return drawnSign(size, [&](QPainter& p) {
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    // For size 24 the corner marks run from 3 to 9 and from 15 to 21. The bars below have fixed x
    // positions centred on 12, so they are centred in the frame at that size only.
    const qreal e = size - 3, s = 3, k = 6;
    p.drawPolyline(QPolygonF({QPointF(s, s + k), QPointF(s, s), QPointF(s + k, s)}));
    p.drawPolyline(QPolygonF({QPointF(e - k, s), QPointF(e, s), QPointF(e, s + k)}));
    p.drawPolyline(QPolygonF({QPointF(s, e - k), QPointF(s, e), QPointF(s + k, e)}));
    p.drawPolyline(QPolygonF({QPointF(e - k, e), QPointF(e, e), QPointF(e, e - k)}));
    for (qreal x : {8.0, 11.0, 13.0, 16.0}) p.drawLine(QPointF(x, 8), QPointF(x, size - 8));
  });
}

}  // namespace

// ---------------------------------------------------------------- labels

QString PointOfSalePage::_posLabel(const QString& english) {
  return i18n::ScreenTexts::builtin(QStringLiteral("pos_labels.json")).text(english);
}

// ---------------------------------------------------------------- start and end

PointOfSalePage::PointOfSalePage(store::Record account, QWidget* parent)
    : QWidget(parent), account_(std::move(account)) {
  // The widgets are created before the loads start, because a QCoro task runs at once up to its
  // first wait. _loadSortedCategories(), for one, rebuilds the strip before this constructor
  // returns.
  setObjectName(QStringLiteral("pointOfSalePage"));
  setFocusPolicy(Qt::StrongFocus);
  // The immersive system-bar modes of touch systems have no desktop
  // counterpart; the full-screen frame is the window host's.
  entered_ = platform::RetailWindow::enter();
  orderType_ = core::OrderType::dineIn;
  selectedCategory_.reset();
  products_.clear();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("sellBody"));
  bodyRow_ = new QHBoxLayout(body_);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(ui::sell::panelGap);
  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("cartPanel"));
  auto* panelColumn = new QVBoxLayout(panel_);
  // The one pixel on the right stays free of the sheet; paintEvent() draws the panel's edge line
  // in that column.
  panelColumn->setContentsMargins(0, 0, 1, 0);
  panelSheet_ = buildCartViewBottomSheet(panel_);
  panelColumn->addWidget(panelSheet_);
  panel_->installEventFilter(this);
  bodyRow_->addWidget(panel_);
  main_ = new QWidget;
  main_->setObjectName(QStringLiteral("sellMain"));
  auto* mainColumn = new QVBoxLayout(main_);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  // The spacing is what remains of productTop below the strip, so the first cards start productTop
  // under the upper edge whatever the strip's height is.
  mainColumn->setSpacing(ui::sell::productTop - ui::sell::stripHeight);
  mainColumn->addWidget(buildStrip());
  mainColumn->addWidget(buildProductArea(), 1);
  bodyRow_->addWidget(main_, 1);
  column->addWidget(body_, 1);

  // The stored picture choices must be known before the first redraw(), which uses them for card
  // sizes and toggle icons.
  _loadPosImagePreferences();
  (void)_fetchGlobalTaxToggle();
  (void)_loadSortedCategories();
  // The coroutines take the page as a parameter: a lambda's captures do not
  // outlive the lambda, its parameters live in the coroutine.
  auto start = [](QPointer<PointOfSalePage> self) -> QCoro::Task<> {
    if (!self) co_return;
    // Stock is read before the products, so the first cards built can already show their stock.
    // When the stock read fails the products are loaded all the same.
    auto stock = self->_fetchStockLogs();
    co_await stock;
    if (!self) co_return;
    auto load = self->loadProducts();
    co_await load;
  };
  (void)start(QPointer<PointOfSalePage>(this));
  // The company profile's currency, empty when none is stored.
  auto currency = [](QPointer<PointOfSalePage> self) -> QCoro::Task<> {
    auto work = ui::runInBackground([] { return users::companyProfile(); });
    auto out = co_await work;
    // Without a readable profile currency_ keeps its value and nothing is redrawn, so prices
    // simply show without a symbol from it.
    if (!self || out.failed || out.value.failed || !out.value.value) co_return;
    self->currency_ = store::text(*out.value.value, "currencySymbol");
    self->redraw();
  };
  (void)currency(QPointer<PointOfSalePage>(this));
  applyWidthClass();
  redraw();
}

// The cart outlives the page, so it is emptied here, and the next selling screen does not start
// with this one's lines. The window mode is left only if this page had entered it.
PointOfSalePage::~PointOfSalePage() {
  if (entered_) platform::RetailWindow::leave();
  store::Cart::cart() = Record::object();
  forgetQuotation();
}

// ---------------------------------------------------------------- header

QWidget* PointOfSalePage::buildHeader() {
  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("sellHeader"));
  header_->setFixedHeight(ui::sell::headerHeight);
  // The header reads left to right in every language.
  header_->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, ui::space::s, 0);
  row->setSpacing(ui::space::xs);

  lead_ = new QWidget;
  lead_->setObjectName(QStringLiteral("sellLead"));
  auto* leadRow = new QHBoxLayout(lead_);
  leadRow->setContentsMargins(0, 0, 0, 0);
  reset_ = headerButton("resetButton");
  reset_->setIcon(pictureOr(kResetAsset, refreshSign(ui::ColorStyle::primary, 24), 40));
  reset_->setIconSize(QSize(32, 32));
  connect(reset_, &QToolButton::clicked, this, [this] { resetCurrentOrder(); });
  leadRow->addWidget(reset_, 0, Qt::AlignCenter);
  row->addWidget(lead_);

  search_ = new ui::CustomTextFromField(QStringLiteral("Search items or scan barcode"), false);
  search_->setObjectName(QStringLiteral("sellSearch"));
  // The header is fixed to left-to-right, so the field gets the application's direction back
  // explicitly; otherwise text in a right-to-left language would be entered the wrong way round.
  search_->setLayoutDirection(QApplication::layoutDirection());
  search_->setFixedHeight(ui::sell::searchHeight);
  auto* lens = new QLabel;
  lens->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text200, 20));
  search_->setPrefix(lens);
  clear_ = new QToolButton;
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setAutoRaise(true);
  clear_->setIcon(ui::makeIcon(ui::IconKind::close, ui::ColorStyle::text200, 18));
  clear_->setCursor(Qt::PointingHandCursor);
  // In a narrow window the clear button also ends search mode: focus is dropped and the hidden
  // header buttons return. In a wide one it only empties the field.
  connect(clear_, &QToolButton::clicked, this, [this] {
    search_->clear();
    if (narrow()) {
      searchFocused_ = false;
      if (QWidget* f = focusWidget()) f->clearFocus();
      applyWidthClass();
    }
  });
  search_->setSuffix(clear_);
  // Each change of the text starts a load without waiting for the one before; loadProducts()
  // discards the results that have been overtaken.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { (void)loadProducts(); });
  // Enter, which many scanners send after the code, goes to _submitSearch() and not just to the
  // filter, so a matching barcode lands in the cart directly.
  connect(search_, &ui::CustomTextFromField::submitted, this, [this] {
    (void)_submitSearch(search_->text());
    if (searchFocused_) {
      searchFocused_ = false;
      applyWidthClass();
    }
  });
  // The filter sits on the inner line edit because that widget receives the focus and key events,
  // not the field around it.
  if (search_->editor()) search_->editor()->installEventFilter(this);
  row->addWidget(search_, 1);

  scan_ = headerButton("scanButton");
  scan_->setIcon(scanSign(ui::ColorStyle::text100, 24));
  connect(scan_, &QToolButton::clicked, this, [this] { (void)_openBarcodeScanner(); });
  row->addWidget(scan_);
  quotes_ = headerButton("quotationButton");
  quotes_->setIcon(ui::makeIcon(ui::IconKind::document, ui::ColorStyle::text100));
  connect(quotes_, &QToolButton::clicked, this, [this] { (void)_chooseQuotationForPos(); });
  row->addWidget(quotes_);

  addItem_ = headerButton("addItemButton");
  addItem_->setIcon(plusSign(ui::ColorStyle::text100, 24));
  connect(addItem_, &QToolButton::clicked, this, [this] { (void)quickAdd(); });
  row->addWidget(addItem_);
  productPictures_ = headerButton("productImagesButton");
  connect(productPictures_, &QToolButton::clicked, this, [this] { _togglePosProductImages(); });
  row->addWidget(productPictures_);
  categoryPictures_ = headerButton("categoryImagesButton");
  connect(categoryPictures_, &QToolButton::clicked, this, [this] { _togglePosCategoryImages(); });
  row->addWidget(categoryPictures_);
  refresh_ = headerButton("refreshButton");
  refresh_->setIcon(refreshSign(ui::ColorStyle::text100, 24));
  connect(refresh_, &QToolButton::clicked, this, [this] { (void)refresh(); });
  row->addWidget(refresh_);
  badge_ = new OrbayPosCloudBadge(account_);
  row->addWidget(badge_);
  back_ = headerButton("sellBack");
  back_->setIcon(pictureOr(kBackAsset, ui::makeIcon(ui::IconKind::arrowBack, ui::ColorStyle::text100), 40));
  back_->setIconSize(QSize(32, 32));
  connect(back_, &QToolButton::clicked, this, [this] {
    // A second click while another page is already on top must not pop that other page.
    if (ui::Navigator* nav = ui::Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
  });
  row->addWidget(back_);
  // Sets tooltips and toggle icons for all header buttons, so it can run only after the last of
  // them has been created.
  retranslate();
  return header_;
}

QWidget* PointOfSalePage::buildStrip() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("categoryStrip"));
  scroll->setFixedHeight(ui::sell::stripHeight);
  scroll->setFrameShape(QFrame::NoFrame);
  // The strip is resized with its scroll area, so few chips fill the width and many can be
  // scrolled sideways. The chips themselves come from rebuildStrip().
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_ = new QWidget;
  chips_ = new QHBoxLayout(strip_);
  chips_->setContentsMargins(ui::space::s, ui::space::xs, ui::space::s, ui::space::xs);
  chips_->setSpacing(ui::space::s);
  scroll->setWidget(strip_);
  return scroll;
}

QWidget* PointOfSalePage::buildProductArea() {
  area_ = new QWidget;
  area_->setObjectName(QStringLiteral("productArea"));
  auto* column = new QVBoxLayout(area_);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("productScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  flow_ = new CardFlow(scroll_);
  scroll_->setWidget(flow_);
  column->addWidget(scroll_, 1);
  // This label and the scroll area share the column, and rebuildGrid() shows exactly one of them.
  empty_ = new QLabel;
  empty_->setObjectName(QStringLiteral("emptyGrid"));
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);
  // The cart button is a child of the area but in no layout, so it floats over the cards.
  // placeCartButton() has to position it again on each resize and each change of its text.
  cartButton_ = new QPushButton(area_);
  cartButton_->setObjectName(QStringLiteral("cartButton"));
  cartButton_->setCursor(Qt::PointingHandCursor);
  cartButton_->setIcon(
      pictureOr(kCartAsset, QIcon(posIconPixmap(PosIcon::basket, ui::ColorStyle::primary, 24)), 32));
  cartButton_->setIconSize(QSize(28, 28));
  cartButton_->setFont(ui::type::button.font());
  ui::setVariant(cartButton_, "outlined", "primary");
  connect(cartButton_, &QPushButton::clicked, this, [this] { (void)openCartSheet(); });
  // Delivers the area's resize events to eventFilter(), which moves the floating cart button.
  area_->installEventFilter(this);
  return area_;
}

// ---------------------------------------------------------------- layout

bool PointOfSalePage::narrow() const { return width() < ui::sell::narrowBelow; }
// The panel appears at panelFrom itself, while narrow() is true only strictly below its own limit.
bool PointOfSalePage::hasPanel() const { return width() >= ui::sell::panelFrom; }

void PointOfSalePage::applyWidthClass() {
  const bool panel = hasPanel();
  // Search mode counts only while the window is narrow. searchFocused_ may stay set after the
  // window is widened without hiding any button there.
  const bool focused = narrow() && searchFocused_;
  lead_->setFixedWidth(narrow() ? ui::sell::leadNarrow : ui::sell::leadWide);
  // With these five hidden the search field, the row's only stretching item, takes over their
  // space for typing.
  for (QWidget* w :
       {static_cast<QWidget*>(scan_), static_cast<QWidget*>(quotes_), static_cast<QWidget*>(addItem_),
        static_cast<QWidget*>(productPictures_), static_cast<QWidget*>(categoryPictures_)})
    w->setVisible(!focused);
  clear_->setVisible(!narrow() || focused);
  panel_->setVisible(panel);
  panel_->setFixedWidth(width() >= ui::sell::widePanelFrom ? ui::sell::panelWideWidth : ui::sell::panelWidth);
  // With the cart panel the body keeps the panel at the left in every
  // language; without it the strip and the cards follow the reading order.
  const Qt::LayoutDirection dir = panel ? Qt::LeftToRight : QApplication::layoutDirection();
  // The direction is set only when it differs, because setting it sends change events and a new
  // layout pass through the whole subtree, and this method runs on each resize.
  if (body_->layoutDirection() != dir) body_->setLayoutDirection(dir);
  // The sheet itself reads in the interface's direction wherever it stands.
  if (panelSheet_->layoutDirection() != QApplication::layoutDirection())
    panelSheet_->setLayoutDirection(QApplication::layoutDirection());
  // Panel and cart button exclude each other, so the cart can be reached at any width and is never
  // offered twice.
  cartButton_->setVisible(!panel);
  placeCartButton();
}

void PointOfSalePage::placeCartButton() {
  // isVisibleTo() also holds before the page itself is on screen, so the button is labelled and
  // placed in time for the first show.
  if (!cartButton_ || !cartButton_->isVisibleTo(this)) return;
  const Record& cart = store::Cart::cart();
  // The number is that of cart lines, not of pieces: one product with quantity 5 reads as 1.
  const int n = cart.is_object() ? static_cast<int>(cart.size()) : 0;
  cartButton_->setText(ui::translate(QStringLiteral("cart")) + QStringLiteral(" (") + QString::number(n) +
                       QStringLiteral(")"));
  // The button must take its new size first, since its position is computed from it. In an area
  // 400 wide, a button 100 wide gets its left edge at 300 less the margin.
  cartButton_->adjustSize();
  cartButton_->move(area_->width() - cartButton_->width() - ui::sell::cartButtonRight,
                    area_->height() - cartButton_->height() - ui::sell::cartButtonBottom);
  cartButton_->raise();
}

void PointOfSalePage::redraw() {
  // The width class comes first because redrawCart() asks whether the panel is visible to decide
  // which sheet to rebuild.
  applyWidthClass();
  retranslate();
  rebuildStrip();
  rebuildGrid();
  redrawCart();
}

// Call this after any change to the cart. Passing a product id limits the card refresh to that
// product; use it only when no other product's lines changed, or their cards keep old quantities.
void PointOfSalePage::redrawCart(const std::optional<QString>& onlyProduct) {
  // A hidden panel sheet is not rebuilt, to save the work. resizeEvent() therefore calls this
  // method again when the panel comes into view.
  if (panelSheet_ && panel_->isVisibleTo(this)) panelSheet_->rebuild();
  if (sheetDialog_) sheetDialog_->sheet()->rebuild();
  if (!panel_->isVisibleTo(this) && !sheetDialog_) {
    // No sheet on show: the pole display still follows the cart.
    double sum = 0;
    const Record& cart = store::Cart::cart();
    for (auto it = cart.begin(); cart.is_object() && it != cart.end(); ++it)
      sum += calculateItemNetPriceTotal(it.value(), taxOn_);
    sheetTotalComputed(sum);
  }
  // Card quantities follow the cart: one product's card when only its
  // lines changed, else every card on show.
  if (flow_ && onlyProduct) {
    refreshCard(*onlyProduct);
  } else if (flow_) {
    // Only cards that already exist need refreshing, as makeCard() reads the cart itself when it
    // builds one. The productIndex property it sets leads back to the entry in products_.
    QList<QWidget*> made = flow_->madeCards();
    for (QWidget* w : made) {
      const int index = w->property("productIndex").toInt();
      flow_->refresh(index);
    }
  }
  placeCartButton();
}

void PointOfSalePage::rebuildStrip() {
  ui::clearLayout(chips_);
  std::optional<QImage> allPicture;
  if (showCategoryImages_) {
    const QImage img = platform::assetImage(QString::fromLatin1(kAllAsset), QSize(72, 72));
    if (!img.isNull()) allPicture = img;
  }
  // The chips' callbacks hold a guarded pointer, so a click delivered late finds a null page
  // instead of a destroyed one.
  QPointer<PointOfSalePage> self(this);
  auto* all =
      new ui::PosCategoryWidget(!selectedCategory_, allPicture, ui::translate(QStringLiteral("all")), [self] {
        if (self) self->selectCategory(std::nullopt);
      });
  all->setObjectName(QStringLiteral("allChip"));
  chips_->addWidget(all);
  // An unset categories_ means still loading and shows the spinner. An empty list means loaded
  // with nothing to show and leaves only the "all" chip.
  if (!categories_) {
    auto* spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("categoriesLoading"));
    chips_->addWidget(spinner, 0, Qt::AlignVCenter);
  } else {
    for (const Record& c : *categories_) {
      const QString id = store::text(c, "id");
      std::optional<QImage> picture;
      const QString path = store::text(c, "image");
      // The path may point to a file that is gone or cannot be decoded; the chip is then made
      // without a picture rather than left out.
      if (showCategoryImages_ && !path.isEmpty() && QFileInfo::exists(path)) {
        const QImage img(path);
        if (!img.isNull()) picture = img.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
      auto* chip = new ui::PosCategoryWidget(selectedCategory_ && *selectedCategory_ == id, picture,
                                             store::text(c, "name"), [self, id] {
                                               if (self) self->selectCategory(id);
                                             });
      chip->setObjectName(QStringLiteral("categoryChip"));
      chip->setProperty("categoryId", id);
      chips_->addWidget(chip);
    }
  }
  // The trailing stretch keeps a few chips together at the start instead of spreading them over
  // the strip.
  chips_->addStretch(1);
}

QWidget* PointOfSalePage::makeCard(int index) {
  // An index outside products_ gives no card, which covers a request that comes after the list has
  // become shorter.
  if (index < 0 || index >= static_cast<int>(products_.size())) return nullptr;
  const Record& p = products_[static_cast<std::size_t>(index)];
  const QString id = store::text(p, "id");
  ui::ProductCardData d;
  d.name = store::text(p, "name");
  // The name in the interface language: its translation, else the second
  // name when it is written in that language, else the name.
  QString code = i18n::AppLocale::languageCode().toLower();
  if (code.isEmpty()) code = QStringLiteral("en");
  QString shown = d.name;
  const Record* translations = store::find(p, "translations");
  const QString second = store::text(p, "secondName").trimmed();
  // The translation wins if it is not blank. With the interface in "ar", a product translated to
  // "ar" shows that text; without one, its second name shows only if secondNameLanguage is also
  // "ar".
  if (translations && translations->is_object() &&
      !store::text(*translations, code.toStdString()).trimmed().isEmpty())
    shown = store::text(*translations, code.toStdString()).trimmed();
  else if (!second.isEmpty() && store::text(p, "secondNameLanguage").toLower() == code)
    shown = second;
  d.displayName = shown;
  d.price = activePrice(p);
  if (store::text(p, "as") == QLatin1String("item")) {
    // Every item card shows its live stock, once its stock was ever
    // recorded: a new item, with no stock rows yet, wears no "Only 0 left".
    if (stock_ && stock_->has(id)) {
      const double live = liveStock(id);
      d.stock = live;
      d.stockWarningLevel = live;
    }
  }
  if (!store::isNullOrMissing(p, "image")) d.picturePath = store::text(p, "image");
  d.showPicture = showProductImages_;
  const bool variants = hasVariants(p);
  d.cartQuantity = productCartQuantity(store::Cart::cart(), id, variants);
  d.currencySymbol = currency_;
  QPointer<PointOfSalePage> self(this);
  // The callbacks carry their own copy of the record, since a finished load replaces products_
  // while a card may still be reacting to a tap.
  const Record product = p;
  d.onTap = [self, product] {
    if (self) (void)self->tapProduct(product);
  };
  // The plus button does the same as tapping the card, so packs and variants ask their question
  // there too.
  d.onIncrement = d.onTap;
  d.onDecrement = [self, product] {
    if (self) self->minusProduct(product);
  };
  d.onEditPrice = [self, product] {
    if (self) (void)self->_showEditPriceDialog(product);
  };
  auto* card = new ui::ProductCard(std::move(d));
  card->setObjectName(QStringLiteral("productCard"));
  // refreshCard() finds a card by productId and its place by productIndex, so both must be set on
  // each card.
  card->setProperty("productId", id);
  card->setProperty("productIndex", index);
  if (window()) card->setWindowSize(QSizeF(window()->size()));
  return card;
}

void PointOfSalePage::rebuildGrid() {
  const bool none = products_.empty();
  scroll_->setVisible(!none);
  empty_->setVisible(none);
  if (none) {
    // The picture may take 40 % of the width and half the height, at least one pixel each way so
    // the scaling has a valid target. A 1000 x 600 page gives a 400 x 300 box, filled from up to
    // 800 x 600 pixels at ratio 2.
    const QSize box(std::max(1, int(width() * 0.4)), std::max(1, height() / 2));
    const QImage img = platform::assetImage(QString::fromLatin1(kEmptyAsset), box * 2);
    if (!img.isNull()) {
      QPixmap pm = QPixmap::fromImage(img.scaled(box * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      pm.setDevicePixelRatio(2.0);
      empty_->setPixmap(pm);
    }
    empty_->setFixedHeight(box.height());
  }
  // Sizes follow the whole window where there is one, matching the window size that makeCard()
  // gives each card, so a card and its cell are measured from the same figures.
  const QSizeF win = window() ? QSizeF(window()->size()) : QSizeF(size());
  const bool landscape = win.width() > win.height();
  const ui::ProductCardMetrics m = ui::productCardMetrics(win, showProductImages_);
  CardFlow::Look look;
  // Rounding up keeps fractions from being cut off: a metric width of 150.3 becomes 151 and, with
  // the two extra pixels, 153.
  look.card = QSize(int(std::ceil(m.width)) + 2, int(std::ceil(m.height)) + 2);
  look.gap = ui::sell::cardGap;
  look.rowGap = landscape ? ui::sell::rowGapLandscape : ui::sell::rowGapPortrait;
  look.radius = landscape ? ui::sell::frameRadiusLandscape : ui::sell::frameRadiusPortrait;
  look.frame = ui::Palette::sellCardFrame;
  // The callback looks up products_ by index when a card is made, so any change to that list must
  // be followed by a rebuildGrid() or cards and entries no longer match.
  flow_->setCards(static_cast<int>(products_.size()), look, [this](int i) { return makeCard(i); });
}

void PointOfSalePage::refreshCard(const QString& productId) {
  for (QWidget* w : flow_->madeCards())
    if (w->property("productId").toString() == productId) flow_->refresh(w->property("productIndex").toInt());
}

// Returns null when the product is not in the loaded list or when the grid gives no ProductCard
// for its position.
ui::ProductCard* PointOfSalePage::cardOf(const QString& productId) {
  for (std::size_t i = 0; i < products_.size(); ++i)
    if (store::text(products_[i], "id") == productId)
      return qobject_cast<ui::ProductCard*>(flow_->cardAt(static_cast<int>(i)));
  return nullptr;
}

CartSheet* PointOfSalePage::buildCartViewBottomSheet(QWidget* parent) { return new CartSheet(this, parent); }

CartSheet* PointOfSalePage::modalSheet() const { return sheetDialog_ ? sheetDialog_->sheet() : nullptr; }

void PointOfSalePage::retranslate() {
  reset_->setToolTip(ui::translate(QStringLiteral("Reset current order")));
  clear_->setToolTip(ui::translate(QStringLiteral("Clear search")));
  scan_->setToolTip(ui::translate(QStringLiteral("Scan barcode")));
  quotes_->setToolTip(ui::translate(QStringLiteral("Quotation List")));
  addItem_->setToolTip(ui::translate(QStringLiteral("Add Item")));
  refresh_->setToolTip(ui::translate(QStringLiteral("Refresh")));
  back_->setToolTip(ui::translate(QStringLiteral("back")));
  // The tooltip names what a press will do while the icon shows the present state, so both have to
  // be set again after each toggle.
  productPictures_->setToolTip(showProductImages_ ? ui::translate(QStringLiteral("Hide product images"))
                                                  : ui::translate(QStringLiteral("Show product images")));
  productPictures_->setIcon(showProductImages_ ? ui::makeIcon(ui::IconKind::image, ui::ColorStyle::text100)
                                               : crossedPicture(ui::ColorStyle::text100, 24));
  categoryPictures_->setToolTip(showCategoryImages_ ? ui::translate(QStringLiteral("Hide category images"))
                                                    : ui::translate(QStringLiteral("Show category images")));
  categoryPictures_->setIcon(showCategoryImages_
                                 ? ui::makeIcon(ui::IconKind::inventory, ui::ColorStyle::text100)
                                 : gridSign(ui::ColorStyle::text100, 24));
}

// ---------------------------------------------------------------- loading

QString PointOfSalePage::searchText() const { return search_ ? search_->text() : QString(); }

double PointOfSalePage::liveStock(const QString& productId) const {
  // Returns 0 before the stock has been read, so a caller that must tell "unknown" from "none
  // left" checks stock_ first, as makeCard() does.
  return stock_ ? stock_->of(productId) : 0;
}

QCoro::Task<> PointOfSalePage::loadProducts() {
  QPointer<PointOfSalePage> self(this);
  // Numbers the loads so that only the newest may show its result. Typing "t" and then "te" starts
  // loads 1 and 2; if 1 finishes last, its number no longer equals loadCounter_ and it is dropped.
  const int mine = ++loadCounter_;
  const QString query = searchText().trimmed().toLower();
  // A search covers every category.
  const std::optional<QString> category = query.isEmpty() ? selectedCategory_ : std::nullopt;
  // The work gets copies of the category and the query because it runs in the background, where
  // the page's members must not be read.
  auto work = ui::runInBackground([category, query] {
    auto read = SellCatalog::products(category);
    // Throwing here means shownProducts() is reached only with a list to work on.
    if (read.failed) throw std::runtime_error(read.error.toStdString());
    return shownProducts(*read.value, query);
  });
  store::StoreResult<RecordList> out = co_await work;
  // self is tested first, since reading loadCounter_ of a destroyed page would be invalid. An
  // outdated load ends without a message, even if it failed.
  if (!self || mine != self->loadCounter_) co_return;
  // A failed load leaves products_ and the grid as they were, so the cashier can go on selling
  // from the earlier list.
  if (out.failed) {
    qWarning().noquote() << QStringLiteral("Retail product search error: ") + out.error;
    ui::showSnackBar(this, QStringLiteral("Unable to search products"), true);
    co_return;
  }
  products_ = std::move(out.value);
  // Counts only the loads that reached the grid, unlike loadCounter_, which counts those started.
  ++shownLoads_;
  rebuildGrid();
}

QCoro::Task<> PointOfSalePage::_loadSortedCategories() {
  QPointer<PointOfSalePage> self(this);
  // Clearing the list and rebuilding the strip at once shows the spinner for as long as the read
  // takes.
  categories_.reset();
  rebuildStrip();
  auto work = ui::runInBackground([] {
    RecordList all = store::ProductCategory::getAll();
    std::stable_sort(all.begin(), all.end(),
                     [](const Record& a, const Record& b) { return lowerName(a) < lowerName(b); });
    return all;
  });
  store::StoreResult<RecordList> out = co_await work;
  if (!self) co_return;
  // A failure is treated as an empty list, so the spinner goes away and the "all" chip stays
  // usable.
  categories_ = out.failed ? RecordList{} : std::move(out.value);
  rebuildStrip();
}

QCoro::Task<> PointOfSalePage::_fetchStockLogs() {
  QPointer<PointOfSalePage> self(this);
  auto work = ui::runInBackground([] { return SellCatalog::stock(); });
  auto out = co_await work;
  if (!self) co_return;
  // Two layers can fail: the background call itself, and the stock read inside it, whose outcome
  // is in out.value. The outer error is reported first.
  const QString error = out.failed ? out.error : out.value.failed ? out.value.error : QString();
  // The second test catches a stock read that failed without leaving a message.
  if (!error.isEmpty() || out.value.failed) {
    qWarning().noquote() << QStringLiteral("Error fetching stock logs: ") + error;
    // stock_ keeps its earlier figures after a failure, or stays unset if there were none.
    co_return;
  }
  stock_ = out.value.value;
  // The grid is built again because the cards take their stock from stock_ at the time they are
  // made.
  rebuildGrid();
}

QCoro::Task<> PointOfSalePage::_fetchGlobalTaxToggle() {
  QPointer<PointOfSalePage> self(this);
  auto reading = readGlobalTaxToggle();
  const std::optional<bool> on = co_await reading;
  if (!self) co_return;
  // Marks the read as finished even when it gave no value, in which case the tax state stays as it
  // was.
  taxRead_ = true;
  if (!on) co_return;
  // Both get the stored value: taxOn_ is the state of the present cart, and globalTaxOn_ is what
  // afterSale() returns to.
  globalTaxOn_ = taxOn_ = *on;
  // Products may have been tapped while the setting was still being read, so the lines already in
  // the cart are priced again with the value found.
  updateCartPrices(store::Cart::cart(), taxOn_);
  redrawCart();
}

QCoro::Task<> PointOfSalePage::refresh() {
  QPointer<PointOfSalePage> self(this);
  try {
    (void)_loadSortedCategories();
    // Only the stock is waited for, so that the product load started next builds its cards with
    // new figures. Categories load alongside and redraw the strip themselves.
    auto stock = _fetchStockLogs();
    co_await stock;
    if (!self) co_return;
    (void)loadProducts();
    // After this pause everything is redrawn once more. A product load that takes longer than 400
    // ms still rebuilds the grid when it finishes.
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(400));
    co_await pause;
    if (!self) co_return;
    redraw();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Refresh Error: ") + QString::fromUtf8(e.what());
  }
}

void PointOfSalePage::_loadPosImagePreferences() {
  // Both kinds of picture are on until the user has switched them off.
  showProductImages_ = platform::Preferences::getBool(QString::fromLatin1(kProductImagesKey), true);
  showCategoryImages_ = platform::Preferences::getBool(QString::fromLatin1(kCategoryImagesKey), true);
}

void PointOfSalePage::_togglePosProductImages() {
  showProductImages_ = !showProductImages_;
  // A full redraw is needed because card sizes depend on whether pictures are shown, and the
  // toggle's icon and tooltip change as well.
  redraw();
  platform::Preferences::setBool(QString::fromLatin1(kProductImagesKey), showProductImages_);
}

void PointOfSalePage::_togglePosCategoryImages() {
  showCategoryImages_ = !showCategoryImages_;
  redraw();
  platform::Preferences::setBool(QString::fromLatin1(kCategoryImagesKey), showCategoryImages_);
}

void PointOfSalePage::selectCategory(const std::optional<QString>& id) {
  selectedCategory_ = id;
  // The strip is rebuilt before the load so the chosen chip is marked at once. While the search
  // field holds text the load ignores the category, so the choice takes effect when the text is
  // cleared.
  rebuildStrip();
  (void)loadProducts();
}

// ---------------------------------------------------------------- actions

QCoro::Task<> PointOfSalePage::quickAdd() {
  QPointer<PointOfSalePage> self(this);
  // The right is checked before anything opens; without it the user gets a message and stays on
  // this page.
  if (!users::RetailQuickAddAccess::allows(account_,
                                           {QStringLiteral("home_2"), QStringLiteral("master_4")})) {
    ui::showSnackBar(this, QStringLiteral("Access denied"), true);
    co_return;
  }
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kItems, QStringLiteral("Add Item"), account_));
  // The wait lasts until the items page is closed again, so the reloads below include what was
  // added there.
  co_await pushed;
  if (!self) co_return;
  // Going back to all categories lets a new item appear whichever category it was put in.
  selectedCategory_.reset();
  (void)_loadSortedCategories();
  (void)loadProducts();
}

void PointOfSalePage::forgetQuotation() { quotation_ = {}; }

void PointOfSalePage::resetCurrentOrder() {
  // Empties the cart without asking and drops the quotation data with it, so its customer and
  // discount do not reach the next sale. taxOn_ is kept, while afterSale() sets it back to the
  // global value.
  store::Cart::cart() = Record::object();
  forgetQuotation();
  updateCartPrices(store::Cart::cart(), taxOn_);
  redrawCart();
}

// The record is taken by value, since the coroutine can outlive the card and the product list it
// came from.
QCoro::Task<> PointOfSalePage::tapProduct(store::Record product) {
  QPointer<PointOfSalePage> self(this);
  const Record p = product;
  const QString id = store::text(p, "id");
  if (RetailPackSales::enabled(p)) {
    auto asking = RetailPackDialog::choose(this, p);
    const std::optional<bool> box = co_await asking;
    // An unset answer means the dialog was closed without a choice, and nothing is added. True
    // adds a box and false a single piece.
    if (!self || !box) co_return;
    if (*box)
      RetailPackSales::addBox(p, taxOn_);
    else
      addScanned(store::Cart::cart(), p, taxOn_);
  } else if (hasVariants(p)) {
    // The dialog's hooks change the cart and redraw it themselves, so there is nothing left to do
    // here afterwards.
    auto choosing = _showVariantSelectionDialog(p);
    co_await choosing;
    co_return;
  } else {
    addByTap(store::Cart::cart(), p, taxOn_);
  }
  redrawCart(id);
}

void PointOfSalePage::minusProduct(const store::Record& product) {
  // The card shows one quantity for all variants together and cannot tell which line to reduce, so
  // the selection dialog opens instead.
  if (hasVariants(product)) {
    (void)_showVariantSelectionDialog(product);
    return;
  }
  // A product without variants is looked up under its plain id. If there is no such line the press
  // is ignored.
  const std::string id = store::text(product, "id").toStdString();
  if (!store::Cart::cart().contains(id)) return;
  decrease(store::Cart::cart(), id);
  redrawCart(QString::fromStdString(id));
}

QCoro::Task<> PointOfSalePage::openCartSheet() {
  QPointer<PointOfSalePage> self(this);
  // A second request while a sheet is open does nothing, so two sheets never edit the same cart.
  if (sheetDialog_) co_return;
  auto* dialog = new CartSheetDialog(this, window());
  sheetDialog_ = dialog;
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
  if (!self) co_return;
  // The sheet may have changed any line, and the window may have been resized in the meantime, so
  // the whole page is brought up to date.
  redraw();
}

// redrawCart() calls this when no sheet is on show. The total is kept in lastTotal_ and sent to
// the customer's pole display in the same step, so the two agree.
void PointOfSalePage::sheetTotalComputed(double total) {
  lastTotal_ = total;
  SerialCustomerDisplay::update(this, total);
}

QCoro::Task<> PointOfSalePage::checkout(Pay kind) {
  QPointer<PointOfSalePage> self(this);
  if (store::Cart::cart().empty()) {
    ui::showSnackBar(this, QStringLiteral("empty_cart"));
    co_return;
  }
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  CheckoutInputs in;
  in.orderType = core::OrderType::dineIn;
  in.cart = store::Cart::cart();
  in.account = account_;
  in.isTaxEnabled = taxOn_;
  // Customer data, note and discount come from a loaded quotation. Without one they are empty
  // texts and the quotation's default discount.
  in.customerName = quotation_.customerName.value_or(QString());
  in.customerPhone = quotation_.customerPhone.value_or(QString());
  in.customerAddress = quotation_.customerAddress.value_or(QString());
  in.writeOff = quotation_.discount;
  in.note = quotation_.note.value_or(QString());
  in.retention = 0;
  in.sourceQuotationId = quotation_.sourceId.value_or(QString());
  // For Pay::pay both flags are false, which leaves the choice of payment to the checkout page.
  in.autoCash = kind == Pay::cash;
  in.autoCard = kind == Pay::card;
  auto pushed = nav->push(new CheckoutPage(std::move(in)));
  const QVariant result = co_await pushed;
  if (!self) co_return;
  // A page closed without a record as its result gives an empty status, which is handled as "no
  // sale reported".
  const Record answer = result.canConvert<Record>() ? result.value<Record>() : Record();
  const QString status = answer.is_object() ? store::text(answer, "status") : QString();
  // After a normal checkout any status ends the order, while an empty one means the cashier came
  // back, and the cart is kept for further changes. The reload waits 500 ms and keeps category and
  // search.
  if (kind == Pay::pay) {
    if (status.isEmpty()) co_return;
    afterSale(false);
    auto reload = reloadAfterSale(500);
    co_await reload;
    co_return;
  }
  // After direct cash or card only "clear" empties the cart and the selection. Redraw and reload
  // follow in either case.
  if (status == QLatin1String("clear")) afterSale(true);
  redraw();
  auto reload = reloadAfterSale(0);
  co_await reload;
}

void PointOfSalePage::afterSale(bool clearSelection) {
  forgetQuotation();
  store::Cart::cart() = Record::object();
  // A tax change made for one order ends with it: the next order starts from the global setting.
  taxOn_ = globalTaxOn_;
  if (clearSelection) {
    selectedCategory_.reset();
    // The signals are blocked because the caller reloads the products itself; the text change
    // would start one load more.
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  // Closing the sheet dialog lets the waiting openCartSheet() continue. It is closed only on
  // widths without the panel.
  if (width() < ui::sell::panelFrom && sheetDialog_) sheetDialog_->reject();
  redraw();
}

QCoro::Task<> PointOfSalePage::reloadAfterSale(int delayMs) {
  QPointer<PointOfSalePage> self(this);
  if (delayMs > 0) {
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    co_await pause;
    if (!self) co_return;
  }
  // Stock comes before products here too, so the rebuilt cards show the figures after the sale.
  auto stock = _fetchStockLogs();
  co_await stock;
  if (!self) co_return;
  auto load = loadProducts();
  co_await load;
}

QCoro::Task<> PointOfSalePage::openRecords() {
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kRecords, QStringLiteral("Sales Records"), account_));
  // Nothing of the page is used after this wait, so no check that it still exists is needed.
  co_await pushed;
}

// ---------------------------------------------------------------- search and scanning

void PointOfSalePage::clearSearchAndLoad() {
  {
    // Blocking the signals leaves the load below as the only one that clearing the text causes.
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  (void)loadProducts();
}

QCoro::Task<> PointOfSalePage::_submitSearch(QString text) {
  QPointer<PointOfSalePage> self(this);
  const QString trimmed = text.trimmed();
  // Submitting blank text does not look anything up; it loads the list again for the selected
  // category.
  if (trimmed.isEmpty()) {
    (void)loadProducts();
    co_return;
  }
  auto work = ui::runInBackground([trimmed] { return SearchLookup::find(trimmed); });
  store::StoreResult<SearchMatch> out = co_await work;
  // The cart is looked at only now, after the wait, and not at all once the
  // screen is gone.
  if (!self) co_return;
  // The lambda uses the page directly, which is valid because it is called only after the check
  // above and without another wait in between.
  const auto failed = [this](const QString& error) {
    qWarning().noquote() << QStringLiteral("Barcode search error: ") + error;
    ui::showSnackBar(this, QStringLiteral("Unable to find barcode"), true);
  };
  if (out.failed) {
    failed(out.error);
    co_return;
  }
  const SearchMatch& match = out.value;
  const QString id = store::text(match.product, "id");
  try {
    // The kinds that return here leave cart and search text untouched, so the cashier can correct
    // the entry. Box, scale and product add a line and go on to the common end.
    switch (match.kind) {
      case SearchMatch::Kind::reload:
        (void)loadProducts();
        co_return;
      case SearchMatch::Kind::ambiguousBox:
        ui::showSnackBar(this, QStringLiteral("Ambiguous box barcode"), true);
        co_return;
      case SearchMatch::Kind::badCheckDigit:
        ui::showSnackBar(this, QStringLiteral("Invalid scale barcode check digit"), true);
        co_return;
      case SearchMatch::Kind::badScale:
        ui::showSnackBar(this, QStringLiteral("Scale barcode: missing/duplicate product or invalid price"),
                         true);
        co_return;
      case SearchMatch::Kind::scaleWithoutId:
        co_return;
      case SearchMatch::Kind::box:
        RetailPackSales::addBox(match.product, taxOn_);
        break;
      case SearchMatch::Kind::scale:
        // A scale label carries its own price, so the line is added with the match's cents and
        // product code instead of the product's normal price.
        addScalePiece(store::Cart::cart(), match.product, match.cents, match.productCode, taxOn_);
        break;
      case SearchMatch::Kind::product:
        addScanned(store::Cart::cart(), match.product, taxOn_);
        break;
      case SearchMatch::Kind::names:
        break;
    }
  } catch (const std::exception& e) {
    // An exception while adding to the cart is reported like a failed lookup, and the search text
    // stays for another try.
    failed(QString::fromUtf8(e.what()));
    co_return;
  }
  if (match.kind == SearchMatch::Kind::names) {
    // The grid shows what the text finds (a barcode's digits too); the
    // message says that no name holds it. The text stays.
    auto load = loadProducts();
    co_await load;
    if (!self) co_return;
    if (!match.nameFound)
      ui::showSnackBar(this, QStringLiteral("No product found for this barcode or name"), true);
    co_return;
  }
  // The card is updated first, then the field is emptied so that the next scan starts from an
  // empty text.
  redrawCart(id);
  clearSearchAndLoad();
}

QCoro::Task<> PointOfSalePage::_openBarcodeScanner() {
  QPointer<PointOfSalePage> self(this);
  // A tap outside does not close the scanner: a cashier's stray touch
  // would lose the camera.
  auto scanning = ui::scanBarcode(this, false);
  const std::optional<QString> code = co_await scanning;
  // No code means the scanner was closed without a result, and the current search stays as it is.
  if (!self || !code) co_return;
  // The code is also written into the field, so it remains visible and editable when the lookup
  // finds no product.
  search_->setText(*code);
  auto submit = _submitSearch(*code);
  co_await submit;
}

// ---------------------------------------------------------------- variants and prices

double PointOfSalePage::_getVariantActivePrice(const store::Record& variant, const store::Record& product) {
  return variantActivePrice(variant, product);
}

void PointOfSalePage::_addVariantToCartWithCustomPrice(const store::Record& product,
                                                       const store::Record& variant, double price) {
  addVariant(store::Cart::cart(), product, variant, price, taxOn_);
  redrawCart(store::text(product, "id"));
}

QCoro::Task<> PointOfSalePage::_showVariantSelectionDialog(store::Record product) {
  QPointer<PointOfSalePage> self(this);
  const QString id = store::text(product, "id");
  // The dialog works through these hooks while it is open. They hold copies of id and product plus
  // a guarded page pointer, because they run long after this point and possibly after the page has
  // gone.
  VariantSelectionDialog::Hooks hooks;
  hooks.add = [self, product](const Record& variant, double price) {
    if (self) self->_addVariantToCartWithCustomPrice(product, variant, price);
  };
  hooks.decrease = [self, id](const std::string& key) {
    if (!self) return;
    decrease(store::Cart::cart(), key);
    self->redrawCart(id);
  };
  hooks.setPrice = [self, id](const std::string& key, double price) {
    // The line may have left the cart since the dialog showed it, so the key is checked again
    // before the price is written.
    if (!self || !store::Cart::cart().contains(key)) return;
    Record& line = store::Cart::cart()[key];
    // All five price fields get the same value, so none of them keeps the old price for some order
    // type.
    for (const char* k : {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
      line[k] = price;
    self->redrawCart(id);
  };
  auto* dialog = new VariantSelectionDialog(product, currency_, std::move(hooks), this);
  auto showing = ui::Navigator::showDialog(dialog, this);
  co_await showing;
  if (!self) co_return;
  redrawCart(id);
}

QCoro::Task<> PointOfSalePage::_showEditPriceDialog(store::Record product) {
  QPointer<PointOfSalePage> self(this);
  const QString id = store::text(product, "id");
  auto* dialog = new PriceEntryDialog(
      ui::translate(QStringLiteral("edit_price_for"),
                    {{QStringLiteral("name"), store::text(product, "name")}}),
      ui::translate(QStringLiteral("new_price")), QString(), plainDecimal(activePrice(product)),
      QStringLiteral("Cancel"), QStringLiteral("change"),
      [self] {
        if (self) ui::showSnackBar(self, QStringLiteral("valid_price_required"));
      },
      this);
  dialog->setObjectName(QStringLiteral("gridPriceDialog"));
  // The screen's own label for the button.
  dialog->cancelButton()->setText(_posLabel(QStringLiteral("Cancel")));
  // The entered value is copied out at the moment of acceptance, so it can be read after the wait
  // without touching the dialog. It stays unset when the dialog is cancelled.
  auto value = std::make_shared<std::optional<double>>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, value] { *value = dialog->value(); });
  auto asking = ui::Navigator::showDialog(dialog, this);
  co_await asking;
  if (!self || !*value) co_return;
  // Held in the loaded list only: the next load shows the stored price.
  for (Record& p : products_) {
    if (store::text(p, "id") != id) continue;
    // Both fields are set so that the card's price does not depend on which of them is read. Lines
    // already in the cart are not changed here.
    p["dineInPrice"] = **value;
    p["price"] = **value;
  }
  rebuildGrid();
  ui::showSnackBar(this, QStringLiteral("price_changed"));
}

// ---------------------------------------------------------------- quotations

QCoro::Task<> PointOfSalePage::_chooseQuotationForPos() {
  QPointer<PointOfSalePage> self(this);
  // Logs the error in any case but shows the message only while the page still exists.
  const auto failed = [self](const QString& error, store::StorageProblem problem) {
    qWarning().noquote() << QStringLiteral("Could not load quotations: ") + error;
    if (self)
      ui::showSnackBar(self, ui::translate(QStringLiteral("Could not load quotations: ")) +
                                 ui::failureText(error, problem));
  };
  auto reading = ui::runInBackground([] { return store::Quotation::getAll(); });
  store::StoreResult<RecordList> read = co_await reading;
  if (!self) co_return;
  if (read.failed) {
    failed(read.error, read.problem);
    co_return;
  }
  auto* picker = new QuotationPickerDialog(std::move(read.value), currency_, this);
  auto chosen = std::make_shared<std::optional<Record>>();
  connect(picker, &QDialog::accepted, picker, [picker, chosen] { *chosen = picker->chosen(); });
  auto picking = ui::Navigator::showDialog(picker, this);
  co_await picking;
  if (!self || !*chosen) co_return;
  const Record quotation = **chosen;
  const Record* items = store::find(quotation, "items");
  // Checked before asking about the current cart, so the cashier is not asked to give it up for a
  // quotation with nothing in it.
  if (!items || !items->is_array() || items->empty()) {
    ui::showSnackBar(this, QStringLiteral("This quotation has no products"), true);
    co_return;
  }
  // The question is asked only when there are lines to lose; an empty cart is filled without it.
  if (!store::Cart::cart().empty()) {
    auto* cancel =
        ui::DialogBox::textAction(QStringLiteral("Cancel"), QDialog::Rejected, ui::ColorStyle::text200);
    cancel->setObjectName(QStringLiteral("replaceCancel"));
    auto* load = ui::DialogBox::textAction(QStringLiteral("Load Quotation"), QDialog::Accepted);
    load->setObjectName(QStringLiteral("replaceLoad"));
    auto* confirm = new ui::DialogBox(
        QStringLiteral("Replace current cart?"),
        QStringLiteral("Loading this quotation will replace the items currently in your cart."),
        {cancel, load}, this);
    confirm->setObjectName(QStringLiteral("replaceCartDialog"));
    auto asking = ui::Navigator::showDialog(confirm, this);
    const int answer = co_await asking;
    if (!self || answer != QDialog::Accepted) co_return;
  }
  // The tax state is copied on this thread, since the background work must not read the page.
  const bool taxOn = taxOn_;
  auto building =
      ui::runInBackground([quotation, taxOn] { return quotationCart(quotation, quotationProduct, taxOn); });
  // The new cart is built apart from the shared one. Each failure below returns before the
  // assignment, so a quotation that cannot be loaded leaves the current cart as it was.
  store::StoreResult<QuotationCart> built = co_await building;
  if (!self) co_return;
  if (built.failed) {
    failed(built.error, built.problem);
    co_return;
  }
  if (built.value.outcome == QuotationCart::Outcome::missingProduct) {
    ui::showSnackBar(this, ui::translate(QStringLiteral("Quotation product missing from POS: ")) +
                               built.value.missingName);
    co_return;
  }
  if (built.value.outcome == QuotationCart::Outcome::nothingToLoad) {
    ui::showSnackBar(this, QStringLiteral("No valid products to load"), true);
    co_return;
  }
  // Keeps a missing or null entry apart from a stored text: the first stays unset, and checkout()
  // turns it into an empty text later.
  const auto textOr = [&quotation](const char* key) -> std::optional<QString> {
    if (store::isNullOrMissing(quotation, key)) return std::nullopt;
    return store::text(quotation, key);
  };
  store::Cart::cart() = std::move(built.value.cart);
  selectedCategory_.reset();
  {
    const QSignalBlocker quiet(search_);
    search_->clear();
  }
  // Starts from empty so that no field of a quotation loaded earlier survives in the new one.
  quotation_ = {};
  quotation_.customerName = textOr("customerName");
  quotation_.customerPhone = textOr("customerPhone");
  quotation_.customerAddress = textOr("customerAddress");
  quotation_.note = textOr("note");
  quotation_.number = textOr("number");
  quotation_.sourceId = textOr("id");
  // A missing or unreadable discount counts as 0. checkout() passes this figure on as the
  // write-off.
  quotation_.discount = store::parseNumber(store::textOf(quotation.value("discount", Record()))).value_or(0);
  rebuildStrip();
  // The whole cart was replaced, so no single product is named and all cards on show are
  // refreshed.
  redrawCart();
  auto loading = loadProducts();
  co_await loading;
  if (!self) co_return;
  ui::showSnackBar(
      this,
      ui::translate(QStringLiteral("Quotation @number loaded. Review and checkout to create an invoice."),
                    {{QStringLiteral("number"), quotation_.number.value_or(QString())}}));
}

// ---------------------------------------------------------------- line dialogs

QCoro::Task<> PointOfSalePage::_showAddNoteDialog(std::string key) {
  QPointer<PointOfSalePage> self(this);
  // The line may be gone by the time the dialog is requested; without this check there would be
  // nothing to edit.
  if (!store::Cart::cart().contains(key)) co_return;
  auto* dialog = new ui::DialogBox(_posLabel(QStringLiteral("Special Instruction")), QString(), {}, this);
  dialog->setObjectName(QStringLiteral("noteDialog"));
  // The dialog is made without a message text, so the empty label is hidden and leaves no gap
  // above the field.
  if (dialog->contentText()) dialog->contentText()->hide();
  auto* sign = new QLabel;
  sign->setPixmap(posIconPixmap(PosIcon::info, ui::ColorStyle::primary, 28));
  dialog->setLeading(sign);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* field = new ui::CustomTextFromField(
      _posLabel(QStringLiteral("Add special instruction (e.g., spicy, no ice)...")), false);
  field->setObjectName(QStringLiteral("noteField"));
  field->setMaxLines(2);
  field->setText(store::text(store::Cart::cart()[key], "note"));
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = ui::DialogBox::textAction(_posLabel(QStringLiteral("Cancel")), QDialog::Rejected,
                                           ui::ColorStyle::text200, dialog);
  cancel->setObjectName(QStringLiteral("noteCancel"));
  auto* save = ui::DialogBox::textAction(_posLabel(QStringLiteral("Save Note")), QDialog::Accepted,
                                         ui::ColorStyle::primary, dialog);
  save->setObjectName(QStringLiteral("noteSave"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  dialog->addBody(body);
  dialog->setCardWidth(420);
  auto text = std::make_shared<QString>();
  // The text is copied on acceptance, because the field belongs to the dialog and may be gone
  // after the wait.
  connect(dialog, &QDialog::accepted, dialog, [field, text] { *text = field->text(); });
  // The focus is set from the event loop, once the dialog is being shown. With the field as
  // context the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, field, [field] {
    if (QWidget* e = field->editor()) e->setFocus(Qt::OtherFocusReason);
  });
  auto asking = ui::Navigator::showDialog(dialog, this);
  const int answer = co_await asking;
  // The cart can change while the dialog is open, so the key is checked a second time before
  // writing.
  if (!self || answer != QDialog::Accepted || !store::Cart::cart().contains(key)) co_return;
  // Surrounding spaces are removed, and saving an empty field replaces the earlier note with an
  // empty text.
  store::Cart::cart()[key]["note"] = text->trimmed().toStdString();
  redrawCart();
}

QCoro::Task<> PointOfSalePage::_editCartPrice(std::string key) {
  QPointer<PointOfSalePage> self(this);
  if (!store::Cart::cart().contains(key)) co_return;
  // This reference serves only to fill the dialog. After the wait the line is looked up again,
  // since the cart may have been replaced meanwhile.
  const Record& line = store::Cart::cart()[key];
  const std::optional<double> p = store::parseNumber(store::textOf(line.value("price", Record())));
  auto* dialog =
      new LineValueDialog(QStringLiteral("Change Item Price"), store::text(line, "name"),
                          QStringLiteral("Unit price"), QString::number(p.value_or(0), 'f', 2), currency_,
                          QStringLiteral("Enter a valid price (0 or greater)"), acceptedPrice, this);
  dialog->setObjectName(QStringLiteral("priceDialog"));
  auto value = std::make_shared<std::optional<double>>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, value] { *value = dialog->value(); });
  QTimer::singleShot(0, dialog->field(), [f = dialog->field()] {
    if (QWidget* e = f->editor()) e->setFocus(Qt::OtherFocusReason);
  });
  auto asking = ui::Navigator::showDialog(dialog, this);
  co_await asking;
  if (!self || !*value || !store::Cart::cart().contains(key)) co_return;
  Record& target = store::Cart::cart()[key];
  // As in the variant dialog, all five fields are set together so that no older price remains on
  // the line.
  for (const char* k : {"price", "originalPrice", "originalDineIn", "originalDelivery", "originalTakeaway"})
    target[k] = **value;
  redrawCart();
}

QCoro::Task<> PointOfSalePage::_editCartQuantity(std::string key) {
  QPointer<PointOfSalePage> self(this);
  if (!store::Cart::cart().contains(key)) co_return;
  const Record& line = store::Cart::cart()[key];
  const std::optional<double> q = store::parseNumber(store::textOf(line.value("quantity", Record())));
  auto* dialog = new LineValueDialog(
      QStringLiteral("Edit Quantity"), store::text(line, "name"), QStringLiteral("Quantity"),
      core::Calculations::compressDoubleToString(q.value_or(1)), QString(),
      QStringLiteral("Enter a valid quantity greater than zero"), acceptedQuantity, this);
  dialog->setObjectName(QStringLiteral("quantityDialog"));
  auto value = std::make_shared<std::optional<double>>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, value] { *value = dialog->value(); });
  QTimer::singleShot(0, dialog->field(), [f = dialog->field()] {
    if (QWidget* e = f->editor()) e->setFocus(Qt::OtherFocusReason);
  });
  auto asking = ui::Navigator::showDialog(dialog, this);
  co_await asking;
  if (!self || !*value || !store::Cart::cart().contains(key)) co_return;
  // Only the quantity is stored; redrawCart() then makes the sheet, the cards and the pole display
  // work from it.
  store::Cart::cart()[key]["quantity"] = **value;
  redrawCart();
}

// ---------------------------------------------------------------- events

void PointOfSalePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panel's state is noted before the width class is applied, since a change can be recognised
  // only by comparing the two.
  const bool hadPanel = panel_->isVisibleTo(this);
  applyWidthClass();
  if (hadPanel != panel_->isVisibleTo(this)) redrawCart();
  // Card sizes depend on the window's size and shape, so the grid is laid out again even when the
  // width class stays the same.
  rebuildGrid();
}

void PointOfSalePage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    (void)refresh();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool PointOfSalePage::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only observed here and still reaches the area itself.
  if (watched == area_ && event->type() == QEvent::Resize) placeCartButton();
  // In a narrow window, focus in the search field starts search mode. The searchFocused_ test
  // avoids applying the layout again when focus returns during it.
  if (search_ && watched == search_->editor() && event->type() == QEvent::FocusIn && narrow() &&
      !searchFocused_) {
    searchFocused_ = true;
    applyWidthClass();
  }
  // While the user is typing, F5 goes to the line edit and not to the page, so it is caught here.
  // Returning true keeps the line edit from handling it as well.
  if (watched == search_->editor() && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
    (void)refresh();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PointOfSalePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Tooltips, chip names, card names and the cart button's text are fixed when they are set, so a
  // language change has to build them again.
  if (event->type() == QEvent::LanguageChange) redraw();
}

void PointOfSalePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::ColorStyle::background100);
  if (panel_ && panel_->isVisible()) {
    // The panel's geometry is relative to body_ and is shifted to page coordinates. QRect::right()
    // is the last column inside: a panel 300 wide at x 0 gets its line at 299, the column its
    // layout margin leaves free.
    const QRect r = panel_->geometry().translated(body_->pos());
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), ui::Palette::sellPanelEdge);
  }
  p.fillRect(QRect(0, header_->height() - 1, width(), 1), ui::Palette::divider);
}

}  // namespace pos
