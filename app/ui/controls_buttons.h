#pragma once

#include <app/ui/tap_surface.h>
#include <app/ui/theme.h>

#include <QColor>
#include <QIcon>

#include <optional>

namespace ui {

// The wide button of forms and sheets: as wide as its place, of the given
// height, filled with its colour; the icon (when given) above the white
// label (when given), both centred. A tap shows the ripple and runs the action.
class PrimaryButton : public TapSurface {
  Q_OBJECT
 public:
  PrimaryButton(const QColor& backgroundColor, int height, QWidget* parent = nullptr);
  PrimaryButton(const QColor& backgroundColor, int height, const QString& text, Action action = {},
                QWidget* parent = nullptr);

  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return background_; }
  // The label (a text key or English text, shown translated); empty = none.
  void setLabel(const QString& text);
  QString label() const { return text(); }
  void setButtonIcon(const QIcon& icon, int size = metrics::icon);
  void setButtonHeight(int height);
  // Radius of all four corners; none means 4.
  void setCornerRadius(std::optional<qreal> radius);
  qreal cornerRadius() const { return radius_.value_or(radius::s); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QFont labelFont();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void init(const QColor& backgroundColor, int height);

  QColor background_;
  int iconSize_ = metrics::icon;
  std::optional<qreal> radius_;
};

// The small "Edit" button of the checkout: a fixed 56 x 30 box, light fill,
// thin blue border, label in the primary colour.
class CustomButton : public TapSurface {
  Q_OBJECT
 public:
  CustomButton(const QString& text, Action action, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {56, 30}; }

  static inline const QColor kFill = Palette::editButtonFill;
  static inline const QColor kBorder = Palette::editButtonBorder;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
