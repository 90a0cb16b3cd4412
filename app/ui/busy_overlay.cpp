#include <app/ui/busy_overlay.h>

#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace ui {

namespace {

constexpr int kCardPadding = space::xl;
constexpr int kOverlayGap = space::l;

}  // namespace

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("busyOverlay"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  label_ = new Text(this);
  label_->setTextStyle(type::bodyStrong.font(), ColorStyle::text100);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  spin_ = new QVariantAnimation(this);
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setDuration(1000);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    angle_ = v.toReal();
    update(cardRect());
  });
  if (parent) parent->installEventFilter(this);
  QWidget::hide();
}

void BusyOverlay::show(const QString& text) {
  if (!showing_) done_ = total_ = 0;
  setText(text);
  if (showing_) return;
  showing_ = true;
  QWidget* focused = QApplication::focusWidget();
  focusBefore_ = (focused && parentWidget() && parentWidget()->isAncestorOf(focused)) ? focused : nullptr;
  cover();
  QWidget::show();
  raise();
  setFocus(Qt::OtherFocusReason);
  spin_->start();
}

void BusyOverlay::setText(const QString& text) {
  label_->setText(text);
  layoutCard();
}

QString BusyOverlay::text() const { return label_->sourceText(); }

void BusyOverlay::setProgress(int done, int total) {
  done_ = std::clamp(done, 0, std::max(total, 0));
  total_ = std::max(total, 0);
  layoutCard();
}

std::optional<double> BusyOverlay::progress() const {
  if (total_ <= 0) return std::nullopt;
  return double(done_) / double(total_);
}

void BusyOverlay::hide() {
  if (!showing_) return;
  showing_ = false;
  spin_->stop();
  QWidget::hide();
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  focusBefore_ = nullptr;
}

QRect BusyOverlay::cardRect() const {
  const int width = std::min(kCardWidth, std::max(0, this->width() - 2 * space::xxl));
  const int textHeight = label_->heightForWidth(width - 2 * kCardPadding);
  const int bar = total_ > 0 ? kOverlayGap + kBarHeight : 0;
  const int height = kCardPadding + kIndicator + kOverlayGap + std::max(textHeight, 0) + bar + kCardPadding;
  return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void BusyOverlay::cover() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  layoutCard();
}

void BusyOverlay::layoutCard() {
  const QRect card = cardRect();
  const int top = card.top() + kCardPadding + kIndicator + kOverlayGap;
  const int bar = total_ > 0 ? kOverlayGap + kBarHeight : 0;
  label_->setGeometry(card.left() + kCardPadding, top, card.width() - 2 * kCardPadding,
                      card.bottom() - kCardPadding - bar - top + 1);
  update();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) cover();
    // A child added later would otherwise be drawn over the layer.
    if (event->type() == QEvent::ChildAdded && showing_) raise();
  }
  return QWidget::eventFilter(watched, event);
}

bool BusyOverlay::event(QEvent* event) {
  switch (event->type()) {
    // Nothing reaches the screen beneath while the work runs.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      event->accept();
      return true;
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange:
      layoutCard();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool BusyOverlay::focusNextPrevChild(bool) { return false; }  // Tab stays on the layer

void BusyOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), withOpacity(Palette::ink, kScrimOpacity));
  const QRectF card = cardRect();
  paintSoftShadow(p, card, radius::card, 16, QPointF(0, 6), withOpacity(Palette::ink, 0.24));
  p.setPen(Qt::NoPen);
  p.setBrush(ColorStyle::background100);
  p.drawRoundedRect(card, radius::card, radius::card);

  // The indicator: a light ring with a turning arc of the primary colour.
  const qreal line = 4;
  const QRectF ring(card.center().x() - kIndicator / 2.0 + line / 2, card.top() + kCardPadding + line / 2,
                    kIndicator - line, kIndicator - line);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Palette::divider, line, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(ring);
  p.setPen(QPen(ColorStyle::primary, line, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, int((90 - angle_) * 16), 100 * 16);

  if (const std::optional<double> part = progress()) {
    // The bar fills from the start side, as the text reads.
    QRectF track(card.left() + kCardPadding, card.bottom() - kCardPadding - kBarHeight + 1,
                 card.width() - 2 * kCardPadding, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::divider);
    p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    QRectF filled = track;
    filled.setWidth(track.width() * *part);
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(track.right());
    p.setBrush(ColorStyle::primary);
    if (filled.width() > 0) p.drawRoundedRect(filled, kBarHeight / 2.0, kBarHeight / 2.0);
  }
}

}  // namespace ui
