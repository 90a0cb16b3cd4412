#pragma once
// The compact selling page of layout pos3 and the template of the gold,
// construction and car-service pages: products by category or search on
// one side, the invoice on the other (one foldable list below 700 px), and
// Cash, Card and Pay handing the process-wide cart to the checkout. The
// page stores nothing itself; it fills store::Cart::cart() on the UI thread.
//
// The forms change only what their hooks below name: the title, the label
// a product row shows, which keys a search compares, how a chosen product
// is priced (add), what a scan does once the list is loaded, a question
// before the checkout, and what a cleared invoice forgets.

#include <app/shop_pos/compact_sale.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
}

namespace shop_pos {

class ProductListModel;
class CartRowView;

// The products a load lists: positions into a kept catalogue list.
struct Listing {
  std::shared_ptr<const store::RecordList> list;
  std::vector<std::uint32_t> rows;
};

class MobilePosPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  explicit MobilePosPage(store::Record account, QWidget* parent = nullptr);
  ~MobilePosPage() override;

  // State, for the screen's tests.
  const store::Record& account() const { return account_; }
  QString currency() const { return currency_; }
  bool busy() const { return busy_; }
  bool loading() const { return loading_; }
  bool categoryOpen() const { return categoryOpen_; }
  const std::optional<QString>& selectedCategory() const { return selectedCategory_; }
  bool invoiceExpanded() const { return invoiceExpanded_; }
  bool narrow() const { return narrow_; }
  int loadSeq() const { return loadSeq_; }
  const std::optional<QString>& customerName() const { return customerName_; }
  const std::optional<QString>& customerPhone() const { return customerPhone_; }
  const std::optional<QString>& customerAddress() const { return customerAddress_; }
  const store::RecordList& categories() const { return categories_; }
  // The products listed now (what the list view shows), in order.
  store::RecordList shownProducts() const;
  int shownCount() const;
  // The figures the invoice and the bottom bar show.
  Totals totals() const;

  // Widgets, for the screen's tests and screenshots.
  QWidget* header() const { return header_; }
  QLabel* titleLabel() const { return title_; }
  ui::CustomTextFromField* searchField() const { return search_; }
  QToolButton* scanButton() const { return scan_; }
  QListView* productList() const { return list_; }
  QWidget* productArea() const;
  QLabel* emptyProducts() const { return noMatches_; }
  QPushButton* invoiceFold() const { return fold_; }
  QWidget* invoicePanel() const { return invoice_; }
  QLabel* invoiceEmpty() const { return invoiceEmpty_; }
  QLabel* totalLine() const { return bottomTotal_; }
  QAbstractButton* cashButton() const { return cash_; }
  QAbstractButton* cardButton() const { return card_; }
  QAbstractButton* payButton() const { return pay_; }
  QToolButton* quotationButton() const { return quotations_; }
  QList<QAbstractButton*> categoryChips() const;
  CartRowView* cartRow(const QString& key) const;
  int redraws() const { return redraws_; }

  // The operations the controls start.
  QCoro::Task<> _load();
  QCoro::Task<> _selectCategory(std::optional<QString> id);
  QCoro::Task<> _loadProducts();
  // A tap on a product row (askUnit true) or a unique scan (false).
  virtual QCoro::Task<> _add(store::Record product, bool askUnit);
  QCoro::Task<> _scan();
  // The scanner's code, as if read by the camera.
  QCoro::Task<> _scanned(QString code);
  QCoro::Task<> _openProductsForMobilePos();
  QCoro::Task<> _addCustomerForInvoice();
  QCoro::Task<> _chooseQuotationForPos();
  QCoro::Task<> _checkout(bool cash, bool card);
  QCoro::Task<> _reset();
  QCoro::Task<> _editQuantity(QString key);
  QCoro::Task<> _editItemNote(QString key);
  QCoro::Task<> _editMobileUnitPrice(QString key);
  QCoro::Task<> _openRecords();
  void plus(const QString& key);
  void minus(const QString& key);
  void remove(const QString& key);
  // The unit branch of _add: one piece of the product, the invoice unfolded.
  bool _addCatalogProduct(const store::Record& product);
  // Rebuilds the invoice, the totals, the buttons and the pole display.
  void redraw();

 protected:
  // Hooks of the forms.
  virtual QString titleText() const;
  virtual QString rowLabel(const store::Record& product) const;
  virtual SearchKeys searchKeys() const { return SearchKeys::withBoxBarcode; }
  virtual bool offersQuotations() const { return true; }
  // After a scan's list load: the classic page reads the code's products
  // again and adds one piece or one box.
  virtual QCoro::Task<> afterScanLoad(QString code);
  // Asked before the checkout opens: the retention to pass (0 for none), or
  // none to stay on the page.
  virtual QCoro::Task<std::optional<double>> beforeCheckout();
  // The invoice was emptied by a paid sale or by Reset.
  virtual void onInvoiceCleared() {}
  // A line whose quantity stays as it was added.
  virtual bool quantityFixed(const store::Record& line) const;

  // A form's constructor draws its own texts once its hooks are in place.
  void refreshTexts();
  // A priced line was just written: the invoice unfolds and redraws once.
  void lineAdded();
  // Shows `text` in the message bar at the foot of the page.
  void message(const QString& text, int durationMs = 4000);
  // The products of the latest load, for the forms' scans.
  store::RecordList listedProducts() const { return shownProducts(); }

  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildHeader();
  QWidget* buildProductSide();
  void buildInvoice();
  QWidget* buildBottomBar();
  void rebuildChips();
  void applyWidth();
  void showProductArea();
  void searchChanged();
  void retranslate();
  void setListing(Listing listing);
  void clearListing();

  store::Record account_;
  QString currency_;
  store::RecordList categories_;
  std::optional<QString> selectedCategory_;
  bool categoryOpen_ = false;
  int loadSeq_ = 0;
  bool loading_ = true;
  bool busy_ = false;
  bool invoiceExpanded_ = true;
  bool narrow_ = false;
  std::optional<QString> customerName_, customerPhone_, customerAddress_;
  int redraws_ = 0;

  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* quotations_ = nullptr;
  QList<QToolButton*> headerTiles_;
  QBoxLayout* body_ = nullptr;
  QWidget* productSide_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QToolButton* scan_ = nullptr;
  QWidget* chips_ = nullptr;
  QList<QAbstractButton*> chipButtons_;
  QStackedWidget* products_ = nullptr;
  QListView* list_ = nullptr;
  ProductListModel* model_ = nullptr;
  QLabel* noMatches_ = nullptr;
  QPushButton* fold_ = nullptr;
  QScrollArea* invoiceScroll_ = nullptr;
  QWidget* invoice_ = nullptr;
  QLabel* invoiceTitle_ = nullptr;
  QLabel* invoiceCount_ = nullptr;
  QLabel* invoiceEmpty_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<CartRowView*> rowViews_;
  QLabel* taxLabel_ = nullptr;
  QLabel* taxValue_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QLabel* totalValue_ = nullptr;
  QLabel* bottomTotal_ = nullptr;
  QLabel* bottomCount_ = nullptr;
  QAbstractButton* cash_ = nullptr;
  QAbstractButton* card_ = nullptr;
  QAbstractButton* pay_ = nullptr;
};

}  // namespace shop_pos
