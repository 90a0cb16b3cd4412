#include <app/users/users_widgets.h>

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

namespace users {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 4, -1, -4);
  const bool on = isChecked();
  p.setPen(Qt::NoPen);
  p.setBrush(on ? ui::withOpacity(ui::ColorStyle::primary, 0.45) : ui::Palette::divider);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal d = height() - 2;
  // The thumb stands at the end of the reading direction while on.
  const bool atRight = on != (layoutDirection() == Qt::RightToLeft);
  const QRectF thumb(atRight ? width() - d - 1 : 1, 1, d, d);
  ui::paintSoftShadow(p, thumb, d / 2, 3, QPointF(0, 1), ui::withOpacity(ui::Palette::ink, 0.25));
  p.setBrush(on ? ui::ColorStyle::primary : ui::ColorStyle::background100);
  p.drawEllipse(thumb);
  if (!isEnabled()) {
    p.setBrush(ui::withOpacity(ui::ColorStyle::background100, 0.5));
    p.drawRect(rect());
  }
}

StatusBadge::StatusBadge(const QString& text, const QColor& fill, QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill) {
  setFont(ui::type::caption.weighted(QFont::DemiBold).font());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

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

WaiterCard::WaiterCard(const QString& name, const QString& imagePath, ui::Action onTap, QWidget* parent)
    : ui::TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent), name_(name), path_(imagePath) {
  setAction(std::move(onTap));
  setToolTip(name);
  setFixedSize(sizeHint());
}

bool WaiterCard::showsPlaceholder() const {
  return path_.isEmpty() || !QFileInfo(path_).isFile() || QImageReader(path_).size().isEmpty();
}

QSize WaiterCard::sizeFor(QSize window) {
  const int shorter = std::min(window.width(), window.height());
  // The window may be small (a test's page); a card never gets tiny.
  const int w = std::clamp((shorter - 48) / 2, 120, 220);
  return {w, w * 46 / 33};
}

QSize WaiterCard::sizeHint() const {
  QSize window;
  if (const QWidget* top = this->window(); top && top != this) window = top->size();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (window.isEmpty() && screen) window = screen->availableSize();
  return sizeFor(window);
}

void WaiterCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
  QPainterPath shape;
  shape.addRoundedRect(box, ui::radius::xl, ui::radius::xl);
  ui::paintSoftShadow(p, box, ui::radius::xl, 8, QPointF(0, 2), ui::withOpacity(ui::Palette::ink, 0.14));
  p.fillPath(shape, ui::ColorStyle::background100);

  const QRectF picture(box.left(), box.top(), box.width(), box.height() * 0.75);
  QImage image = showsPlaceholder() ? platform::assetImage(kPlaceholder) : QImage(path_);
  p.save();
  p.setClipPath(shape);
  if (!image.isNull()) {
    // Cover the picture area, cut to its middle.
    const QSizeF scaled = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.setClipRect(picture, Qt::IntersectClip);
    p.drawImage(target, image);
  } else {
    p.fillRect(picture, ui::ColorStyle::background200);
  }
  p.restore();

  const QRectF nameBox(box.left() + ui::space::s, picture.bottom(), box.width() - 2 * ui::space::s,
                       box.bottom() - picture.bottom());
  p.setFont(ui::type::bodyStrong.font());
  p.setPen(ui::ColorStyle::text100);
  const QString shown = p.fontMetrics().elidedText(name_, Qt::ElideRight, int(nameBox.width()));
  p.drawText(nameBox, Qt::AlignCenter, shown);
  paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
  paintRipple(p, shape);
}

}  // namespace users
