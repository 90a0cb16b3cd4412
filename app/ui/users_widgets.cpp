/*
 * Draws the small widgets of the user screens by hand: a sliding switch, a pill-shaped badge and a
 * tappable card with a picture over a name. It also makes flat icon buttons: signPath gives a
 * shape on a 24-unit grid, usersIcon fills it into a pixmap, and barButton puts that on a tool
 * button styled by the application's style sheet. The switch and the card fix their size in the
 * constructor, and the painting works from the widget's rectangle.
 */
#include <app/ui/users_widgets.h>

#include <app/platform/asset_bundle.h>
#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace ui {

// Being checkable, the base class flips the state on a click; this class only draws what
// isChecked() says.
SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 4 above and below, so the thumb, inset by only 1, stands out over the track.
  const QRectF track = QRectF(rect()).adjusted(1, 4, -1, -4);
  const bool on = isChecked();
  p.setPen(Qt::NoPen);
  p.setBrush(on ? ui::withOpacity(ui::ColorStyle::primary, 0.45) : ui::Palette::divider);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal d = height() - 2;
  // The thumb stands at the end of the reading direction while on.
  const bool atRight = on != (layoutDirection() == Qt::RightToLeft);
  // Comparing "on" with right-to-left gives the side: on is right in left-to-right and left in
  // right-to-left, and off is the reverse. For a widget 44 by 24 the thumb is 22 wide and starts
  // at 21 or at 1.
  const QRectF thumb(atRight ? width() - d - 1 : 1, 1, d, d);
  ui::paintSoftShadow(p, thumb, d / 2, 3, QPointF(0, 1), ui::withOpacity(ui::Palette::ink, 0.25));
  p.setBrush(on ? ui::ColorStyle::primary : ui::ColorStyle::background100);
  p.drawEllipse(thumb);
  // Disabled is a half-opaque layer over the finished drawing, so both states fade without colours
  // of their own.
  if (!isEnabled()) {
    p.setBrush(ui::withOpacity(ui::ColorStyle::background100, 0.5));
    p.drawRect(rect());
  }
}

StatusBadge::StatusBadge(const QString& text, const QColor& fill, QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill) {
  // Set on the widget, so that sizeHint and paintEvent work with the same font.
  setFont(ui::type::caption.weighted(QFont::DemiBold).font());
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves space::s at both ends of the text, as the rounded ends take up part of the width.
QSize StatusBadge::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text_) + 2 * ui::space::s, fm.height() + ui::space::xs};
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(ui::ColorStyle::background100);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text_);
}

// The tooltip carries the full name, which paintEvent may shorten. The size is computed here, from
// the window the parent belongs to at this moment.
WaiterCard::WaiterCard(const QString& name, const QString& imagePath, ui::Action onTap, QWidget* parent)
    : ui::TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent), name_(name), path_(imagePath) {
  setAction(std::move(onTap));
  setToolTip(name);
  setFixedSize(sizeHint());
}

// The cheap tests come first. QImageReader::size() asks for the dimensions without decoding the
// whole picture, and an unreadable file gives an empty size. A file that passes can still fail to
// decode; paintEvent handles that.
bool WaiterCard::showsPlaceholder() const {
  return path_.isEmpty() || !QFileInfo(path_).isFile() || QImageReader(path_).size().isEmpty();
}

QSize WaiterCard::sizeFor(QSize window) {
  const int shorter = std::min(window.width(), window.height());
  // The window may be small (a test's page); a card never gets tiny.
  const int w = std::clamp((shorter - 48) / 2, 120, 220);
  // Multiplies before dividing, so integer division loses less than one pixel. A 400 by 800 window
  // gives (400 - 48) / 2 = 176 wide and 176 * 46 / 33 = 245 high. The width limits take hold at a
  // shorter side of 288 and 488.
  return {w, w * 46 / 33};
}

QSize WaiterCard::sizeHint() const {
  QSize window;
  // A card without a parent is its own window and cannot be measured against itself, so the
  // screen's free area stands in. With no screen either, the size stays empty and sizeFor falls
  // back to its minimum width.
  if (const QWidget* top = this->window(); top && top != this) window = top->size();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (window.isEmpty() && screen) window = screen->availableSize();
  return sizeFor(window);
}

void WaiterCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // More room at the bottom than at the sides, because the shadow is shifted down by 2.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
  QPainterPath shape;
  shape.addRoundedRect(box, ui::radius::xl, ui::radius::xl);
  ui::paintSoftShadow(p, box, ui::radius::xl, 8, QPointF(0, 2), ui::withOpacity(ui::Palette::ink, 0.14));
  p.fillPath(shape, ui::ColorStyle::background100);

  const QRectF picture(box.left(), box.top(), box.width(), box.height() * 0.75);
  // Decoded once: the card repaints on every hover and ripple frame.
  if (!pictureLoaded_) {
    picture_ = showsPlaceholder() ? platform::assetImage(kPlaceholder) : QImage(path_);
    // Set even when loading gave a null image, so a picture that cannot be decoded is not tried
    // again on later paints.
    pictureLoaded_ = true;
  }
  const QImage& image = picture_;
  p.save();
  p.setClipPath(shape);
  if (!image.isNull()) {
    // Cover the picture area, cut to its middle.
    const QSizeF scaled = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    // The scaled image is at least as large as the area in both directions, so what sticks out is
    // split evenly: a 200 by 100 image over a 100 by 100 area starts 50 to the left and loses 50
    // on either side.
    const QRectF target(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    // Intersecting keeps the card's rounded top corners while cutting the picture off straight
    // above the name.
    p.setClipRect(picture, Qt::IntersectClip);
    p.drawImage(target, image);
  } else {
    p.fillRect(picture, ui::ColorStyle::background200);
  }
  // Lifts the picture's clip; the name lies below it and would otherwise be cut away.
  p.restore();

  const QRectF nameBox(box.left() + ui::space::s, picture.bottom(), box.width() - 2 * ui::space::s,
                       box.bottom() - picture.bottom());
  p.setFont(ui::type::bodyStrong.font());
  p.setPen(ui::ColorStyle::text100);
  const QString shown = p.fontMetrics().elidedText(name_, Qt::ElideRight, int(nameBox.width()));
  p.drawText(nameBox, Qt::AlignCenter, shown);
  // Focus mark and ripple come last so that they lie over picture and name.
  paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
  paintRipple(p, shape);
}

}  // namespace ui

#include <app/ui_base/controls_icons.h>

#include <QToolButton>

namespace ui {

namespace {

// Gives shapes to be filled, since usersIcon does not stroke; line-like signs therefore go through
// strokedPath first.
QPainterPath signPath(UsersSign sign) {
  QPainterPath p;
  switch (sign) {
    case UsersSign::add:
      p.addRoundedRect(QRectF(11, 4, 2.4, 16), 1.2, 1.2);
      p.addRoundedRect(QRectF(4, 10.8, 16, 2.4), 1.2, 1.2);
      break;
    case UsersSign::refresh: {
      QPainterPath arc;
      arc.arcMoveTo(QRectF(5, 5, 14, 14), 60);
      // The arc starts at 60 degrees and sweeps 290 counter-clockwise to 350, leaving a gap of 70.
      // The triangle added below sits at its start as the arrow head.
      arc.arcTo(QRectF(5, 5, 14, 14), 60, 290);
      p = ui::strokedPath(arc, 2.2);
      p.addPolygon(QPolygonF({QPointF(14, 2.5), QPointF(20.5, 5.5), QPointF(15, 10)}));
      break;
    }
    case UsersSign::remove:
      p.addRoundedRect(QRectF(6, 7, 12, 14), 1.5, 1.5);
      p.addRect(QRectF(4, 4.5, 16, 2));
      p.addRect(QRectF(9.5, 2.5, 5, 2));
      break;
    case UsersSign::shield:
      p.moveTo(12, 2);
      p.lineTo(20, 5);
      p.lineTo(20, 11);
      p.cubicTo(20, 16, 16.5, 20, 12, 22);
      p.cubicTo(7.5, 20, 4, 16, 4, 11);
      p.lineTo(4, 5);
      p.closeSubpath();
      break;
    // Both signs share the outline and the pupil; eyeOff adds a diagonal bar from (4, 4) to (20,
    // 20).
    case UsersSign::eye:
    case UsersSign::eyeOff: {
      QPainterPath outline;
      outline.moveTo(2, 12);
      outline.cubicTo(6, 5, 18, 5, 22, 12);
      outline.cubicTo(18, 19, 6, 19, 2, 12);
      p = ui::strokedPath(outline, 1.8);
      p.addEllipse(QPointF(12, 12), 3.2, 3.2);
      if (sign == UsersSign::eyeOff) p.addPath(ui::strokedPath(ui::polylinePath({{4, 4}, {20, 20}}), 2));
      break;
    }
    case UsersSign::person:
      p.addEllipse(QPointF(12, 8), 4, 4);
      p.moveTo(4, 21);
      p.cubicTo(4, 15, 20, 15, 20, 21);
      p.closeSubpath();
      break;
    case UsersSign::phone:
      p.addRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
      break;
    case UsersSign::search:
      return ui::iconPath(ui::IconKind::search, QRectF(0, 0, 24, 24));
  }
  return p;
}

}  // namespace

// Draws at twice the asked size for sharp edges on dense screens. With size 36 the pixmap is 72
// pixels wide and the scale 36 / 24 = 1.5, so grid point 20 lands at 30 in logical units, pixel
// 60.
QIcon usersIcon(UsersSign sign, const QColor& color, int size) {
  QPixmap pm(size * 2, size * 2);
  // Must precede the painter, which takes the ratio over when it starts; from then on coordinates
  // are logical.
  pm.setDevicePixelRatio(2);
  // A new pixmap's contents are undefined until filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);
  p.fillPath(signPath(sign), color);
  return QIcon(pm);
}

QToolButton* barButton(UsersSign sign, const QString& tooltip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  // The style sheet's corner radius is half of this same metric, which makes the hover wash a
  // circle.
  b->setFixedSize(ui::metrics::barButton, ui::metrics::barButton);
  b->setIconSize(QSize(ui::metrics::icon, ui::metrics::icon));
  b->setIcon(usersIcon(sign, ui::ColorStyle::text100));
  b->setCursor(Qt::PointingHandCursor);
  b->setToolTip(tooltip);
  // The style sheet has no rule for "onLight"; the button gets the plain bar button rules, since
  // only "onColor" is treated apart.
  ui::setVariant(b, "barButton", "onLight");
  return b;
}

}  // namespace ui
