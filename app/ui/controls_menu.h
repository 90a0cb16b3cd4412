#pragma once

#include <app/ui/controls_buttons.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QWidget>

namespace ui {

class InkRipple;

// A row of the catalogue's import and export page: a white row with a gap
// of 8 below it; the tinted icon, the title above the subtitle, and a grey
// forward arrow at the end.
class MenuTile : public QAbstractButton {
  Q_OBJECT
 public:
  MenuTile(const QString& title, const QString& subtitle, const QIcon& icon, const QColor& iconColor,
           Action action = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setTileIcon(const QIcon& icon, const QColor& color);
  void setAction(Action action);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int kGapBelow = 8;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool keyboardFocus_ = false;  // the focus came from the keyboard: show it
  int textWidth(int width) const;

  QString title_;
  QString subtitle_;
  QColor iconColor_;
  Action action_;
  InkRipple* ripple_ = nullptr;
};

// A menu tile of the dashboard: white, rounded by 14, a thin light green
// border, the bold title above the grey subtitle, both centred.
class MenuWidget : public QAbstractButton {
  Q_OBJECT
 public:
  MenuWidget(const QString& title, const QString& subtitle, Action action = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setAction(Action action) { action_ = std::move(action); }
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int kMinHeight = 86;
  static constexpr qreal kRadius = 14;
  static inline const QColor kBorder{0x86, 0xEF, 0xAC};
  static inline const QColor kTitleColor{0x17, 0x20, 0x33};
  static inline const QColor kSubtitleColor{0x64, 0x74, 0x8B};

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool keyboardFocus_ = false;  // the focus came from the keyboard: show it
  QString title_;
  QString subtitle_;
  Action action_;
  InkRipple* ripple_ = nullptr;
};

// The same tile under the second name the dashboard uses.
class MenuWidgetExtended : public MenuWidget {
  Q_OBJECT
 public:
  using MenuWidget::MenuWidget;
};

// The drag handle at the top of bottom sheets: a grey bar 60 x 5 with 12
// above and 18 below it, centred.
class BottomViewGrip : public QWidget {
  Q_OBJECT
 public:
  explicit BottomViewGrip(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {60, 35}; }
  QRect barRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
