#pragma once
// A list page's list: a list view of painted cards over a model, stacked
// with its two other states, loading (a running bar) and empty (the page's
// own widget). Also the floating button such a page keeps in its corner.

#include <QSize>
#include <QStackedWidget>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

namespace ui {

class PrimaryButton;

// The list view a page of cards uses: uniform rows painted by the
// delegate, no frame, no selection, scrolling by pixel. With hover, the
// view tracks the mouse so that a card lights up under the pointer.
void setUpCardListView(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                       bool hover);

// An empty state that is only a picture, centred.
QWidget* makeEmptyPicture(const QString& assetPath, QSize size);

// The floating button of a list page: the wide primary button, its
// corners rounded as a card's, kept above the page's body.
PrimaryButton* makeCornerButton(QWidget* page, const QString& text, std::function<void()> onClick,
                                const char* name);

// The floating button at the page's bottom end corner (mirrored for right
// to left), at least minWidth wide; kept above the page's body.
void placeCornerButton(QWidget* page, QWidget* button, int minWidth);

// The card of a party (a customer, a supplier): a sign in a circle, the
// name in bold, lines under it (the third one stronger) and the arrow,
// painted; mirrored for right to left. Lit up under the pointer.
class PartyCardDelegate : public QStyledItemDelegate {
 public:
  struct Card {
    QString name;
    QStringList lines;
  };
  using Describe = std::function<Card(const QModelIndex&)>;
  // Paints the sign inside the circle, which is already filled.
  using PaintSign = std::function<void(QPainter&, const QRect& circle)>;
  static constexpr int kHeight = 108;

  PartyCardDelegate(Describe describe, PaintSign sign, QObject* parent);
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Describe describe_;
  PaintSign sign_;
};

class CardList : public QStackedWidget {
  Q_OBJECT
 public:
  // Takes both widgets; the loading state comes first, as shown at start.
  CardList(QListView* list, QWidget* empty, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  QWidget* empty() const { return empty_; }

  void showLoading();
  void showEmpty();
  // The list, or the empty state when the list's model has no rows.
  void showRows();

 private:
  QWidget* loading_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* empty_ = nullptr;
};

}  // namespace ui
