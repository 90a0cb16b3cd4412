#pragma once
// Small pieces the checkout and the customer display share: a panel card,
// a progress spinner and labels for data (names and amounts are shown as
// they are, never looked up as text keys).

#include <app/ui/theme.h>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class QTimer;

namespace pos {

// A white rounded panel with a thin border; its layout holds the content.
class Card : public QWidget {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr, const QColor& fill = ui::ColorStyle::background100,
                const QColor& border = ui::Palette::divider);
  void setColors(const QColor& fill, const QColor& border);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor border_;
};

// A turning arc in the primary colour.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

// A label of data in a text style and colour.
QLabel* dataLabel(const QString& text, const ui::TextStyle& style, const QColor& color,
                  QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);
// Data starts at the interface's start edge whatever script it is written
// in (an Arabic name in an English list, a currency sign before digits).
void alignLeading(QLabel* label);

}  // namespace pos
