#include <app/ui/message_bar.h>

#include <app/i18n/app_locale.h>
#include <app/ui/controls_paint.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/fonts.h>

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace ui {
namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kMinHeight = 48;
constexpr int kFloatSide = 15;
constexpr int kFloatBottom = 10;
constexpr int kFloatRadius = 4;

// The line of bars of one window; a child of that window, so it goes with it.
class MessageBarQueue : public QObject {
 public:
  explicit MessageBarQueue(QWidget* host) : QObject(host), host_(host) {
    setObjectName(QStringLiteral("orbay_message_bar_queue"));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { hideCurrent(); });
  }

  static MessageBarQueue* of(QWidget* any, bool create) {
    if (!any) return nullptr;
    QWidget* host = any->window();
    if (auto* q = host->findChild<MessageBarQueue*>(QStringLiteral("orbay_message_bar_queue"),
                                                    Qt::FindDirectChildrenOnly))
      return q;
    return create ? new MessageBarQueue(host) : nullptr;
  }

  void add(const QString& text, const MessageBarOptions& options) {
    waiting_.push_back({text, options});
    if (!current_ && !leaving_) next();
  }

  void next() {
    if (waiting_.empty()) return;
    auto [text, options] = waiting_.front();
    waiting_.pop_front();
    current_ = new MessageBarView(text, options, host_);
    current_->show();
    current_->enter();
    timer_.start(std::max(0, options.durationMs) + MessageBarView::kTransitionMs);
  }

  void hideCurrent() {
    timer_.stop();
    if (!current_ || leaving_) return;
    leaving_ = true;
    QPointer<MessageBarView> bar = current_;
    bar->leave([this, bar] {
      if (bar) bar->deleteLater();
      if (current_ == bar) current_ = nullptr;
      leaving_ = false;
      next();
    });
  }

  void clear() {
    timer_.stop();
    waiting_.clear();
    if (current_) {
      current_->hide();
      current_->deleteLater();
    }
    current_ = nullptr;
    leaving_ = false;
  }

  MessageBarView* current() const { return current_; }
  int queued() const { return int(waiting_.size()); }
  int remaining() const { return current_ && timer_.isActive() ? timer_.remainingTime() : -1; }

 private:
  QWidget* host_;
  QPointer<MessageBarView> current_;
  bool leaving_ = false;
  std::deque<std::pair<QString, MessageBarOptions>> waiting_;
  QTimer timer_;
};

}  // namespace

// ---------------------------------------------------------------------------

MessageBarView::MessageBarView(const QString& text, const MessageBarOptions& options, QWidget* host)
    : QWidget(host), message_(text), options_(options) {
  setObjectName(QStringLiteral("messageBar"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(8);

  label_ = new Text(text, this);
  label_->setFont(type::body.font());
  label_->setColor(ColorStyle::background100);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  row->addWidget(label_, 1);

  if (!options.actionLabel.isEmpty()) {
    button_ = new QPushButton(buttonText(options.actionLabel), this);
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(type::label.font());
    setVariant(button_, "textAction", "onDark");
    connect(button_, &QPushButton::clicked, this, [this] {
      if (options_.action) options_.action();
      MessageBar::hideCurrent(this);
    });
    connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this,
            [this] { button_->setText(translate(options_.actionLabel)); });
    row->addWidget(button_, 0, Qt::AlignVCenter);
  }
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] { relayout(); });

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kTransitionMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { setProgress(v.toReal()); });
  host->installEventFilter(this);
  relayout();
  raise();
}

QString MessageBarView::shownText() const { return label_->shownText(); }

QColor MessageBarView::background() const { return options_.background.value_or(Palette::snackBar); }

void MessageBarView::enter() {
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(1.0);
  animation_->start();
}

void MessageBarView::leave(std::function<void()> done) {
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(0.0);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(animation_, &QVariantAnimation::finished, this, [connection, done] {
    QObject::disconnect(*connection);
    done();
  });
  animation_->start();
}

void MessageBarView::setProgress(qreal p) {
  progress_ = p;
  relayout();
  update();
}

void MessageBarView::relayout() {
  QWidget* host = parentWidget();
  if (!host) return;
  const bool floating = options_.floating;
  const int side = floating ? kFloatSide : 0;
  const int width = std::max(120, host->width() - 2 * side);
  // Room for the shadow of a floating bar inside the widget.
  const int shadow = floating ? 8 : 0;
  layout()->setContentsMargins(kPadH + shadow, kPadV - 6 + shadow, (button_ ? 8 : kPadH) + shadow,
                               kPadV - 6 + shadow);
  const int inner = width - 2 * kPadH - (button_ ? button_->sizeHint().width() + 8 : 0);
  const int textH = label_->heightForWidth(std::max(40, inner));
  barHeight_ = std::max(kMinHeight, std::max(textH, label_->fontMetrics().height()) + 2 * (kPadV - 6) + 12);
  const int h = barHeight_ + 2 * shadow;
  const int restY = host->height() - (floating ? kFloatBottom : 0) - barHeight_ - shadow;
  // The bar slides up from below the window's bottom edge.
  const int travel = barHeight_ + (floating ? kFloatBottom + shadow : 0);
  const int y = restY + int((1.0 - std::clamp(progress_, 0.0, 1.0)) * travel);
  setGeometry(side - shadow, y, width + 2 * shadow, h);
}

bool MessageBarView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize)
      relayout();
    else if (event->type() == QEvent::ChildAdded)
      QTimer::singleShot(0, this, [this] { raise(); });
  }
  return QWidget::eventFilter(watched, event);
}

void MessageBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (options_.floating) {
    const QRectF bar = QRectF(rect()).adjusted(8, 8, -8, -8);
    paintSoftShadow(p, bar, kFloatRadius, 8, QPointF(0, 3), withOpacity(Palette::ink, 0.31));
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawRoundedRect(bar, kFloatRadius, kFloatRadius);
  } else {
    p.fillRect(rect(), background());
  }
}

// ---------------------------------------------------------------------------

void MessageBar::show(QWidget* anyWidgetOnScreen, const QString& text, const MessageBarOptions& options) {
  if (!anyWidgetOnScreen) return;
  MessageBarQueue::of(anyWidgetOnScreen, true)->add(text, options);
}

void MessageBar::show(QWidget* anyWidgetOnScreen, const QString& text, const QColor& background,
                      int durationMs, bool floating) {
  MessageBarOptions options;
  options.background = background;
  options.durationMs = durationMs;
  options.floating = floating;
  show(anyWidgetOnScreen, text, options);
}

void MessageBar::clear(QWidget* anyWidgetOnScreen) {
  if (auto* q = MessageBarQueue::of(anyWidgetOnScreen, false)) q->clear();
}

void MessageBar::hideCurrent(QWidget* anyWidgetOnScreen) {
  if (auto* q = MessageBarQueue::of(anyWidgetOnScreen, false)) q->hideCurrent();
}

MessageBarView* MessageBar::current(QWidget* anyWidgetOnScreen) {
  auto* q = MessageBarQueue::of(anyWidgetOnScreen, false);
  return q ? q->current() : nullptr;
}

int MessageBar::queued(QWidget* anyWidgetOnScreen) {
  auto* q = MessageBarQueue::of(anyWidgetOnScreen, false);
  return q ? q->queued() : 0;
}

int MessageBar::remainingTime(QWidget* anyWidgetOnScreen) {
  auto* q = MessageBarQueue::of(anyWidgetOnScreen, false);
  return q ? q->remaining() : -1;
}

}  // namespace ui
