/*
 * Paints the rows of the language pickers and the round pictures and signs used beside them. A row
 * computes its geometry anew in each paint from its height and layout direction, so it needs no
 * child widgets and mirrors itself for right-to-left languages. The picture helpers draw once into
 * an image and hand back a label of fixed size that has no parent yet.
 */
#include <app/dashboard_pages/language_rows.h>

#include <app/dashboard/hub_pictures.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/theme.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace dashboard {

QLabel* roundPicture(const QString& key, ui::IconKind fallback, int size, const QColor& signColor) {
  // Drawn at twice the logical size to stay sharp on dense screens: size 48 gives an image of 96
  // by 96 pixels, while the drawing below still counts in 48 units.
  const qreal dpr = 2.0;
  QImage out(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath disc;
  disc.addEllipse(QRectF(0, 0, size, size));
  // An empty key goes straight to the fallback; roundSign relies on this.
  const QImage picture = key.isEmpty() ? QImage() : hubPicture(key);
  if (!picture.isNull()) {
    p.setClipPath(disc);
    // The disc is filled first so that transparent parts of the picture show this colour and not
    // what lies behind the label.
    p.fillPath(disc, ui::ColorStyle::background100);
    p.drawImage(QRectF(0, 0, size, size), picture);
  } else {
    p.fillPath(disc, ui::Palette::hubBadge);
    // The sign takes the middle half of the disc: for size 48 it starts at 12 and is 24 wide.
    ui::paintIcon(p, fallback, QRectF(size * 0.25, size * 0.25, size * 0.5, size * 0.5), signColor);
  }
  p.end();
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(out));
  label->setFixedSize(size, size);
  return label;
}

QLabel* roundSign(ui::IconKind sign, int size, const QColor& signColor) {
  return roundPicture(QString(), sign, size, signColor);
}

QString languageFlag(const QString& code) {
  // Two regional indicator letters make a flag.
  auto flag = [](char a, char b) {
    // The indicator letters follow the alphabet from A on. For 'S', 18 places after 'A', this
    // gives 0x1F1E6 + 18 = 0x1F1F8.
    const char32_t pair[2] = {char32_t(0x1F1E6 + (a - 'A')), char32_t(0x1F1E6 + (b - 'A'))};
    return QString::fromUcs4(pair, 2);
  };
  if (code == QLatin1String("ar")) return flag('S', 'A');
  if (code == QLatin1String("fr")) return flag('F', 'R');
  if (code == QLatin1String("ur")) return flag('P', 'K');
  if (code == QLatin1String("bn")) return flag('B', 'D');
  if (code == QLatin1String("tr")) return flag('T', 'R');
  // Covers English and any code not listed.
  return flag('G', 'B');
}

LanguageRow::LanguageRow(QString code, QString flag, QString title, QString subtitle, bool current, Look look,
                         ui::Action action, QWidget* parent)
    : TapSurface(ui::ColorStyle::primary, parent),
      code_(std::move(code)),
      flag_(std::move(flag)),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      current_(current),
      look_(look) {
  // Uses the member, since the parameter of that name has been moved from by now.
  setObjectName(QStringLiteral("language_") + code_);
  setAccessibleName(title_);
  setCursor(Qt::PointingHandCursor);
  setAction(std::move(action));
}

QSize LanguageRow::sizeHint() const { return {320, subtitle_.isEmpty() ? 52 : 64}; }

void LanguageRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 2, -1, -2);
  QPainterPath shape;
  shape.addRoundedRect(r, ui::radius::xl, ui::radius::xl);
  if (look_.framed) {
    p.fillPath(shape, current_ ? ui::Palette::hubBarSelected : ui::ColorStyle::background100);
    p.setPen(QPen(current_ ? ui::ColorStyle::primary : ui::Palette::divider, current_ ? 2 : 1));
    p.drawPath(shape);
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The flag's square follows the row: at height 64 the rectangle is 60 high and the square 44,
  // leaving 8 above and below.
  const qreal side = r.height() - 16;
  QRectF flagBox(rtl ? r.right() - 10 - side : r.left() + 10, r.top() + 8, side, side);
  if (look_.flagInCircle) {
    p.setPen(QPen(ui::Palette::divider, 1));
    p.setBrush(ui::ColorStyle::background100);
    p.drawEllipse(flagBox);
  }
  QFont flagFont = font();
  flagFont.setPixelSize(int(side * (look_.flagInCircle ? 0.55 : 0.75)));
  p.setFont(flagFont);
  p.setPen(ui::ColorStyle::text100);
  p.drawText(flagBox, Qt::AlignCenter, flag_);

  const qreal check = 22;
  QRectF checkBox(rtl ? r.left() + 12 : r.right() - 12 - check, r.center().y() - check / 2, check, check);
  if (current_) ui::paintIcon(p, ui::IconKind::checkCircleRounded, checkBox, ui::ColorStyle::information);
  // The check mark's room is left free on rows without one too, so all texts end at the same
  // place. At 320 by 64, left to right, the text runs from 67 to 277.
  const qreal textStart = rtl ? checkBox.right() + 8 : flagBox.right() + 12;
  const qreal textEnd = rtl ? flagBox.left() - 12 : checkBox.left() - 8;
  const QRectF text(textStart, r.top(), std::max<qreal>(0, textEnd - textStart), r.height());
  const Qt::Alignment side1 = rtl ? Qt::AlignRight : Qt::AlignLeft;
  p.setPen(ui::Palette::tileTitle);
  p.setFont(ui::type::bodyStrong.font());
  if (subtitle_.isEmpty()) {
    p.drawText(text, side1 | Qt::AlignVCenter, title_);
  } else {
    const QRectF top(text.left(), r.top() + 8, text.width(), r.height() / 2 - 8);
    const QRectF bottom(text.left(), r.center().y(), text.width(), r.height() / 2 - 8);
    p.drawText(top, side1 | Qt::AlignBottom, title_);
    p.setPen(ui::Palette::tileSubtitle);
    p.setFont(ui::type::caption.font());
    p.drawText(bottom, side1 | Qt::AlignTop, subtitle_);
  }
  // Painted last so that the focus mark and the ripple lie over the flag and the texts.
  paintFocusMark(p, shape, ui::withOpacity(ui::ColorStyle::primary, 0.12));
  paintRipple(p, shape);
}

}  // namespace dashboard
