#include <app/ui/controls_dialog.h>

#include <app/ui/controls_paint.h>
#include <app/ui/fonts.h>
#include <app/ui/text.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {
constexpr int kShadow = 20;  // room around the card for its shadow
constexpr int kPad = 24;
}  // namespace

DialogBox::DialogBox(const QString& title, const QString& content, const QList<QWidget*>& actions,
                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), actions_(actions) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setWindowTitle(translate(title));

  auto* column = new QVBoxLayout(this);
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
  row->setSpacing(8);
  row->addStretch(1);
  for (QWidget* w : actions) {
    w->setParent(this);
    row->addWidget(w);
  }
  column->addLayout(row);
}

int DialogBox::preferredWidth() const {
  // As wide as the message on one line, between 320 and 480 of card.
  const int natural = std::max(content_->fontMetrics().horizontalAdvance(content_->text()),
                               title_->fontMetrics().horizontalAdvance(title_->text()));
  return std::clamp(natural + 2 * kPad + 16, 320, 480) + 2 * kShadow;
}

QPushButton* DialogBox::textAction(const QString& text, int result, const QColor& color, QDialog* dialog) {
  auto* b = new QPushButton(translate(text));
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
  paintSoftShadow(p, card, kRadius, 16, QPointF(0, 6), withOpacity(Palette::ink, 0.24));
  p.setPen(Qt::NoPen);
  p.setBrush(ColorStyle::background100);
  p.drawRoundedRect(card, kRadius, kRadius);
}

void DialogBox::showEvent(QShowEvent* event) {
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (host && !barrier_) {
    // The window behind stays dimmed while the dialog is open.
    auto* barrier = new QWidget(host);
    barrier->setObjectName(QStringLiteral("dialogBarrier"));
    barrier->setAttribute(Qt::WA_StyledBackground);
    barrier->setGeometry(host->rect());
    barrier->show();
    barrier->raise();
    barrier_ = barrier;
  }
  setFixedWidth(preferredWidth());
  setFixedHeight(heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
  if (host) {
    const QPoint centre = host->mapToGlobal(host->rect().center());
    move(centre - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(event);
}

void DialogBox::hideEvent(QHideEvent* event) {
  if (barrier_) barrier_->deleteLater();
  barrier_ = nullptr;
  QDialog::hideEvent(event);
}

void DialogBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // not dismissible from outside its buttons
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ui
