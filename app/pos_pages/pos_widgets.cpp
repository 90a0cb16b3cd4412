/*
 * Paints a rounded card and a turning arc, and sets up labels that show data as plain text. The
 * spinner's timer runs between its show and hide events; each tick moves the angle and asks for a
 * repaint, which reads the new angle.
 */
#include <app/pos_pages/pos_widgets.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace pos {

Card::Card(QWidget* parent, const QColor& fill, const QColor& border)
    : QWidget(parent), fill_(fill), border_(border) {}

void Card::setColors(const QColor& fill, const QColor& border) {
  fill_ = fill;
  border_ = border;
  update();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the thin outline inside the widget: a card 100 wide draws its box
  // from 0.5 to 99.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, ui::radius::xl, ui::radius::xl);
  p.fillPath(shape, fill_);
  p.setPen(QPen(border_, ui::metrics::hairline));
  p.drawPath(shape);
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(size, size);
  timer_->setInterval(40);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Fifteen ticks of 24 degrees make one turn, about 600 ms; the modulo keeps the angle below
    // 360.
    angle_ = (angle_ + 24) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = width() / 10.0;
  p.setPen(QPen(ui::ColorStyle::primary, w, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns the
  // arc clockwise. The span of 270 leaves a quarter open.
  p.drawArc(QRectF(rect()).adjusted(w, w, -w, -w), -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_->start(); }
void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void setLabelColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  label->setPalette(pal);
}

QLabel* dataLabel(const QString& text, const ui::TextStyle& style, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this a name holding markup such as <b> could be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font());
  setLabelColor(label, color);
  return label;
}

void alignLeading(QLabel* label) {
  const Qt::Alignment edge = QApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  // AlignAbsolute stops Qt from mirroring the edge again in a right-to-left label, so the
  // application's direction alone decides it.
  label->setAlignment(Qt::AlignAbsolute | edge | Qt::AlignVCenter);
}

}  // namespace pos
