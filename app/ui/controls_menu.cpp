#include <app/ui/controls_menu.h>

#include <app/i18n/app_locale.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {

constexpr int kTilePadH = space::l;
constexpr int kTilePadV = space::m;
constexpr int kLeading = 40;  // room of the leading icon
constexpr int kIcon = metrics::icon;
constexpr int kArrow = 16;

QFont tileTitleFont() { return type::bodyLarge.font(); }
QFont tileSubtitleFont() { return type::body.font(); }
QFont menuTitleFont() { return type::body.weighted(QFont::Bold).font(); }
QFont menuSubtitleFont() { return type::micro.font(); }

constexpr int kMenuPad = space::m;

QPixmap tinted(const QIcon& icon, const QColor& color, int size, qreal dpr) {
  QPixmap pm = icon.pixmap(QSize(size, size), dpr);
  if (pm.isNull()) return pm;
  QPainter p(&pm);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRectF(QPointF(0, 0), QSizeF(pm.size()) / pm.devicePixelRatio()), color);
  return pm;
}

}  // namespace

// -------------------------------------------------------------------- MenuTile

MenuTile::MenuTile(const QString& title, const QString& subtitle, const QIcon& icon, const QColor& iconColor,
                   Action action, QWidget* parent)
    : TapSurface(withOpacity(Palette::ink, 22 / 255.0), parent),
      title_(title),
      subtitle_(subtitle),
      iconColor_(iconColor) {
  setIcon(icon);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAction(std::move(action));
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    updateGeometry();
    update();
  });
}

void MenuTile::setTitle(const QString& title) {
  title_ = title;
  updateGeometry();
  update();
}
void MenuTile::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  updateGeometry();
  update();
}
void MenuTile::setTileIcon(const QIcon& icon, const QColor& color) {
  setIcon(icon);
  iconColor_ = color;
  update();
}
int MenuTile::textWidth(int width) const {
  return std::max(40, width - 2 * kTilePadH - kLeading - kArrow - 16);
}

int MenuTile::heightForWidth(int width) const {
  const int sub = subtitle_.isEmpty()
                      ? 0
                      : 2 + wrappedHeight(translate(subtitle_), tileSubtitleFont(), textWidth(width), 2);
  const int h = 2 * kTilePadV + QFontMetrics(tileTitleFont()).lineSpacing() + sub;
  return std::max(subtitle_.isEmpty() ? 56 : 72, h) + kGapBelow;
}

QSize MenuTile::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }
QSize MenuTile::minimumSizeHint() const { return {160, heightForWidth(360)}; }

void MenuTile::resizeEvent(QResizeEvent* event) {
  TapSurface::resizeEvent(event);
  const int h = heightForWidth(width());
  if (h != height()) setFixedHeight(h);
}

void MenuTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRect row(0, 0, width(), height() - kGapBelow);
  QPainterPath shape;
  shape.addRect(QRectF(row));
  p.fillPath(shape, ColorStyle::background100);
  paintFocusMark(p, shape, withOpacity(Palette::ink, 10 / 255.0));

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto flip = [&](QRect r) {
    return rtl ? QRect(width() - r.right() - 1, r.top(), r.width(), r.height()) : r;
  };

  const QRect iconRect = flip(QRect(kTilePadH, (row.height() - kIcon) / 2, kIcon, kIcon));
  if (!icon().isNull()) p.drawPixmap(iconRect, tinted(icon(), iconColor_, kIcon, devicePixelRatioF()));

  const int tw = textWidth(width());
  const QFontMetrics tm(tileTitleFont());
  const QString subtitle = translate(subtitle_);
  const int subH = subtitle.isEmpty() ? 0 : 2 + wrappedHeight(subtitle, tileSubtitleFont(), tw, 2);
  const int blockH = tm.lineSpacing() + subH;
  int y = (row.height() - blockH) / 2;
  const QRect titleRect = flip(QRect(kTilePadH + kLeading, y, tw, tm.lineSpacing()));
  p.setFont(tileTitleFont());
  p.setPen(ColorStyle::text200);
  p.drawText(titleRect, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
             tm.elidedText(translate(title_), Qt::ElideRight, tw));
  if (!subtitle.isEmpty()) {
    y += tm.lineSpacing() + 2;
    p.setPen(ColorStyle::text400);
    drawWrapped(p, flip(QRect(kTilePadH + kLeading, y, tw, subH)), subtitle, tileSubtitleFont(), 2,
                Qt::AlignLeading, layoutDirection());
  }
  const QRectF arrow(flip(QRect(width() - kTilePadH - kArrow, (row.height() - kArrow) / 2, kArrow, kArrow)));
  paintIcon(p, IconKind::arrowForwardIos, arrow, ColorStyle::text400, rtl);
  paintRipple(p, shape);
}

// ------------------------------------------------------------------ MenuWidget

MenuWidget::MenuWidget(const QString& title, const QString& subtitle, Action action, QWidget* parent)
    : TapSurface(withOpacity(kBorder, 0.35), parent), title_(title), subtitle_(subtitle) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAction(std::move(action));
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    updateGeometry();
    update();
  });
}

void MenuWidget::setTitle(const QString& title) {
  title_ = title;
  updateGeometry();
  update();
}
void MenuWidget::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  updateGeometry();
  update();
}

int MenuWidget::heightForWidth(int width) const {
  const int w = std::max(20, width - 2 * kMenuPad);
  const int title = wrappedHeight(translate(title_), menuTitleFont(), w, 2);
  const int sub =
      subtitle_.isEmpty() ? 0 : space::xs + wrappedHeight(translate(subtitle_), menuSubtitleFont(), w, 2);
  return std::max(kMinHeight, 2 * kMenuPad + title + sub);
}

QSize MenuWidget::sizeHint() const { return {160, heightForWidth(160)}; }
QSize MenuWidget::minimumSizeHint() const { return {80, kMinHeight}; }

void MenuWidget::resizeEvent(QResizeEvent* event) {
  TapSurface::resizeEvent(event);
  setMinimumHeight(heightForWidth(width()));
}

void MenuWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(shape, ColorStyle::background100);
  paintFocusMark(p, shape, withOpacity(kBorder, 0.12));
  paintRipple(p, shape);
  p.setPen(QPen(kBorder, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);

  const int w = std::max(20, width() - 2 * kMenuPad);
  const QString title = translate(title_), subtitle = translate(subtitle_);
  const int titleH = wrappedHeight(title, menuTitleFont(), w, 2);
  const int subH = subtitle.isEmpty() ? 0 : wrappedHeight(subtitle, menuSubtitleFont(), w, 2);
  int y = (height() - titleH - (subH ? space::xs + subH : 0)) / 2;
  p.setPen(kTitleColor);
  y += drawWrapped(p, QRect(kMenuPad, y, w, titleH), title, menuTitleFont(), 2, Qt::AlignHCenter,
                   layoutDirection());
  if (subH) {
    p.setPen(kSubtitleColor);
    drawWrapped(p, QRect(kMenuPad, y + space::xs, w, subH), subtitle, menuSubtitleFont(), 2, Qt::AlignHCenter,
                layoutDirection());
  }
}

// -------------------------------------------------------------- BottomViewGrip

BottomViewGrip::BottomViewGrip(QWidget* parent) : QWidget(parent) {
  setFixedHeight(12 + 5 + 18);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRect BottomViewGrip::barRect() const { return {(width() - 60) / 2, 12, 60, 5}; }

void BottomViewGrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ColorStyle::text400);
  p.drawRoundedRect(QRectF(barRect()), space::xxs, space::xxs);
}

}  // namespace ui
