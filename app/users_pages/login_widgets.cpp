/*
 * Draws the building blocks of the login screen: a board that scales a fixed design to its window,
 * the animated PIN dots, painted keys and picture buttons, a blurred green window frame and line
 * icons. Positions come from one design rectangle per widget, and each resize or change of reading
 * direction recomputes geometry and font sizes from those rectangles, never from the previous
 * geometry. The frame is the costly part, so it can be prepared on a worker for a given size and
 * pixel ratio; painting takes that result if it matches and otherwise computes the pieces itself.
 * Right-to-left layouts are mirrored by hand wherever the painting is custom.
 */
#include <app/users_pages/login_widgets.h>

#include <app/platform/asset_bundle.h>
#include <app/ui/theme.h>

#include <QEvent>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace users {

namespace {

// Opacities of the ink shadows under the keys and under a filled dot.
constexpr qreal kKeyShadow = 0.11;
constexpr qreal kDotShadow = 0.235;
// Between an icon and the text beside it (the toolkit's own spacing).
constexpr int kIconGap = 4;

}  // namespace

// ---- DesignBoard

DesignBoard::DesignBoard(QSizeF designSize, QWidget* parent) : QWidget(parent), design_(designSize) {}

QWidget* DesignBoard::place(QWidget* widget, const QRectF& designRect, std::optional<ui::TextStyle> text,
                            Group group) {
  // Giving a widget a new parent hides it, so show() is needed afterwards; it comes after the
  // layout so that the widget first appears at its scaled place. The layout run covers the whole
  // board, not just the new item.
  widget->setParent(this);
  items_.push_back({widget, designRect, text, group});
  relayout();
  widget->show();
  return widget;
}

void DesignBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void DesignBoard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Mirroring is computed from layoutDirection() during a layout and is not stored, so a switch of
  // direction takes effect only through a new run.
  if (event->type() == QEvent::LayoutDirectionChange) relayout();
}

QRectF DesignBoard::directed(const Item& item) const {
  QRectF r = item.rect;
  if (layoutDirection() != Qt::RightToLeft) return r;
  // Group 0 means ungrouped: the rectangle is reflected alone. On a board 100 wide, a rectangle at
  // left 10 with width 20 moves to 100 - 10 - 20 = 70.
  if (item.group.id == 0) {
    r.moveLeft(design_.width() - r.left() - r.width());
    return r;
  }
  // The group's block mirrors; each place keeps its offset inside it.
  QRectF block;
  for (const auto& other : items_)
    if (other.group.id == item.group.id) block = block.isNull() ? other.rect : block.united(other.rect);
  // Example: on a board 100 wide, a block from 10 to 50 lands at 100 - 50 = 50, and a member that
  // began 20 into the block goes to 70. Members therefore keep their left-to-right order while the
  // block changes sides.
  r.moveLeft(design_.width() - block.right() + (r.left() - block.left()));
  return r;
}

// One scale for both axes keeps the proportions; the spare room is split evenly. A 100 x 50 design
// in a 400 x 300 widget gets min(4, 6) = 4 and the origin (0, 50), so a design rectangle at (10,
// 10) sized 20 x 5 becomes (40, 90) sized 80 x 20. With no area to fill, the items keep their last
// geometry.
void DesignBoard::relayout() {
  if (design_.isEmpty()) return;
  scale_ = std::min(width() / design_.width(), height() / design_.height());
  if (scale_ <= 0) return;
  const QPointF origin((width() - design_.width() * scale_) / 2.0,
                       (height() - design_.height() * scale_) / 2.0);
  for (auto& item : items_) {
    if (!item.widget) continue;
    const QRectF d = directed(item);
    const QRectF r(origin + d.topLeft() * scale_, d.size() * scale_);
    // toAlignedRect() grows outward to whole pixels, so rounding never makes a widget smaller than
    // its scaled design rectangle.
    item.widget->setGeometry(r.toAlignedRect());
    if (item.text) {
      QFont f = item.text->font();
      // The size is taken from the stored style each time, so repeated resizes do not accumulate
      // rounding. The floor of 1 is there because setPixelSize() accepts only values above zero.
      f.setPixelSize(std::max(1, int(std::lround(item.text->size * scale_))));
      item.widget->setFont(f);
    }
  }
}

// ---- PinDots

PinDots::PinDots(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  for (int i = 0; i < 4; ++i) {
    auto* a = new QVariantAnimation(this);
    a->setDuration(200);
    a->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation writes only its own entry of progress_, which is the one value painting
    // reads: 0 is an empty dot, 1 a filled one.
    connect(a, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
      progress_[i] = v.toReal();
      update();
    });
    animations_[i] = a;
  }
}

void PinDots::setCount(int filled) {
  filled = std::clamp(filled, 0, 4);
  if (filled == count_) return;
  count_ = filled;
  for (int i = 0; i < 4; ++i) {
    const qreal target = i < count_ ? 1.0 : 0.0;
    auto* a = animations_[i];
    // The + 1 is needed because qFuzzyCompare() does not work against zero. The state is checked
    // too: after setCount(1) followed at once by setCount(0), the first dot may still stand at 0
    // while running towards 1, and must be turned back.
    if (qFuzzyCompare(progress_[i] + 1, target + 1) && a->state() != QAbstractAnimation::Running) continue;
    // start() does nothing on a running animation, hence the stop. Starting from the current
    // progress lets a half-filled dot turn round without a jump.
    a->stop();
    a->setStartValue(progress_[i]);
    a->setEndValue(target);
    a->start();
  }
}

void PinDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Sizes follow from the tighter side. At 160 x 40 the unit is min(20, 40) = 20, the centres lie
  // 32 apart at x = 32, 64, 96 and 128, and a dot grows from 8.4 to 10.92 across as it fills.
  const qreal unit = std::min(width() / 8.0, height() * 1.0);
  const qreal base = unit * 0.42;
  for (int i = 0; i < 4; ++i) {
    const qreal t = progress_[i];
    const qreal d = base * (1.0 + 0.3 * t);
    const int slot = isRightToLeft() ? 3 - i : i;
    const QPointF c(width() / 2.0 + (slot - 1.5) * unit * 1.6, height() / 2.0);
    if (t > 0.01) {  // shadow of a filled dot
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(ui::Palette::ink, kDotShadow * t));
      p.drawEllipse(c + QPointF(0, d * 0.12), d / 2 + d * 0.1, d / 2 + d * 0.1);
    }
    // Only the fill fades with the progress; the ring is drawn at full strength, so an empty dot
    // stays visible as an outline.
    p.setBrush(ui::withOpacity(ui::Palette::loginGreen, t));
    p.setPen(QPen(ui::Palette::loginGreen, std::max(1.5, d * 0.08)));
    p.drawEllipse(c, d / 2, d / 2);
  }
}

// ---- KeypadKey

KeypadKey::KeypadKey(Face face, const QString& value, QWidget* parent)
    : QPushButton(parent), face_(face), value_(value) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);  // the page keeps the keyboard focus
  if (face_ == Face::Digit) setAccessibleName(value_);
  // For this face the value is an asset key, not text to show. It is loaded once here, so painting
  // only scales the image.
  if (face_ == Face::Picture) picture_ = platform::assetImage(value_);
}

void KeypadKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room inside the widget for the outline and for the shadow, which is shifted
  // down by 2; that is why the bottom margin is the larger one.
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -4);
  const qreal radius = std::min(r.width(), r.height()) * 0.22;
  // soft shadow under the key
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(ui::Palette::ink, kKeyShadow));
  p.drawRoundedRect(r.translated(0, 2), radius, radius);
  p.setBrush(isDown() ? ui::Palette::loginGreenPale : ui::Palette::background100);
  p.setPen(QPen(ui::Palette::loginGreenLight, 1.2));
  p.drawRoundedRect(r, radius, radius);

  switch (face_) {
    case Face::Digit: {
      p.setFont(font());
      p.setPen(ui::Palette::text100);
      p.drawText(r, Qt::AlignCenter, value_);
      break;
    }
    case Face::Backspace: {
      // a key cap pointing against the reading direction, an x inside
      const qreal h = r.height() * 0.36, w = h * 1.5;
      const QPointF c = r.center();
      if (isRightToLeft()) {
        // Together the two calls map x to 2 * c.x() - x, a reflection about the key's centre: with
        // the centre at 50, a point at 30 goes to 70. They come after the cap is drawn, so only
        // the sign is flipped.
        p.translate(2 * c.x(), 0);
        p.scale(-1, 1);
      }
      QPainterPath path;
      path.moveTo(c.x() - w / 2, c.y());
      path.lineTo(c.x() - w / 2 + h / 2, c.y() - h / 2);
      path.lineTo(c.x() + w / 2, c.y() - h / 2);
      path.lineTo(c.x() + w / 2, c.y() + h / 2);
      path.lineTo(c.x() - w / 2 + h / 2, c.y() + h / 2);
      path.closeSubpath();
      QPen pen(ui::Palette::loginKeySign, std::max(1.5, h * 0.1));
      pen.setJoinStyle(Qt::RoundJoin);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      const qreal x0 = c.x() + h * 0.05, s = h * 0.22;
      p.drawLine(QPointF(x0 - s, c.y() - s), QPointF(x0 + s, c.y() + s));
      p.drawLine(QPointF(x0 - s, c.y() + s), QPointF(x0 + s, c.y() - s));
      break;
    }
    case Face::Picture: {
      // Without a picture the key still shows its cap and remains clickable.
      if (picture_.isNull()) break;
      const QSizeF box = r.size() * 0.62;
      QSizeF s = QSizeF(picture_.size()).scaled(box, Qt::KeepAspectRatio);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s), picture_);
      break;
    }
  }
}

// ---- AssetPicture

AssetPicture::AssetPicture(const QString& key, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (key.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
    movie_ = platform::assetMovie(key, this);
    if (movie_) connect(movie_, &QMovie::frameChanged, this, [this] { update(); });
  }
  // Also the fallback for a .gif key that yields no movie, so exactly one of the two sources is
  // used for painting.
  if (!movie_) image_ = platform::assetImage(key);
  // Makes the first frame available before the widget is shown, and for a single-frame file it is
  // the only frame ever needed.
  if (movie_) movie_->jumpToFrame(0);
}

void AssetPicture::showEvent(QShowEvent*) {
  // frameCount() is 0 when the format cannot tell the number, so anything but a known single frame
  // is played. On a paused movie start() resumes, which undoes the pause made in hideEvent().
  if (movie_ && movie_->frameCount() != 1) movie_->start();
}

void AssetPicture::hideEvent(QHideEvent*) {
  if (movie_) movie_->setPaused(true);
}

void AssetPicture::paintEvent(QPaintEvent*) {
  QImage frame = movie_ ? movie_->currentImage() : image_;
  if (frame.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = rect();
  // The circle is filled and the overflow clipped, whereas the plain case fits the whole picture
  // in. A 200 x 100 frame in a 100 x 100 area is drawn at full 200 x 100 with 50 cut from each
  // side here; below it becomes 100 x 50, placed at y = 25, or at 0 when top_ is set.
  if (circle_) {
    const qreal d = std::min(area.width(), area.height());
    const QRectF circle(area.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    // cover the circle, proportions kept
    QSizeF s = QSizeF(frame.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(s.width() / 2, s.height() / 2), s), frame);
    return;
  }
  QSizeF s = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
  const qreal x = area.left() + (area.width() - s.width()) / 2;
  const qreal y = top_ ? area.top() : area.top() + (area.height() - s.height()) / 2;
  p.drawImage(QRectF(QPointF(x, y), s), frame);
}

// ---- PictureButton

PictureButton::PictureButton(const QString& key, QWidget* parent) : QPushButton(parent) {
  picture_ = platform::assetImage(key);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (isDown()) p.setOpacity(0.7);
  // Comes after the pressed case so that the disabled opacity wins if both hold.
  if (!isEnabled()) p.setOpacity(0.4);
  // A missing picture leaves a rounded outline, so the button can still be found and pressed.
  if (picture_.isNull()) {
    p.setPen(QPen(ui::Palette::loginGreen, 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::m, ui::radius::m);
    return;
  }
  QSizeF s = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), picture_);
}

// ---- IconTextButton

void IconTextButton::paintEvent(QPaintEvent* event) {
  if (!isRightToLeft()) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  p.drawControl(QStyle::CE_PushButtonBevel, opt);
  // The style's left-to-right label, mirrored: the group centred, the icon
  // at its right, the text after it to the left.
  const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  const QSize iconBox = icon().isNull() ? QSize() : iconSize();
  const int gap = iconBox.isEmpty() || text().isEmpty() ? 0 : kIconGap;
  const int textWidth = fontMetrics().boundingRect(box, Qt::TextShowMnemonic, text()).width();
  // Example with a box from 0 to 199, a 20 wide icon, a gap of 4 and text 76 wide: the group is
  // 100 wide, so its right edge is 199 - 50 = 149. The icon covers 130 to 149 and the text ends at
  // 125, leaving 50 on both sides. QRect's right edge is inclusive, hence the + 1 and - 1 in the
  // rectangles below.
  const int right = box.right() - (box.width() - (iconBox.width() + gap + textWidth)) / 2;
  const QRect iconRect(right - iconBox.width() + 1, box.top() + (box.height() - iconBox.height()) / 2,
                       iconBox.width(), iconBox.height());
  if (!iconBox.isEmpty())
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  p.setPen(opt.palette.color(QPalette::ButtonText));
  const QRect textRect(box.topLeft(), QPoint(iconRect.left() - 1 - gap, box.bottom()));
  // AlignAbsolute is required: in a right-to-left layout Qt swaps a plain AlignRight to the left,
  // which would pull the text away from its icon.
  p.drawText(
      textRect,
      Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
      text());
}

// ---- _LoginGreenFramePainter

namespace detail {

namespace {

// Solves for the width n of three equal boxes whose summed variance, 3 * (n * n - 1) / 12, equals
// sigma squared. Sigma 6 gives sqrt(145), rounded to 12, so the radius is 6 and the window 13
// wide; sigma 12 gives radius 12. A very small sigma yields radius 0, a window of one pixel that
// changes nothing.
int boxRadius(qreal sigma) {
  return std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0)))) / 2;
}

}  // namespace

// Three box passes approximate a gaussian blur of the alpha channel. It runs
// in the login's first paint, over every pixel of the page six times: the
// averages are read from a table (every running sum lies between 0 and 255
// times the box), the window's ends are clamped only where they pass the
// image's edges, and the frame's colour is premultiplied once per alpha.
void blurAlpha(QImage& img, qreal sigma) {
  // The image must hold 32-bit premultiplied pixels, since its lines are read and written as QRgb.
  // Only its alpha matters: the colours are replaced at the end. Images under two pixels on a side
  // are left as they are.
  const int w = img.width(), h = img.height();
  if (w < 2 || h < 2) return;
  const int radius = boxRadius(sigma);
  // Every value held between the passes is an average of alphas, 0 to 255:
  // bytes, left unset until written, keep the page's first frame from
  // clearing four times the memory.
  const size_t pixels = size_t(w) * h;
  std::unique_ptr<std::uint8_t[]> aBuffer(new std::uint8_t[pixels]), tmpBuffer(new std::uint8_t[pixels]);
  std::uint8_t* const a = aBuffer.get();
  std::uint8_t* const tmp = tmpBuffer.get();
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = qAlpha(line[x]);
  }
  const int span = 2 * radius + 1;
  // With radius 6 the span is 13 and the table has 255 * 13 + 1 = 3316 entries; the last, 3315 /
  // 13, is exactly 255, so the result always fits a byte. The division truncates, so averages
  // round down.
  std::vector<std::uint8_t> average(size_t(255) * span + 1);
  for (size_t sum = 0; sum < average.size(); ++sum) average[sum] = std::uint8_t(int(sum) / span);
  // Columns where the window lies inside the row: from `lo` up to `hi`.
  const int lo = std::min(w, radius);
  // The update at x reads x + radius + 1, which must stay at or below w - 1. For w = 100 and
  // radius 6 the unclamped loop covers 6 to 92, and its last step reads column 99. In a row
  // narrower than the window, lo and hi both become w or leave the middle loop empty.
  const int hi = std::max(lo, w - radius - 1);
  auto across = [&](const std::uint8_t* src, std::uint8_t* dst) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = src + size_t(y) * w;
      std::uint8_t* out = dst + size_t(y) * w;
      // Positions outside the row repeat its end pixel instead of counting as transparent, so the
      // blur does not fade out at the image's edge. This also means that a cut edge distorts the
      // pixels near it.
      auto at = [&](int x) { return row[std::clamp(x, 0, w - 1)]; };
      int sum = 0;
      for (int x = -radius; x <= radius; ++x) sum += at(x);
      int x = 0;
      for (; x < lo; ++x) {
        out[x] = average[size_t(sum)];
        sum += at(x + radius + 1) - at(x - radius);
      }
      for (; x < hi; ++x) {
        out[x] = average[size_t(sum)];
        sum += row[x + radius + 1] - row[x - radius];
      }
      for (; x < w; ++x) {
        out[x] = average[size_t(sum)];
        sum += at(x + radius + 1) - at(x - radius);
      }
    }
  };
  // Down the columns, a row at a time with one running sum per column: the
  // same sums as column by column, read in the order the memory lies.
  std::vector<int> sums(size_t(w), 0);
  auto down = [&](const std::uint8_t* src, std::uint8_t* dst) {
    auto row = [&](int y) { return src + size_t(std::clamp(y, 0, h - 1)) * w; };
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = -radius; y <= radius; ++y) {
      const std::uint8_t* r = row(y);
      for (int x = 0; x < w; ++x) sums[size_t(x)] += r[x];
    }
    for (int y = 0; y < h; ++y) {
      std::uint8_t* out = dst + size_t(y) * w;
      const std::uint8_t* in = row(y + radius + 1);
      const std::uint8_t* outgoing = row(y - radius);
      for (int x = 0; x < w; ++x) {
        out[x] = average[size_t(sums[size_t(x)])];
        // The sum must be used before it moves on: at this point it still covers the rows y -
        // radius to y + radius, and afterwards it is ready for row y + 1.
        sums[size_t(x)] += in[x] - outgoing[x];
      }
    }
  };
  // Source and target must be different buffers because the sums read pixels already passed. Each
  // round ends with its result back in `a`, which is what the next round and the colouring read.
  for (int k = 0; k < 3; ++k) {
    across(a, tmp);
    down(tmp, a);
  }
  const QColor& c = ui::Palette::loginFrame;
  QRgb shade[256];
  for (int al = 0; al < 256; ++al) shade[al] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), al));
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = shade[a[size_t(y) * w + x]];
  }
}

std::vector<FramePiece> loginFramePieces(QSize size, qreal dpr) {
  // The same product is computed in prepare() and in paintEvent(). Keep the three alike, or a
  // prepared frame will not be recognised as matching.
  const QSize pixels = size * dpr;
  const int w = pixels.width(), h = pixels.height();
  if (w < 2 || h < 2) return {};
  const qreal sigma = 6.0 * dpr;
  // The line lies within its half width of the frame's edge, except at the
  // corners, which curve in by less than their radius; a blurred pixel
  // reads at most `reach` pixels away along each axis, so the middle,
  // farther than that from every drawn pixel, stays clear and is not made.
  const int band = int(std::ceil((1.5 + 4.5 + ui::radius::xl) * dpr)) + 1;
  // Each of the three passes spreads a value by one radius per axis. At a pixel ratio of 1 that is
  // 3 * 6 = 18 pixels.
  const int reach = 3 * boxRadius(sigma);
  const int strip = band + reach + 1;
  // Each piece is drawn and blurred in an image that reaches `reach`
  // pixels further in than the part kept, so its cut edge changes none of
  // the kept pixels; the kept parts tile the border without overlapping.
  std::vector<std::pair<QRect, QRect>> cuts;
  // In a small window the widened pieces would meet or overlap, so the whole image is made in one
  // go and kept entire.
  if (2 * (strip + reach) >= std::min(w, h)) {
    cuts.push_back({QRect(0, 0, w, h), QRect(0, 0, w, h)});
  } else {
    // If strip were 40 and reach 18 in a 920 x 518 window, the top would keep rows 0 to 39, the
    // bottom rows 478 to 517, and the sides the 438 rows between. Each side piece is drawn from
    // row 22, 18 above its first kept row.
    const int middle = h - 2 * strip;
    cuts = {
        {QRect(0, 0, w, strip + reach), QRect(0, 0, w, strip)},
        {QRect(0, h - strip - reach, w, strip + reach), QRect(0, h - strip, w, strip)},
        {QRect(0, strip - reach, strip + reach, middle + 2 * reach), QRect(0, strip, strip, middle)},
        {QRect(w - strip - reach, strip - reach, strip + reach, middle + 2 * reach),
         QRect(w - strip, strip, strip, middle)},
    };
  }
  const QRectF frame = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
  // The frame's line in device pixels, moved so that `origin` is the
  // image's corner: whole pixels, so each piece gets the pixels the whole
  // window's image would.
  auto line = [&](QImage& image, QPoint origin, qreal width) {
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.setTransform(QTransform(dpr, 0, 0, dpr, -origin.x(), -origin.y()));
    g.setPen(QPen(ui::Palette::loginFrame, width));
    g.drawRoundedRect(frame, ui::radius::xl, ui::radius::xl);
  };
  std::vector<FramePiece> pieces;
  pieces.reserve(cuts.size());
  for (const auto& [from, keep] : cuts) {
    QImage image(from.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    line(image, from.topLeft(), 9);
    blurAlpha(image, sigma);
    // The kept rectangle is in window pixels and copy() wants image pixels, hence the shift by the
    // corner of `from`. For the bottom piece the copy begins at row `reach`.
    QImage kept = keep == from ? std::move(image) : image.copy(keep.translated(-from.topLeft()));
    // The thin line goes on after the blur, so it stays sharp on top of the glow.
    line(kept, keep.topLeft(), 2);
    pieces.push_back({keep.topLeft(), std::move(kept)});
  }
  return pieces;
}

void drawLoginFrame(QPainter& painter, const std::vector<FramePiece>& pieces) {
  // Device pixels: the pieces were cut at whole ones.
  painter.save();
  const qreal dpr = painter.device()->devicePixelRatioF();
  // Cancels the device's own scaling, so that one unit is one device pixel and the pieces are not
  // resampled. At a ratio of 1.5 a piece placed at 30 lands on device pixel 30.
  painter.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
  for (const FramePiece& piece : pieces) painter.drawImage(piece.at, piece.image);
  painter.restore();
}

}  // namespace detail

_LoginGreenFramePainter::_LoginGreenFramePainter(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (parent) {
    // The frame is a sibling of the page's content and not part of a layout, so it follows the
    // parent by watching its events.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  raise();
}

bool _LoginGreenFramePainter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A newly added child would be stacked above the frame, so the frame is raised again. The
    // event is only observed; the parent still receives it.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Resize) raise();
  }
  return QWidget::eventFilter(watched, event);
}

// Returns true only if a new computation was started. False covers sizes that paintEvent() would
// not draw as well as a frame already drawn or under way for these pixels and ratio. A request for
// another size replaces the pending one.
bool _LoginGreenFramePainter::prepare(QSize size, qreal dpr, void (*then)()) {
  if (size.width() < 4 || size.height() < 4 || dpr <= 0) return false;
  const QSize pixels = size * dpr;
  if ((drawnPixels_ == pixels && drawnDpr_ == dpr) || (pendingPixels_ == pixels && pendingDpr_ == dpr))
    return false;
  pendingPixels_ = pixels;
  pendingDpr_ = dpr;
  // The answer is held by the future alone: a painter gone before it is
  // ready leaves nothing to call.
  pending_ = QtConcurrent::run([size, dpr, then] {
    std::vector<detail::FramePiece> pieces = detail::loginFramePieces(size, dpr);
    // Called once the pieces are made but before the future is finished, normally on a worker
    // thread. It must therefore not touch widgets. The captures are values, so the job does not
    // depend on the painter staying alive.
    if (then) then();
    return pieces;
  });
  return true;
}

void _LoginGreenFramePainter::paintEvent(QPaintEvent*) {
  if (width() < 4 || height() < 4) return;
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = size() * dpr;
  // The pieces are reused until the pixel size or the ratio changes, so ordinary repaints only
  // draw images.
  if (drawnPixels_ != pixels || drawnDpr_ != dpr) {
    if (pending_.isValid() && pendingPixels_ == pixels && pendingDpr_ == dpr) {
      // Waiting runs it here if no worker has taken it up yet.
      pieces_ = pending_.result();
    } else {
      pieces_ = detail::loginFramePieces(size(), dpr);
    }
    drawnPixels_ = pixels;
    drawnDpr_ = dpr;
    // Also drops a pending result meant for a different size. The pending size is cleared with it,
    // so that prepare() does not mistake an abandoned request for one still under way.
    pending_ = {};
    pendingPixels_ = {};
    pendingDpr_ = 0;
  }
  QPainter p(this);
  detail::drawLoginFrame(p, pieces_);
}

// ---- icons

QIcon loginIcon(LoginIcon icon, const QColor& color, int size) {
  // The shapes below use a 24 x 24 grid, scaled to the asked size and rendered at two pixels per
  // unit. For size 48 the pixmap has 96 pixels a side and a stroke of 2 grid units is 4 logical
  // pixels wide.
  const qreal dpr = 2.0;
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case LoginIcon::Person:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 8), 4, 4);
      {
        QPainterPath body;
        body.moveTo(4, 20);
        body.cubicTo(4, 14, 20, 14, 20, 20);
        body.closeSubpath();
        p.drawPath(body);
      }
      break;
    case LoginIcon::Eye:
    case LoginIcon::EyeOff: {
      QPainterPath eye;
      eye.moveTo(2, 12);
      eye.cubicTo(6, 5, 18, 5, 22, 12);
      eye.cubicTo(18, 19, 6, 19, 2, 12);
      p.drawPath(eye);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
      // Both eye icons share the outline and the pupil; the slash alone tells them apart.
      if (icon == LoginIcon::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
      break;
    }
    case LoginIcon::Keyboard:
      p.drawRoundedRect(QRectF(2, 6, 20, 13), 2, 2);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) p.drawRect(QRectF(4.5 + c * 3.2, 8.6 + r * 3.2, 1.8, 1.8));
      p.drawRect(QRectF(7, 15.2, 10, 1.8));
      break;
    case LoginIcon::Backup: {
      QPainterPath cloud;
      cloud.moveTo(7, 19);
      cloud.cubicTo(1, 19, 1, 11, 7, 11);
      cloud.cubicTo(8, 5, 17, 5, 18, 11);
      cloud.cubicTo(23, 11, 23, 19, 17, 19);
      cloud.closeSubpath();
      p.drawPath(cloud);
      p.drawLine(QPointF(12, 17), QPointF(12, 11));
      p.drawLine(QPointF(9.5, 13.5), QPointF(12, 11));
      p.drawLine(QPointF(14.5, 13.5), QPointF(12, 11));
      break;
    }
    case LoginIcon::LockReset:
      // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
      // runs from 60 to 360 degrees, leaving a gap at the upper right for the arrowhead drawn
      // next.
      p.drawArc(QRectF(3, 3, 18, 18), 60 * 16, 300 * 16);
      p.drawLine(QPointF(16.5, 3.5), QPointF(16.8, 6.4));
      p.drawLine(QPointF(16.8, 6.4), QPointF(13.8, 6.6));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(9, 11, 6, 5), 1, 1);
      p.setPen(QPen(color, 1.6));
      p.setBrush(Qt::NoBrush);
      // The upper half of an ellipse centred at y = 11, which is the top of the body, so the
      // shackle ends exactly on it.
      p.drawArc(QRectF(10, 8, 4, 6), 0, 180 * 16);
      break;
    case LoginIcon::Check:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setPen(QPen(ui::Palette::background100, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
      break;
    case LoginIcon::Power:
      // From 120 degrees through 300 more ends at 60, so the gap is centred on the top, where the
      // vertical stroke passes through.
      p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, 300 * 16);
      p.drawLine(QPointF(12, 3), QPointF(12, 12));
      break;
  }
  // Painting has to end before the pixmap is handed on, since a pixmap should not be copied while
  // a painter is active on it.
  p.end();
  return QIcon(pm);
}

}  // namespace users
