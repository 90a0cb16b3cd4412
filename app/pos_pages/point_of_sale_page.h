#pragma once
// The main selling screen (layout "pos1"): a header with the search box,
// a strip of category chips, a grid of product cards and the cart, which
// stands in a panel at the left on wide windows and opens as a sheet from a
// floating button on narrow ones. A tap on a card puts the product into the
// process-wide cart through the sale engine's line operations; the cart
// sheet's buttons open the checkout, and after a sale the screen starts the
// next one with an empty cart and fresh stock figures.
//
// Products, categories and stock load off the UI thread; of overlapping
// product loads only the newest is shown.

#include <app/core/order_type.h>
#include <app/pos/sell_catalog.h>
#include <app/store/record.h>

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace ui {
class CustomTextFromField;
}

namespace ui {
class ProductCard;
}

namespace pos {

class CardFlow;
class CartSheet;
class CartSheetDialog;
class OrbayPosCloudBadge;

class PointOfSalePage : public QWidget {
  Q_OBJECT
 public:
  explicit PointOfSalePage(store::Record account, QWidget* parent = nullptr);
  ~PointOfSalePage() override;

  // The screen's label table: the text in the interface language, else the
  // text itself.
  static QString _posLabel(const QString& english);

  // The state behind the grid.
  const store::Record& account() const { return account_; }
  const QString& currencySymbol() const { return currency_; }
  core::OrderType orderType() const { return orderType_; }
  const std::optional<QString>& selectedCategory() const { return selectedCategory_; }
  const store::RecordList& products() const { return products_; }
  // None while the categories load.
  const std::optional<store::RecordList>& categories() const { return categories_; }
  bool currentTaxOn() const { return taxOn_; }
  bool globalTaxOn() const { return globalTaxOn_; }
  bool showProductImages() const { return showProductImages_; }
  bool showCategoryImages() const { return showCategoryImages_; }
  bool enteredFullScreen() const { return entered_; }
  bool searchFocused() const { return searchFocused_; }
  int loadCounter() const { return loadCounter_; }
  // Counts the finished loads that reached the grid.
  int shownLoads() const { return shownLoads_; }
  bool taxRead() const { return taxRead_; }
  QString searchText() const;
  double liveStock(const QString& productId) const;

  // The widgets tests and the layout check look at.
  QWidget* header() const { return header_; }
  QWidget* cartPanel() const { return panel_; }
  CartSheet* panelSheet() const { return panelSheet_; }
  CartSheet* modalSheet() const;
  QPushButton* cartButton() const { return cartButton_; }
  QWidget* strip() const { return strip_; }
  QWidget* productArea() const { return area_; }
  CardFlow* grid() const { return flow_; }
  QLabel* emptyGrid() const { return empty_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QToolButton* resetButton() const { return reset_; }
  QToolButton* clearButton() const { return clear_; }
  QToolButton* scanButton() const { return scan_; }
  QToolButton* quotationButton() const { return quotes_; }
  QToolButton* addItemButton() const { return addItem_; }
  QToolButton* productImagesButton() const { return productPictures_; }
  QToolButton* categoryImagesButton() const { return categoryPictures_; }
  QToolButton* refreshButton() const { return refresh_; }
  QToolButton* backButton() const { return back_; }
  OrbayPosCloudBadge* cloudBadge() const { return badge_; }
  // The card of a product on the grid, scrolled into view; null when the
  // grid does not list it.
  ui::ProductCard* cardOf(const QString& productId);

  // What the controls start.
  QCoro::Task<> loadProducts();
  QCoro::Task<> _loadSortedCategories();
  QCoro::Task<> _fetchStockLogs();
  QCoro::Task<> _fetchGlobalTaxToggle();
  QCoro::Task<> refresh();
  void _loadPosImagePreferences();
  void _togglePosProductImages();
  void _togglePosCategoryImages();
  QCoro::Task<> quickAdd();
  void resetCurrentOrder();
  void selectCategory(const std::optional<QString>& id);
  QCoro::Task<> tapProduct(store::Record product);
  void minusProduct(const store::Record& product);
  QCoro::Task<> openCartSheet();
  // The three checkout buttons and the records button of the sheet.
  enum class Pay { cash, card, pay };
  QCoro::Task<> checkout(Pay kind);
  QCoro::Task<> openRecords();
  // The line dialogs; each redraws the screen and its sheets when it applies.
  QCoro::Task<> _showAddNoteDialog(std::string key);
  QCoro::Task<> _editCartPrice(std::string key);
  QCoro::Task<> _editCartQuantity(std::string key);
  // Search and scanning: a submitted text adds a box, a product by its
  // barcode or a scale label's piece, or stays as a name search; the camera
  // scanner's code is submitted as if typed.
  QCoro::Task<> _submitSearch(QString text);
  QCoro::Task<> _openBarcodeScanner();
  // Variants and prices: the variant dialog, one unit of a variant at a
  // price, the variant's price without a typed one, and the grid's price
  // editor (held in the loaded list only, until the next load).
  QCoro::Task<> _showVariantSelectionDialog(store::Record product);
  void _addVariantToCartWithCustomPrice(const store::Record& product, const store::Record& variant,
                                        double price);
  static double _getVariantActivePrice(const store::Record& variant, const store::Record& product);
  QCoro::Task<> _showEditPriceDialog(store::Record product);
  // A saved quotation into the cart, its customer, discount and note kept
  // for the checkout.
  QCoro::Task<> _chooseQuotationForPos();

  // Draws the header, strip, grid and sheets again from the state.
  void redraw();
  // The cart sheet of this screen (for the panel or the modal sheet).
  CartSheet* buildCartViewBottomSheet(QWidget* parent = nullptr);

  // A quotation's details as the checkout receives them (set by the
  // quotation loading; kept here so the reset and the sale forget them).
  struct QuotationDetails {
    std::optional<QString> customerName, customerPhone, customerAddress, note, number, sourceId;
    double discount = 0;
  };
  const QuotationDetails& quotation() const { return quotation_; }
  void setQuotationForTesting(QuotationDetails details) { quotation_ = std::move(details); }

  // The sheet's total last handed to the pole display.
  std::optional<double> lastSheetTotal() const { return lastTotal_; }
  void sheetTotalComputed(double total);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CartSheet;
  QWidget* buildHeader();
  QWidget* buildStrip();
  QWidget* buildProductArea();
  void applyWidthClass();
  void rebuildStrip();
  void rebuildGrid();
  void refreshCard(const QString& productId);
  void redrawCart(const std::optional<QString>& onlyProduct = std::nullopt);
  void placeCartButton();
  void retranslate();
  void forgetQuotation();
  // Empties the search box without a load of its own, then loads once.
  void clearSearchAndLoad();
  void afterSale(bool clearSelection);
  QCoro::Task<> reloadAfterSale(int delayMs);
  QWidget* makeCard(int index);
  bool narrow() const;
  bool hasPanel() const;

  store::Record account_;
  QString currency_;
  core::OrderType orderType_ = core::OrderType::dineIn;
  std::optional<QString> selectedCategory_;
  store::RecordList products_;
  std::optional<store::RecordList> categories_;
  StockFiguresPtr stock_;
  QuotationDetails quotation_;
  bool showProductImages_ = true;
  bool showCategoryImages_ = true;
  bool taxOn_ = true;
  bool globalTaxOn_ = true;
  bool taxRead_ = false;
  bool entered_ = false;
  bool searchFocused_ = false;
  int loadCounter_ = 0;
  int shownLoads_ = 0;
  std::optional<double> lastTotal_;

  QWidget* header_ = nullptr;
  QWidget* lead_ = nullptr;
  QToolButton* reset_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  QToolButton* scan_ = nullptr;
  QToolButton* quotes_ = nullptr;
  QToolButton* addItem_ = nullptr;
  QToolButton* productPictures_ = nullptr;
  QToolButton* categoryPictures_ = nullptr;
  QToolButton* refresh_ = nullptr;
  OrbayPosCloudBadge* badge_ = nullptr;
  QToolButton* back_ = nullptr;
  QWidget* body_ = nullptr;
  QHBoxLayout* bodyRow_ = nullptr;
  QWidget* panel_ = nullptr;
  CartSheet* panelSheet_ = nullptr;
  QWidget* main_ = nullptr;
  QWidget* strip_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  QWidget* area_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  CardFlow* flow_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* cartButton_ = nullptr;
  QPointer<CartSheetDialog> sheetDialog_;
};

}  // namespace pos
