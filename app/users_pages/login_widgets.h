#pragma once
// The drawn parts of the login screen: a fixed design scaled as a whole to
// its box, the PIN dots, the keypad keys, the animation in a circle, the
// pictures fitted into their boxes and the green frame of the borderless
// login window.

#include <app/ui/theme.h>

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QMovie;
class QPainter;
class QVariantAnimation;

namespace users {

// Lays its children out on a fixed design (for instance 1280 x 720) and
// scales the whole design to fit its own size, centred, never distorted.
// Places are given as for a left-to-right screen; right to left the design
// is mirrored (x becomes width - x - w), again whenever the direction
// changes. Fonts given as a text style scale with the design.
class DesignBoard : public QWidget {
  Q_OBJECT
 public:
  // Places that mirror as one block but keep their left-to-right order
  // inside it, as a telephone keypad reads 1-2-3 in every language.
  struct Group {
    int id;  // 0: no group, each place mirrors on its own
  };

  DesignBoard(QSizeF designSize, QWidget* parent = nullptr);

  // `widget` becomes a child placed at `designRect`; with a text style its
  // font is that style at the board's scale.
  QWidget* place(QWidget* widget, const QRectF& designRect, std::optional<ui::TextStyle> text = std::nullopt,
                 Group group = {0});
  Group fixedOrderGroup() { return {++groups_}; }

  qreal scale() const { return scale_; }
  QSizeF designSize() const { return design_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QRectF rect;
    std::optional<ui::TextStyle> text;
    Group group;
  };
  void relayout();
  // Where the item lies on the design in the board's direction.
  QRectF directed(const Item& item) const;

  QSizeF design_;
  qreal scale_ = 1.0;
  int groups_ = 0;
  std::vector<Item> items_;
};

// Four dots; a typed digit fills its dot, which grows and casts a shadow
// over 200 ms. They fill in reading order: from the right, right to left.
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

// One key of the PIN keypad: a rounded white key with a digit (in the
// widget's font), a drawn backspace sign (pointing against the reading
// direction) or a picture.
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

// A login button with an icon before its text, the two centred together;
// right to left the icon goes to the right of the text. (The style's own
// label leaves a right-to-left text at the far left of the button.)
class IconTextButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

namespace detail {
// The glow of the login's border: the alpha channel blurred (three box
// passes of `sigma`) and painted in the frame's colour, over the whole image.
void blurAlpha(QImage& img, qreal sigma);
// A piece of the border's image and where it goes, in device pixels.
struct FramePiece {
  QPoint at;
  QImage image;
};
// The border with its glow for a window of `size` at `dpr`, as the pieces
// along the edges that hold every pixel it draws: the clear middle of the
// window is neither made nor painted. Touches no widget, so any thread may
// draw it.
std::vector<FramePiece> loginFramePieces(QSize size, qreal dpr);
// Paints the pieces at their places on `painter`'s device.
void drawLoginFrame(QPainter& painter, const std::vector<FramePiece>& pieces);
}  // namespace detail

// The login window's border: a rounded green line with a soft glow over the
// whole window. It takes no input and is drawn once per size.
class _LoginGreenFramePainter : public QWidget {
  Q_OBJECT
 public:
  explicit _LoginGreenFramePainter(QWidget* parent);

  // Draws the border for a size the window is about to take, on a worker,
  // so that the first frame at that size finds it drawn (about 3 ms of the
  // login's first frame otherwise). A paint at any other size draws its own.
  // `then` runs on that worker once the border is drawn, before the frame
  // may take it; false (and `then` is not run) when nothing was begun: a
  // size too small to draw, or one drawn or being drawn already.
  bool prepare(QSize size, qreal dpr, void (*then)() = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<detail::FramePiece> pieces_;
  QSize drawnPixels_;
  qreal drawnDpr_ = 0;
  QFuture<std::vector<detail::FramePiece>> pending_;
  QSize pendingPixels_;
  qreal pendingDpr_ = 0;
};

// Small signs of the login forms, drawn as paths on a 24-unit grid.
enum class LoginIcon { Person, Eye, EyeOff, Keyboard, Backup, LockReset, Check, Power };
QIcon loginIcon(LoginIcon icon, const QColor& color, int size = 24);

// The theme's login accent, under the name the login screens use.
inline const QColor& kLoginGreen = ui::Palette::loginGreen;

}  // namespace users
