/*
 * Draws one row of a form by hand, without child widgets: a picture at the start, two lines of
 * text, and at the end a thumbnail with a round badge. The setters only store a value and ask for
 * a repaint; translating, measuring and decoding happen while painting. Painting and mouse
 * handling take the badge's place from the same rectangle method, so what is drawn and what reacts
 * stay together. The decoded thumbnail is kept between paints under a key made from the file's
 * state.
 */
#include <app/ui/controls_upload.h>

#include <app/i18n/app_locale.h>
#include <app/platform/asset_bundle.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {

constexpr int kGap = 12;

QFont captionFont() { return type::caption.font(); }
QFont labelFont() { return type::body.weighted(QFont::Bold).font(); }

// The upload illustration of the asset bundle, rendered once per process; a
// drawn stand-in (cloud with an arrow on a soft disc) when the bundle has none.
QPixmap illustration(const QColor& tint, qreal dpr) {
  static QPixmap fromBundle;
  static bool tried = false;
  // The flag records the attempt, not its success, so a bundle without the picture is asked once
  // and not at every paint.
  if (!tried) {
    tried = true;
    // Asked for at 168 by 168 pixels, twice the size it is drawn at; tint and dpr have no effect
    // on this picture.
    fromBundle = platform::assetPixmap(UploadButton::kIllustrationKey,
                                       QSize(UploadButton::kPicture, UploadButton::kPicture) * 2);
  }
  if (!fromBundle.isNull()) return fromBundle;

  const int s = UploadButton::kPicture;
  QPixmap pm(QSize(s, s) * dpr);
  // Set before the painter opens, so the drawing below counts in units of the 84-unit square: at a
  // ratio of 1.5 the pixmap has 126 pixels a side.
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(tint, 0.10));
  p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 14, 14);
  QPen dash(withOpacity(tint, 0.45), 1.4, Qt::DashLine);
  dash.setDashPattern({4, 3});
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(6.5, 6.5, s - 13, s - 13), 11, 11);
  paintIcon(p, IconKind::cloudUpload, QRectF(s / 2.0 - 20, s / 2.0 - 21, 40, 40), withOpacity(tint, 0.85));
  return pm;
}

}  // namespace

UploadButton::UploadButton(const QString& label, const QString& caption, const QString& imagePath,
                           const QColor& labelColor, Action removeAction, QWidget* parent)
    : QWidget(parent),
      label_(label),
      caption_(caption),
      path_(imagePath),
      labelColor_(labelColor),
      remove_(std::move(removeAction)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // show on hover.
  setMouseTracking(true);
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { update(); });
}

void UploadButton::setLabel(const QString& label) {
  label_ = label;
  update();
}
void UploadButton::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}
// The cached thumbnail needs no reset here, because the path is part of its key.
void UploadButton::setImagePath(const QString& path) {
  path_ = path;
  update();
}
void UploadButton::setLabelColor(const QColor& color) {
  labelColor_ = color;
  update();
}

// The disk is asked at each call, so a file created or deleted behind the widget changes the row
// at its next repaint. A directory does not count.
bool UploadButton::showsThumbnail() const { return !path_.isEmpty() && QFileInfo(path_).isFile(); }

QRect UploadButton::thumbnailRect() const {
  if (!showsThumbnail()) return {};
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? 0 : width() - kPicture;
  return {x, (height() - kPicture) / 2, kPicture, kPicture};
}

QRect UploadButton::badgeRect() const {
  const QRect t = thumbnailRect();
  if (t.isEmpty()) return {};
  // QRect::right() is the last pixel inside, hence the + 1. In a left-to-right row of 360 by 92
  // the thumbnail starts at (276, 4) and the badge at (341, 7). The badge keeps to the top right
  // corner in both directions.
  return {t.right() + 1 - kBadge - 3, t.top() + 3, kBadge, kBadge};
}

QSize UploadButton::sizeHint() const { return {360, kPicture + 8}; }
QSize UploadButton::minimumSizeHint() const { return {kPicture * 2 + kGap, kPicture + 8}; }

QPixmap UploadButton::thumbnail() const {
  const QFileInfo info(path_);
  const qreal dpr = devicePixelRatioF();
  const QString key = path_ + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                      QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                      QString::number(dpr);
  if (key == thumbKey_) return thumb_;
  // Stored before decoding, so a file that cannot be read is remembered as a null pixmap and not
  // tried again until its path, time, size or the pixel ratio changes.
  thumbKey_ = key;
  thumb_ = QPixmap();

  // Decode at about the size drawn: photos from a camera are large.
  QImageReader reader(path_);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  const int side = int(kPicture * dpr);
  // At ratio 1 a photo of 4000 by 3000 is read at 224 by 168, then scaled to 112 by 84 and drawn
  // at x = -14, which cuts 14 pixels off each side. When the reader cannot tell the size in
  // advance, the picture is decoded whole.
  if (full.isValid() && (full.width() > side * 2 || full.height() > side * 2))
    reader.setScaledSize(full.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding));
  const QImage img = reader.read();
  if (img.isNull()) return thumb_;

  // Cropped to fill the square, rounded by 4.
  const QImage filled = img.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPixmap pm(side, side);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // The ratio is set only after painting, so the radius and offsets here are in device pixels.
  clip.addRoundedRect(QRectF(0, 0, side, side), 4 * dpr, 4 * dpr);
  p.setClipPath(clip);
  p.drawImage(QPoint((side - filled.width()) / 2, (side - filled.height()) / 2), filled);
  p.end();
  pm.setDevicePixelRatio(dpr);
  thumb_ = pm;
  return thumb_;
}

void UploadButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool rtl = layoutDirection() == Qt::RightToLeft;

  const QRect pic(rtl ? width() - kPicture : 0, (height() - kPicture) / 2, kPicture, kPicture);
  p.drawPixmap(pic, illustration(labelColor_, devicePixelRatioF()));

  const QRect thumbRect = thumbnailRect();
  const int textStart = kPicture + kGap;
  // Room at the end is kept only for a thumbnail: a row of 360 leaves 264 for the text without one
  // and 168 with it.
  const int textEnd = thumbRect.isEmpty() ? 0 : kPicture + kGap;
  const int textW = std::max(0, width() - textStart - textEnd);
  const QRect textArea(rtl ? textEnd : textStart, 0, textW, height());

  const QString caption = translate(caption_);
  const QString label = translate(label_);
  const QFontMetrics cm(captionFont()), lm(labelFont());
  const int blockH = cm.lineSpacing() + 4 + lm.lineSpacing();
  int y = (height() - blockH) / 2;
  // The side is already chosen from the direction; AlignAbsolute stops Qt from mirroring it a
  // second time.
  const int align = int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
  p.setFont(captionFont());
  p.setPen(ColorStyle::text200);
  p.drawText(QRect(textArea.left(), y, textW, cm.lineSpacing()), align,
             cm.elidedText(caption, Qt::ElideRight, textW));
  y += cm.lineSpacing() + 4;
  p.setFont(labelFont());
  p.setPen(labelColor_);
  p.drawText(QRect(textArea.left(), y, textW, lm.lineSpacing()), align,
             lm.elidedText(label, Qt::ElideRight, textW));

  if (!thumbRect.isEmpty()) {
    const QPixmap thumb = thumbnail();
    if (thumb.isNull()) {
      // A file that is not a picture: a plain placeholder in its place.
      p.setPen(Qt::NoPen);
      p.setBrush(ColorStyle::background200);
      p.drawRoundedRect(QRectF(thumbRect), 4, 4);
      paintIcon(p, IconKind::image, QRectF(thumbRect).adjusted(24, 24, -24, -24), ColorStyle::text400);
    } else {
      p.drawPixmap(thumbRect, thumb);
    }
    const QRectF badge(badgeRect());
    p.setPen(Qt::NoPen);
    p.setBrush(ColorStyle::error);
    p.drawEllipse(badge);
    paintIcon(p, IconKind::close, badge.adjusted(2.5, 2.5, -2.5, -2.5), ColorStyle::background100);
  }
}

void UploadButton::mousePressEvent(QMouseEvent* event) {
  const QRect badge = badgeRect().adjusted(-4, -4, 4, 4);  // a finger-sized target
  if (event->button() == Qt::LeftButton && badge.contains(event->position().toPoint())) {
    badgePressed_ = true;
    event->accept();
    return;
  }
  event->ignore();  // the form's own tappable area takes it
}

void UploadButton::mouseReleaseEvent(QMouseEvent* event) {
  // The action runs only when press and release both land on the badge, so dragging off cancels
  // it. The flag is cleared first, and no member is touched after remove_ returns.
  if (badgePressed_) {
    badgePressed_ = false;
    const QRect badge = badgeRect().adjusted(-4, -4, 4, 4);
    if (badge.contains(event->position().toPoint()) && remove_) remove_();
    event->accept();
    return;
  }
  event->ignore();
}

void UploadButton::mouseMoveEvent(QMouseEvent* event) {
  const bool over = badgeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint());
  if (over)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  event->ignore();
}

}  // namespace ui
