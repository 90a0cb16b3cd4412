#pragma once
// The pieces the work period screens are built of: their signs (drawn as
// vector paths on the 24-unit icon grid), the wide button that shows a small
// progress circle while its work runs, the drop-down of periods, the figure
// tiles and the dialogs' frame with a sign above the title.

#include <app/ui/tap_surface.h>
#include <app/ui/theme.h>

#include <app/ui/form_drop_down.h>
#include <QIcon>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

namespace ui {
class DialogBox;
class Text;
}  // namespace ui

namespace sales {

enum class Sign {
  start,           // a play triangle
  stop,            // a square
  workHistory,     // a clock with a turning arrow
  check,           // a filled circle with a tick
  pendingActions,  // a clipboard with a small clock
  table,           // a restaurant table
  receipt,         // a long receipt
  printer,
  refresh,  // a circular arrow
};

QPainterPath signPath(Sign sign, const QRectF& box);
QPixmap signPixmap(Sign sign, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon signIcon(Sign sign, const QColor& color, int size = ui::metrics::icon);

// A wide button: filled with its colour (white label) or outlined in it
// (label in the colour), its sign before the label in the reading
// direction. While busy the sign gives way to a turning progress circle.
// Disabled, it greys out and takes no tap.
class ActionButton : public ui::TapSurface {
  Q_OBJECT
 public:
  enum class Style { filled, outlined };
  ActionButton(Style style, const QColor& color, const QString& label, std::optional<Sign> sign,
               ui::Action action = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return text(); }
  void setSign(std::optional<Sign> sign);
  std::optional<Sign> sign() const { return sign_; }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  Style style() const { return style_; }
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  Style style_;
  QColor color_;
  std::optional<Sign> sign_;
  bool busy_ = false;
  int spin_ = 0;
  QTimer* spinner_ = nullptr;
};

// The period drop-down: the form's drop-down at the field's height.
class PeriodDropDown : public ui::FormDropDown {
  Q_OBJECT
 public:
  explicit PeriodDropDown(QWidget* parent = nullptr);
};

// A card painted in a tint of `color`, with a thin border of it.
class TintedCard : public QWidget {
  Q_OBJECT
 public:
  explicit TintedCard(const QColor& color, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// A white card with rounded corners (rows and tiles).
class WhiteCard : public QWidget {
  Q_OBJECT
 public:
  explicit WhiteCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One figure of a period: its label above its value on a white card.
class FigureTile : public WhiteCard {
  Q_OBJECT
 public:
  FigureTile(const QString& label, QWidget* parent = nullptr);
  void setValue(const QString& value);
  ui::Text* labelText() const { return label_; }
  ui::Text* valueText() const { return value_; }

 private:
  ui::Text* label_;
  ui::Text* value_;
};

// The shared alert with `sign` above its centred title, and `extra` pieces
// between its text and its actions.
ui::DialogBox* signedDialog(Sign sign, const QColor& signColor, const QString& title, const QString& content,
                            const QList<QWidget*>& actions, QWidget* parent,
                            const QList<QWidget*>& extra = {});

}  // namespace sales
