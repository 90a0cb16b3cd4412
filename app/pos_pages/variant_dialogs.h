#pragma once
// The selling screen's price and variant dialogs: the variant dialog, where
// each variant of a product is its own cart line raised and lowered in
// place and may take a price typed for this order only, and the one-field
// price dialog it opens (the grid's price editor uses the same dialog).
//
// Typed prices are read with a point as the decimal mark, and any number is
// taken, 0 and negative ones too: the cashier sets what this order charges.

#include <app/store/record.h>
#include <app/ui/controls_dialog.h>
#include <app/ui/navigator.h>

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
}

namespace pos {

// A typed price: a decimal number with a point; none when the text is not one.
std::optional<double> typedPrice(const QString& text);
// A price as the price field starts: plain decimals with at least one
// (12 -> "12.0", 9.5 -> "9.5").
QString plainDecimal(double value);

// One number field under a title, with a cancel and an apply button. A tap
// outside does not close it. Apply with a number closes it with the number;
// with anything else it stays open and runs `onRefused` (when given).
class PriceEntryDialog : public ui::DialogBox {
  Q_OBJECT
 public:
  PriceEntryDialog(const QString& title, const QString& fieldLabel, const QString& prefix,
                   const QString& start, const QString& cancelText, const QString& applyText,
                   std::function<void()> onRefused, QWidget* parent = nullptr);
  ui::CustomTextFromField* field() const { return field_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }
  std::optional<double> value() const { return value_; }
  void apply();

 private:
  ui::CustomTextFromField* field_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::function<void()> onRefused_;
  std::optional<double> value_;
};

// The variant dialog of one product. It changes the process-wide cart
// through the hooks (the screen's line operations) and reads it for the
// quantities; it closes only through its close and its add button, never
// by a tap outside or the back action.
class VariantSelectionDialog : public ui::DialogBox, public ui::PopGuard {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(const store::Record& variant, double price)> add;
    std::function<void(const std::string& key)> decrease;
    std::function<void(const std::string& key, double price)> setPrice;
  };
  VariantSelectionDialog(store::Record product, QString currency, Hooks hooks, QWidget* parent = nullptr);

  bool canPopNow() const override { return false; }

  // The row price: the typed one, else the variant's active price.
  double rowPrice(int index) const;
  // The cart line of a variant and its quantity cut to a whole number.
  std::string lineKey(int index) const;
  int rowQuantity(int index) const;
  int rowCount() const { return static_cast<int>(variants_.size()); }
  QWidget* row(int index) const;
  QPushButton* closeButton() const { return close_; }
  QPushButton* addButton() const { return add_; }

  // The row controls.
  void plus(int index);
  void minus(int index);
  QCoro::Task<> editPrice(int index);
  // The typed price of a row, as the price dialog's apply sets it.
  void applyTypedPrice(int index, double price);

 private:
  void rebuildRows();

  store::Record product_;
  store::RecordList variants_;
  QString currency_;
  Hooks hooks_;
  QHash<int, double> typed_;
  QVBoxLayout* rows_ = nullptr;
  QList<QWidget*> rowWidgets_;
  QPushButton* close_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace pos
