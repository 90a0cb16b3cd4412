#pragma once
// The drawn parts of the login screen: a fixed design scaled as a whole to
// its box, the PIN dots, the keypad keys, the animation in a circle, the
// pictures fitted into their boxes and the green frame of the borderless
// login window.

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QMovie;
class QVariantAnimation;

namespace users {

// Lays its children out on a fixed design (for instance 1280 x 720) and
// scales the whole design to fit its own size, centred, never distorted.
// Fonts given with a design pixel size scale with it.
class DesignBoard : public QWidget {
  Q_OBJECT
 public:
  DesignBoard(QSizeF designSize, QWidget* parent = nullptr);

  // `widget` becomes a child placed at `designRect`; a positive `fontPx`
  // gives it that font pixel size at scale 1.
  QWidget* place(QWidget* widget, const QRectF& designRect, qreal fontPx = 0);
  qreal scale() const { return scale_; }
  QSizeF designSize() const { return design_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QRectF rect;
    qreal fontPx;
  };
  void relayout();

  QSizeF design_;
  qreal scale_ = 1.0;
  std::vector<Item> items_;
};

// Four dots; a typed digit fills its dot, which grows and casts a shadow
// over 200 ms.
class PinDots : public QWidget {
  Q_OBJECT
 public:
  explicit PinDots(QWidget* parent = nullptr);
  void setCount(int filled);
  int count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int count_ = 0;
  qreal progress_[4] = {0, 0, 0, 0};
  QVariantAnimation* animations_[4] = {};
};

// One key of the PIN keypad: a rounded white key with a digit, a drawn
// backspace sign or a picture.
class KeypadKey : public QPushButton {
  Q_OBJECT
 public:
  enum class Face { Digit, Backspace, Picture };
  KeypadKey(Face face, const QString& digitOrPictureKey, QWidget* parent = nullptr);
  Face face() const { return face_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Face face_;
  QString value_;
  QImage picture_;
};

// A picture of the asset bundle drawn fitted into the widget (proportions
// kept), optionally clipped to a circle and aligned to the top.
class AssetPicture : public QWidget {
  Q_OBJECT
 public:
  AssetPicture(const QString& key, QWidget* parent = nullptr);
  void setCircle(bool circle) {
    circle_ = circle;
    update();
  }
  void setTopAligned(bool top) {
    top_ = top;
    update();
  }
  // An animated picture (GIF) plays; a still one is drawn once.
  bool animated() const { return movie_ != nullptr; }
  bool loaded() const { return movie_ || !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QImage image_;
  QMovie* movie_ = nullptr;
  bool circle_ = false;
  bool top_ = false;
};

// A button showing a picture of the asset bundle (forgot PIN, exit).
class PictureButton : public QPushButton {
  Q_OBJECT
 public:
  PictureButton(const QString& key, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage picture_;
};

// The login window's border: a rounded green line with a soft glow over the
// whole window. It takes no input and is drawn once per size.
class _LoginGreenFramePainter : public QWidget {
  Q_OBJECT
 public:
  explicit _LoginGreenFramePainter(QWidget* parent);
  static inline const QColor kColor{0x9C, 0xD6, 0x8F};

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QImage cache_;
};

// Small signs of the login forms, drawn as paths on a 24-unit grid.
enum class LoginIcon { Person, Eye, EyeOff, Keyboard, Backup, LockReset, Check, Power };
QIcon loginIcon(LoginIcon icon, const QColor& color, int size = 24);

// The application's accent for the login screens.
inline const QColor kLoginGreen{0x2E, 0x7D, 0x32};

}  // namespace users
