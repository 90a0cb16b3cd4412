#pragma once
// The selling grid's wrapping flow of equal cards. Only the cards near the
// visible part of its scroll area exist as widgets; the rest are made when
// scrolled to, so a grid of thousands of products redraws in the time of a
// screenful. Each card is framed with a rounded border.

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace pos {

class CardFlow : public QWidget {
  Q_OBJECT
 public:
  using Factory = std::function<QWidget*(int index)>;

  CardFlow(QScrollArea* scroll, QWidget* parent = nullptr);

  struct Look {
    QSize card;
    int gap = 4;
    int rowGap = 4;
    int radius = 10;
    QColor frame;
  };
  // Replaces every card: `count` cards made by `factory` when needed.
  void setCards(int count, Look look, Factory factory);
  // Makes card `index` again when it exists.
  void refresh(int index);
  // Card `index`, scrolled into view and made; null outside the list.
  QWidget* cardAt(int index);
  // The cards that exist now, by index.
  QList<QWidget*> madeCards() const;
  int count() const { return count_; }
  int columns() const;
  // Where card `index` stands in the flow.
  QRect slot(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void materialize();
  void drop(int index);

  QPointer<QScrollArea> scroll_;
  int count_ = 0;
  Look look_;
  Factory factory_;
  QHash<int, QWidget*> made_;
};

}  // namespace pos
