#include <app/ui/page_scaffold.h>

#include <app/i18n/app_locale.h>
#include <app/ui/controls_buttons.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui/elided_label.h>
#include <app/ui/form_column.h>
#include <app/ui/navigator.h>
#include <app/ui/text.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// A bar that paints its own fill (and, on a light bar, the rule under it):
// a palette set on a widget does not survive the style sheet's polishing.
class BarSurface : public QWidget {
 public:
  enum class Rule { none, above, below };
  BarSurface(Rule edge, QWidget* parent) : QWidget(parent), rule(edge) {}
  QColor fill = ColorStyle::background100;
  Rule rule;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill);
    if (rule != Rule::none)
      p.fillRect(QRect(0, rule == Rule::above ? 0 : height() - 1, width(), 1), Palette::divider);
  }
};

QWidget* rowHost(QWidget* parent, QHBoxLayout** row) {
  auto* w = new QWidget(parent);
  *row = new QHBoxLayout(w);
  (*row)->setContentsMargins(0, 0, 0, 0);
  (*row)->setSpacing(space::s);
  return w;
}

}  // namespace

PageScaffold::PageScaffold(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The top bar: [lead: back button][title][trail: actions]. Box layouts
  // mirror their items, not their margins, so both ends are alike.
  top_ = new BarSurface(BarSurface::Rule::below, this);
  top_->setObjectName(QStringLiteral("topBar"));
  topColumn_ = new QVBoxLayout(top_);
  topColumn_->setContentsMargins(0, 0, 0, 0);
  topColumn_->setSpacing(0);
  auto* bar = new QWidget(top_);
  bar->setFixedHeight(metrics::barHeight);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(space::s, 0, space::s, 0);
  barRow->setSpacing(space::s);
  QHBoxLayout* leadRow = nullptr;
  lead_ = rowHost(bar, &leadRow);
  barRow->addWidget(lead_);
  title_ = new Text(title, bar);
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setFont(type::title.font());
  title_->setOverflow(TextOverflow::ellipsis);
  title_->setMaxLines(1);
  title_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tipWhenCut(title_);
  barRow->addWidget(title_, 1);
  trail_ = rowHost(bar, &trailRow_);
  // An empty end cap: the row's spacing before it keeps the last control
  // as far from the edge as the title starts (margins do not mirror).
  auto* cap = new QWidget(trail_);
  cap->setFixedWidth(0);
  trailRow_->addWidget(cap);
  barRow->addWidget(trail_);
  topColumn_->addWidget(bar);
  lead_->installEventFilter(this);
  trail_->installEventFilter(this);
  root->addWidget(top_);

  // The body: the form column in a scroll area, or a progress indicator.
  stack_ = new QStackedWidget(this);
  scroll_ = new QScrollArea(stack_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The fields inside take the focus (the area scrolls to the focused one);
  // the area itself would be a Tab stop that shows nothing.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  setVariant(scroll_->verticalScrollBar(), "thin");
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  content_ = new QVBoxLayout(host);
  content_->setContentsMargins(space::xxl, space::l, space::xxl, space::l);
  content_->setSpacing(0);
  content_->addStretch(0);
  form_ = new FormColumn(host);
  body_ = form_;
  content_->addWidget(form_);
  content_->addStretch(1);
  scroll_->setWidget(host);
  host->setAutoFillBackground(false);  // the page paints the backdrop
  stack_->addWidget(scroll_);
  auto* busyPage = new QWidget(stack_);
  auto* busyColumn = new QVBoxLayout(busyPage);
  auto* progress = new QProgressBar(busyPage);
  progress->setObjectName(QStringLiteral("busy"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedSize(160, 6);
  busyColumn->addWidget(progress, 0, Qt::AlignCenter);
  stack_->addWidget(busyPage);
  root->addWidget(stack_, 1);

  applyTone();
  balanceBar();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    if (back_) back_->setToolTip(translate(QStringLiteral("Back")));
  });
}

void PageScaffold::setTitle(const QString& title) { title_->setText(title); }

void PageScaffold::setTitleCentred(bool centred) {
  centredTitle_ = centred;
  title_->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeading | Qt::AlignVCenter);
  balanceBar();
}

void PageScaffold::setTone(Tone tone, const QColor& color) {
  tone_ = tone;
  barColor_ = tone == Tone::colored ? color : ColorStyle::background100;
  applyTone();
}

QColor PageScaffold::onBarColor() const {
  return tone_ == Tone::colored ? ColorStyle::background100 : ColorStyle::text100;
}

void PageScaffold::applyTone() {
  const bool colored = tone_ == Tone::colored;
  auto* bar = static_cast<BarSurface*>(top_);
  bar->fill = barColor_;
  bar->rule = colored ? BarSurface::Rule::none : BarSurface::Rule::below;
  bar->update();
  title_->setColor(onBarColor());
  for (const auto& t : std::as_const(trailingTexts_))
    if (t) t->setColor(onBarColor());
  if (back_) setVariant(back_, "barButton", colored ? "onColor" : "onLight");
  applyDirection();
}

void PageScaffold::applyDirection() {
  if (!back_) return;
  // The arrow points against the reading direction: the way back.
  const qreal dpr = std::max<qreal>(2.0, devicePixelRatioF());
  back_->setIcon(QIcon(iconPixmap(IconKind::arrowBack, onBarColor(), metrics::icon, dpr,
                                  layoutDirection() == Qt::RightToLeft)));
}

QToolButton* PageScaffold::addBackButton(Action onBack) {
  onBack_ = std::move(onBack);
  if (back_) return back_;
  back_ = new QToolButton(lead_);
  back_->setObjectName(QStringLiteral("back"));
  back_->setAutoRaise(true);
  back_->setFixedSize(metrics::barButton, metrics::barButton);
  back_->setIconSize(QSize(metrics::icon, metrics::icon));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setFocusPolicy(Qt::TabFocus);
  back_->setToolTip(translate(QStringLiteral("Back")));
  connect(back_, &QToolButton::clicked, this, &PageScaffold::goBack);
  lead_->layout()->addWidget(back_);
  applyTone();
  balanceBar();
  return back_;
}

void PageScaffold::goBack() {
  Q_EMIT backRequested();
  if (onBack_) {
    onBack_();
    return;
  }
  // The page is the widget the navigator holds: this one or an ancestor.
  QWidget* page = this;
  while (page->parentWidget() && !qobject_cast<Navigator*>(page->parentWidget())) page = page->parentWidget();
  if (auto* nav = qobject_cast<Navigator*>(page->parentWidget())) nav->remove(page);
}

void PageScaffold::addTrailing(QWidget* widget) {
  widget->setParent(trail_);
  trailRow_->insertWidget(trailRow_->count() - 1, widget, 0, Qt::AlignVCenter);
  balanceBar();
}

Text* PageScaffold::addTrailingText(const QString& text) {
  auto* t = new Text(text);
  t->setTextStyle(type::bodyLarge.font(), onBarColor());
  trailingTexts_ << t;
  addTrailing(t);
  return t;
}

void PageScaffold::setBarExtension(QWidget* widget) {
  if (extension_) extension_->deleteLater();
  auto* holder = new QWidget(top_);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(space::xxl, 0, space::xxl, space::l);
  auto* column = new FormColumn(holder, metrics::listColumn);
  column->addWidget(widget);
  row->addWidget(column);
  topColumn_->addWidget(holder);
  extension_ = holder;
}

void PageScaffold::setTopBarVisible(bool visible) { top_->setVisible(visible); }

void PageScaffold::balanceBar() {
  if (!centredTitle_) {
    lead_->setMinimumWidth(0);
    trail_->setMinimumWidth(0);
    return;
  }
  // A centred title keeps equal room on both sides.
  const int side = std::max(lead_->sizeHint().width(), trail_->sizeHint().width());
  lead_->setMinimumWidth(side);
  trail_->setMinimumWidth(side);
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == lead_ || watched == trail_) && event->type() == QEvent::LayoutRequest) balanceBar();
  return QWidget::eventFilter(watched, event);
}

void PageScaffold::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applyDirection();
}

void PageScaffold::setBody(QWidget* content) {
  if (content == body_) return;
  const int at = content_->indexOf(body_);
  QWidget* old = body_;
  content_->removeWidget(old);
  old->hide();
  old->deleteLater();
  if (old == form_) form_ = nullptr;
  old->setParent(nullptr);  // out of the page at once: only the new rows are its children
  content->setParent(content_->parentWidget());
  content_->insertWidget(at, content, fills_ ? 1 : 0);
  body_ = content;
}

void PageScaffold::setBodyColor(const QColor& color) {
  bodyColor_ = color;
  update();
}

void PageScaffold::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), bodyColor_); }

void PageScaffold::setCentredVertically(bool centred) { content_->setStretch(0, centred ? 1 : 0); }

void PageScaffold::setBodyFillsPage(bool fills) {
  fills_ = fills;
  if (fills)
    content_->setContentsMargins(0, 0, 0, 0);
  else
    content_->setContentsMargins(space::xxl, space::l, space::xxl, space::l);
  content_->setStretch(0, 0);
  content_->setStretch(content_->indexOf(body_), fills ? 1 : 0);
  content_->setStretch(content_->count() - 1, fills ? 0 : 1);
}

void PageScaffold::setBusy(bool busy) {
  busy_ = busy;
  stack_->setCurrentIndex(busy ? 1 : 0);
}

PrimaryButton* PageScaffold::setBottomButton(const QString& label, Action action) {
  if (!button_) {
    bottom_ = new BarSurface(BarSurface::Rule::above, this);
    bottom_->setObjectName(QStringLiteral("bottomBar"));
    auto* row = new QHBoxLayout(bottom_);
    row->setContentsMargins(space::xxl, space::m, space::xxl, space::l);
    auto* column = new FormColumn(bottom_);
    button_ = new PrimaryButton(ColorStyle::primary, metrics::formButton);
    button_->setObjectName(QStringLiteral("pageAction"));
    column->addWidget(button_);
    row->addWidget(column);
    layout()->addWidget(bottom_);
  }
  button_->setLabel(label);
  button_->setAction(std::move(action));
  return button_;
}

}  // namespace ui
