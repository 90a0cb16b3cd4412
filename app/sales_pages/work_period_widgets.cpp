/*
 * Draws the work period signs as vector paths and builds the buttons, cards and alert that carry
 * them. Each sign is drawn on a 24 by 24 grid by unitPath(), and signPath() maps it into the box
 * it is given. The pixmaps, the icons and ActionButton's own painting go through signPath(), so a
 * change to a shape shows in each of them. ActionButton keeps its label untranslated and looks it
 * up when it measures and paints. Its setters store state and ask for a repaint, and a timer turns
 * the progress circle while it is busy.
 */
#include <app/sales_pages/work_period_widgets.h>

#include <app/i18n/app_locale.h>
#include <app/ui/controls_dialog.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/text.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sales {

namespace {

QPainterPath stroked(const QPainterPath& path, qreal width) { return ui::strokedPath(path, width); }
QPainterPath line(std::initializer_list<QPointF> points) { return ui::polylinePath(points); }

QPainterPath rounded(const QRectF& r, qreal radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// The inner disc is cut out of the outer one, so `inner` must be the smaller radius. Radii 5.2 and
// 3.6 leave a band 1.6 wide.
QPainterPath ring(QPointF centre, qreal outer, qreal inner) {
  QPainterPath o, i;
  o.addEllipse(centre, outer, outer);
  i.addEllipse(centre, inner, inner);
  return o.subtracted(i);
}

// An open arc of a circle, as a stroke.
QPainterPath arc(QPointF centre, qreal radius, qreal startDeg, qreal spanDeg, qreal width) {
  // The box is the square around the full circle. Qt counts the angles in degrees from three
  // o'clock, counter-clockwise when positive. arcMoveTo() puts the pen on the arc's first point;
  // without it arcTo() would draw a line there from the origin, and the stroke would show it.
  QPainterPath p;
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  p.arcMoveTo(box, startDeg);
  p.arcTo(box, startDeg, spanDeg);
  return stroked(p, width);
}

// Coordinates run from 0 to 24 with y pointing down. Each case returns its own finished path, and
// later pieces are united or subtracted in order, so swapping two steps can fill a hole again.
QPainterPath unitPath(Sign sign) {
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  switch (sign) {
    case Sign::start: {
      p.moveTo(8, 5);
      p.lineTo(19, 12);
      p.lineTo(8, 19);
      p.closeSubpath();
      // The 1.6 wide outline is merged with the triangle, which makes the sign about 0.8 larger
      // along its edges.
      return stroked(p, 1.6).united(p);
    }
    case Sign::stop:
      return rounded(QRectF(6, 6, 12, 12), 2);
    case Sign::workHistory: {
      // A clock whose rim turns back into an arrow: the time worked.
      QPainterPath rim = arc(QPointF(13, 12), 8, 200, -300, 2);
      // The rim starts at 200 degrees and runs 300 clockwise to 260, leaving a gap of 60 at the
      // lower left. The head's tip at (4.9, 14.6) lies by the rim's start, near (5.5, 14.7), so
      // moving the arc means moving the head too.
      QPainterPath head;
      head.moveTo(1.6, 10.2);
      head.lineTo(8.2, 10.2);
      head.lineTo(4.9, 14.6);
      head.closeSubpath();
      QPainterPath hands = stroked(line({{13, 7.5}, {13, 12.5}, {16.5, 14.5}}), 1.9);
      return rim.united(head).united(hands);
    }
    case Sign::check: {
      QPainterPath circle;
      circle.addEllipse(QPointF(12, 12), 10, 10);
      // The tick is cut out of the disc, so the background shows through it and the sign needs
      // just one colour.
      return circle.subtracted(stroked(line({{7.4, 12.3}, {10.6, 15.5}, {16.8, 9.1}}), 2.1));
    }
    case Sign::pendingActions: {
      QPainterPath board = rounded(QRectF(4, 4, 14, 17), 2).subtracted(rounded(QRectF(6, 7, 10, 12), 1));
      QPainterPath clip = rounded(QRectF(8, 2.5, 6, 3.2), 1.2);
      QPainterPath lines = stroked(line({{8.5, 10.5}, {13.5, 10.5}}), 1.6)
                               .united(stroked(line({{8.5, 13.5}, {11.5, 13.5}}), 1.6));
      QPainterPath clock = ring(QPointF(17.5, 17.5), 5.2, 3.6);
      QPainterPath face;
      face.addEllipse(QPointF(17.5, 17.5), 5.2, 5.2);
      QPainterPath hands = stroked(line({{17.5, 15.3}, {17.5, 17.7}, {19.2, 18.7}}), 1.3);
      // The clock's full disc is cut from the clipboard before the ring and hands are added.
      // Without that cut the board's edge and lines would show inside the clock face.
      return board.united(clip).united(lines).subtracted(face).united(clock).united(hands);
    }
    case Sign::table: {
      QPainterPath top = rounded(QRectF(2.5, 7, 19, 3), 1);
      QPainterPath legs = stroked(line({{6, 10}, {4.5, 19.5}}), 1.9)
                              .united(stroked(line({{18, 10}, {19.5, 19.5}}), 1.9))
                              .united(stroked(line({{12, 10}, {12, 15.5}}), 1.9))
                              .united(stroked(line({{9, 15.5}, {15, 15.5}}), 1.9));
      return top.united(legs);
    }
    case Sign::receipt: {
      QPainterPath body;
      body.moveTo(5, 2.5);
      body.lineTo(19, 2.5);
      body.lineTo(19, 21.5);
      // Cuts the torn lower edge from right to left in four teeth of 3.5, which together span the
      // width of 14. The first goes up to (17.25, 20) and down to (15.5, 21.5); the last ends at x
      // = 5, where closing the path draws the left side.
      for (int i = 0; i < 4; ++i) {
        body.lineTo(19 - 1.75 - 3.5 * i, 20);
        body.lineTo(19 - 3.5 * (i + 1), 21.5);
      }
      body.closeSubpath();
      QPainterPath inside;
      inside.moveTo(7, 4.5);
      inside.lineTo(17, 4.5);
      inside.lineTo(17, 18.6);
      inside.lineTo(7, 18.6);
      inside.closeSubpath();
      QPainterPath lines = stroked(line({{9, 8}, {15, 8}}), 1.5)
                               .united(stroked(line({{9, 11.5}, {15, 11.5}}), 1.5))
                               .united(stroked(line({{9, 15}, {13, 15}}), 1.5));
      return body.subtracted(inside).united(lines);
    }
    case Sign::printer: {
      QPainterPath body = rounded(QRectF(2.5, 8, 19, 9), 2);
      QPainterPath paperTop = rounded(QRectF(6.5, 3, 11, 4.2), 0.8);
      QPainterPath slot = rounded(QRectF(6, 13, 12, 9), 0.8);
      QPainterPath paper = rounded(QRectF(7.5, 14.5, 9, 6), 0.4);
      QPainterPath lamp;
      lamp.addEllipse(QPointF(18, 11), 1.1, 1.1);
      // The slot is cut from the body and comes back as a frame 1.5 wide around the paper, which
      // stays a hole. The lamp is subtracted last, so that no later union fills it.
      return body.subtracted(slot).united(paperTop).united(slot.subtracted(paper)).subtracted(lamp);
    }
    case Sign::refresh: {
      QPainterPath bow = arc(QPointF(12, 12), 7.5, 60, 285, 2.2);
      // The bow starts at 60 degrees, near (15.8, 5.5), and runs counter-clockwise to 345. The
      // head is laid over that starting end.
      QPainterPath head;
      head.moveTo(13.2, 1.8);
      head.lineTo(19.6, 4.4);
      head.lineTo(14.4, 9.2);
      head.closeSubpath();
      return bow.united(head);
    }
  }
  // Reached only with a value outside the enumerators; the path is then empty and nothing is
  // painted.
  return p;
}

// The progress circle: three quarters of a ring, turned by `degrees`.
QPainterPath spinnerPath(const QRectF& box, int degrees) {
  // The radius leaves room for half the stroke: in a box of 24 it is 10.5, and with 1.2 of the 2.4
  // stroke outside it the circle reaches 11.7 of the 12 available. The start angle is negated
  // below so that growing degrees turn it clockwise.
  const qreal r = std::min(box.width(), box.height()) / 2 - 1.5;
  return arc(box.center(), r, -degrees, 270, 2.4);
}

}  // namespace

// Points are scaled first and moved second, although the calls read the other way round. In a 48
// by 48 box at (10, 5) the grid's centre (12, 12) lands on (34, 29). A box that is not square
// stretches the sign.
QPainterPath signPath(Sign sign, const QRectF& box) {
  QTransform t;
  t.translate(box.x(), box.y());
  t.scale(box.width() / 24.0, box.height() / 24.0);
  return t.map(unitPath(sign));
}

// `size` is in logical pixels: 40 at a ratio of 2.0 makes an 80 by 80 bitmap. The ratio is set
// before the painter opens, so the path is still drawn in a box of 40. The transparent fill is
// needed because a new pixmap's content is undefined.
QPixmap signPixmap(Sign sign, const QColor& color, int size, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(signPath(sign, QRectF(0, 0, size, size)), color);
  return pm;
}

QIcon signIcon(Sign sign, const QColor& color, int size) {
  // Holds a bitmap for ratio 1 and one for ratio 2, so Qt can pick the one that fits the screen.
  QIcon icon;
  icon.addPixmap(signPixmap(sign, color, size, 1.0));
  icon.addPixmap(signPixmap(sign, color, size, 2.0));
  return icon;
}

// --------------------------------------------------------------- ActionButton

ActionButton::ActionButton(Style style, const QColor& color, const QString& label, std::optional<Sign> sign,
                           ui::Action action, QWidget* parent)
    : TapSurface(style == Style::filled ? ui::withOpacity(ui::ColorStyle::background100, 0.27)
                                        : ui::withOpacity(color, 0.2),
                 parent),
      style_(style),
      color_(color),
      sign_(sign) {
  setText(label);
  setAction(std::move(action));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(ui::metrics::formButton);
  spinner_ = new QTimer(this);
  // A step of 12 degrees every 40 ms makes a full turn in 30 steps, about 1.2 seconds.
  spinner_->setInterval(40);
  connect(spinner_, &QTimer::timeout, this, [this] {
    spin_ = (spin_ + 12) % 360;
    update();
  });
  // The label is translated on painting, so a new language needs no new text here, just a new size
  // hint and a repaint.
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    updateGeometry();
    update();
  });
}

void ActionButton::setLabel(const QString& label) {
  setText(label);
  updateGeometry();
  update();
}

void ActionButton::setSign(std::optional<Sign> sign) {
  sign_ = sign;
  update();
}

void ActionButton::setColor(const QColor& color) {
  color_ = color;
  // Only the outlined style takes its ripple from the button's colour; the filled one keeps the
  // light ripple given at construction.
  if (style_ == Style::outlined) setRippleColor(ui::withOpacity(color, 0.2));
  update();
}

// Changes the look only. A busy button still takes taps unless the caller also disables it.
void ActionButton::setBusy(bool busy) {
  busy_ = busy;
  if (busy)
    spinner_->start();
  else
    spinner_->stop();
  update();
}

QSize ActionButton::sizeHint() const {
  const QFontMetrics fm(ui::type::button.font());
  const int iconPart = sign_ || busy_ ? ui::metrics::icon + ui::space::s : 0;
  return {fm.horizontalAdvance(ui::translate(text())) + iconPart + 2 * ui::space::xl, height()};
}

// The button may be squeezed below its label's width, since painting elides the label.
QSize ActionButton::minimumSizeHint() const { return {ui::metrics::formButton, height()}; }

void ActionButton::changeEvent(QEvent* event) {
  TapSurface::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  const QColor tone = enabled ? color_ : ui::Palette::textDisabled;
  // The pen is centred on the outline, so the shape is drawn half a pixel in to keep the border
  // from being cut at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, ui::radius::m, ui::radius::m);
  QColor ink;
  if (style_ == Style::filled) {
    p.fillPath(shape, enabled ? color_ : ui::Palette::divider);
    ink = enabled ? ui::ColorStyle::background100 : ui::Palette::textDisabled;
    paintFocusMark(p, shape, ui::withOpacity(ui::ColorStyle::background100, 0.14));
  } else {
    p.fillPath(shape, ui::ColorStyle::background100);
    p.setPen(QPen(tone, 1.5));
    p.drawPath(shape);
    ink = tone;
    paintFocusMark(p, shape, ui::withOpacity(color_, 0.08));
  }

  const QString label = ui::translate(text());
  const QFont font = ui::type::button.font();
  const QFontMetrics fm(font);
  const bool withSign = sign_.has_value() || busy_;
  const int gap = withSign ? ui::space::s : 0;
  const int iconW = withSign ? ui::metrics::icon : 0;
  // What is left for the label between the side margins. It can be negative on a very narrow
  // button, hence the floor of 0 when eliding.
  const int room = width() - 2 * ui::space::l - iconW - gap;
  const QString shown = fm.elidedText(label, Qt::ElideRight, std::max(0, room));
  const int textW = fm.horizontalAdvance(shown);
  const int total = iconW + gap + textW;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The sign comes first in the reading direction.
  const int start = (width() - total) / 2;
  // Sign and label are centred as one block. With a width of 200, a sign of 24, a gap of 8 and a
  // text of 80, the block starts at 44: left to right the sign is at 44 and the text at 76, right
  // to left the text is at 44 and the sign at 132.
  const int iconX = rtl ? start + textW + gap : start;
  const int textX = rtl ? start : start + iconW + gap;
  const QRectF iconBox(iconX, (height() - iconW) / 2.0, iconW, iconW);
  if (busy_)
    p.fillPath(spinnerPath(iconBox, spin_), ink);
  else if (sign_)
    p.fillPath(signPath(*sign_, iconBox), ink);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRect(textX, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  // Painted last so that the ripple runs over the label and sign too.
  paintRipple(p, shape);
}

// ------------------------------------------------------------- PeriodDropDown

PeriodDropDown::PeriodDropDown(QWidget* parent) : FormDropDown(parent) {
  setObjectName(QStringLiteral("periodDropDown"));
  setFixedHeight(ui::metrics::fieldHeight);
}

// ----------------------------------------------------------------- cards

WhiteCard::WhiteCard(QWidget* parent) : QWidget(parent) {}

void WhiteCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ui::Palette::divider, ui::metrics::hairline));
  p.setBrush(ui::ColorStyle::background100);
  p.drawRoundedRect(box, ui::radius::xl, ui::radius::xl);
}

TintedCard::TintedCard(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {}

void TintedCard::setColor(const QColor& color) {
  color_ = color;
  update();
}

void TintedCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ui::withOpacity(color_, 0.45), ui::metrics::hairline));
  // The fill is translucent, so the card's final shade depends on what lies behind it.
  p.setBrush(ui::withOpacity(color_, 0.10));
  p.drawRoundedRect(box, ui::radius::card, ui::radius::card);
}

FigureTile::FigureTile(const QString& label, QWidget* parent) : WhiteCard(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  column->setSpacing(ui::space::xs);
  label_ = new ui::Text(label, this);
  label_->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
  label_->setOverflow(ui::TextOverflow::ellipsis);
  label_->setMaxLines(1);
  value_ = new ui::Text(QString(), this);
  value_->setTextStyle(ui::type::bodyLarge.font(), ui::ColorStyle::text100);
  value_->setOverflow(ui::TextOverflow::ellipsis);
  value_->setMaxLines(1);
  column->addWidget(label_);
  column->addWidget(value_);
}

void FigureTile::setValue(const QString& value) { value_->setText(value); }

// ------------------------------------------------------------------ dialogs

ui::DialogBox* signedDialog(Sign sign, const QColor& signColor, const QString& title, const QString& content,
                            const QList<QWidget*>& actions, QWidget* parent, const QList<QWidget*>& extra) {
  auto* box = new ui::DialogBox(title, content, actions, parent);
  // The insertions below count on the dialog having a vertical box layout with the actions' row as
  // its last item.
  auto* column = qobject_cast<QVBoxLayout*>(box->layout());
  auto* mark = new QLabel(box);
  mark->setObjectName(QStringLiteral("dialogSign"));
  mark->setPixmap(signPixmap(sign, signColor, 40));
  mark->setAlignment(Qt::AlignCenter);
  column->insertWidget(0, mark);
  column->insertSpacing(1, ui::space::m);
  box->titleText()->setAlignment(Qt::AlignHCenter);
  // The actions' row is the last item: the extra pieces go just above it.
  for (QWidget* w : extra) {
    // Pieces may arrive without a parent; from here the dialog owns them.
    w->setParent(box);
    // With 5 items the piece goes to index 4 and pushes the actions to 5. The count is then 6, so
    // the space goes to index 5, between the piece and the actions.
    column->insertWidget(column->count() - 1, w);
    column->insertSpacing(column->count() - 1, ui::space::m);
  }
  return box;
}

}  // namespace sales
