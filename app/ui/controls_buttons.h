#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

namespace ui {

class InkRipple;

// A parameterless callback run on a tap. An empty one leaves the control
// visible but unresponsive.
using Action = std::function<void()>;

// The wide button of forms and sheets: as wide as its place, of the given
// height, filled with its colour; the icon (when given) above the white
// label (when given), both centred. A tap shows the ripple and runs the action.
class PrimaryButton : public QAbstractButton {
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
  void setButtonIcon(const QIcon& icon, int size = 24);
  void setButtonHeight(int height);
  void setAction(Action action);
  bool hasAction() const { return bool(action_); }
  // Radius of all four corners; none means 4.
  void setCornerRadius(std::optional<qreal> radius);
  qreal cornerRadius() const { return radius_.value_or(4.0); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QFont labelFont();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool keyboardFocus_ = false;  // the focus came from the keyboard: show it
  void init(const QColor& backgroundColor, int height);

  QColor background_;
  int iconSize_ = 24;
  Action action_;
  std::optional<qreal> radius_;
  InkRipple* ripple_ = nullptr;
};

// The small "Edit" button of the checkout: a fixed 56 x 30 box, light fill,
// thin blue border, label in the primary colour.
class CustomButton : public QAbstractButton {
  Q_OBJECT
 public:
  CustomButton(const QString& text, Action action, QWidget* parent = nullptr);

  void setAction(Action action) { action_ = std::move(action); }
  QSize sizeHint() const override { return {56, 30}; }

  static inline const QColor kFill{0xEC, 0xFD, 0xFE};
  static inline const QColor kBorder{0x30, 0xA7, 0xCE};

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Action action_;
  InkRipple* ripple_ = nullptr;
};

}  // namespace ui
