#pragma once
// The base of every control that takes a tap: the touch ripple spreading
// from the pressed point, the caller's Action run on a tap (mouse, touch,
// Space or Enter), and the mark of a focus that came from the keyboard (a
// click, or a focus that moves on by itself when a page goes, is not
// marked). A control paints its own look, then calls
// paintFocusMark() and paintRipple() with its shape:
//
//   class Chip : public ui::TapSurface {
//    public:
//     Chip() : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1)) {}
//    protected:
//     void paintEvent(QPaintEvent*) override {
//       QPainter p(this);
//       QPainterPath shape;
//       shape.addRoundedRect(QRectF(rect()), 8, 8);
//       p.fillPath(shape, ui::Palette::chipFill);
//       paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
//       paintRipple(p, shape);
//     }
//   };
//
// Without an action the control shows but does nothing: no ripple, no
// focus mark, the ordinary pointer.

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QPainter;
class QPainterPath;

namespace ui {

class InkRipple;

// A parameterless callback run on a tap. An empty one leaves the control
// visible but unresponsive.
using Action = std::function<void()>;

class TapSurface : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TapSurface(const QColor& rippleColor, QWidget* parent = nullptr);

  void setAction(Action action);
  bool hasAction() const { return bool(action_); }
  void setRippleColor(const QColor& color);

  // The focus is on the control and came from the keyboard (Tab, Backtab).
  bool showsFocusMark() const;

 protected:
  // Fills `shape` with `mark` while showsFocusMark() and there is an action.
  void paintFocusMark(QPainter& painter, const QPainterPath& shape, const QColor& mark) const;
  // The ripple of the last press, clipped to `shape`; call it last.
  void paintRipple(QPainter& painter, const QPainterPath& shape) const;

  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Action action_;
  InkRipple* ripple_ = nullptr;
  bool keyboardFocus_ = false;
};

}  // namespace ui
