#pragma once
// The main selling screen's cart sheet: the lines of the process-wide cart
// with their quantity, price and note controls, the count and a running
// total, and the buttons to the checkout and the sales records. It stands
// in the screen's cart panel or, on narrow windows, in a sheet over the
// bottom of the window.

#include <app/pos/cart_lines.h>
#include <app/store/record.h>

#include <app/ui/controls_dialog.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace ui {
class CustomTextFromField;
class DialogBox;
class TapSurface;
}  // namespace ui

namespace ui {
class CartProductCard;
}

namespace pos {

class PointOfSalePage;

class CartSheet : public QWidget {
  Q_OBJECT
 public:
  CartSheet(PointOfSalePage* page, QWidget* parent = nullptr);

  // Draws the lines, the count and the total again from the cart, and hands
  // the total to the pole display.
  void rebuild();
  double total() const { return total_; }
  QString countText() const;
  QString totalText() const;
  QList<ui::CartProductCard*> lineCards() const;
  QWidget* cashButton() const { return cash_; }
  QWidget* cardButton() const { return card_; }
  QWidget* payButton() const { return pay_; }
  QWidget* recordsButton() const { return records_; }
  // Whether a button shows its picture (else the stand-in sign).
  static bool pictureLoads(const char* asset);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* lineBlock(const std::string& key, const store::Record& line);
  QWidget* sheetButton(const char* asset, const QString& caption, bool translated, int sign,
                       const QColor& fill, std::function<void()> action, const char* name);

  QPointer<PointOfSalePage> page_;
  QVBoxLayout* lines_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* totalCaption_ = nullptr;
  QLabel* total_label_ = nullptr;
  double total_ = 0;
  QWidget* cash_ = nullptr;
  QWidget* card_ = nullptr;
  QWidget* pay_ = nullptr;
  QWidget* records_ = nullptr;
  QList<QPointer<ui::CartProductCard>> cards_;
};

// The cart sheet as a layer over the bottom 92 % of the window, rounded at
// its top; a tap on the dimmed part above it, Escape or Back closes it.
class CartSheetDialog : public QDialog {
  Q_OBJECT
 public:
  CartSheetDialog(PointOfSalePage* page, QWidget* window);
  CartSheet* sheet() const { return sheet_; }
  QWidget* panel() const { return panel_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void cover();
  QPointer<QWidget> window_;
  QWidget* panel_ = nullptr;
  CartSheet* sheet_ = nullptr;
  bool pressedOutside_ = false;
};

// The price and quantity dialogs: the line's name, one decimal field
// written left to right and the message under it while a text is refused.
class LineValueDialog : public ui::DialogBox {
  Q_OBJECT
 public:
  using Check = std::function<std::optional<double>(const QString&)>;
  LineValueDialog(const QString& title, const QString& lineName, const QString& fieldLabel,
                  const QString& start, const QString& prefix, const QString& refusal, Check check,
                  QWidget* parent = nullptr);
  ui::CustomTextFromField* field() const { return field_; }
  QLabel* errorLine() const { return error_; }
  std::optional<double> value() const { return value_; }
  // Save and Enter.
  void apply();

 private:
  ui::CustomTextFromField* field_ = nullptr;
  QLabel* error_ = nullptr;
  QString refusal_;
  Check check_;
  std::optional<double> value_;
};

}  // namespace pos
