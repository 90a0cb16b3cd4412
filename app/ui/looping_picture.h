#pragma once
// An animated picture (GIF) that plays in a loop at little cost: its frames
// are decoded once, kept, and scaled once to the size they are drawn at, so
// showing the next frame is a plain copy. A QMovie without a frame cache
// decodes every frame again on every turn of the loop, and a picture scaled
// while it is drawn costs that scaling on every frame as well. It shows at
// most about twelve frames a second: a frame meant for less than 80 ms is
// held on over the next one, so the loop keeps its pace with fewer repaints.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QTimer>

namespace ui {

class LoopingPicture : public QObject {
  Q_OBJECT
 public:
  // Decodes every frame of `bytes` at once. Not valid when the bytes hold no
  // picture; one frame makes a still picture that never plays.
  explicit LoopingPicture(const QByteArray& bytes, QObject* parent = nullptr);

  bool isValid() const { return !frames_.isEmpty(); }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  int currentFrame() const { return current_; }
  // The frame's own size.
  QSize size() const { return frames_.isEmpty() ? QSize() : frames_.first().size(); }

  // The current frame fitted into `box` with its proportions kept, for a
  // device pixel ratio of `dpr`. Every frame is scaled when a new box is
  // asked for, and kept for that box.
  QPixmap frameFitting(const QSize& box, qreal dpr = 1.0);

  // Plays from the current frame, or holds it. A picture of one frame never
  // plays.
  void setPlaying(bool playing);
  bool isPlaying() const { return timer_.isActive(); }

 Q_SIGNALS:
  void frameChanged(int frame);

 private:
  void advance();

  QList<QImage> frames_;
  QList<int> delays_;  // ms each frame stays
  QList<QPixmap> fitted_;
  QSize fittedBox_;
  qreal fittedDpr_ = 0;
  int current_ = 0;
  QTimer timer_;
};

}  // namespace ui
