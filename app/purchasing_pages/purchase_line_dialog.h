#pragma once
// "Add Purchase Item": a stocked product picked by name, barcode or code,
// its quantity, purchase unit and stock units per unit, the price, the
// discount and the tax, the barcodes to store on the product, the line's
// amounts as they change, and "Add to List", which appends the line to the
// bill the dialog was given. Nothing is stored here.

#include <app/purchasing/purchase_bill.h>
#include <app/store/record.h>
#include <app/ui/controls_dialog.h>

#include <QAbstractListModel>
#include <QCoroTask>

#include <functional>

class QCheckBox;
class QLabel;
class QListView;
class QScrollArea;

namespace ui {
class CustomTextFromField;
class FormDropDown;
class SwitchButton;
class Text;
}  // namespace ui

namespace purchasing {

// The suggestions under the search field: positions into the item list,
// each item's name read when the row is drawn.
class SuggestionModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setItems(RetailItems items);
  void setMatches(std::vector<int> matches);
  const RetailItem& itemAt(int row) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  RetailItems items_;
  std::vector<int> matches_;
};

inline constexpr const char* kLineDialogName = "purchaseLineDialog";
// The route of the unit dictionary ("Other…" among the units): its page pops
// the chosen unit as {"name", "symbol"}, nothing when left without one.
inline constexpr const char* kUnitDictionaryRoute = "unitDictionary";

class PurchaseLineDialog : public ui::DialogBox {
  Q_OBJECT
 public:
  // `lines` is the bill's list the line is appended to; `added` runs after.
  PurchaseLineDialog(RetailItems items, store::RecordList* lines, QString currency, QString taxLabel,
                     bool narrow, std::function<void()> added, QWidget* parent = nullptr);

  const LineFields& fields() const { return fields_; }
  const LineAmounts& amounts() const { return amounts_; }
  SuggestionModel* suggestions() const { return suggestionModel_; }
  QListView* suggestionList() const { return suggestionList_; }
  ui::CustomTextFromField* searchField() const { return search_; }

  // What the user does, also driven by the tests.
  void typeSearch(const QString& text);
  void chooseSuggestion(int row);
  void setQuantity(const QString& text);
  void setRate(const QString& text);
  void setUnitsPer(const QString& text);
  void setDiscount(const QString& kind, const QString& value);
  void setTaxRate(const QString& text);
  void setTaxType(const QString& type);
  void setUnitBarcode(const QString& text);
  void setBoxBarcode(const QString& text);
  void setBoxRetailPrice(const QString& text);
  void setSaveBarcodes(bool on);
  // A unit of the list; "Other…" opens the unit dictionary.
  QCoro::Task<> choosePurchaseUnit(QString unit);
  // The checks and, when they pass, the line appended and the dialog closed.
  bool addToList();

  // Texts the tests and screenshots read.
  QString rateLabelText() const;
  QString unitsPerLabelText() const;
  bool unitsPerShown() const;
  bool boxFieldsShown() const;
  QString summaryText() const;
  QString previewText() const;

 private:
  void calculateItemMath();
  void pushFields();  // the field texts from fields_, without their signals
  void redraw();

  RetailItems items_;
  store::RecordList* lines_;
  QString currency_, taxLabel_;
  std::function<void()> added_;
  LineFields fields_;
  LineAmounts amounts_;
  bool pushing_ = false;

  ui::FormDropDown* taxType_ = nullptr;
  ui::CustomTextFromField* search_ = nullptr;
  QListView* suggestionList_ = nullptr;
  SuggestionModel* suggestionModel_ = nullptr;
  ui::CustomTextFromField *hsn_ = nullptr, *barcode_ = nullptr, *boxBarcode_ = nullptr, *qty_ = nullptr,
                          *rate_ = nullptr, *unitsPer_ = nullptr, *boxPrice_ = nullptr, *discValue_ = nullptr,
                          *taxRate_ = nullptr;
  ui::FormDropDown *unit_ = nullptr, *discKind_ = nullptr;
  ui::SwitchButton* save_ = nullptr;
  ui::Text *rateLabel_ = nullptr, *unitsPerLabel_ = nullptr, *summary_ = nullptr, *preview_ = nullptr;
  QWidget *boxBarcodeRow_ = nullptr, *unitsPerRow_ = nullptr, *boxPriceRow_ = nullptr;
};

}  // namespace purchasing
