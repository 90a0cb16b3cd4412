#pragma once

#include <app/ui/tap_surface.h>
#include <app/ui/theme.h>

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace ui {

// A row of the catalogue's import and export page: a white row with a gap
// of 8 below it; the tinted icon, the title above the subtitle, and a grey
// forward arrow at the end.
class MenuTile : public TapSurface {
  Q_OBJECT
 public:
  MenuTile(const QString& title, const QString& subtitle, const QIcon& icon, const QColor& iconColor,
           Action action = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setTileIcon(const QIcon& icon, const QColor& color);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int kGapBelow = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int textWidth(int width) const;

  QString title_;
  QString subtitle_;
  QColor iconColor_;
};

// A menu tile of the dashboard: white, rounded by 14, a thin light green
// border, the bold title above the grey subtitle, both centred.
class MenuWidget : public TapSurface {
  Q_OBJECT
 public:
  MenuWidget(const QString& title, const QString& subtitle, Action action = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  static constexpr int kMinHeight = 86;
  static constexpr qreal kRadius = radius::tile;
  static inline const QColor kBorder = Palette::tileBorder;
  static inline const QColor kTitleColor = Palette::tileTitle;
  static inline const QColor kSubtitleColor = Palette::tileSubtitle;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString title_;
  QString subtitle_;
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
