/*
 * Runs the grocery till screen: a search field that finds products while typing and looks up a
 * scanned code on Enter, a cart table, and a pane with sums, quick amounts, keypad and payment
 * buttons. The order itself lives in the shared store::Cart; handlers change that cart or entered_
 * and then call redraw(), which works out the table and figures anew. Database reads and other
 * pages are awaited in coroutines that hold a QPointer to the page and check it after each wait,
 * since the page may have been closed meanwhile. Handlers usually finish by asking for focus in
 * the search field, ready for the next scan.
 */
#include <app/shop_pos_pages/grocery_pos_page.h>

#include <app/platform/asset_bundle.h>
#include <app/pos/cart_lines.h>
#include <app/pos/retail_pack_sales.h>
#include <app/pos/search_lookup.h>
#include <app/pos/sell_catalog.h>
#include <app/pos/tax_switch.h>
#include <app/shop_pos_pages/compact_widgets.h>
#include <app/shop_pos_pages/grocery_cart_table.h>
#include <app/store/cart.h>
#include <app/store/database.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/device_routes.h>
#include <app/ui/navigator.h>
#include <app/ui/not_available_page.h>
#include <app/ui/routes.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui/toast.h>
#include <app/ui_base/background_work.h>
#include <app/ui_base/translate.h>
#include <app/users/user_rights.h>

#include <QCoroFuture>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace shop_pos {

namespace {

using store::Record;

const QString kGroceryRecords = QStringLiteral("assets/images/pos/POSR.png");
// Share of the height the right pane takes when the two areas are stacked.
constexpr int kStackedPaneShare = 68;
// Sizes in logical pixels. The 48 for tiles is also the floor for the height that a
// GroceryActionFace suggests to its layout.
constexpr int kGroceryBarButton = 44;
constexpr int kPaymentRow = 64;
constexpr int kPadKeyHeight = 44;
constexpr int kTileMinHeight = 48;
constexpr int kSquarePictureMax = 128;

// Returns a reference to the live cart, not a copy, so an assignment through it replaces the order
// for everything that reads store::Cart. Do not keep pointers to lines across a co_await, because
// other handlers can change the cart while a coroutine waits.
Record& groceryCart() { return store::Cart::cart(); }

// For 50 this gives "assets/images/pos/50 RIYAL.jpg". The space before RIYAL is part of the
// asset's name; when no image loads under that name, the tile shows the number as text instead.
QString banknoteAsset(int amount) {
  return QStringLiteral("assets/images/pos/") + QString::number(amount) + QStringLiteral(" RIYAL.jpg");
}

// Builds a flat 44 by 44 button with a 36 pixel picture, or the drawn sign if the asset gives
// none. It refuses focus, as the other buttons on this page do, so that a press does not take the
// keyboard away from the search field.
QToolButton* barPicture(const QString& asset, Sign fallback, const QColor& color, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(kGroceryBarButton, kGroceryBarButton);
  b->setIconSize({36, 36});
  b->setIcon(pictureOr(asset, signIcon(fallback, color, 28), {36, 36}));
  return b;
}

// A payment button whose picture is its face: with an image scale above 1
// the picture fills the whole button, else it is a square of at most 128
// logical pixels.
class GroceryActionFace : public QToolButton {
 public:
  // The scale is only compared with 1 and never multiplied: 1.28 and 2 both make the picture fill
  // the button. The flag tells whether a picture was loaded; without one the resize handler leaves
  // the icon size alone, so the 28 pixel fallback sign keeps its size.
  GroceryActionFace(double imageScale, bool picture) : imageScale_(imageScale), picture_(picture) {}

  // Hints that do not grow with the picture: the picture follows the size
  // the layout gives, never the other way round.
  QSize sizeHint() const override { return {96, std::max(minimumHeight(), kTileMinHeight)}; }
  // A width of 1 lets the grid shrink the buttons as far as a narrow pane needs. The height
  // follows setFixedHeight() or setMinimumSize(), so a payment button reports 64 and a tile 48.
  QSize minimumSizeHint() const override { return {1, minimumHeight()}; }

 protected:
  // Setting the icon size makes the button ask its layout for another pass. Because the size hints
  // above ignore the icon, that pass yields the same size and the resizing settles.
  void resizeEvent(QResizeEvent* event) override {
    QToolButton::resizeEvent(event);
    if (!picture_) return;
    if (imageScale_ > 1) {
      setIconSize(size() - QSize(ui::space::xs, ui::space::xs));
    } else {
      // The smallest of the three wins, so the square always fits inside the button. On a payment
      // button 64 high and wider than that, the height decides and the side is 64 less the xs gap;
      // the limit of 128 matters only for larger buttons.
      const int side = std::min({height() - ui::space::xs, width() - ui::space::xs, kSquarePictureMax});
      setIconSize({side, side});
    }
  }

 private:
  double imageScale_;
  bool picture_;
};

}  // namespace

// ---------------------------------------------------------------- building

GroceryPosPage::GroceryPosPage(Record account, QWidget* parent)
    : PageScaffold(QString(), parent), account_(std::move(account)), currency_(groceryCurrencyOf(account_)) {
  // In the initialiser list currency_ is worked out from account_, not from the parameter, which
  // has been moved from by then. This relies on account_ being declared before currency_ in the
  // class.
  setObjectName(QStringLiteral("groceryPosPage"));
  setTopBarVisible(false);
  setBodyFillsPage(true);
  auto* root = new QWidget;
  body_ = new QBoxLayout(QBoxLayout::LeftToRight, root);
  body_->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  body_->setSpacing(ui::space::s);
  cartArea_ = buildCartArea();
  divider_ = new QFrame(root);
  ui::setVariant(divider_, "divider");
  rightPane_ = buildRightPane();
  setBody(root);
  // The order counts: retranslate() touches buttons of both areas, so both must be built.
  // applyWidth() then puts the three parts into body_, which is empty until now, and redraw()
  // fills the value labels that were created without text.
  retranslate();
  applyWidth();
  redraw();
  // Start-up: the tax switch is read without being waited for; a first
  // quick scan is priced with tax on and re-taxed when the read ends.
  (void)_fetchGlobalTaxToggle();
  (void)loadProducts();
  _focusGrocerySearchField();
}

// The cart outlives the page. Without this, an order left open here would still be in store::Cart
// for whichever screen reads it next.
GroceryPosPage::~GroceryPosPage() { groceryCart() = Record::object(); }

QWidget* GroceryPosPage::buildCartArea() {
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("groceryCartArea"));
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);
  column->addWidget(buildTopBar());

  // The list sits above the table in the same column and stays hidden until showResults() has rows
  // for it. Its scroll bars are off because showResults() sets its height to exactly the rows
  // shown.
  resultsModel_ = new ProductListModel([](const Record&) { return QString(); }, this);
  resultsView_ = new QListView(area);
  resultsView_->setObjectName(QStringLiteral("groceryResults"));
  resultsView_->setModel(resultsModel_);
  resultsView_->setItemDelegate(new ProductRowDelegate(resultsView_));
  resultsView_->setUniformItemSizes(true);
  resultsView_->setFrameShape(QFrame::NoFrame);
  resultsView_->setFocusPolicy(Qt::NoFocus);
  resultsView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  resultsView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  resultsView_->setVisible(false);
  // The row number is turned into a product at the moment of the click, while the model still
  // holds that list. _tapResult() takes its own copy, because its first steps empty the model.
  connect(resultsView_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) (void)_tapResult(resultsModel_->product(index.row()));
  });
  column->addWidget(resultsView_);

  cartModel_ = new GroceryCartModel(this);
  table_ = new QTableView(area);
  table_->setObjectName(QStringLiteral("groceryCartTable"));
  table_->setModel(cartModel_);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  // Cells are not edited in place. The quantity and delete delegates report presses through
  // GroceryRowActions, which hands the line's cart key back to the page.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(52);
  // Resize modes for single columns can only be set once the model has supplied the sections, so
  // this must stay after setModel(). The name column stretches and takes the width the other
  // columns leave.
  QHeaderView* head = table_->horizontalHeader();
  head->setSectionResizeMode(QHeaderView::Interactive);
  head->setSectionResizeMode(GroceryCartModel::nameColumn, QHeaderView::Stretch);
  head->setSectionResizeMode(GroceryCartModel::barcodeColumn, QHeaderView::ResizeToContents);
  head->setSectionResizeMode(GroceryCartModel::quantityColumn, QHeaderView::Fixed);
  head->setSectionResizeMode(GroceryCartModel::rateColumn, QHeaderView::ResizeToContents);
  head->setSectionResizeMode(GroceryCartModel::totalColumn, QHeaderView::ResizeToContents);
  head->setSectionResizeMode(GroceryCartModel::deleteColumn, QHeaderView::Fixed);
  // Leaves room for the minus and plus signs, each kSignSize wide, and 56 pixels for the number
  // between them. The column is fixed, so a change of the sign size has to go through this sum.
  head->resizeSection(GroceryCartModel::quantityColumn, 2 * GroceryQuantityDelegate::kSignSize + 56);
  head->resizeSection(GroceryCartModel::deleteColumn, 44);
  head->setHighlightSections(false);
  // Both delegates get a copy of these callbacks. The keys are passed on as they are, and the page
  // looks each one up in the cart when the action runs.
  GroceryRowActions actions{
      .minus = [this](const QString& k) { minus(k); },
      .plus = [this](const QString& k) { plus(k); },
      .editQuantity = [this](const QString& k) { (void)_editCartQuantity(k); },
      .remove = [this](const QString& k) { removeLine(k); },
  };
  table_->setItemDelegateForColumn(GroceryCartModel::nameColumn, new GroceryNameDelegate(table_));
  table_->setItemDelegateForColumn(GroceryCartModel::quantityColumn,
                                   new GroceryQuantityDelegate(actions, table_));
  table_->setItemDelegateForColumn(GroceryCartModel::deleteColumn,
                                   new GroceryDeleteDelegate(actions, table_));
  column->addWidget(table_, 1);
  return area;
}

QWidget* GroceryPosPage::buildTopBar() {
  topBar_ = new QWidget;
  topBar_->setObjectName(QStringLiteral("groceryTopBar"));
  // The bar keeps its order in every language.
  topBar_->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(topBar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::space::s);
  reset_ = barPicture(pictures::kReset, Sign::restart, ui::Palette::loginGreen, topBar_);
  reset_->setObjectName(QStringLiteral("groceryReset"));
  connect(reset_, &QToolButton::clicked, this, [this] { resetOrder(); });
  row->addWidget(reset_);

  // The box supplies three parts: the frame goes into the layout, while the field and scan button
  // are kept for later use by the page.
  const SearchBox box = makeSearchBox(topBar_);
  search_ = box.field;
  search_->setObjectName(QStringLiteral("grocerySearch"));
  scan_ = box.scan;
  scan_->setFocusPolicy(Qt::NoFocus);
  scan_->setObjectName(QStringLiteral("groceryScan"));
  row->addWidget(box.frame, 1);
  // Two separate paths start here. Each change of the text refreshes the result list, while Enter
  // looks up the whole text as one code or name and may add a product straight away. Code that
  // sets the text itself blocks this signal so that no search starts by accident.
  connect(search_, &ui::CustomTextFromField::textChanged, this, [this] { (void)loadProducts(); });
  connect(search_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { (void)_submitSearch(search_->text()); });
  connect(scan_, &QToolButton::clicked, this, [this] { (void)_openBarcodeScanner(); });

  addProduct_ = new QToolButton(topBar_);
  addProduct_->setObjectName(QStringLiteral("groceryAddProduct"));
  addProduct_->setAutoRaise(true);
  addProduct_->setCursor(Qt::PointingHandCursor);
  addProduct_->setFocusPolicy(Qt::NoFocus);
  addProduct_->setFixedSize(kGroceryBarButton, kGroceryBarButton);
  addProduct_->setIconSize({26, 26});
  addProduct_->setIcon(signIcon(Sign::boxAdd, ui::ColorStyle::text100, 26));
  connect(addProduct_, &QToolButton::clicked, this, [this] { (void)_openAddProductPage(); });
  row->addWidget(addProduct_);
  // The pending-orders badge has no flow of its own on this device yet, so
  // there is no end of one to refocus after.
  if (QWidget* badge = ui::Routes::has(ui::routes::kCloudBadge)
                           ? ui::Routes::make(ui::routes::kCloudBadge, account_)
                           : nullptr) {
    badge->setParent(topBar_);
    row->addWidget(badge);
  }
  back_ = barPicture(pictures::kBack, Sign::back, ui::Palette::loginGreen, topBar_);
  back_->setObjectName(QStringLiteral("groceryBack"));
  // The page takes itself off the navigator only if something lies beneath it; as the bottom page
  // it ignores the button.
  connect(back_, &QToolButton::clicked, this, [this] {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (nav && nav->canPop()) nav->remove(this);
  });
  row->addWidget(back_);
  return topBar_;
}

// Builds one payment button, with the asset as its face or the sign if the image is null. The
// English label is stored as a property and not shown; retranslate() reads it back to make the
// tooltip and accessible name in the current language. The button has no parent until the payment
// grid takes it in.
QToolButton* GroceryPosPage::_groceryActionButton(Sign icon, const QString& picture, const QString& label,
                                                  std::function<void()> onPress, double imageScale) {
  const QImage image = platform::assetImage(picture);
  auto* b = new GroceryActionFace(imageScale, !image.isNull());
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedHeight(kPaymentRow);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setProperty("groceryLabel", label);
  b->setProperty("imageScale", imageScale);
  if (image.isNull()) {
    b->setIcon(signIcon(icon, ui::ColorStyle::primary, 28));
    b->setIconSize({28, 28});
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setProperty("pictureMissing", true);
  } else {
    b->setIcon(QIcon(QPixmap::fromImage(image)));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  connect(b, &QToolButton::clicked, this, std::move(onPress));
  return b;
}

QWidget* GroceryPosPage::buildRightPane() {
  // The pane scrolls when the window is too low for all of it, so the
  // stacked arrangement keeps its share of the height.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("groceryRightPane"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::space::s);

  auto* sums = new QFrame(pane);
  ui::setVariant(sums, "card");
  auto* grid = new QGridLayout(sums);
  grid->setContentsMargins(ui::space::s, ui::space::s, ui::space::s, ui::space::s);
  grid->setVerticalSpacing(ui::space::xxs);
  // Adds one row of the sums card and returns the value label for redraw() to fill. The caption is
  // left empty and stored with its English text in labels_, so retranslate() must run before the
  // card can be read.
  const auto figure = [&](const char* english, int row, bool large) {
    auto* label = new ui::Text(QString(), sums);
    label->setSoftWrap(true);
    // Ignoring the caption's own width lets a long translation wrap instead of widening the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* value = plainLabel(QString(), sums);
    // AlignAbsolute keeps amounts on the right edge in right-to-left languages too, where a plain
    // AlignRight would be mirrored.
    value->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    value->setLayoutDirection(Qt::LeftToRight);
    const QFont font = large ? ui::type::title.font() : ui::type::bodyStrong.font();
    label->setFont(font);
    value->setFont(font);
    labels_.push_back({label, QString::fromLatin1(english)});
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    return value;
  };
  vatValue_ = figure("TOTAL VAT", 0, false);
  vatValue_->setObjectName(QStringLiteral("groceryVat"));
  paidValue_ = figure("TOTAL PAID", 1, false);
  paidValue_->setObjectName(QStringLiteral("groceryPaid"));
  changeValue_ = figure("CHANGE", 2, false);
  changeValue_->setObjectName(QStringLiteral("groceryChange"));
  auto* rule = new QFrame(sums);
  ui::setVariant(rule, "divider");
  rule->setFixedHeight(1);
  // The rule takes row 3 across both columns, which is why the grand total is placed in row 4.
  grid->addWidget(rule, 3, 0, 1, 2);
  grandValue_ = figure("Grand Total", 4, true);
  grandValue_->setObjectName(QStringLiteral("groceryGrandTotal"));
  grid->setColumnStretch(0, 1);
  column->addWidget(sums);

  auto* tiles = new QWidget(pane);
  auto* tileGrid = new QGridLayout(tiles);
  tileGrid->setContentsMargins(0, 0, 0, 0);
  tileGrid->setSpacing(ui::space::xs);
  int i = 0;
  // Tiles fill two columns from the left: the third amount has i = 2 and lands in row 1, column 0.
  // The object name carries the amount, and tile() finds the button by it.
  for (int amount : kQuickAmounts) {
    const QImage note = platform::assetImage(banknoteAsset(amount));
    auto* b = new GroceryActionFace(2, !note.isNull());
    b->setObjectName(QStringLiteral("groceryTile") + QString::number(amount));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(1, kTileMinHeight);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (note.isNull()) {
      b->setText(QString::number(amount));
      QFont bold = ui::type::title.font();
      bold.setBold(true);
      b->setFont(bold);
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
      b->setIcon(QIcon(QPixmap::fromImage(note)));
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The amount is captured by value, as the loop variable is gone when the button is pressed.
    connect(b, &QToolButton::clicked, this, [this, amount] { pressTile(amount); });
    tileGrid->addWidget(b, i / 2, i % 2);
    tiles_.push_back(b);
    ++i;
  }
  column->addWidget(tiles, 1);

  auto* pad = new QWidget(pane);
  // The keypad's order is the same in every language.
  pad->setLayoutDirection(Qt::LeftToRight);
  auto* padGrid = new QGridLayout(pad);
  padGrid->setContentsMargins(0, 0, 0, 0);
  padGrid->setSpacing(ui::space::xs);
  // The text of a key serves three purposes: its face, the value given to pressPad(), and the name
  // padKey() searches for. With three keys in a row, "CE" at index 9 comes first in the fourth row
  // and "0" at index 11 last.
  const QStringList keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "CE", ".", "0"};
  for (int k = 0; k < keys.size(); ++k) {
    auto* b = new QPushButton(keys[k], pad);
    b->setObjectName(QStringLiteral("groceryKey") + keys[k]);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(kPadKeyHeight);
    b->setMinimumWidth(1);
    b->setFont(ui::type::title.font());
    const QString key = keys[k];
    connect(b, &QPushButton::clicked, this, [this, key] { pressPad(key); });
    padGrid->addWidget(b, k / 3, k % 3);
    keys_.push_back(b);
  }
  column->addWidget(pad);

  auto* payments = new QWidget(pane);
  auto* payGrid = new QGridLayout(payments);
  payGrid->setContentsMargins(0, 0, 0, 0);
  payGrid->setSpacing(ui::space::xs);
  cash_ = _groceryActionButton(
      Sign::money, pictures::kCash, QStringLiteral("Cash"), [this] { (void)_groceryCheckout(true, false); },
      1.28);
  cash_->setObjectName(QStringLiteral("groceryCash"));
  card_ = _groceryActionButton(
      Sign::card, pictures::kCard, QStringLiteral("Card"), [this] { (void)_groceryCheckout(false, true); },
      1.28);
  card_->setObjectName(QStringLiteral("groceryCard"));
  pay_ = _groceryActionButton(Sign::cart, pictures::kPay, QStringLiteral("Pay"),
                              [this] { (void)_groceryCheckout(false, false); });
  pay_->setObjectName(QStringLiteral("groceryPay"));
  records_ = _groceryActionButton(Sign::receipt, kGroceryRecords, QStringLiteral("POS Record"),
                                  [this] { (void)_openRecords(); });
  records_->setObjectName(QStringLiteral("groceryRecords"));
  // Six grid columns allow two different splits: cash and card take three each, while the row
  // below gives four to Pay and two to the records button.
  payGrid->addWidget(cash_, 0, 0, 1, 3);
  payGrid->addWidget(card_, 0, 3, 1, 3);
  payGrid->addWidget(pay_, 1, 0, 1, 4);
  payGrid->addWidget(records_, 1, 4, 1, 2);
  column->addWidget(payments);
  scroll->setWidget(pane);
  return scroll;
}

// ---------------------------------------------------------------- drawing

void GroceryPosPage::retranslate() {
  reset_->setToolTip(_posLabel(QStringLiteral("Reset order")));
  search_->setHint(_posLabel(QStringLiteral("Search item or scan barcode")));
  scan_->setToolTip(_posLabel(QStringLiteral("Scan barcode")));
  addProduct_->setToolTip(QStringLiteral("Add product"));
  back_->setToolTip(_posLabel(QStringLiteral("Back")));
  for (auto& [label, english] : labels_) label->setText(_posLabel(english));
  for (QToolButton* b : {cash_, card_, pay_, records_}) {
    const QString label = _posLabel(b->property("groceryLabel").toString());
    b->setToolTip(label);
    b->setAccessibleName(label);
  }
  cartModel_->retranslate();
}

void GroceryPosPage::changeEvent(QEvent* event) {
  PageScaffold::changeEvent(event);
  // The check on cartModel_ skips a language change that arrives before the model is there, since
  // retranslate() uses it. The redraw afterwards writes the rows and sums again.
  if (event->type() == QEvent::LanguageChange && cartModel_) {
    retranslate();
    redraw();
  }
}

void GroceryPosPage::resizeEvent(QResizeEvent* event) {
  PageScaffold::resizeEvent(event);
  applyWidth();
}

// Chooses between side by side and stacked by comparing the page's width with kSideBySideFrom. It
// runs on each resize but rearranges only when the choice changes; the count test makes the first
// call go through even if stacked_ already has the right value.
void GroceryPosPage::applyWidth() {
  const bool stacked = width() < kSideBySideFrom;
  if (stacked == stacked_ && body_->count() > 0) return;
  stacked_ = stacked;
  while (body_->count() > 0) body_->takeAt(0);
  if (stacked_) {
    body_->setDirection(QBoxLayout::TopToBottom);
    // The cart area gets stretch 32 and the right pane 68. Side by side, the split is 7 to 3.
    body_->addWidget(cartArea_, 100 - kStackedPaneShare);
    // setFixedSize() sets the minimum as well as the maximum, so the minimum width has to go back
    // to 0 or the line would force the page to an enormous width. The other branch likewise frees
    // the height that was fixed to 1 here before it fixes the width.
    divider_->setFixedSize(QWIDGETSIZE_MAX, 1);
    divider_->setMinimumWidth(0);
    body_->addWidget(divider_);
    body_->addWidget(rightPane_, kStackedPaneShare);
  } else {
    body_->setDirection(QBoxLayout::LeftToRight);
    body_->addWidget(cartArea_, 7);
    divider_->setMinimumHeight(0);
    divider_->setMaximumHeight(QWIDGETSIZE_MAX);
    divider_->setFixedWidth(1);
    body_->addWidget(divider_);
    body_->addWidget(rightPane_, 3);
  }
}

// Nothing is cached: the sums come from the cart, the tax setting and the typed amount at each
// call, so they cannot lag behind any of the three.
GroceryFigures GroceryPosPage::figures() const { return groceryFigures(groceryCart(), taxOn_, entered_); }

// Shows the list only when the field holds more than spaces and the last search found something.
// At most kGroceryResultRows rows are passed on, as positions in results_.list; with three hits
// the view is exactly three row heights tall.
void GroceryPosPage::showResults() {
  const bool shown = !search_->text().trimmed().isEmpty() && !results_.empty();
  if (shown) {
    const std::size_t n = std::min<std::size_t>(results_.rows.size(), kGroceryResultRows);
    resultsModel_->setRows(
        results_.list, std::vector<std::uint32_t>(results_.rows.begin(), results_.rows.begin() + long(n)));
    resultsView_->setFixedHeight(int(n) * ProductRowDelegate::kRowHeight);
  } else {
    resultsModel_->clear();
  }
  resultsView_->setVisible(shown);
}

// Has to follow every change of the cart, taxOn_, entered_ or results_, because nothing here
// watches them. It also sends the grand total to the pole display flow, so each call may reach the
// customer's display as well as the screen.
void GroceryPosPage::redraw() {
  ++redraws_;
  const Record& lines = groceryCart();
  cartModel_->refresh(lines, taxOn_, results_);
  const GroceryFigures f = figures();
  vatValue_->setText(groceryMoney(currency_, f.vat));
  paidValue_->setText(groceryMoney(currency_, f.paid));
  changeValue_->setText(groceryMoney(currency_, f.change));
  grandValue_->setText(groceryMoney(currency_, f.grandTotal));
  Record amount = Record::object();
  amount["amount"] = f.grandTotal;
  (void)ui::Routes::run(QString::fromLatin1(ui::flows::kPoleDisplay), this, amount);
}

// Finds a key by its face, for example "CE", and returns null if there is no such key.
QAbstractButton* GroceryPosPage::padKey(const QString& key) const {
  for (QAbstractButton* b : keys_)
    if (b->text() == key) return b;
  return nullptr;
}

QAbstractButton* GroceryPosPage::tile(int amount) const {
  for (QAbstractButton* b : tiles_)
    if (b->objectName() == QStringLiteral("groceryTile") + QString::number(amount)) return b;
  return nullptr;
}

// ---------------------------------------------------------------- focus

void GroceryPosPage::_focusGrocerySearchField(bool selectAll) {
  // The request waits for the next turn of the event loop, so the button press or closing dialog
  // that led to it is finished first. The conditions are tested then, not now: a dialog opened in
  // between still keeps the focus.
  QPointer<GroceryPosPage> self(this);
  QTimer::singleShot(0, this, [self, selectAll] {
    if (!self) return;
    ui::Navigator* nav = ui::Navigator::of(self);
    // Never while a dialog or another page covers the screen.
    if (!nav || !nav->isCurrent(self) || nav->hasOpenDialog()) return;
    QLineEdit* line = self->search_->lineEdit();
    line->setFocus(Qt::OtherFocusReason);
    // With selectAll the next scan or keystroke replaces the old text. Otherwise the cursor goes
    // to the end with nothing marked, so typing continues the text.
    if (selectAll && !line->text().isEmpty())
      line->selectAll();
    else
      line->end(false);
  });
}

// ---------------------------------------------------------------- lines

QString GroceryPosPage::_posLabel(const QString& english) { return groceryLabel(english); }

double GroceryPosPage::_groceryLineTotal(const Record& line) const { return groceryLineTotal(line, taxOn_); }

void GroceryPosPage::_addScannedProductToCart(const Record& product) {
  addGroceryProduct(groceryCart(), product, taxOn_);
  redraw();
  _focusGrocerySearchField();
}

// Goes over lines already in the cart, which were priced with the tax setting of the moment they
// were added. It must therefore run after taxOn_ changes and before the redraw.
void GroceryPosPage::_updateCartPrices() { pos::updateCartPrices(groceryCart(), taxOn_); }

double GroceryPosPage::_getActivePrice(const Record& prices) { return pos::activePrice(prices); }

// ---------------------------------------------------------------- pad and rows

void GroceryPosPage::pressPad(const QString& key) {
  entered_ = padPressed(entered_, key);
  redraw();
  _focusGrocerySearchField();
}

// A tile replaces the amount and does not add to it: pressing 50 after typing 12 gives 50, not 62.
void GroceryPosPage::pressTile(int amount) {
  entered_ = QString::number(amount);
  redraw();
  _focusGrocerySearchField();
}

// Starts a new order but keeps the tax setting. Since clearSearch() is silent, loadProducts() is
// called by hand to hide the list and to drop a search still running.
void GroceryPosPage::resetOrder() {
  groceryCart() = Record::object();
  entered_.clear();
  clearSearch();
  (void)loadProducts();
  redraw();
  _focusGrocerySearchField();
}

void GroceryPosPage::minus(const QString& key) {
  groceryMinus(groceryCart(), key.toStdString());
  redraw();
  _focusGrocerySearchField();
}

void GroceryPosPage::plus(const QString& key) {
  groceryPlus(groceryCart(), key.toStdString());
  redraw();
  _focusGrocerySearchField();
}

void GroceryPosPage::removeLine(const QString& key) {
  groceryCart().erase(key.toStdString());
  redraw();
  _focusGrocerySearchField();
}

// The key is taken by value because the coroutine goes on after the caller's string may be gone. A
// key that has no line ends it before any dialog is made.
QCoro::Task<> GroceryPosPage::_editCartQuantity(QString key) {
  QPointer<GroceryPosPage> self(this);
  const Record* line = store::find(groceryCart(), key.toStdString());
  if (!line) co_return;
  FieldDialog d =
      makeFieldDialog(_posLabel(QStringLiteral("Edit Quantity")), _posLabel(QStringLiteral("Cancel")),
                      _posLabel(QStringLiteral("Save")), this);
  d.dialog->setObjectName(QStringLiteral("groceryQuantityDialog"));
  auto* name = new ui::Text(store::text(*line, "name"));
  name->setSoftWrap(true);
  name->setMaxLines(2);
  name->setOverflow(ui::TextOverflow::ellipsis);
  d.dialog->addBody(name);
  ui::CustomTextFromField* field =
      addField(d.dialog, _posLabel(QStringLiteral("Quantity")), groceryQuantityEditText(*line), true);
  field->setObjectName(QStringLiteral("groceryQuantityField"));
  field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
  QLabel* error = plainLabel(QString());
  error->setObjectName(QStringLiteral("groceryQuantityError"));
  QPalette red = error->palette();
  red.setColor(QPalette::WindowText, ui::ColorStyle::error);
  error->setPalette(red);
  // The error's line is kept from the start: the dialog is sized once, when
  // it opens, and a line added later would squeeze the field.
  error->setMinimumHeight(error->fontMetrics().lineSpacing());
  d.dialog->addBody(error);
  // Shared between the two connections below and this coroutine, which reads it after the dialog
  // has closed. It stays empty until a quantity is accepted.
  auto value = std::make_shared<std::optional<double>>();
  // A refused quantity leaves the dialog open with the message under the field, so the text can be
  // corrected. Only an accepted one closes it.
  const auto applyQuantity = [dialog = d.dialog, field, error, value] {
    *value = pos::acceptedQuantity(field->text());
    if (!*value) {
      error->setText(_posLabel(QStringLiteral("Enter a valid quantity greater than zero")));
      return;
    }
    dialog->accept();
  };
  // Enter in the field runs the check, not the dialog's default button.
  for (QPushButton* b : d.dialog->findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  QObject::connect(d.confirm, &QPushButton::clicked, d.dialog, applyQuantity);
  QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, d.dialog, applyQuantity);
  // Runs after showDialog() below has been called. With the field as context, the call is dropped
  // if the field has already been destroyed.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  auto asking = ui::Navigator::showDialog(d.dialog, this);
  const int answer = co_await asking;
  if (!self) co_return;
  if (answer == QDialog::Accepted && *value) {
    Record& lines = groceryCart();
    // The cart is searched again instead of using the pointer from before the wait. If the line
    // was removed while the dialog was open, the new quantity is dropped.
    if (lines.contains(key.toStdString())) {
      lines[key.toStdString()]["quantity"] = **value;
      redraw();
    }
  }
  _focusGrocerySearchField();
}

// ---------------------------------------------------------------- search

void GroceryPosPage::clearSearch() {
  // Blocking the signal keeps textChanged from starting loadProducts(). Callers start it
  // themselves, otherwise the old results would stay on the screen.
  const QSignalBlocker quiet(search_);
  search_->setText(QString());
}

QCoro::Task<> GroceryPosPage::loadProducts() {
  // Callers mostly discard the returned task; the coroutine runs on regardless and can outlast the
  // page, so no member may be touched after a wait before self is checked.
  QPointer<GroceryPosPage> self(this);
  // The number is raised even for an empty field, so clearing the text also cancels a search in
  // progress. Typing "m" and then "mi" gives 1 and 2; if "m" finishes last, 1 no longer equals
  // loadSeq_ and its rows are thrown away.
  const int seq = ++loadSeq_;
  const QString query = search_->text().trimmed().toLower();
  if (query.isEmpty()) {
    if (!results_.empty() || resultsView_->isVisible()) {
      results_ = GroceryResults();
      showResults();
      redraw();
    }
    co_return;
  }
  // The worker gets its own copy of the query and touches no widget. A failed index is thrown, and
  // the result is examined back on the page through out.failed.
  auto work = ui::runInBackground([query] {
    auto index = pos::SellCatalog::searchIndex();
    if (index.failed) throw store::DatabaseError(index.error.toStdString(), index.problem);
    return groceryResults(*index.value, query);
  });
  auto out = co_await work;
  // Comes before the error test on purpose: a failure of an outdated search gives no message. When
  // the current one fails, the earlier results_ are kept.
  if (!self || seq != loadSeq_) co_return;
  if (out.failed) {
    qWarning().noquote() << QStringLiteral("Retail product search error: ") + out.error;
    ui::showSnackBar(this, QStringLiteral("Unable to search products"), true);
    co_return;
  }
  results_ = std::move(out.value);
  showResults();
  redraw();
}

// Looks up the entered text as a whole and acts on the kind of match. Only a match that put
// something in the cart clears the field; after the other kinds the text stays where it is. Unlike
// loadProducts(), a lookup is not dropped when a newer one starts, so each code scanned in quick
// succession is handled.
QCoro::Task<> GroceryPosPage::_submitSearch(QString text) {
  QPointer<GroceryPosPage> self(this);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    (void)loadProducts();
    _focusGrocerySearchField();
    co_return;
  }
  auto work = ui::runInBackground([trimmed] { return pos::SearchLookup::find(trimmed); });
  store::StoreResult<pos::SearchMatch> out = co_await work;
  if (!self) co_return;
  const auto failed = [this](const QString& error) {
    qWarning().noquote() << QStringLiteral("Barcode search error: ") + error;
    ui::showSnackBar(this, QStringLiteral("Unable to find barcode"), true);
    _focusGrocerySearchField();
  };
  if (out.failed) {
    failed(out.error);
    co_return;
  }
  const pos::SearchMatch& match = out.value;
  bool added = false;
  // Adding to the cart may throw. The exception is reported in the same way as a failed lookup,
  // and the field keeps its text.
  try {
    switch (match.kind) {
      case pos::SearchMatch::Kind::reload:
        (void)loadProducts();
        break;
      case pos::SearchMatch::Kind::ambiguousBox:
        ui::showSnackBar(this, QStringLiteral("Ambiguous box barcode"), true);
        break;
      case pos::SearchMatch::Kind::badCheckDigit:
        ui::showSnackBar(this, QStringLiteral("Invalid scale barcode check digit"), true);
        break;
      case pos::SearchMatch::Kind::badScale:
        ui::showSnackBar(this, QStringLiteral("Scale barcode: missing/duplicate product or invalid price"),
                         true);
        break;
      case pos::SearchMatch::Kind::scaleWithoutId:
        break;
      case pos::SearchMatch::Kind::box:
        // Neither this nor the scale case draws anything itself; both rely on the redraw in the
        // added branch below.
        pos::RetailPackSales::addBox(match.product, taxOn_);
        added = true;
        break;
      case pos::SearchMatch::Kind::scale:
        pos::addScalePiece(groceryCart(), match.product, match.cents, match.productCode, taxOn_);
        added = true;
        break;
      case pos::SearchMatch::Kind::product:
        _addScannedProductToCart(match.product);
        added = true;
        break;
      case pos::SearchMatch::Kind::names:
        break;
    }
  } catch (const std::exception& e) {
    failed(QString::fromUtf8(e.what()));
    co_return;
  }
  if (match.kind == pos::SearchMatch::Kind::names) {
    // The list shows what the text finds (a barcode's digits too); the
    // message says that no name holds it. The text stays for correcting.
    auto load = loadProducts();
    co_await load;
    if (!self) co_return;
    if (!match.nameFound)
      ui::showSnackBar(this, QStringLiteral("No product found for this barcode or name"), true);
  } else if (added) {
    // Clearing the field and then loading with empty text hides the list, and it also cancels the
    // search that typing the same code had started.
    clearSearch();
    (void)loadProducts();
    redraw();
  }
  _focusGrocerySearchField();
}

// Takes the product by value, since clearing the search empties the model it came from. A product
// without pack sales goes straight into the cart; the others first ask whether to sell a box or a
// piece.
QCoro::Task<> GroceryPosPage::_tapResult(Record product) {
  QPointer<GroceryPosPage> self(this);
  clearSearch();
  (void)loadProducts();
  _focusGrocerySearchField();
  if (pos::RetailPackSales::enabled(product)) {
    QWidget* made = ui::Routes::make(ui::routes::kRetailPackChoice, product);
    // If the route yields no dialog, the widget is deleted and nothing is added; deleting a null
    // pointer is harmless. Any answer other than box or piece also leaves the cart unchanged.
    auto* box = qobject_cast<QDialog*>(made);
    if (!box) {
      delete made;
      co_return;
    }
    auto asking = ui::Navigator::showDialog(box, this);
    const int answer = co_await asking;
    if (!self) co_return;
    if (answer == ui::routes::kPackBox)
      pos::RetailPackSales::addBox(product, taxOn_);
    else if (answer == ui::routes::kPackPiece)
      _addScannedProductToCart(product);
  } else {
    _addScannedProductToCart(product);
  }
  redraw();
  _focusGrocerySearchField();
}

QCoro::Task<> GroceryPosPage::_openBarcodeScanner() {
  QPointer<GroceryPosPage> self(this);
  // A tap outside does not close the scanner: a stray touch would lose it.
  auto scanning = ui::scanBarcode(this, false);
  const std::optional<QString> code = co_await scanning;
  if (!self) co_return;
  if (code) {
    {
      // The inner block ends the silence right after the text is set. The code is then looked up
      // once by _submitSearch(), without a list search started by textChanged beside it.
      const QSignalBlocker quiet(search_);
      search_->setText(*code);
    }
    (void)_submitSearch(*code);
  }
  _focusGrocerySearchField(true);
}

// ---------------------------------------------------------------- settings

QCoro::Task<> GroceryPosPage::_fetchGlobalTaxToggle() {
  QPointer<GroceryPosPage> self(this);
  auto reading = pos::readGlobalTaxToggle();
  const std::optional<bool> on = co_await reading;
  if (!self) co_return;
  taxRead_ = true;
  // No value means the setting could not be determined, so taxOn_ and the prices stay as they
  // were. taxRead_ is set in either case and tells only that the read has ended.
  if (!on) co_return;
  taxOn_ = *on;
  _updateCartPrices();
  redraw();
}

// ---------------------------------------------------------------- other screens

QCoro::Task<> GroceryPosPage::_groceryCheckout(bool cash, bool card) {
  QPointer<GroceryPosPage> self(this);
  // One checkout at a time: two over one cart, each completing by itself,
  // would save the sale twice.
  if (busy_) co_return;
  if (groceryCart().empty()) {
    ui::showSnackBar(this, QStringLiteral("empty_cart"));
    _focusGrocerySearchField();
    co_return;
  }
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  Record a = Record::object();
  a["orderType"] = "dineIn";
  a["account"] = account_;
  a["isTaxEnabled"] = taxOn_;
  a["retention"] = 0;
  a["autoCash"] = cash;
  a["autoCard"] = card;
  QWidget* page = ui::Routes::make(ui::routes::kCheckout, a);
  if (!page) co_return;
  // Set only after the page exists, so an early return cannot leave the buttons locked. There is
  // no wait between the test of busy_ and this line, so a second press cannot slip in between.
  busy_ = true;
  auto pushed = nav->push(page);
  co_await pushed;
  if (!self) co_return;
  busy_ = false;
  // Clears the typed amount and the search but not the cart. The redraw shows whatever the
  // checkout page left in it, so an order that is still there remains on the screen.
  entered_.clear();
  clearSearch();
  (void)loadProducts();
  redraw();
  _focusGrocerySearchField();
}

QCoro::Task<> GroceryPosPage::_openAddProductPage() {
  QPointer<GroceryPosPage> self(this);
  try {
    // The worker gets a copy of the account, so the rights check does not read a member of a page
    // that may close meanwhile.
    const Record account = account_;
    auto check = ui::runInBackground([account] {
      return users::RetailQuickAddAccess::allows(account,
                                                 {QStringLiteral("home_2"), QStringLiteral("master_4")});
    });
    auto allowed = co_await check;
    if (!self) co_return;
    // Turns a failed check into the same path as any other error: one log line and one message. A
    // check that succeeds but says no is reported separately as denied.
    if (allowed.failed) throw std::runtime_error(allowed.error.toStdString());
    if (!allowed.value) {
      ui::showSnackBar(this, QStringLiteral("Access denied"), true);
    } else if (ui::Navigator* nav = ui::Navigator::of(this)) {
      auto pushed = nav->push(
          ui::makeRouteOrPlaceholder(ui::routes::kAddProduct, QStringLiteral("Add product"), account_));
      co_await pushed;
      if (!self) co_return;
      (void)loadProducts();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Add product error: ") + QString::fromUtf8(e.what());
    // The exception can arrive after the page has gone, hence the test of self before the message
    // and again before the focus request.
    if (self) ui::showSnackBar(this, QStringLiteral("Unable to open Items"), true);
  }
  if (self) _focusGrocerySearchField(true);
}

QCoro::Task<> GroceryPosPage::_openRecords() {
  QPointer<GroceryPosPage> self(this);
  ui::Navigator* nav = ui::Navigator::of(this);
  if (!nav) co_return;
  auto pushed =
      nav->push(ui::makeRouteOrPlaceholder(ui::routes::kRecords, QStringLiteral("Sales Records"), account_));
  co_await pushed;
  if (!self) co_return;
  // Marks any text left in the field, so the next scan replaces it instead of being appended.
  _focusGrocerySearchField(true);
}

}  // namespace shop_pos
