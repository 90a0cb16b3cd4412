#include <app/dashboard_pages/alert_banners.h>

#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dashboard {

namespace {

// A sign painted in its colour; pointing signs follow the reading direction.
class Sign : public QWidget {
 public:
  Sign(ui::IconKind kind, QColor color, QColor badge, int side, QWidget* parent)
      : QWidget(parent), kind_(kind), color_(color), badge_(badge) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    if (badge_.isValid()) {
      p.setPen(Qt::NoPen);
      p.setBrush(badge_);
      p.drawEllipse(box);
      box = box.adjusted(box.width() * 0.22, box.height() * 0.22, -box.width() * 0.22, -box.height() * 0.22);
    }
    ui::paintIcon(p, kind_, box, color_, layoutDirection() == Qt::RightToLeft);
  }

 private:
  ui::IconKind kind_;
  QColor color_;
  QColor badge_;
};

}  // namespace

AlertBanner::AlertBanner(const Look& look, const QString& title, const i18n::TranslationValues& titleValues,
                         const QString& subtitle, const i18n::TranslationValues& subtitleValues,
                         ui::Action tap, QWidget* parent)
    : TapSurface(ui::withOpacity(look.accent, 0.2), parent), look_(look) {
  setAction(tap);
  if (tap) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(ui::space::l, ui::space::m, ui::space::l, ui::space::m);
  row_->setSpacing(ui::space::m);
  row_->addWidget(new Sign(look.icon, ui::ColorStyle::background100, look.accent, 40, this));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(ui::space::xxs);
  title_ = new ui::Text(title, titleValues, this);
  title_->setTextStyle(ui::type::bodyLarge.font(), look.accent);
  subtitle_ = new ui::Text(subtitle, subtitleValues, this);
  subtitle_->setTextStyle(ui::type::body.font(), ui::ColorStyle::text200);
  for (ui::Text* t : {title_, subtitle_}) {
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    t->setWordWrap(true);
    lines->addWidget(t);
  }
  row_->addLayout(lines, 1);
  if (tap) {
    arrow_ = new Sign(ui::IconKind::arrowForwardIos, look.accent, QColor(), 18, this);
    row_->addWidget(arrow_, 0, Qt::AlignVCenter);
  }
}

void AlertBanner::setTrailing(QWidget* widget) {
  if (arrow_) {
    row_->removeWidget(arrow_);
    delete arrow_;
    arrow_ = nullptr;
  }
  widget->setParent(this);
  row_->addWidget(widget, 0, Qt::AlignVCenter);
}

QString AlertBanner::titleText() const { return title_->shownText(); }
QString AlertBanner::subtitleText() const { return subtitle_->shownText(); }

AlertBanner::Look AlertBanner::waiterLook() {
  return {ui::Palette::noticeWash, ui::Palette::noticeText, ui::IconKind::warningRounded};
}
AlertBanner::Look AlertBanner::cloudLook() {
  return {ui::Palette::chipFill, ui::Palette::chipText, ui::IconKind::cloudUpload};
}
AlertBanner::Look AlertBanner::qrLook() {
  return {ui::Palette::readyWash, ui::Palette::readyGreen, ui::IconKind::qrCode};
}

void AlertBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::radius::xl, ui::radius::xl);
  p.fillPath(card, look_.fill);
  p.setPen(QPen(ui::withOpacity(look_.accent, 0.45), 1));
  p.drawPath(card);
  paintFocusMark(p, card, ui::withOpacity(look_.accent, 0.08));
  paintRipple(p, card);
}

}  // namespace dashboard
