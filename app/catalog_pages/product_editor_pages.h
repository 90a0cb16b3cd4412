#pragma once
// The product editors: the add screen creates products one after the other
// (the form is made ready for the next one after each create), the edit
// screen changes or deletes one product and closes after a save. Both show
// one form: the category strip, the picture with its web search, the name,
// the three prices, the purchase unit, the tax, the barcodes, box selling,
// the discounts, the description and the HSN code. The save rules are the
// catalogue's (app/catalog/product_record.h); the work runs off the UI
// thread and every result is dropped when its screen has gone meanwhile.
// Below 600 pixels of width the form takes its compact controls.

#include <app/catalog/product_record.h>
#include <app/store/record.h>
#include <app/ui/page_scaffold.h>

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QProgressBar;
class QToolButton;

namespace ui {
class CustomTextFromField;
class FormField;
class Text;
class UploadButton;
}  // namespace ui

namespace catalog_pages {

class CategoryChipRow;
class PictureBox;

// The Inclusive/Exclusive switch: two halves, the chosen one filled; a tap
// reports true for "Inclusive", false for "Exclusive".
class TaxTypeSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit TaxTypeSwitch(std::function<void(bool inclusive)> tapped, QWidget* parent = nullptr);
  void setInclusive(bool inclusive);
  bool inclusiveShown() const { return inclusive_; }
  // As a tap on one half.
  void tap(bool inclusive);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect half(bool inclusive) const;
  std::function<void(bool)> tapped_;
  bool inclusive_ = true;
};

// The route name other floors open the edit screen by: the signed-in record
// and the product's id under "productId". The add screen is
// ui::routes::kAddProduct.
inline constexpr const char* kEditProductRoute = "editProduct";

// The company fields the editor shows, with the editor's own fallbacks.
struct EditorCompany {
  QString defaultTaxRate = QStringLiteral("18.0");
  QString taxName = QStringLiteral("GST");
  QString currencySymbol = QStringLiteral("Rs. ");
};
// From the company profile: a missing or null value (or a tax rate whose
// text is "null") keeps the fallback.
EditorCompany editorCompany(const std::optional<store::Record>& profile);

class ProductEditorPage : public ui::PageScaffold {
  Q_OBJECT
 public:
  static constexpr int kCompactBelow = 600;

  // The form as typed.
  catalog::ProductForm currentForm() const;
  bool compact() const { return compact_; }
  bool saving() const { return saving_; }
  bool fetching() const { return fetching_; }
  const EditorCompany& company() const { return company_; }

  CategoryChipRow* chips() const { return chips_; }
  ui::CustomTextFromField* nameField() const { return name_; }
  ui::CustomTextFromField* retailPriceField() const { return retail_; }
  ui::CustomTextFromField* wholesalePriceField() const { return wholesale_; }
  ui::CustomTextFromField* purchasePriceField() const { return purchase_; }
  QComboBox* purchaseUnitBox() const { return unit_; }
  ui::CustomTextFromField* unitsField() const { return units_; }
  ui::FormField* unitsGroup() const { return unitsGroup_; }
  ui::CustomTextFromField* taxRateField() const { return taxRate_; }
  ui::FormField* taxRateGroup() const { return taxRateGroup_; }
  ui::Text* taxNameLabel() const { return taxName_; }
  TaxTypeSwitch* taxTypeSwitch() const { return taxType_; }
  ui::CustomTextFromField* barcodeField() const { return barcode_; }
  ui::CustomTextFromField* boxBarcodeField() const { return boxBarcode_; }
  ui::FormField* piecesPerBoxGroup() const { return piecesGroup_; }
  ui::CustomTextFromField* piecesPerBoxField() const { return pieces_; }
  ui::CustomTextFromField* boxPriceField() const { return boxPrice_; }
  ui::CustomTextFromField* retailDiscountField() const { return retailDiscount_; }
  ui::CustomTextFromField* wholesaleDiscountField() const { return wholesaleDiscount_; }
  ui::CustomTextFromField* purchaseDiscountField() const { return purchaseDiscount_; }
  ui::CustomTextFromField* descriptionField() const { return description_; }
  ui::CustomTextFromField* hsnField() const { return hsn_; }
  QToolButton* pictureSearchButton() const { return search_; }
  QToolButton* scanButton() const { return scan_; }
  QToolButton* generateButton() const { return generate_; }
  const std::optional<QString>& picture() const { return picture_; }
  // The purchase unit chosen now (its stored name, not its shown text).
  QString purchaseUnit() const;
  void setPurchaseUnit(const QString& unit);
  void setPicture(std::optional<QString> path);
  void setTaxType(std::optional<QString> type);
  const std::optional<QString>& taxType() const { return form_.taxType; }

  QCoro::Task<> choosePictureSource();
  QCoro::Task<> fetchImageInBackground();
  QCoro::Task<> scanProductBarcode();
  QCoro::Task<> loadCategories();
  // The bottom button; a second press while a save runs is ignored.
  QCoro::Task<> save();

 Q_SIGNALS:
  // The first reads after opening are in the form.
  void ready();
  void categoriesLoaded();
  // A save, a deletion, a barcode step or a picture step has ended.
  void attemptFinished(bool done);

 protected:
  ProductEditorPage(bool adding, store::Record account, QWidget* parent);
  void resizeEvent(QResizeEvent* event) override;
  virtual QCoro::Task<> runSave() = 0;
  QCoro::Task<> readCompany();
  // A refusal or failure is drawn as one whatever the language's words.
  void tell(const QString& message, std::optional<bool> error = std::nullopt);
  void close();
  void applyCompact();
  void unitChosen();

  bool adding_;
  store::Record account_;
  EditorCompany company_;
  // What the form holds beyond its fields: food type, tax type, variants.
  catalog::ProductForm form_;
  std::optional<QString> picture_;
  bool compact_ = false;
  bool saving_ = false;
  bool fetching_ = false;

  CategoryChipRow* chips_ = nullptr;
  ui::UploadButton* upload_ = nullptr;
  PictureBox* pictureBox_ = nullptr;
  QToolButton* search_ = nullptr;
  QProgressBar* searching_ = nullptr;
  ui::CustomTextFromField* name_ = nullptr;
  QList<ui::Text*> priceLabels_;
  ui::CustomTextFromField *retail_ = nullptr, *wholesale_ = nullptr, *purchase_ = nullptr;
  QList<ui::Text*> currencyMarks_;
  QComboBox* unit_ = nullptr;
  ui::FormField* unitsGroup_ = nullptr;
  ui::CustomTextFromField* units_ = nullptr;
  ui::Text* taxName_ = nullptr;
  TaxTypeSwitch* taxType_ = nullptr;
  ui::FormField* taxRateGroup_ = nullptr;
  ui::CustomTextFromField* taxRate_ = nullptr;
  QToolButton* scan_ = nullptr;
  QToolButton* generate_ = nullptr;
  ui::CustomTextFromField* barcode_ = nullptr;
  ui::CustomTextFromField* boxBarcode_ = nullptr;
  ui::FormField* piecesGroup_ = nullptr;
  ui::CustomTextFromField* pieces_ = nullptr;
  ui::CustomTextFromField* boxPrice_ = nullptr;
  ui::CustomTextFromField *retailDiscount_ = nullptr, *wholesaleDiscount_ = nullptr,
                          *purchaseDiscount_ = nullptr;
  ui::CustomTextFromField* description_ = nullptr;
  ui::CustomTextFromField* hsn_ = nullptr;

 private:
  // The form's parts, top to bottom.
  void addCategoryChips(ui::FormColumn* f);
  void addPictureAndName(ui::FormColumn* f);
  void addPrices(ui::FormColumn* f);
  void addPurchaseUnit(ui::FormColumn* f);
  void addTax(ui::FormColumn* f);
  void addBarcodes(ui::FormColumn* f);
  void addDiscountsAndDescription(ui::FormColumn* f);
};

class AddKitchenDish : public ProductEditorPage {
  Q_OBJECT
 public:
  // `account`: the signed-in user's record (for the quick-add right).
  explicit AddKitchenDish(store::Record account, QWidget* parent = nullptr);

  // The next free unit barcode into the field: unforced it keeps a barcode
  // already typed and says nothing on failure; forced it replaces it or
  // tells "Unable to generate barcode".
  QCoro::Task<> generateBarcode(bool force);
  // The "+" before the chips: the categories form when the user may use
  // it, else "Access denied".
  QCoro::Task<> addCategory();
  QToolButton* addCategoryButton() const { return addCategory_; }

 protected:
  QCoro::Task<> runSave() override;

 private:
  QCoro::Task<> initialize();
  // After a create: empty for the next product; category, discounts, tax
  // and description stay.
  void resetForNext();
  QToolButton* addCategory_ = nullptr;
};

class EditKitchenDish : public ProductEditorPage {
  Q_OBJECT
 public:
  EditKitchenDish(QString productId, store::Record account, QWidget* parent = nullptr);

  QCoro::Task<> loadData();
  // The next free unit barcode among all products (this one's included)
  // into the field, or "Barcode range exhausted".
  QCoro::Task<> generateBarcode();
  // The dialog "Delete" / "Are you sure?", then the guarded deletion.
  QCoro::Task<> askDelete();
  QCoro::Task<> deleteConfirmed();
  const std::optional<store::Record>& loaded() const { return loaded_; }
  QToolButton* deleteButton() const { return delete_; }

 protected:
  QCoro::Task<> runSave() override;

 private:
  QCoro::Task<> initialize();
  void fill(const catalog::ProductForm& form);
  QString id_;
  std::optional<store::Record> loaded_;
  QToolButton* delete_ = nullptr;
};

}  // namespace catalog_pages
