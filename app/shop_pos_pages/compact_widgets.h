#pragma once
// Pieces of the compact selling pages: the product list's model and rows,
// one invoice row, the header's pictures and tiles, and the small dialogs
// that ask for one or a few texts.

#include <app/store/record.h>

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace ui {
class CustomTextFromField;
class DialogBox;
}  // namespace ui

namespace shop_pos {

// The listed products: positions into a kept list, so listing every product
// of a large catalogue copies no record.
class ProductListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { barcodeRole = Qt::UserRole + 1, labelRole };
  using Labeler = std::function<QString(const store::Record&)>;
  ProductListModel(Labeler labeler, QObject* parent = nullptr);
  void setRows(std::shared_ptr<const store::RecordList> list, std::vector<std::uint32_t> rows);
  void clear();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const store::Record& product(int row) const;

 private:
  Labeler labeler_;
  std::shared_ptr<const store::RecordList> list_;
  std::vector<std::uint32_t> rows_;
};

// A product row: a stock tile, the name in bold with the barcode under it,
// the label (price, or the form's fixed text) and an add sign.
class ProductRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static constexpr int kRowHeight = 64;
};

// One invoice line: name, price edit and delete; the note button and the
// note; minus, quantity, plus and the line total.
class CartRowView : public QFrame {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QString&)> editPrice, remove, editNote, minus, plus, editQuantity;
  };
  CartRowView(Actions actions, QWidget* parent = nullptr);
  void bind(const QString& key, const store::Record& line, const QString& totalText, bool quantityFixed,
            bool narrowWindow);
  void retranslate();
  const QString& key() const { return key_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* noteLabel() const { return note_; }
  QPushButton* quantityButton() const { return quantity_; }
  QToolButton* minusButton() const { return minus_; }
  QToolButton* plusButton() const { return plus_; }
  QToolButton* priceButton() const { return price_; }
  QToolButton* deleteButton() const { return delete_; }
  QPushButton* noteButton() const { return noteButton_; }
  QLabel* totalLabel() const { return total_; }

 private:
  Actions actions_;
  QString key_;
  // What the row shows now: a redraw that finds the same rebinds nothing.
  store::Record shownLine_;
  QString shownTotal_;
  bool shownFixed_ = false, shownNarrow_ = false;
  QLabel* name_ = nullptr;
  QToolButton* price_ = nullptr;
  QToolButton* delete_ = nullptr;
  QPushButton* noteButton_ = nullptr;
  QLabel* note_ = nullptr;
  QToolButton* minus_ = nullptr;
  QPushButton* quantity_ = nullptr;
  QToolButton* plus_ = nullptr;
  QLabel* total_ = nullptr;
};

// Signs drawn for the header tiles and buttons that have no picture.
enum class Sign {
  personAdd,
  boxAdd,
  document,
  history,
  restart,
  back,
  scanner,
  search,
  pencil,
  note,
  receipt,
  minusCircle,
  plusCircle,
  bin,
  card,
  money,
  cart
};
QIcon signIcon(Sign sign, const QColor& color, int size = 24);
// The picture at `asset`, else the sign.
QIcon pictureOr(const QString& asset, const QIcon& fallback, const QSize& size);

// The pictures the selling pages' buttons show.
namespace pictures {
inline const QString kReset = QStringLiteral("assets/images/pos/reset2.png");
inline const QString kBack = QStringLiteral("assets/images/pos/back2.png");
inline const QString kCash = QStringLiteral("assets/images/pos/Cash2.png");
inline const QString kCard = QStringLiteral("assets/images/pos/Card2.png");
inline const QString kPay = QStringLiteral("assets/images/pos/Pay.png");
inline const QString kMinus = QStringLiteral("assets/images/pos/minus.png");
inline const QString kPlus = QStringLiteral("assets/images/pos/plus.png");
inline const QString kDelete = QStringLiteral("assets/images/pos/Delete.png");
}  // namespace pictures

// The search box of the selling pages: the magnifier, the field and the scan
// button in a frame of the "searchBox" variant. The page names them and
// connects them.
struct SearchBox {
  QFrame* frame;
  ui::CustomTextFromField* field;
  QToolButton* scan;
};
SearchBox makeSearchBox(QWidget* parent);

// A data label: shown as written, never looked up as a translation key.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A dialog with fields, built and awaited by its caller through
// ui::Navigator::showDialog. `confirm` is the accepting button.
struct FieldDialog {
  ui::DialogBox* dialog = nullptr;
  QPushButton* confirm = nullptr;
  QPushButton* cancel = nullptr;
};
// Title, content and buttons ("Cancel", then the confirming text); the
// confirming button does not close the dialog by itself.
FieldDialog makeFieldDialog(const QString& title, const QString& cancelText, const QString& confirmText,
                            QWidget* parent);
ui::CustomTextFromField* addField(ui::DialogBox* dialog, const QString& label, const QString& text,
                                  bool decimal = false);

}  // namespace shop_pos
