#pragma once
// The pieces the finance screens are built of. These screens show their
// texts in plain English as written (the statements translate through their
// own table first), so the labels and buttons here show the text they are
// given without the application's lookup.

#include <app/ui/theme.h>

#include <QAbstractListModel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QLabel;
class QLayoutItem;
class QPushButton;
class QToolButton;
class QWidget;

namespace finance {

QLabel* plainText(const QString& text, const ui::TextStyle& style, QWidget* parent = nullptr);
// An outlined button; `filled` for the selected one of a row of choices.
QPushButton* outlinedButton(const QString& text, bool filled = false);
void setFilled(QPushButton* button, bool filled);
// A dialog's flat button; `result` >= 0 closes its dialog with that result.
QPushButton* dialogButton(const QString& text, int result = -1);
// A round action of the top bar showing `glyph`, with its tooltip.
QToolButton* barAction(const QString& glyph, const QString& tip);

// Lines that wrap their children onto further lines when the row is
// narrow, in the reading direction.
class WrapRow : public QLayout {
 public:
  explicit WrapRow(QWidget* parent = nullptr, int spacing = ui::space::s);
  ~WrapRow() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
};

// A list of two-line rows (a title over a subtitle) drawn as they scroll
// into view.
class TwoLineModel : public QAbstractListModel {
 public:
  struct Row {
    QString title;
    QString subtitle;
  };
  enum Roles { SubtitleRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;
  void setRows(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Row> rows_;
};

class TwoLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace finance
