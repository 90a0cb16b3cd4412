#pragma once

#include <app/ui/controls_buttons.h>

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace ui {

// The picture row of forms that store an image: the upload illustration,
// the caption above the call to action, and at the end, while a file exists
// at the image path, its thumbnail with a remove badge. Only the badge takes
// taps; the form wraps the row in its own tappable area.
class UploadButton : public QWidget {
  Q_OBJECT
 public:
  UploadButton(const QString& label, const QString& caption, const QString& imagePath,
               const QColor& labelColor, Action removeAction, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setCaption(const QString& caption);
  void setImagePath(const QString& path);
  QString imagePath() const { return path_; }
  void setLabelColor(const QColor& color);
  void setRemoveAction(Action action) { remove_ = std::move(action); }

  // True when a file exists at the image path now (the thumbnail shows).
  bool showsThumbnail() const;
  // Where the thumbnail and its badge are drawn (empty without a thumbnail).
  QRect thumbnailRect() const;
  QRect badgeRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kPicture = 84;
  static constexpr int kBadge = 16;
  static inline const QString kIllustrationKey = QStringLiteral("assets/images/10363.svg");

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPixmap thumbnail() const;

  QString label_;
  QString caption_;
  QString path_;
  QColor labelColor_;
  Action remove_;
  bool badgePressed_ = false;
  mutable QString thumbKey_;
  mutable QPixmap thumb_;
};

}  // namespace ui
