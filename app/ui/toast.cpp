/*
 * Shows one short message at a time over a window and removes it after a fixed time. Toast::show
 * picks the host window, then showOn stops the running timer, removes the old box, builds a new
 * ToastView and restarts the timer, whose timeout removes the box again. The view and the timer
 * are shared through two function-local statics. ToastView sizes and centres itself from its
 * parent's size, follows the parent through an event filter, and paints itself at the scale its
 * arrival animation has reached.
 */
#include <app/ui/toast.h>

#include <app/i18n/app_locale.h>
#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/fonts.h>

#include <engine/engine.h>

#include <QApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace ui {
namespace {

constexpr int kToastPadH = 20;
constexpr int kToastPadV = 14;
constexpr int kBadge = 32;  // badge of white at 20 % around the 20-unit sign
constexpr int kSign = 20;
constexpr int kToastGap = 12;
// Margin between the widget's edge and the box on all four sides. A widget cannot paint outside
// itself, so the shadow and the brief overshoot of the grow-in need this room.
constexpr int kShadowRoom = 24;

// Used for both measuring and painting; with different fonts the text would wrap differently from
// the box made for it.
QFont toastFont() {
  QFont f = type::bodyStrong.font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  return f;
}

// The toast is a child of its host window, which may delete it at any time; QPointer then turns
// null by itself.
QPointer<ToastView>& currentToast() {
  static QPointer<ToastView> toast;
  return toast;
}

QTimer*& hideTimer() {
  static QTimer* timer = nullptr;
  return timer;
}

// Hides first so the box vanishes at once, while deletion waits for the event loop. The pointer is
// cleared right away, so current() does not report a box that is about to go.
void removeCurrent() {
  if (ToastView* t = currentToast()) {
    t->hide();
    t->deleteLater();
  }
  currentToast() = nullptr;
}

// Tries the engine view's window, then the active window, then a visible top-level widget that is
// not a toast. Null means there is nothing to show on.
QWidget* mainWindow() {
  if (auto* e = engine::Engine::current(); e && e->view()) return e->view()->window();
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<ToastView*>(w)) return w;
  return nullptr;
}

// Where the box goes: an open modal dialog first (a message behind it would
// never be seen), else the caller's window, else the main window.
QWidget* hostFor(QWidget* context) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (context) return context->window();
  return mainWindow();
}

void showOn(QWidget* host, const QString& text, std::optional<bool> error) {
  // Replace: stop the old timer and remove the old box before the new one.
  if (QTimer* timer = hideTimer()) timer->stop();
  removeCurrent();

  // The automatic rule sees the message as given, before translation.
  const bool isError = error.has_value() ? *error : Toast::isErrorText(text);
  if (!host) qWarning().noquote() << "Toast: no window to show on:" << text;
  // Without a host the view is still made and becomes the current toast, but it is never shown;
  // the timer removes it as usual.
  auto* view = new ToastView(text, isError, host);
  currentToast() = view;
  if (host) view->show();

  // Made once and reused, so the timeout is connected a single time however many toasts follow.
  if (!hideTimer()) {
    hideTimer() = new QTimer(qApp);
    hideTimer()->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 %, which is 100 ms on 2000 ms.
    hideTimer()->setTimerType(Qt::PreciseTimer);
    QObject::connect(hideTimer(), &QTimer::timeout, [] { removeCurrent(); });
  }
  hideTimer()->start(Toast::kDurationMs);
}

}  // namespace

// ---------------------------------------------------------------------------

ToastView::ToastView(const QString& message, bool error, QWidget* host)
    : QWidget(host), message_(message), error_(error) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("toast"));
  // Lets the toast follow the window's size. Qt drops the filter when the toast is destroyed.
  if (host) host->installEventFilter(this);
  // A translation can be longer or shorter, so the box is measured again, not just repainted.
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    relayout();
    update();
  });

  arrival_ = new QVariantAnimation(this);
  arrival_->setStartValue(0.8);
  arrival_->setEndValue(1.0);
  arrival_->setDuration(kArrivalMs);
  // OutBack runs past the end value before settling, so scale_ is briefly above 1.0.
  arrival_->setEasingCurve(QEasingCurve::OutBack);
  connect(arrival_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toReal();
    update();
  });
  relayout();
  raise();
  arrival_->start();
}

QString ToastView::shownText() const { return translate(message_); }

QColor ToastView::fillColor() const { return error_ ? Palette::toastError : Palette::toastNormal; }

QRect ToastView::boxRect() const { return box_; }

// Measures the wrapped text, derives the box from it, centres the widget in the host and places
// badge and text. The rectangles are in widget coordinates, as paintEvent needs them.
void ToastView::relayout() {
  QWidget* host = parentWidget();
  const QSize room = host ? host->size() : QSize(800, 600);
  // A 400 px window allows a box of 400 - 64 = 336, with 336 - 40 - 32 - 12 = 252 for text. Below
  // 188 px the floor of 124 takes over, which keeps 40 px for text.
  const int maxBox = std::max(kToastPadH * 2 + kBadge + kToastGap + 40, room.width() - 2 * kSideRoom);
  const int maxText = maxBox - 2 * kToastPadH - kBadge - kToastGap;

  const QFontMetrics fm(toastFont());
  const QString text = shownText();
  const QRect textBounds = text.isEmpty() ? QRect()
                                          : fm.boundingRect(QRect(0, 0, maxText, 100000),
                                                            Qt::AlignHCenter | Qt::TextWordWrap, text);
  // One long word can measure wider than the wrap limit; the box keeps to the limit.
  const int textW = std::min(maxText, textBounds.width());
  const int textH = std::max(fm.height(), textBounds.height());
  const int boxW = 2 * kToastPadH + kBadge + (text.isEmpty() ? 0 : kToastGap + textW);
  const int boxH = 2 * kToastPadV + std::max(kBadge, textH);

  const QSize full(boxW + 2 * kShadowRoom, boxH + 2 * kShadowRoom);
  setGeometry(QRect(QPoint((room.width() - full.width()) / 2, (room.height() - full.height()) / 2), full));
  box_ = QRect(kShadowRoom, kShadowRoom, boxW, boxH);

  // One row in reading order: the badge at the start, the text after it.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // QRect::right() is left + width - 1, hence the + 1. For a box 300 wide the badge starts at 44
  // left to right, and at 324 - 20 - 32 = 272 right to left.
  const int badgeX = rtl ? box_.right() + 1 - kToastPadH - kBadge : box_.left() + kToastPadH;
  // QRect::center() rounds down, and the + 1 makes up for it: a box 60 high from 24 has its centre
  // at 53, so the badge starts at 38 with 14 px free above and below.
  badgeRect_ = QRect(badgeX, box_.center().y() - kBadge / 2 + 1, kBadge, kBadge);
  const int textX = rtl ? box_.left() + kToastPadH : badgeRect_.right() + 1 + kToastGap;
  textRect_ = QRect(textX, box_.top() + kToastPadV, textW, boxH - 2 * kToastPadV);
}

// Only observes: events go on to the host. Raising waits for the next event loop turn, when the
// new child has been added.
bool ToastView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) {
      relayout();
    } else if (event->type() == QEvent::ChildAdded) {
      // Stay above whatever the window adds later (pages, bars).
      QTimer::singleShot(0, this, [this] { raise(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Opacity starts at 0.8 with the scale, and is clamped because the overshoot would pass 1.
  p.setOpacity(std::clamp(scale_, 0.0, 1.0));
  const QPointF c = QRectF(box_).center();
  // Moving the centre to the origin and back makes the box grow from its middle, not from its
  // corner.
  p.translate(c);
  p.scale(scale_, scale_);
  p.translate(-c);

  paintSoftShadow(p, box_, kRadius, 14, QPointF(0, 6), withOpacity(Palette::ink, 0.27));
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(box_), kRadius, kRadius);

  p.setBrush(withOpacity(ColorStyle::background100, 0.2));
  p.drawEllipse(QRectF(badgeRect_));
  const QRectF sign(QRectF(badgeRect_).center() - QPointF(kSign / 2.0, kSign / 2.0), QSizeF(kSign, kSign));
  paintIcon(p, error_ ? IconKind::warningRounded : IconKind::checkCircleRounded, sign,
            ColorStyle::background100);

  p.setFont(toastFont());
  p.setPen(ColorStyle::background100);
  p.drawText(textRect_, Qt::AlignCenter | Qt::TextWordWrap, shownText());
}

// ---------------------------------------------------------------------------

bool Toast::isErrorText(const QString& text) {
  // Plain substring tests, so "Please wait" counts as an error while "Saved" does not. Pass the
  // flag explicitly where that guess would be wrong.
  static const QStringList fragments{QStringLiteral("failed"),    QStringLiteral("error"),
                                     QStringLiteral("please"),    QStringLiteral("empty"),
                                     QStringLiteral("incorrect"), QStringLiteral("can't"),
                                     QStringLiteral("*"),         QStringLiteral("required")};
  const QString lower = text.toLower();
  return std::any_of(fragments.begin(), fragments.end(), [&](const QString& f) { return lower.contains(f); });
}

void Toast::show(const QString& text, std::optional<bool> error) { showOn(hostFor(nullptr), text, error); }

void Toast::show(QWidget* context, const QString& text, std::optional<bool> error) {
  if (!context) return;
  showOn(hostFor(context), text, error);
}

ToastView* Toast::current() { return currentToast(); }

int Toast::remainingTime() {
  // The timer can outlive a toast that was deleted with its window, so both are checked.
  if (!currentToast() || !hideTimer() || !hideTimer()->isActive()) return -1;
  return hideTimer()->remainingTime();
}

void Toast::dismiss() {
  if (QTimer* timer = hideTimer()) timer->stop();
  removeCurrent();
}

}  // namespace ui
