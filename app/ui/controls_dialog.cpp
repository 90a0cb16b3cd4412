#include <app/ui/controls_dialog.h>

#include <app/ui/controls_paint.h>
#include <app/ui/navigator.h>
#include <app/ui/see_through.h>
#include <app/ui/text.h>
#include <app/ui_base/fonts.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {
constexpr int kShadow = 20;  // room around the card for its shadow
constexpr int kPad = 24;

// The window (or dialog) a dialog opens over: its parent's window, else the
// main view's, else the active one.
QWidget* openedOver(const QWidget* dialog) {
  if (dialog->parentWidget()) return dialog->parentWidget()->window();
  if (Navigator* nav = Navigator::root()) return nav->window();
  QWidget* active = QApplication::activeWindow();
  return active == dialog ? nullptr : active;
}

// The card's rounded shape, as a window or a child is cut to it.
QRegion roundedCard(const QRect& card) {
  QPainterPath path;
  path.addRoundedRect(QRectF(card), DialogBox::kRadius, DialogBox::kRadius);
  return QRegion(path.toFillPolygon().toPolygon());
}

void centreOver(QWidget* dialog, const QWidget* host) {
  if (!host) return;
  const QRect over(host->mapToGlobal(QPoint(0, 0)), host->size());
  dialog->move(over.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// Content that grows while the dialog is open (a cleaner's result, a list)
// keeps the dialog centred.
class KeepCentred : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* dialog = static_cast<QWidget*>(watched);
      if (dialog->isVisible()) centreOver(dialog, openedOver(dialog));
    }
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

DialogBox::DialogBox(const QString& title, const QString& content, const QList<QWidget*>& actions,
                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      seeThrough_(seeThroughWindows()),
      actions_(actions) {
  if (seeThrough_) setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  installEventFilter(new KeepCentred(this));
  setWindowTitle(translate(title));

  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(kShadow + kPad, kShadow + kPad, kShadow + kPad, kShadow + 16);
  column->setSpacing(0);

  title_ = new Text(title, this);
  title_->setFont(type::title.font());
  title_->setColor(ColorStyle::text100);
  title_->setWordWrap(true);
  column->addWidget(title_);
  column->addSpacing(14);

  content_ = new Text(content, this);
  content_->setFont(type::body.font());
  content_->setColor(ColorStyle::text200);
  content_->setWordWrap(true);
  column->addWidget(content_);
  column->addSpacing(20);

  auto* row = new QHBoxLayout;
  row_ = row;
  row->setSpacing(8);
  row->addStretch(1);
  for (QWidget* w : actions) {
    w->setParent(this);
    row->addWidget(w);
  }
  column->addLayout(row);
}

void DialogBox::setLeading(QWidget* widget) {
  widget->setParent(this);
  column_->insertWidget(0, widget, 0, Qt::AlignHCenter);
  column_->insertSpacing(1, 14);
}

void DialogBox::addBody(QWidget* widget) {
  widget->setParent(this);
  // Before the spacing above the buttons.
  const int at = column_->indexOf(row_) >= 0 ? column_->count() - 2 : column_->count();
  column_->insertWidget(at, widget);
  column_->insertSpacing(at, 14);
}

void DialogBox::setCentred(bool centred) {
  centred_ = centred;
  const Qt::Alignment a = centred ? Qt::AlignHCenter : Qt::AlignLeading;
  title_->setAlignment(a);
  content_->setAlignment(a);
  if (row_->count() > 0 && row_->itemAt(0)->spacerItem()) {
    if (centred) row_->addStretch(1);
  }
}

int DialogBox::actionsWidth() const {
  int width = 0;
  for (QWidget* w : actions_) width += w->sizeHint().width();
  return width + row_->spacing() * std::max(0, int(actions_.size()) - 1);
}

int DialogBox::widestAction() const {
  int width = 0;
  for (QWidget* w : actions_) width = std::max(width, w->sizeHint().width());
  return width;
}

int DialogBox::roomOver() const {
  // The card never reaches past the window it opens over.
  const QWidget* host = openedOver(this);
  return host ? host->width() - 2 * kShadow - 2 * ui::space::m : QWIDGETSIZE_MAX;
}

int DialogBox::preferredWidth() const {
  const int room = roomOver();
  if (cardWidth_ > 0) return std::min(cardWidth_, room) + 2 * kShadow;
  // As wide as the message on one line, between 320 and 480 of card, and
  // wide enough for its buttons side by side, or for the widest of them
  // when they stand one above the other.
  const int natural = std::max(content_->fontMetrics().horizontalAdvance(content_->text()),
                               title_->fontMetrics().horizontalAdvance(title_->text()));
  const int card = std::clamp(natural + 2 * kPad + 16, 320, 480);
  const int buttons = (stacked_ ? widestAction() : actionsWidth()) + 2 * kPad;
  return std::min(std::max(card, buttons), std::max(320, room)) + 2 * kShadow;
}

void DialogBox::arrangeActions() {
  // Buttons that do not fit side by side in the widest card stand one above
  // the other, each as wide as the card: their texts are never cut.
  const int widest = std::min(480 + 2 * kPad, std::max(320, roomOver()));
  const bool stack = alwaysStacked_ || actionsWidth() + 2 * kPad > widest;
  if (stack == stacked_) return;
  stacked_ = stack;
  while (row_->count() > 0) delete row_->takeAt(0);
  row_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  if (!stack) row_->addStretch(1);
  for (QWidget* w : actions_) row_->addWidget(w);
  if (!stack && centred_) row_->addStretch(1);
}

QPushButton* DialogBox::textAction(const QString& text, int result, const QColor& color, QDialog* dialog) {
  auto* b = new QPushButton(buttonText(text));
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setFont(type::bodyStrong.font());
  b->setMinimumHeight(40);
  setVariant(b, "textAction", toneOf(color));
  if (result >= 0) {
    QObject::connect(b, &QPushButton::clicked, b, [b, result, dialog] {
      QDialog* d = dialog;
      for (QWidget* w = b->parentWidget(); !d && w; w = w->parentWidget()) d = qobject_cast<QDialog*>(w);
      if (d) d->done(result);
    });
  }
  return b;
}

QRect DialogBox::cardRect() const { return rect().adjusted(kShadow, kShadow, -kShadow, -kShadow); }

void DialogBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(cardRect());
  if (seeThrough_) paintSoftShadow(p, card, kRadius, 16, QPointF(0, 6), withOpacity(Palette::ink, 0.24));
  p.setBrush(ColorStyle::background100);
  if (seeThrough_) {
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(card, kRadius, kRadius);
  } else {
    // Without its shadow a card over a dimmed dialog would melt into it: a
    // hairline draws its edge.
    p.setPen(QPen(Palette::divider, 1));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  }
}

void DialogBox::resizeEvent(QResizeEvent* event) {
  if (!seeThrough_) setMask(roundedCard(cardRect()));
  QDialog::resizeEvent(event);
}

void DialogBox::showEvent(QShowEvent* event) {
  // A dialog whose body says it all has no message line.
  content_->setVisible(!content_->text().isEmpty());
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (host && !barrier_) {
    // The window behind stays dimmed while the dialog is open.
    auto* barrier = new QWidget(host);
    barrier->setObjectName(QStringLiteral("dialogBarrier"));
    barrier->setAttribute(Qt::WA_StyledBackground);
    // Over a dialog, only its card is dimmed: its shadow stays a shadow.
    if (auto* box = qobject_cast<DialogBox*>(host)) {
      const QRect card = box->cardRect();
      barrier->setGeometry(card);
      barrier->setMask(roundedCard(card.translated(-card.topLeft())));
    } else {
      barrier->setGeometry(host->rect());
    }
    barrier->show();
    barrier->raise();
    barrier_ = barrier;
  }
  refit();
  QDialog::showEvent(event);
}

void DialogBox::refit() {
  arrangeActions();
  setFixedWidth(preferredWidth());
  if (layout()) {
    layout()->invalidate();
    layout()->activate();
  }
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  int h = heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height();
  if (QLayout* l = layout()) {
    if (l->hasHeightForWidth()) h = std::max(h, l->totalHeightForWidth(width()));
    h = std::max(h, l->totalMinimumSize().height());
  }
  setFixedHeight(h);
  centreOver(this, openedOver(this));
}

void DialogBox::hideEvent(QHideEvent* event) {
  if (barrier_) barrier_->deleteLater();
  barrier_ = nullptr;
  QDialog::hideEvent(event);
}

void DialogBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (dismissible_) reject();  // not dismissible from outside its buttons
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ui
