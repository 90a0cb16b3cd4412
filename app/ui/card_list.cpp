#include <app/ui/card_list.h>

#include <app/platform/asset_bundle.h>
#include <app/ui/controls_buttons.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/theme.h>

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

void setUpCardListView(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                       bool hover) {
  list->setModel(model);
  list->setItemDelegate(delegate);
  list->setUniformItemSizes(true);
  list->setFrameShape(QFrame::NoFrame);
  if (hover) list->setMouseTracking(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setSelectionMode(QAbstractItemView::NoSelection);
}

QWidget* makeEmptyPicture(const QString& assetPath, QSize size) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("emptyList"));
  auto* column = new QVBoxLayout(box);
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("emptyPicture"));
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(platform::assetPixmap(assetPath, size));
  column->addStretch();
  column->addWidget(picture, 0, Qt::AlignCenter);
  column->addStretch();
  return box;
}

PrimaryButton* makeCornerButton(QWidget* page, const QString& text, std::function<void()> onClick,
                                const char* name) {
  auto* button = new PrimaryButton(ColorStyle::primary, metrics::formButton, text, std::move(onClick), page);
  button->setObjectName(QString::fromLatin1(name));
  button->setCornerRadius(radius::card);
  button->raise();
  return button;
}

void placeCornerButton(QWidget* page, QWidget* button, int minWidth) {
  if (!button) return;
  const QSize hint(std::max(minWidth, button->sizeHint().width()), metrics::formButton);
  const int x =
      page->layoutDirection() == Qt::RightToLeft ? space::xxl : page->width() - hint.width() - space::xxl;
  button->setGeometry(QRect(QPoint(x, page->height() - hint.height() - space::xxl), hint));
  button->raise();
}

PartyCardDelegate::PartyCardDelegate(Describe describe, PaintSign sign, QObject* parent)
    : QStyledItemDelegate(parent), describe_(std::move(describe)), sign_(std::move(sign)) {}

QSize PartyCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {320, kHeight};
}

void PartyCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const Card shown = describe_(index);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const bool rtl = option.direction == Qt::RightToLeft;
  const QRect card = option.rect.adjusted(space::m, space::xs, -space::m, -space::xs);
  QPainterPath shape;
  shape.addRoundedRect(card, radius::xl, radius::xl);
  p->fillPath(shape, (option.state & QStyle::State_MouseOver) ? Palette::hover : ColorStyle::background100);
  p->setPen(QPen(Palette::divider, metrics::hairline));
  p->drawPath(shape);

  const int sign = 44;
  const int x0 = rtl ? card.right() - space::l - sign : card.left() + space::l;
  const QRect circle(x0, card.center().y() - sign / 2, sign, sign);
  p->setPen(Qt::NoPen);
  p->setBrush(Palette::chipFill);
  p->drawEllipse(circle);
  sign_(*p, circle);

  const int arrow = metrics::icon;
  const QRect arrowBox(rtl ? card.left() + space::m : card.right() - space::m - arrow,
                       card.center().y() - arrow / 2, arrow, arrow);
  paintIcon(*p, IconKind::arrowForwardIos, arrowBox, Palette::textMuted, rtl);

  const int textLeft = rtl ? arrowBox.right() + space::m : circle.right() + space::l;
  const int textRight = rtl ? circle.left() - space::l : arrowBox.left() - space::m;
  QRect line(textLeft, card.top() + space::m, textRight - textLeft, 24);
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
  const QFont name = type::bodyLarge.font();
  p->setFont(name);
  p->setPen(ColorStyle::text100);
  p->drawText(line, align, QFontMetrics(name).elidedText(shown.name, Qt::ElideRight, line.width()));
  const QFont small = type::caption.font();
  p->setFont(small);
  line.translate(0, 26);
  line.setHeight(18);
  for (int i = 0; i < shown.lines.size(); ++i) {
    p->setPen(i == 2 ? ColorStyle::text100 : ColorStyle::text200);
    p->drawText(line, align, QFontMetrics(small).elidedText(shown.lines[i], Qt::ElideRight, line.width()));
    line.translate(0, 19);
  }
  p->restore();
}

CardList::CardList(QListView* list, QWidget* empty, QWidget* parent)
    : QStackedWidget(parent), list_(list), empty_(empty) {
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("loading"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumWidth(160);
  loading_ = new QWidget;
  auto* column = new QVBoxLayout(loading_);
  column->addStretch();
  column->addWidget(progress, 0, Qt::AlignCenter);
  column->addStretch();
  addWidget(loading_);
  addWidget(list_);
  addWidget(empty_);
}

void CardList::showLoading() { setCurrentWidget(loading_); }

void CardList::showEmpty() { setCurrentWidget(empty_); }

void CardList::showRows() {
  if (list_->model() && list_->model()->rowCount() > 0)
    setCurrentWidget(list_);
  else
    showEmpty();
}

}  // namespace ui
