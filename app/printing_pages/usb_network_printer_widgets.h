/*
 * Paints three small controls from the theme's colours, each keeping just the state its picture
 * needs: an angle, an on/off flag or a chosen flag. The owner drives them through a setter, and
 * paintEvent draws from the stored state alone. Neither the switch nor the tile changes its own
 * state on a tap here, and a tile knows nothing of its neighbours, so the code that uses them must
 * set the new choice and clear the old one.
 */
#pragma once
// The printer page's own controls: a switch, a tile of a single choice and a
// small spinner.

#include <app/ui_base/controls_icons.h>
#include <app/ui/tap_surface.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace printing {

// A small turning arc: a run in progress.

class Spinner : public QWidget {
 public:
  explicit Spinner(int size, QColor colour, QWidget* parent = nullptr)
      : QWidget(parent), colour_(std::move(colour)) {
    setFixedSize(size, size);
    timer_.setInterval(40);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // Thirty degrees every 40 ms makes twelve steps, so a full turn takes about 480 ms; the
      // remainder keeps the angle below 360.
      angle_ = (angle_ + 30) % 360;
      update();
    });
    hide();
  }
  // Visibility and timer change together, so a stopped spinner asks for no repaints. The angle is
  // kept, and the next run goes on from where the last one ended.
  void setRunning(bool running) {
    setVisible(running);
    running ? timer_.start() : timer_.stop();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign makes the
    // arc turn clockwise. The 2-pixel inset leaves room for half of the 2.5-pixel pen.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
  }

 private:
  QColor colour_;
  QTimer timer_;
  int angle_ = 0;
};

// The on/off switch of a card's row.
class PrinterSwitch : public ui::TapSurface {
 public:
  explicit PrinterSwitch(QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::Palette::ink, 0.1), parent) {
    setFixedSize(52, 32);
    setCursor(Qt::PointingHandCursor);
  }
  bool isOn() const { return on_; }
  // Stores and repaints but emits nothing, so showing a loaded value does not look like a tap.
  void setOn(bool on) {
    on_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(shape, on_ ? ui::ColorStyle::primary : ui::Palette::divider);
    // The 52 by 32 widget leaves a track of 48 by 24, so the thumb is 18 across with 3 pixels free
    // around it.
    const qreal d = track.height() - 6;
    // On puts the thumb at the right; in a right-to-left layout the two ends change places.
    const bool right = on_ != (layoutDirection() == Qt::RightToLeft);
    const QRectF thumb(right ? track.right() - 3 - d : track.left() + 3, track.top() + 3, d, d);
    p.setBrush(ui::ColorStyle::background100);
    p.setPen(Qt::NoPen);
    p.drawEllipse(thumb);
    paintRipple(p, shape);
  }

 private:
  bool on_ = false;
};

// A tile of a single choice: connection types and paper widths.
class ChoiceTile : public ui::TapSurface {
 public:
  ChoiceTile(std::optional<ui::IconKind> icon, const QString& title, const QString& caption,
             QWidget* parent = nullptr)
      : TapSurface(ui::withOpacity(ui::ColorStyle::primary, 0.12), parent), icon_(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::space::m, ui::space::m, ui::space::m, ui::space::m);
    row->setSpacing(ui::space::m);
    if (icon_) {
      sign_ = new QLabel;
      sign_->setFixedSize(ui::metrics::icon, ui::metrics::icon);
      row->addWidget(sign_, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ui::space::xxs);
    title_ = new ui::Text(title);
    title_->setTextStyle(ui::type::bodyStrong.font(), ui::ColorStyle::text100);
    texts->addWidget(title_);
    if (!caption.isEmpty()) {
      auto* c = new ui::Text(caption);
      c->setTextStyle(ui::type::caption.font(), ui::ColorStyle::text200);
      texts->addWidget(c);
    }
    row->addLayout(texts, 1);
    if (!icon_) title_->setAlignment(Qt::AlignCenter);
    check_ = new QLabel;
    check_->setFixedSize(20, 20);
    check_->setPixmap(ui::iconPixmap(ui::IconKind::checkCircleRounded, ui::ColorStyle::primary, 20));
    row->addWidget(check_, 0, Qt::AlignVCenter);
    setMinimumHeight(icon_ ? 64 : 44);
    setCursor(Qt::PointingHandCursor);
    // Must come after title_ and check_ are made, since setSelected uses both without a test.
    setSelected(false);
  }
  bool selected() const { return selected_; }
  void setSelected(bool selected) {
    selected_ = selected;
    // A tile without an icon never shows the check mark; colour and border alone mark it as
    // chosen.
    check_->setVisible(selected && icon_);
    // sign_ exists only when icon_ holds a value, so this test also guards reading *icon_.
    if (sign_)
      sign_->setPixmap(ui::iconPixmap(*icon_, selected ? ui::ColorStyle::primary : ui::ColorStyle::text200,
                                      ui::metrics::icon));
    title_->setColor(selected ? ui::ColorStyle::primary : ui::ColorStyle::text100);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::radius::l, ui::radius::l);
    p.fillPath(shape, selected_ ? ui::Palette::choiceWash : ui::ColorStyle::background100);
    p.setPen(QPen(selected_ ? ui::ColorStyle::primary : ui::Palette::cardBorder, selected_ ? 2.0 : 1.0));
    p.drawPath(shape);
    paintFocusMark(p, shape, ui::withOpacity(ui::Palette::ink, 0.04));
    paintRipple(p, shape);
  }

 private:
  std::optional<ui::IconKind> icon_;
  QLabel* sign_ = nullptr;
  ui::Text* title_ = nullptr;
  QLabel* check_ = nullptr;
  bool selected_ = false;
};

}  // namespace printing
