#pragma once
// The grocery selling screen (layout pos2), made for shops that sell mostly
// by barcode: one search field takes scans and typed names, the sold lines
// collect in a table over the process-wide cart, a number pad and four
// banknote tiles take what the customer hands over and show the change, and
// Cash, Card and Pay hand the cart to the checkout as a dine-in order with
// the store-wide tax switch. The screen keeps no order of its own; leaving
// it empties the cart.

#include <app/shop_pos/grocery_sale.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QLabel;
class QListView;
class QTableView;

namespace ui {
class CustomTextFromField;
class Text;
}  // namespace ui

namespace shop_pos {

class GroceryCartModel;
class ProductListModel;
enum class Sign;

class GroceryPosPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit GroceryPosPage(store::Record account, QWidget* parent = nullptr);
  // Leaving the screen drops what is still in the cart.
  ~GroceryPosPage() override;

  // From this width on the two areas stand side by side.
  static constexpr int kSideBySideFrom = 780;

  // State, for the screen's tests.
  const store::Record& account() const { return account_; }
  const QString& enteredAmount() const { return entered_; }
  bool taxOn() const { return taxOn_; }
  bool taxRead() const { return taxRead_; }
  bool busy() const { return busy_; }
  bool stacked() const { return stacked_; }
  int loadSeq() const { return loadSeq_; }
  const GroceryResults& productsData() const { return results_; }
  GroceryFigures figures() const;
  int redraws() const { return redraws_; }

  // Widgets, for the screen's tests and screenshots.
  QWidget* topBar() const { return topBar_; }
  QWidget* cartArea() const { return cartArea_; }
  QWidget* rightPane() const { return rightPane_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QListView* resultsList() const { return resultsView_; }
  QTableView* cartTable() const { return table_; }
  GroceryCartModel* cartModel() const { return cartModel_; }
  QLabel* vatValue() const { return vatValue_; }
  QLabel* paidValue() const { return paidValue_; }
  QLabel* changeValue() const { return changeValue_; }
  QLabel* grandTotalValue() const { return grandValue_; }
  QAbstractButton* padKey(const QString& key) const;
  QAbstractButton* tile(int amount) const;
  QAbstractButton* cashButton() const { return cash_; }
  QAbstractButton* cardButton() const { return card_; }
  QAbstractButton* payButton() const { return pay_; }
  QAbstractButton* recordsButton() const { return records_; }
  QAbstractButton* resetButton() const { return reset_; }
  QAbstractButton* backButton() const { return back_; }
  QAbstractButton* addProductButton() const { return addProduct_; }
  QAbstractButton* scanButton() const { return scan_; }

  // What the controls start.
  QCoro::Task<> loadProducts();
  QCoro::Task<> _submitSearch(QString text);
  QCoro::Task<> _openBarcodeScanner();
  QCoro::Task<> _tapResult(store::Record product);
  QCoro::Task<> _editCartQuantity(QString key);
  QCoro::Task<> _groceryCheckout(bool cash = false, bool card = false);
  QCoro::Task<> _openAddProductPage();
  QCoro::Task<> _openRecords();
  QCoro::Task<> _fetchGlobalTaxToggle();
  void _focusGrocerySearchField(bool selectAll = false);
  // The screen's label table in the current language.
  static QString _posLabel(const QString& english);
  // A line's total on screen, by the tax switch.
  double _groceryLineTotal(const store::Record& line) const;
  // One more of the product, or its new line.
  void _addScannedProductToCart(const store::Record& product);
  // Every line priced again from its own prices and taxed by the switch.
  void _updateCartPrices();
  // The dine-in price when above 0, else the price (0 when unreadable).
  static double _getActivePrice(const store::Record& prices);
  void pressPad(const QString& key);
  void pressTile(int amount);
  void resetOrder();
  void minus(const QString& key);
  void plus(const QString& key);
  void removeLine(const QString& key);
  // Draws the table, the figures and the results again, and hands the
  // Grand Total to the pole display.
  void redraw();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildCartArea();
  QWidget* buildTopBar();
  QWidget* buildRightPane();
  QToolButton* _groceryActionButton(Sign icon, const QString& picture, const QString& label,
                                    std::function<void()> onPress, double imageScale = 1);
  void applyWidth();
  void retranslate();
  void clearSearch();
  void showResults();

  store::Record account_;
  QString currency_;
  QString entered_;
  bool taxOn_ = true;
  bool taxRead_ = false;
  bool busy_ = false;
  bool stacked_ = false;
  int loadSeq_ = 0;
  int redraws_ = 0;
  GroceryResults results_;

  QBoxLayout* body_ = nullptr;
  QFrame* divider_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* cartArea_ = nullptr;
  QWidget* rightPane_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QListView* resultsView_ = nullptr;
  ProductListModel* resultsModel_ = nullptr;
  QTableView* table_ = nullptr;
  GroceryCartModel* cartModel_ = nullptr;
  QToolButton* reset_ = nullptr;
  QToolButton* scan_ = nullptr;
  QToolButton* addProduct_ = nullptr;
  QToolButton* back_ = nullptr;
  QList<std::pair<ui::Text*, QString>> labels_;  // drawn labels and their English text
  QLabel* vatValue_ = nullptr;
  QLabel* paidValue_ = nullptr;
  QLabel* changeValue_ = nullptr;
  QLabel* grandValue_ = nullptr;
  QList<QAbstractButton*> tiles_;
  QList<QAbstractButton*> keys_;
  QToolButton* cash_ = nullptr;
  QToolButton* card_ = nullptr;
  QToolButton* pay_ = nullptr;
  QToolButton* records_ = nullptr;
};

}  // namespace shop_pos
