#pragma once
// The small cards the selling screens and the catalogue screens share: the
// product tile of the grids, the cart line row, the category tile, the
// category chip, the vegetarian mark and the low-stock tag. Each is drawn
// from the values its caller hands over; none reads a table or a
// preference. A picture file is looked up on disk at every draw.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

using CardAction = std::function<void()>;

// The product tile's sizes for a window of `window` logical pixels.
struct ProductCardMetrics {
  bool landscape = false;
  int columns = 2;
  double base = 0;       // (w - 426) / 5
  double textSize = 14;  // the name's size
  double side = 50;      // the side allowance
  double textBlock = 0;  // the text part's height: 3.6 x text size + 8
  double width = 0, height = 0;
  double radius = 13;
};
ProductCardMetrics productCardMetrics(QSizeF window, bool showPicture);

// "veg", "nonVeg" or "semiveg" draw an 18 x 18 mark; anything else nothing.
class FoodTypeBadge : public QWidget {
  Q_OBJECT
 public:
  explicit FoodTypeBadge(std::optional<QString> foodType, QWidget* parent = nullptr);
  bool drawsMark() const;
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> type_;
};

// The brown tag "Only <quantity> left" with its fold underneath.
class LowQtyLabelWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LowQtyLabelWidget(double quantity, QWidget* parent = nullptr);
  // The quantity as the tag shows it: whole numbers rounded ("4", "-2"),
  // fractions in their own short form ("2.25").
  static QString quantityText(double quantity);
  // The three texts in reading order.
  QStringList texts() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double quantity_;
};

struct ProductCardData {
  QString name{};
  std::optional<QString> displayName{};
  std::optional<double> price{};
  std::optional<double> stock{};
  std::optional<double> stockWarningLevel{};
  std::optional<double> cartQuantity{};
  std::optional<QString> picturePath{};
  std::optional<QString> foodType{};
  std::optional<QString> currencySymbol{};
  CardAction onDecrement{}, onIncrement{}, onEditPrice{}, onTap{};
  bool showPicture = true;
};

class ProductCard : public QWidget {
  Q_OBJECT
 public:
  explicit ProductCard(ProductCardData data, QWidget* parent = nullptr);

  // The window the card is sized for (its own window's size unless told).
  void setWindowSize(QSizeF window);
  QSizeF windowSize() const;
  ProductCardMetrics metrics() const { return productCardMetrics(windowSize(), data_.showPicture); }
  QSize sizeHint() const override;

  const ProductCardData& data() const { return data_; }
  // What the text part shows.
  QString shownName() const;
  QString priceText() const;
  // Whether the picture part shows the stand-by picture.
  bool showsStandIn() const;
  bool showsStockLabel() const { return stock_ != nullptr; }
  LowQtyLabelWidget* stockLabel() const { return stock_; }
  FoodTypeBadge* badge() const { return badge_; }
  // Where the controls are (empty when the card has none).
  QRect decrementRect() const;
  QRect incrementRect() const;
  QRect editPriceRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QRectF pictureRect() const;
  QRectF textRect() const;
  bool hasStepper() const;
  void place();

  ProductCardData data_;
  std::optional<QSizeF> window_;
  FoodTypeBadge* badge_ = nullptr;
  LowQtyLabelWidget* stock_ = nullptr;
};

// The stand-by picture of a card without one: a light box with a
// crossed-out picture and "Image not available".
void paintImageUnavailable(QPainter& painter, const QRectF& box, bool landscape);

// One cart line: the picture and the name, the quantity stepper and the bin.
class CartProductCard : public QWidget {
  Q_OBJECT
 public:
  CartProductCard(QString name, std::optional<QString> picturePath, double quantity, CardAction onDecrement,
                  CardAction onIncrement, CardAction onDelete, CardAction onEditQuantity,
                  QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QRect decrementRect() const;  // empty while the quantity is 0
  QRect quantityRect() const;   // empty while the quantity is 0
  QRect incrementRect() const;
  QRect deleteRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect nameRect() const;
  QString name_;
  std::optional<QString> picture_;
  double quantity_;
  CardAction dec_, inc_, del_, edit_;
};

// The category tile of the categories page: (shorter window side - 48) / 2
// wide and a third of that high; the picture at the start, the name after.
class ProductCategoryCard : public QWidget {
  Q_OBJECT
 public:
  ProductCategoryCard(QString name, std::optional<QString> picturePath, CardAction onTap,
                      QWidget* parent = nullptr);
  static QSizeF sizeFor(QSizeF window);
  void setWindowSize(QSizeF window);
  QSize sizeHint() const override;
  const QString& name() const { return name_; }
  // Whether the tile draws the picture file (else the stand-in asset).
  bool showsPictureFile() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString name_;
  std::optional<QString> picture_;
  CardAction tap_;
  std::optional<QSizeF> window_;
};

// The category chip: 75 high, mint when selected; the picture above the
// name when given. The name is drawn as given (no translation).
class PosCategoryWidget : public QWidget {
  Q_OBJECT
 public:
  PosCategoryWidget(bool selected, std::optional<QImage> picture, QString name, CardAction onTap,
                    QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override { return {120, 75}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool selected_;
  std::optional<QImage> picture_;
  QString name_;
  CardAction tap_;
};

// The assets the cards draw.
inline constexpr const char* kNoImageAsset = "assets/images/no-image.jpg";
inline constexpr const char* kMinusAsset = "assets/images/pos/minus.png";
inline constexpr const char* kPlusAsset = "assets/images/pos/plus.png";
inline constexpr const char* kDeleteAsset = "assets/images/pos/Delete.png";
inline constexpr const char* kFoldAsset = "assets/images/Vector_135.svg";

}  // namespace ui
